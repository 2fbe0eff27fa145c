#include "historyview/historywindow.h"

#include "exercises/reportcard.h"
#include "history/historystore.h"
#include "historyview/keyaccuracyboard.h"
#include "platform/filechooser.h"
#include "platform/platform.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace
{

constexpr int kChartDays = 30;

template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

struct PeriodItem {
    HistoryPeriod period;
    const char *text;
};
const PeriodItem kPeriods[] = {
    {HistoryPeriod::Week, "近 7 天"},
    {HistoryPeriod::Month, "近 30 天"},
    {HistoryPeriod::All, "全部"},
};

QChartView *chartView(const char *name)
{
    auto *view = named(new QChartView, name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(200);
    return view;
}

// A line through the days that have answers, over the last 30 days.
void drawDayLine(QChartView *view, const QString &title, const std::vector<DayFigures> &days, const QDate &today,
                 double (*value)(const DayFigures &), double top, const QString &unit)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    auto *line = new QLineSeries;
    auto *dots = new QScatterSeries;
    dots->setMarkerSize(7);
    double highest = 0;
    for (const DayFigures &d : days) {
        if (d.answers == 0)
            continue;
        const double x = double(QDateTime(d.day, QTime(12, 0)).toMSecsSinceEpoch());
        line->append(x, value(d));
        dots->append(x, value(d));
        highest = std::max(highest, value(d));
    }
    chart->addSeries(line);
    chart->addSeries(dots);
    dots->setColor(line->color());
    auto *x = new QDateTimeAxis;
    x->setFormat(QStringLiteral("M-d"));
    x->setTickCount(6);
    x->setRange(QDateTime(today.addDays(-(kChartDays - 1)), QTime(0, 0)), QDateTime(today, QTime(23, 59)));
    auto *y = new QValueAxis;
    y->setRange(0, top > 0 ? top : std::max(1.0, std::ceil(highest * 1.15)));
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%g"));
    y->setTitleText(unit);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries *s : chart->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    QChart *old = view->chart();
    view->setChart(chart);
    delete old;
}

QTableWidget *table(const char *name, const QStringList &headers)
{
    auto *t = named(new QTableWidget(0, int(headers.size())), name);
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return t;
}

void setRow(QTableWidget *t, int row, const QStringList &cells)
{
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells.at(c));
        item->setTextAlignment(Qt::AlignCenter);
        t->setItem(row, c, item);
    }
}

QString percent(double share)
{
    return QString::number(std::lround(share * 100)) + QLatin1Char('%');
}

QString seconds(qint64 ms)
{
    return QStringLiteral("%1 秒").arg(double(ms) / 1000.0, 0, 'f', 1);
}

QString duration(qint64 ms)
{
    const qint64 s = (ms + 500) / 1000;
    return s >= 60 ? QStringLiteral("%1 分 %2 秒").arg(s / 60).arg(s % 60) : QStringLiteral("%1 秒").arg(s);
}

} // namespace

HistoryWindow::HistoryWindow(HistoryStore &store, Dialogs &dialogs, SaveFileChooser &saveChooser, QWidget *parent)
    : QDialog(parent), store_(store), dialogs_(dialogs), saveChooser_(saveChooser)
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

    tabs_ = named(new QTabWidget, "tabs");
    tabs_->addTab(buildProgressTab(), QStringLiteral("每日进度"));
    tabs_->addTab(buildKeysTab(), QStringLiteral("键盘"));
    tabs_->addTab(buildWeakestTab(), QStringLiteral("薄弱音符"));
    tabs_->addTab(buildMistakesTab(), QStringLiteral("错误分析"));
    tabs_->addTab(buildTestsTab(), QStringLiteral("测试成绩"));
    tabs_->addTab(buildPracticeTab(), QStringLiteral("练习时间"));

    pages_ = named(new QStackedWidget, "pages");
    pages_->addWidget(lbEmpty_);
    pages_->addWidget(tabs_);

    btExport_ = named(new QPushButton(QStringLiteral("导出…")), "btExport");
    btClear_ = named(new QPushButton(QStringLiteral("清除记录…")), "btClear");
    auto *close = named(new QPushButton(QStringLiteral("关闭")), "btClose");
    lbStatus_ = named(new QLabel, "lbStatus");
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

    refresh();
}

QString HistoryWindow::EmptySentence()
{
    return QStringLiteral("这里还没有记录。\n做几道“1. 基础练习”、“2. 强化训练”或“4. 综合测试”，"
                          "每一次作答都会记下来，你的进步会在这里画成图表。");
}

QWidget *HistoryWindow::buildProgressTab()
{
    auto *page = new QWidget;
    chAccuracy_ = chartView("chAccuracy");
    chSpeed_ = chartView("chSpeed");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(chAccuracy_);
    layout->addWidget(chSpeed_);
    return page;
}

