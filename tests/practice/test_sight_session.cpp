// SPDX-License-Identifier: GPL-3.0-or-later
// Playing a sight-reading line: the cursor in 等待模式, the judge in 跟拍模式
// (rows on both sides of every window edge), the reading-ahead rule and what
// it hides.

#include "practice/sightsession.h"

#include <QTest>

namespace
{

// C4 quarter, D4 quarter, a quarter rest, E4 quarter tied over the bar line
// to an E4 half, G4 half: 4/4, two bars, at the given tempo.
SightLine fixedLine()
{
    SightLine line;
    line.time = {4, 4};
    line.bars = 2;
    const auto note = [](char letter, int octave) { return std::optional<StaffNote>(StaffNote::of(letter, octave)); };
    line.events = {
        SightEvent::of(note('C', 4), 0, kQuarter),
        SightEvent::of(note('D', 4), 4, kQuarter),
        SightEvent::of(std::nullopt, 8, kQuarter),
        SightEvent::of(note('E', 4), 12, kQuarter, true, false),
        SightEvent::of(note('E', 4), 16, kHalf, false, true),
        SightEvent::of(note('G', 4), 24, kHalf),
    };
    return line;
}

constexpr int kC4 = 60, kD4 = 62, kE4 = 64, kG4 = 67;

} // namespace

class SightSessionTest : public QObject
{
    Q_OBJECT
  private slots:
    void theOnTimeWindowFollowsTheTempo_data()
    {
        QTest::addColumn<int>("tempo");
        QTest::addColumn<int>("window");
        QTest::newRow("slower than allowed: 40") << 30 << 100;
        QTest::newRow("75: an eighth of the beat is 100 ms") << 75 << 100;
        QTest::newRow("76: just under") << 76 << 98;
        QTest::newRow("120") << 120 << 62;
        QTest::newRow("160, the fastest") << 160 << 46;
        QTest::newRow("faster than allowed: 160") << 200 << 46;
    }
    void theOnTimeWindowFollowsTheTempo()
    {
        QFETCH(int, tempo);
        QFETCH(int, window);
        QCOMPARE(OnTimeWindowMs(tempo), window);
    }

