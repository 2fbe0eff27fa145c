// SPDX-License-Identifier: GPL-3.0-or-later
// Question drawing, answers, pacing, weighting and the report card's figures
// of intensive training and the comprehensive test, without any window.

#include "practice/exercise.h"
#include "practice/exercisesession.h"
#include "practice/randomsource.h"
#include "practice/report.h"
#include "practice/staffnote.h"
#include "practice/timesource.h"

#include "notes/notetable.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <set>

namespace
{

StaffNote N(const char *text)
{
    // "F#4", "Bb3", "C4"
    const char letter = text[0];
    int accidental = 0;
    int i = 1;
    if (text[1] == '#') {
        accidental = 1;
        ++i;
    } else if (text[1] == 'b') {
        accidental = -1;
        ++i;
    }
    return StaffNote::of(letter, text[i] - '0', accidental);
}

Question Q(std::initializer_list<const char *> notes)
{
    Question q;
    for (const char *n : notes)
        q.notes.push_back(N(n));
    return q;
}

QuestionResult result(const Question &q, bool right, std::int64_t ms, std::initializer_list<const char *> pressed = {})
{
    QuestionResult r;
    r.question = q;
    r.right = right;
    r.responseMs = ms;
    std::set<int> keys = right ? q.keys() : std::set<int>{};
    for (const char *p : pressed)
        keys.insert(N(p).midi());
    r.struck = StrikesOfKeys(q, keys, ms);
    return r;
}

// Always the lowest value: a question drawn from it comes out the same every time.
struct StuckRandom final : RandomSource {
    void reseed() override {}
    int uniform(int lo, int) override { return lo; }
};

} // namespace

class ExerciseLogicTest : public QObject
{
    Q_OBJECT
    NoteTable table;

    int midiOfKey(const QString &keyName) { return table.MidiNoteOfKey(keyName).value_or(-1); }

  private slots:
    void initTestCase() { table.BuildNoteTable(); }

    void staffPositions_data()
    {
        QTest::addColumn<bool>("bass");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("ledgerLines");
        // The bass staff's five lines, then its ledger notes.
        QTest::newRow("bass G2 bottom line") << true << "G2" << 0 << 0;
        QTest::newRow("bass B2 line 2") << true << "B2" << 2 << 0;
        QTest::newRow("bass D3 middle line") << true << "D3" << 4 << 0;
        QTest::newRow("bass F3 line 4") << true << "F3" << 6 << 0;
        QTest::newRow("bass A3 top line") << true << "A3" << 8 << 0;
        QTest::newRow("bass F2 hangs below") << true << "F2" << -1 << 0;
        QTest::newRow("bass E2 one below") << true << "E2" << -2 << -1;
        QTest::newRow("bass C2 two below") << true << "C2" << -4 << -2;
        QTest::newRow("bass B3 above staff") << true << "B3" << 9 << 0;
        QTest::newRow("bass C4 one above") << true << "C4" << 10 << 1;
        QTest::newRow("bass E4 two above") << true << "E4" << 12 << 2;
        QTest::newRow("bass A4 over three") << true << "A4" << 15 << 3;
        QTest::newRow("treble E4 bottom line") << false << "E4" << 0 << 0;
        QTest::newRow("treble F5 top line") << false << "F5" << 8 << 0;
        QTest::newRow("treble C4 one below") << false << "C4" << -2 << -1;
        QTest::newRow("treble E3 under three") << false << "E3" << -7 << -3;
        QTest::newRow("treble A5 one above") << false << "A5" << 10 << 1;
        QTest::newRow("treble F6 over three") << false << "F6" << 15 << 3;
    }
    void staffPositions()
    {
        QFETCH(bool, bass);
        QFETCH(QString, note);
        QFETCH(int, position);
        QFETCH(int, ledgerLines);
        const StaffNote n = N(note.toLatin1().constData());
        const int p = StaffPosition(n, bass ? Clef::Bass : Clef::Treble);
        QCOMPARE(p, position);
        QCOMPARE(LedgerLinesFor(p), ledgerLines);
        QCOMPARE(NoteAtPosition(p, bass ? Clef::Bass : Clef::Treble), n);
    }

