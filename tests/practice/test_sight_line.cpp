// SPDX-License-Identifier: GPL-3.0-or-later
// Generated sight-reading lines, checked as properties over many seeds: every
// bar filled exactly and grouped by the beat, every note in range and in the
// key, no leap above the largest interval and a step back after a large one,
// a start in the tonic chord and a long tonic at the end.

#include "practice/randomsource.h"
#include "practice/sightline.h"

#include <QTest>

#include <set>

namespace
{

// Generates many lines from fixed seeds and checks each against rules of metre and melody, so a
// failing seed can be run again with the same result. A case joins settings, a note range and a
// key; GenerateSightLine turns these into events, which the tests walk in order. Time is counted
// in ticks, four to a quarter note, and pitch in staff steps, seven to an octave, so an interval
// of n spans n - 1 steps. Most rules must hold in each line, but how often something occurs is
// judged over the seeds of a case together.
struct Case {
    const char *name;
    SightSettings settings;
    NoteRange range;
    int fifths;
};

// Both ends belong to the range: D4 to G4 is four notes, though the steps differ by 3. Accidentals
// play no part, since a step counts letters and not semitones.
NoteRange steps(char lowLetter, int lowOctave, char highLetter, int highOctave)
{
    return {StaffNote::of(lowLetter, lowOctave).step, StaffNote::of(highLetter, highOctave).step};
}

// Replaces the time and the number of bars but keeps the level's rhythm choices and largest
// interval, so a level can be tried in a metre that is not its own.
SightSettings withTime(SightLevel level, TimeSignature time, int bars = 4)
{
    SightSettings s = SightLevelSettings(level);
    s.time = time;
    s.bars = bars;
    return s;
}

// True for the first, third and fifth of the key in any octave. Adding 7 before the last remainder
// keeps the degree from going negative: in G the tonic is 4 and D is 1, so 1 - 4 + 7 = 4, the
// fifth.
bool tonicChord(int step, const KeySignature &key)
{
    const int degree = ((step % 7) - key.tonic(4).step % 7 + 7) % 7;
    return degree == 0 || degree == 2 || degree == 4;
}

} // namespace

// Lets a test table carry SightSettings in a column, as addColumn and QFETCH do below. The macro
// has to stand at global scope, hence after the namespace closes.
Q_DECLARE_METATYPE(SightSettings)

