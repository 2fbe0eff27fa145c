// SPDX-License-Identifier: GPL-3.0-or-later
// Reading real music in the exercises: staff positions on the grand staff,
// where a key signature's signs stand, the range presets, questions spelt in
// a key, chords spelt one way, the clefs in turn, the grand staff's middle C,
// and the settings kept between runs.

#include "practice/exercise.h"
#include "practice/randomsource.h"
#include "practice/readingsettings.h"
#include "practice/report.h"
#include "practice/settingsstore.h"
#include "practice/staffnote.h"

#include "notetext.h"

#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <set>

namespace
{

// Takes a note as text with the sign between letter and octave, as in "C#4" or "Cb4". The spelling
// is kept and not just the pitch, so C♭4 stays on the step of C4 although it sounds like B3.
StaffNote N(const char *text)
{
    return StaffNote::of(ParsedSpelling(QString::fromUtf8(text)));
}

// Names a bare step with accidental 0, so the ends of a range, which are kept as steps, can be
// compared with readable text such as "G3".
QString name(int step)
{
    return StaffNote{step, 0}.name();
}

// Sets only the staff, the range and the clef; chords, half tones and the key keep their defaults.
// The tests that need those change them on the returned copy before they build a generator from
// it. The clef picks the range on a single staff and the first clef when the clefs alternate.
ExerciseSettings settingsFor(StaffChoice staff, RangePreset range, Clef clef = Clef::Treble)
{
    ExerciseSettings s;
    s.clef = clef;
    s.reading.staff = staff;
    s.reading.range = range;
    return s;
}

// The chord's accidentals, naturals left out.
std::set<int> directions(const Question &q)
{
    // A set keeps each direction once, so its size tells whether a chord mixes signs: F♯ with C♯
    // gives {1}, F♯ with B♭ gives {-1, 1}, and a chord of naturals gives an empty set.
    std::set<int> d;
    for (const StaffNote &n : q.notes)
        if (n.accidental != 0)
            d.insert(n.accidental);
    return d;
}

} // namespace

// Qt Test calls a slot once for each row of the slot with the same name plus "_data", and a failed
// QCOMPARE or QVERIFY leaves the current call at once. Later lines can therefore rely on the
// checks above them. Tests that draw questions build their own generator from a constant seed, and
// thresholds such as "more than 100 chords" were met with those seeds, so a changed seed or draw
// count means looking at them again.
class ReadingTest : public QObject
{
    Q_OBJECT

  private slots:
    void grandStaffPositions_data()
    {
        // The values of a row go in by column order, and QFETCH asks for them by the same name and
        // type. A plain string literal in a row arrives as a QString.
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("middleCOnTreble");
        QTest::addColumn<bool>("onTreble");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("ledgerLines");
        // Positions count steps up from the bottom line, which is 0: E4 on the treble staff, G2 on
        // the bass. Middle C is two steps under E4, so -2, and ten steps over G2, so 10. Ledger
        // lines carry the side in their sign, negative below the staff.
        QTest::newRow("middle C under the treble staff") << "C4" << true << true << -2 << -1;
        QTest::newRow("middle C over the bass staff") << "C4" << false << false << 10 << 1;
        // The flag says false here, yet D4 stays on the treble staff, and the B3 row does the same
        // the other way round. The flag may move only notes on the step of middle C.
        QTest::newRow("D4 hangs under the treble staff") << "D4" << false << true << -1 << 0;
        QTest::newRow("B3 sits over the bass staff") << "B3" << true << false << 9 << 0;
        QTest::newRow("C sharp 4 shares middle C's place") << "C#4" << false << false << 10 << 1;
        // C♭4 sounds like B3 but is written on the step of C4, so it follows the flag. Choosing
        // the staff by pitch would put it on the bass staff and fail this row.
        QTest::newRow("C flat 4 too") << "Cb4" << true << true << -2 << -1;
        // C7 is 19 steps over E4. Ledger lines stand at 10, 12, 14, 16 and 18, which makes five,
        // and the note sits on top of the last one.
        QTest::newRow("top key on the fifth line's top") << "C7" << true << true << 19 << 5;
        QTest::newRow("bottom key under the second line below") << "C2" << true << false << -4 << -2;
        QTest::newRow("bass top line") << "A3" << true << false << 8 << 0;
        QTest::newRow("treble bottom line") << "E4" << false << true << 0 << 0;
    }
    void grandStaffPositions()
    {
        QFETCH(QString, note);
        QFETCH(bool, middleCOnTreble);
        QFETCH(bool, onTreble);
        QFETCH(int, position);
        QFETCH(int, ledgerLines);
        // The grand staff and the middle C flag are set by hand here, so the placing is checked
        // without a generator.
        Question q{{N(note.toUtf8().constData())}};
        q.grandStaff = true;
        q.middleCOnTreble = middleCOnTreble;
        const StaffNote n = q.notes[0];
        QCOMPARE(q.staffOf(n), onTreble ? Clef::Treble : Clef::Bass);
        QCOMPARE(q.positionOf(n), position);
        // Checked on the expected position, so the ledger line rule is tested by itself: an odd
        // position needs no line beyond the even one before it, as 9 gives 0 and 10 gives 1.
        QCOMPARE(LedgerLinesFor(position), ledgerLines);
    }

