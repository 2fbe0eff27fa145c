// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the learning history keeps, as plain data: the modes it records, one
// session's settings and the answers given in it (built by
// practice/answerrecord.h), and the figures read back for the charts. Free
// practice is not recorded.

#include "practice/answerrecord.h"
#include "practice/answersource.h"
#include "practice/exercisesession.h"
#include "practice/modes.h"
#include "practice/report.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

QString AnswerSourceName(AnswerSource source);
QString ClefName(Clef clef);

// The figures of "视奏" on one day.
struct SightDay {
    QDate day;
    int notes = 0;
    int right = 0;
    int timed = 0;          // notes played in 跟拍模式
    int onTime = 0;         // of those, "准"
    double tempo = 0.0;     // on average over the notes
    double readAhead = 0.0; // on average over the notes

    double accuracy() const { return notes ? double(right) / notes : 0.0; }
    double onTimeShare() const { return timed ? double(onTime) / timed : 0.0; }
};

// A piece read from a score in "视奏", over every time it was practised:
// its best line (the share of notes right in a session) and the fastest
// tempo it was played at.
struct PieceFigures {
    QString piece;
    int sessions = 0;
    int notes = 0;
    double bestAccuracy = 0.0;
    int fastestTempo = 0;
    QDate lastDay;
};

// One day's figures. Practice time counts each session from its start to its
// last answer, on the day it started.
struct DayFigures {
    QDate day;
    int answers = 0;
    int right = 0;
    int rightNotes = 0; // notes of right answers, as the exercises count speed
    std::int64_t practiceMs = 0;

    double accuracy() const { return answers ? double(right) / answers : 0.0; }
    double notesPerMinute() const { return practiceMs > 0 ? rightNotes * 60000.0 / double(practiceMs) : 0.0; }
};

// A note as asked in every mode: how often, how often known, how fast. A
// chord's note counts as known when its key went down, as on the report card;
// its response time is the chord's time shared among its notes.
struct NoteFigures {
    StaffNote note;
    int right = 0;
    int total = 0;
    std::int64_t responseMs = 0; // summed

    double accuracy() const { return total ? double(right) / total : 0.0; }
    std::int64_t averageMs() const { return total ? responseMs / total : 0; }
};

// A finished comprehensive test as its report card showed it.
struct PastTest {
    std::int64_t sessionId = 0;
    QDateTime startedAt;
    std::int64_t elapsedMs = 0;
    int questions = 0;
    int right = 0;
    double accuracy = 0.0;
    double notesPerMinute = 0.0;
    std::int64_t medianMsPerNote = 0;
    Grade grade = Grade::NotGraded;
    ExerciseSettings settings; // as the test was set up
};

// A finished fluency set ("流利度测试"): right notes per minute and the share right.
struct FluencyRun {
    int set = 0;
    QDateTime startedAt;
    int questions = 0;
    int right = 0;
    double accuracy = 0.0;
    double notesPerMinute = 0.0;
};

// How far back a chart looks: the last 7 or 30 days including today, or all.
enum class HistoryPeriod { Week, Month, All };
// The first day of the period ending on `today`; invalid for All.
QDate FirstDayOf(HistoryPeriod period, const QDate &today);

// MIDI numbers as the history writes them: "60,64,67".
QString MidiList(const std::set<int> &keys);
std::set<int> ParseMidiList(const QString &text);

// An answer row back into the result the exercises produced; false when the
// spelling cannot be read.
bool DecodeResult(const QString &spelling, const QString &pressed, bool right, bool timedOut, qint64 responseMs,
                  int limitMs, QuestionResult &out);

// The kind of mistake a wrong answer showed: the one found when it was
// given, else the one its first key outside the question shows (an answer
// kept before kinds were, read with no key signature). None for a right
// answer, one out of time and one without a wrong key.
std::optional<Mistake> MistakeOf(const QuestionResult &result);

// Notes by staff region and wrong answers by kind of mistake, over many
// answers, counted as the report card counts them.
struct ReadingFigures {
    Tally areas[Report::AreaCount];
    int mistakes[kMistakeKinds] = {};

    void add(const Report &report);
    // The kinds that occurred, most often first.
    std::vector<std::pair<Mistake, int>> commonMistakes() const;
};

// What one answer adds to the summary of each note it asked.
struct NoteTally {
    int day = 0; // Julian day number
    StaffNote note;
    bool known = false;
    qint64 responseMs = 0; // the answer's time shared among its notes
};
std::vector<NoteTally> NoteTallies(const QuestionResult &result, int day);