class SightLineTest : public QObject
{
    Q_OBJECT
  private slots:
    void linesKeepEveryRule()
    {
        // The last number is the key in fifths, sharps above zero and flats below: 1 is G, -2 is
        // B♭, and 7 and -7 are the keys with the most accidentals. The last range, D4 to G4,
        // leaves out C, the tonic of its key.
        const Case cases[] = {
            {"入门 in C, treble", SightLevelSettings(SightLevel::Entry), steps('C', 4, 'G', 5), 0},
            {"初级 in G, 3/4", SightLevelSettings(SightLevel::Elementary), steps('G', 3, 'D', 5), 1},
            {"中级 in B♭, 4/4", SightLevelSettings(SightLevel::Intermediate), steps('F', 3, 'F', 5), -2},
            {"高级 in E, 6/8", SightLevelSettings(SightLevel::Advanced), steps('E', 2, 'E', 6), 4},
            {"中级 rhythm in 2/4, two bars", withTime(SightLevel::Intermediate, {2, 4}, 2), steps('C', 4, 'C', 6), 0},
            {"高级 rhythm in 3/4", withTime(SightLevel::Advanced, {3, 4}), steps('G', 2, 'C', 4), -4},
            {"高级 rhythm in 4/4", withTime(SightLevel::Advanced, {4, 4}), steps('C', 2, 'C', 6), 7},
            {"中级 rhythm in 6/8", withTime(SightLevel::Intermediate, {6, 8}), steps('A', 3, 'A', 5), -7},
            {"a range of four notes without the tonic", SightLevelSettings(SightLevel::Advanced), steps('D', 4, 'G', 4),
             0},
        };
        for (const Case &c : cases) {
            const SightSettings &s = c.settings;
            const KeySignature key(c.fifths);
            const std::vector<int> allowed = AllowedValues(s.rhythm, s.time);
            // These totals and the set of values seen run over all 300 seeds of a case, because a
            // single short line may well have no rest or tie.
            int moves = 0, stepwise = 0, rests = 0, ties = 0;
            std::set<int> seen;
            for (int seed = 1; seed <= 300; ++seed) {
                SeededRandom random(seed);
                const SightLine line = GenerateSightLine(s, c.range, key, random);
                const QByteArray where = QByteArray(c.name) + " seed " + QByteArray::number(seed);
                QCOMPARE(line.time, s.time);
                QVERIFY2(!line.events.empty(), where);

                // Bars filled exactly; nothing crosses a bar line, nothing
                // off the beat runs over the next beat.
                const int bar = s.time.barTicks(), beat = s.time.beatTicks();
                int at = 0;
                for (const SightEvent &e : line.events) {
                    // Each event starts where the one before ended, which rules out gaps and
                    // overlaps at once.
                    QVERIFY2(e.start == at, where);
                    // Subtracting 1 gives the event's last tick, not the first one after it. In
                    // 4/4 a half at tick 8 ends on tick 15, still in bar 0; without the
                    // subtraction, 16 would count as the next bar.
                    QVERIFY2(e.start / bar == (e.start + e.ticks - 1) / bar, where);
                    // An event that starts on a beat may last for several. One that starts off it
                    // must end within it: with beats of 4 ticks, an event at tick 2 may last 2
                    // ticks (3 / 4 = 0) but not 4 (5 / 4 = 1).
                    if (e.start % beat != 0)
                        QVERIFY2(e.start / beat == (e.start + e.ticks - 1) / beat, where);
                    QVERIFY2(std::find(allowed.begin(), allowed.end(), e.ticks) != allowed.end(), where);
                    at += e.ticks;
                    seen.insert(e.ticks);
                    rests += e.isRest() ? 1 : 0;
                    ties += e.tiedToNext ? 1 : 0;
                }
                QVERIFY2(at == line.bars * bar, where);

                // Rests and ties only where asked, never first or last.
                QVERIFY2(!line.events.front().isRest() && !line.events.back().isRest(), where);
                // Goes by index because a tie is checked against the event after it.
                for (std::size_t i = 0; i < line.events.size(); ++i) {
                    const SightEvent &e = line.events[i];
                    if (e.isRest())
                        QVERIFY2(s.rhythm.rests, where);
                    if (e.tiedToNext) {
                        // Has to come before the next check: QVERIFY2 leaves the function when it
                        // fails, so the element at i + 1 is not read past the end.
                        QVERIFY2(s.rhythm.ties && i + 1 < line.events.size(), where);
                        QVERIFY2(line.events[i + 1].continuesTie && line.events[i + 1].note == e.note, where);
                    }
                }

                // The notes: in range, in the key, close enough, leaps answered.
                std::vector<int> struck;
                for (const SightEvent &e : line.events)
                    if (e.note) {
                        QVERIFY2(c.range.contains(e.note->step), where);
                        // The accidental must be the one the key gives that letter, so no note is
                        // raised or lowered outside the key.
                        QVERIFY2(e.note->accidental == key.accidentalOf(e.note->letter()), where);
                        // Melody is judged on struck notes alone, so the moves below are measured
                        // across rests.
                        if (e.struck())
                            struck.push_back(e.note->step);
                    }
                QVERIFY2(tonicChord(struck.front(), key), where);
                for (std::size_t i = 1; i < struck.size(); ++i) {
                    const int move = struck[i] - struck[i - 1];
                    // A largest interval of 5, a fifth, allows 4 steps.
                    QVERIFY2(std::abs(move) <= s.largestInterval - 1, where);
                    // From 3 steps, a fourth, a move counts as a leap and the next must be one
                    // step the other way: after C4 up to G4 only F4 will do. It takes two earlier
                    // notes to know the leap, hence i >= 2.
                    if (i >= 2 && std::abs(struck[i - 1] - struck[i - 2]) >= 3) {
                        const int leap = struck[i - 1] - struck[i - 2];
                        QVERIFY2(move == (leap > 0 ? -1 : 1), where);
                    }
                    ++moves;
                    // A repeated note counts as stepwise too. After all seeds at least six moves
                    // in ten must be this small, tested in whole numbers: 60 of 100 gives 600
                    // against 600 and passes.
                    stepwise += std::abs(move) <= 1 ? 1 : 0;
                }
                // A long tonic at the end, when the range holds one.
                const SightEvent &end = line.events.back();
                // Seven neighbouring steps hold each letter once, so a span of 6 is sure to
                // include the tonic. A narrower range might hold it or not, and its last pitch is
                // left unchecked.
                const bool rangeHasTonic = c.range.highest - c.range.lowest >= 6;
                if (rangeHasTonic)
                    QVERIFY2((end.note->step % 7) == key.tonic(4).step % 7, where);
                // The shortest ending allowed is a dotted quarter, 6 ticks, in compound time and a
                // half in simple time.
                QVERIFY2(end.ticks >= (s.time.compound() ? 6 : kHalf), where);
            }
            // Mostly by step; every value, rest and tie asked for does come.
            QVERIFY2(moves == 0 || stepwise * 10 >= moves * 6, c.name);
            // Works both ways: rests must turn up when they are asked for and must be absent when
            // they are not.
            QCOMPARE(rests > 0, s.rhythm.rests);
            QCOMPARE(ties > 0, s.rhythm.ties);
            for (int v : allowed) {
                // A value is demanded only where the metre has room for it. In 2/4 a bar is 8
                // ticks, so a whole note of 16 or a dotted half of 12 may be allowed by the rhythm
                // and still not be missed.
                const bool belongs =
                    s.time.compound() ? (v == 12 || v == 6 || v == 4 || v == 2) : v <= s.time.barTicks();
                if (belongs)
                    QVERIFY2(seen.count(v) > 0, qPrintable(QStringLiteral("%1: no value %2").arg(c.name).arg(v)));
            }
        }
    }

