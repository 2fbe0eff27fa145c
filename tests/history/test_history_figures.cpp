// SPDX-License-Identifier: GPL-3.0-or-later
// The figures behind the history window's charts, on a small history whose
// numbers are worked out by hand; the CSV export; the weights a training
// starts from; clearing everything.

#include "history/historycsv.h"
#include "historytesting.h"
#include "practice/randomsource.h"
#include "practice/timesource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>

namespace
{

// Eight sessions spread over forty days before "today" (2026-03-10). Each
// answer's day, keys and time are listed; the tests' expectations are summed
// from this table by hand.
struct FixtureAnswer {
    // Counted from the session's start. fill() sets the clock by it, and outside a test the time
    // to the last answer becomes the practice time: 300 here gives 300000 ms for today.
    int secondsAfterStart;
    // Note names joined by hyphens, parsed by Answer(); the bytes are read as UTF-8.
    const char *spelling;
    // MIDI numbers of the keys held down, C4 being 60. They need not belong to the question: a
    // stray key is a valid entry.
    std::set<int> pressed;
    // Stored as given. Answer() does not work it out from the keys, so a new row must keep the two
    // in agreement by hand.
    bool right;
    qint64 responseMs;
    // Zero means the question had no time limit, and then even a long response does not count as
    // slow.
    int limitMs;
};
struct FixtureSession {
    int daysAgo;
    int startHour;
    // Only Test makes fill() end the session with a report; the other modes are finished without
    // one.
    HistoryMode mode;
    std::vector<FixtureAnswer> answers;
};

// Oldest first, so that the clock in fill() runs forward. The position matters too: the test of a
// past report card takes the D-10 session as kFixture[3], so a session put in before it shifts
// that index.
const std::vector<FixtureSession> kFixture = {
    // D-40: two notes missed, A4 2.0 s, B4 2.5 s.
    {40, 9, HistoryMode::Drill, {{10, "A4", {71}, false, 2000, 0}, {20, "B4", {72}, false, 2500, 0}}},
    // D-30 and D-29: either side of the thirty days.
    {30, 9, HistoryMode::Drill, {{10, "A3", {57}, true, 900, 0}}},
    {29, 9, HistoryMode::Drill, {{10, "B3", {59}, true, 900, 0}}},
    // D-10: a test of two right answers, its report says 60 s.
    {10, 15, HistoryMode::Test, {{10, "E4", {64}, true, 1000, 0}, {20, "F4", {65}, true, 1000, 0}}},
    // D-7 and D-6: either side of the seven days.
    {7, 8, HistoryMode::Drill, {{10, "F4", {67}, false, 1000, 0}}},
    {6, 8, HistoryMode::Drill, {{10, "D4", {64}, false, 1000, 0}}},
    // D-1: C4 right, then wrong; two minutes from start to last answer.
    {1, 9, HistoryMode::Drill, {{10, "C4", {60}, true, 800, 0}, {120, "C4", {62}, false, 1200, 0}}},
    // Today: training, five minutes. C4 quick, E4 missed, a chord with only C4
    // down (and a stray A4), G4 right but slow (3.5 s of a 5 s limit).
    {0,
     10,
     HistoryMode::Training,
     {{60, "C4", {60}, true, 1000, 5000},
      {120, "E4", {65}, false, 2000, 5000},
      {180, "C4-E4-G4", {60, 69}, false, 3000, 5000},
      {300, "G4", {67}, true, 3500, 5000}}},
};

// Longer on purpose than the 20 s from the D-10 session's start to its last answer, so that the
// practice time of that day shows which of the two was used.
constexpr qint64 kTestElapsedMs = 60000;

// Counts back in calendar days and then sets the hour, so the local hour is as listed whatever the
// length of the days between. D-10 at 15 gives 2026-02-28 15:00.
QDateTime startOf(const FixtureSession &s)
{
    return QDateTime(TestNoon().date().addDays(-s.daysAgo), QTime(s.startHour, 0));
}

// Builds the results through the same Answer() call as fill(), with the same arguments, so a
// report made from them can be compared with the one the store gives back.
std::vector<QuestionResult> resultsOf(const FixtureSession &s)
{
    std::vector<QuestionResult> results;
    for (const FixtureAnswer &a : s.answers)
        results.push_back(Answer(QString::fromUtf8(a.spelling), a.pressed, a.right, a.responseMs, a.limitMs).result);
    return results;
}

// Writes the whole table into a store that must still be empty, as the expected sums count nothing
// else. The clock drives it: it is set before each beginSession(), because that moment becomes the
// session's start, and again before each answer. At the end it stands at noon on 2026-03-10, after
// today's last answer at 10:05, so the periods asked for later are counted back from that day.
void fill(StoreOnDisk &d)
{
    d.store->open();
    for (const FixtureSession &s : kFixture) {
        d.clock.set(startOf(s));
        const auto handle = d.store->beginSession(s.mode, ExerciseSettings{});
        for (const FixtureAnswer &a : s.answers) {
            d.clock.set(startOf(s).addSecs(a.secondsAfterStart));
            d.store->recordAnswer(handle,
                                  Answer(QString::fromUtf8(a.spelling), a.pressed, a.right, a.responseMs, a.limitMs));
        }
        // A past test is listed only if it was finished with a report, so the mode alone would not
        // be enough for pastTests().
        if (s.mode == HistoryMode::Test) {
            const Report report = BuildReport(resultsOf(s), kTestElapsedMs);
            d.store->finishSession(handle, &report);
        } else {
            d.store->finishSession(handle);
        }
    }
    d.clock.set(TestNoon());
}

using Tallies = QList<QList<int>>; // {midi, right, total}

// Flattens the map into lists that compare as a whole. The map runs in ascending MIDI order, so
// expected lists must be written that way: three right of four on C4 becomes {60, 3, 4}.
Tallies tallies(const std::map<int, Tally> &keys)
{
    Tallies out;
    for (const auto &[midi, t] : keys)
        out.append({midi, t.right, t.total});
    return out;
}

// A file that cannot be opened reads as empty, so a caller that must tell it from an empty file
// has to check that itself.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// fromUtf8() drops a leading byte-order mark, so text read here starts with the first real
// character. A check for the mark has to read the raw bytes.
QString readText(const QString &path)
{
    return QString::fromUtf8(readBytes(path));
}

} // namespace

