// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The write side of the learning history: every answer is written to the
// file as it is given, each in its own transaction, with the sessions and
// their settings and, for a test, its report card's figures. Opening the file
// and moving a bad one aside is the connection's (historyconnection.h);
// reading figures is the queries' (historyqueries.h), reached by figures().
//
// The store never stops practice and never shows anything itself. When the
// file is busy in another copy of the program, answers wait in memory and are
// written once it is free; those still waiting when the program closes are
// kept beside the file (waitinganswers.h) and written at the next start.
// While an older file is brought up to date, each answer goes into that side
// file as it is given, where a kill cannot take it. The side file is written
// to the history in batches, each one transaction that also notes, in the
// history, how much of the file is written: a kill at any moment loses
// nothing and writes nothing twice; with the program's window, a batch a
// step between its events (100,000 answers: 8 s, no step over 50 ms, see
// bench/history_bench.cpp). A file that cannot be read as a history
// is moved aside as history.sqlite.bad-<date>, never deleted, and a new one
// is begun. When nothing can be written (a full disk, a read-only folder)
// practice goes on unrecorded. Each of these is said once, as a sentence
// takeNotes() hands to the window's status line.

#include "history/historyconnection.h"
#include "history/historyqueries.h"
#include "history/historyrecord.h"
#include "history/historyrecorder.h"
#include "history/waitinganswers.h"
#include "practice/exercise.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class QSqlError;
class QObject;
class WallClock;

class HistoryStore final : public HistoryRecorder
{
  public:
    enum class State {
        Ready,   // answers are written as they come
        Busy,    // the file is held by another copy; answers wait in memory
        NotKept, // nothing can be written: practice goes on unrecorded
        // An older file is brought up to date on a thread of its own; answers
        // wait in the side file and the figures are empty until it is done.
        Upgrading,
    };
    // `path` is the history file, usually HistoryFileInDataFolder().
    HistoryStore(const QString &path, const WallClock &clock);
    ~HistoryStore() override;
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // How long closing waits for a file held elsewhere.
    static constexpr int kCloseWaitMs = 2000;

    // Opens or creates the file and brings it up to date, then writes the
    // answers a previous run left waiting beside it. With the upgrade on a
    // thread, an older file is brought up to date there and open() returns
    // at once (State::Upgrading); what follows is done once it has ended.
    void open();
    // The program's window must not wait seconds for the upgrade of years of
    // answers; tools and most tests keep it on the caller's thread.
    // `before` (tests) runs on the upgrade's thread before it starts.
    void setUpgradeOnThread(bool on, std::function<void()> before = {})
    {
        upgradeOnThread_ = on;
        beforeUpgrade_ = std::move(before);
    }
    // Whether no upgrade is running any more; takes the ended upgrade's
    // result and goes on with the answers waiting. The upgrade's thread asks
    // for this on the thread that called open() as its last act, through that
    // thread's event loop; a tool without one, and tests, may call it.
    bool upgradeFinished();
    // At the program's end: waits up to `waitMs` for a file held elsewhere,
    // then keeps what is still waiting in the side file. Returns how many
    // answers could be kept nowhere (the side file could not be written).
    int close(int waitMs);
    State state() const { return state_; }
    const QString &path() const { return connection_.path(); }
    // The Qt SQL connection this store uses, for tools and tests.
    const QString &connectionName() const { return connection_.name(); }
    // Sentences for the status line not shown yet, each said once.
    QStringList takeNotes() override;
    void setNotesCame(std::function<void()> came) override { notesCame_ = std::move(came); }

    // A session is written with its first answer, so a mode chosen and left
    // without answering leaves nothing behind.
    SessionHandle beginSession(HistoryMode mode, const ExerciseSettings &settings) override;
    void recordAnswer(SessionHandle session, const AnswerRecord &answer) override;
    // Ends the session; a test passes its report card to be kept with it.
    void finishSession(SessionHandle session, const Report *testReport = nullptr) override;
    // Answers still waiting for the file, in memory or in the side file.
    int waitingAnswers() const;

