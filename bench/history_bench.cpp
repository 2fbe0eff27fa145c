// SPDX-License-Identifier: GPL-3.0-or-later
// Prints how long the learning history takes at the size of five years of an
// hour's practice a day (about two million answers): filling and upgrading a
// scratch file, the queries the history window runs when it opens and when
// the period changes, writing one more answer, and the CSV export; then the
// side file of answers that waited: its size, the time to write it to a
// history and the memory that takes, at 100,000 answers and near its limits.
// Figures, not verdicts.

#include "history/historyschema.h"
#include "history/historystore.h"
#include "history/waitinganswers.h"
#include "history/wallclock.h"
#include "historyview/historywindow.h"
#include "platform/filechooser.h"
#include "platform/platform.h"
#include "practice/mastery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>

namespace
{

// With three sessions a day, integer division gives 1100 / 3 = 366 answers a session, so a day
// holds 1098 and the whole file 1825 * 1098 = 2,003,850.
constexpr int kDays = 5 * 365;
constexpr int kAnswersPerDay = 1100; // an hour at about three seconds an answer
constexpr int kSessionsPerDay = 3;

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// A file as the first version of the program wrote it: sessions and answers
// only, the day summaries are built when the store opens it.
bool fill(const QString &path, const QDate &today, qint64 &answers)
{
    // The connection has a name of its own so that main can remove it once this function has
    // returned and its queries are gone.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(path);
    if (!db.open())
        return false;
    QSqlError error;
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA journal_mode = OFF"));
    q.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    if (!CreateFirstSchema(db, error))
        return false;
    // A fixed seed gives the same notes, mistakes and response times on every run, so figures can
    // be compared. Adding or reordering a draw changes everything drawn after it.
    std::mt19937 random(20261214);
    // True for draws 0 to percent - 1 of 0 to 99: chance(85) holds for 0 to 84.
    auto chance = [&](int percent) { return int(random() % 100) < percent; };
    QSqlQuery session(db);
    // The eleven placeholders are filled by position from the list bound after each session's
    // answers; a change to either must be made in both.
    session.prepare(
        QStringLiteral("INSERT INTO sessions (id, mode, started_at, last_at, day, clef, chords, half_tones, "
                       "test_seconds, finished, elapsed_ms, questions, correct, accuracy, "
                       "notes_per_minute, median_ms, median_ms_per_note, grade) "
                       "VALUES (?, ?, ?, ?, ?, 0, ?, 0, 60, 1, ?, ?, ?, ?, ?, 1500, 1500, 2)"));
    QSqlQuery answer(db);
    answer.prepare(QStringLiteral("INSERT INTO answers (session_id, at, day, mode, clef, spelling, notes, note_count, "
                                  "pressed, correct, timed_out, response_ms, limit_ms, source) "
                                  "VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, ?, 0, ?, ?, 0)"));
    // One transaction spans all the inserts; otherwise SQLite would commit each of the two million
    // rows separately.
    q.exec(QStringLiteral("BEGIN"));
    qint64 sessionId = 0;
    // Counts down from the oldest day to today, so ids and times rise together.
    for (int d = kDays - 1; d >= 0; --d) {
        const QDate day = today.addDays(-d);
        for (int s = 0; s < kSessionsPerDay; ++s) {
            // The id is chosen here, not by the database, because the answers refer to it before
            // their session's row is written.
            ++sessionId;
            // A test every seventh day, otherwise the drill and the training.
            const int mode = (d % 7 == 0 && s == 0) ? 4 : (s % 2 ? 3 : 1);
            // With s counting from 0, a day's modes run 4, 3, 1 on a test day and 1, 3, 1
            // otherwise, so chords come only in the middle session.
            const bool chords = mode == 3 && s == 1;
            // Sessions start at 8, 12 and 16 o'clock local time. The longest possible one, 366 *
            // 4499 ms, is about 27 minutes, so none reaches the next session or another day.
            const qint64 start = QDateTime(day, QTime(8 + 4 * s, 0)).toMSecsSinceEpoch();
            const int count = kAnswersPerDay / kSessionsPerDay;
            qint64 at = start;
            int right = 0;
            for (int i = 0; i < count; ++i) {
                // Lands between five steps below C4 and twelve above it, as the draw is 0 to 17.
                const int base = StaffNote::of('C', 4).step - 5 + int(random() % 18);
                std::vector<StaffNote> notes{StaffNote{base, 0}};
                // The draw is made only in chord sessions. A chord stacks two more notes, two and
                // four steps above the base.
                if (chords && chance(50)) {
                    notes.push_back(StaffNote{base + 2, 0});
                    notes.push_back(StaffNote{base + 4, 0});
                }
                QStringList names;
                std::set<int> keys;
                for (const StaffNote &n : notes) {
                    names << n.name();
                    keys.insert(n.midi());
                }
                const bool ok = chance(85);
                // A wrong answer is a single key one semitone above the first note, which can
                // never equal the expected set, even for a chord.
                std::set<int> pressed = keys;
                if (!ok)
                    pressed = {notes.front().midi() + 1};
                // From 600 to 3999 ms, which stays under the 5000 ms limit stored for mode 3 and
                // so agrees with the fixed timed_out of 0.
                const int response = 600 + int(random() % 3400);
                // Half a second passes between answers: a response of 900 ms moves the clock on by
                // 1400 ms.
                at += response + 500;
                right += ok ? 1 : 0;
                // Values go in the order of the placeholders. Running the query starts the
                // positions again from the first, so one prepared statement serves every row.
                for (const QVariant &v :
                     {QVariant(sessionId), QVariant(at), QVariant(int(day.toJulianDay())), QVariant(mode),
                      QVariant(names.join(QLatin1Char('-'))), QVariant(MidiList(keys)), QVariant(int(notes.size())),
                      QVariant(MidiList(pressed)), QVariant(int(ok)), QVariant(response),
                      QVariant(mode == 3 ? 5000 : 0)})
                    answer.addBindValue(v);
                if (!answer.exec())
                    return false;
                ++answers;
            }
            // The session's row comes last because its totals are known only now. For 366 answers,
            // 311 of them right, in 1,024,800 ms, accuracy is 0.85 and the rate 311 * 60000 /
            // 1024800 = 18.2 a minute. The elapsed time cannot be zero, since each answer adds at
            // least 1100 ms.
            for (const QVariant &v :
                 {QVariant(sessionId), QVariant(mode), QVariant(start), QVariant(at), QVariant(int(day.toJulianDay())),
                  QVariant(int(chords)), QVariant(at - start), QVariant(count), QVariant(right),
                  QVariant(double(right) / count), QVariant(right * 60000.0 / double(at - start))})
                session.addBindValue(v);
            if (!session.exec())
                return false;
        }
    }
    q.exec(QStringLiteral("COMMIT"));
    return true;
}

// Answers at once without showing anything, so no modal dialog can hold up a timing.
struct NoDialogs final : Dialogs {
    void error(QWidget *, const QString &, const QString &) override {}
    Answer confirm(QWidget *, const QString &, const QString &) override { return Answer::No; }
};

struct NoChooser final : SaveFileChooser {
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        return {};
    }
};

