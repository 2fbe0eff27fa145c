// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Answers that could not reach the history file (another copy held it at
// the end, or an older file was being brought up to date): the sessions they
// belong to and the answers in order, kept beside the file as
// history.sqlite.waiting and written to it later. The side file is JSON, one
// line a record (a header with the file's token, a session, an answer or a
// session's end), added to as answers come and read a line at a time, so
// that neither grows with the file in memory. A last line cut off by a kill
// is no record; any other line that does not make a whole one refuses the
// file as a whole. A side file of the program before, one JSON document, is
// still read, up to kMaxOldWaitingBytes.

#include "history/historyrecord.h"
#include "practice/exercise.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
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

// The side file as the program before wrote it, one JSON document; read
// whole, so only up to kMaxOldWaitingBytes (100,000 answers, as many as it
// kept in memory, take about 23 MB; reading 62 MB whole takes about 110 MB
// more).
QByteArray EncodeWaiting(const WaitingAnswers &waiting);
// False, leaving `out` empty, when the text is not a whole side file.
bool DecodeWaiting(const QByteArray &bytes, WaitingAnswers &out);
inline constexpr qint64 kMaxOldWaitingBytes = 64LL * 1024 * 1024;
// A side file of lines holds at most this much (about 280,000 answers, some
// runs' worth of the 100,000 the store keeps in memory); anything larger is
// not ours. Read a line at a time, its size costs time, not memory.
inline constexpr qint64 kMaxWaitingBytes = 64LL * 1024 * 1024;

// The lines of a side file, each ended by a line feed. `token` names the file
// for as long as it lives, so that the history can tell how much of it is
// written; a session's line carries no report (its end's line does).
QByteArray WaitingHeaderLine(const QString &token);
QByteArray WaitingSessionLine(const StoreSession &session);
QByteArray WaitingOpLine(const StoreOp &op, const std::optional<Report> &report = std::nullopt);
// `waiting` as a whole side file named `token`.
QByteArray WaitingLines(const WaitingAnswers &waiting, const QString &token);

// Reads a side file a record at a time, the sessions as they come.
class WaitingReader
{
  public:
    // A line longer than this is no record of ours (an answer with a
    // thousand keys struck takes about 25 kB).
    static constexpr qint64 kLongestLine = 1 << 20;

    enum class Opened {
        Absent,
        Unusable, // something that cannot be opened as a file now (a folder)
        Old,      // a side file of the program before: DecodeWaiting()
        Bad,      // not a side file
        Ready,
    };
    Opened open(const QString &file);
    enum class Step { Op, End, Bad };
    // The next answer or session's end, its `session` an index into sessions().
    Step next(StoreOp &op);
    const QString &token() const { return token_; }
    std::vector<StoreSession> &sessions() { return sessions_; }
    // Where the whole lines read so far end.
    qint64 wholeEnd() const { return wholeEnd_; }

  private:
    QFile file_;
    QString token_;
    std::vector<StoreSession> sessions_;
    qint64 wholeEnd_ = 0;
};

// history.sqlite.waiting beside `historyFile`.
QString WaitingFileBeside(const QString &historyFile);
