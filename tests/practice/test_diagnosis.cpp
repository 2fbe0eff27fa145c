// SPDX-License-Identifier: GPL-3.0-or-later
// Why an answer was wrong: the kind of mistake a wrong key shows, which kind
// wins where two explain the same key, the tips, and the sentence training
// shows after a wrong answer.

#include "practice/diagnosis.h"
#include "practice/exercisesession.h"
#include "practice/randomsource.h"
#include "practice/report.h"
#include "practice/timesource.h"

#include "notetext.h"

#include <QTest>

namespace
{

// Checks how a wrong key on a staff note is turned into a kind of mistake, and how that finding
// travels on. Table rows fix the kind for one asked note, one key, a clef and a signature; further
// tests pick the note of a chord that the key explains best, compare whole sentences, count kinds
// in a report and read the finding back from a live training session. Notes are written as text
// such as "F#4" and parsed here, and an answer reaches the diagnosis only as a MIDI number, so its
// spelling is lost on the way.
StaffNote N(const QString &text)
{
    return StaffNote::of(ParsedSpelling(text));
}

// Stands for "no mistake found" in the integer kind column. The kinds are numbered from 0, so -1
// can't be taken for one of them.
constexpr int kRight = -1;

} // namespace

class DiagnosisTest : public QObject
{
    Q_OBJECT

  private slots:
    // Each row gives the asked note, the key struck, whether the staff is bass, the signature in
    // fifths (sharps positive, flats negative) and the kind expected. The rows that two kinds
    // could explain matter most, since they fix which kind wins.
    void kinds_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("answered");
        QTest::addColumn<bool>("bass");
        QTest::addColumn<int>("fifths");
        QTest::addColumn<int>("kind");
        const int step = int(Mistake::StepSlip), octave = int(Mistake::OctaveError),
                  ledger = int(Mistake::LedgerMiscount), clef = int(Mistake::ClefConfusion),
                  key = int(Mistake::KeyForgotten), other = int(Mistake::Other);

        QTest::newRow("right is no mistake") << "F#4"
                                             << "F#4" << false << 1 << kRight;

        QTest::newRow("step: the space above") << "G4"
                                               << "A4" << false << 0 << step;
        QTest::newRow("step: the space below") << "G4"
                                               << "F4" << false << 0 << step;
        QTest::newRow("step on the bass staff") << "D3"
                                                << "C3" << true << 0 << step;
        // In G major the letter below G is F sharp, so key 66 is one step down even though it is a
        // single semitone from 67.
        QTest::newRow("step read in the key") << "G4"
                                              << "F#4" << false << 1 << step;
        // With no signature the step above is plain G, yet F#4 moved up a letter with its sharp
        // kept gives G#4, key 68, and that also counts as a step.
        QTest::newRow("step carrying the note's own sign") << "F#4"
                                                           << "G#4" << false << 0 << step;
        // E sharp would be the key's sign on E, but it is the white key F: the line above.
        QTest::newRow("step to the white key above in A major") << "E5"
                                                                << "F5" << false << 3 << step;
        // C flat is in this signature, but it is the white key B, 71. As in the row above, a sign
        // that lands on a white key is taken as a step, not as a matter of the key.
        QTest::newRow("step to the white key below in G flat major") << "C5"
                                                                     << "B4" << false << -6 << step;

        QTest::newRow("octave above") << "E4"
                                      << "E5" << false << 0 << octave;
        // The distance may be more than one octave: G2 is 43 and G4 is 67, 24 semitones apart.
        QTest::newRow("two octaves above on the bass staff") << "G2"
                                                             << "G4" << true << 0 << octave;
        QTest::newRow("octave below in a key") << "F#5"
                                               << "F#4" << false << 1 << octave;

