// SPDX-License-Identifier: GPL-3.0-or-later
// The drill's decisions without a window: question ranges, judging, the
// feedback timer and the listening toggle.

#include "practice/drill.h"
#include "practice/randomsource.h"

#include <QSet>
#include <QTest>

// Feeds literal inputs to the drill's free functions and compares what they return, so each
// decision is pinned down by a table of cases. Qt Test pairs a slot with the one of the same name
// plus _data: the _data slot fills the table, then the test slot runs once per row and reads its
// values by column name. The enums are declared as metatypes here because the tables carry them as
// column values. Only the drawing tests need a random source, and each builds its own inside the
// slot, so no state passes between rows or slots.
Q_DECLARE_METATYPE(FeedbackStep)
Q_DECLARE_METATYPE(Mark)
Q_DECLARE_METATYPE(PracticeMode)

namespace
{

// Counts reseeds and draws, so a test can see that every question reseeds.
struct CountingRandom final : RandomSource {
    // The reseed override counts but does not pass the call on to inner, so all draws continue one
    // sequence. Forwarding it could restart that sequence before each question and spoil the
    // spread the test measures.
    SeededRandom inner{7};
    int reseeds = 0;
    int draws = 0;
    void reseed() override { ++reseeds; }
    int uniform(int lo, int hi) override
    {
        ++draws;
        return inner.uniform(lo, hi);
    }
};

} // namespace