// The member store is filled once and then shared, so tests may only read from it. A test that
// records, exports or clears makes a StoreOnDisk of its own; writing to the shared one would
// change the sums the other tests expect, depending on the order they run in.
class HistoryFiguresTest : public QObject
{
    Q_OBJECT

    StoreOnDisk d;

  private slots:
    // Qt Test runs this once before the first test, not before each one.
    void initTestCase() { fill(d); }

    // Checks which days are listed and how their time is taken. The practice time runs from the
    // session's start to its last answer, except on D-10, where the report's 60 s count. Today has
    // two right notes, C4 and G4: the C4 held down in the missed chord counts for its key's
    // accuracy but not here.
    void daysOfTheLastThirty()
    {
        // Today is one of the thirty days, so D-29 is the first listed and D-30 is out. Days
        // without answers give no entry at all.
        const std::vector<DayFigures> days = d.store->figures()->days(30);
        // {days ago, answers, right, right notes, practice ms}
        const QList<QList<qint64>> expected = {
            {29, 1, 1, 1, 10000}, {10, 2, 2, 2, kTestElapsedMs}, {7, 1, 0, 0, 10000},
            {6, 1, 0, 0, 10000},  {1, 2, 1, 1, 120000},          {0, 4, 2, 2, 300000},
        };
        QList<QList<qint64>> actual;
        // Days are turned into distances from today, so the rows can be read against the table's
        // daysAgo.
        for (const DayFigures &f : days)
            actual.append({f.day.daysTo(TestNoon().date()), f.answers, f.right, f.rightNotes, f.practiceMs});
        QCOMPARE(actual, expected);
        // Today: 2 of 4 right; two notes in five minutes.
        QCOMPARE(days.back().accuracy(), 0.5);
        QCOMPARE(days.back().notesPerMinute(), 0.4);
        // D-29 has one right note in 10 s, which makes six a minute.
        QCOMPARE(days.front().notesPerMinute(), 6.0);
    }

    // The tallies go by the note asked for, not by the key struck. The stray A4 of today's chord
    // therefore leaves no entry for 69 in the week, and the chord counts once for each of its
    // three notes: C4 right, E4 and G4 missed.
    void keyAccuracyOverAPeriod_data()
    {
        QTest::addColumn<HistoryPeriod>("period");
        QTest::addColumn<Tallies>("expected");
        // C4: right and wrong yesterday, right today and known in the chord.
        const Tallies week = {{60, 3, 4}, {62, 0, 1}, {64, 0, 2}, {67, 1, 2}};
        // D4 is missed on D-6, E4 twice today (alone and in the chord), and G4 is missed in the
        // chord but right alone, hence 1 of 2. If D-7 were let in, an entry for F4 (65) would
        // appear.
        QTest::newRow("seven days: D-6 in, D-7 out") << HistoryPeriod::Week << week;
        QTest::newRow("thirty days: D-29 in, D-30 out")
            << HistoryPeriod::Month << Tallies{{59, 1, 1}, {60, 3, 4}, {62, 0, 1}, {64, 1, 3}, {65, 1, 2}, {67, 1, 2}};
        // Adds A3 from D-30 and the A4 and B4 missed on D-40 to the month's keys; the other
        // tallies stay as they are.
        QTest::newRow("all days") << HistoryPeriod::All
                                  << Tallies{{57, 1, 1}, {59, 1, 1}, {60, 3, 4}, {62, 0, 1}, {64, 1, 3},
                                             {65, 1, 2}, {67, 1, 2}, {69, 0, 1}, {71, 0, 1}};
    }