    void signatureSignsStandOnTheirPlaces_data()
    {
        QTest::addColumn<int>("fifths");
        QTest::addColumn<bool>("bass");
        QTest::addColumn<QStringList>("notes");
        // The octaves matter as much as the letters: the fifth treble sharp stands on A4, not A5,
        // to stay within the staff. The lists are compared in order, so the signs must also come
        // in the order of the signature.
        QTest::newRow("treble sharps") << 7 << false << QStringList{"F5", "C5", "G5", "D5", "A4", "E5", "B4"};
        QTest::newRow("treble flats") << -7 << false << QStringList{"B4", "E5", "A4", "D5", "G4", "C5", "F4"};
        QTest::newRow("bass sharps") << 7 << true << QStringList{"F3", "C3", "G3", "D3", "A2", "E3", "B2"};
        QTest::newRow("bass flats") << -7 << true << QStringList{"B2", "E3", "A2", "D3", "G2", "C3", "F2"};
        QTest::newRow("two sharps take the first two") << 2 << false << QStringList{"F5", "C5"};
        QTest::newRow("C major has none") << 0 << false << QStringList{};
    }
    void signatureSignsStandOnTheirPlaces()
    {
        QFETCH(int, fifths);
        QFETCH(bool, bass);
        QFETCH(QStringList, notes);
        const Clef clef = bass ? Clef::Bass : Clef::Treble;
        QStringList placed;
        // Turns each position back into the natural note that stands there, so the expected lists
        // hold places without signs, "F5" and not "F♯5".
        for (int p : SignaturePositions(KeySignature(fifths), clef))
            placed << NoteAtPosition(p, clef).name();
        QCOMPARE(placed, notes);
    }