    void accidentalsSoundOnBlackKeys_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("sharp") << "F#4"
                               << "F♯4"
                               << "#F4";
        QTest::newRow("flat is the black key below's name") << "Bb3"
                                                            << "B♭3"
                                                            << "#A3";
        QTest::newRow("lowest flat") << "Db2"
                                     << "D♭2"
                                     << "#C2";
        QTest::newRow("natural") << "C7"
                                 << "C7"
                                 << "C7";
    }
    void accidentalsSoundOnBlackKeys()
    {
        QFETCH(QString, note);
        QFETCH(QString, name);
        QFETCH(QString, key);
        const StaffNote n = N(note.toLatin1().constData());
        QCOMPARE(n.name(), name);
        QCOMPARE(n.keyName(), key);
        // The key of that name on the keyboard sounds the written note.
        QCOMPARE(midiOfKey(key), n.midi());
        Question q{{n}};
        ChordRule check(q);
        QCOMPARE(check.strike(midiOfKey(key)), AnswerRule::State::Right);
    }

    // Without settings of their own, the exercises ask the 中级 range: up to
    // two ledger lines either side, within the keyboard.
    void defaultRangeStaysWithinKeyboardAndTwoLedgerLines_data()
    {
        QTest::addColumn<bool>("bass");
        QTest::addColumn<bool>("halfTones");
        QTest::addColumn<QString>("lowest");
        QTest::addColumn<QString>("highest");
        QTest::newRow("treble naturals") << false << false << "G3"
                                         << "D6";
        QTest::newRow("treble half tones") << false << true << "Gb3"
                                           << "D#6";
        QTest::newRow("bass stops at the keyboard's C2") << true << false << "C2"
                                                         << "F4";
        QTest::newRow("bass half tones") << true << true << "C2"
                                         << "F#4";
    }
    void defaultRangeStaysWithinKeyboardAndTwoLedgerLines()
    {
        QFETCH(bool, bass);
        QFETCH(bool, halfTones);
        QFETCH(QString, lowest);
        QFETCH(QString, highest);
        ExerciseSettings s;
        s.clef = bass ? Clef::Bass : Clef::Treble;
        s.halfTones = halfTones;
        SeededRandom random(7);
        QuestionGenerator generator(s, random);
        int lo = 999, hi = 0, accidentals = 0;
        for (const auto &c : generator.candidates()) {
            const int p = StaffPosition(c.note, s.clef);
            QVERIFY(std::abs(LedgerLinesFor(p)) <= 2);
            // Every candidate is a key of the keyboard.
            QCOMPARE(midiOfKey(c.note.keyName()), c.note.midi());
            lo = std::min(lo, c.note.midi());
            hi = std::max(hi, c.note.midi());
            if (c.note.accidental) {
                ++accidentals;
                // No E♯, B♯, C♭ or F♭: every accidental is a black key.
                QVERIFY(c.note.keyName().startsWith(QLatin1Char('#')));
            }
        }
        QCOMPARE(lo, N(lowest.toLatin1().constData()).midi());
        QCOMPARE(hi, N(highest.toLatin1().constData()).midi());
        QCOMPARE(accidentals > 0, halfTones);

        // About a third of the drawn notes carry an accidental with half tones on.
        int drawnAccidentals = 0;
        for (int i = 0; i < 3000; ++i) {
            const Question q = generator.next();
            QCOMPARE(int(q.notes.size()), 1);
            QVERIFY(generator.isCandidate(q.notes[0]));
            drawnAccidentals += q.hasAccidental();
        }
        if (halfTones)
            QVERIFY2(drawnAccidentals > 700 && drawnAccidentals < 1400, qPrintable(QString::number(drawnAccidentals)));
        else
            QCOMPARE(drawnAccidentals, 0);
    }

    void chordsAreStackedWithinRange()
    {
        for (Clef clef : {Clef::Treble, Clef::Bass}) {
            ExerciseSettings s;
            s.clef = clef;
            s.chords = true;
            s.halfTones = true;
            SeededRandom random(11);
            QuestionGenerator generator(s, random);
            std::map<int, int> sizes;
            for (int i = 0; i < 2000; ++i) {
                const Question q = generator.next();
                ++sizes[int(q.notes.size())];
                QVERIFY(q.isChord());
                QCOMPARE(q.keys().size(), q.notes.size()); // distinct keys
                for (std::size_t k = 0; k < q.notes.size(); ++k) {
                    QVERIFY(generator.isCandidate(q.notes[k]));
                    // No seconds: each head has its own line or space, lowest first.
                    if (k > 0)
                        QVERIFY(StaffPosition(q.notes[k], clef) - StaffPosition(q.notes[k - 1], clef) >= 2);
                }
            }
            QVERIFY(sizes[2] > 500);
            QVERIFY(sizes[3] > 500);
            QCOMPARE(sizes[2] + sizes[3], 2000);
        }
    }

    // A question that looks like the last one would leave the learner waiting
    // for a question that already came.
    void neverTheSameQuestionTwiceInARow_data()
    {
        QTest::addColumn<bool>("bass");
        QTest::addColumn<bool>("chords");
        QTest::addColumn<bool>("halfTones");
        QTest::addColumn<bool>("stuck");    // a random source that always gives its lowest value
        QTest::addColumn<bool>("weighted"); // one note weighted far over the rest
        QTest::newRow("treble notes") << false << false << false << false << false;
        QTest::newRow("bass notes with half tones") << true << false << true << false << false;
        QTest::newRow("one heavily missed note") << false << false << false << false << true;
        QTest::newRow("treble chords") << false << true << false << false << false;
        QTest::newRow("bass chords with half tones") << true << true << true << false << false;
        QTest::newRow("chords around a missed note") << false << true << true << false << true;
        QTest::newRow("stuck random, notes") << false << false << false << true << false;
        QTest::newRow("stuck random, chords") << false << true << true << true << false;
    }
    void neverTheSameQuestionTwiceInARow()
    {
        QFETCH(bool, bass);
        QFETCH(bool, chords);
        QFETCH(bool, halfTones);
        QFETCH(bool, stuck);
        QFETCH(bool, weighted);
        ExerciseSettings s;
        s.clef = bass ? Clef::Bass : Clef::Treble;
        s.chords = chords;
        s.halfTones = halfTones;
        SeededRandom seeded(5);
        StuckRandom stuckRandom;
        RandomSource &random = stuck ? static_cast<RandomSource &>(stuckRandom) : seeded;
        QuestionGenerator generator(s, random);
        MissWeights weights;
        const StaffNote weak = generator.candidates().front().note;
        for (int i = 0; i < 3 && weighted; ++i)
            weights.record(weak, MissWeights::Outcome::Missed);

        std::set<QString> seen;
        int withWeak = 0;
        Question previous = generator.next(&weights);
        for (int i = 0; i < 2000; ++i) {
            const Question q = generator.next(&weights);
            QVERIFY2(q.notes != previous.notes, qPrintable(QStringLiteral("%1 twice at %2").arg(q.name()).arg(i)));
            QCOMPARE(q.isChord(), chords);
            for (const StaffNote &n : q.notes)
                QVERIFY(generator.isCandidate(n));
            seen.insert(q.name());
            withWeak += std::find(q.notes.begin(), q.notes.end(), weak) != q.notes.end();
            previous = q;
        }
        // A fair draw still ranges over the whole staff, and the weights keep
        // their say: the missed note comes several times as often as its share
        // of one in about twenty.
        if (!stuck)
            QVERIFY2(seen.size() > 15, qPrintable(QString::number(seen.size())));
        if (weighted)
            QVERIFY2(withWeak > 300, qPrintable(QString::number(withWeak)));
    }

    void chordAnswers_data()
    {
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<int>("state");
        // What the rule still awaits: for a wrong answer, what it awaited when the stray key came.
        QTest::addColumn<QString>("awaited");
        using S = AnswerRule::State;
        QTest::newRow("in order") << QStringList{"C4", "E4", "G4"} << int(S::Right) << "";
        QTest::newRow("any order") << QStringList{"G4", "C4", "E4"} << int(S::Right) << "";
        QTest::newRow("a repeated key is harmless") << QStringList{"E4", "E4", "G4", "C4"} << int(S::Right) << "";
        QTest::newRow("not all yet") << QStringList{"C4", "G4"} << int(S::Open) << "E4";
        QTest::newRow("nothing yet") << QStringList{} << int(S::Open) << "C4-E4-G4";
        QTest::newRow("stray key") << QStringList{"C4", "F4"} << int(S::Wrong) << "E4-G4";
        QTest::newRow("stray first") << QStringList{"F4", "C4"} << int(S::Wrong) << "C4-E4-G4";
        QTest::newRow("stray after complete stays right") << QStringList{"C4", "E4", "G4", "A4"} << int(S::Right) << "";
        QTest::newRow("black key beside") << QStringList{"C4", "#D4"} << int(S::Wrong) << "E4-G4";
    }
    void chordAnswers()
    {
        QFETCH(QStringList, presses);
        QFETCH(int, state);
        QFETCH(QString, awaited);
        ChordRule rule(Q({"C4", "E4", "G4"}));
        for (const QString &key : presses)
            rule.strike(midiOfKey(key));
        QCOMPARE(int(rule.state()), state);
        Question rest;
        rest.notes = rule.awaited();
        QCOMPARE(rest.notes.empty() ? QString() : rest.name(), awaited);
    }

    void singleNoteIsDecidedByTheFirstKey()
    {
        ChordRule wrong(Q({"D4"}));
        QCOMPARE(wrong.strike(midiOfKey("E4")), AnswerRule::State::Wrong);
        QCOMPARE(wrong.strike(midiOfKey("D4")), AnswerRule::State::Wrong);
        ChordRule right(Q({"D4"}));
        QCOMPARE(right.strike(midiOfKey("D4")), AnswerRule::State::Right);
    }

    void pacing_data()
    {
        QTest::addColumn<QString>("answers"); // r = right in time, w = wrong or late
        QTest::addColumn<int>("limitMs");
        QTest::newRow("start") << "" << 5000;
        QTest::newRow("one right") << "r" << 4500;
        QTest::newRow("two right") << "rr" << 4050;
        QTest::newRow("one wrong") << "w" << 6000;
        QTest::newRow("two wrong") << "ww" << 7200;
        QTest::newRow("ceiling") << "www" << 8000;
        QTest::newRow("stays at ceiling") << "wwwwwwww" << 8000;
        QTest::newRow("down from ceiling") << "wwwr" << 7200;
        QTest::newRow("floor") << QString(40, QLatin1Char('r')) << 800;
        QTest::newRow("up from floor") << QString(40, QLatin1Char('r')) + "w" << 960;
        QTest::newRow("wrong then right") << "wr" << 5400;
    }
    void pacing()
    {
        QFETCH(QString, answers);
        QFETCH(int, limitMs);
        Pacer pacer;
        for (QChar c : answers)
            c == QLatin1Char('r') ? pacer.rightInTime() : pacer.wrongOrLate();
        QCOMPARE(pacer.limitMs(), limitMs);
    }

    void missedNoteIsAskedMoreOftenUntilAnsweredQuickly()
    {
        ExerciseSettings s;
        const StaffNote weak = N("A3");
        auto share = [&](const MissWeights &w) {
            SeededRandom random(42);
            QuestionGenerator g(s, random);
            int hits = 0;
            for (int i = 0; i < 6000; ++i)
                hits += g.next(&w).notes[0] == weak;
            return hits;
        };
        MissWeights fresh;
        const int before = share(fresh);

        MissWeights missed;
        missed.record(weak, MissWeights::Outcome::Missed);
        missed.record(weak, MissWeights::Outcome::Missed);
        const int after = share(missed);
        // 19 equal notes: one in 19 before; with a 7-fold weight about one in four.
        QVERIFY2(before > 150 && before < 380, qPrintable(QString::number(before)));
        QVERIFY2(after > 4 * before, qPrintable(QStringLiteral("%1 vs %2").arg(after).arg(before)));

        // A slow right answer keeps it weighted; a quick one clears it.
        missed.record(weak, MissWeights::Outcome::Slow);
        QCOMPARE(missed.multiplier(weak), 1 + MissWeights::kMaxPenalty);
        missed.record(weak, MissWeights::Outcome::Quick);
        QCOMPARE(missed.multiplier(weak), 1);
        QCOMPARE(share(missed), before);
    }

    void trainingRunsOnTheClock()
    {
        ManualTimeSource clock;
        SeededRandom random(3);
        ExerciseSettings s;
        TrainingSession t(s, random, clock);
        QCOMPARE(t.start(), ExerciseSession::Event::NewQuestion);
        QCOMPARE(t.questionLimitMs(), 5000);

        // Nothing pressed: the limit runs out, the note is missed and the next
        // limit is longer.
        const StaffNote first = t.question().notes[0];
        clock.advance(4999);
        QCOMPARE(t.poll(), ExerciseSession::Event::None);
        clock.advance(1);
        QCOMPARE(t.poll(), ExerciseSession::Event::Answered);
        QVERIFY(t.last()->timedOut);
        QVERIFY(!t.last()->right);
        QCOMPARE(t.pacer().limitMs(), 6000);
        QVERIFY(t.weights().multiplier(first) > 1);

        // Presses during the pause after the cross are not answers.
        QCOMPARE(t.press(t.question().notes[0].midi()), ExerciseSession::Event::None);
        clock.advance(TrainingSession::kWrongPauseMs);
        QCOMPARE(t.poll(), ExerciseSession::Event::NewQuestion);
        QCOMPARE(t.questionLimitMs(), 6000);

        // A quick right answer shortens the limit and counts in the figures.
        clock.advance(1000);
        QCOMPARE(t.press(t.question().notes[0].midi()), ExerciseSession::Event::Answered);
        QVERIFY(t.last()->right);
        QCOMPARE(t.last()->responseMs, 1000);
        QCOMPARE(t.pacer().limitMs(), 5400);
        QCOMPARE(t.questions(), 2);
        QCOMPARE(t.rightCount(), 1);
        QCOMPARE(t.bestStreak(), 1);
        QCOMPARE(t.accuracy(), 0.5);
        // One right note in 7.5 s of training: 8 a minute.
        QCOMPARE(t.notesPerMinute(), 8.0);

        // A right answer that took most of the limit is slow: the note stays weighted.
        clock.advance(TrainingSession::kRightPauseMs);
        QCOMPARE(t.poll(), ExerciseSession::Event::NewQuestion);
        const StaffNote slowNote = t.question().notes[0];
        const int before = t.weights().multiplier(slowNote);
        clock.advance(4000); // limit 5400
        QCOMPARE(t.press(slowNote.midi()), ExerciseSession::Event::Answered);
        QVERIFY(t.last()->right);
        QCOMPARE(t.weights().multiplier(slowNote),
                 std::min(before + MissWeights::kSlowPenalty, 1 + MissWeights::kMaxPenalty));
    }

    void chordNotesPressedBeforeAStrayAreNotPenalised()
    {
        ManualTimeSource clock;
        SeededRandom random(5);
        ExerciseSettings s;
        s.chords = true;
        TrainingSession t(s, random, clock);
        t.start();
        const Question q = t.question();
        const StaffNote pressedNote = q.notes.front();
        t.press(pressedNote.midi());
        // The key just above the chord's top note belongs to no chord note.
        const int stray = q.notes.back().midi() + 1;
        QCOMPARE(t.press(stray), ExerciseSession::Event::Answered);
        QVERIFY(!t.last()->right);
        QCOMPARE(t.weights().multiplier(pressedNote), 1);
        for (std::size_t i = 1; i < q.notes.size(); ++i)
            QCOMPARE(t.weights().multiplier(q.notes[i]), 1 + MissWeights::kMissPenalty);
    }

    // The result keeps every key as it was struck, in order, with its time
    // from the question's showing; a wrong key is diagnosed against the
    // notes the rule still awaited, not against a key already down.
    void aResultKeepsTheKeysAsStruck()
    {
        ManualTimeSource clock;
        SeededRandom random(5);
        ExerciseSettings s;
        s.chords = true;
        TestSession t(s, random, clock);
        t.start();
        const Question q = t.question();
        QVERIFY(q.notes.size() >= 2);
        const int top = q.notes.back().midi();
        const int bottom = q.notes.front().midi();
        clock.advance(300);
        t.press(top);
        clock.advance(200);
        t.press(top); // again: harmless, but kept
        for (std::size_t i = 0; i + 1 < q.notes.size(); ++i) {
            clock.advance(100);
            t.press(q.notes[i].midi());
        }
        QVERIFY(t.last() && t.last()->right);
        const std::vector<Strike> &struck = t.last()->struck;
        QCOMPARE(struck.size(), q.notes.size() + 1);
        QCOMPARE(struck[0], (Strike{top, 300}));
        QCOMPARE(struck[1], (Strike{top, 500}));
        QCOMPARE(struck[2], (Strike{bottom, 600}));
        QCOMPARE(t.last()->pressed(), q.keys());
        QCOMPARE(t.last()->responseMs, struck.back().atMs);

        clock.advance(TestSession::kPauseMs);
        t.poll();
        const Question next = t.question();
        clock.advance(250);
        t.press(next.notes.front().midi());
        // One below the lowest note: the lowest is down, so the key is read
        // against the notes still awaited.
        const int stray = next.notes.front().midi() - 1;
        clock.advance(250);
        QCOMPARE(t.press(stray), ExerciseSession::Event::Answered);
        const QuestionResult &wrong = *t.last();
        QCOMPARE(wrong.struck, (std::vector<Strike>{{next.notes.front().midi(), 250}, {stray, 500}}));
        QVERIFY(wrong.mistake);
        QVERIFY(wrong.mistake->asked != next.notes.front());
        QCOMPARE(wrong.mistake->answeredMidi, stray);
    }

    void countdownEndsTheTest()
    {
        ManualTimeSource clock;
        SeededRandom random(9);
        ExerciseSettings s;
        s.testSeconds = 60;
        TestSession t(s, random, clock);
        t.start();
        QCOMPARE(t.questionLimitMs(), 0); // no limit per question in the test
        QCOMPARE(t.remainingMs(), 60000);
        for (int i = 0; i < 5; ++i) {
            clock.advance(2000);
            QCOMPARE(t.press(t.question().notes[0].midi()), ExerciseSession::Event::Answered);
            clock.advance(TestSession::kPauseMs);
            QCOMPARE(t.poll(), ExerciseSession::Event::NewQuestion);
        }
        QCOMPARE(t.remainingMs(), 60000 - 5 * 2400);
        clock.set(59999);
        QCOMPARE(t.poll(), ExerciseSession::Event::None);
        clock.set(60000);
        QCOMPARE(t.poll(), ExerciseSession::Event::Finished);
        QCOMPARE(t.phase(), ExerciseSession::Phase::Finished);
        // The question open at the end is dropped; presses change nothing.
        QCOMPARE(t.press(t.question().notes[0].midi()), ExerciseSession::Event::None);
        QCOMPARE(t.questions(), 5);
        QCOMPARE(t.elapsedMs(), 60000);
        clock.advance(10000);
        QCOMPARE(t.elapsedMs(), 60000);
    }

    void unlimitedTestRunsUntilFinished()
    {
        ManualTimeSource clock;
        SeededRandom random(9);
        ExerciseSettings s;
        s.testSeconds = 0;
        TestSession t(s, random, clock);
        t.start();
        clock.advance(3 * 3600 * 1000);
        QCOMPARE(t.poll(), ExerciseSession::Event::None);
        QCOMPARE(t.phase(), ExerciseSession::Phase::Asking);
        QCOMPARE(t.finish(), ExerciseSession::Event::Finished);
        QCOMPARE(t.finish(), ExerciseSession::Event::None);
    }

    void figuresAsText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<bool>("countdown");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << false << "0:00";
        QTest::newRow("just under a minute") << qint64(59999) << false << "0:59";
        QTest::newRow("just under a minute, counting down") << qint64(59999) << true << "01:00";
        QTest::newRow("a minute and a moment, counting down") << qint64(60001) << true << "01:01";
        QTest::newRow("an hour") << qint64(3600000) << false << "60:00";
    }
    void figuresAsText()
    {
        QFETCH(qint64, ms);
        QFETCH(bool, countdown);
        QFETCH(QString, text);
        QCOMPARE(countdown ? ClockText(ms, SecondsRounding::Up, true) : ClockText(ms), text);
        QCOMPARE(PercentText(0.874), QStringLiteral("87%"));
        QCOMPARE(PercentText(0.875), QStringLiteral("88%"));
        QCOMPARE(PercentText(1.0), QStringLiteral("100%"));
    }

    void grade_data()
    {
        QTest::addColumn<int>("questions");
        QTest::addColumn<double>("accuracy");
        QTest::addColumn<int>("medianMs");
        QTest::addColumn<int>("grade");
        QTest::newRow("too few answers") << 9 << 1.0 << 500 << int(Grade::NotGraded);
        QTest::newRow("excellent") << 10 << 0.95 << 1500 << int(Grade::Excellent);
        QTest::newRow("accurate but not fast enough for excellent") << 20 << 1.0 << 1501 << int(Grade::Good);
        QTest::newRow("good") << 20 << 0.85 << 2500 << int(Grade::Good);
        QTest::newRow("accurate but slow") << 20 << 0.99 << 4000 << int(Grade::Fair);
        QTest::newRow("fair") << 20 << 0.70 << 900 << int(Grade::Fair);
        QTest::newRow("pass") << 20 << 0.60 << 900 << int(Grade::Pass);
        QTest::newRow("fail") << 20 << 0.59 << 900 << int(Grade::Fail);
        QTest::newRow("just under excellent accuracy") << 20 << 0.94 << 1000 << int(Grade::Good);
        QTest::newRow("just under good accuracy") << 20 << 0.84 << 1000 << int(Grade::Fair);
        QTest::newRow("good accuracy, just too slow") << 20 << 0.90 << 2501 << int(Grade::Fair);
        QTest::newRow("just under fair") << 20 << 0.69 << 900 << int(Grade::Pass);
    }
    void grade()
    {
        QFETCH(int, questions);
        QFETCH(double, accuracy);
        QFETCH(int, medianMs);
        QFETCH(int, grade);
        QCOMPARE(int(GradeFor(questions, accuracy, medianMs)), grade);
    }

    void reportOfAScriptedTest()
    {
        std::vector<QuestionResult> rs;
        // On the staff: four right, one wrong (E4 answered with F4).
        rs.push_back(result(Q({"G4"}), true, 1000));
        rs.push_back(result(Q({"B4"}), true, 1200));
        rs.push_back(result(Q({"D5"}), true, 800));
        rs.push_back(result(Q({"F5"}), true, 1400));
        rs.push_back(result(Q({"E4"}), false, 3000, {"F4"}));
        // Above the staff: C6 missed twice, A5 right.
        rs.push_back(result(Q({"C6"}), false, 4000, {"A5"}));
        rs.push_back(result(Q({"C6"}), false, 2000, {"E6"}));
        rs.push_back(result(Q({"A5"}), true, 2000));
        // Below: A3 and F3 right.
        rs.push_back(result(Q({"A3"}), true, 1600));
        rs.push_back(result(Q({"F3"}), true, 1800));
        // An accidental: F♯4 right.
        rs.push_back(result(Q({"F#4"}), true, 1000));
        // A chord: C4 and E4 pressed, then a stray D4.
        rs.push_back(result(Q({"C4", "E4", "G4"}), false, 3000, {"C4", "E4", "D4"}));

        const Report r = BuildReport(rs, 60000);
        QCOMPARE(r.questions, 12);
        QCOMPARE(r.right, 8);
        QCOMPARE(r.wrong, 4);
        QCOMPARE(qRound(r.accuracy * 1000), 667);
        // Right notes: eight single notes in one minute.
        QCOMPARE(r.notesPerMinute, 8.0);
        // Times sorted: 800 1000 1000 1200 1400 1600 | 1800 2000 2000 3000 3000 4000.
        QCOMPARE(r.medianMs, 1700);
        QCOMPARE(r.grade, Grade::Pass);

        auto tally = [&](Report::Area a) { return std::pair(r.areas[a].right, r.areas[a].total); };
        // Staff: G4 B4 D5 F5 E4 F♯4 from singles, E4 and G4 of the chord.
        QCOMPARE(tally(Report::OnStaff), std::pair(6, 8));
        QCOMPARE(tally(Report::LedgerAbove), std::pair(1, 3));
        // A3 and F3 right; C4 of the chord was pressed.
        QCOMPARE(tally(Report::LedgerBelow), std::pair(3, 3));
        QCOMPARE(tally(Report::Accidentals), std::pair(1, 1));
        QCOMPARE(tally(Report::Chords), std::pair(0, 1));

        QCOMPARE(r.keys.at(N("C6").midi()).total, 2);
        QCOMPARE(r.keys.at(N("C6").midi()).right, 0);
        QCOMPARE(r.keys.at(N("F#4").midi()).right, 1);
        QVERIFY(!r.keys.contains(N("D4").midi())); // the stray key was never asked

        QVERIFY(r.mostMissed.size() >= 3);
        QCOMPARE(r.mostMissed[0].note, N("C6"));
        QCOMPARE(r.mostMissed[0].missed, 2);
        // The evaluation names the strongest and weakest region and the note to practise.
        QVERIFY2(r.evaluation.contains(QStringLiteral("最擅长下加线的音")), qPrintable(r.evaluation));
        QVERIFY2(r.evaluation.contains(QStringLiteral("最薄弱的是上加线的音")), qPrintable(r.evaluation));
        QVERIFY2(r.evaluation.contains(QStringLiteral("C6")), qPrintable(r.evaluation));
    }

    // The notes the comment names with the weakest region were missed in it;
    // when none of the most missed was, they are named apart.
    void theCommentNamesNotesOfItsRegion()
    {
        std::vector<QuestionResult> rs;
        auto add = [&rs](const char *note, int right, int wrong) {
            for (int i = 0; i < right; ++i)
                rs.push_back(result(Q({note}), true, 1000));
            for (int i = 0; i < wrong; ++i)
                rs.push_back(result(Q({note}), false, 1000, {"B5"}));
        };
        // Under the staff C4 is missed three times of three; on it E4 four of ten.
        add("C4", 0, 3);
        add("E4", 6, 4);
        QString comment = BuildReport(rs, 60000).evaluation;
        QVERIFY2(comment.contains(QStringLiteral("多练下加线的音，尤其是 C4。")), qPrintable(comment));
        QVERIFY2(!comment.contains(QStringLiteral("E4")), qPrintable(comment));

        // Five notes on the staff missed twice each crowd out C4, missed once.
        rs.clear();
        add("C4", 2, 1);
        for (const char *n : {"E4", "F4", "G4", "A4", "B4"})
            add(n, 8, 2);
        comment = BuildReport(rs, 60000).evaluation;
        QVERIFY2(comment.contains(QStringLiteral("多练下加线的音；另外常错的音是 ")), qPrintable(comment));
        QVERIFY2(!comment.contains(QStringLiteral("尤其是")), qPrintable(comment));
    }

    void emptyReport()
    {
        const Report r = BuildReport({}, 5000);
        QCOMPARE(r.questions, 0);
        QCOMPARE(r.grade, Grade::NotGraded);
        QCOMPARE(r.notesPerMinute, 0.0);
        QCOMPARE(r.evaluation, QStringLiteral("本次测试没有作答，无法评估。"));
    }
};

QTEST_GUILESS_MAIN(ExerciseLogicTest)
#include "test_exercise_logic.moc"