    void keyAccuracyOverAPeriod()
    {
        QFETCH(HistoryPeriod, period);
        QFETCH(Tallies, expected);
        QCOMPARE(tallies(d.store->figures()->keys(period)), expected);
    }

    // Sorted by accuracy from the lowest, then by the slower average. A chord's time is shared
    // among its notes, so its 3.0 s give 1.0 s each. G4, known once in two, averages (1000 + 3500)
    // / 2 = 2250 ms; C4, known three times in four, averages (800 + 1200 + 1000 + 1000) / 4 = 1000
    // ms.
    void weakestNotes_data()
    {
        QTest::addColumn<HistoryPeriod>("period");
        // An upper bound: asking for ten in a week with four notes gives the four.
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<qint64>>("averageMs");
        // E4 and D4 are never known: the slower E4 (2.0 s alone, 1.0 s as a
        // third of the chord) comes first.
        QTest::newRow("seven days") << HistoryPeriod::Week << 10 << QStringList{"E4", "D4", "G4", "C4"}
                                    << QList<qint64>{1500, 1000, 2250, 1000};
        // Over all days E4 was right once, on D-10, so it no longer ranks with the notes never
        // known. B4, A4 and D4 are left there, from slowest to fastest, and the count cuts the
        // list after them.
        QTest::newRow("all days, three") << HistoryPeriod::All << 3 << QStringList{"B4", "A4", "D4"}
                                         << QList<qint64>{2500, 2000, 1000};
    }

    void weakestNotes()
    {
        QFETCH(HistoryPeriod, period);
        QFETCH(int, count);
        QFETCH(QStringList, names);
        QFETCH(QList<qint64>, averageMs);
        QStringList actualNames;
        QList<qint64> actualMs;
        // The order of the result is part of what is checked, so nothing is sorted here.
        for (const NoteFigures &n : d.store->figures()->weakestNotes(period, count)) {
            actualNames << n.note.name();
            actualMs << n.averageMs();
        }
        QCOMPARE(actualNames, names);
        QCOMPARE(actualMs, averageMs);
    }

    // Compares a stored test in two ways: the short line of the list, and the full report card
    // rebuilt from the file, which must equal the report that BuildReport() gives for the same
    // answers.
    void aPastTestKeepsItsFiguresAndItsReportCard()
    {
        const std::vector<PastTest> tests = d.store->figures()->pastTests();
        QCOMPARE(tests.size(), std::size_t(1));
        const PastTest &t = tests.front();
        QCOMPARE(t.startedAt, QDateTime(QDate(2026, 2, 28), QTime(15, 0)));
        QCOMPARE(t.elapsedMs, kTestElapsedMs);
        QCOMPARE(t.questions, 2);
        QCOMPARE(t.right, 2);
        QCOMPARE(t.accuracy, 1.0);
        // Two right notes in the report's 60 s. Taken from the 20 s to the last answer it would be
        // 6.0.
        QCOMPARE(t.notesPerMinute, 2.0);
        // Two answers are too few for a grade, although both are right; the ten of the next test
        // do get one.
        QCOMPARE(t.grade, Grade::NotGraded);

        const std::optional<Report> card = d.store->figures()->testReport(t.sessionId);
        QVERIFY(card.has_value());
        // Index 3 is the D-10 session, the only test in the table.
        const Report original = BuildReport(resultsOf(kFixture[3]), kTestElapsedMs);
        QCOMPARE(card->questions, original.questions);
        QCOMPARE(card->medianMs, original.medianMs);
        QCOMPARE(card->elapsedMs, original.elapsedMs);
        QCOMPARE(card->evaluation, original.evaluation);
        QCOMPARE(tallies(card->keys), tallies(original.keys));
        // An id with no test report behind it gives an empty optional, not a report full of zeros.
        QVERIFY(!d.store->figures()->testReport(t.sessionId + 1).has_value());
    }

