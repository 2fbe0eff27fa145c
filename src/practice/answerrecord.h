// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One decided answer as the learning history keeps it, and the one place each
// mode turns its answer into that record: the drill's asked note and key
// name, an exercise's result, and a decided note of a sight-reading line. The
// history only stores what these build, so every mode's answer reads back the
// same way whichever window produced it.

#include "practice/answersource.h"
#include "practice/exercisesession.h"

#include <QString>

#include <optional>
#include <vector>

class SightSession;

// A note of a sight-reading line ("视奏"): the tempo and reading-ahead span
// it was played at, and in 跟拍模式 how far from its beat it came (+ late;
// none when it was missed) and whether that was "准".
struct SightAnswer {
    int tempo = 0;
    int readAhead = 0;
    bool followed = false; // 跟拍模式
    std::optional<int> offsetMs;
    bool onTime = false;
    // Read from a score: the piece's title and the number of the bar the note
    // stands in, as the score prints it; empty for generated lines.
    QString piece;
    QString bar;
    bool operator==(const SightAnswer &) const = default;
};

// One answer as the history keeps it: the decided question with the keys
// pressed, the clef it was written in and how the keys were played. The time
// comes from the store's clock when it is recorded.
struct AnswerRecord {
    QuestionResult result;
    Clef clef = Clef::Treble;
    AnswerSource source = AnswerSource::Mouse;
    std::optional<SightAnswer> sight; // a note read in a line
};

// "C4", "F♯4", "B♭3-D4-F4" back into notes; false on anything else.
bool ParseSpelling(const QString &spelling, std::vector<StaffNote> &notes);

// A drill answer: the asked natural note ("C4") in the treble clef and the
// key pressed ("C4", "#F4"). None when the drill had not asked anything yet.
std::optional<AnswerRecord> DrillAnswer(const QString &askedNote, const QString &keyName, qint64 responseMs,
                                        AnswerSource source);

// An answer of 强化训练, 综合测试 or 今日练习, kept under the staff the
// question was written on (its lowest note's on the grand staff).
AnswerRecord ExerciseAnswer(const QuestionResult &result, AnswerSource source);

// Whether note `note` of the line is ready to be kept: decided, and in
// 等待模式 played (a note waits there until its key comes).
bool SightNoteDecided(const SightSession &line, int note);

// Where a line read from a score stands: the piece's title and the bar's
// number as the score prints it.
struct SightPlace {
    QString piece;
    QString bar;
};

// A decided note of the line, written as `where` shows it (its clef and
// whether on the grand staff). Its time runs from the note before it: in
// 跟拍模式 from that note's beat (the first note's from the beat counted just
// before the line), in 等待模式 from that note's key (the first note's from
// the line's showing); a missed note's time ends at its deadline. The keys are
// kept as struck: the wrong keys first, then the note's own.
AnswerRecord SightNoteAnswer(const SightSession &line, int note, const Question &where, AnswerSource source,
                             const std::optional<SightPlace> &place);
