// SPDX-License-Identifier: GPL-3.0-or-later
#include "exercises/sheetdialog.h"

#include "platform/filechooser.h"
#include "practice/randomsource.h"
#include "sheets/sheetpaint.h"
#include "widgets/fonts.h"
#include "widgets/placed.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>
#include <memory>

namespace
{

// Lets the user pick a generated exercise or a passage of the open score, lays the pick out as a
// Sheet and hands that Sheet to a preview, a printer or a file export. The three routes call
// sheet(), which reads the widgets afresh, so each gets what is chosen at that moment. Printing
// and exporting copy the finished Sheet into a worker thread; printing_ and watcher_ bring the
// result back to the dialog, which then updates the status label and buttons and emits printed()
// or exported(). The destructor waits for both workers.
constexpr int kWidth = 520;
constexpr int kHeight = 226;

QLabel *caption(const QString &text, QWidget *parent, const QRect &at)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(at);
    return label;
}

// The printer a preview and a print share: the sheet's paper, no margins
// of its own (the sheet keeps its own within the paper).
void setUp(QPrinter &printer, const Sheet &sheet)
{
    // Full page puts the painter's origin at the corner of the paper rather than of the printable
    // area, so the sheet's own margins count from the paper's edge.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(sheet.paper == SheetPaper::Letter ? QPageSize::Letter : QPageSize::A4),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    printer.setDocName(sheet.title);
}

} // namespace

