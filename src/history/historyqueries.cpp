// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/historyqueries.h"

#include "history/historyconnection.h"
#include "history/historycsv.h"
#include "history/historysql.h"
#include "history/wallclock.h"
#include "notes/keys.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace
{

// An answer row read as `spelling, pressed, correct, timed_out, response_ms,
// limit_ms, mistake, grand_staff`, written on `clef`.
bool decodeAnswer(const QSqlQuery &q, Clef clef, QuestionResult &r)
{
    // Columns 0 to 5 go to DecodeResult in this order, so a query feeding this function must
    // select them in the order named above. On false the caller drops the row.
    if (!DecodeResult(q.value(0).toString(), q.value(1).toString(), q.value(2).toBool(), q.value(3).toBool(),
                      q.value(4).toLongLong(), q.value(5).toInt(), r))
        return false;
    // The clef comes from the caller because its source differs: testReport() takes it from the
    // session, readingFigures() from a ninth column of each row.
    r.question.clef = clef;
    r.question.grandStaff = q.value(7).toBool();
    const QVariant kind = q.value(6);
    // The number is checked before the cast, so a null, a negative value or one from kMistakeKinds
    // upwards doesn't become a Mistake. r.mistake then stays as DecodeResult left it.
    if (!kind.isNull() && kind.toInt() >= 0 && kind.toInt() < kMistakeKinds)
        r.mistake = Finding{.kind = Mistake(kind.toInt()), .asked = {}, .answeredMidi = 0};
    return true;
}

// The first day's number for a period query; everything for All.
int firstDayNumber(HistoryPeriod period, const QDate &today)
{
    // An invalid date means the period has no first day. Julian day numbers run in the millions
    // (2000-01-01 is 2451545), so "day >= 0" then lets every stored day through.
    const QDate first = FirstDayOf(period, today);
    return first.isValid() ? JulianDay(first) : 0;
}

} // namespace

// `cleared` may be empty; clear() tests it before calling it, once the deletion is committed.
HistoryQueries::HistoryQueries(HistoryConnection &connection, const WallClock &clock, std::function<void()> cleared)
    : connection_(connection), clock_(clock), cleared_(std::move(cleared))
{
}

QDate HistoryQueries::today() const
{
    return clock_.now().date();
}

// Two queries, one over answers and one over sessions, are merged in a map keyed by day number.
// The map's ascending keys are what put the result oldest first.
std::vector<DayFigures> HistoryQueries::days(int count)
{
    std::vector<DayFigures> out;
    // ready() runs prepare(), so the first query made may open the file and upgrade its tables.
    // When that fails the result is empty, with no error passed on.
    if (count <= 0 || !connection_.ready())
        return out;
    const QDate today = clock_.now().date();
    // Today is one of the `count` days: with count 7 and today 2451545, first is 2451539, and
    // BETWEEN includes both ends, which makes seven days.
    const int first = JulianDay(today.addDays(-(count - 1)));
    const int last = JulianDay(today);
    std::map<int, DayFigures> byDay;
    QSqlQuery q(connection_.database());
    // An answer can hold several notes. One right answer of 3 notes and one wrong answer of 2 give
    // answers 2, right 1 and rightNotes 3.
    q.prepare(QStringLiteral("SELECT day, count(*), sum(correct), sum(CASE WHEN correct THEN note_count ELSE 0 END) "
                             "FROM answers WHERE day BETWEEN ? AND ? GROUP BY day"));
    BindAll(q, {first, last});
    if (q.exec()) {
        while (q.next()) {
            DayFigures &d = byDay[q.value(0).toInt()];
            d.answers = q.value(1).toInt();
            d.right = q.value(2).toInt();
            d.rightNotes = q.value(3).toInt();
        }
    }
    // A session's whole length goes to the one day stored with it, even when its times run past
    // midnight.
    q.prepare(QStringLiteral("SELECT day, sum(last_at - started_at) FROM sessions WHERE day BETWEEN ? AND ? "
                             "GROUP BY day"));
    BindAll(q, {first, last});
    if (q.exec()) {
        while (q.next()) {
            const qint64 ms = q.value(1).toLongLong();
            // operator[] adds a missing entry, so without this test a day with neither answers nor
            // session time would appear as an empty one. The answers must be read first for
            // contains() to know their days.
            if (ms > 0 || byDay.contains(q.value(0).toInt()))
                byDay[q.value(0).toInt()].practiceMs = ms;
        }
    }
    // Neither loop above sets the date; it is made here from the map's key.
    for (auto &[day, figures] : byDay) {
        figures.day = QDate::fromJulianDay(day);
        out.push_back(figures);
    }
    return out;
}