    // The last note is the longest value the rhythm allows, the whole bar
    // when it can: every line at "入门" ends on a whole note.
    void theLineEndsOnItsLongestValue_data()
    {
        QTest::addColumn<SightSettings>("settings");
        QTest::addColumn<int>("last");
        // Builds a level's settings in the given time and lets the caller switch off single note
        // values, so a row can take away the value that would otherwise end the line.
        const auto with = [](SightLevel level, TimeSignature time, auto change) {
            SightSettings s = withTime(level, time);
            change(s.rhythm);
            return s;
        };
        const auto same = [](RhythmChoice &) {};
        QTest::newRow("入门: a whole note") << SightLevelSettings(SightLevel::Entry) << kWhole;
        QTest::newRow("初级, 3/4: a dotted half") << SightLevelSettings(SightLevel::Elementary) << 12;
        QTest::newRow("中级, 4/4: a whole note") << SightLevelSettings(SightLevel::Intermediate) << kWhole;
        QTest::newRow("高级, 6/8: a dotted half") << SightLevelSettings(SightLevel::Advanced) << 12;
        QTest::newRow("4/4 without wholes: a half")
            << with(SightLevel::Intermediate, {4, 4}, [](RhythmChoice &r) { r.whole = false; }) << kHalf;
        // A 3/4 bar is 12 ticks, which takes a dotted half; with dots off, the half of 8 is the
        // longest left.
        QTest::newRow("3/4 without dots: a half")
            << with(SightLevel::Elementary, {3, 4}, [](RhythmChoice &r) { r.dotted = false; }) << kHalf;
        QTest::newRow("2/4: a half, the whole bar") << with(SightLevel::Entry, {2, 4}, same) << kHalf;
        // Switching off halves takes the dotted half with it, leaving the dotted quarter of 6
        // ticks, one beat.
        QTest::newRow("6/8 without halves: a dotted quarter")
            << with(SightLevel::Advanced, {6, 8}, [](RhythmChoice &r) { r.half = false; }) << 6;
    }
    void theLineEndsOnItsLongestValue()
    {
        QFETCH(SightSettings, settings);
        QFETCH(int, last);
        for (int seed = 1; seed <= 200; ++seed) {
            SeededRandom random(seed);
            // C4 to C5 in C has the tonic at both ends, so the range does not stand in the way of
            // the ending.
            const SightLine line = GenerateSightLine(settings, steps('C', 4, 'C', 5), KeySignature(0), random);
            QVERIFY2(line.events.back().ticks == last,
                     qPrintable(QStringLiteral("seed %1: ends on %2").arg(seed).arg(line.events.back().ticks)));
        }
    }

