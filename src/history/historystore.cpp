#include "history/historystore.h"

#include "history/historycsv.h"
#include "history/historyschema.h"
#include "history/wallclock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <atomic>

namespace
{

std::atomic<int> connectionCount{0};

// Another copy writes an answer in a few milliseconds; waiting longer than
// this means it holds the file, and the window should not freeze for it.
constexpr int kBusyWaitMs = 500;
// Answers kept in memory while the file is held elsewhere (weeks of practice).
constexpr std::size_t kMaxWaiting = 100000;

// SQLite's primary result codes (the low byte of an extended code).
enum SqliteCode {
    kPerm = 3,
    kBusy = 5,
    kLocked = 6,
    kCorrupt = 11,
    kCantOpen = 14,
    kNotADatabase = 26,
};

int primaryCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : -1;
}

// Grades as the file stores them; never renumber.
struct GradeCode {
    Grade grade;
    int code;
};
const GradeCode kGradeCodes[] = {
    {Grade::NotGraded, 0}, {Grade::Excellent, 1}, {Grade::Good, 2},
    {Grade::Fair, 3},      {Grade::Pass, 4},      {Grade::Fail, 5},
};

int gradeCode(Grade grade)
{
    for (const GradeCode &g : kGradeCodes)
        if (g.grade == grade)
            return g.code;
    return 0;
}

Grade gradeOf(int code)
{
    for (const GradeCode &g : kGradeCodes)
        if (g.code == code)
            return g.grade;
    return Grade::NotGraded;
}

bool run(QSqlQuery &q, QSqlError &error)
{
    if (q.exec())
        return true;
    error = q.lastError();
    return false;
}

bool exec(QSqlDatabase db, const QString &sql, QSqlError &error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    error = q.lastError();
    return false;
}

void bind(QSqlQuery &q, std::initializer_list<QVariant> values)
{
    for (const QVariant &v : values)
        q.addBindValue(v);
}

int julian(const QDate &day)
{
    return int(day.toJulianDay());
}

// An answer row read as `spelling, pressed, correct, timed_out, response_ms,
// limit_ms, mistake, grand_staff`, written on `clef`.
bool decodeAnswer(const QSqlQuery &q, Clef clef, QuestionResult &r)
{
    if (!DecodeResult(q.value(0).toString(), q.value(1).toString(), q.value(2).toBool(), q.value(3).toBool(),
                      q.value(4).toLongLong(), q.value(5).toInt(), r))
        return false;
    r.question.clef = clef;
    r.question.grandStaff = q.value(7).toBool();
    const QVariant kind = q.value(6);
    if (!kind.isNull() && kind.toInt() >= 0 && kind.toInt() < kMistakeKinds)
        r.mistake = Finding{.kind = Mistake(kind.toInt()), .asked = {}, .answeredMidi = 0};
    return true;
}

// The first day's number for a period query; everything for All.
int firstDayNumber(HistoryPeriod period, const QDate &today)
{
    const QDate first = FirstDayOf(period, today);
    return first.isValid() ? julian(first) : 0;
}

// Local time as text for the export. Working out the local offset costs far
// more than the rest of a row, and it only changes on a quarter hour (every
// zone's offset and switch time are whole quarter hours), so it is asked once
// per quarter hour of answers.
class LocalTimeText
{
  public:
    QString operator()(qint64 msSinceEpoch)
    {
        const qint64 quarter = msSinceEpoch >= 0 ? msSinceEpoch / kQuarterHourMs : -1;
        if (quarter < 0)
            return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toString(kFormat);
        if (quarter != quarter_) {
            quarter_ = quarter;
            offsetMs_ = QDateTime::fromMSecsSinceEpoch(quarter * kQuarterHourMs).offsetFromUtc() * 1000LL;
        }
        return QDateTime::fromMSecsSinceEpoch(msSinceEpoch + offsetMs_, Qt::UTC).toString(kFormat);
    }

  private:
    static constexpr qint64 kQuarterHourMs = 15 * 60 * 1000;
    static inline const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    qint64 quarter_ = -1;
    qint64 offsetMs_ = 0;
};

