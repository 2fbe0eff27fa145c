// SPDX-License-Identifier: GPL-3.0-or-later
#include "historyview/historytabs.h"

#include "historyview/keyaccuracyboard.h"
#include "historyview/masteryboard.h"
#include "scores/quoted.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace
{

// Fills the tabs of the learning history with charts, tables, boards and labels drawn from a
// HistoryFigures. Each constructor builds its widgets once, and refresh() then asks the figures
// for data again and replaces what was shown, so it can be called any number of times. The keys,
// weakest and mistakes tabs follow the period passed in; the others leave that parameter unnamed
// and show a span of their own. Day charts go through DayChart, which builds a new QChart each
// time and swaps it into the view, while tables are resized and refilled through setRow().
constexpr int kChartDays = 30;

// Returns the same pointer with its own type, so that a widget can be created, named and stored in
// one expression of a constructor's initialiser list. The name is read as Latin-1, so it has to
// stay plain ASCII.
template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// The view starts with the empty chart Qt gives it; the first refresh replaces and deletes that
// one like any later chart.
QChartView *chartView(const char *name)
{
    auto *view = named(new QChartView, name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(200);
    return view;
}

// The table starts with no rows and a column for each header. Sorting is left off, so a row keeps
// the index it was filled at; TestsTab relies on that when it reports a row as the test chosen.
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

// The row has to exist already, so callers set the row count first. The table takes ownership of
// each item and deletes the one it replaces, which is why a refresh can write over old cells
// without clearing them.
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

// Rounds to whole seconds before splitting off the minutes, so the seconds part never reaches 60:
// 59,600 ms becomes 60 s and reads as 1 minute 0 seconds.
QString duration(qint64 ms)
{
    const qint64 s = (ms + 500) / 1000;
    return s >= 60 ? QStringLiteral("%1 分 %2 秒").arg(s / 60).arg(s % 60) : QStringLiteral("%1 秒").arg(s);
}

// A value axis's labels. Qt Charts leaves an axis title only the room its
// labels take beyond the width of "...", so under labels of one digit
// ("0" to "6") a title such as "个/分钟" was cut to "..." (drawn upright as
// "⋮"); such labels get a decimal.
QString labelFormat(double top)
{
    return top < 10 ? QStringLiteral("%.1f") : QStringLiteral("%g");
}

// Ticks on whole days from `first` to `last` (a day either side), and no
// more than five of them: a tick within a day repeated its date.
void setDayTicks(QDateTimeAxis *x, const QDate &first, const QDate &last)
{
    const QDate from = first.addDays(-1);
    qint64 days = from.daysTo(last.addDays(1));
    const int intervals = days <= 4 ? int(days) : 4;
    // Rounds the span up to a multiple of the intervals, so that each one is a whole number of
    // days. With answers from the 2nd to the 11th the span runs from the 1st to the 12th, 11 days;
    // four intervals stretch it to 12 days, with five ticks three days apart.
    days = (days + intervals - 1) / intervals * intervals;
    x->setTickCount(intervals + 1);
    x->setRange(QDateTime(from, QTime(0, 0)), QDateTime(from.addDays(days), QTime(0, 0)));
}

// The day charts: one value per day over the last 30 days, ending today (or
// on the last day with answers, should the clock have gone back), drawn as a
// line through the days with answers or as a bar for every day.
int answersOf(const DayFigures &d)
{
    return d.answers;
}
// The overload for sight reading lets the template below treat a day's notes as its answers.
int answersOf(const SightDay &d)
{
    return d.notes;
}

// Keeps a reference to the caller's vector, not a copy, so the vector has to be a named variable
// that outlives the chart object; a temporary passed in would dangle. Values are read through a
// plain function pointer, so the lambdas given to it cannot capture anything.
template <class Day> class DayChart
{
  public:
    using Value = double (*)(const Day &);

    // Takes the last entry as the latest day, so the days have to come in ascending order. An
    // empty vector falls back to today.
    DayChart(const std::vector<Day> &days, const QDate &today)
        : days_(days), last_(days.empty() ? today : std::max(today, days.back().day))
    {
    }

    // `top` fixes the value axis (a percentage); 0 fits it to the values.
    void drawLine(QChartView *view, const QString &title, Value value, double top, const QString &unit) const
    {
        auto *chart = begin(title);
        auto *line = new QLineSeries;
        // A line through a single point draws nothing, so the dots are what shows when only one
        // day has answers.
        auto *dots = new QScatterSeries;
        dots->setMarkerSize(7);
        double highest = 0;
        for (const Day &d : days_) {
            // A day without answers has no meaningful value; skipping it joins its neighbours
            // directly instead of dropping the line to zero.
            if (answersOf(d) == 0)
                continue;
            // Noon puts the dot in the middle of its day, clear of both ends of an axis that runs
            // from midnight to 23:59.
            const double x = double(QDateTime(d.day, QTime(12, 0)).toMSecsSinceEpoch());
            line->append(x, value(d));
            dots->append(x, value(d));
            highest = std::max(highest, value(d));
        }
        chart->addSeries(line);
        chart->addSeries(dots);
        // The theme colours a series when it joins the chart and would give the two different
        // colours, so the line's is copied only after both are added.
        dots->setColor(line->color());
        auto *x = new QDateTimeAxis;
        x->setFormat(QStringLiteral("M-d"));
        x->setTickCount(6);
        // Both end days count, hence 29 days back for 30 on the axis: with `last_` on 30 June it
        // begins on 1 June.
        x->setRange(QDateTime(last_.addDays(-(kChartDays - 1)), QTime(0, 0)), QDateTime(last_, QTime(23, 59)));
        auto *y = valueAxis(top, highest);
        y->setTitleText(unit);
        finish(view, chart, x, y);
    }

    void drawBars(QChartView *view, const QString &title, Value value, const QString &setName) const
    {
        auto *chart = begin(title);
        auto *set = new QBarSet(setName);
        QStringList labels;
        double highest = 0;
        // Goes from the oldest day to the newest, adding a value and a label on each pass, so that
        // the two lists stay in step: the axis matches bars to categories by position alone.
        for (int i = kChartDays - 1; i >= 0; --i) {
            const QDate day = last_.addDays(-i);
            const auto it = std::find_if(days_.begin(), days_.end(), [&](const Day &d) { return d.day == day; });
            // A day missing from the data still gets a bar of height zero, since leaving it out
            // would shift the later bars under the wrong dates.
            const double v = it == days_.end() ? 0.0 : value(*it);
            *set << v;
            highest = std::max(highest, v);
            // Month and day are enough, as no date repeats within 30 days; the category axis drops
            // duplicates, which would put bars and labels out of step.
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
        finish(view, chart, x, valueAxis(0, highest));
    }

  private:
    static QChart *begin(const QString &title)
    {
        auto *chart = new QChart;
        chart->setTitle(title);
        chart->legend()->hide();
        return chart;
    }
    // Up to `top` when given, labelled up to it with a little room above for
    // a dot on it (a day at 100 % was cut in half by the plot's edge); else
    // a little above the highest value, on nice numbers.
    static QValueAxis *valueAxis(double top, double highest)
    {
        auto *y = new QValueAxis;
        if (top > 0) {
            // For a top of 100 the axis runs to 106, with ticks at 0, 20 and so on up to 100.
            // Ticks anchored at zero with a fixed interval keep those round numbers; a plain tick
            // count would divide 106 evenly instead.
            y->setRange(0, top * 1.06);
            y->setTickType(QValueAxis::TicksDynamic);
            y->setTickAnchor(0);
            y->setTickInterval(top / 5);
        } else {
            // At least 1, so that a chart with nothing but zeros still has a range to draw. A
            // highest value of 12.5 gives 14.375, rounded up to 15, before the nice numbers adjust
            // it.
            y->setRange(0, std::max(1.0, std::ceil(highest * 1.15)));
            y->applyNiceNumbers();
        }
        // Read back from the axis because the nice numbers may have moved its upper end, perhaps
        // past the limit where the label format changes.
        y->setLabelFormat(labelFormat(y->max()));
        return y;
    }
    // Call it once the series are in the chart, as only those present are attached. The axes have
    // to be added to the chart first, since a series can only be attached to an axis of its own
    // chart; sharing both axes keeps line and dots on top of each other.
    static void finish(QChartView *view, QChart *chart, QAbstractAxis *x, QAbstractAxis *y)
    {
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        for (QAbstractSeries *s : chart->series()) {
            s->attachAxis(x);
            s->attachAxis(y);
        }
        // setChart() takes ownership of the new chart and hands the old one back to the caller, so
        // without the delete each refresh would leak a chart. The delete comes last, when the view
        // no longer uses it.
        QChart *old = view->chart();
        view->setChart(chart);
        delete old;
    }

    const std::vector<Day> &days_;
    QDate last_;
};

} // namespace

ProgressTab::ProgressTab() : accuracy_(chartView("chAccuracy")), speed_(chartView("chSpeed"))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(accuracy_);
    layout->addWidget(speed_);
}

void ProgressTab::refresh(HistoryFigures &figures, HistoryPeriod)
{
    const std::vector<DayFigures> days = figures.days(kChartDays);
    const DayChart<DayFigures> chart(days, figures.today());
    // The accuracy axis is fixed at 100 so that its height means the same on every refresh; the
    // speed chart below passes 0 and scales to its own values.
    chart.drawLine(
        accuracy_, QStringLiteral("每日正确率（近 30 天）"), [](const DayFigures &d) { return d.accuracy() * 100; },
        100, QStringLiteral("%"));
    chart.drawLine(
        speed_, QStringLiteral("每分钟音符数（近 30 天）"), [](const DayFigures &d) { return d.notesPerMinute(); }, 0,
        QStringLiteral("个/分钟"));
}

KeysTab::KeysTab() : board_(named(new KeyAccuracyBoard, "keyBoard"))
{
    auto *hint = new QLabel(QStringLiteral("每个键按正确率着色：红色常错，黄色一半，绿色全对；鼠标停在键上可看次数。"));
    hint->setWordWrap(true);
    board_->setMinimumHeight(140);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(board_);
    layout->addStretch(1);
}

void KeysTab::refresh(HistoryFigures &figures, HistoryPeriod period)
{
    board_->setTallies(figures.keys(period));
}

WeakestTab::WeakestTab()
    : table_(table("tbWeakest", {QStringLiteral("音符"), QStringLiteral("正确率"), QStringLiteral("平均用时"),
                                 QStringLiteral("作答次数")}))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table_);
}

