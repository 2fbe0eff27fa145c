// SPDX-License-Identifier: GPL-3.0-or-later
#include "historyview/historywindow.h"

#include "exercises/reportcard.h"
#include "historyview/historytabs.h"
#include "platform/filechooser.h"
#include "platform/platform.h"

#include <QComboBox>
#include <QDir>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace
{

// Builds the history dialog, fills its tabs from the shared figures and runs the CSV export. The
// constructor makes every widget and then calls refresh, which chooses between the sentence page
// and the tabs and hands the figures to each tab. A new period redraws the tabs that follow it and
// leaves the rest alone. An export runs on a one-thread pool and meets the window only through the
// atomics of ExportControl; its outcome comes back to the window's thread in exportFinished. A
// non-null export_ means an export is under way, so it is set and reset before enableButtons reads
// it.
template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

struct PeriodItem {
    HistoryPeriod period;
    const char *text;
};
// The combo box is filled in this order and period() uses its index to look up a row here. The
// constructor preselects index 1, so moving the rows also changes the period chosen at the start.
const PeriodItem kPeriods[] = {
    {HistoryPeriod::Week, "近 7 天"},
    {HistoryPeriod::Month, "近 30 天"},
    {HistoryPeriod::All, "全部"},
};

} // namespace

// The figures, dialogs and chooser are kept as references, so they must outlive the window.
HistoryWindow::HistoryWindow(HistoryFigures &figures, Dialogs &dialogs, SaveFileChooser &saveChooser, QWidget *parent)
    : QDialog(parent), figures_(figures), dialogs_(dialogs), saveChooser_(saveChooser)
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("学习记录"));
    resize(860, 600);

    lbEmpty_ = named(new QLabel(EmptySentence()), "lbEmpty");
    lbEmpty_->setAlignment(Qt::AlignCenter);
    lbEmpty_->setWordWrap(true);
    QFont big = lbEmpty_->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    lbEmpty_->setFont(big);

    // Kept apart from tabList_ as well, because pastTests and openPastTest need its list of tests.
    testsTab_ = new TestsTab;
    connect(testsTab_, &TestsTab::testChosen, this, [this](int row) { openPastTest(row); });
    tabList_ = {new ProgressTab, new KeysTab,   new WeakestTab, new MistakesTab, testsTab_,     new PracticeTab,
                new SightTab,    new PiecesTab, new MasteryTab, new CalendarTab, new FluencyTab};
    tabs_ = named(new QTabWidget, "tabs");
    // The tab widget takes ownership of the pages; tabList_ only points at them, in the order of
    // the tab bar.
    for (HistoryTab *tab : tabList_)
        tabs_->addTab(tab, tab->title());

    // The period sits in the tab bar's corner, shown on each tab it applies to.
    cbPeriod_ = named(new QComboBox, "cbPeriod");
    for (const PeriodItem &p : kPeriods)
        cbPeriod_->addItem(QString::fromUtf8(p.text));
    // Chosen before the signal is connected, so no tab is refreshed while the window is still
    // being built.
    cbPeriod_->setCurrentIndex(1);
    tabs_->setCornerWidget(cbPeriod_, Qt::TopRightCorner);
    connect(cbPeriod_, &QComboBox::currentIndexChanged, this, &HistoryWindow::refreshPeriodTabs);
    connect(tabs_, &QTabWidget::currentChanged, this, &HistoryWindow::showPeriodWhereItApplies);
    // Called by hand because the first addTab made its page current before currentChanged was
    // connected.
    showPeriodWhereItApplies();

    pages_ = named(new QStackedWidget, "pages");
    pages_->addWidget(lbEmpty_);
    pages_->addWidget(tabs_);

    btExport_ = named(new QPushButton(QStringLiteral("导出…")), "btExport");
    btClear_ = named(new QPushButton(QStringLiteral("清除记录…")), "btClear");
    auto *close = named(new QPushButton(QStringLiteral("关闭")), "btClose");
    lbStatus_ = named(new QLabel, "lbStatus");
    // A dialog's push buttons are auto-default otherwise, and Enter could then press one of them,
    // such as export or clear.
    for (QPushButton *b : {btExport_, btClear_, close})
        b->setAutoDefault(false);
    connect(btExport_, &QPushButton::clicked, this, &HistoryWindow::exportClicked);
    connect(btClear_, &QPushButton::clicked, this, &HistoryWindow::clearClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lbStatus_, 1);
    buttons->addWidget(btExport_);
    buttons->addWidget(btClear_);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);

    exporter_.setMaxThreadCount(1);
    refresh();
}