const char kSentenceBusy[] = "学习记录正被另一个打开的 QuorVane 使用，练习照常进行，答题记录稍后写入。";
const char kSentenceMoved[] = "学习记录文件无法读取，已改名为 %1 保留，并开始新的记录。";
const char kSentenceNotKept[] = "无法写入学习记录（磁盘已满或文件夹只读），练习照常进行，但答题不会被记录。";

} // namespace

HistoryStore::HistoryStore(const QString &path, const WallClock &clock)
    : path_(path), clock_(clock), connection_(QStringLiteral("history-%1").arg(connectionCount++))
{
}

HistoryStore::~HistoryStore()
{
    disconnect();
}

QSqlDatabase HistoryStore::database() const
{
    return QSqlDatabase::database(connection_, false);
}

QStringList HistoryStore::takeNotes()
{
    return std::exchange(notes_, {});
}

void HistoryStore::note(const QString &sentence)
{
    notes_ << sentence;
}

void HistoryStore::enter(State state)
{
    if (state == State::Busy && !saidBusy_) {
        saidBusy_ = true;
        note(QString::fromUtf8(kSentenceBusy));
    }
    if (state == State::NotKept && !saidNotKept_) {
        saidNotKept_ = true;
        note(QString::fromUtf8(kSentenceNotKept));
    }
    if (state != state_ && connected_) {
        // While the file is held elsewhere each retry gives up at once.
        QSqlError ignored;
        exec(database(), QStringLiteral("PRAGMA busy_timeout = %1").arg(state == State::Busy ? 0 : kBusyWaitMs),
             ignored);
    }
    state_ = state;
}

HistoryStore::Failure HistoryStore::classify(const QSqlError &error) const
{
    switch (primaryCode(error)) {
    case kBusy:
    case kLocked:
        return Failure::Busy;
    case kCorrupt:
    case kNotADatabase:
        return Failure::Unreadable;
    case kCantOpen:
    case kPerm:
        // Something is there that SQLite cannot open (a folder, a file
        // without read permission); with nothing there, the folder is at fault.
        return QFileInfo::exists(path_) ? Failure::Unreadable : Failure::NotWritable;
    default:
        return Failure::NotWritable; // a full disk, a read-only file or folder, an I/O error
    }
}

HistoryStore::Failure HistoryStore::connect()
{
    if (connected_)
        return Failure::None;
    if (path_ != QLatin1String(kHistoryInMemory) && !QDir().mkpath(QFileInfo(path_).absolutePath()))
        return Failure::NotWritable;
    connected_ = true;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path_);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyWaitMs));
    if (!db.isValid())
        return Failure::NotWritable;
    if (!db.open())
        return classify(db.lastError());
    return Failure::None;
}

void HistoryStore::disconnect()
{
    if (!connected_)
        return;
    database().close();
    QSqlDatabase::removeDatabase(connection_);
    connected_ = false;
    prepared_ = false;
}

HistoryStore::Failure HistoryStore::prepare()
{
    if (prepared_)
        return Failure::None;
    if (const Failure f = connect(); f != Failure::None)
        return f;
    QSqlDatabase db = database();
    QSqlError error;
    // FULL: an answer reaches the disk with its commit, not only the kernel.
    for (const char *pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL"})
        if (!exec(db, QString::fromLatin1(pragma), error))
            return classify(error);
    const int version = ReadSchemaVersion(db, error);
    if (error.isValid())
        return classify(error);
    if (version > kHistorySchemaVersion)
        return Failure::NotWritable; // a newer program's file: leave it as it is
    if (version < kHistorySchemaVersion && !UpgradeSchema(db, version, error))
        return classify(error);
    prepared_ = true;
    return Failure::None;
}

bool HistoryStore::moveAside()
{
    const QString stem = path_ + QStringLiteral(".bad-") + clock_.now().date().toString(Qt::ISODate);
    QString target = stem;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral("-wal")); ++n)
        target = stem + QLatin1Char('-') + QString::number(n);
    // The journals belong to the bad file: left beside a new file, SQLite
    // would play them into it. Copied before closing, since SQLite may remove
    // a journal it cannot use when the file closes.
    const QLatin1String journals[] = {QLatin1String("-wal"), QLatin1String("-journal")};
    for (const QLatin1String &suffix : journals)
        if (QFileInfo::exists(path_ + suffix) && !QFile::copy(path_ + suffix, target + suffix))
            return false;
    disconnect();
    QDir dir;
    if (!dir.rename(path_, target))
        return false;
    for (const QLatin1String &suffix : journals)
        if (QFileInfo::exists(path_ + suffix))
            QFile::remove(path_ + suffix); // its copy is beside the bad file
    if (QFileInfo::exists(path_ + QStringLiteral("-shm")))
        dir.rename(path_ + QStringLiteral("-shm"), target + QStringLiteral("-shm"));
    for (Session &s : sessions_)
        s.id = 0;
    note(QString::fromUtf8(kSentenceMoved).arg(QFileInfo(target).fileName()));
    return true;
}