void WeakestTab::refresh(HistoryFigures &figures, HistoryPeriod period)
{
    const std::vector<NoteFigures> weakest = figures.weakestNotes(period, 10);
    // Set on every refresh, so rows left over from a longer list go away.
    table_->setRowCount(int(weakest.size()));
    for (int r = 0; r < int(weakest.size()); ++r) {
        const NoteFigures &n = weakest[r];
        setRow(table_, r, {n.note.name(), percent(n.accuracy()), seconds(n.averageMs()), QString::number(n.total)});
    }
}

MistakesTab::MistakesTab()
    : regions_(table("tbRegions", {QStringLiteral("位置"), QStringLiteral("正确率"), QStringLiteral("作答次数")})),
      mistakes_(table("tbMistakes", {QStringLiteral("错误类型"), QStringLiteral("次数"), QStringLiteral("占答错")}))
{
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(regions_);
    layout->addWidget(mistakes_);
}

void MistakesTab::refresh(HistoryFigures &figures, HistoryPeriod period)
{
    const ReadingFigures reading = figures.readingFigures(period);
    // Cleared and grown row by row, because the number of areas with answers is known only after
    // the loop. Rows therefore do not match area numbers: if only areas 0 and 2 have answers, they
    // fill rows 0 and 1.
    regions_->setRowCount(0);
    for (int a = 0; a < Report::AreaCount; ++a) {
        const Tally &t = reading.areas[a];
        if (t.total == 0)
            continue;
        const int row = regions_->rowCount();
        regions_->setRowCount(row + 1);
        setRow(regions_, row, {AreaName(Report::Area(a)), percent(t.accuracy()), QString::number(t.total)});
    }
    const std::vector<std::pair<Mistake, int>> kinds = reading.commonMistakes();
    // The shares are of the mistakes listed, not of all answers: counts of 6, 3 and 1 give 60%,
    // 30% and 10%. With no mistakes the sum stays zero, but the loop that divides by it does not
    // run either. Each share is rounded alone, so the column may not add up to exactly 100.
    int wrong = 0;
    for (const auto &[kind, count] : kinds)
        wrong += count;
    mistakes_->setRowCount(int(kinds.size()));
    for (int r = 0; r < int(kinds.size()); ++r)
        setRow(
            mistakes_, r,
            {MistakeName(kinds[r].first), QString::number(kinds[r].second), percent(double(kinds[r].second) / wrong)});
}