    // The runs are recorded from older to newer and must come back the other way round. The two
    // also differ in settings, so a mix-up between sessions would show.
    void pastTestsNewestFirstWithTheirGrades()
    {
        StoreOnDisk e;
        e.store->open();
        // A graded test of ten quick right answers, a later one of ten
        // misses, and one left before its end (no report: not listed).
        const struct {
            int daysAgo;
            bool right;
            Grade grade;
        } runs[] = {{3, true, Grade::Excellent}, {2, false, Grade::Fail}};
        // These values differ from the defaults, so they can only come back if they were stored
        // with the session. The zero for testSeconds matters most: it must not be read as unset
        // and replaced by the default of 60.
        ExerciseSettings bassChords;
        bassChords.clef = Clef::Bass;
        bassChords.chords = true;
        bassChords.halfTones = true;
        bassChords.testSeconds = 0;
        for (const auto &run : runs) {
            e.clock.set(TestNoon().addDays(-run.daysAgo));
            const auto h = e.store->beginSession(HistoryMode::Test, run.right ? ExerciseSettings{} : bassChords);
            std::vector<QuestionResult> results;
            for (int i = 0; i < 10; ++i) {
                const AnswerRecord a = Answer(QStringLiteral("C4"), {run.right ? 60 : 62}, run.right, 1000);
                e.store->recordAnswer(h, a);
                results.push_back(a.result);
            }
            // The report is built from the same ten results that were recorded. Its grade is
            // checked before it is stored, so a failure further down points to the store and not
            // to the grading.
            const Report report = BuildReport(results, 20000);
            QCOMPARE(report.grade, run.grade);
            e.store->finishSession(h, &report);
        }
        const auto unfinished = e.store->beginSession(HistoryMode::Test, ExerciseSettings{});
        e.store->recordAnswer(unfinished, Answer(QStringLiteral("C4"), {60}, true, 1000));
        // A test ended before its first answer keeps nothing and is not listed.
        const auto empty = e.store->beginSession(HistoryMode::Test, ExerciseSettings{});
        const Report none = BuildReport({}, 5000);
        e.store->finishSession(empty, &none);

        const std::vector<PastTest> tests = e.store->figures()->pastTests();
        QCOMPARE(tests.size(), std::size_t(2));
        // The misses of two days ago come before the right answers of three days ago.
        QCOMPARE(tests[0].grade, Grade::Fail);
        QCOMPARE(tests[1].grade, Grade::Excellent);
        QCOMPARE(tests[0].accuracy, 0.0);
        // Its settings come back for the report card's heading.
        QCOMPARE(tests[0].settings.clef, Clef::Bass);
        QVERIFY(tests[0].settings.chords && tests[0].settings.halfTones);
        QCOMPARE(tests[0].settings.testSeconds, 0);
        QCOMPARE(tests[1].settings.testSeconds, 60);
    }

    // A note's multiplier is one more than the weight replayed for it. E4 ends with a weight of 6
    // and so has 7; G4 has 3 from the chord and 1 for the slow answer, so 5. F4 and A4 were last
    // missed before the seven days and stay at 1, the value of a note with no record.
    void startingWeightsReplayTheLastSevenDays()
    {
        // D-6 D4 missed (+3); D-1 C4 quick then missed (3); today C4 quick
        // (0), E4 missed (3), the chord: C4 down (unchanged), E4 and G4 missed
        // (6, 3), G4 right but slow (4). D-7's F4 miss is too old.
        const MissWeights w = d.store->startingWeights(Clef::Treble);
        const QList<QPair<StaffNote, int>> expected = {
            {StaffNote::of('C', 4), 1}, {StaffNote::of('D', 4), 4}, {StaffNote::of('E', 4), 7},
            {StaffNote::of('F', 4), 1}, {StaffNote::of('G', 4), 5}, {StaffNote::of('A', 4), 1},
        };
        // QVERIFY2 is used so that a failure names the note and the multiplier found.
        for (const auto &[note, multiplier] : expected)
            QVERIFY2(w.multiplier(note) == multiplier,
                     qPrintable(QStringLiteral("%1: %2").arg(note.name()).arg(w.multiplier(note))));

        // The weights must also reach the session that is started with them, not only be worked
        // out.
        SeededRandom random(1);
        ManualTimeSource time;
        TrainingSession training(ExerciseSettings{}, random, time, w);
        QCOMPARE(training.weights().multiplier(StaffNote::of('E', 4)), 7);
    }

    // Four sessions, each with one answer on a note of its own, so every multiplier can be traced
    // to a single cause. A miss that counts raises 1 to 4; anything left out stays at 1.
    void startingWeightsKeepToTheClefLeaveOutListeningAndNeverCallAnUntimedAnswerSlow()
    {
        StoreOnDisk e;
        e.store->open();
        ExerciseSettings bass;
        bass.clef = Clef::Bass;
        const auto listening = e.store->beginSession(HistoryMode::ListeningDrill, ExerciseSettings{});
        e.store->recordAnswer(listening, Answer(QStringLiteral("A4"), {71}, false, 900));
        const auto inBass = e.store->beginSession(HistoryMode::Training, bass);
        // The clef is given twice, in the session's settings and in the answer, so the two records
        // agree.
        e.store->recordAnswer(inBass, Answer(QStringLiteral("C4"), {62}, false, 900, 5000, Clef::Bass));
        const auto inTreble = e.store->beginSession(HistoryMode::Training, ExerciseSettings{});
        e.store->recordAnswer(inTreble, Answer(QStringLiteral("E4"), {65}, false, 900, 5000));
        // The test has no time limit: a right answer after 9 s is not slow.
        const auto test = e.store->beginSession(HistoryMode::Test, ExerciseSettings{});
        e.store->recordAnswer(test, Answer(QStringLiteral("F4"), {65}, true, 9000));

        const MissWeights treble = e.store->startingWeights(Clef::Treble);
        QCOMPARE(treble.multiplier(StaffNote::of('A', 4)), 1);
        QCOMPARE(treble.multiplier(StaffNote::of('C', 4)), 1);
        QCOMPARE(treble.multiplier(StaffNote::of('E', 4)), 4);
        QCOMPARE(treble.multiplier(StaffNote::of('F', 4)), 1);
        const MissWeights bassWeights = e.store->startingWeights(Clef::Bass);
        QCOMPARE(bassWeights.multiplier(StaffNote::of('C', 4)), 4);
        QCOMPARE(bassWeights.multiplier(StaffNote::of('E', 4)), 1);
    }