// prepare() looks at its prepared flag before the hold, so a hold makes the queries read empty
// only on a connection that isn't prepared yet.
bool HistoryQueries::preparing()
{
    return connection_.held();
}

// Turns the three key columns of a note_mastery row into a note, or nullopt when they don't name
// one on the keyboard. SQLite columns can hold text where a number is expected, hence the check on
// each conversion.
std::optional<WrittenNote> MasteryRowNote(const QVariant &clef, const QVariant &step, const QVariant &accidental)
{
    bool clefIsNumber = false, stepIsNumber = false, accidentalIsNumber = false;
    const int c = clef.toInt(&clefIsNumber), st = step.toInt(&stepIsNumber), a = accidental.toInt(&accidentalIsNumber);
    if (!clefIsNumber || !stepIsNumber || !accidentalIsNumber || (c != int(Clef::Treble) && c != int(Clef::Bass)))
        return std::nullopt;
    // The steps bound the sum below; a double sharp or flat is as far as a
    // spelling goes.
    const StaffNote note{st, a};
    // The order matters: || stops at the first true test, so midi() is worked out only for a step
    // of 0 to 70 and an accidental of -2 to 2. A huge stored step therefore can't overflow its
    // arithmetic.
    if (st < 0 || st > 10 * 7 || a < -2 || a > 2 || note.midi() < kLowestKeyMidi || note.midi() > kHighestKeyMidi)
        return std::nullopt;
    return WrittenNote{Clef(c), note};
}

MasteryMap HistoryQueries::mastery()
{
    MasteryMap out;
    if (!connection_.ready())
        return out;
    QSqlQuery q(connection_.database());
    // Rows are read once from front to back, so Qt needn't cache them. This has to be set before
    // the query is executed.
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT clef, step, accidental, state FROM note_mastery")))
        return out;
    while (q.next()) {
        const std::optional<WrittenNote> note = MasteryRowNote(q.value(0), q.value(1), q.value(2));
        // A fresh value for each row, so a state that fails to decode halfway leaves nothing
        // behind for the next note.
        NoteMastery m;
        if (!note || !DecodeMastery(q.value(3).toString(), m))
            continue; // a row not of ours: the note counts as new
        out[*note] = std::move(m);
    }
    return out;
}

// Gives day numbers, not dates. note_days can have several rows for one day, hence the DISTINCT.
std::vector<int> HistoryQueries::practiceDays(int count)
{
    std::vector<int> out;
    if (count <= 0 || !connection_.ready())
        return out;
    const QDate today = clock_.now().date();
    QSqlQuery q(connection_.database());
    q.setForwardOnly(true);
    // The day summaries hold every answered day in a few rows each.
    q.prepare(QStringLiteral("SELECT DISTINCT day FROM note_days WHERE day BETWEEN ? AND ? ORDER BY day"));
    BindAll(q, {JulianDay(today.addDays(-(count - 1))), JulianDay(today)});
    if (q.exec())
        while (q.next())
            out.push_back(q.value(0).toInt());
    return out;
}

