// SPDX-License-Identifier: GPL-3.0-or-later
// The "学习记录" window opened offscreen on an empty and on a filled history:
// the friendly sentence, the charts' points, the keyboard and its hover text,
// the weakest notes, a past test's report card again, export and clearing.

#include "../history/historytesting.h"
#include "clicktargets.h"
#include "desktopfakes.h"
#include "exercises/reportcard.h"
#include "historyview/historytabs.h"
#include "historyview/historywindow.h"
#include "historyview/keyaccuracyboard.h"
#include "historyview/masteryboard.h"
#include "platform/filechooser.h"

#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFile>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineSeries>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{

// Stands in for the file dialog, which would wait for a person: it returns at once whatever the
// test has put in `answer` and counts how often it was asked. The window reads `answer` at the
// time of the call, so a test may change it between two exports.
struct AnsweringChooser final : SaveFileChooser {
    QString answer;
    int asked = 0;
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        ++asked;
        return answer;
    }
};

// Figures a test sets by hand, and the periods they were asked for.
struct FakeFigures final : HistoryFigures {
    QList<HistoryPeriod> asked; // the period of each period query
    bool empty = false;
    ReadingFigures reading;
    std::vector<SightDay> sight;
    std::vector<PieceFigures> pieceList;

    std::vector<DayFigures> dayList;
    std::vector<FluencyRun> fluency;
    std::vector<DayFigures> days(int) override { return dayList; }
    std::vector<FluencyRun> fluencyRuns() override { return fluency; }
    std::vector<SightDay> sightDays(int) override { return sight; }
    std::vector<PieceFigures> pieces() override { return pieceList; }
    // A fixed today, so the dates the tests write by hand keep their distance from it: 9 March
    // 2026 is yesterday whenever the tests run.
    QDate today() const override { return QDate(2026, 3, 10); }
    std::map<int, Tally> keys(HistoryPeriod period) override
    {
        // Note the period before answering. The three period queries, `keys`, `weakestNotes` and
        // `readingFigures`, share this one list, so a single refresh of the window leaves three
        // entries.
        asked << period;
        return {{60, Tally{.right = 1, .total = 2}}};
    }
    std::vector<NoteFigures> weakestNotes(HistoryPeriod period, int) override
    {
        asked << period;
        return {};
    }
    std::vector<PastTest> pastTests() override { return {}; }
    std::optional<Report> testReport(std::int64_t) override { return std::nullopt; }
    ReadingFigures readingFigures(HistoryPeriod period) override
    {
        asked << period;
        return reading;
    }
    bool isEmpty() override { return empty; }
    // A test flips this while the window is open. Nothing here announces the change, so the window
    // has to ask `preparing()` again on its own to learn of it.
    bool preparingNow = false;
    bool preparing() override { return preparingNow; }
    bool exportCsv(const QString &, QString &) override { return true; }
    // Left as built except in `EndlessExportRig`, which puts a job here that has to be stopped.
    CsvExportJob job;
    CsvExportJob csvExportJob() override { return job; }
    bool clear() override { return true; }
};

// An export that goes on, reporting, until it is told to stop (or five
// seconds pass): what it saw is kept for the test.
struct EndlessExport {
    // The job runs on another thread while the test reads these flags from its own, hence atomics
    // rather than plain bools.
    std::atomic<bool> started{false};
    std::atomic<bool> stoppedByCancel{false};
    std::atomic<bool> returned{false};

