// SPDX-License-Identifier: GPL-3.0-or-later
// Generated lines for two hands on the grand staff, checked as properties
// over levels × keys × time signatures × seeds: each hand on its own staff
// and in its own range, the melody's strong beats and every note of the
// accompaniment in the chord of their stretch, the harmony I, IV or V and
// ending on I, both hands' bars adding up, held notes below 中级 and broken
// chords from it, the hands not chosen written but not asked, and the same
// seed giving the same line. Then the source of 视奏练习's generated lines:
// the staff chosen honoured and "高低音谱号交替" alternating with 换一行.

#include "practice/accompaniment.h"
#include "practice/engravingcheck.h"
#include "practice/randomsource.h"
#include "practice/readingsettings.h"
#include "practice/sightrun.h"
#include "practice/sightsession.h"
#include "practice/twohandline.h"

#include <QTest>

#include <set>

#include <map>

namespace
{

const int kMiddleC = StaffNote::of('C', 4).step;

QString describe(const SightLine &line)
{
    QStringList parts;
    for (const SightEvent &e : line.events)
        parts << QStringLiteral("%1%2@%3/%4")
                     .arg(e.staff == Clef::Bass ? QStringLiteral("L:") : QStringLiteral("R:"))
                     .arg(e.note ? e.note->name() : QStringLiteral("rest"))
                     .arg(e.start)
                     .arg(e.ticks);
    return parts.join(u' ');
}

const SightHarmony *chordAt(const std::vector<SightHarmony> &harmony, int at)
{
    for (const SightHarmony &h : harmony)
        if (h.start <= at && at < h.start + h.ticks)
            return &h;
    return nullptr;
}

bool sameLine(const SightLine &a, const SightLine &b)
{
    if (a.events.size() != b.events.size() || !(a.time == b.time) || a.bars != b.bars)
        return false;
    for (std::size_t i = 0; i < a.events.size(); ++i) {
        const SightEvent &x = a.events[i], &y = b.events[i];
        if (x.start != y.start || x.ticks != y.ticks || x.staff != y.staff || x.asked != y.asked ||
            x.tiedToNext != y.tiedToNext || x.note.has_value() != y.note.has_value() ||
            (x.note && !(*x.note == *y.note)))
            return false;
    }
    return true;
}

ReadingSettings readingAt(RangePreset preset, StaffChoice staff, int fifths = 0)
{
    ReadingSettings r;
    r.range = preset;
    r.staff = staff;
    r.key = KeySignature(fifths);
    return r;
}

} // namespace