std::vector<FluencyRun> HistoryQueries::fluencyRuns()
{
    std::vector<FluencyRun> out;
    if (!connection_.ready())
        return out;
    QSqlQuery q(connection_.database());
    q.setForwardOnly(true);
    // A null fluency_set would read as 0 through toInt() and pass for a real set, so such sessions
    // are left out here. Unfinished sessions and those without questions are left out too; id
    // settles equal start times.
    q.prepare(QStringLiteral("SELECT fluency_set, started_at, questions, correct, accuracy, notes_per_minute "
                             "FROM sessions WHERE mode = ? AND finished = 1 AND questions > 0 "
                             "AND fluency_set IS NOT NULL ORDER BY started_at, id"));
    BindAll(q, {int(HistoryMode::Fluency)});
    if (q.exec()) {
        while (q.next()) {
            FluencyRun r;
            r.set = q.value(0).toInt();
            r.startedAt = QDateTime::fromMSecsSinceEpoch(q.value(1).toLongLong());
            r.questions = q.value(2).toInt();
            r.right = q.value(3).toInt();
            r.accuracy = q.value(4).toDouble();
            r.notesPerMinute = q.value(5).toDouble();
            out.push_back(r);
        }
    }
    return out;
}

std::vector<SightDay> HistoryQueries::sightDays(int count)
{
    std::vector<SightDay> out;
    if (count <= 0 || !connection_.ready())
        return out;
    const QDate today = clock_.now().date();
    QSqlQuery q(connection_.database());
    // on_time counts only where the note was followed: of 4 notes with 3 followed and 2 of those
    // on time, timed is 3 and onTime 2. The averages are taken per note, so 10 notes at tempo 60
    // and 30 at 80 give 75. avg() passes over a null read_ahead.
    q.prepare(QStringLiteral("SELECT day, count(*), sum(correct), sum(followed), sum(CASE WHEN followed THEN on_time "
                             "ELSE 0 END), avg(tempo), avg(read_ahead) FROM answers "
                             "WHERE mode = ? AND tempo IS NOT NULL AND day BETWEEN ? AND ? GROUP BY day ORDER BY day"));
    BindAll(q, {int(HistoryMode::SightReading), JulianDay(today.addDays(-(count - 1))), JulianDay(today)});
    if (!q.exec())
        return out;
    while (q.next()) {
        SightDay d;
        d.day = QDate::fromJulianDay(q.value(0).toInt());
        d.notes = q.value(1).toInt();
        d.right = q.value(2).toInt();
        d.timed = q.value(3).toInt();
        d.onTime = q.value(4).toInt();
        d.tempo = q.value(5).toDouble();
        d.readAhead = q.value(6).toDouble();
        out.push_back(d);
    }
    return out;
}

std::vector<PieceFigures> HistoryQueries::pieces()
{
    std::vector<PieceFigures> out;
    if (!connection_.ready())
        return out;
    QSqlQuery q(connection_.database());
    // The inner query makes one row per piece and session, the outer one sums these up per piece.
    // Sessions with 8 of 10 and 9 of 12 right give sessions 2, notes 22 and best accuracy 0.8. The
    // factor 1.0 forces a real division; between integers SQLite would cut 8/10 to 0. Pieces last
    // played on the same day are ordered by name.
    q.prepare(
        QStringLiteral("SELECT piece, count(*), sum(n), max(1.0 * r / n), max(t), max(d) FROM ("
                       " SELECT piece, session_id, count(*) AS n, sum(correct) AS r, max(tempo) AS t, max(day) AS d"
                       " FROM answers WHERE piece IS NOT NULL GROUP BY piece, session_id)"
                       " GROUP BY piece ORDER BY max(d) DESC, piece"));
    if (!q.exec())
        return out;
    while (q.next()) {
        PieceFigures p;
        p.piece = q.value(0).toString();
        p.sessions = q.value(1).toInt();
        p.notes = q.value(2).toInt();
        p.bestAccuracy = q.value(3).toDouble();
        p.fastestTempo = q.value(4).toInt();
        p.lastDay = QDate::fromJulianDay(q.value(5).toInt());
        out.push_back(p);
    }
    return out;
}