void HistoryStore::open()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (prepare()) {
        case Failure::None:
            enter(State::Ready);
            return;
        case Failure::Busy:
            enter(State::Busy);
            return;
        case Failure::Unreadable:
            if (attempt == 0 && moveAside())
                continue;
            break;
        case Failure::NotWritable:
            break;
        }
        enter(State::NotKept);
        return;
    }
    enter(State::NotKept);
}

HistoryStore::SessionHandle HistoryStore::beginSession(HistoryMode mode, const ExerciseSettings &settings)
{
    Session s;
    s.mode = mode;
    s.settings = settings;
    s.startedAt = clock_.now();
    sessions_.push_back(s);
    return SessionHandle(sessions_.size() - 1);
}

void HistoryStore::recordAnswer(SessionHandle session, const AnswerRecord &answer)
{
    if (session < 0 || session >= SessionHandle(sessions_.size()) || answer.result.question.notes.empty())
        return;
    pending_.push_back({session, answer, clock_.now()});
    flush();
}

void HistoryStore::finishSession(SessionHandle session, const Report *testReport)
{
    if (session < 0 || session >= SessionHandle(sessions_.size()) || sessions_[session].finished)
        return;
    if (testReport)
        sessions_[session].report = *testReport;
    pending_.push_back({session, std::nullopt, clock_.now()});
    flush();
}

int HistoryStore::waitingAnswers() const
{
    return int(std::count_if(pending_.begin(), pending_.end(), [](const Pending &p) { return p.answer.has_value(); }));
}

void HistoryStore::flush()
{
    bool movedAside = false;
    while (!pending_.empty()) {
        Failure f = prepare();
        if (f == Failure::None)
            f = write(pending_.front());
        switch (f) {
        case Failure::None:
            pending_.pop_front();
            enter(State::Ready);
            continue;
        case Failure::Busy:
            enter(State::Busy);
            while (pending_.size() > kMaxWaiting)
                pending_.pop_front();
            return;
        case Failure::Unreadable:
            if (!movedAside && moveAside()) {
                movedAside = true;
                continue;
            }
            break;
        case Failure::NotWritable:
            break;
        }
        // Nothing can be written: practice goes on without a record.
        pending_.clear();
        enter(State::NotKept);
        return;
    }
}

