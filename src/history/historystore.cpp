#include "history/historystore.h"

#include "history/historyschema.h"
#include "history/historysql.h"
#include "history/wallclock.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>

namespace
{

// Answers kept in memory while the file is held elsewhere (weeks of practice).
constexpr std::size_t kMaxWaiting = 100000;
// The side file holds at most that many answers; anything larger is not ours.
constexpr qint64 kMaxWaitingFileBytes = 256LL * 1024 * 1024;

// Said in the main window's status line, which holds about 26 Chinese
// characters: each sentence fits, but for the moved file's name at the end of
// the one that names it.
const char kSentenceBusy[] = "学习记录被另一个 QuorVane 占用，答题稍后写入。";
const char kSentenceMoved[] = "学习记录文件无法读取，已开始新的记录；原文件改名为 %1 保留。";
const char kSentenceNotKept[] = "学习记录无法写入（磁盘已满或只读），答题不会记下。";
// What was said of a busy or unwritable file is no longer true once answers
// are written again.
const char kSentenceWrittenAgain[] = "学习记录又能写入了，之后的答题都会记下。";
const char kSentenceCaughtUp[] = "学习记录已可写入，等待的答题都已记下。";
const char kSentenceLastRun[] = "上次关闭时未能写入的 %1 道答题已记入学习记录。";
const char kSentenceLastRunUnreadable[] = "上次未写入的答题无法读取，已改名为 %1 保留。";
const char kSentenceUpgrading[] = "正在整理较早的学习记录，稍后即可查看；答题照常记下。";
const char kSentenceUpgraded[] = "学习记录已整理好。";

// What stands where the side file goes: nothing, a side file (read into
// `out`), something that cannot be opened as a file now, or a file that is
// not a whole side file.
enum class SideFile { Absent, Read, Unusable, Unreadable };
SideFile ReadSideFile(const QString &file, WaitingAnswers &out)
{
    if (!QFileInfo::exists(file))
        return SideFile::Absent;
    QFile f(file);
    if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly))
        return SideFile::Unusable;
    return f.size() <= kMaxWaitingFileBytes && DecodeWaiting(f.readAll(), out) ? SideFile::Read : SideFile::Unreadable;
}

// Lives on the thread that called open(). The upgrade's thread asks it for
// ended() by name, as its last act: nothing made on that thread crosses in
// the call (a functor posted from there would), so the thread checker sees
// the whole hand-over, the result coming through the future.
class UpgradeReceiver final : public QObject
{
    Q_OBJECT
  public:
    explicit UpgradeReceiver(std::function<void()> ended) : ended_(std::move(ended)) {}
    Q_INVOKABLE void ended() { ended_(); }

  private:
    std::function<void()> ended_;
};

} // namespace

HistoryStore::HistoryStore(const QString &path, const WallClock &clock)
    : clock_(clock), connection_(path, clock), queries_(connection_, clock, [this] { forgetWritten(); })
{
}

HistoryStore::~HistoryStore()
{
    close(0);
}

void HistoryStore::forgetWritten()
{
    pending_.clear();
    fromLastRun_ = 0;
    for (Session &s : sessions_)
        s.id = 0;
}

bool HistoryStore::moveAside()
{
    const QString target = connection_.moveAside();
    if (target.isEmpty())
        return false;
    for (Session &s : sessions_)
        s.id = 0;
    note(QString::fromUtf8(kSentenceMoved).arg(target));
    return true;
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

    if (state != state_) // while the file is held elsewhere each retry gives up at once
        connection_.setBusyWait(state == State::Busy ? 0 : HistoryConnection::kBusyWaitMs);
    state_ = state;
}

// An answer reached the file after what was said of a busy or unwritable
// file: that is past, and the window's line says so; a later failure is said
// again.
void HistoryStore::answerWritten()
{
    if (std::exchange(saidNotKept_, false))
        note(QString::fromUtf8(kSentenceWrittenAgain));
    else if (std::exchange(saidBusy_, false))
        note(QString::fromUtf8(kSentenceCaughtUp));
}