// Grouped by key, so C sharp and D flat in the same octave share one tally here, while
// weakestNotes() groups by spelling and lists them apart.
std::map<int, Tally> HistoryQueries::keys(HistoryPeriod period)
{
    std::map<int, Tally> out;
    if (!connection_.ready())
        return out;
    QSqlQuery q(connection_.database());
    q.prepare(QStringLiteral("SELECT midi, sum(correct), sum(total) FROM note_days WHERE day >= ? GROUP BY midi"));
    BindAll(q, {firstDayNumber(period, clock_.now().date())});
    if (q.exec()) {
        while (q.next()) {
            Tally &t = out[q.value(0).toInt()];
            t.right = q.value(1).toInt();
            t.total = q.value(2).toInt();
        }
    }
    return out;
}

// The ranking is done in C++ after all groups are read, so the query has no LIMIT; `count` is
// applied only once the list is sorted.
std::vector<NoteFigures> HistoryQueries::weakestNotes(HistoryPeriod period, int count)
{
    std::vector<NoteFigures> out;
    if (!connection_.ready())
        return out;
    QSqlQuery q(connection_.database());
    q.prepare(QStringLiteral("SELECT step, accidental, sum(correct), sum(total), sum(response_ms) FROM note_days "
                             "WHERE day >= ? GROUP BY step, accidental"));
    BindAll(q, {firstDayNumber(period, clock_.now().date())});
    if (q.exec()) {
        while (q.next()) {
            NoteFigures n;
            n.note = StaffNote{q.value(0).toInt(), q.value(1).toInt()};
            n.right = q.value(2).toInt();
            n.total = q.value(3).toInt();
            n.responseMs = q.value(4).toLongLong();
            out.push_back(n);
        }
    }
    // Least often known first; among equals the slower, then the more often asked.
    std::sort(out.begin(), out.end(), [](const NoteFigures &a, const NoteFigures &b) {
        // Compares right/total of both notes by cross-multiplying, which avoids rounding. For 3 of
        // 4 against 5 of 8 it compares 3*8 = 24 with 5*4 = 20, so the second note is the weaker
        // and comes first. The 64-bit products can't overflow from int counts.
        const qint64 lhs = qint64(a.right) * b.total;
        const qint64 rhs = qint64(b.right) * a.total;
        if (lhs != rhs)
            return lhs < rhs;
        if (a.averageMs() != b.averageMs())
            return a.averageMs() > b.averageMs();
        if (a.total != b.total)
            return a.total > b.total;
        // The groups differ in step or accidental, so comparing the notes themselves settles what
        // is still equal, and the order doesn't hang on how the rows arrived.
        return a.note < b.note;
    });
    // A negative count is raised to 0 before the cast; as std::size_t, -1 would be a huge number
    // and nothing would be cut.
    if (out.size() > std::size_t(std::max(0, count)))
        out.resize(std::max(0, count));
    return out;
}

// The figures are those stored with the session, not worked out again from its answers as
// testReport() does.
std::vector<PastTest> HistoryQueries::pastTests()
{
    std::vector<PastTest> out;
    if (!connection_.ready())
        return out;
    QSqlQuery q(connection_.database());
    q.prepare(QStringLiteral("SELECT id, started_at, elapsed_ms, questions, correct, accuracy, notes_per_minute, "
                             "median_ms_per_note, grade, clef, chords, half_tones, test_seconds FROM sessions "
                             "WHERE mode = ? AND finished = 1 AND questions > 0 "
                             "ORDER BY started_at DESC, id DESC"));
    BindAll(q, {int(HistoryMode::Test)});
    if (q.exec()) {
        while (q.next()) {
            PastTest t;
            t.sessionId = q.value(0).toLongLong();
            t.startedAt = QDateTime::fromMSecsSinceEpoch(q.value(1).toLongLong());
            t.elapsedMs = q.value(2).toLongLong();
            t.questions = q.value(3).toInt();
            t.right = q.value(4).toInt();
            t.accuracy = q.value(5).toDouble();
            t.notesPerMinute = q.value(6).toDouble();
            t.medianMsPerNote = q.value(7).toLongLong();
            t.grade = GradeOfCode(q.value(8).toInt());
            t.settings.clef = Clef(q.value(9).toInt());
            t.settings.chords = q.value(10).toBool();
            t.settings.halfTones = q.value(11).toBool();
            t.settings.testSeconds = q.value(12).toInt();
            out.push_back(t);
        }
    }
    return out;
}