HistoryStore::Failure HistoryStore::write(const Pending &op)
{
    Session &s = sessions_[op.session];
    if (!op.answer && s.id == 0 && !s.report)
        return Failure::None; // left without an answer: nothing to keep
    QSqlDatabase db = database();
    QSqlError error;
    if (!exec(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return classify(error);
    const bool newRow = s.id == 0;
    const bool ok = (!newRow || writeSession(s, error)) &&
                    (op.answer ? writeAnswer(s, op, error) : writeFinish(s, error)) &&
                    exec(db, QStringLiteral("COMMIT"), error);
    if (ok) {
        if (!op.answer)
            s.finished = true;
        return Failure::None;
    }
    QSqlError ignored;
    exec(db, QStringLiteral("ROLLBACK"), ignored);
    if (newRow)
        s.id = 0;
    return classify(error);
}

bool HistoryStore::writeSession(Session &s, QSqlError &error)
{
    QSqlQuery q(database());
    q.prepare(QStringLiteral("INSERT INTO sessions (mode, started_at, last_at, day, clef, chords, half_tones, "
                             "test_seconds) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    const qint64 started = s.startedAt.toMSecsSinceEpoch();
    bind(q, {int(s.mode), started, started, julian(s.startedAt.date()), int(s.settings.clef), int(s.settings.chords),
             int(s.settings.halfTones), s.settings.testSeconds});
    if (!run(q, error))
        return false;
    s.id = q.lastInsertId().toLongLong();
    return true;
}

bool HistoryStore::writeAnswer(Session &s, const Pending &op, QSqlError &error)
{
    const AnswerRecord &a = *op.answer;
    const QuestionResult &r = a.result;
    const int day = julian(op.at.date());
    const qint64 at = op.at.toMSecsSinceEpoch();
    QSqlQuery q(database());
    q.prepare(QStringLiteral("INSERT INTO answers (session_id, at, day, mode, clef, spelling, notes, note_count, "
                             "pressed, correct, timed_out, response_ms, limit_ms, source, mistake, grand_staff) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const std::optional<Mistake> mistake = MistakeOf(r);
    bind(q, {qint64(s.id), at, day, int(s.mode), int(a.clef), r.question.name(), MidiList(r.question.keys()),
             int(r.question.notes.size()), MidiList(r.pressed), int(r.right), int(r.timedOut), qint64(r.responseMs),
             r.limitMs, int(a.source), mistake ? QVariant(int(*mistake)) : QVariant(), int(r.question.grandStaff)});
    if (!run(q, error))
        return false;
    QSqlQuery last(database());
    last.prepare(QStringLiteral("UPDATE sessions SET last_at = max(last_at, ?) WHERE id = ?"));
    bind(last, {at, qint64(s.id)});
    if (!run(last, error))
        return false;
    QSqlDatabase db = database();
    for (const NoteTally &t : NoteTallies(r, day))
        if (!AddToNoteDays(db, t, error))
            return false;
    return true;
}

bool HistoryStore::writeFinish(Session &s, QSqlError &error)
{
    QSqlQuery q(database());
    if (!s.report) {
        q.prepare(QStringLiteral("UPDATE sessions SET finished = 1 WHERE id = ?"));
        bind(q, {qint64(s.id)});
        return run(q, error);
    }
    // A test's time is the report's, whenever the card was closed.
    const Report &r = *s.report;
    q.prepare(QStringLiteral("UPDATE sessions SET finished = 1, last_at = started_at + ?, elapsed_ms = ?, "
                             "questions = ?, correct = ?, accuracy = ?, notes_per_minute = ?, median_ms = ?, "
                             "median_ms_per_note = ?, grade = ? WHERE id = ?"));
    bind(q, {qint64(r.elapsedMs), qint64(r.elapsedMs), r.questions, r.right, r.accuracy, r.notesPerMinute,
             qint64(r.medianMs), qint64(r.medianMsPerNote), gradeCode(r.grade), qint64(s.id)});
    return run(q, error);
}

bool HistoryStore::readable()
{
    return prepare() == Failure::None;
}

QDate HistoryStore::today() const
{
    return clock_.now().date();
}

std::vector<DayFigures> HistoryStore::days(int count)
{
    std::vector<DayFigures> out;
    if (count <= 0 || !readable())
        return out;
    const QDate today = clock_.now().date();
    const int first = julian(today.addDays(-(count - 1)));
    const int last = julian(today);
    std::map<int, DayFigures> byDay;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT day, count(*), sum(correct), sum(CASE WHEN correct THEN note_count ELSE 0 END) "
                             "FROM answers WHERE day BETWEEN ? AND ? GROUP BY day"));
    bind(q, {first, last});
    if (q.exec()) {
        while (q.next()) {
            DayFigures &d = byDay[q.value(0).toInt()];
            d.answers = q.value(1).toInt();
            d.right = q.value(2).toInt();
            d.rightNotes = q.value(3).toInt();
        }
    }
    q.prepare(QStringLiteral("SELECT day, sum(last_at - started_at) FROM sessions WHERE day BETWEEN ? AND ? "
                             "GROUP BY day"));
    bind(q, {first, last});
    if (q.exec()) {
        while (q.next()) {
            const qint64 ms = q.value(1).toLongLong();
            if (ms > 0 || byDay.contains(q.value(0).toInt()))
                byDay[q.value(0).toInt()].practiceMs = ms;
        }
    }
    for (auto &[day, figures] : byDay) {
        figures.day = QDate::fromJulianDay(day);
        out.push_back(figures);
    }
    return out;
}

std::map<int, Tally> HistoryStore::keys(HistoryPeriod period)
{
    std::map<int, Tally> out;
    if (!readable())
        return out;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT midi, sum(correct), sum(total) FROM note_days WHERE day >= ? GROUP BY midi"));
    bind(q, {firstDayNumber(period, clock_.now().date())});
    if (q.exec()) {
        while (q.next()) {
            Tally &t = out[q.value(0).toInt()];
            t.right = q.value(1).toInt();
            t.total = q.value(2).toInt();
        }
    }
    return out;
}

std::vector<NoteFigures> HistoryStore::weakestNotes(HistoryPeriod period, int count)
{
    std::vector<NoteFigures> out;
    if (!readable())
        return out;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT step, accidental, sum(correct), sum(total), sum(response_ms) FROM note_days "
                             "WHERE day >= ? GROUP BY step, accidental"));
    bind(q, {firstDayNumber(period, clock_.now().date())});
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
        const qint64 lhs = qint64(a.right) * b.total;
        const qint64 rhs = qint64(b.right) * a.total;
        if (lhs != rhs)
            return lhs < rhs;
        if (a.averageMs() != b.averageMs())
            return a.averageMs() > b.averageMs();
        if (a.total != b.total)
            return a.total > b.total;
        return a.note < b.note;
    });
    if (out.size() > std::size_t(std::max(0, count)))
        out.resize(std::max(0, count));
    return out;
}

