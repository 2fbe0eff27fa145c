// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How well each written note is known, and what today's practice asks: the
// mastery rule, the reviews spaced by days, the session built from them, the
// daily goal and streak, the six fluency sets, and how far note names fade.
// Everything here is plain data and rules; the history keeps one
// NoteMastery per written note and hands it back to these functions.
//
// A written note is its spelling on the staff it is written on (a grand
// staff note counts on the staff it stands on): F♯4 on the treble staff and
// F♯4 on the bass staff are two notes to learn.

#include "practice/exercise.h"
#include "practice/staffnote.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

enum class MasteryLevel { New, Learning, Mastered, Weak };
QString MasteryLevelName(MasteryLevel level); // "新", "学习中", "掌握", "薄弱"

// The limits of the rule, in one place.
struct MasteryRule {
    static constexpr int kWindow = 20;             // the last answers a note is judged on
    static constexpr double kMasteredShare = 0.95; // at least this share right ...
    static constexpr int kMasteredMedianMs = 1500; // ... and a median time at most this
    static constexpr int kMasteredDays = 2;        // ... on this many different days
    static constexpr double kWeakShare = 0.80;     // below this share: weak
    static constexpr int kWeakMedianMs = 3000;     // a median above this: weak
    // Days until the next review, step by step once a note is mastered.
    static constexpr int kReviewDays[] = {1, 3, 7, 14, 30};
    static constexpr int kReviewSteps = int(std::size(kReviewDays));
};

// One answer to a note: right or not, its time (a chord's time shared among
// its notes), and the local day (Julian day number) it was given on.
struct MasteryAnswer {
    bool right = false;
    std::int64_t responseMs = 0;
    int day = 0;
    bool operator==(const MasteryAnswer &) const = default;
};

// What is kept of a note: its last answers and where it stands in the
// review schedule.
struct NoteMastery {
    std::vector<MasteryAnswer> recent; // at most MasteryRule::kWindow, oldest first
    int answers = 0;                   // every answer ever given to it
    int metDays = 0;                   // different days the mastery figures held on, in a row
    int lastMetDay = 0;
    bool mastered = false;
    int reviewStep = 0; // while mastered: the index of the interval that led to dueDay
    int dueDay = 0;     // while mastered: the day the next review is due
    int lastDay = 0;    // the day of its last answer
    int firstDay = 0;   // the day of its first answer

    double share() const;          // right among `recent`; 0 without answers
    std::int64_t medianMs() const; // of `recent`; the upper middle of an even count
    bool figuresMastered() const;  // a full window at or over the mastered limits
    MasteryLevel level() const;
    bool dueOn(int day) const { return mastered && day >= dueDay; }

    // Takes one answer: a miss ends mastery (back to learning); a quick right
    // answer on or after the due day moves the review one step; a slow right
    // one leaves the step and asks again the next day.
    void add(const MasteryAnswer &answer);

    bool operator==(const NoteMastery &) const = default;
};

// The compact text the history keeps a NoteMastery in, and back; false for
// text that is not one.
QString EncodeMastery(const NoteMastery &m);
bool DecodeMastery(const QString &text, NoteMastery &out);

using MasteryMap = std::map<WrittenNote, NoteMastery>;

// The notes the learner's settings ask on each staff: the natural notes of
// the chosen level's range (both staves for the two clefs in turn and the
// grand staff, each with its own part of the range).
std::vector<WrittenNote> PlanCandidates(const ExerciseSettings &settings);

// Today's session: the due reviews first (longest overdue first), then the
// notes being learnt, the weakest first, then new notes next to ones already
// answered, growing outward from the staff's middle line: at most kNewNotes
// a day, counting those first answered earlier today. At most kPlanSize
// notes in all.
struct DailyPlan {
    static constexpr int kPlanSize = 12;
    static constexpr int kNewNotes = 3;
    std::vector<WrittenNote> due;
    std::vector<WrittenNote> learning;
    std::vector<WrittenNote> fresh;

    std::vector<WrittenNote> notes() const; // in the order above
    bool empty() const { return due.empty() && learning.empty() && fresh.empty(); }
};
DailyPlan BuildDailyPlan(const MasteryMap &mastery, const std::vector<WrittenNote> &candidates, int today);

// A key of the keyboard as the mastery map shows it on one staff: the level
// of the spellings written there that sound on it (the least known of those
// answered), and whether any of them is due for review.
struct KeyMastery {
    MasteryLevel level = MasteryLevel::New;
    bool due = false;
    bool operator==(const KeyMastery &) const = default;
};
// MIDI note -> its figure, for the keys with any spelling answered on `clef`.
std::map<int, KeyMastery> KeysByMastery(const MasteryMap &mastery, Clef clef, int today);

// The daily goal: minutes of practice or answers given, whichever the
// learner chose.
struct DailyGoal {
    enum class Kind { Minutes, Answers };
    static constexpr int kDefaultMinutes = 10;
    static constexpr int kDefaultAnswers = 150;
    Kind kind = Kind::Minutes;
    int amount = kDefaultMinutes;

    // 0..1 of the way there.
    double progress(std::int64_t practiceMs, int answers) const;
    bool met(std::int64_t practiceMs, int answers) const { return progress(practiceMs, answers) >= 1.0; }
    QString text() const; // "10 分钟", "150 题"
};
class SettingsStore;
DailyGoal LoadDailyGoal(const SettingsStore &store);
void SaveDailyGoal(SettingsStore &store, const DailyGoal &goal);

// Days in a row practised, ending today or, before today's first answer,
// yesterday. `days` are Julian day numbers in any order.
int PracticeStreak(const std::vector<int> &days, int today);
// The most days in a row among `days`.
int LongestStreak(const std::vector<int> &days);

// The six fixed 60-second fluency sets. Their numbers are kept in the
// history; never renumber or change a set.
struct FluencySet {
    int id = 0;
    const char *title;
    ExerciseSettings settings;
};
inline constexpr int kFluencySeconds = 60;
const std::vector<FluencySet> &FluencySets();
const FluencySet *FluencySetById(int id);

// How strongly the name of a note is written while names fade with mastery:
// full for new and weak notes and for one missed in its last answer, half
// for notes being learnt, none for mastered ones.
double NameOpacity(const NoteMastery *mastery);
// The strength of every answered note's name; a note not listed is written in full.
std::map<WrittenNote, double> NameStrengths(const MasteryMap &mastery);