class TwoHandLineTest : public QObject
{
    Q_OBJECT
  private slots:
    void linesKeepEveryRule_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("fifths");
        QTest::addColumn<int>("beats");
        QTest::addColumn<int>("unit");
        const struct {
            const char *name;
            SightLevel level;
            RangePreset range;
        } levels[] = {{"入门", SightLevel::Entry, RangePreset::Beginner},
                      {"初级", SightLevel::Elementary, RangePreset::Elementary},
                      {"中级", SightLevel::Intermediate, RangePreset::Intermediate},
                      {"高级", SightLevel::Advanced, RangePreset::Advanced}};
        for (const auto &l : levels)
            for (int fifths : {0, 1, -3, 6})
                for (const TimeSignature &t : OfferedTimeSignatures())
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(l.name).arg(fifths).arg(t.text())))
                        << int(l.level) << fifths << t.beats << t.unit;
    }

    void linesKeepEveryRule()
    {
        QFETCH(int, level);
        QFETCH(int, fifths);
        QFETCH(int, beats);
        QFETCH(int, unit);
        SightSettings s = SightLevelSettings(SightLevel(level));
        s.time = {beats, unit};
        const KeySignature key(fifths);
        const RangePreset preset = RangePreset(level); // the level's own range preset
        const HandRanges ranges = TwoHandRanges(readingAt(preset, StaffChoice::Grand, fifths));
        QVERIFY(ranges.right.lowest >= kMiddleC && ranges.left.highest < kMiddleC);
        const bool broken = SightLevel(level) >= SightLevel::Intermediate;
        QCOMPARE(LeftHandFor(s.rhythm), broken ? LeftHand::BrokenEighths : LeftHand::Held);
        const int bar = s.time.barTicks();
        for (int seed = 1; seed <= 40; ++seed) {
            SeededRandom random(std::uint64_t(seed) * 7919 + std::uint64_t(level * 100 + fifths));
            const TwoHandLine two = GenerateTwoHandLine(s, ranges, key, SightHands::Both, random);
            const SightLine &line = two.line;
            const QByteArray where = QStringLiteral("seed %1: %2").arg(seed).arg(describe(line)).toUtf8();
            QVERIFY2(!line.events.empty(), where);

            // Each hand on its staff, in its range, its bars adding up.
            std::map<Clef, std::map<int, int>> filled; // staff → bar → ticks
            std::map<Clef, int> reached;               // where each hand's events have come to
            int lastStart = -1;
            bool brokenSeen = false;
            for (const SightEvent &e : line.events) {
                QVERIFY2(e.staff.has_value(), where);
                QVERIFY2(e.start >= lastStart, where); // in order of their start
                lastStart = e.start;
                QCOMPARE(e.start, reached[*e.staff]); // one after another in each hand
                reached[*e.staff] += e.ticks;
                QVERIFY2(e.start / bar == (e.start + e.ticks - 1) / bar, where); // within its bar
                filled[*e.staff][e.start / bar] += e.ticks;
                QVERIFY(e.asked);
                if (!e.note)
                    continue;
                const NoteRange &range = *e.staff == Clef::Treble ? ranges.right : ranges.left;
                QVERIFY2(range.contains(e.note->step), where);
                QCOMPARE(e.note->accidental, key.accidentalOf(e.note->step % 7));
                if (*e.staff == Clef::Bass) {
                    const SightHarmony *chord = chordAt(two.harmony, e.start);
                    QVERIFY2(chord, where);
                    QVERIFY2(InChord(e.note->step, chord->root, key), where);
                    // Held: the root or the fifth, never shorter than a
                    // quarter; broken: eighths.
                    if (e.ticks == kEighth)
                        brokenSeen = true;
                    else
                        QVERIFY2(e.ticks >= kQuarter, where);
                    if (!broken) {
                        const int d = ((e.note->step % 7) - key.tonic(4).step % 7 - chord->root + 14) % 7;
                        QVERIFY2(d == 0 || d == 4, where);
                    }
                }
            }
            QCOMPARE(brokenSeen, broken);
            for (Clef staff : {Clef::Treble, Clef::Bass}) {
                QCOMPARE(int(filled[staff].size()), line.bars);
                for (const auto &[b, ticks] : filled[staff])
                    QVERIFY2(ticks == bar, where);
            }

            // The harmony: I, IV or V, in order and without gaps, holding
            // the melody's strong beats, ending on I.
            int at = 0;
            for (const SightHarmony &h : two.harmony) {
                QCOMPARE(h.start, at);
                QVERIFY(h.ticks > 0);
                QVERIFY(h.root == kTonicChord || h.root == kSubdominantChord || h.root == kDominantChord);
                at += h.ticks;
            }
            QCOMPARE(at, line.ticks());
            QCOMPARE(two.harmony.back().root, kTonicChord);
            for (int b = 0; b < line.bars; ++b)
                for (int p : StrongPoints(line.time))
                    for (const SightEvent &e : line.events)
                        if (e.staff == Clef::Treble && e.note && e.start <= b * bar + p &&
                            b * bar + p < e.start + e.ticks)
                            QVERIFY2(InChord(e.note->step, chordAt(two.harmony, b * bar + p)->root, key),
                                     where + " strong beat " + QByteArray::number(b * bar + p));
            // The last notes of both hands: the tonic, held to the end.
            const SightEvent &lastLeft = *std::find_if(line.events.rbegin(), line.events.rend(),
                                                       [](const SightEvent &e) { return e.staff == Clef::Bass; });
            QVERIFY2(lastLeft.note && (lastLeft.note->step % 7) == key.tonic(4).step % 7, where);

            // The same seed: the same line.
            SeededRandom again(std::uint64_t(seed) * 7919 + std::uint64_t(level * 100 + fifths));
            QVERIFY2(sameLine(GenerateTwoHandLine(s, ranges, key, SightHands::Both, again).line, line), where);
        }
    }

    // Laid out on the grand staff, every two-hand line keeps the rules of
    // engraving: heads on their steps, flags and beams by value, signs
    // before their own heads, nothing reaching a bar line.
    void linesEngraveCleanly()
    {
        for (SightLevel level :
             {SightLevel::Entry, SightLevel::Elementary, SightLevel::Intermediate, SightLevel::Advanced})
            for (const TimeSignature &t : OfferedTimeSignatures())
                for (int fifths : {0, -4, 5})
                    for (int seed = 1; seed <= 5; ++seed) {
                        SightSettings s = SightLevelSettings(level);
                        s.time = t;
                        const ReadingSettings reading = readingAt(RangePreset(level), StaffChoice::Grand, fifths);
                        SeededRandom random{std::uint64_t(seed)};
                        const SightLine line = GenerateTwoHandLine(s, TwoHandRanges(reading), KeySignature(fifths),
                                                                   SightHands::Both, random)
                                                   .line;
                        ExerciseSettings staff;
                        staff.reading = reading;
                        StaffLayout layout;
                        layout.prepare(staff);
                        layout.setWidth(900);
                        Question where;
                        where.grandStaff = true;
                        where.key = KeySignature(fifths);
                        const SightNotation n = FitSightLine(layout, line, where, true);
                        QCOMPARE(n.glyphs.size(), line.events.size());
                        const QStringList faults = EngravingFaults(layout, line, n);
                        QVERIFY2(faults.isEmpty(), qPrintable(describe(line) + u'\n' + faults.join(u'\n')));
                    }
    }

    // The strong beats a chord must hold: the first, and the half bar of
    // 4/4 and 6/8 only.
    void strongBeatsByTime()
    {
        const struct {
            TimeSignature time;
            std::vector<int> points;
        } cases[] = {{{2, 4}, {0}}, {{3, 4}, {0}}, {{4, 4}, {0, 8}}, {{6, 8}, {0, 6}}};
        for (const auto &c : cases)
            QCOMPARE(StrongPoints(c.time), c.points);
    }

    // Where a range of one's own leaves a hand nothing, that hand takes its
    // staff's 中级 range; each hand stays on its side of middle C.
    void handRangesPartAtMiddleC()
    {
        ReadingSettings high = readingAt(RangePreset::Custom, StaffChoice::Grand);
        high.custom = {StaffNote::of('C', 4).step, StaffNote::of('C', 6).step};
        HandRanges h = TwoHandRanges(high);
        QCOMPARE(h.right, high.custom);
        QCOMPARE(h.left, (NoteRange{StaffNote::of('C', 2).step, kMiddleC - 1}));

        ReadingSettings wide = readingAt(RangePreset::Custom, StaffChoice::Grand);
        wide.custom = {StaffNote::of('G', 2).step, StaffNote::of('G', 5).step};
        h = TwoHandRanges(wide);
        QCOMPARE(h.right, (NoteRange{kMiddleC, StaffNote::of('G', 5).step}));
        QCOMPARE(h.left, (NoteRange{StaffNote::of('G', 2).step, kMiddleC - 1}));

        // 入门: the treble staff's C4–G4; the bass staff's F3–C4 without
        // its C4 and widened to an octave, so that I ends on its root.
        h = TwoHandRanges(readingAt(RangePreset::Beginner, StaffChoice::Grand));
        QCOMPARE(h.right, (NoteRange{kMiddleC, StaffNote::of('G', 4).step}));
        QCOMPARE(h.left, (NoteRange{StaffNote::of('C', 3).step, kMiddleC - 1}));
        // 初级: the bass staff's F2–B3 is an octave already.
        h = TwoHandRanges(readingAt(RangePreset::Elementary, StaffChoice::Grand));
        QCOMPARE(h.left, (NoteRange{StaffNote::of('F', 2).step, kMiddleC - 1}));
    }

    // In 入门's range the left hand has one octave, C3–B3: IV (F A C)
    // has no room there in root position and is broken as C F A; only the
    // last chord is held.
    void aNarrowLeftHandStillBreaksItsChords()
    {
        const HandRanges ranges = TwoHandRanges(readingAt(RangePreset::Beginner, StaffChoice::Grand));
        for (const TimeSignature &t : OfferedTimeSignatures())
            for (int seed = 1; seed <= 20; ++seed) {
                SightSettings s = SightLevelSettings(SightLevel::Intermediate);
                s.time = t;
                SeededRandom random{std::uint64_t(seed)};
                const TwoHandLine two = GenerateTwoHandLine(s, ranges, KeySignature(0), SightHands::Both, random);
                const int held = two.harmony.back().start;
                for (const SightEvent &e : two.line.events)
                    if (e.staff == Clef::Bass && e.start < held)
                        QVERIFY2(e.ticks == kEighth && e.note, qPrintable(describe(two.line)));
            }
    }

    // One hand chosen: the other hand's notes are written and sound but
    // are not asked; both: a chord across the hands is one note to play.
    void handsChosenAreAsked()
    {
        const SightSettings s = SightLevelSettings(SightLevel::Intermediate);
        const HandRanges ranges = TwoHandRanges(readingAt(RangePreset::Intermediate, StaffChoice::Grand));
        for (SightHands hands : {SightHands::Both, SightHands::Right, SightHands::Left}) {
            SeededRandom random(5);
            const SightLine line = GenerateTwoHandLine(s, ranges, KeySignature(2), hands, random).line;
            int asked = 0, written = 0;
            for (const SightEvent &e : line.events) {
                if (!e.sounds())
                    continue;
                ++written;
                const bool mine =
                    hands == SightHands::Both || (hands == SightHands::Right) == (e.staff == Clef::Treble);
                QCOMPARE(e.struck(), mine);
                asked += mine ? 1 : 0;
            }
            QVERIFY(asked > 0 && asked <= written);
            const SightSession session(line, SightMode::Wait, 60);
            int keys = 0;
            for (const SightNote &n : session.notes()) {
                keys += int(n.keys.size());
                for (int k : n.events)
                    QVERIFY(line.events[std::size_t(k)].struck());
            }
            QCOMPARE(keys, asked); // the two hands never strike one key together
            if (hands == SightHands::Both) {
                QVERIFY(asked == written);
                // The first beat: the melody and the bass together, one chord.
                QCOMPARE(session.notes().front().events.size(), std::size_t(2));
            }
        }
    }

    // Four bars of eighths in both hands do not always fit the 900-px
    // staff (under B♭ major's two flats some already run past the final
    // bar line, with names off, when the staves are drawn larger): the
    // source then breaks the left hand's chords in quarters, else holds
    // them, and every line it gives fits, with names or without.
    void sourceLinesFitTheStaff()
    {
        // The line that showed it: 中级 in B♭ major, 4/4, names off; its
        // last bar stood past the final bar line.
        {
            SightSettings s = SightLevelSettings(SightLevel::Intermediate);
            const ReadingSettings reading = readingAt(RangePreset::Intermediate, StaffChoice::Grand, -2);
            Question where;
            where.grandStaff = true;
            where.key = KeySignature(-2);
            SeededRandom random{3};
            const SightLine wide =
                GenerateTwoHandLine(s, TwoHandRanges(reading), where.key, SightHands::Both, random).line;
            QVERIFY(!LineFitsStaff(wide, where, false, GeneratedSightLines::kLineWidth));
            // With names the staves are drawn smaller for the panel's height,
            // but this line would be drawn smaller still for its width.
            QVERIFY(!LineFitsStaff(wide, where, true, GeneratedSightLines::kLineWidth));
            // From the same seed the source finds it too wide and breaks
            // the left hand's chords in quarters instead.
            ReadingSettings unnamed = reading;
            unnamed.names = NameStyle::None;
            SeededRandom same{3};
            GeneratedSightLines source(same, s, unnamed, Clef::Treble);
            const SightLine line = source.next(SightMode::Wait)->line;
            QVERIFY(LineFitsStaff(line, where, false, GeneratedSightLines::kLineWidth));
            const auto quarters = std::count_if(line.events.begin(), line.events.end(), [](const SightEvent &e) {
                return e.staff == Clef::Bass && e.ticks == kQuarter;
            });
            QVERIFY2(quarters >= 8, qPrintable(describe(line)));
        }
        for (NameStyle names : {NameStyle::Letters, NameStyle::None})
            for (SightLevel level : {SightLevel::Intermediate, SightLevel::Advanced})
                for (const TimeSignature &t : OfferedTimeSignatures())
                    for (int fifths : {0, -2, -5, 6}) {
                        SightSettings s = SightLevelSettings(level);
                        s.time = t;
                        ReadingSettings reading = readingAt(RangePreset::Intermediate, StaffChoice::Grand, fifths);
                        reading.names = names;
                        SeededRandom random{std::uint64_t(fifths + 10)};
                        GeneratedSightLines source(random, s, reading, Clef::Treble);
                        for (int i = 0; i < 8; ++i) {
                            const std::optional<SightRunLine> l = source.next(SightMode::Wait);
                            QVERIFY2(LineFitsStaff(l->line, l->where, names != NameStyle::None,
                                                   GeneratedSightLines::kLineWidth),
                                     qPrintable(describe(l->line)));
                        }
                    }
    }

    // The hand not practised plays along; with both hands asked nothing
    // does, and a line on one staff brings its chords instead.
    void theHandNotAskedPlaysAlong_data()
    {
        QTest::addColumn<int>("hands");
        QTest::addColumn<bool>("leftPlays");
        QTest::addColumn<bool>("rightPlays");
        QTest::newRow("右手: the left plays") << int(SightHands::Right) << true << false;
        QTest::newRow("左手: the right plays") << int(SightHands::Left) << false << true;
        QTest::newRow("双手: nothing plays") << int(SightHands::Both) << false << false;
    }
    void theHandNotAskedPlaysAlong()
    {
        QFETCH(int, hands);
        QFETCH(bool, leftPlays);
        QFETCH(bool, rightPlays);
        SeededRandom random(5);
        SightSettings sight = SightLevelSettings(SightLevel::Intermediate);
        sight.hands = SightHands(hands);
        GeneratedSightLines source(random, sight, readingAt(RangePreset::Intermediate, StaffChoice::Grand),
                                   Clef::Treble);
        const std::optional<SightRunLine> l = source.next(SightMode::Follow);
        QVERIFY(l);
        std::multiset<int> left, right, played;
        for (const SightEvent &e : l->line.events)
            if (e.sounds())
                for (const StaffNote &head : e.heads())
                    (e.staff == Clef::Bass ? left : right).insert(head.midi());
        for (const AccompanimentNote &n : l->accompaniment)
            played.insert(n.midi);
        std::multiset<int> expected;
        if (leftPlays)
            expected.insert(left.begin(), left.end());
        if (rightPlays)
            expected.insert(right.begin(), right.end());
        // A tied note sounds once: compare the pitches heard, not how often.
        QCOMPARE(std::set<int>(played.begin(), played.end()), std::set<int>(expected.begin(), expected.end()));
        QVERIFY(played.size() <= expected.size());
        // The learner's own part to listen to holds only what is asked.
        for (const AccompanimentNote &n : LineNotes(l->line, 3))
            QVERIFY(hands == int(SightHands::Both) || (hands == int(SightHands::Right) ? right : left).count(n.midi));
    }

    // The source of generated lines: the grand staff gives two hands; one
    // staff its clef, the bass alone too; "高低音谱号交替" alternates with
    // every line taken, 换一行 as well as played through.
    void sourceHonoursTheStaffChosen()
    {
        SeededRandom random(11);
        SightSettings sight = SightLevelSettings(SightLevel::Elementary);
        GeneratedSightLines source(random, sight, readingAt(RangePreset::Elementary, StaffChoice::Grand), Clef::Treble);
        std::optional<SightRunLine> l = source.next(SightMode::Wait);
        QVERIFY(l && l->where.grandStaff);
        std::set<Clef> staves;
        for (const SightEvent &e : l->line.events)
            staves.insert(e.staff.value_or(Clef::Treble));
        QCOMPARE(staves, (std::set<Clef>{Clef::Treble, Clef::Bass}));

        const auto clefsOf = [&](const ReadingSettings &reading, Clef mainClef, std::optional<Clef> own,
                                 bool playThrough) {
            SightSettings withClef = sight;
            withClef.clef = own;
            source.set(withClef, reading, mainClef);
            std::vector<Clef> clefs;
            for (int i = 0; i < 4; ++i) {
                const std::optional<SightRunLine> next = source.next(SightMode::Wait);
                if (playThrough)
                    source.linePlayed();
                clefs.push_back(next->where.clef);
                const NoteRange range = RangeOnStaff(reading, next->where.clef).range;
                for (const SightEvent &e : next->line.events) {
                    if (!next->where.grandStaff && e.note && !range.contains(e.note->step))
                        return std::vector<Clef>{};
                }
                if (next->where.grandStaff)
                    return std::vector<Clef>{};
            }
            return clefs;
        };
        const ReadingSettings single = readingAt(RangePreset::Elementary, StaffChoice::MainWindowClef);
        const ReadingSettings alternating = readingAt(RangePreset::Elementary, StaffChoice::Alternating);
        using Clefs = std::vector<Clef>;
        const Clef T = Clef::Treble, B = Clef::Bass;
        QCOMPARE(clefsOf(single, T, std::nullopt, false), (Clefs{T, T, T, T}));
        QCOMPARE(clefsOf(single, B, std::nullopt, false), (Clefs{B, B, B, B}));
        QCOMPARE(clefsOf(single, T, B, false), (Clefs{B, B, B, B})); // the bass staff alone, whatever the main window's
        QCOMPARE(clefsOf(alternating, T, std::nullopt, false), (Clefs{T, B, T, B})); // 换一行
        QCOMPARE(clefsOf(alternating, T, std::nullopt, true), (Clefs{T, B, T, B}));  // played through
        QCOMPARE(clefsOf(alternating, B, std::nullopt, false), (Clefs{B, T, B, T}));
        // Another option set between lines (a tempo): the turns go on.
        source.set(sight, alternating, T);
        const Clef before = source.where().clef;
        source.next(SightMode::Wait);
        SightSettings faster = sight;
        faster.tempo += 20;
        source.set(faster, alternating, T);
        QVERIFY(source.where().clef != before);
    }
};

QTEST_GUILESS_MAIN(TwoHandLineTest)
#include "test_two_hand_line.moc"