std::vector<PastTest> HistoryStore::pastTests()
{
    std::vector<PastTest> out;
    if (!readable())
        return out;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT id, started_at, elapsed_ms, questions, correct, accuracy, notes_per_minute, "
                             "median_ms_per_note, grade, clef, chords, half_tones, test_seconds FROM sessions "
                             "WHERE mode = ? AND finished = 1 AND questions IS NOT NULL "
                             "ORDER BY started_at DESC, id DESC"));
    bind(q, {int(HistoryMode::Test)});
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
            t.grade = gradeOf(q.value(8).toInt());
            t.settings.clef = Clef(q.value(9).toInt());
            t.settings.chords = q.value(10).toBool();
            t.settings.halfTones = q.value(11).toBool();
            t.settings.testSeconds = q.value(12).toInt();
            out.push_back(t);
        }
    }
    return out;
}

std::optional<Report> HistoryStore::testReport(std::int64_t sessionId)
{
    if (!readable())
        return std::nullopt;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT elapsed_ms, clef FROM sessions WHERE id = ? AND mode = ? AND finished = 1 "
                             "AND questions IS NOT NULL"));
    bind(q, {qint64(sessionId), int(HistoryMode::Test)});
    if (!q.exec() || !q.next())
        return std::nullopt;
    const qint64 elapsed = q.value(0).toLongLong();
    const Clef clef = Clef(q.value(1).toInt());
    q.prepare(QStringLiteral("SELECT spelling, pressed, correct, timed_out, response_ms, limit_ms, mistake, "
                             "grand_staff FROM answers WHERE session_id = ? ORDER BY id"));
    bind(q, {qint64(sessionId)});
    if (!q.exec())
        return std::nullopt;
    std::vector<QuestionResult> results;
    QuestionResult r;
    while (q.next())
        if (decodeAnswer(q, clef, r))
            results.push_back(r);
    return BuildReport(results, elapsed);
}

ReadingFigures HistoryStore::readingFigures(HistoryPeriod period)
{
    ReadingFigures figures;
    if (!readable())
        return figures;
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT spelling, pressed, correct, timed_out, response_ms, limit_ms, mistake, "
                             "grand_staff, clef FROM answers WHERE day >= ?"));
    bind(q, {firstDayNumber(period, clock_.now().date())});
    if (!q.exec())
        return figures;
    // Counted a batch at a time: a report's counts add up.
    constexpr std::size_t kBatch = 4096;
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
    figures.add(BuildReport(batch, 0));
    return figures;
}

bool HistoryStore::isEmpty()
{
    if (!readable())
        return true;
    QSqlQuery q(database());
    return !q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM answers) OR EXISTS (SELECT 1 FROM sessions)")) ||
           !q.next() || !q.value(0).toBool();
}