TestsTab::TestsTab()
    : table_(table("tbTests", {QStringLiteral("日期"), QStringLiteral("用时"), QStringLiteral("题数"),
                               QStringLiteral("正确率"), QStringLiteral("每分钟音符"), QStringLiteral("成绩")}))
{
    // The signal carries the table row, which is also the index into `tests_`.
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { emit testChosen(row); });
    auto *hint = new QLabel(QStringLiteral("双击一次测试，可再看它的成绩单。"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(table_);
}

void TestsTab::refresh(HistoryFigures &figures, HistoryPeriod)
{
    // Kept in a member beyond the refresh, because a row chosen later has to lead back to its
    // test. The list and the table must be replaced together and in the same order.
    tests_ = figures.pastTests();
    table_->setRowCount(int(tests_.size()));
    for (int r = 0; r < int(tests_.size()); ++r) {
        const PastTest &t = tests_[r];
        setRow(table_, r,
               {t.startedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")), duration(t.elapsedMs),
                QString::number(t.questions), percent(t.accuracy), QString::number(t.notesPerMinute, 'f', 1),
                GradeName(t.grade)});
    }
}

PracticeTab::PracticeTab() : chart_(chartView("chPractice"))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(chart_);
}

void PracticeTab::refresh(HistoryFigures &figures, HistoryPeriod)
{
    const std::vector<DayFigures> days = figures.days(kChartDays);
    // The chart object is a temporary, but `days` is a local that lives until the drawing is done.
    // Milliseconds become fractional minutes, so 90,000 ms draws a bar of 1.5.
    DayChart<DayFigures>(days, figures.today())
        .drawBars(
            chart_, QStringLiteral("每日练习时间（近 30 天，分钟）"),
            [](const DayFigures &d) { return double(d.practiceMs) / 60000.0; }, QStringLiteral("分钟"));
}