void HistoryStore::open()
{
    if (upgradeOnThread_ && connection_.versionToUpgrade() > 0) {
        connection_.setHeld(true);
        if (!upgradeReceiver_)
            upgradeReceiver_ = std::make_unique<UpgradeReceiver>([this] { upgradeEnded(); });
        upgrade_ = std::async(std::launch::async, [path = path(), &clock = clock_, before = beforeUpgrade_,
                                                   receiver = upgradeReceiver_.get()] {
            if (before)
                before();
            HistoryFailure result;
            {
                // Closed before the window's thread is told, so that it opens
                // the file alone.
                HistoryConnection own(path, clock);
                result = own.prepare();
            }
            QMetaObject::invokeMethod(receiver, "ended", Qt::QueuedConnection);
            return result;
        });
        state_ = State::Upgrading;
        note(QString::fromUtf8(kSentenceUpgrading));
        return;
    }
    openFile();
    afterOpening();
}

// The upgrade's thread posted this as its last act: its result follows within
// microseconds, as the thread returns. close() may have taken it already.
void HistoryStore::upgradeEnded()
{
    if (upgrade_.valid())
        upgrade_.wait();
    upgradeFinished();
}

void HistoryStore::afterOpening()
{
    if (state_ == State::NotKept)
        return; // what a previous run left waits for a start that can write it
    takeWaitingFile();
    flush();
}

