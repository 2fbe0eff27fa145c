// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/historystore.h"

#include "history/historyschema.h"
#include "history/historysql.h"
#include "history/wallclock.h"

#include <QCoreApplication>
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
#include <atomic>

namespace
{

// Answers kept in memory while the file is held elsewhere (weeks of practice).
constexpr std::size_t kMaxWaiting = 100000;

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

// A name no other side file has had: the time, this process and a count.
QString NewToken(const WallClock &clock)
{
    static std::atomic<int> made{0};
    return QStringLiteral("%1-%2-%3")
        .arg(clock.now().toMSecsSinceEpoch())
        .arg(QCoreApplication::applicationPid())
        .arg(++made);
}

// A side file of the program before, rewritten a line a record under a new
// token (in its place only once whole).
enum class Converted { Yes, NotASideFile, NotWritten };
Converted ConvertOldSideFile(const QString &file, const QString &token)
{
    QFile in(file);
    WaitingAnswers w;
    if (!in.open(QIODevice::ReadOnly) || in.size() > kMaxOldWaitingBytes || !DecodeWaiting(in.readAll(), w))
        return Converted::NotASideFile;
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(WaitingLines(w, token)) >= 0 && out.commit()
               ? Converted::Yes
               : Converted::NotWritten;
}

// Answers in the side file, or 0 when it cannot be read.
int AnswersInSideFile(const QString &file)
{
    WaitingReader reader;
    switch (reader.open(file)) {
    case WaitingReader::Opened::Ready:
        break;
    case WaitingReader::Opened::Old: {
        QFile in(file);
        WaitingAnswers w;
        return in.open(QIODevice::ReadOnly) && in.size() <= kMaxOldWaitingBytes && DecodeWaiting(in.readAll(), w)
                   ? w.answers()
                   : 0;
    }
    default:
        return 0;
    }
    int answers = 0;
    StoreOp op;
    WaitingReader::Step step;
    while ((step = reader.next(op)) == WaitingReader::Step::Op)
        answers += op.answer ? 1 : 0;
    return step == WaitingReader::Step::End ? answers : 0;
}

// The history rows of the side file's sessions, as the history keeps them
// with how much of the file is written: "index:id,index:id".
QString SessionIdsText(const std::vector<StoreSession> &sessions)
{
    QStringList out;
    for (std::size_t i = 0; i < sessions.size(); ++i)
        if (sessions[i].id != 0)
            out << QStringLiteral("%1:%2").arg(i).arg(sessions[i].id);
    return out.isEmpty() ? QStringLiteral("") : out.join(QLatin1Char(',')); // never null: the column is NOT NULL
}

// A row noted by a batch before is looked up again before it is used: the
// history may have been cleared since.
void TakeSessionIds(const QString &text, std::vector<StoreSession> &sessions)
{
    for (const QString &pair : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool indexRead = false, idRead = false;
        const qsizetype i = pair.section(QLatin1Char(':'), 0, 0).toLongLong(&indexRead);
        const qint64 id = pair.section(QLatin1Char(':'), 1, 1).toLongLong(&idRead);
        if (!indexRead || !idRead || i < 0 || i >= qsizetype(sessions.size()) || sessions[i].id == id)
            continue;
        sessions[i].id = id;
        sessions[i].checkId = true;
    }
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

// Lives on the window's thread: takes the side file a step at a time, each
// asked for through the thread's event loop.
class StepReceiver final : public QObject
{
    Q_OBJECT
  public:
    explicit StepReceiver(std::function<void()> step) : step_(std::move(step)) {}
    Q_INVOKABLE void step() { step_(); }

  private:
    std::function<void()> step_;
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

void HistoryStore::takeNextStep()
{
    if (!stepping_)
        return;
    stepDue_ = true;
    flush();
    stepDue_ = false;
    if (notesCame_ && !notes_.isEmpty())
        notesCame_();
}

void HistoryStore::afterOpening()
{
    if (state_ == State::NotKept)
        return; // what a previous run left waits for a start that can write it
    takeSideFile_ = true;
    if (state_ == State::Busy)
        sideAnswers_ = AnswersInSideFile(WaitingFileBeside(path()));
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

// The side file into the history, ahead of the answers in memory. It is read
// through once before anything of it is written, so that a file with a bad
// line anywhere is set aside as it came; then it is written in batches, each
// noting how much of the file is written, so that a run killed in between,
// or another copy, goes on where the last batch ended. The file is removed
// once all of it is written, and the note after it. A side file that cannot
// be read now waits for a later start.
struct HistoryStore::Taking {
    WaitingReader reader;
    bool writing = false; // read through; being written
    int position = 0;     // answers and ends read (while writing)
    int written = 0;      // answers written
    bool changed = false; // a line not read through before: left for a later start
    QString token;        // once read through: the file's token ...
    int sessions = 0;     // ... and its sessions then
};

// One step of taking the side file: a stretch of reading it through, or one
// batch (the first batch with the reading when the file is short). `more`
// says whether another step follows.
HistoryFailure HistoryStore::takeStep(bool &more)
{
    more = false;
    const QString file = WaitingFileBeside(path());
    if (!taking_) {
        auto t = std::make_unique<Taking>();
        WaitingReader::Opened opened = t->reader.open(file);
        if (opened == WaitingReader::Opened::Old) {
            switch (ConvertOldSideFile(file, NewToken(clock_))) {
            case Converted::Yes:
                opened = t->reader.open(file);
                break;
            case Converted::NotASideFile:
                opened = WaitingReader::Opened::Bad;
                break;
            case Converted::NotWritten:
                return HistoryFailure::None;
            }
        }
        if (opened == WaitingReader::Opened::Absent || opened == WaitingReader::Opened::Unusable)
            return HistoryFailure::None;
        if (opened != WaitingReader::Opened::Ready) {
            setSideFileAside(file);
            return HistoryFailure::None;
        }
        taking_ = std::move(t);
        sideAnswers_ = 0;
    }
    Taking &t = *taking_;
    if (!t.writing) {
        StoreOp op;
        WaitingReader::Step step = WaitingReader::Step::Op;
        int read = 0;
        while (read < kReadStep && (step = t.reader.next(op)) == WaitingReader::Step::Op) {
            sideAnswers_ += op.answer ? 1 : 0;
            ++read;
        }
        if (step == WaitingReader::Step::Bad) {
            taking_.reset();
            setSideFileAside(file);
            return HistoryFailure::None;
        }
        more = true;
        if (step == WaitingReader::Step::Op)
            return HistoryFailure::None;
        t.token = t.reader.token();
        t.sessions = int(t.reader.sessions().size());
        t.reader.open(file);
        t.writing = true;
        if (read > kReadStep / 2)
            return HistoryFailure::None; // the batches from the next step on
    }
    bool ended = false;
    if (const HistoryFailure f = takeBatch(t, ended); f != HistoryFailure::None) {
        taking_.reset();
        more = false;
        return f;
    }
    more = !ended;
    if (more)
        return HistoryFailure::None;
    const int fromLastRun = t.written - addedToSide_;
    const std::unique_ptr<Taking> taken = std::move(taking_);
    const WaitingReader &reader = taken->reader;
    if (t.changed || !QFile::remove(file))
        return HistoryFailure::None; // all of it is written: the next start removes it
    if (takeStep_)
        takeStep_(TakeStep::FileRemoved, taken->written);
    QSqlQuery done(connection_.database());
    done.prepare(QStringLiteral("DELETE FROM waiting_taken WHERE token = ?"));
    BindAll(done, {reader.token()});
    QSqlError ignored;
    RunHistoryQuery(done, ignored); // else cleared by the next side file's first batch
    // Our sessions whose answers went through the file go on in their rows.
    if (side_ && side_->token == reader.token())
        for (std::size_t h = 0; h < side_->index.size(); ++h)
            if (const int i = side_->index[h]; i >= 0 && i < int(taken->reader.sessions().size())) {
                sessions_[h].id = taken->reader.sessions()[std::size_t(i)].id;
                sessions_[h].finished = taken->reader.sessions()[std::size_t(i)].finished;
                sessions_[h].checkId = false;
            }
    side_.reset();
    aside_.clear();
    addedToSide_ = 0;
    sideAnswers_ = 0;
    if (fromLastRun > 0)
        note(QString::fromUtf8(kSentenceLastRun).arg(fromLastRun));
    return HistoryFailure::None;
}

// One batch in one transaction with the note of how far the file is written.
HistoryFailure HistoryStore::takeBatch(Taking &t, bool &ended)
{
    QSqlDatabase db = connection_.database();
    WaitingReader &reader = t.reader;
    const QString token = reader.token();
    QSqlError error;
    if (!ExecHistorySql(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return connection_.classify(error);
    const auto failed = [&] {
        QSqlError ignored;
        ExecHistorySql(db, QStringLiteral("ROLLBACK"), ignored);
        return connection_.classify(error);
    };
    // Only the file beside the history is being written: a note of another
    // is of one removed before its note was.
    QSqlQuery q(db);
    if (!ExecHistorySql(db,
                        QStringLiteral("CREATE TABLE IF NOT EXISTS waiting_taken (token TEXT PRIMARY KEY, "
                                       "done INTEGER NOT NULL, session_ids TEXT NOT NULL)"),
                        error))
        return failed();
    q.prepare(QStringLiteral("DELETE FROM waiting_taken WHERE token <> ?"));
    BindAll(q, {token});
    if (!RunHistoryQuery(q, error))
        return failed();
    q.prepare(QStringLiteral("SELECT done, session_ids FROM waiting_taken WHERE token = ?"));
    BindAll(q, {token});
    if (!RunHistoryQuery(q, error))
        return failed();
    int done = 0;
    QString ids;
    if (q.next()) {
        done = q.value(0).toInt();
        ids = q.value(1).toString();
    }
    q.finish();
    StoreOp op;
    WaitingReader::Step step = WaitingReader::Step::Op;
    while (t.position < done && (step = reader.next(op)) == WaitingReader::Step::Op)
        ++t.position;
    TakeSessionIds(ids, reader.sessions());
    int answers = 0;
    for (int inBatch = 0; step == WaitingReader::Step::Op && inBatch < kWaitingBatch; ++inBatch) {
        if ((step = reader.next(op)) != WaitingReader::Step::Op)
            break;
        Session &s = reader.sessions()[std::size_t(op.session)];
        if (!writeOp(s, op, error))
            return failed();
        if (!op.answer)
            s.finished = true;
        answers += op.answer ? 1 : 0;
        ++t.position;
    }
    if (step == WaitingReader::Step::Bad) {
        // Changed since it was read through: left for a later start.
        QSqlError ignored;
        ExecHistorySql(db, QStringLiteral("ROLLBACK"), ignored);
        t.changed = ended = true;
        return HistoryFailure::None;
    }
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO waiting_taken (token, done, session_ids) VALUES (?, ?, ?)"));
    BindAll(q, {token, t.position, SessionIdsText(reader.sessions())});
    if (!RunHistoryQuery(q, error))
        return failed();
    if (takeStep_)
        takeStep_(TakeStep::BatchWritten, t.position);
    if (!ExecHistorySql(db, QStringLiteral("COMMIT"), error))
        return failed();
    if (takeStep_)
        takeStep_(TakeStep::BatchCommitted, t.position);
    t.written += answers;
    ended = step == WaitingReader::Step::End;
    return HistoryFailure::None;
}

// A side file that is not one, or holds a line that is not, moved aside
// whole, never deleted.
void HistoryStore::setSideFileAside(const QString &file)
{
    const QString aside = file + QStringLiteral(".bad-") + clock_.now().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    if (QFile::rename(file, aside))
        note(QString::fromUtf8(kSentenceLastRunUnreadable).arg(QFileInfo(aside).fileName()));
    side_.reset();
}

// The side file this run adds to, begun when there is none, a file of the
// program before rewritten, a last line cut off by a kill taken off. False
// when it is not a side file: what another run kept is never overwritten.
bool HistoryStore::startSideFile(const QString &file)
{
    WaitingReader reader;
    WaitingReader::Opened opened = reader.open(file);
    if (side_ && opened == WaitingReader::Opened::Ready && reader.token() == side_->token)
        return true;
    side_.reset();
    // The file being taken was read through already: added to as it is.
    if (taking_ && taking_->writing && opened == WaitingReader::Opened::Ready && reader.token() == taking_->token) {
        side_ = SideFile{taking_->token, taking_->sessions, {}};
        return true;
    }
    if (opened == WaitingReader::Opened::Old) {
        if (ConvertOldSideFile(file, NewToken(clock_)) != Converted::Yes)
            return false;
        opened = reader.open(file);
    }
    if (opened == WaitingReader::Opened::Absent) {
        const QString token = NewToken(clock_);
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(WaitingHeaderLine(token)) < 0 || !out.commit())
            return false;
        side_ = SideFile{token, 0, {}};
        sideAnswers_ = 0;
        return true;
    }
    if (opened != WaitingReader::Opened::Ready)
        return false;
    int answers = 0;
    StoreOp op;
    WaitingReader::Step step;
    while ((step = reader.next(op)) == WaitingReader::Step::Op)
        answers += op.answer ? 1 : 0;
    if (step == WaitingReader::Step::Bad)
        return false;
    if (QFileInfo(file).size() > reader.wholeEnd() && !QFile(file).resize(reader.wholeEnd()))
        return false;
    side_ = SideFile{reader.token(), int(reader.sessions().size()), {}};
    sideAnswers_ = answers;
    return true;
}

// The answers and ends in memory, added to the side file as whole lines;
// false, leaving them in memory, when they cannot be kept there.
bool HistoryStore::keepAside()
{
    if (pending_.empty())
        return true;
    if (taking_ && !taking_->writing)
        return false; // in memory for the few steps until the file is read through
    const QString file = WaitingFileBeside(path());
    if (!startSideFile(file))
        return false;
    std::vector<int> index = side_->index;
    index.resize(sessions_.size(), -1);
    int sessions = side_->sessions, answers = 0;
    QByteArray lines;
    for (const Pending &p : pending_) {
        int &i = index[std::size_t(p.session)];
        if (i < 0) {
            i = sessions++;
            lines += WaitingSessionLine(sessions_[std::size_t(p.session)]);
        }
        Pending kept = p;
        kept.session = i;
        lines += WaitingOpLine(kept, p.answer ? std::nullopt : sessions_[std::size_t(p.session)].report);
        answers += p.answer ? 1 : 0;
    }
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) {
        side_.reset();
        return false;
    }
    const qint64 before = out.size();
    if (out.write(lines) != lines.size() || !out.flush()) {
        out.resize(before); // no line cut off for the next to run on from
        side_.reset();
        return false;
    }
    side_->index = std::move(index);
    side_->sessions = sessions;
    addedToSide_ += answers;
    sideAnswers_ += answers;
    aside_.insert(aside_.end(), pending_.begin(), pending_.end());
    pending_.clear();
    return true;
}

int HistoryStore::close(int waitMs)
{
    closing_ = true;
    if (state_ == State::Upgrading) {
        // Closing waits for the upgrade: its last step is one transaction,
        // and the answers given meanwhile go into the file it leaves.
        upgrade_.wait();
        upgradeFinished();
    }
    if (stepping_)
        takeNextStep(); // the rest of the side file at once
    closing_ = false;
    if (pending_.empty())
        return 0;
    connection_.setBusyWait(waitMs);
    flush();
    if (pending_.empty())
        return 0;
    const int waiting =
        int(std::count_if(pending_.begin(), pending_.end(), [](const Pending &p) { return p.answer.has_value(); }));
    const bool kept = keepAside();
    pending_.clear();
    return kept ? 0 : waiting;
}

int HistoryStore::waitingAnswers() const
{
    return sideAnswers_ +
           int(std::count_if(pending_.begin(), pending_.end(), [](const Pending &p) { return p.answer.has_value(); }));
}

void HistoryStore::flush()
{
    // Where a kill cannot take them until the file is up to date, or until
    // the side file they follow is written.
    if (!upgradeFinished() || (stepping_ && !stepDue_)) {
        keepAside();
        return;
    }
    stepping_ = false;
    bool movedAside = false;
    while (takeSideFile_ || !pending_.empty()) {
        const bool taking = takeSideFile_;
        bool more = false;
        HistoryFailure f = connection_.prepare();
        if (f == HistoryFailure::None)
            f = taking ? takeStep(more) : write(pending_.front());
        switch (f) {
        case HistoryFailure::None:
            enter(State::Ready);
            if (taking && more && upgradeOnThread_ && !closing_) {
                // The window's thread goes on between steps; the next comes
                // through its event loop.
                stepping_ = true;
                if (!takeReceiver_)
                    takeReceiver_ = std::make_unique<StepReceiver>([this] { takeNextStep(); });
                QMetaObject::invokeMethod(takeReceiver_.get(), "step", Qt::QueuedConnection);
                keepAside();
                return;
            }
            if (taking) {
                takeSideFile_ = more;
                continue;
            }
            if (pending_.front().answer)
                answerWritten();
            pending_.pop_front();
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
        // Nothing can be written: practice goes on without a record; the
        // side file waits for a start that can write it.
        pending_.clear();
        takeSideFile_ = false;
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
    const bool newRow = s.id == 0;
    if (writeOp(s, op, error) && ExecHistorySql(db, QStringLiteral("COMMIT"), error)) {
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

// One answer or end inside a transaction the caller began.
bool HistoryStore::writeOp(Session &s, const Pending &op, QSqlError &error)
{
    if (!op.answer && s.id == 0 && (!s.report || s.report->questions == 0))
        return true; // left without an answer: nothing to keep
    if (s.checkId && !sessionRowIsOurs(s, error))
        return false;
    const bool newRow = s.id == 0;
    const bool ok =
        (!newRow || writeSession(s, error)) && (op.answer ? writeAnswer(s, op, error) : writeFinish(s, error));
    if (!ok && newRow)
        s.id = 0;
    return ok;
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
    const auto replay = [&](const Pending &p) {
        if (p.answer && p.at.date() >= first && p.answer->clef == clef &&
            sessions_[p.session].mode != HistoryMode::ListeningDrill)
            RecordOutcome(weights, p.answer->result);
    };
    std::for_each(aside_.begin(), aside_.end(), replay);
    std::for_each(pending_.begin(), pending_.end(), replay);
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