    void rangePresets_data()
    {
        // The presets and staffs travel through the table as ints and are cast back to their enums
        // in the test.
        QTest::addColumn<int>("preset");
        QTest::addColumn<int>("staff"); // 0 treble, 1 bass, 2 grand
        QTest::addColumn<QString>("lowest");
        QTest::addColumn<QString>("highest");
        const int beginner = int(RangePreset::Beginner), elementary = int(RangePreset::Elementary),
                  intermediate = int(RangePreset::Intermediate), advanced = int(RangePreset::Advanced);
        QTest::newRow("入门 treble") << beginner << 0 << "C4"
                                     << "G4";
        QTest::newRow("入门 bass") << beginner << 1 << "F3"
                                   << "C4";
        // The grand staff takes its low end from the bass preset and its high end from the treble
        // one: F3 to C4 and C4 to G4 join into F3 to G4.
        QTest::newRow("入门 grand covers both") << beginner << 2 << "F3"
                                                << "G4";
        // No ledger lines: C4 and A5 (the first ledger lines) stay out.
        QTest::newRow("初级 treble") << elementary << 0 << "D4"
                                     << "G5";
        QTest::newRow("初级 bass") << elementary << 1 << "F2"
                                   << "B3";
        QTest::newRow("初级 grand") << elementary << 2 << "F2"
                                    << "G5";
        // Two ledger lines: A3 and C6 in, F3 and E6 (on a third) out.
        QTest::newRow("中级 treble") << intermediate << 0 << "G3"
                                     << "D6";
        // C2 is already on the second ledger line below, at position -4. The treble preset goes
        // one step further, to G3 at -5, but the bass would then need B1, which is under the
        // lowest key.
        QTest::newRow("中级 bass stops at the keyboard") << intermediate << 1 << "C2"
                                                         << "F4";
        QTest::newRow("中级 grand") << intermediate << 2 << "C2"
                                    << "D6";
        // A2 lies eleven steps under E4 and hangs from the fifth ledger line, at -10. C7 mirrors
        // it on top of the fifth line above, at 19, and is the highest key as well.
        QTest::newRow("高级 treble: five ledger lines") << advanced << 0 << "A2"
                                                        << "C7";
        QTest::newRow("高级 bass") << advanced << 1 << "C2"
                                   << "E5";
        QTest::newRow("高级 grand: the whole keyboard") << advanced << 2 << "C2"
                                                        << "C7";
    }
    void rangePresets()
    {
        QFETCH(int, preset);
        QFETCH(int, staff);
        QFETCH(QString, lowest);
        QFETCH(QString, highest);
        const Clef clef = staff == 1 ? Clef::Bass : Clef::Treble;
        const StaffChoice choice = staff == 2 ? StaffChoice::Grand : StaffChoice::MainWindowClef;
        // A grand staff has no single clef, so its range comes from a function of its own; clef is
        // Treble in that case and plays no part in this call.
        const NoteRange r =
            staff == 2 ? GrandStaffPresetRange(RangePreset(preset)) : PresetRange(RangePreset(preset), clef);
        QCOMPARE(name(r.lowest), lowest);
        QCOMPARE(name(r.highest), highest);

        // The questions of C major without half tones are exactly the range's white keys.
        SeededRandom random(1);
        QuestionGenerator g(settingsFor(choice, RangePreset(preset), clef), random);
        std::set<int> steps;
        for (const auto &c : g.candidates()) {
            QCOMPARE(c.note.accidental, 0);
            steps.insert(c.note.step);
        }
        // The count and the two ends together prove there are no gaps: C4 to G4 must give five
        // different steps that begin at C4 and end at G4. The count comes first because the range
        // has at least one step, so an empty set fails here before its begin() is read.
        QCOMPARE(int(steps.size()), r.highest - r.lowest + 1);
        QCOMPARE(*steps.begin(), r.lowest);
        QCOMPARE(*steps.rbegin(), r.highest);
        for (int i = 0; i < 200; ++i)
            QVERIFY(r.contains(g.next().notes[0].step));
    }

    void rangesOfOnesOwn_data()
    {
        QTest::addColumn<QString>("lowest");
        QTest::addColumn<QString>("highest");
        QTest::addColumn<bool>("bass");
        QTest::addColumn<QString>("askedLowest");
        QTest::addColumn<QString>("askedHighest");
        QTest::addColumn<bool>("fellBack");
        // On the bass staff C5 is within the five ledger lines, which reach up to E5, so the
        // chosen range is used unchanged.
        QTest::newRow("inside the staff's reach") << "A3"
                                                  << "C5" << true << "A3"
                                                  << "C5" << false;
        QTest::newRow("cut to five ledger lines") << "C2"
                                                  << "C7" << false << "A2"
                                                  << "C7" << false;
        // Only A2 of C2 to A2 is within the treble staff's reach. A range of a single note still
        // counts as usable, so nothing falls back.
        QTest::newRow("one note inside the reach is enough") << "C2"
                                                             << "A2" << false << "A2"
                                                             << "A2" << false;
        // G2 is one step below A2, the treble staff's lowest note, so cutting would leave an empty
        // range. The staff then takes the 中级 preset, G3 to D6, and fellBack tells the caller that
        // the choice was not used.
        QTest::newRow("nothing within reach falls back to 中级") << "C2"
                                                                 << "G2" << false << "G3"
                                                                 << "D6" << true;
    }
    void rangesOfOnesOwn()
    {
        QFETCH(QString, lowest);
        QFETCH(QString, highest);
        QFETCH(bool, bass);
        QFETCH(QString, askedLowest);
        QFETCH(QString, askedHighest);
        QFETCH(bool, fellBack);
        ReadingSettings s;
        s.range = RangePreset::Custom;
        // Custom bounds are kept as steps without accidentals, so only white keys can be an end of
        // the range.
        s.custom = NoteRange{N(lowest.toUtf8().constData()).step, N(highest.toUtf8().constData()).step};
        const StaffRange r = RangeOnStaff(s, bass ? Clef::Bass : Clef::Treble);
        QCOMPARE(name(r.range.lowest), askedLowest);
        QCOMPARE(name(r.range.highest), askedHighest);
        QCOMPARE(r.fellBack, fellBack);
    }