// Hands back a path set beforehand, which lets the window's export run with nobody there to choose
// a file.
struct FixedChooser final : SaveFileChooser {
    QString path;
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        return path;
    }
};

// The process's peak memory since the last resetPeak(), in MiB (Linux).
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}
double rssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// `count` answers waiting in `sessions` sessions of the training, as a
// learner's side file holds them: single notes, some wrong, a key or two.
WaitingAnswers waitingAnswers(int count, int sessions, const QDateTime &from)
{
    WaitingAnswers w;
    for (int i = 0; i < sessions; ++i) {
        StoreSession s;
        s.mode = HistoryMode::Training;
        s.startedAt = from.addSecs(qint64(i) * count / sessions * 3);
        w.sessions.push_back(s);
    }
    std::mt19937 random(20270104);
    for (int i = 0; i < count; ++i) {
        AnswerRecord a;
        const int step = StaffNote::of('C', 4).step - 5 + int(random() % 18);
        a.result.question.notes = {StaffNote{step, 0}};
        const bool right = random() % 100 < 85;
        const int response = 600 + int(random() % 3400);
        a.result.struck = {{right ? a.result.question.notes.front().midi() : 61, response}};
        a.result.right = right;
        a.result.responseMs = response;
        a.result.limitMs = 5000;
        w.ops.push_back({int(qint64(i) * sessions / count), a, from.addSecs(qint64(i) * 3)});
    }
    return w;
}