// The first query makes sure the id belongs to a finished test and fetches its time and clef; the
// second reads the answers, from which the report is built again.
std::optional<Report> HistoryQueries::testReport(std::int64_t sessionId)
{
    if (!connection_.ready())
        return std::nullopt;
    QSqlQuery q(connection_.database());
    q.prepare(QStringLiteral("SELECT elapsed_ms, clef FROM sessions WHERE id = ? AND mode = ? AND finished = 1 "
                             "AND questions IS NOT NULL"));
    BindAll(q, {qint64(sessionId), int(HistoryMode::Test)});
    if (!q.exec() || !q.next())
        return std::nullopt;
    // Copied out now, because preparing the next statement on the same query object discards this
    // row.
    const qint64 elapsed = q.value(0).toLongLong();
    const Clef clef = Clef(q.value(1).toInt());
    q.prepare(QStringLiteral("SELECT spelling, pressed, correct, timed_out, response_ms, limit_ms, mistake, "
                             "grand_staff FROM answers WHERE session_id = ? ORDER BY id"));
    BindAll(q, {qint64(sessionId)});
    if (!q.exec())
        return std::nullopt;
    std::vector<QuestionResult> results;
    QuestionResult r;
    // A row that can't be decoded is skipped, so the report may count fewer questions than the
    // session's own row says.
    while (q.next())
        if (decodeAnswer(q, clef, r))
            results.push_back(r);
    return BuildReport(results, elapsed);
}

ReadingFigures HistoryQueries::readingFigures(HistoryPeriod period)
{
    ReadingFigures figures;
    if (!connection_.ready())
        return figures;
    QSqlQuery q(connection_.database());
    q.setForwardOnly(true);
    // The first eight columns keep the order decodeAnswer() reads; clef comes after them because
    // these answers may come from sessions in different clefs.
    q.prepare(QStringLiteral("SELECT spelling, pressed, correct, timed_out, response_ms, limit_ms, mistake, "
                             "grand_staff, clef FROM answers WHERE day >= ?"));
    BindAll(q, {firstDayNumber(period, clock_.now().date())});
    if (!q.exec())
        return figures;
    // Counted a batch at a time: a report's counts add up.
    constexpr std::size_t kBatch = 4096;
    // Keeps memory bounded however long the history is: 10000 decoded rows are added as two
    // batches of 4096 and a last one of 1808.
    std::vector<QuestionResult> batch;
    QuestionResult r;
    while (q.next()) {
        if (decodeAnswer(q, Clef(q.value(8).toInt()), r))
            batch.push_back(r);
        if (batch.size() == kBatch) {
            figures.add(BuildReport(batch, 0));
            batch.clear();
        }
    }
    // Adds what is left after the last full batch; the batch is empty here when no row was decoded
    // or their number is a multiple of kBatch.
    figures.add(BuildReport(batch, 0));
    return figures;
}

// Also true when the history can't be read or the query fails, so true is no proof that the file
// holds nothing. A session without answers is enough for false.
bool HistoryQueries::isEmpty()
{
    if (!connection_.ready())
        return true;
    QSqlQuery q(connection_.database());
    return !q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM answers) OR EXISTS (SELECT 1 FROM sessions)")) ||
           !q.next() || !q.value(0).toBool();
}