SightTab::SightTab()
    : accuracy_(chartView("chSightAccuracy")), onTime_(chartView("chSightOnTime")), tempo_(chartView("chSightTempo")),
      span_(chartView("chSightSpan"))
{
    auto *layout = new QGridLayout(this);
    layout->addWidget(accuracy_, 0, 0);
    layout->addWidget(onTime_, 0, 1);
    layout->addWidget(tempo_, 1, 0);
    layout->addWidget(span_, 1, 1);
}

void SightTab::refresh(HistoryFigures &figures, HistoryPeriod)
{
    const std::vector<SightDay> days = figures.sightDays(kChartDays);
    const DayChart<SightDay> chart(days, figures.today());
    // The two shares use a fixed axis up to 100; tempo and reading ahead have no natural top and
    // are fitted to their highest day.
    chart.drawLine(
        accuracy_, QStringLiteral("视奏正确率"), [](const SightDay &d) { return d.accuracy() * 100; }, 100,
        QStringLiteral("%"));
    chart.drawLine(
        onTime_, QStringLiteral("跟拍“准”的比例"), [](const SightDay &d) { return d.onTimeShare() * 100; }, 100,
        QStringLiteral("%"));
    chart.drawLine(
        tempo_, QStringLiteral("速度"), [](const SightDay &d) { return d.tempo; }, 0, QStringLiteral("拍/分钟"));
    chart.drawLine(
        span_, QStringLiteral("提前读谱"), [](const SightDay &d) { return d.readAhead; }, 0, QStringLiteral("个音"));
}

PiecesTab::PiecesTab()
    : table_(table("tbPieces",
                   {QStringLiteral("乐曲"), QStringLiteral("练习次数"), QStringLiteral("音数"),
                    QStringLiteral("最好正确率"), QStringLiteral("最快速度（拍/分）"), QStringLiteral("最近练习")})),
      empty_(new QLabel(QStringLiteral("还没有练过自己的乐谱。在“视奏练习”里按“打开乐谱…”打开一份 MusicXML 乐谱。")))
{
    empty_->setObjectName(QStringLiteral("lbNoPieces"));
    empty_->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(empty_);
    layout->addWidget(table_);
}