        // C4 sits on the first ledger line under the treble staff and A3 on the second.
        // Neighbouring lines are two letters apart, so a miscount by one line shows as a third.
        QTest::newRow("ledger: one line too many below") << "C4"
                                                         << "A3" << false << 0 << ledger;
        QTest::newRow("ledger: one line too few below") << "A3"
                                                        << "C4" << false << 0 << ledger;
        QTest::newRow("ledger under the bass staff") << "E2"
                                                     << "C2" << true << 0 << ledger;
        QTest::newRow("ledger over the bass staff") << "C4"
                                                    << "E4" << true << 0 << ledger;
        // Also the letter the bass clef gives that place: the ledger lines win.
        QTest::newRow("ledger beats clef over the treble staff") << "A5"
                                                                 << "C6" << false << 0 << ledger;
        // Threshold: a note hanging outside the staff has no ledger line to miscount.
        QTest::newRow("no ledger line under D4") << "D4"
                                                 << "B3" << false << 0 << other;
        // G5 rests on top of the staff without a ledger line. The bass clef reads that place as
        // B3, and B5 is two octaves from it, so neither the ledger rule nor the clef rule applies.
        QTest::newRow("over the top line, the bass clef's letter two octaves up") << "G5"
                                                                                  << "B5" << false << 0 << other;

        // The bottom line is E4 in the treble clef and G2 in the bass clef. Only that exact pitch,
        // key 43, counts as a clef confusion; the next two rows try G4 and G3 and expect neither
        // to pass.
        QTest::newRow("clef: treble read as bass, exactly") << "E4"
                                                            << "G2" << false << 0 << clef;
        QTest::newRow("the bass clef's letter near the note is not the clef") << "E4"
                                                                              << "G4" << false << 0 << other;
        QTest::newRow("the bass clef's letter an octave off is not the clef") << "E4"
                                                                              << "G3" << false << 0 << other;
        QTest::newRow("clef: bass top line read as treble") << "A3"
                                                            << "F5" << true << 0 << clef;
        QTest::newRow("clef: bass read as treble") << "G2"
                                                   << "E4" << true << 0 << clef;
        // D5's line reads as F3 in the bass clef, and G major sharpens it to F#3, key 54. The next
        // row strikes 53, the bare F, and must not count as the clef.
        QTest::newRow("clef: the key applies to the misread letter") << "D5"
                                                                     << "F#3" << false << 1 << clef;
        QTest::newRow("clef misread without the key is something else") << "D5"
                                                                        << "F3" << false << 1 << other;

        QTest::newRow("key: F natural for G major's F sharp") << "F#4"
                                                              << "F4" << false << 1 << key;
        QTest::newRow("key: B natural for F major's B flat") << "Bb4"
                                                             << "B4" << false << -1 << key;
        // F natural is also E sharp, the step below in F sharp major: the key wins.
        QTest::newRow("key beats step in F sharp major") << "F#4"
                                                         << "F4" << false << 6 << key;
        // B4 is key 71, which is also C flat, the step above B flat in this key. Dropping the flat
        // from the asked letter takes precedence over the step.
        QTest::newRow("key beats step in G flat major") << "Bb4"
                                                        << "B4" << false << -6 << key;
        // The mistake also works the other way: the signature's kind of sign, a sharp, is put on a
        // letter it doesn't cover.
        QTest::newRow("key: a sharp where the signature has none") << "C5"
                                                                   << "C#5" << false << 1 << key;
        QTest::newRow("key: the natural sign ignored") << "F4"
                                                       << "F#4" << false << 1 << key;
        QTest::newRow("no signature, nothing to forget") << "C5"
                                                         << "C#5" << false << 0 << other;
        // F5 is 77 and F#4 is 66, 11 semitones apart. That is no whole octave, and the lost sharp
        // alone would give 65, so two slips together are left unexplained.
        QTest::newRow("key and octave at once") << "F#4"
                                                << "F5" << false << 1 << other;

