// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/historyschema.h"

#include "history/historyrecord.h"

#include <QSqlQuery>
#include <QVariant>

#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace
{

// Times are milliseconds since 1970 UTC; `day` is the local calendar day as a
// Julian day number, fixed when the row is written, so that a day stays the
// day the learner saw.
const char *const kFirstSchema[] = {
    "CREATE TABLE schema_version (version INTEGER NOT NULL)",
    "CREATE TABLE sessions ("
    " id INTEGER PRIMARY KEY,"
    " mode INTEGER NOT NULL,"
    " started_at INTEGER NOT NULL,"
    " last_at INTEGER NOT NULL,"
    " day INTEGER NOT NULL,"
    " clef INTEGER NOT NULL,"
    " chords INTEGER NOT NULL,"
    " half_tones INTEGER NOT NULL,"
    " test_seconds INTEGER NOT NULL,"
    " finished INTEGER NOT NULL DEFAULT 0,"
    " elapsed_ms INTEGER,"
    " questions INTEGER,"
    " correct INTEGER,"
    " accuracy REAL,"
    " notes_per_minute REAL,"
    " median_ms INTEGER,"
    " median_ms_per_note INTEGER,"
    " grade INTEGER)",
    "CREATE INDEX sessions_by_day ON sessions (day)",
    "CREATE TABLE answers ("
    " id INTEGER PRIMARY KEY,"
    " session_id INTEGER NOT NULL REFERENCES sessions (id),"
    " at INTEGER NOT NULL,"
    " day INTEGER NOT NULL,"
    " mode INTEGER NOT NULL,"
    " clef INTEGER NOT NULL,"
    " spelling TEXT NOT NULL,"
    " notes TEXT NOT NULL,"
    " note_count INTEGER NOT NULL,"
    " pressed TEXT NOT NULL,"
    " correct INTEGER NOT NULL,"
    " timed_out INTEGER NOT NULL,"
    " response_ms INTEGER NOT NULL,"
    " limit_ms INTEGER NOT NULL,"
    " source INTEGER NOT NULL)",
    "CREATE INDEX answers_by_day ON answers (day)",
    "CREATE INDEX answers_by_session ON answers (session_id)",
    "INSERT INTO schema_version (version) VALUES (1)",
};

// The key is the note as written, not as it sounds: F♯4 and G♭4 share a `midi` number but stand on
// different steps, so they keep separate rows.
const char *const kSecondSchema[] = {
    "CREATE TABLE note_days ("
    " day INTEGER NOT NULL,"
    " step INTEGER NOT NULL,"
    " accidental INTEGER NOT NULL,"
    " midi INTEGER NOT NULL,"
    " correct INTEGER NOT NULL,"
    " total INTEGER NOT NULL,"
    " response_ms INTEGER NOT NULL,"
    " PRIMARY KEY (day, step, accidental)) WITHOUT ROWID",
};

// Mistake kinds by their numbers in practice/diagnosis.h; NULL for a right
// answer, one out of time, and one without a wrong key.
const char *const kThirdSchema[] = {
    "ALTER TABLE answers ADD COLUMN mistake INTEGER",
    "ALTER TABLE answers ADD COLUMN grand_staff INTEGER NOT NULL DEFAULT 0",
};

// Version 4: each answer's key signature (as its number of fifths); the
// answers written before say nothing of it.
const char *const kFourthSchema[] = {
    "ALTER TABLE answers ADD COLUMN key_fifths INTEGER",
};

// Version 5: the notes read in lines ("视奏"): the tempo and reading-ahead
// span they were played at, and in 跟拍模式 the offset from the beat (+ late)
// and whether it was "准"; NULL for every other answer.
const char *const kFifthSchema[] = {
    "ALTER TABLE answers ADD COLUMN tempo INTEGER",    "ALTER TABLE answers ADD COLUMN read_ahead INTEGER",
    "ALTER TABLE answers ADD COLUMN followed INTEGER", "ALTER TABLE answers ADD COLUMN offset_ms INTEGER",
    "ALTER TABLE answers ADD COLUMN on_time INTEGER",
};

// Version 6: a note read from a score: the piece's title and the bar's number
// as printed; NULL for every other answer.
const char *const kSixthSchema[] = {
    "ALTER TABLE answers ADD COLUMN piece TEXT",
    "ALTER TABLE answers ADD COLUMN bar TEXT",
    "CREATE INDEX answers_by_piece ON answers (piece) WHERE piece IS NOT NULL",
};

// Version 7: how well each written note is known (practice/mastery.h), one
// row per note on its staff, kept up to date with every answer; and the
// fluency set a session ran.
const char *const kSeventhSchema[] = {
    "CREATE TABLE note_mastery ("
    " clef INTEGER NOT NULL,"
    " step INTEGER NOT NULL,"
    " accidental INTEGER NOT NULL,"
    " state TEXT NOT NULL,"
    " PRIMARY KEY (clef, step, accidental)) WITHOUT ROWID",
    "ALTER TABLE sessions ADD COLUMN fluency_set INTEGER",
};

// `error` is written only on failure; after a success it still holds whatever the caller had in
// it.
bool exec(QSqlDatabase &db, const QString &sql, QSqlError &error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    error = q.lastError();
    return false;
}

template <std::size_t N> bool execAll(QSqlDatabase &db, const char *const (&statements)[N], QSqlError &error)
{
    for (const char *sql : statements)
        if (!exec(db, QString::fromLatin1(sql), error))
            return false;
    return true;
}

// `body` must return false on failure and put the cause into the same `error`. BEGIN IMMEDIATE
// takes the write lock at once, so a file held by another writer is noticed before any work is
// done. A failed COMMIT is rolled back as well, otherwise the connection could stay inside the
// transaction.
bool inTransaction(QSqlDatabase &db, QSqlError &error, const auto &body)
{
    if (!exec(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    if (body() && exec(db, QStringLiteral("COMMIT"), error))
        return true;
    // The rollback gets an error of its own, so that its outcome can't replace the cause the
    // caller needs to see.
    QSqlError ignored;
    exec(db, QStringLiteral("ROLLBACK"), ignored);
    return false;
}

// Changes the single row that the first schema inserted, so that schema must be in place. Called
// as the last action of a step, inside its transaction.
bool setVersion(QSqlDatabase &db, int version, QSqlError &error)
{
    return exec(db, QStringLiteral("UPDATE schema_version SET version = %1").arg(version), error);
}

// Version 2: the day summaries, filled from every answer kept so far.
bool addNoteDays(QSqlDatabase &db, QSqlError &error)
{
    if (!execAll(db, kSecondSchema, error))
        return false;
    using Key = std::tuple<int, int, int>; // day, step, accidental
    struct Sum {
        int midi = 0;
        int correct = 0;
        int total = 0;
        qint64 responseMs = 0;
    };
    // Summed in memory first, so each day and written note is inserted once however many answers
    // it had. Two C4 on one day, one known after 900 ms and one missed after 1500 ms, become
    // correct 1, total 2, response_ms 2400.
    std::map<Key, Sum> sums;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT day, spelling, pressed, correct, response_ms FROM answers"))) {
        error = q.lastError();
        return false;
    }
    QuestionResult result;
    while (q.next()) {
        // An answer whose spelling can't be read adds nothing to the summaries, but its row stays
        // in `answers` and the upgrade goes on.
        if (!DecodeResult(q.value(1).toString(), q.value(2).toString(), q.value(3).toBool(), false,
                          q.value(4).toLongLong(), 0, result))
            continue;
        for (const NoteTally &t : NoteTallies(result, q.value(0).toInt())) {
            Sum &s = sums[{t.day, t.note.step, t.note.accidental}];
            s.midi = t.note.midi();
            s.correct += t.known ? 1 : 0;
            s.total += 1;
            s.responseMs += t.responseMs;
        }
    }
    // next() returns false at the end of the rows and on a read error alike. Without this check,
    // sums over only part of the answers would be committed as version 2.
    if (q.lastError().isValid()) {
        error = q.lastError();
        return false;
    }
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO note_days (day, step, accidental, midi, correct, total, response_ms) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    // A plain INSERT is enough here: the table was created in this same transaction and the map
    // holds each key once.
    for (const auto &[key, s] : sums) {
        const auto &[day, step, accidental] = key;
        for (const QVariant &v : {QVariant(day), QVariant(step), QVariant(accidental), QVariant(s.midi),
                                  QVariant(s.correct), QVariant(s.total), QVariant(s.responseMs)})
            insert.addBindValue(v);
        if (!insert.exec()) {
            error = insert.lastError();
            return false;
        }
    }
    return setVersion(db, 2, error);
}

// Version 3: the kinds of mistake, the wrong answers kept so far diagnosed
// from their keys as they were read then (one clef, no key signature).
bool addMistakes(QSqlDatabase &db, QSqlError &error)
{
    if (!execAll(db, kThirdSchema, error))
        return false;
    // Gathered before anything is updated, so that `answers` isn't changed while the SELECT is
    // still reading it.
    std::vector<std::pair<qint64, int>> kinds; // answer id, kind
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(
            QStringLiteral("SELECT id, spelling, pressed, clef FROM answers WHERE correct = 0 AND timed_out = 0"))) {
        error = q.lastError();
        return false;
    }
    QuestionResult result;
    while (q.next()) {
        if (!DecodeResult(q.value(1).toString(), q.value(2).toString(), false, false, 0, 0, result))
            continue;
        // DecodeResult is given no clef, so the row's own is set before the mistake is diagnosed.
        result.question.clef = Clef(q.value(3).toInt());
        // Where no kind is found the row isn't touched, and its new `mistake` column stays NULL.
        if (const std::optional<Mistake> kind = MistakeOf(result))
            kinds.emplace_back(q.value(0).toLongLong(), int(*kind));
    }
    if (q.lastError().isValid()) {
        error = q.lastError();
        return false;
    }
    QSqlQuery update(db);
    update.prepare(QStringLiteral("UPDATE answers SET mistake = ? WHERE id = ?"));
    for (const auto &[id, kind] : kinds) {
        update.addBindValue(kind);
        update.addBindValue(id);
        if (!update.exec()) {
            error = update.lastError();
            return false;
        }
    }
    return setVersion(db, 3, error);
}

// Version 7: every answer kept so far replayed, in the order given, into
// each note's mastery.
bool addMastery(QSqlDatabase &db, QSqlError &error)
{
    if (!execAll(db, kSeventhSchema, error))
        return false;
    MasteryMap mastery;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT day, mode, clef, spelling, pressed, correct, timed_out, response_ms, "
                               "grand_staff FROM answers ORDER BY at, id"))) {
        error = q.lastError();
        return false;
    }
    QuestionResult result;
    while (q.next()) {
        if (!CountsForMastery(HistoryMode(q.value(1).toInt())) ||
            !DecodeResult(q.value(3).toString(), q.value(4).toString(), q.value(5).toBool(), q.value(6).toBool(),
                          q.value(7).toLongLong(), 0, result))
            continue;
        result.question.grandStaff = q.value(8).toBool();
        for (const auto &[note, answer] : MasteryAnswers(result, Clef(q.value(2).toInt()), q.value(0).toInt()))
            mastery[note].add(answer);
    }
    if (q.lastError().isValid()) {
        error = q.lastError();
        return false;
    }
    for (const auto &[note, m] : mastery)
        if (!WriteMastery(db, note, m, error))
            return false;
    return setVersion(db, 7, error);
}

} // namespace