    void timingIsJudgedAgainstTheWindow_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<Timing>("timing");
        QTest::newRow("63 ms early") << -63 << Timing::Early;
        QTest::newRow("62 ms early") << -62 << Timing::OnTime;
        QTest::newRow("on the beat") << 0 << Timing::OnTime;
        QTest::newRow("62 ms late") << 62 << Timing::OnTime;
        QTest::newRow("63 ms late") << 63 << Timing::Late;
    }
    void timingIsJudgedAgainstTheWindow()
    {
        QFETCH(int, offset);
        QFETCH(Timing, timing);
        QCOMPARE(JudgeTiming(offset, 62), timing);
    }

    void theReadingAheadSpanGrowsAndShrinks_data()
    {
        QTest::addColumn<int>("span");
        QTest::addColumn<double>("accuracy");
        QTest::addColumn<int>("next");
        QTest::newRow("below 70 %") << 2 << 0.69 << 1;
        QTest::newRow("70 %") << 2 << 0.70 << 2;
        QTest::newRow("below 90 %") << 2 << 0.89 << 2;
        QTest::newRow("90 %") << 2 << 0.90 << 3;
        QTest::newRow("at four, all right") << 4 << 1.0 << 4;
        QTest::newRow("at none, all wrong") << 0 << 0.0 << 0;
    }
    void theReadingAheadSpanGrowsAndShrinks()
    {
        QFETCH(int, span);
        QFETCH(double, accuracy);
        QFETCH(int, next);
        QCOMPARE(NextReadAhead(span, accuracy), next);
    }

    // A wrong key is counted and the cursor waits; the tie's end is not asked.
    void waitModeWaitsForTheRightKey()
    {
        SightSession s(fixedLine(), SightMode::Wait, 60);
        QCOMPARE(s.notes().size(), std::size_t(4));
        QCOMPARE(s.press(kD4), SightSession::Outcome::Wrong);
        QCOMPARE(s.cursor(), 0);
        QCOMPARE(s.press(kC4), SightSession::Outcome::Right);
        QCOMPARE(s.cursor(), 1);
        for (int key : {kD4, kE4, kG4})
            QCOMPARE(s.press(key), SightSession::Outcome::Right);
        QVERIFY(s.finished());
        QCOMPARE(s.press(kG4), SightSession::Outcome::Ignored);
        const SightFigures f = s.figures();
        QCOMPARE((std::tuple{f.notes, f.right, f.wrongKeys}), (std::tuple{4, 3, 1}));
    }

    // At 120 a quarter is 500 ms: C4 at 0, D4 at 500, E4 at 1500, G4 at 3000;
    // the output's 30 ms are in every heard beat.
    void followModeJudgesEachNoteInTime()
    {
        SightSession s(fixedLine(), SightMode::Follow, 120, 0, 30);
        QCOMPARE(s.countInMs(), 2000);
        QCOMPARE(
            (std::vector<std::int64_t>{s.notes()[0].dueMs, s.notes()[1].dueMs, s.notes()[2].dueMs, s.notes()[3].dueMs}),
            (std::vector<std::int64_t>{0, 500, 1500, 3000}));
        // Too early for the first note: before half a beat ahead of it.
        QCOMPARE(s.press(kC4, -221), SightSession::Outcome::Ignored);
        QCOMPARE(s.press(kC4, 30), SightSession::Outcome::Right);
        QCOMPARE(*s.notes()[0].offsetMs, 0);
        QCOMPARE(*s.notes()[0].timing, Timing::OnTime);
        // D4 100 ms late, and the wrong key.
        QCOMPARE(s.press(kE4, 630), SightSession::Outcome::Wrong);
        QCOMPARE(*s.notes()[1].offsetMs, 100);
        QCOMPARE(*s.notes()[1].timing, Timing::Late);
        // E4 is held over the bar line: its deadline is half a beat after it.
        s.advanceTo(1500 + 250 + 30);
        QVERIFY(!s.notes()[2].missed);
        s.advanceTo(1500 + 250 + 31);
        QVERIFY(s.notes()[2].missed);
        QCOMPARE(s.cursor(), 3);
        QCOMPARE(s.press(kG4, 2990), SightSession::Outcome::Right);
        QCOMPARE(*s.notes()[3].offsetMs, -40);
        QVERIFY(s.finished());
        const SightFigures f = s.figures();
        QCOMPARE((std::tuple{f.notes, f.right, f.onTime}), (std::tuple{4, 2, 2}));
    }

    void readingAheadHidesTheNextNotes()
    {
        SightSession s(fixedLine(), SightMode::Wait, 60, 2);
        QCOMPARE((std::vector<bool>{s.hidden(0), s.hidden(1), s.hidden(2), s.hidden(3)}),
                 (std::vector<bool>{true, true, false, false}));
        s.press(kC4);
        QCOMPARE((std::vector<bool>{s.hidden(0), s.hidden(1), s.hidden(2), s.hidden(3)}),
                 (std::vector<bool>{false, true, true, false}));
        QVERIFY(s.hidden(0, true));
        // Two notes ahead of a line of four notes over eight beats at 60: four seconds.
        QCOMPARE(s.readAheadSeconds(), 4.0);
        SightSession none(fixedLine(), SightMode::Wait, 60, 0);
        QVERIFY(!none.hidden(0));
    }

    void placesInTheBar_data()
    {
        QTest::addColumn<int>("beats");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("place");
        QTest::newRow("4/4 downbeat") << 4 << 4 << 0 << QStringLiteral("第1拍");
        QTest::newRow("4/4 second half of 2") << 4 << 4 << 6 << QStringLiteral("第2拍后半");
        QTest::newRow("4/4 a sixteenth after 3") << 4 << 4 << 9 << QStringLiteral("第3拍第2个十六分音符");
        QTest::newRow("4/4 next bar") << 4 << 4 << 20 << QStringLiteral("第2拍");
        QTest::newRow("3/4 third beat") << 3 << 4 << 8 << QStringLiteral("第3拍");
        QTest::newRow("6/8 second beat") << 6 << 8 << 6 << QStringLiteral("第2拍");
        QTest::newRow("6/8 third eighth") << 6 << 8 << 4 << QStringLiteral("第1拍第3个八分音符");
    }
    void placesInTheBar()
    {
        QFETCH(int, beats);
        QFETCH(int, unit);
        QFETCH(int, start);
        QFETCH(QString, place);
        QCOMPARE(PlaceInBar(TimeSignature{beats, unit}, start), place);
    }

    // A run's summary: the notes and places missed most, the most first;
    // a note found only after a wrong key in 等待模式 counts as missed.
    void theRunSummaryFindsWhatWasMissedMost()
    {
        SightRunSummary run;
        SightSession first(fixedLine(), SightMode::Wait, 60);
        first.press(kC4);
        first.press(kC4); // wrong for D4
        first.press(kD4);
        first.press(kE4);
        first.press(kG4);
        run.add(first);
        SightSession second(fixedLine(), SightMode::Follow, 60);
        second.press(kC4, 0);
        second.press(kE4, 1000);  // wrong for D4
        second.advanceTo(100000); // E4 and G4 let pass
        run.add(second);
        QCOMPARE((std::tuple{run.lines(), run.notes(), run.right()}), (std::tuple{2, 8, 4}));
        const auto notes = run.mostMissedNotes(2);
        QCOMPARE(notes.size(), std::size_t(2));
        QCOMPARE((std::tuple{notes[0].what, notes[0].missed, notes[0].played}),
                 (std::tuple{StaffNote::of('D', 4).name(), 2, 2}));
        QCOMPARE(notes[1].what, StaffNote::of('E', 4).name()); // missed once, met before G4
        const auto places = run.mostMissedPlaces(5);
        QCOMPARE(places.front().what, QStringLiteral("第2拍"));
        QCOMPARE(places.front().missed, 2);
        QCOMPARE(places.size(), std::size_t(3)); // 第2拍, 第4拍 (E4), 第3拍 (G4)
        QVERIFY(SightRunSummary().mostMissedNotes(3).empty());
        // The furthest span read ahead: a line at 2 after one at 0.
        QCOMPARE(run.furthestReadAhead(), 0);
        SightSession ahead(fixedLine(), SightMode::Wait, 60, 2);
        run.add(ahead);
        QCOMPARE(run.furthestReadAhead(), 2);
        QCOMPARE(run.furthestReadAheadSeconds(), ahead.readAheadSeconds());
    }

    // "结束" in the middle of a line: only the notes decided count, in both
    // modes; the ones never reached are neither played nor missed.
    void aLineLeftUnfinishedCountsWhatWasDecided()
    {
        SightRunSummary run;
        SightSession waiting(fixedLine(), SightMode::Wait, 60);
        waiting.press(kC4);
        waiting.press(kE4); // wrong for D4, which waits
        run.add(waiting);
        QCOMPARE((std::tuple{run.lines(), run.notes(), run.right()}), (std::tuple{1, 1, 1}));
        QVERIFY(run.mostMissedNotes(3).empty());
        SightSession following(fixedLine(), SightMode::Follow, 60);
        following.press(kC4, 0);
        following.advanceTo(1600); // D4 let pass; the rest not due yet
        run.add(following);
        QCOMPARE((std::tuple{run.lines(), run.notes(), run.right()}), (std::tuple{2, 3, 2}));
        const auto notes = run.mostMissedNotes(3);
        QCOMPARE(notes.size(), std::size_t(1));
        QCOMPARE(notes[0].what, StaffNote::of('D', 4).name());
    }
};

QTEST_GUILESS_MAIN(SightSessionTest)
#include "test_sight_session.moc"
