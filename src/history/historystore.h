#pragma once
// The learning history on disk: one SQLite file (WAL journal) that keeps every
// answer as it is given, each in its own transaction, the sessions with their
// settings and, for a test, its report card's figures; and the queries the
// history window draws from.
//
// The store never stops practice and never shows anything itself. When the
// file is busy in another copy of the program, answers wait in memory and are
// written once it is free. A file that cannot be read as a history is moved
// aside as history.sqlite.bad-<date>, never deleted, and a new one is begun.
// When nothing can be written (a full disk, a read-only folder) practice goes
// on unrecorded. Each of these is said once, as a sentence takeNotes() hands
// to the window's status line.

#include "history/historyrecord.h"
#include "history/historyrecorder.h"
#include "practice/exercise.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <optional>
#include <vector>

class QSqlDatabase;
class QSqlError;
class WallClock;

class HistoryStore final : public HistoryRecorder
{
  public:
    enum class State {
        Ready,   // answers are written as they come
        Busy,    // the file is held by another copy; answers wait in memory
        NotKept, // nothing can be written: practice goes on unrecorded
    };
    // `path` is the history file, usually HistoryFileInDataFolder().
    HistoryStore(const QString &path, const WallClock &clock);
    ~HistoryStore() override;
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // Opens or creates the file and brings it up to date.
    void open();
    State state() const { return state_; }
    const QString &path() const { return path_; }
    // The Qt SQL connection this store uses, for tools and tests.
    const QString &connectionName() const { return connection_; }
    // Sentences for the status line not shown yet, each said once.
    QStringList takeNotes() override;

    // A session is written with its first answer, so a mode chosen and left
    // without answering leaves nothing behind.
    SessionHandle beginSession(HistoryMode mode, const ExerciseSettings &settings) override;
    void recordAnswer(SessionHandle session, const AnswerRecord &answer) override;
    // Ends the session; a test passes its report card to be kept with it.
    void finishSession(SessionHandle session, const Report *testReport = nullptr) override;
    // Answers still waiting for the file.
    int waitingAnswers() const;

    // The charts' figures. Days count in local time and end today; a day
    // without answers has no entry.
    std::vector<DayFigures> days(int count);
    // Today as the store's clock has it.
    QDate today() const;
    std::map<int, Tally> keys(HistoryPeriod period); // MIDI note -> notes asked on that key
    std::vector<NoteFigures> weakestNotes(HistoryPeriod period, int count = 10);
    std::vector<PastTest> pastTests(); // the newest first
    // The report card of a past test, built again from its answers.
    std::optional<Report> testReport(std::int64_t sessionId);
    // Notes by staff region and wrong answers by kind of mistake.
    ReadingFigures readingFigures(HistoryPeriod period);
    bool isEmpty();

    // The weights "2. 强化训练" starts from: the answers of the last seven days
    // in this clef (not listening practice, which is about hearing), replayed
    // in order through the rule the training itself applies.
    MissWeights startingWeights(Clef clef) override;

    // Every answer as CSV (UTF-8, a header row, one row per answer). False
    // with `error` set when the file cannot be written.
    bool exportCsv(const QString &file, QString &error);

    // Removes every session and answer for good.
    bool clear();

  private:
    struct Session {
        HistoryMode mode = HistoryMode::Drill;
        ExerciseSettings settings;
        QDateTime startedAt;
        std::int64_t id = 0; // 0 until its row is written
        bool finished = false;
        std::optional<Report> report;
    };
    struct Pending {
        SessionHandle session;
        std::optional<AnswerRecord> answer; // empty: the session's finish
        QDateTime at;
    };
    enum class Failure { None, Busy, Unreadable, NotWritable };

    QSqlDatabase database() const;
    Failure prepare();
    Failure connect();
    void disconnect();
    Failure classify(const QSqlError &error) const;
    bool moveAside();
    void flush();
    Failure write(const Pending &op);
    bool writeSession(Session &s, QSqlError &error);
    bool writeAnswer(Session &s, const Pending &op, QSqlError &error);
    bool writeFinish(Session &s, QSqlError &error);
    void note(const QString &sentence);
    void enter(State state);
    bool readable();

    QString path_;
    const WallClock &clock_;
    QString connection_;
    bool connected_ = false;
    bool prepared_ = false;
    State state_ = State::Ready;
    std::vector<Session> sessions_;
    std::deque<Pending> pending_;
    QStringList notes_;
    bool saidBusy_ = false;
    bool saidNotKept_ = false;
};

// history.sqlite in the user's data folder (QStandardPaths::AppDataLocation).
QString HistoryFileInDataFolder();

// A path that keeps the history in memory only: nothing touches the disk.
inline constexpr char kHistoryInMemory[] = ":memory:";
