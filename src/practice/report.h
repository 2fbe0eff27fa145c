// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The comprehensive test's report card (成绩单) as data: the figures, the
// grade, accuracy by region and by key, the most-missed notes and the
// evaluation sentence. The window only draws it.
//
// Grade rule. A test with fewer than kMinGradedQuestions answers gets no
// grade. Otherwise, with accuracy = right answers / answers and speed = the
// median of (response time / notes in the question):
//   优秀  accuracy >= 95 % and speed <= 1.5 s
//   良好  accuracy >= 85 % and speed <= 2.5 s
//   中等  accuracy >= 70 %
//   及格  accuracy >= 60 %
//   不及格 below 60 %

#include "practice/exercisesession.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

enum class Grade { NotGraded, Excellent, Good, Fair, Pass, Fail };

constexpr int kMinGradedQuestions = 10;

// The grade rule as a table, best grade first: a test gets the first grade
// whose accuracy and speed it reaches, else 不及格.
struct GradeStep {
    Grade grade;
    double minAccuracy;        // 0..1, reached when at least this
    std::int64_t maxMsPerNote; // reached when at most this
};
inline constexpr std::int64_t kAnySpeed = std::numeric_limits<std::int64_t>::max();
inline constexpr GradeStep kGradeRule[] = {
    {Grade::Excellent, 0.95, 1500},
    {Grade::Good, 0.85, 2500},
    {Grade::Fair, 0.70, kAnySpeed},
    {Grade::Pass, 0.60, kAnySpeed},
};

inline constexpr const GradeStep &kExcellentStep = kGradeRule[0];
inline constexpr const GradeStep &kGoodStep = kGradeRule[1];
static_assert(kExcellentStep.grade == Grade::Excellent && kGoodStep.grade == Grade::Good);

// Whether a test reaches one row of the rule.
constexpr bool Reaches(const GradeStep &step, double accuracy, std::int64_t medianMsPerNote)
{
    return accuracy >= step.minAccuracy && medianMsPerNote <= step.maxMsPerNote;
}

Grade GradeFor(int questions, double accuracy, std::int64_t medianMsPerNote);
QString GradeName(Grade grade);

struct Tally {
    int right = 0;
    int total = 0;
    double accuracy() const { return total ? double(right) / total : 0.0; }
    void add(bool ok)
    {
        ++total;
        if (ok)
            ++right;
    }
};

struct MissedNote {
    StaffNote note;
    int missed = 0;
    int asked = 0;
    unsigned missedIn = 0; // the areas it was missed in, one bit per Report::Area
};

struct Report {
    enum Area { OnStaff, LedgerAbove, LedgerBelow, Accidentals, Chords, AreaCount };

    int questions = 0;
    int right = 0;
    int wrong = 0;
    double accuracy = 0.0;       // 0..1
    double notesPerMinute = 0.0; // notes of right answers per minute of the test
    std::int64_t medianMs = 0;   // median response time per question
    std::int64_t medianMsPerNote = 0;
    std::int64_t elapsedMs = 0;
    Grade grade = Grade::NotGraded;
    // Staff regions, accidentals and chords: every asked note counts in its
    // staff region (and under accidentals if it carries one): right when the
    // answer was right, or, for a chord note, when its key went down before
    // the answer was decided. Each chord counts once under chords.
    Tally areas[AreaCount];
    std::map<int, Tally> keys;          // MIDI note -> the notes asked on that key
    std::vector<MissedNote> mostMissed; // at most kMostMissed, most misses first
    // Wrong answers by what the wrong key showed (out-of-time ones have no key).
    int mistakes[kMistakeKinds] = {};
    // The kinds that occurred, most often first ("最常见的错误").
    std::vector<std::pair<Mistake, int>> commonMistakes;
    QString evaluation;

    static constexpr int kMostMissed = 5;
};

QString AreaName(Report::Area area);

// The kinds of mistake counted in `counts`, the most frequent first.
std::vector<std::pair<Mistake, int>> CommonMistakes(const int (&counts)[kMistakeKinds]);

// "87%": a share of 0..1 in whole percent.
QString PercentText(double share);

// Minutes and seconds of a duration: "m:ss", or "mm:ss" with `padMinutes`.
// Seconds are whole ones, rounded down, or up for a countdown, which shows
// 0:00 only at its very end.
enum class SecondsRounding { Down, Up };
QString ClockText(std::int64_t ms, SecondsRounding rounding = SecondsRounding::Down, bool padMinutes = false);

// Every note counts in the region of the staff its question wrote it on.
Report BuildReport(const std::vector<QuestionResult> &results, std::int64_t elapsedMs);