void PiecesTab::refresh(HistoryFigures &figures, HistoryPeriod)
{
    const std::vector<PieceFigures> pieces = figures.pieces();
    // The hint appears only while there are no pieces; the table stays in place below it with just
    // its headings.
    empty_->setVisible(pieces.empty());
    table_->setRowCount(int(pieces.size()));
    for (int r = 0; r < int(pieces.size()); ++r) {
        const PieceFigures &p = pieces[std::size_t(r)];
        setRow(table_, r,
               {Quoted(p.piece, kMostInTooltip), QString::number(p.sessions), QString::number(p.notes),
                percent(p.bestAccuracy), QString::number(p.fastestTempo),
                p.lastDay.toString(QStringLiteral("yyyy-MM-dd"))});
    }
}

MasteryTab::MasteryTab()
    : treble_(named(new MasteryBoard(Clef::Treble), "masteryTreble")),
      bass_(named(new MasteryBoard(Clef::Bass), "masteryBass")), summary_(named(new QLabel, "lbMasterySummary"))
{
    auto *hint = new QLabel(QStringLiteral("每个音符按它写在哪个谱表上分别统计：绿色掌握，黄色学习中，红色薄弱，"
                                           "白键黑键本色为还没练过；蓝点是今天该复习的音。"));
    hint->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(new QLabel(QStringLiteral("高音谱表")));
    layout->addWidget(treble_);
    layout->addWidget(new QLabel(QStringLiteral("低音谱表")));
    layout->addWidget(bass_);
    layout->addWidget(summary_);
    layout->addStretch(1);
}

void MasteryTab::refresh(HistoryFigures &figures, HistoryPeriod)
{
    const MasteryMap mastery = figures.mastery();
    // Days are compared as Julian day numbers. The same number goes to both boards and to the
    // count of notes due, so the marks and the summary speak of the same day.
    const int today = int(figures.today().toJulianDay());
    treble_->setKeys(KeysByMastery(mastery, Clef::Treble, today));
    bass_->setKeys(KeysByMastery(mastery, Clef::Bass, today));
    // Indexed by the mastery level's number, so the levels have to stay within 0 to 3; a further
    // level needs a larger array. The summary shows three of the slots.
    int counts[4] = {};
    int due = 0;
    for (const auto &[note, m] : mastery) {
        ++counts[int(m.level())];
        // Counted apart from the level: a weak note that is due adds to both numbers, so the four
        // figures in the summary are not parts of one total.
        due += m.dueOn(today) ? 1 : 0;
    }
    summary_->setText(QStringLiteral("掌握 %1 个 · 学习中 %2 个 · 薄弱 %3 个 · 今天该复习 %4 个")
                          .arg(counts[int(MasteryLevel::Mastered)])
                          .arg(counts[int(MasteryLevel::Learning)])
                          .arg(counts[int(MasteryLevel::Weak)])
                          .arg(due));
}

CalendarTab::CalendarTab()
    : calendar_(named(new PracticeCalendar, "calendar")), streaks_(named(new QLabel, "lbStreaks"))
{
    QFont big = streaks_->font();
    big.setPointSizeF(big.pointSizeF() * 1.2);
    big.setBold(true);
    streaks_->setFont(big);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(streaks_);
    layout->addWidget(calendar_);
    layout->addWidget(new QLabel(QStringLiteral("颜色越深，当天练得越久；鼠标停在一天上可看分钟数。")));
    layout->addStretch(1);
}

void CalendarTab::refresh(HistoryFigures &figures, HistoryPeriod)
{
    const QDate today = figures.today();
    std::map<QDate, double> minutes;
    // Days without answers are left out of the map. A day with answers counts as at least one
    // minute, so 12 seconds of practice (0.2 minutes) still marks the day.
    for (const DayFigures &d : figures.days(PracticeCalendar::kWeeks * 7))
        if (d.answers > 0)
            minutes[d.day] = std::max(1.0, double(d.practiceMs) / 60000.0);
    calendar_->setDays(minutes, today);
    const std::vector<int> days = figures.practiceDays(3660);
    const int day = int(today.toJulianDay());
    // Covers today and the 29 days before it: if today is day 1000, days 971 to 1000 count.
    const auto recent = std::count_if(days.begin(), days.end(), [day](int d) { return d > day - 30; });
    streaks_->setText(QStringLiteral("连续练习 %1 天　最长连续 %2 天　近 30 天练了 %3 天")
                          .arg(PracticeStreak(days, day))
                          .arg(LongestStreak(days))
                          .arg(recent));
}