        QTest::newRow("other") << "E4"
                               << "B4" << false << 0 << other;
    }
    // Diagnose yields no value for the right key, which becomes kRight here so that right and
    // wrong answers share one integer comparison.
    void kinds()
    {
        QFETCH(QString, asked);
        QFETCH(QString, answered);
        QFETCH(bool, bass);
        QFETCH(int, fifths);
        QFETCH(int, kind);
        const auto found =
            Diagnose(N(asked), N(answered).midi(), bass ? Clef::Bass : Clef::Treble, KeySignature(fifths));
        QCOMPARE(found ? int(*found) : kRight, kind);
    }

    // An octave error checked first could hide a clef confusion only if the
    // other clef's reading were the asked pitch in another octave. It never
    // is: the clefs are a third apart in letters, whatever the key or sign.
    void octaveErrorAndClefConfusionNeverMeet()
    {
        for (const KeySignature &key : KeySignature::all()) {
            for (Clef clef : {Clef::Treble, Clef::Bass}) {
                for (int position = kLowestReadablePosition; position <= kHighestReadablePosition; ++position) {
                    for (int accidental : {-1, 0, 1}) {
                        const StaffNote asked = NoteAtPosition(position, clef, accidental);
                        // Tries the same pitch class up to three octaves either way. The asked
                        // pitch itself has to be skipped, since it is the right answer and yields
                        // no mistake.
                        for (int answered = asked.midi() - 36; answered <= asked.midi() + 36; answered += 12) {
                            if (answered == asked.midi())
                                continue;
                            QCOMPARE(Diagnose(asked, answered, clef, key), Mistake::OctaveError);
                        }
                        // The other clef's letter for this place, with any sign at all.
                        const Clef other = clef == Clef::Treble ? Clef::Bass : Clef::Treble;
                        const int readStep = NoteAtPosition(position, other).step;
                        // The closest case still leaves a gap: E sharp against G flat differs by
                        // one semitone. A negative difference does no harm, because in C++ the
                        // remainder of any multiple of 12 is 0 whatever its sign.
                        for (int sign : {-1, 0, 1})
                            QVERIFY((Spelling{readStep, sign}.midi() - asked.midi()) % 12 != 0);
                    }
                }
            }
        }
    }

    // A wrong key is compared with the chord notes still awaited, and the finding must name the
    // note it fits as well as the kind.
    void aChordIsJudgedByTheNoteTheKeyExplainsBest_data()
    {
        QTest::addColumn<QStringList>("pressedBefore");
        QTest::addColumn<QString>("wrongKey");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("kind");
        // C4-E4-G4 on the treble staff.
        QTest::newRow("a step from G4") << QStringList{"C4"} << "A4"
                                        << "G4" << int(Mistake::StepSlip);
        QTest::newRow("E4 an octave up") << QStringList{} << "E5"
                                         << "E4" << int(Mistake::OctaveError);
        // F4 is a step from both E4 and G4. With E4 already struck only C4 and G4 remain, so the
        // finding must point at G4.
        QTest::newRow("pressed notes are not asked any more") << QStringList{"E4"} << "F4"
                                                              << "G4" << int(Mistake::StepSlip);
        QTest::newRow("middle C's ledger line") << QStringList{"E4", "G4"} << "A3"
                                                << "C4" << int(Mistake::LedgerMiscount);
    }
    // The awaited notes come from a real ChordRule fed with the earlier keys, so the test follows
    // the rule's own idea of what is left instead of a hand-written list.
    void aChordIsJudgedByTheNoteTheKeyExplainsBest()
    {
        QFETCH(QStringList, pressedBefore);
        QFETCH(QString, wrongKey);
        QFETCH(QString, note);
        QFETCH(int, kind);
        const Question chord{{N("C4"), N("E4"), N("G4")}};
        // What the chord's rule awaits after the keys pressed before.
        ChordRule rule(chord);
        for (const QString &p : pressedBefore)
            rule.strike(N(p).midi());
        const Finding f = DiagnoseWrongKey(chord, N(wrongKey).midi(), rule.awaited());
        QCOMPARE(f.asked, N(note));
        QCOMPARE(int(f.kind), kind);
        QCOMPARE(f.answeredMidi, N(wrongKey).midi());
    }

    // C4 has one ledger line on either staff, so middleCOnTreble decides which clef is used. Above
    // the bass staff its place reads as A5 in the treble clef; below the treble staff the bass
    // clef would read E2 instead, so A5 explains nothing there.
    void theGrandStaffJudgesEachNoteOnItsOwnStaff()
    {
        // Middle C over the bass staff answered A5: the treble clef's reading of
        // that place. Under the treble staff the same key is nothing of the kind.
        Question q{{N("C4")}};
        q.grandStaff = true;
        q.middleCOnTreble = false;
        QCOMPARE(DiagnoseWrongKey(q, N("A5").midi(), q.notes).kind, Mistake::ClefConfusion);
        q.middleCOnTreble = true;
        QCOMPARE(DiagnoseWrongKey(q, N("A5").midi(), q.notes).kind, Mistake::Other);
    }

    // Whole sentences are compared, so a change to the wording, the punctuation or the way a note
    // is named has to be made here too.
    void sentences_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("answered");
        QTest::addColumn<int>("fifths");
        QTest::addColumn<int>("names");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("ledger lines under the treble staff, by letter")
            << "A3"
            << "F3" << 0 << int(NameStyle::Letters)
            << "谱上是 A3，你按的是 F3。下加线数错了：从中央 C 往下数，每条加线隔一个三度。";
        // Both notes are sol, so the syllables alone couldn't show the mistake; the letter names
        // in brackets carry the octave.
        QTest::newRow("syllables say the octave by letter")
            << "G4"
            << "G5" << 0 << int(NameStyle::FixedDo)
            << "谱上是 sol（G4），你按的是 sol（G5）。音名对了，八度错了：以中央 C 为界，先看它在中央 C "
               "的上方还是下方，再数八度。";
        // In G major F sharp is the seventh degree and F natural its flattened form. Both lie
        // below the tonic G4, hence the combining dot under each 7 (U+0323).
        QTest::newRow("numbered notation in the key, with dots")
            << "F#4"
            << "F4" << 1 << int(NameStyle::Numbered)
            << "谱上是 7\u0323，你按的是 ♭7\u0323。忘了调号：在G 大调（1♯）里，谱上的 F 要弹 F♯。";
        QTest::newRow("no names: the tip alone")
            << "G4"
            << "A4" << 0 << int(NameStyle::None)
            << "差了一步：先看符头是压在线上还是夹在两线之间，再从认得的线一步一步数。";
    }
    // The signature is set on the question before the diagnosis, because both the kind found and
    // the sentence's wording depend on it.
    void sentences()
    {
        QFETCH(QString, asked);
        QFETCH(QString, answered);
        QFETCH(int, fifths);
        QFETCH(int, names);
        QFETCH(QString, sentence);
        Question q{{N(asked)}};
        q.key = KeySignature(fifths);
        const Finding f = DiagnoseWrongKey(q, N(answered).midi(), q.notes);
        QCOMPARE(MistakeSentence(f, q, NameStyle(names)), sentence);
    }

    // Builds a finding for each kind directly, without diagnosing, so kinds that A5 and B5 would
    // not produce are covered too. Sets drop duplicates, so a full count proves that no two kinds
    // share a name or a tip.
    void everyKindHasItsNameAndTip()
    {
        Question q{{N("A5")}};
        QSet<QString> names, tips;
        for (int k = 0; k < kMistakeKinds; ++k) {
            const Finding f{Mistake(k), q.notes[0], N("B5").midi()};
            names << MistakeName(Mistake(k));
            tips << MistakeTip(f, q);
        }
        QCOMPARE(names.size(), kMistakeKinds);
        QCOMPARE(tips.size(), kMistakeKinds);
        QVERIFY(names.contains(QStringLiteral("其他")));
    }

    // Feeds hand-made results to the report and checks the counts, their order and the sentence in
    // the evaluation.
    void theReportCountsMistakesByKind()
    {
        // Makes a result for a single note struck after 1000 ms. The mistake is filled in only
        // when the key is wrong, so a right answer adds nothing to the counts.
        auto answer = [](const char *asked, const char *pressed) {
            QuestionResult r;
            r.question = Question{{N(QString::fromLatin1(asked))}};
            r.responseMs = 1000;
            const int key = N(QString::fromLatin1(pressed)).midi();
            r.right = key == r.question.notes[0].midi();
            r.struck = {{key, 1000}};
            if (!r.right)
                r.mistake = DiagnoseWrongKey(r.question, key, r.question.notes);
            return r;
        };
        // In order: three ledger miscounts (C6 to E6 is the second line taken for the third), one
        // octave error, one step and one right answer.
        std::vector<QuestionResult> rs{answer("C4", "A3"), answer("A3", "C4"), answer("C6", "E6"),
                                       answer("E4", "E5"), answer("G4", "A4"), answer("G4", "G4")};
        // Timed out with no key struck and no mistake set, so it must not turn up under any kind,
        // not even Other.
        QuestionResult late;
        late.question = Question{{N("D4")}};
        late.timedOut = true;
        rs.push_back(late);

        const Report r = BuildReport(rs, 60000);
        QCOMPARE(r.mistakes[int(Mistake::LedgerMiscount)], 3);
        QCOMPARE(r.mistakes[int(Mistake::OctaveError)], 1);
        QCOMPARE(r.mistakes[int(Mistake::StepSlip)], 1);
        QCOMPARE(r.mistakes[int(Mistake::Other)], 0); // the late answer pressed nothing
        // Most first; equal counts keep the order of the kinds.
        const std::vector<std::pair<Mistake, int>> common{
            {Mistake::LedgerMiscount, 3}, {Mistake::OctaveError, 1}, {Mistake::StepSlip, 1}};
        // Kinds that never occurred are left out of the list, not given with a count of 0.
        QCOMPARE(r.commonMistakes, common);
        QVERIFY2(r.evaluation.contains(QStringLiteral("最常见的错误是“加线数错”（3次）")), qPrintable(r.evaluation));

        // With no mistakes the list is empty and the evaluation must drop its sentence about the
        // most common one.
        const Report clean = BuildReport({answer("G4", "G4")}, 60000);
        QVERIFY(clean.commonMistakes.empty());
        QVERIFY(!clean.evaluation.contains(QStringLiteral("最常见的错误")));
    }

    // Runs a session on a manual clock, so time passes only where the test advances it. The asked
    // note is read from the session, which keeps the test independent of what the seeded random
    // source picks.
    void theSessionKeepsWhatAWrongKeyShowed()
    {
        ManualTimeSource clock;
        SeededRandom random(4);
        ExerciseSettings s;
        TrainingSession t(s, random, clock);
        t.start();
        const StaffNote asked = t.question().notes[0];
        // Twelve semitones up is the same letter an octave higher, which is an octave error for
        // any note the session may ask.
        t.press(asked.midi() + 12);
        QVERIFY(t.last()->mistake);
        QCOMPARE(t.last()->mistake->kind, Mistake::OctaveError);
        QCOMPARE(t.last()->mistake->asked, asked);

        // A question that runs out of time was not answered: nothing to diagnose.
        clock.advance(TrainingSession::kWrongPauseMs);
        // Polled once the pause after a wrong answer has run, before the time limit is read, so
        // that the limit belongs to the question now open.
        t.poll();
        clock.advance(t.questionLimitMs());
        // Running out of time is reported by the same Answered event as a key press; only timedOut
        // and the absent mistake tell them apart.
        QCOMPARE(t.poll(), ExerciseSession::Event::Answered);
        QVERIFY(t.last()->timedOut);
        QVERIFY(!t.last()->mistake);
    }
};

// Runs the tests with a core application only, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(DiagnosisTest)
#include "test_diagnosis.moc"