QWidget *HistoryWindow::buildKeysTab()
{
    auto *page = new QWidget;
    auto *hint = new QLabel(QStringLiteral("每个键按正确率着色：红色常错，黄色一半，绿色全对；鼠标停在键上可看次数。"));
    hint->setWordWrap(true);
    keyBoard_ = named(new KeyAccuracyBoard, "keyBoard");
    keyBoard_->setMinimumHeight(140);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(hint);
    layout->addWidget(keyBoard_);
    layout->addStretch(1);
    return page;
}

QWidget *HistoryWindow::buildWeakestTab()
{
    auto *page = new QWidget;
    tbWeakest_ = table("tbWeakest", {QStringLiteral("音符"), QStringLiteral("正确率"), QStringLiteral("平均用时"),
                                     QStringLiteral("作答次数")});
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(tbWeakest_);
    return page;
}

// Where on the staff the notes were read, and what the wrong keys showed.
QWidget *HistoryWindow::buildMistakesTab()
{
    auto *page = new QWidget;
    tbRegions_ = table("tbRegions", {QStringLiteral("位置"), QStringLiteral("正确率"), QStringLiteral("作答次数")});
    tbMistakes_ = table("tbMistakes", {QStringLiteral("错误类型"), QStringLiteral("次数"), QStringLiteral("占答错")});
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(tbRegions_);
    layout->addWidget(tbMistakes_);
    return page;
}

QWidget *HistoryWindow::buildTestsTab()
{
    auto *page = new QWidget;
    tbTests_ = table("tbTests", {QStringLiteral("日期"), QStringLiteral("用时"), QStringLiteral("题数"),
                                 QStringLiteral("正确率"), QStringLiteral("每分钟音符"), QStringLiteral("成绩")});
    connect(tbTests_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openPastTest(row); });
    auto *hint = new QLabel(QStringLiteral("双击一次测试，可再看它的成绩单。"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(hint);
    layout->addWidget(tbTests_);
    return page;
}

QWidget *HistoryWindow::buildPracticeTab()
{
    auto *page = new QWidget;
    chPractice_ = chartView("chPractice");
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(chPractice_);
    return page;
}

HistoryPeriod HistoryWindow::period() const
{
    const int i = cbPeriod_ ? cbPeriod_->currentIndex() : 1;
    return i >= 0 && i < int(std::size(kPeriods)) ? kPeriods[i].period : HistoryPeriod::Month;
}

void HistoryWindow::setPeriod(HistoryPeriod period)
{
    for (int i = 0; i < int(std::size(kPeriods)); ++i)
        if (kPeriods[i].period == period)
            cbPeriod_->setCurrentIndex(i);
}

void HistoryWindow::refresh()
{
    if (!cbPeriod_) {
        // The period belongs to the keyboard and the weakest notes; it sits
        // in the tab bar's corner so both tabs show it.
        cbPeriod_ = named(new QComboBox, "cbPeriod");
        for (const PeriodItem &p : kPeriods)
            cbPeriod_->addItem(QString::fromUtf8(p.text));
        cbPeriod_->setCurrentIndex(1);
        tabs_->setCornerWidget(cbPeriod_, Qt::TopRightCorner);
        connect(cbPeriod_, &QComboBox::currentIndexChanged, this, [this] { fillPeriod(); });
        auto showPeriod = [this] {
            const QWidget *tab = tabs_->currentWidget();
            cbPeriod_->setVisible(tab == keyBoard_->parentWidget() || tab == tbWeakest_->parentWidget());
        };
        connect(tabs_, &QTabWidget::currentChanged, this, showPeriod);
        showPeriod();
    }
    const bool empty = store_.isEmpty();
    pages_->setCurrentWidget(empty ? static_cast<QWidget *>(lbEmpty_) : tabs_);
    btExport_->setEnabled(!empty);
    btClear_->setEnabled(!empty);
    if (empty)
        return;
    fillDays();
    fillPeriod();
    fillTests();
}

void HistoryWindow::fillDays()
{
    const std::vector<DayFigures> days = store_.days(kChartDays);
    const QDate today = store_.today();
    const QDate last = days.empty() ? today : std::max(today, days.back().day);
    drawDayLine(
        chAccuracy_, QStringLiteral("每日正确率（近 30 天）"), days, last,
        [](const DayFigures &d) { return d.accuracy() * 100; }, 100, QStringLiteral("%"));
    drawDayLine(
        chSpeed_, QStringLiteral("每分钟音符数（近 30 天）"), days, last,
        [](const DayFigures &d) { return d.notesPerMinute(); }, 0, QStringLiteral("个/分钟"));

    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("每日练习时间（近 30 天，分钟）"));
    chart->legend()->hide();
    auto *set = new QBarSet(QStringLiteral("分钟"));
    QStringList labels;
    for (int i = kChartDays - 1; i >= 0; --i) {
        const QDate day = last.addDays(-i);
        const auto it = std::find_if(days.begin(), days.end(), [&](const DayFigures &d) { return d.day == day; });
        *set << (it == days.end() ? 0.0 : double(it->practiceMs) / 60000.0);
        labels << day.toString(QStringLiteral("M-d"));
    }
    auto *bars = new QBarSeries;
    bars->append(set);
    chart->addSeries(bars);
    auto *x = new QBarCategoryAxis;
    x->append(labels);
    x->setLabelsAngle(-90);
    QFont small = x->labelsFont();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    x->setLabelsFont(small);
    auto *y = new QValueAxis;
    double highest = 0;
    for (int i = 0; i < set->count(); ++i)
        highest = std::max(highest, set->at(i));
    y->setRange(0, std::max(1.0, std::ceil(highest * 1.15)));
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(x);
    bars->attachAxis(y);
    QChart *old = chPractice_->chart();
    chPractice_->setChart(chart);
    delete old;
}