    void questionsAreSpeltInTheKey_data()
    {
        QTest::addColumn<int>("fifths");
        QTest::addColumn<bool>("halfTones");
        // From seven flats to seven sharps there are 15 keys, each with and without half tones,
        // which makes 30 rows.
        for (int f = -7; f <= 7; ++f) {
            QTest::addRow("%d fifths", f) << f << false;
            QTest::addRow("%d fifths with half tones", f) << f << true;
        }
    }
    void questionsAreSpeltInTheKey()
    {
        QFETCH(int, fifths);
        QFETCH(bool, halfTones);
        ExerciseSettings s = settingsFor(StaffChoice::MainWindowClef, RangePreset::Intermediate);
        s.halfTones = halfTones;
        s.reading.key = KeySignature(fifths);
        const KeySignature key(fifths);
        SeededRandom random(3);
        QuestionGenerator g(s, random);
        const NoteRange range = PresetRange(RangePreset::Intermediate, Clef::Treble);
        std::set<int> inKeySteps;
        int chromatic = 0;
        for (const auto &c : g.candidates()) {
            const Spelling n = c.note.spelling();
            // A note belongs when its sign is the one the key gives its letter: F♯ belongs in G
            // major and F natural does not. Notes that belong are counted by step, and the checks
            // further down are for the others alone.
            if (key.belongs(n)) {
                inKeySteps.insert(n.step);
                continue;
            }
            ++chromatic;
            // One sign against the key, never a double one, and no E♯, B♯, C♭
            // or F♭ that the key does not hold.
            QVERIFY(std::abs(n.accidental) <= 1);
            // The distance is taken from the key's own sign, not from the natural. In G major F
            // natural is 0 against 1, so it is one sign away and allowed, while F♭ would be two
            // away.
            QVERIFY(std::abs(n.accidental - key.accidentalOf(n.letter())) == 1);
            // Letters count from C as 0, so 2 and 6 are E and B here, and 0 and 3 on the next
            // check are C and F.
            QVERIFY2(!(n.accidental > 0 && (n.letter() == 2 || n.letter() == 6)), qPrintable(c.note.name()));
            QVERIFY2(!(n.accidental < 0 && (n.letter() == 0 || n.letter() == 3)), qPrintable(c.note.name()));
        }
        // Every place of the range is asked as the key spells it (C♭ major's C♭2 is
        // no key of the keyboard, the range starts at G3 anyway).
        QCOMPARE(int(inKeySteps.size()), range.highest - range.lowest + 1);
        // Works both ways: with half tones there must be at least one note outside the key, and
        // without them there must be none.
        QCOMPARE(chromatic > 0, halfTones);

        for (int i = 0; i < 300; ++i) {
            const Question q = g.next();
            QCOMPARE(q.key, key);
            // The candidates were checked one by one above, so a drawn question that is one of
            // them has passed the same spelling rules.
            QVERIFY(g.isCandidate(q.notes[0]));
            if (!halfTones)
                QCOMPARE(key.signFor(q.notes[0].spelling()), Sign::None);
        }
    }