    // Only a comma, a quote, a line feed or a carriage return puts a field in quotes, and quotes
    // inside it are then doubled. Chinese text stays bare, and an empty field stays empty instead
    // of becoming a pair of quotes.
    void csvFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "C4"
                               << "C4";
        QTest::newRow("Chinese as it is") << "强化训练"
                                          << "强化训练";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("a comma") << "60,64,67"
                                 << "\"60,64,67\"";
        QTest::newRow("quotes doubled") << "他说\"对\""
                                        << "\"他说\"\"对\"\"\"";
        QTest::newRow("a line break") << "一\n二"
                                      << "\"一\n二\"";
        QTest::newRow("a carriage return") << "a\rb"
                                           << "\"a\rb\"";
    }

    void csvFields()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(CsvField(text), field);
    }

    // Compares the whole file with a text written out by hand, so a change to a column, its order
    // or a wording has to be made here too. The answers are chosen to fill or leave empty
    // different columns.
    void exportWritesEveryAnswerAsARow()
    {
        StoreOnDisk e;
        e.store->open();
        ExerciseSettings chords;
        chords.chords = true;
        const auto h = e.store->beginSession(HistoryMode::Training, chords);
        e.clock.set(QDateTime(QDate(2026, 3, 10), QTime(9, 5, 7)));
        // The question keeps its own spelling, B♭3, while the same key struck is named #A3: a key
        // has no spelling, so the export writes it with a sharp.
        e.store->recordAnswer(h, Answer(QStringLiteral("B♭3-D4-F♯4"), {58, 62}, false, 3210, 5000, Clef::Treble,
                                        AnswerSource::MidiKeyboard));
        e.clock.set(QDateTime(QDate(2026, 3, 10), QTime(9, 5, 9)));
        e.store->recordAnswer(h, Answer(QStringLiteral("C4"), {60}, true, 800, 5000));
        // A4 for G4 is one step off, which fills the error column, and the key of two sharps fills
        // the key signature column with D major.
        AnswerRecord slip = Answer(QStringLiteral("G4"), {69}, false, 1000);
        slip.result.question.key = KeySignature(2);
        e.clock.set(QDateTime(QDate(2026, 3, 10), QTime(9, 5, 11)));
        e.store->recordAnswer(e.store->beginSession(HistoryMode::Drill, ExerciseSettings{}), slip);
        // 视奏: a score's note played in 跟拍模式 (its title holds a comma),
        // a generated line's note and a note missed in 跟拍模式.
        const auto sight = e.store->beginSession(HistoryMode::SightReading, ExerciseSettings{});
        AnswerRecord early = Answer(QStringLiteral("D5"), {74}, true, 400);
        // A negative offset is a note played early. At 35 ms it is still marked as on time, so the
        // two columns are set apart from each other.
        early.sight = SightAnswer{.tempo = 72,
                                  .readAhead = 2,
                                  .followed = true,
                                  .offsetMs = -35,
                                  .onTime = true,
                                  .piece = QStringLiteral("小步舞曲, G 大调"),
                                  .bar = QStringLiteral("12a")};
        // Not played to the beat, so both timing columns stay empty, while the zero for notes
        // hidden ahead is written out as a number.
        AnswerRecord generated = Answer(QStringLiteral("E4"), {64}, true, 700);
        generated.sight = SightAnswer{};
        generated.sight->tempo = 60;
        // No key was struck, so the key columns and the offset are empty. The line was followed,
        // though, so the on-time column says no instead of being left blank.
        AnswerRecord missed = Answer(QStringLiteral("F4"), {}, false, 0);
        missed.sight = SightAnswer{};
        missed.sight->tempo = 100;
        missed.sight->readAhead = 1;
        missed.sight->followed = true;
        for (const AnswerRecord &a : {early, generated, missed}) {
            // Advanced before each record, so the three rows fall on 09:05:12, 13 and 14, after
            // the drill's answer at 09:05:11.
            e.clock.advanceMs(1000);
            e.store->recordAnswer(sight, a);
        }

        const QString file = e.dir.filePath(QStringLiteral("答题记录.csv"));
        QString error;
        QVERIFY2(e.store->figures()->exportCsv(file, error), qPrintable(error));
        // Rows end in CRLF, the last one too. A time limit of zero is written as an empty field.
        // Only fields that hold a comma are quoted: the chord's key lists and the piece's title.
        const QString expected = QStringLiteral(
            "时间,模式,练习编号,谱号,题目,题目 MIDI,所按的键,所按的键 MIDI,结果,超时,用时（毫秒）,作答方式,"
            "限时（毫秒）,错误类型,调号,大谱表,速度（拍/分）,提前遮住（音符）,跟拍偏差（毫秒）,跟拍准,乐曲,小节\r\n"
            "2026-03-10 09:05:07,强化训练,1,高音谱号,B♭3-D4-F♯4,\"58,62,66\",\"#A3,D4\",\"58,62\","
            "错,否,3210,MIDI 键盘,5000,,C 大调（无升降号）,否,,,,,,\r\n"
            "2026-03-10 09:05:09,强化训练,1,高音谱号,C4,60,C4,60,对,否,800,鼠标,5000,,C 大调（无升降号）,否,,,,,,\r\n"
            "2026-03-10 09:05:11,基础练习,2,高音谱号,G4,67,A4,69,错,否,1000,鼠标,,差一步（线间看错）,"
            "D 大调（2♯）,否,,,,,,\r\n"
            "2026-03-10 09:05:12,视奏,3,高音谱号,D5,74,D5,74,对,否,400,鼠标,,,C 大调（无升降号）,否,"
            "72,2,-35,是,\"小步舞曲, G 大调\",12a\r\n"
            "2026-03-10 09:05:13,视奏,3,高音谱号,E4,64,E4,64,对,否,700,鼠标,,,C 大调（无升降号）,否,60,0,,,,\r\n"
            "2026-03-10 09:05:14,视奏,3,高音谱号,F4,65,,,错,否,0,鼠标,,,C 大调（无升降号）,否,100,1,,否,,\r\n");
        QCOMPARE(readText(file), expected);
        // UTF-8 with its byte-order mark, so spreadsheet programs read it as such.
        QFile raw(file);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QCOMPARE(raw.read(3), QByteArray("\xEF\xBB\xBF"));
    }

    void exportedTimesFollowTheClockChange()
    {
        // The tests run in Berlin time (see the build file): on 2026-03-29 the
        // clocks go from 01:59:59 CET straight to 03:00:00 CEST.
        StoreOnDisk e;
        e.store->open();
        const auto h = e.store->beginSession(HistoryMode::Drill, ExerciseSettings{});
        // The first two instants are one second apart across the jump forward. The last two do the
        // same in October, when local time falls back from 02:59:59 to 02:00:00, so the later
        // answer carries the earlier time. The rows must still stand in the order recorded.
        for (const char *utc :
             {"2026-03-29T00:59:59Z", "2026-03-29T01:00:00Z", "2026-10-25T00:59:59Z", "2026-10-25T01:00:00Z"}) {
            e.clock.set(QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate));
            e.store->recordAnswer(h, Answer(QStringLiteral("C4"), {60}, true, 800));
        }
        const QString file = e.dir.filePath(QStringLiteral("dst.csv"));
        QString error;
        QVERIFY2(e.store->figures()->exportCsv(file, error), qPrintable(error));
        QStringList times;
        // Drops the heading row, then takes what stands before the first comma; the time is the
        // first column and holds no comma itself.
        for (const QString &line : readText(file).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1))
            times << line.section(QLatin1Char(','), 0, 0);
        QCOMPARE(times, (QStringList{"2026-03-29 01:59:59", "2026-03-29 03:00:00", "2026-10-25 02:59:59",
                                     "2026-10-25 02:00:00"}));
    }

    void exportToAPlaceThatCannotBeWrittenSaysWhy()
    {
        StoreOnDisk e;
        e.store->open();
        // A regular file stands where the path needs a folder. That fails for any user, which a
        // folder without write permission would not do for the superuser.
        QFile blocker(e.dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString error;
        QVERIFY(!e.store->figures()->exportCsv(e.dir.filePath(QStringLiteral("not-a-folder/out.csv")), error));
        QVERIFY(!error.isEmpty());
    }

    // The export writes a new name or replaces a regular file its owner may
    // write, keeping its mode; anything else is refused and left as it was.
    void exportRefusesWhatItMustNotReplace_data()
    {
        // The kind is read by the test: after "file" come the octal mode digits, the other words
        // choose what is put at the target.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("written");
        QTest::newRow("a new name") << "new" << true;
        QTest::newRow("a regular file with mode 0640 keeps it") << "file0640" << true;
        QTest::newRow("a regular file with mode 0600 keeps it") << "file0600" << true;
        QTest::newRow("a read-only file (0444)") << "file0444" << false;
        // Opening a pipe for writing blocks until there is a reader, so an export that simply
        // opened it would hang here instead of failing.
        QTest::newRow("a pipe") << "fifo" << false;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("a link to a pipe") << "linkToFifo" << false;
    }
    void exportRefusesWhatItMustNotReplace()
    {
        QFETCH(QString, kind);
        QFETCH(bool, written);
        StoreOnDisk e;
        e.store->open();
        e.store->recordAnswer(e.store->beginSession(HistoryMode::Drill, ExerciseSettings{}),
                              Answer(QStringLiteral("C4"), {60}, true, 800));
        const QString target = e.dir.filePath(QStringLiteral("out.csv"));
        const QString fifo = e.dir.filePath(QStringLiteral("pipe"));
        // Made for every row, though only the link points to it; the "fifo" row puts a pipe of its
        // own at the target.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        std::optional<QFileDevice::Permissions> mode;
        if (kind.startsWith(QLatin1String("file"))) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("kept\n");
            f.close();
            // "file0640" leaves "0640", read in base 8. chmod() then sets exactly that mode, which
            // creating the file would not, as the umask takes part there.
            const int octal = kind.mid(4).toInt(nullptr, 8);
            QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(octal)) == 0);
            // Set only when a regular file stood at the target beforehand. The checks below use it
            // to tell whether there is a mode, and an old content, to compare.
            mode = QFileInfo(target).permissions();
        } else if (kind == QLatin1String("fifo")) {
            QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0600) == 0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(e.dir.path()).mkdir(QStringLiteral("out.csv")));
        } else if (kind == QLatin1String("linkToFifo")) {
            QVERIFY(QFile::link(fifo, target));
        }

        QString error;
        QCOMPARE(e.store->figures()->exportCsv(target, error), written);
        // Made only after the export, so it describes what stands there now.
        const QFileInfo after(target);
        if (written) {
            QVERIFY(error.isEmpty());
            QVERIFY(after.isFile());
            QVERIFY(readText(target).startsWith(QStringLiteral("时间,")));
            if (mode)
                QCOMPARE(after.permissions(), *mode);
            return;
        }
        QVERIFY(!error.isEmpty());
        if (mode) {
            QCOMPARE(readText(target), QStringLiteral("kept\n"));
            QCOMPARE(after.permissions(), *mode);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(after.isDir());
        } else {
            QVERIFY(!after.isFile()); // still the pipe, or the link to it
        }
    }

    // The export as a job for another thread, reading through a connection
    // of its own: the same bytes as exportCsv(), the rows counted as it goes,
    // and a cancel at any point leaves what stood at the target untouched.
    void exportJobOnAnotherThread_data()
    {
        // Numbers the progress reports from zero. With 4501 answers they come at 0, 2000, 4000 and
        // 4501 rows, so 1 cancels with 2000 rows already written.
        QTest::addColumn<int>("cancelAtReport"); // -1: never; 0: at the count, before any row
        QTest::addColumn<bool>("oldExport");
        QTest::newRow("written in full to a new name") << -1 << false;
        QTest::newRow("written in full over an old export") << -1 << true;
        QTest::newRow("cancelled before the first row, old export kept") << 0 << true;
        QTest::newRow("cancelled after the first 2000 rows, old export kept") << 1 << true;
        QTest::newRow("cancelled after the first 2000 rows, nothing left") << 1 << false;
    }
    void exportJobOnAnotherThread()
    {
        QFETCH(int, cancelAtReport);
        QFETCH(bool, oldExport);
        StoreOnDisk e;
        e.store->open();
        e.store->recordAnswer(e.store->beginSession(HistoryMode::Drill, ExerciseSettings{}),
                              Answer(QStringLiteral("C4"), {60}, true, 800));
        // 4501 answers: more than two stretches between reports.
        constexpr int kAnswers = 4501;
        {
            // Fills the table by SQL over a second connection, under a name of its own, because
            // recording thousands of answers one by one would be slow.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("grow"));
            db.setDatabaseName(e.path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA table_info(answers)")));
            QStringList columns;
            while (q.next())
                if (q.value(1).toString() != QLatin1String("id"))
                    columns << q.value(1).toString();
            const QString list = columns.join(QLatin1Char(','));
            // Joins the one recorded answer with a counter from 1 to 4500, which adds 4500 copies
            // and makes 4501 in all.
            QVERIFY2(q.exec(QStringLiteral("INSERT INTO answers (%1) SELECT %1 FROM answers, (WITH RECURSIVE n(i) AS "
                                           "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) SELECT i FROM n)")
                                .arg(list)
                                .arg(kAnswers - 1)),
                     qPrintable(q.lastError().text()));
            db.close();
        }
        // The connection may be removed only once no QSqlDatabase or QSqlQuery uses it, which is
        // why both live in the block above.
        QSqlDatabase::removeDatabase(QStringLiteral("grow"));

        const QString reference = e.dir.filePath(QStringLiteral("reference.csv"));
        QString error;
        QVERIFY2(e.store->figures()->exportCsv(reference, error), qPrintable(error));
        const QString target = e.dir.filePath(QStringLiteral("export.csv"));
        if (oldExport) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old export\n");
        }
        // Taken after the reference and any old export are written, and with hidden files, so a
        // temporary file left behind would show. The database lies in a subfolder, so its own
        // files do not disturb the list.
        const QStringList before = QDir(e.dir.path()).entryList(QDir::Files | QDir::Hidden);

        // Made on this thread and run on the other. It is an empty function when the history
        // cannot be read over a second connection.
        const HistoryFigures::CsvExportJob job = e.store->figures()->csvExportJob();
        QVERIFY(job);
        std::vector<std::pair<qint64, qint64>> reports;
        bool onAnotherThread = true;
        // Starts as a value no row expects, so a job that gave no result would be noticed.
        ExportResult result = ExportResult::Failed;
        QThread *const tests = QThread::currentThread();
        std::thread worker([&] {
            result = job(target, error, [&](qint64 written, qint64 total) {
                onAnotherThread = onAnotherThread && QThread::currentThread() != tests;
                reports.emplace_back(written, total);
                // The index of the report just added is compared with the one to cancel at, and
                // returning false stops the job. Indexes start at 0, so -1 never matches and the
                // job runs to its end.
                return int(reports.size()) - 1 != cancelAtReport;
            });
        });
        // The worker writes to these locals by reference without a lock. They may be read only
        // after the join.
        worker.join();
        QVERIFY(onAnotherThread);

        if (cancelAtReport < 0) {
            QCOMPARE(result, ExportResult::Written);
            QCOMPARE(readBytes(target), readBytes(reference));
            QCOMPARE(reports.front(), std::make_pair(qint64(0), qint64(kAnswers)));
            QCOMPARE(reports.back(), std::make_pair(qint64(kAnswers), qint64(kAnswers)));
            QVERIFY(std::is_sorted(reports.begin(), reports.end()));
            return;
        }
        QCOMPARE(result, ExportResult::Cancelled);
        // No report may follow the one that was refused: cancelling at index 1 leaves two.
        QCOMPARE(int(reports.size()), cancelAtReport + 1);
        QCOMPARE(reports.back().first, qint64(2000 * cancelAtReport));
        // No partial file, and nothing left beside it.
        QCOMPARE(QDir(e.dir.path()).entryList(QDir::Files | QDir::Hidden), before);
        if (oldExport)
            QCOMPARE(readBytes(target), QByteArray("old export\n"));
        else
            QVERIFY(!QFileInfo::exists(target));
    }

    // An SQLite database in memory belongs to the connection that opened it, and a second one
    // would not see its answers. So no job is offered, and the caller has to test for that and use
    // exportCsv() on its own thread.
    void exportJobOfAHistoryInMemoryIsLeftToExportCsv()
    {
        ManualWallClock clock{TestNoon()};
        HistoryStore store(QString::fromLatin1(kHistoryInMemory), clock);
        store.open();
        QVERIFY(!store.figures()->csvExportJob());
    }

    // Clears while a session is open. Its handle must stay usable afterwards, since practice may
    // be going on while the history is emptied.
    void clearingRemovesEverythingAndPracticeGoesOn()
    {
        StoreOnDisk e;
        fill(e);
        const auto open = e.store->beginSession(HistoryMode::Drill, ExerciseSettings{});
        e.store->recordAnswer(open, Answer(QStringLiteral("C4"), {60}, true, 900));
        QVERIFY(!e.store->figures()->isEmpty());
        QVERIFY(e.store->figures()->clear());
        QVERIFY(e.store->figures()->isEmpty());
        QVERIFY(e.store->figures()->days(30).empty());
        QVERIFY(e.store->figures()->keys(HistoryPeriod::All).empty());
        QVERIFY(e.store->figures()->pastTests().empty());

        // The session still open goes on into the emptied file.
        e.store->recordAnswer(open, Answer(QStringLiteral("D4"), {62}, true, 900));
        // Reads through a newly opened store, so the tally comes from the file. Only the D4
        // recorded after clearing is there; the C4 of the same session is gone with the rest.
        QCOMPARE(tallies(e.reopen().figures()->keys(HistoryPeriod::All)), (Tallies{{62, 1, 1}}));
    }
};

// Runs on a QCoreApplication, so no display is needed; nothing tested here uses widgets.
QTEST_GUILESS_MAIN(HistoryFiguresTest)
#include "test_history_figures.moc"