void HistoryWindow::fillPeriod()
{
    keyBoard_->setTallies(store_.keys(period()));
    const std::vector<NoteFigures> weakest = store_.weakestNotes(period(), 10);
    tbWeakest_->setRowCount(int(weakest.size()));
    for (int r = 0; r < int(weakest.size()); ++r) {
        const NoteFigures &n = weakest[r];
        setRow(tbWeakest_, r, {n.note.name(), percent(n.accuracy()), seconds(n.averageMs()), QString::number(n.total)});
    }

    const ReadingFigures figures = store_.readingFigures(period());
    tbRegions_->setRowCount(0);
    for (int a = 0; a < Report::AreaCount; ++a) {
        const Tally &t = figures.areas[a];
        if (t.total == 0)
            continue;
        const int row = tbRegions_->rowCount();
        tbRegions_->setRowCount(row + 1);
        setRow(tbRegions_, row, {AreaName(Report::Area(a)), percent(t.accuracy()), QString::number(t.total)});
    }
    const std::vector<std::pair<Mistake, int>> kinds = figures.commonMistakes();
    int wrong = 0;
    for (const auto &[kind, count] : kinds)
        wrong += count;
    tbMistakes_->setRowCount(int(kinds.size()));
    for (int r = 0; r < int(kinds.size()); ++r)
        setRow(
            tbMistakes_, r,
            {MistakeName(kinds[r].first), QString::number(kinds[r].second), percent(double(kinds[r].second) / wrong)});
}

void HistoryWindow::fillTests()
{
    tests_ = store_.pastTests();
    tbTests_->setRowCount(int(tests_.size()));
    for (int r = 0; r < int(tests_.size()); ++r) {
        const PastTest &t = tests_[r];
        setRow(tbTests_, r,
               {t.startedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")), duration(t.elapsedMs),
                QString::number(t.questions), percent(t.accuracy), QString::number(t.notesPerMinute, 'f', 1),
                GradeName(t.grade)});
    }
}

QDialog *HistoryWindow::openPastTest(int row)
{
    if (row < 0 || row >= int(tests_.size()))
        return nullptr;
    const PastTest &t = tests_[row];
    const std::optional<Report> report = store_.testReport(t.sessionId);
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
    dialog->open();
    return dialog;
}

void HistoryWindow::exportClicked()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty() || !QDir(dir).exists())
        dir = QDir::homePath();
    const QString suggested =
        QDir(dir).filePath(QStringLiteral("学习记录-%1.csv").arg(store_.today().toString(QStringLiteral("yyyyMMdd"))));
    const QString path = saveChooser_.saveFileName(this, QStringLiteral("导出学习记录"), suggested,
                                                   QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    QString error;
    if (store_.exportCsv(path, error)) {
        lbStatus_->setText(QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(path)));
    } else {
        lbStatus_->clear();
        dialogs_.error(this, QStringLiteral("导出学习记录"),
                       QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), error));
    }
}

void HistoryWindow::clearClicked()
{
    if (dialogs_.confirm(this, QStringLiteral("清除记录"),
                         QStringLiteral("要删除全部学习记录吗？所有答题、每日图表和测试成绩都会被删除，无法恢复。")) !=
        Dialogs::Answer::Yes)
        return;
    if (!store_.clear())
        dialogs_.error(this, QStringLiteral("清除记录"), QStringLiteral("学习记录暂时无法清除，请稍后再试。"));
    lbStatus_->clear();
    refresh();
}