    // The side file is written this many answers to a transaction: a batch
    // takes about 25 ms (one sync instead of 250).
    static constexpr int kWaitingBatch = 250;
    // Lines read through a step, about 45 ms.
    static constexpr int kReadStep = 10000;
    // Where taking the side file stands, for tests that kill the program
    // there: `written` of the file's answers and ends are in the history.
    enum class TakeStep { BatchWritten, BatchCommitted, FileRemoved };
    void setTakeStep(std::function<void(TakeStep, int written)> step) { takeStep_ = std::move(step); }

    // The weights "2. 强化训练" starts from: the answers of the last seven days
    // in this clef (not listening practice, which is about hearing), replayed
    // in order through the rule the training itself applies, the waiting ones last.
    MissWeights startingWeights(Clef clef) override;

    // What the history window reads, over the same file.
    HistoryQueries *figures() override { return &queries_; }

  private:
    using Session = StoreSession;
    using Pending = StoreOp;

    bool moveAside();
    void forgetWritten();
    void flush();
    HistoryFailure write(const Pending &op);
    bool writeSession(Session &s, QSqlError &error);
    bool writeAnswer(Session &s, const Pending &op, QSqlError &error);
    bool writeFinish(Session &s, QSqlError &error);
    void note(const QString &sentence);
    void enter(State state);
    void answerWritten();
    bool writeOp(Session &s, const Pending &op, QSqlError &error);
    void openFile();
    struct Taking;
    HistoryFailure takeStep(bool &more);
    HistoryFailure takeBatch(Taking &t, bool &ended);
    void takeNextStep();
    void setSideFileAside(const QString &file);
    bool keepAside();
    bool startSideFile(const QString &file);
    bool sessionRowIsOurs(Session &s, QSqlError &error);

    void afterOpening();
    void upgradeEnded();

    const WallClock &clock_;
    HistoryConnection connection_;
    bool upgradeOnThread_ = false;
    std::function<void()> beforeUpgrade_;
    std::function<void()> notesCame_;
    std::future<HistoryFailure> upgrade_;
    // Lives on the thread that called open(); the upgrade's end is delivered
    // there. Gone before upgrade_, and with it any end not delivered yet.
    std::unique_ptr<QObject> upgradeReceiver_;
    HistoryQueries queries_;
    State state_ = State::Ready;
    std::vector<Session> sessions_;
    std::deque<Pending> pending_;
    QStringList notes_;
    bool saidBusy_ = false;
    bool saidNotKept_ = false;
    std::function<void(TakeStep, int)> takeStep_;
    // A side file may wait beside the history: it is written before the
    // answers in memory, which came after it.
    bool takeSideFile_ = false;
    int sideAnswers_ = 0; // answers in the side file, as far as known
    // The side file this run adds to: its token, how many sessions it holds,
    // and the index there of each of ours (-1 while it has none), so that a
    // session's later answers join its earlier ones.
    struct SideFile {
        QString token;
        int sessions = 0;
        std::vector<int> index;
    };
    std::optional<SideFile> side_;
    std::unique_ptr<Taking> taking_;
    // With the upgrade on a thread (the program's window), the side file is
    // taken a step at a time through the window's event loop; answers given
    // meanwhile join it. Closing takes the rest at once.
    std::unique_ptr<QObject> takeReceiver_;
    bool stepping_ = false;
    bool stepDue_ = false;
    bool closing_ = false;
    int addedToSide_ = 0;        // answers this run added to the side file
    std::vector<Pending> aside_; // those answers and ends, for the training's weights
};

// history.sqlite in the user's data folder (QStandardPaths::AppDataLocation).
QString HistoryFileInDataFolder();

// The store's sentences that name no file, each as long as it gets.
QStringList HistoryStoreSentences();

// What the learner is told when answers could be kept nowhere at the end.
QString LostAnswersSentence(int answers);