    HistoryFigures::CsvExportJob job()
    {
        // The job keeps a pointer to this object, so the `EndlessExport` has to outlive any window
        // that may still be running the job. The tests declare it before the window for that
        // reason.
        return [this](const QString &, QString &, const ExportProgress &progress) {
            started = true;
            // 1000 rows with a pause of 5 ms after each make at least five seconds, long enough
            // for a test to look at the progress and cancel, yet finite if the cancel never
            // arrives.
            for (qint64 row = 0; row < 1000; ++row) {
                if (!progress(row, 1000)) {
                    // The reason is set before `returned`, so whoever sees the job returned can
                    // already tell a cancel from a run to the end, where `stoppedByCancel` stays
                    // false.
                    stoppedByCancel = true;
                    returned = true;
                    return ExportResult::Cancelled;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            returned = true;
            return ExportResult::Written;
        };
    }
};

// A window's surroundings whose export never ends by itself.
struct EndlessExportRig {
    FakeFigures figures;
    EndlessExport endless;
    RecordingDialogs dialogs;
    AnsweringChooser chooser;
    EndlessExportRig()
    {
        // The job points into this rig's own `endless`. The atomics there make the rig impossible
        // to copy or move, so the pointer cannot come to refer to another rig.
        figures.job = endless.job();
        // An answer that is not empty, as if a person had chosen a file. The job ignores the path
        // it is given, so the folder need not exist.
        chooser.answer = QStringLiteral("/nowhere/export.csv");
    }
};

// Yesterday a drill (C4 right, D4 wrong), today a training (E4 right, D4
// wrong, C4 right) and a test of ten answers, nine right.
void fill(StoreOnDisk &d)
{
    // Opens the store itself, so callers pass a fresh `StoreOnDisk` and need not open it first.
    // Afterwards it holds 2 + 3 + 10 = 15 answers in three sessions, and many of the expected
    // figures below are counted from these.
    d.store->open();
    // The day an answer counts for comes from this clock, so it is set before the session begins:
    // first to yesterday, later to today.
    d.clock.set(TestNoon().addDays(-1));
    auto h = d.store->beginSession(HistoryMode::Drill, ExerciseSettings{});
    d.store->recordAnswer(h, Answer(QStringLiteral("C4"), {60}, true, 1000));
    d.clock.advanceMs(60000);
    // D4 is key 62; the 64 played is E4, one step too high. This makes one of the two step slips
    // the mistakes table is expected to count.
    d.store->recordAnswer(h, Answer(QStringLiteral("D4"), {64}, false, 2000));
    d.clock.set(TestNoon());
    h = d.store->beginSession(HistoryMode::Training, ExerciseSettings{});
    // D4 is missed again but with key 41, the F2 that the same place means on the bass staff, so
    // this miss lands in another kind of mistake than yesterday's.
    for (const auto &[spelling, key, right] : {std::tuple{"E4", 64, true}, {"D4", 41, false}, {"C4", 60, true}}) {
        d.clock.advanceMs(20000);
        d.store->recordAnswer(h, Answer(QString::fromLatin1(spelling), {key}, right, 1500, 5000));
    }
    h = d.store->beginSession(HistoryMode::Test, ExerciseSettings{});
    std::vector<QuestionResult> results;
    for (int i = 0; i < 10; ++i) {
        // Only the first of the ten is wrong: A4 (69) played for G4 (67), a step slip. The other
        // nine are right, which gives the 90% seen in the tests table.
        const AnswerRecord a = Answer(QStringLiteral("G4"), {i == 0 ? 69 : 67}, i != 0, 1200);
        d.store->recordAnswer(h, a);
        // The same results go to the store and into the report, so the stored card and the stored
        // answers agree on ten questions, nine right.
        results.push_back(a.result);
    }
    const Report report = BuildReport(results, 60000);
    // Only the test is finished with a report. The drill and the training are never finished, and
    // their answers are still expected in the figures.
    d.store->finishSession(h, &report);
}

// Finds a widget by its object name, at any depth below `w`. An unknown name or a wrong type gives
// null, so the names used here have to match those the window sets.
template <class T> T *child(const QWidget &w, const char *name)
{
    return w.findChild<T *>(QLatin1String(name));
}

// Shows the tab called `title`.
void showTab(const QWidget &w, const QString &title)
{
    auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("tabs"));
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == title)
            tabs->setCurrentIndex(i);
    // An unknown title leaves the tab as it was, and this comparison turns that into a failure. It
    // returns from this helper only: the calling test is marked failed but runs on.
    QCOMPARE(tabs->tabText(tabs->currentIndex()), title);
}

// The points of the first plain line series in the chart, or an empty list if it has none. A
// spline is also a `QLineSeries` by inheritance, so the type is checked as well as the cast;
// scatter dots fail the cast.
QList<QPointF> linePoints(const QWidget &w, const char *chart)
{
    const auto *view = child<QChartView>(w, chart);
    for (QAbstractSeries *s : view->chart()->series())
        if (auto *line = qobject_cast<QLineSeries *>(s); line && line->type() == QAbstractSeries::SeriesTypeLine)
            return line->points();
    return {};
}

// Shows the tab that holds `widget`.
void showTabOf(const QWidget &w, const QWidget *widget)
{
    // Climbs from the widget through its parents until it meets a `HistoryTab` and uses that tab's
    // own title, so callers need not know which tab a chart is on.
    for (const QWidget *tab = widget; tab; tab = tab->parentWidget())
        if (auto *t = qobject_cast<const HistoryTab *>(tab))
            showTab(w, t->title());
}

// The texts a chart shows now: titles, labels, the legend.
QStringList shownTexts(const QChartView &view)
{
    // Reads the text items as they are drawn, so a title that was shortened to fit comes back with
    // its dots, not in full. Hidden and empty items are left out.
    QStringList texts;
    for (QGraphicsItem *item : view.scene()->items())
        if (auto *t = dynamic_cast<QGraphicsTextItem *>(item); t && t->isVisible() && !t->toPlainText().isEmpty())
            texts << t->toPlainText();
    return texts;
}

} // namespace

// The tests share no state: what one needs it builds itself. Figures, dialogs and chooser are
// declared before the window, because the window goes on using them and so has to be destroyed
// first.
class HistoryWindowTest : public QObject
{
    Q_OBJECT