// The cancel flag goes up before the wait, since the job learns of it from its progress callback;
// without it the wait would last for the whole export. Waiting here also ends the job before any
// member is destroyed.
HistoryWindow::~HistoryWindow()
{
    if (export_)
        export_->cancel = true;
    exporter_.waitForDone();
}

QString HistoryWindow::EmptySentence()
{
    return QStringLiteral("这里还没有记录。\n做几道“1. 基础练习”、“2. 强化训练”或“4. 综合测试”，"
                          "每一次作答都会记下来，你的进步会在这里画成图表。");
}

QString HistoryWindow::PreparingSentence()
{
    return QStringLiteral("正在整理较早的学习记录，马上就好……");
}

// An index outside the table, such as -1 for no selection, falls back to the month.
HistoryPeriod HistoryWindow::period() const
{
    const int i = cbPeriod_->currentIndex();
    return i >= 0 && i < int(std::size(kPeriods)) ? kPeriods[i].period : HistoryPeriod::Month;
}

// Goes through the combo box, so a real change refreshes the tabs by its signal, while setting the
// current period again does nothing.
void HistoryWindow::setPeriod(HistoryPeriod period)
{
    for (int i = 0; i < int(std::size(kPeriods)); ++i)
        if (kPeriods[i].period == period)
            cbPeriod_->setCurrentIndex(i);
}

const std::vector<PastTest> &HistoryWindow::pastTests() const
{
    return testsTab_->tests();
}

// The cast is unchecked: every page added to tabs_ has to be a HistoryTab.
void HistoryWindow::showPeriodWhereItApplies()
{
    const auto *tab = static_cast<const HistoryTab *>(tabs_->currentWidget());
    cbPeriod_->setVisible(tab && tab->followsPeriod());
}

void HistoryWindow::refresh()
{
    // Opened while an older file is brought up to date: said so, and drawn
    // once it is done.
    const bool preparing = figures_.preparing();
    lbEmpty_->setText(preparing ? PreparingSentence() : EmptySentence());
    // The window is the timer's context, so a pending retry is dropped if the window is destroyed
    // first.
    if (preparing)
        QTimer::singleShot(300, this, &HistoryWindow::refresh);
    // While the figures are being prepared, isEmpty is not asked at all.
    const bool empty = preparing || figures_.isEmpty();
    pages_->setCurrentWidget(empty ? static_cast<QWidget *>(lbEmpty_) : tabs_);
    // Must follow the page switch, because the buttons depend on which page is current.
    enableButtons();
    if (empty)
        return;
    for (HistoryTab *tab : tabList_)
        tab->refresh(figures_, period());
}

// Export and clear wait while an export is written.
void HistoryWindow::enableButtons()
{
    const bool can = !export_ && pages_->currentWidget() == tabs_;
    btExport_->setEnabled(can);
    btClear_->setEnabled(can);
}

void HistoryWindow::refreshPeriodTabs()
{
    if (figures_.isEmpty())
        return;
    for (HistoryTab *tab : tabList_)
        if (tab->followsPeriod())
            tab->refresh(figures_, period());
}

// Returns null for a row outside the list or a test whose report can't be had. The report is
// fetched before any widget is made, so a failure leaves nothing behind. The dialog deletes itself
// on closing, so callers must not keep the pointer beyond that.
QDialog *HistoryWindow::openPastTest(int row)
{
    const std::vector<PastTest> &tests = pastTests();
    if (row < 0 || row >= int(tests.size()))
        return nullptr;
    const PastTest &t = tests[row];
    const std::optional<Report> report = figures_.testReport(t.sessionId);
    if (!report)
        return nullptr;
    auto *dialog = named(new QDialog(this), "pastReport");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("成绩单 %1").arg(t.startedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    auto *card = named(new ReportCard(*report, t.settings, t.startedAt, dialog), "reportCard");
    auto *close = named(new QPushButton(QStringLiteral("关闭"), dialog), "btClose");
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(card);
    layout->addWidget(close, 0, Qt::AlignRight);
    // Returns at once, unlike exec, so the caller gets the dialog while it is showing.
    dialog->open();
    return dialog;
}

void HistoryWindow::exportClicked()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty() || !QDir(dir).exists())
        dir = QDir::homePath();
    const QString suggested = QDir(dir).filePath(
        QStringLiteral("学习记录-%1.csv").arg(figures_.today().toString(QStringLiteral("yyyyMMdd"))));
    const QString path = saveChooser_.saveFileName(this, QStringLiteral("导出学习记录"), suggested,
                                                   QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("csv"));
    // export_ is tested after the chooser returns, so an export that began while it was open is
    // not replaced.
    if (path.isEmpty() || export_)
        return;
    if (const HistoryFigures::CsvExportJob job = figures_.csvExportJob()) {
        startExport(path, job);
        return;
    }
    // A history kept only in memory is small: written at once.
    QString error;
    const bool written = figures_.exportCsv(path, error);
    exportFinished(path, written ? ExportResult::Written : ExportResult::Failed, error);
}