    void chordsAreSpeltOneWay_data()
    {
        QTest::addColumn<int>("fifths");
        QTest::addColumn<int>("allowed"); // +1 sharps only, -1 flats only, 0 either (but not both)
        QTest::newRow("C major") << 0 << 0;
        QTest::newRow("G major: no flats") << 1 << 1;
        QTest::newRow("E major") << 4 << 1;
        QTest::newRow("C sharp major") << 7 << 1;
        QTest::newRow("F major: no sharps") << -1 << -1;
        QTest::newRow("D flat major") << -5 << -1;
        QTest::newRow("C flat major") << -7 << -1;
    }
    void chordsAreSpeltOneWay()
    {
        QFETCH(int, fifths);
        QFETCH(int, allowed);
        // Both layouts run because the rule concerns the whole chord: on a grand staff the signs
        // must agree across the two staves too.
        for (StaffChoice staff : {StaffChoice::MainWindowClef, StaffChoice::Grand}) {
            ExerciseSettings s = settingsFor(staff, RangePreset::Advanced);
            s.chords = true;
            s.halfTones = true;
            s.reading.key = KeySignature(fifths);
            SeededRandom random(17);
            QuestionGenerator g(s, random);
            int sharpChords = 0, flatChords = 0;
            for (int i = 0; i < 1500; ++i) {
                const Question q = g.next();
                QVERIFY(q.isChord());
                const std::set<int> d = directions(q);
                QVERIFY2(d.size() <= 1, qPrintable(q.name()));
                // An empty set means a chord of naturals, which fits any key; it has to be skipped
                // because begin() of an empty set must not be read.
                if (allowed != 0 && !d.empty())
                    QCOMPARE(*d.begin(), allowed);
                sharpChords += d.contains(1);
                flatChords += d.contains(-1);
                for (std::size_t k = 0; k < q.notes.size(); ++k) {
                    QVERIFY(g.isCandidate(q.notes[k]));
                    // Two steps are a third, so no two notes of a chord stand on neighbouring
                    // places or share one. The difference is signed, so this also requires the
                    // notes to run from low to high.
                    if (k > 0)
                        QVERIFY(q.notes[k].step - q.notes[k - 1].step >= 2);
                }
            }
            // In C major both kinds come, each chord on its own.
            if (allowed == 0)
                QVERIFY(sharpChords > 100 && flatChords > 100);
        }
    }

    void alternatingClefChangesEveryQuestion_data()
    {
        QTest::addColumn<bool>("startOnBass");
        QTest::newRow("from the treble clef") << false;
        QTest::newRow("from the bass clef") << true;
    }
    void alternatingClefChangesEveryQuestion()
    {
        QFETCH(bool, startOnBass);
        ExerciseSettings s =
            settingsFor(StaffChoice::Alternating, RangePreset::Beginner, startOnBass ? Clef::Bass : Clef::Treble);
        SeededRandom random(5);
        QuestionGenerator g(s, random);
        // The first question must use the main window's clef; the clef is then flipped after every
        // question, so starting on the treble the even rounds are treble and the odd ones bass.
        Clef expected = s.clef;
        for (int i = 0; i < 40; ++i) {
            const Question q = g.next();
            QCOMPARE(q.clef, expected);
            QVERIFY(!q.grandStaff);
            // Each clef asks its own range: F3–C4 on the bass staff, C4–G4 on the treble.
            QVERIFY(PresetRange(RangePreset::Beginner, q.clef).contains(q.notes[0].step));
            expected = expected == Clef::Treble ? Clef::Bass : Clef::Treble;
        }
    }