  private slots:
    void anEmptyHistoryShowsASentence()
    {
        StoreOnDisk d;
        d.store->open();
        RecordingDialogs dialogs;
        AnsweringChooser chooser;
        HistoryWindow w(*d.store->figures(), dialogs, chooser);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The stack shows either the sentence or the tabs and hides the other page, so the current
        // page's name and the two visibility checks have to agree.
        auto *pages = child<QStackedWidget>(w, "pages");
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("lbEmpty"));
        QVERIFY(child<QLabel>(w, "lbEmpty")->isVisible());
        QVERIFY(!child<QWidget>(w, "tabs")->isVisible());
        QVERIFY(!child<QPushButton>(w, "btExport")->isEnabled());
        QVERIFY(!child<QPushButton>(w, "btClear")->isEnabled());
    }

    // Opened while an older file is brought up to date: says so, then draws
    // the figures by itself once it is done.
    void openedWhileTheHistoryIsPrepared()
    {
        FakeFigures figures;
        figures.preparingNow = true;
        RecordingDialogs dialogs;
        AnsweringChooser chooser;
        HistoryWindow w(figures, dialogs, chooser);
        w.show();
        // Checked straight after `show()`, with no events run in between, so the sentence has to
        // be in place from the start.
        QCOMPARE(child<QLabel>(w, "lbEmpty")->text(), HistoryWindow::PreparingSentence());
        QVERIFY(!child<QPushButton>(w, "btExport")->isEnabled());
        figures.preparingNow = false;
        // The retrying check runs the event loop while it waits, which gives the window its chance
        // to notice that the preparation is over. `empty` is false here, so the tabs are the page
        // to expect.
        QTRY_COMPARE(child<QStackedWidget>(w, "pages")->currentWidget()->objectName(), QStringLiteral("tabs"));
        QVERIFY(child<QPushButton>(w, "btExport")->isEnabled());
    }

    void aFilledHistoryDrawsEveryView()
    {
        StoreOnDisk d;
        fill(d);
        RecordingDialogs dialogs;
        AnsweringChooser chooser;
        HistoryWindow w(*d.store->figures(), dialogs, chooser);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(child<QStackedWidget>(w, "pages")->currentWidget()->objectName(), QStringLiteral("tabs"));

        // Yesterday 1 of 2, today 11 of 13 (the training's 2 of 3 and the test's 9 of 10).
        const QList<QPointF> accuracy = linePoints(w, "chAccuracy");
        QCOMPARE(accuracy.size(), 2);
        QCOMPARE(accuracy[0].y(), 50.0);
        // 11 of 13 is 84.6%, compared as a rounded 85 because the quotient has no exact
        // floating-point value. The 50.0 above is exact and can be compared directly.
        QCOMPARE(qRound(accuracy[1].y()), qRound(1100.0 / 13));
        QCOMPARE(linePoints(w, "chSpeed").size(), 2);

        auto *board = child<KeyAccuracyBoard>(w, "keyBoard");
        // Answers count under the note that was asked, not the key that was pressed: D4's two
        // misses were played as 64 and 41, yet both are found under 62. Likewise the A4 played for
        // G4 counts among the ten of 67.
        QCOMPARE(board->tallies().at(62).total, 2);
        QCOMPARE(board->tallies().at(67).right, 9);
        // Hovering over G4 names it with its figures.
        for (const KeyAccuracyBoard::KeyPlace &k :
             KeyAccuracyBoard::Layout(QRectF(0.5, 0.5, board->width() - 1.0, board->height() - 17.0)))
            if (k.midi == 67)
                QCOMPARE(board->tipAt(k.rect.center() + QPointF(0, k.rect.height() / 3)),
                         QStringLiteral("G4：正确率 90%，共 10 次"));
        // D4 was missed both times and C4 was right both times, the two ends of the scale, so
        // their colours have to differ.
        QVERIFY(board->keyColour(62) != board->keyColour(60));

        auto *weakest = child<QTableWidget>(w, "tbWeakest");
        // Four different notes were asked: C4, D4, E4 and G4. The weakest comes first, which is D4
        // with 0 of 2.
        QCOMPARE(weakest->rowCount(), 4);
        QCOMPARE(weakest->item(0, 0)->text(), QStringLiteral("D4"));
        QCOMPARE(weakest->item(0, 1)->text(), QStringLiteral("0%"));

        // D4 answered E4 and G4 answered A4 are a step off; D4 answered F2
        // reads the place under the treble staff as the bass staff's F.
        auto *mistakes = child<QTableWidget>(w, "tbMistakes");
        // Three misses in two kinds. The step slip leads with two of the three, hence 67%; the
        // single clef confusion follows.
        QCOMPARE(mistakes->rowCount(), 2);
        QCOMPARE(
            (QStringList{mistakes->item(0, 0)->text(), mistakes->item(0, 1)->text(), mistakes->item(0, 2)->text()}),
            (QStringList{MistakeName(Mistake::StepSlip), QStringLiteral("2"), QStringLiteral("67%")}));
        QCOMPARE(mistakes->item(1, 0)->text(), MistakeName(Mistake::ClefConfusion));
        // C4 is on a ledger line below the staff; the rest are on it.
        auto *regions = child<QTableWidget>(w, "tbRegions");
        // One row for each area that was asked about. C4 came up once yesterday and once today and
        // was right both times, hence 100% of 2.
        QCOMPARE(regions->rowCount(), 2);
        QCOMPARE((QStringList{regions->item(1, 0)->text(), regions->item(1, 1)->text(), regions->item(1, 2)->text()}),
                 (QStringList{AreaName(Report::LedgerBelow), QStringLiteral("100%"), QStringLiteral("2")}));

        auto *tests = child<QTableWidget>(w, "tbTests");
        // Of the three sessions filled in, only the one in test mode is listed, with the figures
        // of its stored report.
        QCOMPARE(tests->rowCount(), 1);
        QCOMPARE(tests->item(0, 2)->text(), QStringLiteral("10"));
        QCOMPARE(tests->item(0, 3)->text(), QStringLiteral("90%"));
        QCOMPARE(tests->item(0, 5)->text(), GradeName(Grade::Good));
    }

    void thePeriodChangesTheKeyboardAndTheWeakestNotes()
    {
        StoreOnDisk d;
        fill(d);
        // Seven days counted back from here, this one included, begin on the day of the training
        // and the test, so the drill is exactly one day too old.
        d.clock.set(TestNoon().addDays(6)); // the drill of the day before falls out of the seven days
        RecordingDialogs dialogs;
        AnsweringChooser chooser;
        HistoryWindow w(*d.store->figures(), dialogs, chooser);
        auto *board = child<KeyAccuracyBoard>(w, "keyBoard");
        // The window is never shown in this test, so its figures have to be there from
        // construction. The period it opens with still covers the drill: D4 counts both misses.
        QCOMPARE(board->tallies().at(62).total, 2);
        child<QComboBox>(w, "cbPeriod")->setCurrentIndex(0);
        QCOMPARE(w.period(), HistoryPeriod::Week);
        QCOMPARE(board->tallies().at(62).total, 1);
        // Still four rows, since the training and the test alone asked all four notes. What
        // changes is the count: the last row is C4 or E4, each asked once in the week, where C4
        // would have 2 over the whole history.
        QCOMPARE(child<QTableWidget>(w, "tbWeakest")->rowCount(), 4);
        QCOMPARE(child<QTableWidget>(w, "tbWeakest")->item(3, 3)->text(), QStringLiteral("1"));
    }

    // The period selector shows on every tab whose figures follow it, the
    // mistakes among them, and on no other; choosing a period asks for the
    // figures of that period.
    void thePeriodShowsWhereItApplies()
    {
        FakeFigures figures;
        // One area with 3 of 4 right; the others keep their empty tallies. The table should
        // therefore show a single row with 75%.
        figures.reading.areas[Report::OnStaff] = Tally{.right = 3, .total = 4};
        RecordingDialogs dialogs;
        AnsweringChooser chooser;
        HistoryWindow w(figures, dialogs, chooser);
        w.show();
        auto *tabs = child<QTabWidget>(w, "tabs");
        auto *period = child<QComboBox>(w, "cbPeriod");
        const QStringList following{QStringLiteral("键盘"), QStringLiteral("薄弱音符"), QStringLiteral("错误分析")};
        QStringList shownOn;
        for (int i = 0; i < tabs->count(); ++i) {
            // A widget on a hidden page is not visible, so each tab is really switched to before
            // the selector is looked at.
            tabs->setCurrentIndex(i);
            if (period->isVisible())
                shownOn << tabs->tabText(i);
        }
        QCOMPARE(shownOn, following);

        tabs->setCurrentIndex(3); // "错误分析"
        // Forget what was asked while the window was built and its tabs were gone through, so that
        // the count below belongs to the change of period alone.
        figures.asked.clear();
        period->setCurrentIndex(2); // "全部"
        // One query each for the keyboard, the weakest notes and the reading figures: all three
        // are refreshed, although only the tab with the mistakes is in front.
        QCOMPARE(figures.asked.size(), 3);
        QVERIFY(std::all_of(figures.asked.begin(), figures.asked.end(),
                            [](HistoryPeriod p) { return p == HistoryPeriod::All; }));
        QCOMPARE(child<QTableWidget>(w, "tbRegions")->rowCount(), 1);
        QCOMPARE(child<QTableWidget>(w, "tbRegions")->item(0, 1)->text(), QStringLiteral("75%"));
    }

    // "乐曲": each piece read from a score with its best accuracy and fastest
    // tempo; before any, a sentence saying how to open one.
    void piecesPractisedAreListed()
    {
        FakeFigures figures;
        RecordingDialogs dialogs;
        AnsweringChooser chooser;
        {
            // The first window ends with this block. The pieces are set afterwards, and a second
            // window reads them when it is built.
            HistoryWindow w(figures, dialogs, chooser);
            w.show();
            showTab(w, QStringLiteral("乐曲"));
            QVERIFY(child<QLabel>(w, "lbNoPieces")->isVisible());
            QCOMPARE(child<QTableWidget>(w, "tbPieces")->rowCount(), 0);
        }
        figures.pieceList = {PieceFigures{.piece = QStringLiteral("小步舞曲"),
                                          .sessions = 3,
                                          .notes = 120,
                                          .bestAccuracy = 0.875,
                                          .fastestTempo = 96,
                                          .lastDay = QDate(2026, 3, 9)}};
        HistoryWindow w(figures, dialogs, chooser);
        w.show();
        showTab(w, QStringLiteral("乐曲"));
        QVERIFY(!child<QLabel>(w, "lbNoPieces")->isVisible());
        auto *table = child<QTableWidget>(w, "tbPieces");
        QCOMPARE(table->rowCount(), 1);
        QStringList row;
        // Goes by the table's own column count, so a column added to the table makes the
        // comparison fail until its text is expected here too.
        for (int c = 0; c < table->columnCount(); ++c)
            row << table->item(0, c)->text();
        QCOMPARE(row, (QStringList{QStringLiteral("小步舞曲"), QStringLiteral("3"), QStringLiteral("120"),
                                   QStringLiteral("88%"), QStringLiteral("96"), QStringLiteral("2026-03-09")}));
    }

    // A piece's title is the score file's own: an older history may keep
    // one of any length, and the table quotes it as long as a tooltip does.
    void aPiecesLongTitleIsQuoted()
    {
        FakeFigures figures;
        RecordingDialogs dialogs;
        AnsweringChooser chooser;
        // A million characters, then a line break and one more letter. The expected cell is the
        // first 120 characters and an ellipsis, so neither the line break nor the end is reached.
        figures.pieceList = {PieceFigures{.piece = QStringLiteral("长").repeated(1'000'000) + u'\n' + u'x',
                                          .sessions = 1,
                                          .notes = 1,
                                          .bestAccuracy = 1,
                                          .fastestTempo = 60,
                                          .lastDay = QDate(2026, 3, 9)}};
        HistoryWindow w(figures, dialogs, chooser);
        w.show();
        showTab(w, QStringLiteral("乐曲"));
        QCOMPARE(child<QTableWidget>(w, "tbPieces")->item(0, 0)->text(), QStringLiteral("长").repeated(120) + u'…');
    }

    // 掌握情况, 练习日历 and 流利度 over four days: G4 mastered on the first
    // two and due today, bass D3 missed on the last two, a bass fluency set
    // today.
    void masteryCalendarAndFluency()
    {
        StoreOnDisk d;
        d.store->open();
        // Forty quick right answers over two different days bring G4 to mastered. With nothing
        // since, it is due for review two days later.
        for (int back : {3, 2}) {
            d.clock.set(TestNoon().addDays(-back));
            const auto h = d.store->beginSession(HistoryMode::Training, ExerciseSettings{});
            for (int i = 0; i < 20; ++i)
                d.store->recordAnswer(h, Answer(QStringLiteral("G4"), {67}, true, 900));
        }
        for (int back : {1, 0}) {
            d.clock.set(TestNoon().addDays(-back));
            const auto h = d.store->beginSession(HistoryMode::Drill, ExerciseSettings{});
            // D3 is key 50; the 52 played is E3, so this is a miss on each of the last two days.
            // The clef is given because the mastery boards are kept apart by staff.
            d.store->recordAnswer(h, Answer(QStringLiteral("D3"), {52}, false, 2000, 0, Clef::Bass));
        }
        // Set 3 is the bass staff set expected in the table's third row. Its settings are copied,
        // so the session uses them without touching the set itself.
        ExerciseSettings set = FluencySetById(3)->settings;
        const auto h = d.store->beginSession(HistoryMode::Fluency, set);
        d.store->recordAnswer(h, Answer(QStringLiteral("A2"), {45}, true, 800, 0, Clef::Bass));
        // Filled in by hand, and on purpose not matching the single answer recorded above: the 35
        // questions and 31.5 notes a minute can reach the fluency table only from this card, while
        // the mastery board counts the one A2.
        Report card;
        card.questions = 35;
        card.right = 31;
        card.accuracy = 31.0 / 35;
        card.notesPerMinute = 31.5;
        card.elapsedMs = 60000;
        d.store->finishSession(h, &card);

        RecordingDialogs dialogs;
        AnsweringChooser chooser;
        HistoryWindow w(*d.store->figures(), dialogs, chooser);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        showTab(w, QStringLiteral("掌握情况"));
        auto *treble = child<MasteryBoard>(w, "masteryTreble");
        auto *bass = child<MasteryBoard>(w, "masteryBass");
        QCOMPARE(treble->keys(), (std::map<int, KeyMastery>{{67, {MasteryLevel::Mastered, true}}}));
        // The fluency set's A2 counts on the bass staff it was read on.
        QCOMPARE(bass->keys(),
                 (std::map<int, KeyMastery>{{45, {MasteryLevel::Learning, false}}, {50, {MasteryLevel::Weak, false}}}));
        QCOMPARE(treble->keyColour(67), MasteryBoard::LevelColour(MasteryLevel::Mastered));
        // A4 was never asked in this history, so its key keeps the plain white.
        QCOMPARE(treble->keyColour(69), QColor(Qt::white));
        // The summary adds up both staves: G4 mastered and due, A2 being learnt, D3 weak.
        QCOMPARE(child<QLabel>(w, "lbMasterySummary")->text(),
                 QStringLiteral("掌握 1 个 · 学习中 1 个 · 薄弱 1 个 · 今天该复习 1 个"));
        QCOMPARE(ControlsCovered(&w), QStringList());

        showTab(w, QStringLiteral("练习日历"));
        QCOMPARE(child<QLabel>(w, "lbStreaks")->text(),
                 QStringLiteral("连续练习 4 天　最长连续 4 天　近 30 天练了 4 天"));
        auto *calendar = child<PracticeCalendar>(w, "calendar");
        const QDate today = TestNoon().date();
        // There and back: the centre of today's cell has to lead to today again. Tomorrow has no
        // cell at all.
        QCOMPARE(calendar->dayAt(calendar->dayRect(today).center()), today);
        QVERIFY(!calendar->dayRect(today.addDays(1)).isValid());
        // Five days back lies before the first session, so its colour is that of a day without
        // practice. The four days practised have to differ from it.
        const QColor idle = calendar->dayColour(today.addDays(-5));
        for (int back = 0; back < 4; ++back)
            QVERIFY(calendar->dayColour(today.addDays(-back)) != idle);

        showTab(w, QStringLiteral("流利度"));
        auto *table = child<QTableWidget>(w, "tbFluency");
        // The sets are all listed, played or not: row 0 has no run and shows 0. Set 3 has one run,
        // so both of its speed columns read 31.5, and 31 of 35 rounds to 89%.
        QCOMPARE(table->rowCount(), 6);
        QStringList row;
        for (int c = 0; c < table->columnCount(); ++c)
            row << table->item(2, c)->text();
        QCOMPARE(row, (QStringList{QStringLiteral("低音谱表 谱内"), QStringLiteral("1"), QStringLiteral("31.5"),
                                   QStringLiteral("31.5"), QStringLiteral("89%")}));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("0"));
    }

    // What the charts show, read from their scenes: every axis title whole
    // (under labels of one digit "个/分钟" was cut to "..."), a dot at 100 %
    // inside the plot, not cut by its top edge.
    void chartsShowTheirTitlesAndTheirTopDots()
    {
        FakeFigures figures;
        // Yesterday all right and 3 notes a minute, today half right.
        figures.dayList = {DayFigures{QDate(2026, 3, 9), 10, 10, 3, 60000},
                           DayFigures{QDate(2026, 3, 10), 10, 5, 5, 60000}};
        // Twenty of twenty throughout, so the accuracy and on-time charts for sight reading both
        // have a dot at 100%.
        figures.sight = {SightDay{QDate(2026, 3, 10), 20, 20, 20, 20, 72.0, 1.5}};
        RecordingDialogs dialogs;
        AnsweringChooser chooser;
        HistoryWindow w(figures, dialogs, chooser);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const std::pair<const char *, QString> titles[] = {
            {"chAccuracy", QStringLiteral("%")},         {"chSpeed", QStringLiteral("个/分钟")},
            {"chSightAccuracy", QStringLiteral("%")},    {"chSightOnTime", QStringLiteral("%")},
            {"chSightTempo", QStringLiteral("拍/分钟")}, {"chSightSpan", QStringLiteral("个音")},
        };
        for (const auto &[name, unit] : titles) {
            auto *view = child<QChartView>(w, name);
            // The chart's tab is brought to the front first, since its texts and its plot area are
            // read as they are laid out on screen.
            showTabOf(w, view);
            const QStringList texts = shownTexts(*view);
            QVERIFY2(texts.contains(unit) && !texts.contains(QStringLiteral("...")),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name), texts.join(QStringLiteral(" | ")))));
        }
        for (const char *name : {"chAccuracy", "chSightAccuracy", "chSightOnTime"}) {
            auto *view = child<QChartView>(w, name);
            showTabOf(w, view);
            QChart *chart = view->chart();
            for (QAbstractSeries *series : chart->series()) {
                auto *dots = qobject_cast<QScatterSeries *>(series);
                if (!dots)
                    continue;
                const QList<QPointF> points = dots->points();
                // The highest dot. `max_element` is dereferenced without a check, so a scatter
                // series needs at least one point, which the days set above provide.
                const QPointF top =
                    *std::max_element(points.begin(), points.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
                QCOMPARE(top.y(), 100.0);
                const QPointF at = chart->mapToPosition(top, dots);
                const double r = dots->markerSize() / 2;
                // The square around the dot, in the chart's coordinates. Were the axis to end
                // exactly at 100, the centre would sit on the plot's top edge and the upper half
                // of this square would fall outside.
                const QRectF dot(at - QPointF(r, r), QSizeF(2 * r, 2 * r));
                QVERIFY2(chart->plotArea().contains(dot),
                         qPrintable(QStringLiteral("%1: the dot's top at %2, the plot's at %3")
                                        .arg(QLatin1String(name))
                                        .arg(dot.top())
                                        .arg(chart->plotArea().top())));
            }
        }
    }

    // The fluency chart's dates, each once, however far apart the sets were.
    void theFluencyChartNamesEachDateOnce_data()
    {
        QTest::addColumn<int>("daysApart");
        // Zero days apart still means two runs, eight hours apart on one date. The small gaps are
        // where several axis labels could fall on the same day; 400 crosses a year.
        for (int days : {0, 1, 2, 3, 4, 5, 9, 30, 400})
            QTest::newRow(qPrintable(QStringLiteral("%1 days apart").arg(days))) << days;
    }
    void theFluencyChartNamesEachDateOnce()
    {
        QFETCH(int, daysApart);
        FakeFigures figures;
        const QDateTime last(QDate(2026, 3, 10), QTime(18, 30));
        // Eight hours before 18:30 is 10:30, so the distance is never a whole number of days.
        figures.fluency = {FluencyRun{1, last.addDays(-daysApart).addSecs(-8 * 3600), 30, 30, 1.0, 30.0},
                           FluencyRun{1, last, 30, 30, 1.0, 32.0}};
        RecordingDialogs dialogs;
        AnsweringChooser chooser;
        HistoryWindow w(figures, dialogs, chooser);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        showTab(w, QStringLiteral("流利度"));
        auto *view = child<QChartView>(w, "chFluency");
        // Matches a text that is a date and nothing else, so axis titles, speeds and legend
        // entries drop out.
        static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2}$"));
        const QStringList dates = shownTexts(*view).filter(date);
        // At least two dates are wanted even when both runs are of one day, so the axis has to
        // reach beyond that day. The set then drops duplicates, and an equal size means no date
        // was repeated.
        QVERIFY2(dates.size() >= 2, qPrintable(dates.join(' ')));
        QVERIFY2(QSet<QString>(dates.begin(), dates.end()).size() == dates.size(), qPrintable(dates.join(' ')));
        // Both runs stand within the axis.
        auto *x = qobject_cast<QDateTimeAxis *>(view->chart()->axes(Qt::Horizontal).front());
        QVERIFY(x->min() < figures.fluency.front().startedAt && last < x->max());
    }

    void aDoubleClickOpensThePastReportCard()
    {
        StoreOnDisk d;
        fill(d);
        RecordingDialogs dialogs;
        AnsweringChooser chooser;
        HistoryWindow w(*d.store->figures(), dialogs, chooser);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *tabs = child<QTabWidget>(w, "tabs");
        auto *tests = child<QTableWidget>(w, "tbTests");
        // The table sits directly on its tab page, so its parent is what the tab widget can switch
        // to.
        tabs->setCurrentWidget(tests->parentWidget());
        QCoreApplication::processEvents(); // lays the table out
        // This rectangle is in the viewport's coordinates, which is why the clicks go to the
        // viewport and not to the table.
        const QRect cell = tests->visualItemRect(tests->item(0, 0));
        // A double click as the toolkit delivers it: a press and release, then the second press.
        QTest::mouseClick(tests->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(tests->viewport(), Qt::LeftButton, {}, cell.center());
        // The lines after the double click run while the report is still open, so the dialog must
        // not block in a loop of its own.
        auto *dialog = w.findChild<QDialog *>(QStringLiteral("pastReport"));
        QVERIFY(dialog);
        auto *card = dialog->findChild<ReportCard *>(QStringLiteral("reportCard"));
        QVERIFY(card);
        // The card has to show what `fill` stored: ten questions, nine right, 60000 ms.
        QCOMPARE(card->report().questions, 10);
        QCOMPARE(card->report().right, 9);
        QCOMPARE(card->report().grade, Grade::Good);
        QCOMPARE(card->report().elapsedMs, 60000);
    }

    void exportWritesTheChosenFile()
    {
        StoreOnDisk d;
        fill(d);
        RecordingDialogs dialogs;
        AnsweringChooser chooser;
        HistoryWindow w(*d.store->figures(), dialogs, chooser);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        chooser.answer = d.dir.filePath(QStringLiteral("给老师.csv"));
        ClickAsAPerson(child<QPushButton>(w, "btExport"));
        QCOMPARE(chooser.asked, 1);
        // Written on the window's own thread pool; the window says when.
        QTRY_VERIFY(child<QLabel>(w, "lbStatus")->text().startsWith(QStringLiteral("已导出到")));
        QVERIFY(child<QLabel>(w, "lbStatus")->text().contains(QStringLiteral("给老师.csv")));
        QVERIFY(!w.exporting());
        QFile f(chooser.answer);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // One header line and the 15 answers of `fill`, each ended by a carriage return and line
        // feed.
        QCOMPARE(f.readAll().count("\r\n"), 1 + 15);
        QVERIFY(dialogs.errors.isEmpty());

        // This path treats the file just written as a folder, so it cannot be created and the
        // export has to fail. The error arrives through the event loop, hence the retrying check
        // below.
        chooser.answer = d.dir.filePath(QStringLiteral("给老师.csv/不行.csv"));
        w.exportClicked();
        QTRY_COMPARE(dialogs.errors.size(), 1);
        QVERIFY(dialogs.errors.first().text.contains(QStringLiteral("不行.csv")));
        QVERIFY(child<QPushButton>(w, "btExport")->isEnabled());
    }

    // A long export shows its progress after a moment; its "取消" button,
    // clicked where a person would, stops it, and export and clearing come
    // back.
    void aLongExportCanBeCancelled()
    {
        EndlessExportRig rig;
        const EndlessExport &endless = rig.endless;
        HistoryWindow w(rig.figures, rig.dialogs, rig.chooser);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ClickAsAPerson(child<QPushButton>(w, "btExport"));
        // Wait until the job is really running on its thread; the checks on the buttons are about
        // an export under way.
        QTRY_VERIFY(endless.started);
        QVERIFY(w.exporting());
        QVERIFY(!child<QPushButton>(w, "btExport")->isEnabled());
        QVERIFY(!child<QPushButton>(w, "btClear")->isEnabled());
        auto *progress = child<QProgressDialog>(w, "exportProgress");
        QVERIFY(progress);
        // The dialog exists at once but shows itself only after a delay. Its value starts at 0 for
        // row 0, so anything above proves that reports from the job arrive.
        QTRY_VERIFY(progress->isVisible());
        QTRY_VERIFY(progress->value() > 0);
        QVERIFY(ControlsCovered(progress).isEmpty());
        auto *cancel = progress->findChild<QPushButton *>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        ClickAsAPerson(cancel);
        // The job learns of the cancel at its next report, a few milliseconds later, and the
        // window has to hear of its end through the event loop.
        QTRY_VERIFY(!w.exporting());
        QVERIFY(endless.stoppedByCancel);
        QCOMPARE(child<QLabel>(w, "lbStatus")->text(), QStringLiteral("导出已取消，没有写入任何文件。"));
        QVERIFY(child<QPushButton>(w, "btExport")->isEnabled());
        QVERIFY(child<QPushButton>(w, "btClear")->isEnabled());
        QVERIFY(rig.dialogs.errors.isEmpty());
        // Either is fine once the export is over: the dialog gone, or still there but hidden.
        QVERIFY(!child<QProgressDialog>(w, "exportProgress") ||
                !child<QProgressDialog>(w, "exportProgress")->isVisible());
    }

    void closingTheWindowStopsItsExport()
    {
        EndlessExportRig rig;
        const EndlessExport &endless = rig.endless;
        // Held by pointer so that the test can destroy the window in the middle of the export and
        // still look at the rig, which lives on.
        auto w = std::make_unique<HistoryWindow>(rig.figures, rig.dialogs, rig.chooser);
        w->exportClicked();
        // Without this wait the window might close before the job began, and the flags below would
        // say nothing about stopping it.
        QTRY_VERIFY(endless.started);
        w.reset();
        // Back from the window's end only once the export has stopped, and
        // stopped because it was told to, not by running out.
        QVERIFY(endless.returned);
        QVERIFY(endless.stoppedByCancel);
    }

    void clearingAsksFirst()
    {
        StoreOnDisk d;
        fill(d);
        RecordingDialogs dialogs;
        AnsweringChooser chooser;
        HistoryWindow w(*d.store->figures(), dialogs, chooser);
        // The scripted answer to the question. On No the question is asked but the history and the
        // page stay as they were.
        dialogs.answer = Dialogs::Answer::No;
        QTest::mouseClick(child<QPushButton>(w, "btClear"), Qt::LeftButton);
        QCOMPARE(dialogs.questions.size(), 1);
        QVERIFY(!d.store->figures()->isEmpty());
        QCOMPARE(child<QStackedWidget>(w, "pages")->currentWidget()->objectName(), QStringLiteral("tabs"));

        dialogs.answer = Dialogs::Answer::Yes;
        QTest::mouseClick(child<QPushButton>(w, "btClear"), Qt::LeftButton);
        QVERIFY(d.store->figures()->isEmpty());
        // Once the answer is Yes, the same window goes back to the sentence for an empty history
        // without being opened again.
        QCOMPARE(child<QStackedWidget>(w, "pages")->currentWidget()->objectName(), QStringLiteral("lbEmpty"));
    }
};

// Supplies `main` with a `QApplication`, which widgets need, and runs the private slots as tests.
// The class is defined in this source file, so its generated meta-object code has to be included
// below.
QTEST_MAIN(HistoryWindowTest)
#include "test_history_window.moc"