// `offer` is moved into offer_ first, so the body reads offer_ throughout. The radio buttons are
// checked before their toggled signals are connected, which is why showChoice() is called once at
// the end to set the first enabled states.
SheetDialog::SheetDialog(SheetOffer offer, RandomSource &random, SaveFileChooser &saveChooser, QWidget *parent)
    : QDialog(parent), offer_(std::move(offer)), saveChooser_(saveChooser)
{
    setObjectName(QStringLiteral("SheetDialog"));
    setWindowTitle(QStringLiteral("打印视奏练习"));
    setFixedSize(kWidth, kHeight);
    setFont(TahomaFont(12));

    generatedChoice_ = Placed(
        new QRadioButton(QStringLiteral("生成的练习：%1，按当前的练习设置").arg(SheetLevelName(offer_.generated.level)),
                         this),
        "rbSheetGenerated", QRect(12, 10, kWidth - 24, 24));
    caption(QStringLiteral("行数"), this, QRect(34, 42, 32, 22));
    lines_ = Placed(new QSpinBox(this), "sbSheetLines", QRect(68, 38, 64, 28), QStringLiteral("行数"));
    lines_->setRange(kFewestSheetLines, kMostSheetLines);
    lines_->setValue(16);
    caption(QStringLiteral("种子"), this, QRect(150, 42, 32, 22));
    seed_ = Placed(new QLineEdit(this), "leSheetSeed", QRect(184, 38, 150, 28), QStringLiteral("种子"));
    // At most 18 digits keeps the largest seed, 999999999999999999, within the 64 bits that
    // sheet() converts it to.
    seed_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,18}")), seed_));
    seed_->setText(QString::number(random.uniform(1, std::numeric_limits<int>::max())));
    seed_->setToolTip(QStringLiteral("同一个种子印出同一份练习"));

    scoreChoice_ = Placed(new QRadioButton(QStringLiteral("乐谱选段"), this), "rbSheetScore", QRect(12, 76, 90, 24));
    auto *passage = caption(offer_.score ? offer_.passageText : QStringLiteral("（没有打开乐谱）"), this,
                            QRect(104, 76, kWidth - 116, 40));
    passage->setObjectName(QStringLiteral("lbSheetPassage"));
    passage->setWordWrap(true);
    passage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // As wide as their text, so that a click on a choice's middle takes it.
    for (QRadioButton *b : {generatedChoice_, scoreChoice_})
        b->resize(std::min(b->sizeHint().width(), b->width()), b->height());
    // Without a score this choice stays disabled and the generated one is checked below, so the
    // dialog opens on something it can print.
    scoreChoice_->setEnabled(offer_.score.has_value());
    (offer_.score ? scoreChoice_ : generatedChoice_)->setChecked(true);

    caption(QStringLiteral("纸张"), this, QRect(12, 126, 32, 22));
    paper_ = Placed(new QComboBox(this), "cbSheetPaper", QRect(48, 122, 100, 28), QStringLiteral("纸张"));
    paper_->addItems({QStringLiteral("A4"), QStringLiteral("Letter")});
    // Index 0 is A4 and 1 is Letter; sheet() reads the paper back by the same index, so the order
    // of the items matters.
    paper_->setCurrentIndex(offer_.generated.paper == SheetPaper::Letter ? 1 : 0);

    status_ = Placed(new QLabel(this), "lbSheetStatus", QRect(160, 122, kWidth - 172, 28));
    status_->setWordWrap(true);
    status_->setFont(TahomaFont(11));

    // 226 - 12 - 32 = 182: the buttons are 32 high and end 12 above the bottom edge.
    const int y = kHeight - 12 - 32;
    preview_ = Placed(new QPushButton(QStringLiteral("预览…"), this), "btnSheetPreview", QRect(12, y, 78, 32));
    print_ = Placed(new QPushButton(QStringLiteral("打印…"), this), "btnSheetPrint", QRect(96, y, 78, 32));
    exportPdf_ = Placed(new QPushButton(QStringLiteral("导出 PDF…"), this), "btnSheetPdf", QRect(180, y, 104, 32));
    exportSvg_ = Placed(new QPushButton(QStringLiteral("导出 SVG…"), this), "btnSheetSvg", QRect(290, y, 104, 32));
    auto *close =
        Placed(new QPushButton(QStringLiteral("关闭"), this), "btnSheetClose", QRect(kWidth - 12 - 78, y, 78, 32));
    connect(preview_, &QPushButton::clicked, this, &SheetDialog::previewClicked);
    connect(print_, &QPushButton::clicked, this, &SheetDialog::printClicked);
    connect(exportPdf_, &QPushButton::clicked, this, [this] { exportClicked(SheetFormat::Pdf); });
    connect(exportSvg_, &QPushButton::clicked, this, [this] { exportClicked(SheetFormat::Svg); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // A change of choice toggles both buttons and so calls showChoice() twice; it merely sets
    // states from the present choice, so the repeat does no harm.
    for (QRadioButton *b : {generatedChoice_, scoreChoice_})
        connect(b, &QRadioButton::toggled, this, &SheetDialog::showChoice);
    // The worker's result is a message, empty on success. The export buttons stay disabled until
    // this handler runs, so exportingTo_ still names the file the result is about.
    connect(&watcher_, &QFutureWatcher<QString>::finished, this, [this] {
        const QString error = watcher_.result();
        status_->setText(error.isEmpty() ? QStringLiteral("已导出到 “%1”。").arg(QDir::toNativeSeparators(exportingTo_))
                                         : QStringLiteral("无法导出：%1").arg(error));
        for (QPushButton *b : {exportPdf_, exportSvg_})
            b->setEnabled(true);
        // Sent last, when the status and the buttons are already settled.
        emit exported(exportingTo_, error);
    });
    connect(&printing_, &QFutureWatcher<bool>::finished, this, [this] {
        status_->setText(printing_.result() ? QStringLiteral("已送去打印，共 %1 页。").arg(printingPages_)
                                            : QStringLiteral("无法打印。"));
        print_->setEnabled(true);
        emit printed(printing_.result());
    });
    showChoice();
}

SheetDialog::~SheetDialog()
{
    // The file or the pages being written are the worker's to finish, not to drop.
    watcher_.waitForFinished();
    // The wait blocks the window's thread. The finished handlers come through the event loop, so
    // they do not run during it.
    printing_.waitForFinished();
}

// True only when a score is there as well as its button checked, so sheet() may dereference
// offer_.score after asking this.
bool SheetDialog::scoreChosen() const
{
    return offer_.score && scoreChoice_->isChecked();
}

void SheetDialog::showChoice()
{
    for (QWidget *w : std::initializer_list<QWidget *>{lines_, seed_})
        w->setEnabled(!scoreChosen());
}

Sheet SheetDialog::sheet() const
{
    const SheetPaper paper = paper_->currentIndex() == 1 ? SheetPaper::Letter : SheetPaper::A4;
    if (scoreChosen()) {
        ScoreSheetRequest r;
        r.passage = offer_.passage;
        r.paper = paper;
        return LayOutScoreSheet(*offer_.score, r);
    }
    // Starts from the request offered, which brings the level and its settings, and replaces just
    // the lines, the seed and the paper.
    GeneratedSheetRequest r = offer_.generated;
    r.lines = lines_->value();
    // An emptied seed field converts to 0, so a sheet is still laid out.
    r.seed = seed_->text().toULongLong();
    r.paper = paper;
    return LayOutGeneratedSheet(r);
}

// Called whenever the preview wants its pages. The preview has page setup controls of its own, so
// setUp() puts the sheet's paper back before painting.
void SheetDialog::paintRequested(QPrinter *printer)
{
    const Sheet s = sheet();
    setUp(*printer, s);
    PaintSheet(*printer, s);
}

void SheetDialog::previewClicked()
{
    auto *printer = new QPrinter(QPrinter::HighResolution);
    // Set up before the preview exists, so that it opens with the right paper.
    setUp(*printer, sheet());
    auto *preview = new QPrintPreviewDialog(printer, this);
    preview->setObjectName(QStringLiteral("SheetPreview"));
    preview->setWindowTitle(QStringLiteral("打印预览"));
    preview->setWindowModality(Qt::WindowModal);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    connect(preview, &QPrintPreviewDialog::paintRequested, this, &SheetDialog::paintRequested);
    // The preview does not own a printer passed to it and may use it as long as it lives, so the
    // printer goes when the preview is destroyed, not when it closes.
    connect(preview, &QObject::destroyed, this, [printer] { delete printer; });
    preview->open();
}

void SheetDialog::printClicked()
{
    // Shared with the worker that paints the pages: the dialog may go first.
    const auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    setUp(*printer, sheet());
    auto *dialog = new QPrintDialog(printer.get(), this);
    dialog->setObjectName(QStringLiteral("SheetPrint"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, printer] {
        // printing_ follows one job at a time: a dialog accepted while pages are still being
        // painted starts nothing.
        if (printing_.isRunning())
            return;
        // Laid out here and copied into the worker, which therefore never reads the widgets.
        const Sheet s = sheet();
        // Kept for the message of the finished handler, which gets no more than a bool from the
        // worker.
        printingPages_ = s.pages;
        status_->setText(QStringLiteral("正在打印…"));
        print_->setEnabled(false);
        // Long passages take longer than the window may wait: painted on a
        // worker, as Qt allows for a printer.
        printing_.setFuture(QtConcurrent::run([printer, s] { return PaintSheet(*printer, s); }));
    });
    dialog->open();
}

void SheetDialog::exportClicked(SheetFormat format)
{
    if (exporting())
        return;
    const Sheet s = sheet();
    // A sheet that could not be laid out is reported before a file name is asked for.
    if (!s.problem.isEmpty()) {
        status_->setText(s.problem);
        return;
    }
    const bool pdf = format == SheetFormat::Pdf;
    QString name = scoreChosen()
                       ? s.title
                       : QStringLiteral("视奏练习-%1-%2").arg(SheetLevelName(offer_.generated.level), seed_->text());
    // These characters are separators or forbidden in file names on some systems: a title “A/B: C”
    // becomes “A_B_ C”. A slash left in would be taken for a folder.
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("_"));
    const QString path =
        saveChooser_.saveFileName(this, pdf ? QStringLiteral("导出 PDF") : QStringLiteral("导出 SVG"),
                                  QDir::home().filePath(name + (pdf ? QStringLiteral(".pdf") : QStringLiteral(".svg"))),
                                  pdf ? QStringLiteral("PDF 文件 (*.pdf)") : QStringLiteral("SVG 文件 (*.svg)"),
                                  pdf ? QStringLiteral("pdf") : QStringLiteral("svg"));
    // No name was chosen: the status and the buttons are still untouched, so there is nothing to
    // undo.
    if (path.isEmpty())
        return;
    exportingTo_ = path;
    status_->setText(QStringLiteral("正在导出…"));
    for (QPushButton *b : {exportPdf_, exportSvg_})
        b->setEnabled(false);
    // The worker holds its own copy of the sheet checked above, so choices changed during the
    // export do not alter the file.
    watcher_.setFuture(QtConcurrent::run([s, format, path] { return WriteSheetFile(path, SheetBytes(s, format)); }));
}