bool CountsForMastery(HistoryMode mode)
{
    return mode != HistoryMode::ListeningDrill;
}

std::vector<std::pair<WrittenNote, MasteryAnswer>> MasteryAnswers(const QuestionResult &result, Clef clef, int day)
{
    // The staff as the answer row keeps it; on the grand staff each note's own.
    Question written = result.question;
    written.clef = clef;
    std::vector<std::pair<WrittenNote, MasteryAnswer>> out;
    for (const NoteTally &t : NoteTallies(result, day))
        out.push_back({WrittenNote{written.staffOf(t.note), t.note},
                       MasteryAnswer{t.known && !result.timedOut, t.responseMs, day}});
    return out;
}

bool ReadMastery(QSqlDatabase &db, const WrittenNote &note, NoteMastery &out, QSqlError &error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT state FROM note_mastery WHERE clef = ? AND step = ? AND accidental = ?"));
    q.addBindValue(int(note.clef));
    q.addBindValue(note.note.step);
    q.addBindValue(note.note.accidental);
    if (!q.exec()) {
        error = q.lastError();
        return false;
    }
    // A row that cannot be read starts the note afresh rather than stopping the answer.
    out = NoteMastery{};
    if (q.next() && !DecodeMastery(q.value(0).toString(), out))
        out = NoteMastery{};
    return true;
}

