// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of intensive training or of the comprehensive test, without
// widgets: the window feeds it key presses and the passing of time and shows
// what it says.
//
// A question is asked, then answered (right or wrong), or, in training, runs
// out of time; a short feedback pause follows and the next question comes.
// Presses during the pause only sound.

#include "practice/answerrule.h"
#include "practice/diagnosis.h"
#include "practice/exercise.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class TimeSource;
class RandomSource;

// One key struck while a question was open, and when: milliseconds after
// the question was shown.
struct Strike {
    int midi = 0;
    std::int64_t atMs = 0;
    bool operator==(const Strike &) const = default;
};

struct QuestionResult {
    Question question;
    bool right = false;
    bool timedOut = false;
    std::int64_t responseMs = 0;    // from showing the question to deciding it
    std::vector<Strike> struck;     // the keys as they were struck while it was open, strays included
    int limitMs = 0;                // training's limit for it; 0 in the test
    std::optional<Finding> mistake; // what the wrong key shows; none when right or out of time

    // The keys struck, each once.
    std::set<int> pressed() const;
    bool notePressed(const StaffNote &note) const;
};

// Strikes for a result of which only the set of keys is known (the history
// file keeps the set): the question's keys first, then the others, each
// struck once, all at the answer's time. An answer ends with its first wrong
// key, so this is the order they came in.
std::vector<Strike> StrikesOfKeys(const Question &question, const std::set<int> &keys, std::int64_t atMs = 0);

class ExerciseSession
{
  public:
    enum class Phase { NotStarted, Asking, Feedback, Finished };
    enum class Event { None, NewQuestion, Answered, Finished };

    ExerciseSession(const ExerciseSettings &settings, RandomSource &random, const TimeSource &clock);
    virtual ~ExerciseSession() = default;

    // Before the start: the learner's reading settings ("练习设置") for this run.
    // Ignored once the session has started.
    void setReading(const ReadingSettings &reading);
    Event start();
    // A key went down. Answered when it decided the question.
    Event press(int midi);
    // Lets time pass: a training question runs out, the feedback pause ends,
    // the test's time is up.
    Event poll();
    // Ends the session now; an open question is dropped, not counted.
    Event finish();

    Phase phase() const { return phase_; }
    const Question &question() const { return question_; }
    // How the open question is being answered.
    const AnswerRule &rule() const { return *rule_; }
    const QuestionResult *last() const { return results_.empty() ? nullptr : &results_.back(); }
    const std::vector<QuestionResult> &results() const { return results_; }
    const ExerciseSettings &settings() const { return settings_; }

    // Live figures.
    int questions() const { return int(results_.size()); }
    int rightCount() const { return right_; }
    int streak() const { return streak_; }
    int bestStreak() const { return bestStreak_; }
    double accuracy() const; // 0..1; 0 before the first answer
    // Notes of right answers per minute of the session so far.
    double notesPerMinute() const;
    std::int64_t elapsedMs() const;

    // This question's time limit (0 = none) and what is left of it.
    virtual int questionLimitMs() const { return 0; }
    std::int64_t questionRemainingMs() const;

    // How long the tick or cross stays before the next question.
    virtual int feedbackMs(const QuestionResult &result) const = 0;

  protected:
    virtual Question draw(QuestionGenerator &generator) { return generator.next(); }
    // How keys answer `question`; by default every key of the chord, in any order.
    virtual std::unique_ptr<AnswerRule> ruleFor(const Question &question) const;
    virtual void onResult(const QuestionResult &) {}
    virtual bool timeUp(std::int64_t) const { return false; }
    std::int64_t now() const;
    RandomSource &random() const { return random_; }

  private:
    Event ask();
    Event decide(bool right, bool timedOut, bool wrongKey = false);

    ExerciseSettings settings_;
    const TimeSource &clock_;
    RandomSource &random_;
    std::optional<QuestionGenerator> generator_;
    Phase phase_ = Phase::NotStarted;
    Question question_;
    std::unique_ptr<AnswerRule> rule_;
    std::vector<Strike> struck_; // of the open question
    std::vector<QuestionResult> results_;
    std::int64_t startedAt_ = 0;
    std::int64_t finishedAt_ = 0;
    std::int64_t askedAt_ = 0;
    std::int64_t feedbackUntil_ = 0;
    int right_ = 0;
    int streak_ = 0;
    int bestStreak_ = 0;
};

// What one decided question teaches the miss weights: a note answered right
// in time is known again, one answered right but slowly (more than kSlowShare
// of a time limit) and one whose key stayed up in a wrong answer come back more
// often. An answer without a limit (the drill, the test) is never slow.
inline constexpr double kSlowShare = 0.6;
void RecordOutcome(MissWeights &weights, const QuestionResult &result);

// "2. 强化训练": each question has a limit that adapts to the answers, and
// notes missed or answered slowly come back more often. With a plan in its
// settings ("今日练习") it asks the plan's notes instead of drawing from the
// range, under the same limit and weights.
class TrainingSession final : public ExerciseSession
{
  public:
    static constexpr int kRightPauseMs = 500;
    static constexpr int kWrongPauseMs = 1500; // long enough to see the right keys

    using ExerciseSession::ExerciseSession;
    // Starts with the weights an earlier practice left instead of an even draw.
    TrainingSession(const ExerciseSettings &settings, RandomSource &random, const TimeSource &clock,
                    const MissWeights &startingWeights)
        : ExerciseSession(settings, random, clock), weights_(startingWeights)
    {
    }

    int questionLimitMs() const override { return limitForQuestion_; }
    int feedbackMs(const QuestionResult &result) const override;
    const Pacer &pacer() const { return pacer_; }
    const MissWeights &weights() const { return weights_; }

  protected:
    Question draw(QuestionGenerator &generator) override;
    void onResult(const QuestionResult &result) override;

  private:
    // A question of today's plan: each note once in its order, then as the
    // weights say, never the same note twice in a row.
    Question planQuestion();

    Pacer pacer_;
    MissWeights weights_;
    int limitForQuestion_ = Pacer::kStartMs;
    std::size_t planNext_ = 0;
    std::optional<std::size_t> lastPick_;
};

// "4. 综合测试": an even draw over the whole range for a fixed time (or until
// finished by hand), then the report.
class TestSession final : public ExerciseSession
{
  public:
    static constexpr int kPauseMs = 400;

    using ExerciseSession::ExerciseSession;

    int feedbackMs(const QuestionResult &) const override { return kPauseMs; }
    bool unlimited() const { return settings().testSeconds <= 0; }
    // Time left on the countdown; meaningless when unlimited.
    std::int64_t remainingMs() const;

  protected:
    bool timeUp(std::int64_t now) const override;
};