// Sets up the shared control, the progress dialog and the watcher, then starts the job. Everything
// the worker uses is captured by value, so it never touches the window's members.
void HistoryWindow::startExport(const QString &path, const HistoryFigures::CsvExportJob &job)
{
    export_ = std::make_shared<ExportControl>();
    enableButtons();
    lbStatus_->setText(QStringLiteral("正在导出到 %1…").arg(QDir::toNativeSeparators(path)));

    // Shown only when the export takes a while; the bar follows the rows
    // written, read from the export's thread ten times a second.
    progress_ = named(new QProgressDialog(QStringLiteral("正在导出学习记录…"), QStringLiteral("取消"), 0, 0, this),
                      "exportProgress");
    progress_->setWindowTitle(QStringLiteral("导出学习记录"));
    progress_->setWindowModality(Qt::WindowModal);
    // With auto close and auto reset off, a full bar doesn't end the dialog; exportFinished
    // removes it once the outcome is known.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(400);
    progress_->setValue(0);
    // The lambdas hold their own share, so a late cancel or tick still finds a live control after
    // export_ has been reset.
    const std::shared_ptr<ExportControl> control = export_;
    connect(progress_, &QProgressDialog::canceled, this, [control] { control->cancel = true; });
    // A child of the progress dialog, so the ticking ends when that is deleted.
    auto *ticks = new QTimer(progress_);
    connect(ticks, &QTimer::timeout, progress_, [bar = progress_, control] {
        const qint64 total = control->total;
        // Until the job reports a total the range stays 0 to 0, which Qt draws as a busy bar.
        if (total <= 0)
            return;
        // The bar counts in thousandths, so a total beyond an int still fits.
        bar->setMaximum(1000);
        // With 250 of 4000 rows written this gives 62. The two atomics are read separately, so the
        // cap keeps a mismatched pair from passing the maximum.
        bar->setValue(int(std::min<qint64>(1000, control->written * 1000 / total)));
    });
    ticks->start(100);

    struct Outcome {
        ExportResult result = ExportResult::Failed;
        QString error;
    };
    auto *watcher = new QFutureWatcher<Outcome>(this);
    // Connected before setFuture, so even a job that ends at once is noticed. The watcher lives in
    // the window's thread, which is where this handler runs.
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        const Outcome outcome = watcher->result();
        exportFinished(path, outcome.result, outcome.error);
    });
    watcher->setFuture(QtConcurrent::run(&exporter_, [job, path, control] {
        Outcome o;
        // The callback runs on the worker: it publishes the counts and returns false once cancel
        // is set, which asks the job to stop.
        o.result = job(path, o.error, [control](qint64 written, qint64 total) {
            control->written = written;
            control->total = total;
            return !control->cancel.load();
        });
        return o;
    }));
}

// The common end of both export paths. The direct one has neither export_ nor progress_, so both
// may be null here.
void HistoryWindow::exportFinished(const QString &path, ExportResult result, const QString &error)
{
    export_.reset();
    if (progress_) {
        progress_->deleteLater();
        progress_ = nullptr;
    }
    enableButtons();
    switch (result) {
    case ExportResult::Written:
        lbStatus_->setText(QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(path)));
        break;
    case ExportResult::Cancelled:
        lbStatus_->setText(QStringLiteral("导出已取消，没有写入任何文件。"));
        break;
    case ExportResult::Failed:
        lbStatus_->clear();
        dialogs_.error(this, QStringLiteral("导出学习记录"),
                       QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), error));
        break;
    }
}

void HistoryWindow::clearClicked()
{
    if (dialogs_.confirm(this, QStringLiteral("清除记录"),
                         QStringLiteral("要删除全部学习记录吗？所有答题、每日图表和测试成绩都会被删除，无法恢复。")) !=
        Dialogs::Answer::Yes)
        return;
    if (!figures_.clear())
        dialogs_.error(this, QStringLiteral("清除记录"), QStringLiteral("学习记录暂时无法清除，请稍后再试。"));
    // Drops a message left by an earlier export. The refresh after it runs whether or not clearing
    // worked, so the window shows what the history now holds.
    lbStatus_->clear();
    refresh();
}