// Adds the outcomes to the weights handed in without resetting them first; when the history can't
// be read they stay as they were.
void HistoryQueries::replayRecentAnswers(Clef clef, const QDate &first, MissWeights &weights)
{
    if (!connection_.ready())
        return;
    QSqlQuery q(connection_.database());
    q.setForwardOnly(true);
    // Column 6 is the mode here, not the mistake, so these rows must not go through
    // decodeAnswer(). They are replayed in the order they were given.
    q.prepare(QStringLiteral("SELECT spelling, pressed, correct, timed_out, response_ms, limit_ms, mode "
                             "FROM answers WHERE day >= ? AND clef = ? ORDER BY at, id"));
    BindAll(q, {JulianDay(first), int(clef)});
    QuestionResult r;
    if (!q.exec())
        return;
    // The mode is tested first, so answers from listening drills are neither decoded nor counted
    // in the weights.
    while (q.next())
        if (HistoryMode(q.value(6).toInt()) != HistoryMode::ListeningDrill &&
            DecodeResult(q.value(0).toString(), q.value(1).toString(), q.value(2).toBool(), q.value(3).toBool(),
                         q.value(4).toLongLong(), q.value(5).toInt(), r))
            RecordOutcome(weights, r);
}

bool HistoryQueries::exportCsv(const QString &file, QString &error)
{
    if (!connection_.ready()) {
        error = UnreadableHistorySentence(connection_.path());
        return false;
    }
    // Runs on the calling thread over the program's own connection. No progress callback is
    // passed, so the export can't end as Cancelled and skips counting the rows beforehand.
    return ExportAnswersCsv(connection_.database(), file, error) == ExportResult::Written;
}

HistoryFigures::CsvExportJob HistoryQueries::csvExportJob()
{
    // A history in memory has no file another connection could open; one
    // that cannot be read gets its sentence from exportCsv().
    if (connection_.path() == QLatin1String(kHistoryInMemory) || !connection_.ready())
        return {};
    // The path is captured by value and nothing else is, so the job doesn't touch this object or
    // its connection when it runs on another thread. The ready() call above has already brought
    // the tables up to date, which the job's read-only connection couldn't do.
    return [historyFile = connection_.path()](const QString &file, QString &error, const ExportProgress &progress) {
        return ExportHistoryFileCsv(historyFile, file, error, progress);
    };
}

bool HistoryQueries::clear()
{
    if (!connection_.ready())
        return false;
    QSqlDatabase db = connection_.database();
    QSqlError error;
    // IMMEDIATE takes the write lock at once, so a file held by another writer makes this fail
    // before anything is deleted.
    if (!ExecHistorySql(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    // All four tables go in one transaction. note_days and note_mastery hold figures of their own,
    // so if they stayed, keys(), weakestNotes(), practiceDays() and mastery() would still show the
    // cleared answers.
    for (const char *sql :
         {"DELETE FROM answers", "DELETE FROM note_days", "DELETE FROM note_mastery", "DELETE FROM sessions"}) {
        if (!ExecHistorySql(db, QString::fromLatin1(sql), error)) {
            // Brings back the rows already deleted and ends the transaction; left open, it would
            // make the next BEGIN on this connection fail.
            ExecHistorySql(db, QStringLiteral("ROLLBACK"), error);
            return false;
        }
    }
    if (!ExecHistorySql(db, QStringLiteral("COMMIT"), error))
        return false;
    // Deleted rows would stay readable in free pages and in the journal.
    ExecHistorySql(db, QStringLiteral("VACUUM"), error);
    // Comes after VACUUM, which in WAL mode writes the rebuilt pages to the journal first;
    // TRUNCATE then cuts the journal to zero length. VACUUM itself can't run inside a transaction,
    // hence its place after COMMIT. Neither result is looked at, as the deletion is already
    // committed.
    ExecHistorySql(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), error);
    // Reached only after a successful commit; each failure above returns without this call.
    if (cleared_)
        cleared_();
    return true;
}
