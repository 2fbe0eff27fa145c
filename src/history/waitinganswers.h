#pragma once
// Answers that could not reach the history file before the program closed
// (another copy held it): the sessions they belong to and the answers in
// order, kept beside the file as history.sqlite.waiting and written to it at
// the next start. The side file is plain JSON; anything in it that does not
// make a whole answer is refused as a whole.

#include "history/historyrecord.h"
#include "practice/exercise.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A session as the store keeps it until its row is in the file.
struct StoreSession {
    HistoryMode mode = HistoryMode::Drill;
    ExerciseSettings settings;
    QDateTime startedAt;
    std::int64_t id = 0;  // 0 until its row is written
    bool checkId = false; // id read from the side file: the row is looked up before it is used
    bool finished = false;
    std::optional<Report> report; // a test's card, kept when the session ends
};

// An answer, or a session's end when `answer` is empty, waiting to be written.
struct StoreOp {
    int session = 0; // index into the sessions it is kept with
    std::optional<AnswerRecord> answer;
    QDateTime at;
};

struct WaitingAnswers {
    std::vector<StoreSession> sessions;
    std::vector<StoreOp> ops;

    int answers() const;
};

QByteArray EncodeWaiting(const WaitingAnswers &waiting);
// False, leaving `out` empty, when the text is not a whole side file.
bool DecodeWaiting(const QByteArray &bytes, WaitingAnswers &out);

// history.sqlite.waiting beside `historyFile`.
QString WaitingFileBeside(const QString &historyFile);