bool WriteMastery(QSqlDatabase &db, const WrittenNote &note, const NoteMastery &m, QSqlError &error)
{
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("INSERT OR REPLACE INTO note_mastery (clef, step, accidental, state) VALUES (?, ?, ?, ?)"));
    q.addBindValue(int(note.clef));
    q.addBindValue(note.note.step);
    q.addBindValue(note.note.accidental);
    q.addBindValue(EncodeMastery(m));
    if (q.exec())
        return true;
    error = q.lastError();
    return false;
}

int ReadSchemaVersion(QSqlDatabase &db, QSqlError &error)
{
    QSqlQuery q(db);
    if (!q.exec(
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'")) ||
        !q.next()) {
        error = q.lastError();
        return 0;
    }
    // Asking sqlite_master first tells a new file from a failed read: selecting from a missing
    // table would be an error. Both cases return 0, so the caller has to look at `error` too.
    if (q.value(0).toInt() == 0)
        return 0;
    if (!q.exec(QStringLiteral("SELECT version FROM schema_version")) || !q.next()) {
        error = q.lastError();
        return 0;
    }
    return q.value(0).toInt();
}

// The statements end with the insert of version 1, so no setVersion is needed.
bool CreateFirstSchema(QSqlDatabase &db, QSqlError &error)
{
    return inTransaction(db, error, [&] { return execAll(db, kFirstSchema, error); });
}

bool UpgradeSchema(QSqlDatabase &db, int version, QSqlError &error)
{
    if (version < 1 && !CreateFirstSchema(db, error))
        return false;
    if (version < 2 && !inTransaction(db, error, [&] { return addNoteDays(db, error); }))
        return false;
    if (version < 3 && !inTransaction(db, error, [&] { return addMistakes(db, error); }))
        return false;
    if (version < 4 &&
        !inTransaction(db, error, [&] { return execAll(db, kFourthSchema, error) && setVersion(db, 4, error); }))
        return false;
    if (version < 5 &&
        !inTransaction(db, error, [&] { return execAll(db, kFifthSchema, error) && setVersion(db, 5, error); }))
        return false;
    if (version < 6 &&
        !inTransaction(db, error, [&] { return execAll(db, kSixthSchema, error) && setVersion(db, 6, error); }))
        return false;
    if (version < 7 && !inTransaction(db, error, [&] { return addMastery(db, error); }))
        return false;
    return true;
}

// Inserts the day's first row for a note or adds to the one there: correct 3, total 4, response_ms
// 5200 and a known note of 800 ms give 4, 5 and 6000. It opens no transaction; the store calls it
// within the one that writes the answer, so both are kept or neither.
bool AddToNoteDays(QSqlDatabase &db, const NoteTally &t, QSqlError &error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO note_days (day, step, accidental, midi, correct, total, response_ms) "
                             "VALUES (?, ?, ?, ?, ?, 1, ?) "
                             "ON CONFLICT (day, step, accidental) DO UPDATE SET "
                             "correct = correct + excluded.correct, total = total + 1, "
                             "response_ms = response_ms + excluded.response_ms"));
    q.addBindValue(t.day);
    q.addBindValue(t.note.step);
    q.addBindValue(t.note.accidental);
    q.addBindValue(t.note.midi());
    q.addBindValue(t.known ? 1 : 0);
    q.addBindValue(t.responseMs);
    if (q.exec())
        return true;
    error = q.lastError();
    return false;
}