// Runs f once and returns the wall time in milliseconds. Results of f come out through what it
// captures.
template <class F> double timed(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return ms(t);
}

// The side file: 100,000 answers (as many as wait in memory) written to a
// new history at the start, then files near the two limits read through.
void sideFileFigures(const WallClock &clock)
{
    QTemporaryDir sideDir;
    const QString history = sideDir.filePath(QStringLiteral("history.sqlite"));
    const QString side = WaitingFileBeside(history);
    constexpr int kWaiting = 100000;
    const WaitingAnswers w = waitingAnswers(kWaiting, 200, clock.now().addDays(-3));
    const QByteArray lines = WaitingLines(w, QStringLiteral("bench"));
    const QByteArray old = EncodeWaiting(w);
    std::printf("side file of %d answers: %.1f MiB a line a record, %.1f MiB as the program before wrote it "
                "(read whole up to %.0f MiB)\n",
                kWaiting, lines.size() / 1048576.0, old.size() / 1048576.0, kMaxOldWaitingBytes / 1048576.0);
    for (const auto &[what, text] : {std::pair{"a line a record", lines}, std::pair{"the program before's", old}}) {
        QFile::remove(history);
        QFile::remove(history + QStringLiteral("-wal"));
        QFile::remove(history + QStringLiteral("-shm"));
        {
            QFile out(side);
            out.open(QIODevice::WriteOnly);
            out.write(text);
        }
        // As the program's window takes it: a step at a time through its
        // event loop, the longest step being the longest the window waits.
        HistoryStore taker(history, clock);
        taker.setUpgradeOnThread(true);
        int batches = 0;
        taker.setTakeStep([&](HistoryStore::TakeStep step, int) {
            batches += step == HistoryStore::TakeStep::BatchCommitted ? 1 : 0;
        });
        const double before = rssMiB();
        resetPeak();
        double longestStep = 0, answerMs = 0;
        int steps = 1;
        AnswerRecord meanwhile = w.ops.front().answer.value();
        const double took = timed([&] {
            longestStep = timed([&] { taker.open(); });
            while (taker.waitingAnswers() > 0 && QFileInfo::exists(side)) {
                longestStep = std::max(longestStep, timed([] { QCoreApplication::sendPostedEvents(); }));
                // An answer given while the batches are written joins the file.
                if (++steps == 50)
                    answerMs = timed([&] {
                        taker.recordAnswer(taker.beginSession(HistoryMode::Drill, ExerciseSettings{}), meanwhile);
                    });
            }
        });
        std::printf("  taking it (%s) at the start: %.1f s in %d steps of the window's thread, the longest "
                    "%.0f ms, %d batches, an answer given meanwhile %.1f ms; memory at most %.0f MiB over the "
                    "%.0f MiB before; %s\n",
                    what, took / 1000.0, steps, longestStep, batches, answerMs, peakMiB() - before, before,
                    QFileInfo::exists(side) ? "the file is still there" : "the file is gone");
    }
    // Near the limits: a file of lines near kMaxWaitingBytes read through
    // as the take does before writing, and one of the program before near
    // kMaxOldWaitingBytes read whole and rewritten in lines.
    {
        QFile out(side);
        out.open(QIODevice::WriteOnly);
        out.write(WaitingHeaderLine(QStringLiteral("near the limit")));
        QByteArray sessions;
        for (const StoreSession &s : w.sessions)
            sessions += WaitingSessionLine(s);
        out.write(sessions);
        QByteArray ops;
        for (const StoreOp &op : w.ops)
            ops += WaitingOpLine(op);
        ops.truncate(ops.lastIndexOf('\n', ops.size() / 10) + 1);
        while (out.size() + ops.size() <= kMaxWaitingBytes)
            out.write(ops);
    }
    const double sideMiB = QFileInfo(side).size() / 1048576.0;
    const double before = rssMiB();
    resetPeak();
    int read = 0;
    const double readMs = timed([&] {
        WaitingReader reader;
        reader.open(side);
        StoreOp op;
        while (reader.next(op) == WaitingReader::Step::Op)
            ++read;
    });
    std::printf("  a file of lines of %.0f MiB (%d answers) read through: %.1f s, memory at most %.0f MiB over "
                "the %.0f MiB before\n",
                sideMiB, read, readMs / 1000.0, peakMiB() - before, before);
    {
        WaitingAnswers big = w;
        const WaitingAnswers tenth = waitingAnswers(kWaiting / 10, 20, clock.now().addDays(-3));
        while (EncodeWaiting(big).size() + old.size() / 10 < kMaxOldWaitingBytes)
            big.ops.insert(big.ops.end(), tenth.ops.begin(), tenth.ops.end());
        QFile out(side);
        out.open(QIODevice::WriteOnly);
        out.write(EncodeWaiting(big));
    }
    const double oldMiB = QFileInfo(side).size() / 1048576.0;
    const double oldBefore = rssMiB();
    resetPeak();
    int decoded = 0;
    const double convertMs = timed([&] {
        QFile in(side);
        in.open(QIODevice::ReadOnly);
        WaitingAnswers back;
        DecodeWaiting(in.readAll(), back);
        decoded = back.answers();
        WaitingLines(back, QStringLiteral("rewritten"));
    });
    std::printf("  a file of the program before of %.0f MiB (%d answers) read whole and rewritten in lines: %.1f s, "
                "memory at most %.0f MiB over the %.0f MiB before (at the old limit of 256 MiB it took 2.36 GB)\n",
                oldMiB, decoded, convertMs / 1000.0, peakMiB() - oldBefore, oldBefore);
}

} // namespace