FluencyTab::FluencyTab()
    : chart_(chartView("chFluency")),
      table_(table("tbFluency", {QStringLiteral("测试组"), QStringLiteral("次数"), QStringLiteral("最近（音/分）"),
                                 QStringLiteral("最好（音/分）"), QStringLiteral("最近正确率")}))
{
    auto *layout = new QVBoxLayout(this);
    // Chart and table share the height three to two.
    layout->addWidget(chart_, 3);
    layout->addWidget(table_, 2);
}

// Builds its chart by hand instead of through DayChart, since it plots single runs at their exact
// time, with a line for each test set and a legend to tell them apart.
void FluencyTab::refresh(HistoryFigures &figures, HistoryPeriod)
{
    const std::vector<FluencyRun> runs = figures.fluencyRuns();
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("流利度测试：每分钟答对的音符"));
    double highest = 0;
    QDateTime first, last;
    const auto &sets = FluencySets();
    // Each set has a fixed row, even with no runs yet, so the row index is simply the set's index.
    table_->setRowCount(int(sets.size()));
    for (int i = 0; i < int(sets.size()); ++i) {
        // Six sets, six colours: the chart's theme repeats after five.
        static const QColor kColours[] = {QColor(32, 159, 223), QColor(153, 202, 83), QColor(246, 166, 37),
                                          QColor(109, 95, 213), QColor(191, 89, 62),  QColor(60, 60, 60)};
        auto *line = new QLineSeries;
        line->setName(QString::fromUtf8(sets[i].title));
        line->setPointsVisible(true);
        line->setColor(kColours[i % 6]);
        int count = 0;
        double best = 0;
        // Points into `runs`, which stays unchanged for the whole refresh. It doubles as the sign
        // that the set has any run at all: while it is null, the table shows dashes instead of a
        // misleading zero.
        const FluencyRun *latest = nullptr;
        for (const FluencyRun &r : runs) {
            if (r.set != sets[i].id)
                continue;
            line->append(double(r.startedAt.toMSecsSinceEpoch()), r.notesPerMinute);
            highest = std::max(highest, r.notesPerMinute);
            best = std::max(best, r.notesPerMinute);
            // The earliest and latest times span all the sets, as they share one time axis; an
            // invalid date means that no run has been seen yet.
            if (!first.isValid() || r.startedAt < first)
                first = r.startedAt;
            if (!last.isValid() || r.startedAt > last)
                last = r.startedAt;
            // The last match wins, so the runs have to come oldest first, which the line also
            // needs to run from left to right.
            latest = &r;
            ++count;
        }
        chart->addSeries(line);
        setRow(table_, i,
               {line->name(), QString::number(count),
                latest ? QString::number(latest->notesPerMinute, 'f', 1) : QStringLiteral("—"),
                latest ? QString::number(best, 'f', 1) : QStringLiteral("—"),
                latest ? percent(latest->accuracy) : QStringLiteral("—")});
    }
    const QDate today = figures.today();
    // With no runs the axis still needs valid dates: today for both ends gives three ticks, from
    // yesterday to tomorrow.
    if (!first.isValid())
        first = last = QDateTime(today, QTime(12, 0));
    auto *x = new QDateTimeAxis;
    x->setFormat(QStringLiteral("yyyy-M-d"));
    setDayTicks(x, first.date(), last.date());
    auto *y = new QValueAxis;
    // Never below 10, which also keeps the labels in the whole-number format. A best of 50 gives
    // 57.5, rounded up to 58, before the nice numbers.
    y->setRange(0, std::max(10.0, std::ceil(highest * 1.15)));
    y->applyNiceNumbers();
    y->setLabelFormat(labelFormat(y->max()));
    y->setTitleText(QStringLiteral("音/分"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries *series : chart->series()) {
        series->attachAxis(x);
        series->attachAxis(y);
    }
    chart->legend()->setAlignment(Qt::AlignRight);
    QChart *old = chart_->chart();
    chart_->setChart(chart);
    delete old;
}