bool HistoryStore::upgradeFinished()
{
    if (state_ != State::Upgrading)
        return true;
    if (upgrade_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    // Whatever the upgrade met, the file is opened here as it would have
    // been: current now, or failing the same way, and dealt with alike.
    const bool upgraded = upgrade_.get() == HistoryFailure::None;
    connection_.setHeld(false);
    state_ = State::Ready;
    openFile();
    if (upgraded && state_ == State::Ready)
        note(QString::fromUtf8(kSentenceUpgraded));
    afterOpening();
    if (notesCame_ && !notes_.isEmpty())
        notesCame_();
    return true;
}

void HistoryStore::openFile()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (connection_.prepare()) {
        case HistoryFailure::None:
            enter(State::Ready);
            return;
        case HistoryFailure::Busy:
            enter(State::Busy);
            return;
        case HistoryFailure::Unreadable:
            if (attempt == 0 && moveAside())
                continue;
            break;
        case HistoryFailure::NotWritable:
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

// The answers a previous run left beside the file join the waiting ones,
// ahead of any given since. The side file is removed once they are in
// memory, so they are never written twice; a file that cannot be removed is
// left for a later start.
void HistoryStore::takeWaitingFile()
{
    const QString file = WaitingFileBeside(path());
    WaitingAnswers w;
    const SideFile found = ReadSideFile(file, w);
    if (found == SideFile::Absent || found == SideFile::Unusable)
        return;
    if (found == SideFile::Unreadable) {
        const QString aside =
            file + QStringLiteral(".bad-") + clock_.now().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
        if (QFile::rename(file, aside))
            note(QString::fromUtf8(kSentenceLastRunUnreadable).arg(QFileInfo(aside).fileName()));
        return;
    }
    if (!QFile::remove(file))
        return;
    const int offset = int(sessions_.size());
    sessions_.insert(sessions_.end(), w.sessions.begin(), w.sessions.end());
    for (auto op = w.ops.rbegin(); op != w.ops.rend(); ++op) {
        op->session += offset;
        pending_.push_front(*op);
    }
    fromLastRun_ = w.answers();
}

// The waiting answers and the sessions they belong to, added to a side file
// another run may have left. False when they could not be kept.
bool HistoryStore::keepWaiting()
{
    const QString file = WaitingFileBeside(path());
    WaitingAnswers w;
    const SideFile found = ReadSideFile(file, w);
    if (found != SideFile::Absent && found != SideFile::Read)
        return false; // never overwrite what another run kept
    std::vector<int> index(sessions_.size(), -1);
    for (const Pending &p : pending_) {
        int &i = index[std::size_t(p.session)];
        if (i < 0) {
            i = int(w.sessions.size());
            w.sessions.push_back(sessions_[std::size_t(p.session)]);
        }
        Pending kept = p;
        kept.session = i;
        w.ops.push_back(kept);
    }
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(EncodeWaiting(w)) >= 0 && out.commit();
}

int HistoryStore::close(int waitMs)
{
    if (state_ == State::Upgrading) {
        // Closing waits for the upgrade: its last step is one transaction,
        // and the answers given meanwhile go into the file it leaves.
        upgrade_.wait();
        upgradeFinished();
    }
    if (pending_.empty())
        return 0;
    connection_.setBusyWait(waitMs);
    flush();
    if (pending_.empty())
        return 0;
    const int waiting = waitingAnswers();
    const bool kept = keepWaiting();
    pending_.clear();
    return kept ? 0 : waiting;
}

int HistoryStore::waitingAnswers() const
{
    return int(std::count_if(pending_.begin(), pending_.end(), [](const Pending &p) { return p.answer.has_value(); }));
}

void HistoryStore::flush()
{
    if (!upgradeFinished())
        return; // written once the file is up to date
    bool movedAside = false;
    while (!pending_.empty()) {
        HistoryFailure f = connection_.prepare();
        if (f == HistoryFailure::None)
            f = write(pending_.front());
        switch (f) {
        case HistoryFailure::None:
            if (pending_.front().answer)
                answerWritten();
            pending_.pop_front();
            enter(State::Ready);
            if (pending_.empty() && fromLastRun_ > 0)
                note(QString::fromUtf8(kSentenceLastRun).arg(std::exchange(fromLastRun_, 0)));
            continue;
        case HistoryFailure::Busy:
            enter(State::Busy);
            while (pending_.size() > kMaxWaiting)
                pending_.pop_front();
            return;
        case HistoryFailure::Unreadable:
            if (!movedAside && moveAside()) {
                movedAside = true;
                continue;
            }
            break;
        case HistoryFailure::NotWritable:
            break;
        }
        // Nothing can be written: practice goes on without a record.
        pending_.clear();
        fromLastRun_ = 0;
        enter(State::NotKept);
        return;
    }
}

HistoryFailure HistoryStore::write(const Pending &op)
{
    Session &s = sessions_[op.session];
    if (!op.answer && s.id == 0 && (!s.report || s.report->questions == 0))
        return HistoryFailure::None; // left without an answer: nothing to keep
    QSqlDatabase db = connection_.database();
    QSqlError error;
    if (!ExecHistorySql(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return connection_.classify(error);
    if (s.checkId && !sessionRowIsOurs(s, error)) {
        QSqlError ignored;
        ExecHistorySql(db, QStringLiteral("ROLLBACK"), ignored);
        return connection_.classify(error);
    }
    const bool newRow = s.id == 0;
    const bool ok = (!newRow || writeSession(s, error)) &&
                    (op.answer ? writeAnswer(s, op, error) : writeFinish(s, error)) &&
                    ExecHistorySql(db, QStringLiteral("COMMIT"), error);
    if (ok) {
        if (!op.answer)
            s.finished = true;
        return HistoryFailure::None;
    }
    QSqlError ignored;
    ExecHistorySql(db, QStringLiteral("ROLLBACK"), ignored);
    if (newRow)
        s.id = 0;
    return connection_.classify(error);
}

// A session a previous run had begun in the file goes on in its row, unless
// that row is gone or another's (the history was cleared or begun anew).
bool HistoryStore::sessionRowIsOurs(Session &s, QSqlError &error)
{
    QSqlQuery q(connection_.database());
    q.prepare(QStringLiteral("SELECT started_at FROM sessions WHERE id = ?"));
    BindAll(q, {qint64(s.id)});
    if (!RunHistoryQuery(q, error))
        return false;
    if (!q.next() || q.value(0).toLongLong() != s.startedAt.toMSecsSinceEpoch())
        s.id = 0;
    s.checkId = false;
    return true;
}

bool HistoryStore::writeSession(Session &s, QSqlError &error)
{
    QSqlQuery q(connection_.database());
    q.prepare(QStringLiteral("INSERT INTO sessions (mode, started_at, last_at, day, clef, chords, half_tones, "
                             "test_seconds, fluency_set) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const qint64 started = s.startedAt.toMSecsSinceEpoch();
    BindAll(q, {int(s.mode), started, started, JulianDay(s.startedAt.date()), int(s.settings.clef),
                int(s.settings.chords), int(s.settings.halfTones), s.settings.testSeconds,
                s.settings.fluencySet ? QVariant(s.settings.fluencySet) : QVariant()});
    if (!RunHistoryQuery(q, error))
        return false;
    s.id = q.lastInsertId().toLongLong();
    return true;
}

bool HistoryStore::writeAnswer(Session &s, const Pending &op, QSqlError &error)
{
    const AnswerRecord &a = *op.answer;
    const QuestionResult &r = a.result;
    const int day = JulianDay(op.at.date());
    const qint64 at = op.at.toMSecsSinceEpoch();
    QSqlQuery q(connection_.database());
    q.prepare(
        QStringLiteral("INSERT INTO answers (session_id, at, day, mode, clef, spelling, notes, note_count, "
                       "pressed, correct, timed_out, response_ms, limit_ms, source, mistake, grand_staff, key_fifths, "
                       "tempo, read_ahead, followed, offset_ms, on_time, piece, bar) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const std::optional<Mistake> mistake = MistakeOf(r);
    BindAll(q, {qint64(s.id), at, day, int(s.mode), int(a.clef), r.question.name(), MidiList(r.question.keys()),
                int(r.question.notes.size()), MidiList(r.pressed()), int(r.right), int(r.timedOut),
                qint64(r.responseMs), r.limitMs, int(a.source), mistake ? QVariant(int(*mistake)) : QVariant(),
                int(r.question.grandStaff), r.question.key.fifths()});
    const std::optional<SightAnswer> &sight = a.sight;
    BindAll(q, {sight ? QVariant(sight->tempo) : QVariant(), sight ? QVariant(sight->readAhead) : QVariant(),
                sight ? QVariant(int(sight->followed)) : QVariant(),
                sight && sight->offsetMs ? QVariant(*sight->offsetMs) : QVariant(),
                sight && sight->followed ? QVariant(int(sight->onTime)) : QVariant(),
                sight && !sight->piece.isEmpty() ? QVariant(sight->piece) : QVariant(),
                sight && !sight->piece.isEmpty() ? QVariant(sight->bar) : QVariant()});
    if (!RunHistoryQuery(q, error))
        return false;
    QSqlQuery last(connection_.database());
    last.prepare(QStringLiteral("UPDATE sessions SET last_at = max(last_at, ?) WHERE id = ?"));
    BindAll(last, {at, qint64(s.id)});
    if (!RunHistoryQuery(last, error))
        return false;
    QSqlDatabase db = connection_.database();
    for (const NoteTally &t : NoteTallies(r, day))
        if (!AddToNoteDays(db, t, error))
            return false;
    if (!CountsForMastery(s.mode))
        return true;
    for (const auto &[note, answer] : MasteryAnswers(r, a.clef, day)) {
        NoteMastery m;
        if (!ReadMastery(db, note, m, error))
            return false;
        m.add(answer);
        if (!WriteMastery(db, note, m, error))
            return false;
    }
    return true;
}

bool HistoryStore::writeFinish(Session &s, QSqlError &error)
{
    QSqlQuery q(connection_.database());
    if (!s.report) {
        q.prepare(QStringLiteral("UPDATE sessions SET finished = 1 WHERE id = ?"));
        BindAll(q, {qint64(s.id)});
        return RunHistoryQuery(q, error);
    }
    // A test's time is the report's, whenever the card was closed.
    const Report &r = *s.report;
    q.prepare(QStringLiteral("UPDATE sessions SET finished = 1, last_at = started_at + ?, elapsed_ms = ?, "
                             "questions = ?, correct = ?, accuracy = ?, notes_per_minute = ?, median_ms = ?, "
                             "median_ms_per_note = ?, grade = ? WHERE id = ?"));
    BindAll(q, {qint64(r.elapsedMs), qint64(r.elapsedMs), r.questions, r.right, r.accuracy, r.notesPerMinute,
                qint64(r.medianMs), qint64(r.medianMsPerNote), GradeCode(r.grade), qint64(s.id)});
    return RunHistoryQuery(q, error);
}

MissWeights HistoryStore::startingWeights(Clef clef)
{
    MissWeights weights;
    const QDate first = FirstDayOf(HistoryPeriod::Week, clock_.now().date());
    queries_.replayRecentAnswers(clef, first, weights);
    // Answers still waiting for the file came after every written one.
    for (const Pending &p : pending_)
        if (p.answer && p.at.date() >= first && p.answer->clef == clef &&
            sessions_[p.session].mode != HistoryMode::ListeningDrill)
            RecordOutcome(weights, p.answer->result);
    return weights;
}

QString HistoryFileInDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/history.sqlite");
}

QString LostAnswersSentence(int answers)
{
    return QStringLiteral("学习记录文件被另一个程序占用，旁边也无法另存，本次有 %1 道答题未能记录。").arg(answers);
}

QStringList HistoryStoreSentences()
{
    QStringList all;
    for (const char *s : {kSentenceBusy, kSentenceNotKept, kSentenceWrittenAgain, kSentenceCaughtUp})
        all << QString::fromUtf8(s);
    all << QString::fromUtf8(kSentenceLastRun).arg(100000);
    return all;
}

#include "historystore.moc"