int main(int argc, char *argv[])
{
    // Without a display the window is drawn offscreen; the figures hold the same.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--side-file"))) {
        SystemWallClock clock;
        sideFileFigures(clock);
        return 0;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    SystemWallClock clock;
    const QDate today = clock.now().date();

    qint64 answers = 0;
    QElapsedTimer t;
    t.start();
    const bool filled = fill(path, today, answers);
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    if (!filled) {
        std::printf("could not fill the scratch history\n");
        return 1;
    }
    std::printf("scratch history: %lld answers over %d days, %.1f MiB, filled in %.1f s\n", answers, kDays,
                QFileInfo(path).size() / 1048576.0, ms(t) / 1000.0);

    // As the program opens it: the upgrade on a thread of its own while the
    // window's thread goes on; the longest the window's thread is held is
    // open() itself and the store's look at the ended upgrade.
    HistoryStore store(path, clock);
    store.setUpgradeOnThread(true);
    QElapsedTimer upgrading;
    upgrading.start();
    const double openMs = timed([&] { store.open(); });
    double longestStep = openMs;
    while (store.state() == HistoryStore::State::Upgrading) {
        QThread::msleep(5);
        longestStep = std::max(longestStep, timed([&] { store.upgradeFinished(); }));
    }
    std::printf("open, upgrading a first-version file (day summaries, mistakes and every note's mastery built) on "
                "its own thread: %.0f ms until ready; the window's thread held at most %.1f ms (open() %.1f ms)\n",
                ms(upgrading), longestStep, openMs);
    // Twice: the first run reads the file from disk, the second from the cache.
    for (const char *pass : {"first", "second"}) {
        std::printf("history window queries, %s run:\n", pass);
        double opening = 0;
        auto line = [&](const char *what, double took, bool partOfOpening) {
            std::printf("  %-46s %8.1f ms\n", what, took);
            if (partOfOpening)
                opening += took;
        };
        line("empty or not", timed([&] { store.figures()->isEmpty(); }), true);
        line("accuracy and speed per day, 30 days", timed([&] { store.figures()->days(30); }), true);
        line("keyboard: accuracy per key, 30 days", timed([&] { store.figures()->keys(HistoryPeriod::Month); }), true);
        line("ten weakest notes, 30 days", timed([&] { store.figures()->weakestNotes(HistoryPeriod::Month); }), true);
        std::vector<PastTest> tests;
        line("past tests", timed([&] { tests = store.figures()->pastTests(); }), true);
        std::printf("  %-46s %8.1f ms  (%zu tests listed)\n", "= opening the window", opening, tests.size());
        line("keyboard: 7 days", timed([&] { store.figures()->keys(HistoryPeriod::Week); }), false);
        line("keyboard: all days", timed([&] { store.figures()->keys(HistoryPeriod::All); }), false);
        line("weakest notes: all days", timed([&] { store.figures()->weakestNotes(HistoryPeriod::All); }), false);
        if (!tests.empty())
            line("a past test's report card again",
                 timed([&] { store.figures()->testReport(tests.front().sessionId); }), false);
        line("training's starting weights, 7 days", timed([&] { store.startingWeights(Clef::Treble); }), false);
        // 今日练习 as its window opens: every note's mastery, today's plan,
        // the streak and the fluency figures; and the mastery map's keys.
        DailyPlan plan;
        const double daily = timed([&] {
            const MasteryMap mastery = store.figures()->mastery();
            ExerciseSettings settings;
            settings.reading.range = RangePreset::Advanced;
            plan = BuildDailyPlan(mastery, PlanCandidates(settings), int(today.toJulianDay()));
            PracticeStreak(store.figures()->practiceDays(367), int(today.toJulianDay()));
            store.figures()->fluencyRuns();
            store.figures()->days(1);
        });
        std::printf("  %-46s %8.1f ms   (target < 50; %zu notes planned)\n", "today's plan, streak, goal, fluency",
                    daily, plan.notes().size());
        line("the mastery map, both staves", timed([&] {
                 const MasteryMap mastery = store.figures()->mastery();
                 KeysByMastery(mastery, Clef::Treble, int(today.toJulianDay()));
                 KeysByMastery(mastery, Clef::Bass, int(today.toJulianDay()));
             }),
             false);
    }

    // The first window of a process also loads fonts and the charts' theme,
    // which the program has done before its history is opened.
    for (const char *which : {"first in this process", "again"}) {
        NoDialogs dialogs;
        NoChooser chooser;
        double drawn = 0;
        const double built = timed([&] {
            HistoryWindow window(*store.figures(), dialogs, chooser);
            window.show();
            auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabs"));
            drawn = timed([&] {
                for (int i = 0; i < tabs->count(); ++i) {
                    tabs->setCurrentIndex(i);
                    window.grab();
                }
            });
        });
        std::printf("the history window opened, every tab drawn once and closed (%s): %.0f ms, drawing %.0f ms\n",
                    which, built, drawn);
    }

    const auto session = store.beginSession(HistoryMode::Drill, ExerciseSettings{});
    AnswerRecord a;
    ParseSpelling(QStringLiteral("C4"), a.result.question.notes);
    a.result.struck = {{60, 0}};
    a.result.right = true;
    a.result.responseMs = 900;
    constexpr int kWrites = 50;
    const double writes = timed([&] {
        for (int i = 0; i < kWrites; ++i)
            store.recordAnswer(session, a);
    });
    std::printf("one answer written (own transaction, synced): %.2f ms on average over %d\n", writes / kWrites,
                kWrites);

    QString error;
    const QString csv = dir.filePath(QStringLiteral("export.csv"));
    const double exportMs = timed([&] { store.figures()->exportCsv(csv, error); });
    std::printf("CSV export of every answer: %.1f s, %.1f MiB\n", exportMs / 1000.0, QFileInfo(csv).size() / 1048576.0);

    // The same export from the window: written on a thread of the window's
    // own while a 10 ms timer on the window's thread notes the longest gap
    // between two of its events handled.
    {
        NoDialogs dialogs;
        FixedChooser chooser;
        chooser.path = dir.filePath(QStringLiteral("from-the-window.csv"));
        HistoryWindow window(*store.figures(), dialogs, chooser);
        window.show();
        QCoreApplication::processEvents();
        QElapsedTimer clockOfGaps;
        clockOfGaps.start();
        qint64 lastNs = 0, longestNs = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clockOfGaps.nsecsElapsed();
            longestNs = std::max(longestNs, now - lastNs);
            lastNs = now;
        });
        QEventLoop loop;
        QTimer done;
        QObject::connect(&done, &QTimer::timeout, [&] {
            if (!window.exporting())
                loop.quit();
        });
        QElapsedTimer took;
        took.start();
        lastNs = clockOfGaps.nsecsElapsed();
        tick.start(10);
        window.exportClicked();
        done.start(20);
        loop.exec();
        std::printf("the same export from the history window: %.1f s, %.1f MiB; the window's longest gap between two "
                    "events meanwhile %.1f ms   (target <= 50)\n",
                    ms(took) / 1000.0, QFileInfo(chooser.path).size() / 1048576.0, longestNs / 1e6);
    }

    sideFileFigures(clock);
    return 0;
}