// The name and type in each QFETCH must match an addColumn in the paired _data slot, and the
// values of a row must follow the column order. A mismatch shows up only when the test runs, not
// when it compiles.
class DrillLogicTest : public QObject
{
    Q_OBJECT
  private slots:
    // Over many draws every index of the range comes up, none outside it, and
    // no index is grossly over- or under-drawn.
    void rangesAreCoveredUniformly_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("on the staff: A6..F3") << false << 2 << 25;
        QTest::newRow("listening: B6..C2") << true << 1 << 35;
    }
    void rangesAreCoveredUniformly()
    {
        QFETCH(bool, listening);
        QFETCH(int, first);
        QFETCH(int, last);
        CountingRandom random;
        constexpr int kDraws = 20000;
        QMap<int, int> seen;
        for (int i = 0; i < kDraws; ++i)
            ++seen[DrawQuestion(random, listening)];
        // Exactly one reseed and one draw per question: a DrawQuestion that drew again to reject a
        // value would fail here, even with a perfect spread.
        QCOMPARE(random.reseeds, kDraws);
        QCOMPARE(random.draws, kDraws);
        // QMap keeps its keys sorted, so the first and last key are the lowest and highest index
        // drawn. Together with the size check this rules out gaps: 2 to 25 must give 24 different
        // keys.
        QCOMPARE(seen.firstKey(), first);
        QCOMPARE(seen.lastKey(), last);
        QCOMPARE(seen.size(), last - first + 1);
        // For 2 to 25 this is 20000 / 24, about 833, so a count must lie between 625 and 1042. For
        // 1 to 35 it is about 571, with bounds near 429 and 714. The failure message gives the
        // index that strayed.
        const double expected = double(kDraws) / (last - first + 1);
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            QVERIFY2(qAbs(it.value() - expected) < expected * 0.25, qPrintable(QString::number(it.key())));
    }

    void clockSeededSourceStaysInRange()
    {
        ClockSeededRandom random;
        QSet<int> seen;
        for (int i = 0; i < 3000; ++i) {
            const int index = DrawQuestion(random, false);
            QVERIFY(index >= 2 && index <= 25);
            seen.insert(index);
        }
        // 25 - 2 + 1 = 24 indices. With 3000 draws each is expected about 125 times, so a fair
        // source missing one is practically impossible.
        QCOMPARE(seen.size(), 24); // reseeding every draw still reaches every note
    }

    void judging_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<Mark>("mark");
        QTest::newRow("right") << "E4"
                               << "E4" << Mark::Tick;
        QTest::newRow("wrong octave") << "E5"
                                      << "E4" << Mark::Cross;
        QTest::newRow("black key above") << "#E4"
                                         << "E4" << Mark::Cross;
        QTest::newRow("black key is never asked") << "#F4"
                                                  << "F4" << Mark::Cross;
        // A key pressed before any question counts as wrong, so an empty question must not match
        // everything.
        QTest::newRow("nothing asked yet") << "C4"
                                           << "" << Mark::Cross;
        QTest::newRow("case matters") << "e4"
                                      << "E4" << Mark::Cross;
    }
    void judging()
    {
        QFETCH(QString, key);
        QFETCH(QString, asked);
        QFETCH(Mark, mark);
        QCOMPARE(JudgeAnswer(key, asked), mark);
    }

    void timerFires_data()
    {
        QTest::addColumn<PracticeMode>("mode");
        QTest::addColumn<bool>("reveal");
        QTest::addColumn<Mark>("mark");
        QTest::addColumn<FeedbackStep>("step");
        QTest::newRow("right answer") << PracticeMode::Drill << true << Mark::Tick << FeedbackStep::NextQuestion;
        QTest::newRow("wrong, reveal on")
            << PracticeMode::Drill << true << Mark::Cross << FeedbackStep::RevealThenNextQuestion;
        QTest::newRow("wrong, reveal off") << PracticeMode::Drill << false << Mark::Cross << FeedbackStep::NextQuestion;
        // The mode outranks the other two inputs: reveal on with a cross would reveal the note in
        // Drill, yet here nothing follows. The next row shows the same for a tick.
        QTest::newRow("left for free practice")
            << PracticeMode::FreePractice << true << Mark::Cross << FeedbackStep::Stay;
        QTest::newRow("left for no mode") << PracticeMode::None << true << Mark::Tick << FeedbackStep::Stay;
        QTest::newRow("help held") << PracticeMode::HelpHeld << false << Mark::Cross << FeedbackStep::Stay;
    }
    void timerFires()
    {
        QFETCH(PracticeMode, mode);
        QFETCH(bool, reveal);
        QFETCH(Mark, mark);
        QFETCH(FeedbackStep, step);
        QCOMPARE(FeedbackWhenTimerFires(mode, reveal, mark), step);
    }

    void listenToggle_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("autoPlayBefore");
        QTest::addColumn<PracticeMode>("mode");
        QTest::addColumn<bool>("autoPlayAfter");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("asks");
        // Turning listening on ticks auto-play and locks it, even if it was unticked before.
        QTest::newRow("on, auto-play was off") << true << false << PracticeMode::Drill << true << false << true;
        QTest::newRow("on, no mode") << true << true << PracticeMode::None << true << false << false;
        // Turning listening off unlocks auto-play but leaves its tick as it was, here and in the
        // next row. A new question is asked in these modes too; only the None row asks nothing.
        QTest::newRow("off keeps auto-play ticked")
            << false << true << PracticeMode::FreePractice << true << true << true;
        QTest::newRow("off after unticking") << false << false << PracticeMode::Intensive << false << true << true;
    }
    void listenToggle()
    {
        QFETCH(bool, listening);
        QFETCH(bool, autoPlayBefore);
        QFETCH(PracticeMode, mode);
        QFETCH(bool, autoPlayAfter);
        QFETCH(bool, enabled);
        QFETCH(bool, asks);
        const ListenToggleResult r = AfterListenToggle(listening, autoPlayBefore, mode);
        QCOMPARE(r.autoPlayChecked, autoPlayAfter);
        QCOMPARE(r.autoPlayEnabled, enabled);
        QCOMPARE(r.newQuestion, asks);
    }

    void replay_data()
    {
        QTest::addColumn<PracticeMode>("mode");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("replays");
        QTest::newRow("drill, head shown") << PracticeMode::Drill << false << "E4" << true;
        QTest::newRow("drill, listening") << PracticeMode::Drill << true << "B6" << true;
        QTest::newRow("free practice, listening") << PracticeMode::FreePractice << true << "C3" << true;
        // Free practice replays only while listening, whereas Drill replays either way; this row
        // and the one before differ in that flag.
        QTest::newRow("free practice, head shown") << PracticeMode::FreePractice << false << "E4" << false;
        QTest::newRow("no mode, listening") << PracticeMode::None << true << "E4" << false;
        QTest::newRow("help held, listening") << PracticeMode::HelpHeld << true << "E4" << false;
        // An empty note blocks the replay even in Drill, where the mode alone would allow it.
        QTest::newRow("drill before the first question") << PracticeMode::Drill << false << "" << false;
        QTest::newRow("listening before the first question") << PracticeMode::Drill << true << "" << false;
    }
    void replay()
    {
        QFETCH(PracticeMode, mode);
        QFETCH(bool, listening);
        QFETCH(QString, note);
        QFETCH(bool, replays);
        QCOMPARE(CanReplayQuestion(mode, listening, note), replays);
    }
};

// The moc include after this line has to stay, because a Q_OBJECT class defined in a .cpp file
// gets its meta-object code from there.
QTEST_MAIN(DrillLogicTest)
#include "test_drill_logic.moc"