MissWeights HistoryStore::startingWeights(Clef clef)
{
    MissWeights weights;
    const QDate first = FirstDayOf(HistoryPeriod::Week, clock_.now().date());
    auto counts = [clef](HistoryMode mode, Clef answerClef) {
        return answerClef == clef && mode != HistoryMode::ListeningDrill;
    };
    if (readable()) {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT spelling, pressed, correct, timed_out, response_ms, limit_ms, mode "
                                 "FROM answers WHERE day >= ? AND clef = ? ORDER BY at, id"));
        bind(q, {julian(first), int(clef)});
        QuestionResult r;
        if (q.exec()) {
            while (q.next())
                if (counts(HistoryMode(q.value(6).toInt()), clef) &&
                    DecodeResult(q.value(0).toString(), q.value(1).toString(), q.value(2).toBool(), q.value(3).toBool(),
                                 q.value(4).toLongLong(), q.value(5).toInt(), r))
                    RecordOutcome(weights, r);
        }
    }
    // Answers still waiting for the file came after every written one.
    for (const Pending &p : pending_)
        if (p.answer && p.at.date() >= first && counts(sessions_[p.session].mode, p.answer->clef))
            RecordOutcome(weights, p.answer->result);
    return weights;
}

bool HistoryStore::exportCsv(const QString &file, QString &error)
{
    if (!readable()) {
        error = QStringLiteral("无法读取学习记录 %1").arg(QDir::toNativeSeparators(path_));
        return false;
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        error = out.errorString();
        return false;
    }
    QString chunk = CsvLine({QStringLiteral("时间"), QStringLiteral("模式"), QStringLiteral("练习编号"),
                             QStringLiteral("谱号"), QStringLiteral("题目"), QStringLiteral("题目 MIDI"),
                             QStringLiteral("所按的键"), QStringLiteral("所按的键 MIDI"), QStringLiteral("结果"),
                             QStringLiteral("超时"), QStringLiteral("用时（毫秒）"), QStringLiteral("作答方式")});
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT at, mode, session_id, clef, spelling, notes, pressed, correct, timed_out, "
                               "response_ms, source FROM answers ORDER BY at, id"))) {
        error = q.lastError().text();
        return false;
    }
    LocalTimeText localTime;
    while (q.next()) {
        QStringList pressedNames;
        const QString pressed = q.value(6).toString();
        for (int midi : ParseMidiList(pressed))
            pressedNames << KeyNameOfMidi(midi);
        chunk += CsvLine({localTime(q.value(0).toLongLong()), HistoryModeName(HistoryMode(q.value(1).toInt())),
                          q.value(2).toString(), ClefName(Clef(q.value(3).toInt())), q.value(4).toString(),
                          q.value(5).toString(), pressedNames.join(QLatin1Char(',')), pressed,
                          q.value(7).toBool() ? QStringLiteral("对") : QStringLiteral("错"),
                          q.value(8).toBool() ? QStringLiteral("是") : QStringLiteral("否"), q.value(9).toString(),
                          AnswerSourceName(AnswerSource(q.value(10).toInt()))});
        if (chunk.size() > 1 << 16)
            out.write(std::exchange(chunk, {}).toUtf8());
    }
    if (q.lastError().isValid()) {
        error = q.lastError().text();
        return false;
    }
    out.write(chunk.toUtf8());
    if (!out.commit()) {
        error = out.errorString();
        return false;
    }
    return true;
}

bool HistoryStore::clear()
{
    if (!readable())
        return false;
    QSqlDatabase db = database();
    QSqlError error;
    if (!exec(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    for (const char *sql : {"DELETE FROM answers", "DELETE FROM note_days", "DELETE FROM sessions"}) {
        if (!exec(db, QString::fromLatin1(sql), error)) {
            exec(db, QStringLiteral("ROLLBACK"), error);
            return false;
        }
    }
    if (!exec(db, QStringLiteral("COMMIT"), error))
        return false;
    // Deleted rows would stay readable in free pages and in the journal.
    exec(db, QStringLiteral("VACUUM"), error);
    exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), error);
    pending_.clear();
    for (Session &s : sessions_)
        s.id = 0;
    return true;
}

QString HistoryFileInDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/history.sqlite");
}