    void grandStaffPutsMiddleCOnEitherStaff()
    {
        ExerciseSettings s = settingsFor(StaffChoice::Grand, RangePreset::Beginner);
        SeededRandom random(8);
        QuestionGenerator g(s, random);
        std::map<bool, int> middleC; // on treble? -> times
        std::set<Clef> staves;
        for (int i = 0; i < 600; ++i) {
            const Question q = g.next();
            QVERIFY(q.grandStaff);
            const StaffNote n = q.notes[0];
            staves.insert(q.staffOf(n));
            // Middle C is the one note of this range that may stand on either staff, so it is only
            // counted. The others must follow their side: B3 on the bass staff, D4 on the treble.
            if (n == N("C4"))
                ++middleC[q.staffOf(n) == Clef::Treble];
            else
                QCOMPARE(q.staffOf(n), n.step > N("C4").step ? Clef::Treble : Clef::Bass);
        }
        QCOMPARE(staves.size(), std::size_t(2));
        // Reading a missing map entry creates it with 0, so a staff that never got middle C fails
        // this check.
        QVERIFY(middleC[true] > 10 && middleC[false] > 10);

        // In a chord, middle C goes with the notes on one side of it.
        ExerciseSettings chords = s;
        chords.chords = true;
        SeededRandom chordRandom(9);
        QuestionGenerator cg(chords, chordRandom);
        for (int i = 0; i < 400; ++i) {
            const Question q = cg.next();
            bool above = false, below = false, hasC = false;
            for (const StaffNote &n : q.notes) {
                above |= n.step > N("C4").step;
                below |= n.step < N("C4").step;
                hasC |= n == N("C4");
            }
            // Checked only when the other notes are all on one side. C4 with E4 and G4 has above
            // true and below false, so middle C must be on the treble staff; with A3 alone it must
            // be on the bass. With notes on both sides either staff is accepted.
            if (hasC && above != below)
                QCOMPARE(q.middleCOnTreble, above);
        }
    }

    void randomKeyChangesWithTheQuestions()
    {
        ExerciseSettings s = settingsFor(StaffChoice::MainWindowClef, RangePreset::Elementary);
        s.reading.randomKey = true;
        SeededRandom random(12);
        QuestionGenerator g(s, random);
        std::set<int> keys;
        for (int i = 0; i < 600; ++i) {
            const Question q = g.next();
            keys.insert(q.key.fifths());
            // The note is checked against the key its own question carries, since that key differs
            // from one question to the next.
            QVERIFY(q.key.belongs(q.notes[0].spelling()));
            // Asked right after next(), before another question with another key is drawn.
            QVERIFY(g.isCandidate(q.notes[0]));
        }
        // All 15 keys from seven flats to seven sharps have to turn up within the 600 questions.
        QCOMPARE(keys.size(), std::size_t(15));
    }

    void settingsSurviveARestart()
    {
        // Declared before the stores, so it is destroyed after them and the folder still exists
        // while they are in use.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        ReadingSettings chosen;
        chosen.range = RangePreset::Custom;
        chosen.custom = NoteRange{N("A2").step, N("E4").step};
        chosen.key = KeySignature(-6);
        chosen.staff = StaffChoice::Grand;
        chosen.names = NameStyle::Numbered;
        chosen.fadeNames = true;
        {
            // The inner block ends this store before the next one opens the same path, which
            // stands for closing and starting the program again.
            QSettingsStore store(path);
            QCOMPARE(LoadReadingSettings(store), ReadingSettings{}); // nothing stored yet: defaults
            SaveReadingSettings(store, chosen);
        }
        QSettingsStore again(path);
        QCOMPARE(LoadReadingSettings(again), chosen);

        ReadingSettings random;
        random.randomKey = true;
        random.names = NameStyle::None;
        // Written over the first set in the same file, so this also checks that the earlier
        // choices, such as the custom range and the grand staff, are replaced and do not mix with
        // the new ones.
        SaveReadingSettings(again, random);
        QCOMPARE(LoadReadingSettings(QSettingsStore(path)), random);
    }

    void unreadableSettingsKeepTheirDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("unknown range") << "reading/range"
                                       << "expert";
        QTest::newRow("key beyond seven sharps") << "reading/key"
                                                 << "8";
        QTest::newRow("key beyond seven flats") << "reading/key"
                                                << "-8";
        QTest::newRow("key not a number") << "reading/key"
                                          << "G";
        // A bound must be a white key because ranges are kept as bare steps. In the stored text
        // the sign stands before the letter, unlike the text given to N().
        QTest::newRow("black key as a bound") << "reading/lowest"
                                              << "#C4";
        QTest::newRow("bound off the keyboard") << "reading/highest"
                                                << "D7";
        // C6 is a good note by itself; it fails only against the stored highest note, C5, so the
        // two bounds have to be judged together.
        QTest::newRow("bounds the wrong way round") << "reading/lowest"
                                                    << "C6";
        QTest::newRow("unknown staff") << "reading/staff"
                                       << "alto";
        QTest::newRow("unknown names") << "reading/names"
                                       << "solfa";
    }
    void unreadableSettingsKeepTheirDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // A stored set of choices with one value spoilt: only that one falls back.
        ReadingSettings chosen;
        chosen.range = RangePreset::Custom;
        chosen.custom = NoteRange{N("C3").step, N("C5").step};
        chosen.key = KeySignature(3);
        chosen.staff = StaffChoice::Alternating;
        chosen.names = NameStyle::FixedDo;
        MemorySettingsStore store;
        SaveReadingSettings(store, chosen);
        // Spoils a single entry after a complete save, so the other entries are known to be
        // readable.
        store.setValue(key, value);
        const ReadingSettings loaded = LoadReadingSettings(store);
        const ReadingSettings defaults;
        QCOMPARE(loaded.range, key == "reading/range" ? defaults.range : chosen.range);
        // The bounds fall back as a pair: one bad bound resets both, because a default low end
        // beside a chosen high end could be a range nobody picked. The preset itself stays Custom.
        QCOMPARE(loaded.custom,
                 (key == "reading/lowest" || key == "reading/highest") ? defaults.custom : chosen.custom);
        QCOMPARE(loaded.key, key == "reading/key" ? defaults.key : chosen.key);
        QCOMPARE(loaded.randomKey, false);
        QCOMPARE(loaded.staff, key == "reading/staff" ? defaults.staff : chosen.staff);
        QCOMPARE(loaded.names, key == "reading/names" ? defaults.names : chosen.names);
    }

    // A note counts in the region of the staff its question wrote it on.
    void reportRegionsFollowEachQuestionsStaff()
    {
        // Builds a right answer to middle C, the note whose region depends wholly on the staff it
        // was written on.
        auto asked = [](Clef clef, bool grand, bool middleCOnTreble) {
            QuestionResult r;
            r.question = Question{{N("C4")}};
            r.question.clef = clef;
            r.question.grandStaff = grand;
            r.question.middleCOnTreble = middleCOnTreble;
            r.right = true;
            return r;
        };
        // The four cases land below, above, above and below. The last two have the same clef and
        // differ only in the middle C flag, so on a grand staff the region cannot come from the
        // question's clef.
        const Report report = BuildReport({asked(Clef::Treble, false, true), asked(Clef::Bass, false, true),
                                           asked(Clef::Treble, true, false), asked(Clef::Treble, true, true)},
                                          60000);
        QCOMPARE(report.areas[Report::LedgerBelow].total, 2); // under the treble staff
        QCOMPARE(report.areas[Report::LedgerAbove].total, 2); // over the bass staff
        QCOMPARE(report.areas[Report::OnStaff].total, 0);
    }

    void dialogTitles()
    {
        ReadingSettings s;
        s.key = KeySignature(1);
        QCOMPARE(KeyChoiceTitle(s), QStringLiteral("G 大调（1♯）"));
        // The key of one sharp is still set, so this shows that the random choice takes precedence
        // in the title.
        s.randomKey = true;
        QCOMPARE(KeyChoiceTitle(s), QStringLiteral("随机"));
        // This choice has no clef of its own; its title comes from the clef passed in.
        QCOMPARE(StaffChoiceTitle(StaffChoice::MainWindowClef, Clef::Bass), QStringLiteral("低音谱号"));
        QCOMPARE(RangePresetTitle(RangePreset::Beginner), QStringLiteral("入门"));
    }
};

// Runs without a GUI application, which is enough because these tests handle only values, text and
// a settings file.
QTEST_GUILESS_MAIN(ReadingTest)
#include "test_reading.moc"