    // A leap no larger than allowed, on each side of the limit.
    void theLargestIntervalIsKept_data()
    {
        // The number is an interval, so 2 means one step. 4 is the first whose widest move, 3
        // steps, has to be answered by a step back.
        QTest::addColumn<int>("largest");
        QTest::newRow("seconds only") << 2;
        QTest::newRow("up to a third") << 3;
        QTest::newRow("up to a fourth") << 4;
        QTest::newRow("up to an octave") << 8;
    }

    void theLargestIntervalIsKept()
    {
        QFETCH(int, largest);
        SightSettings s = SightLevelSettings(SightLevel::Intermediate);
        s.largestInterval = largest;
        int widest = 0;
        for (int seed = 1; seed <= 400; ++seed) {
            SeededRandom random(seed);
            // Three octaves leave room for an octave leap; a tight range could keep the widest
            // move from ever being reached.
            const SightLine line = GenerateSightLine(s, steps('C', 3, 'C', 6), KeySignature(), random);
            // Reset for each line, so the jump from one line's last note to the next line's first
            // is not measured. -1 stands for no note yet, which relies on steps in this range not
            // being negative.
            int previous = -1;
            // struckEvents gives indexes into events, not the events themselves.
            for (int i : line.struckEvents()) {
                const int step = line.events[std::size_t(i)].note->step;
                if (previous >= 0)
                    widest = std::max(widest, std::abs(step - previous));
                previous = step;
            }
        }
        QCOMPARE(widest, largest - 1); // reached, never passed
    }

    // The levels as the dialog's presets set them.
    void levelsSetSensibleCombinations()
    {
        const SightSettings entry = SightLevelSettings(SightLevel::Entry);
        // The extra parentheses keep the comma inside the braces from being read as a separator
        // between the macro's arguments.
        QCOMPARE(entry.time, (TimeSignature{4, 4}));
        QCOMPARE(AllowedValues(entry.rhythm, entry.time), (std::vector<int>{kWhole, kHalf}));
        // The order is compared too, longest first. In 3/4 the bar is 12 ticks, so the list starts
        // with the dotted half.
        QCOMPARE(AllowedValues(SightLevelSettings(SightLevel::Elementary).rhythm, {3, 4}),
                 (std::vector<int>{12, kHalf, kQuarter}));
        QCOMPARE(entry.largestInterval, 2);
        const SightSettings advanced = SightLevelSettings(SightLevel::Advanced);
        QCOMPARE(advanced.time, (TimeSignature{6, 8}));
        QVERIFY(advanced.rhythm.eighth && advanced.rhythm.dotted && advanced.rhythm.rests && advanced.rhythm.ties);
        QCOMPARE(advanced.largestInterval, 8);
        for (SightLevel level :
             {SightLevel::Entry, SightLevel::Elementary, SightLevel::Intermediate, SightLevel::Advanced}) {
            const int tempo = SightLevelSettings(level).tempo;
            QVERIFY(tempo >= kSlowestTempo && tempo <= kFastestTempo);
        }
        // Six eighths of 2 ticks make two beats of 6, so a 6/8 bar is as long as a 3/4 bar, 12
        // ticks, and differs in its grouping.
        QCOMPARE((TimeSignature{6, 8}).beatTicks(), 6);
        QCOMPARE((TimeSignature{6, 8}).countedBeats(), 2);
        QCOMPARE((TimeSignature{3, 4}).barTicks(), 12);
    }

    // What was kept is read back; what is missing or out of bounds comes from
    // the level's preset (中级 here: 4/4, fifths, 80 beats a minute).
    // An empty range falls back to an octave from middle C.
    void anEmptyRangeStillGivesALine()
    {
        SeededRandom random(7);
        // The range is empty because its highest step, 30, lies below its lowest, 40.
        const SightLine line =
            GenerateSightLine(SightLevelSettings(SightLevel::Entry), NoteRange{40, 30}, KeySignature(), random);
        // Checked first because calling back() on an empty list is undefined. The line must then
        // end on a step divisible by 7, a C, which is the tonic here.
        QVERIFY(!line.events.empty());
        QCOMPARE(line.events.back().note->step % 7, 0);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(SightLineTest)
#include "test_sight_line.moc"
