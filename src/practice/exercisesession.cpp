// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/exercisesession.h"

#include "practice/randomsource.h"
#include "practice/timesource.h"

#include <algorithm>

// Runs one practice session as a state machine over an injected clock. The start asks a question,
// key presses or the passing of time decide it, and a timed pause leads to the next one until the
// session finishes. Nothing advances by itself: poll has to be called for limits, pauses and the
// end of a test to take effect. Training and the test differ only in their overrides, which choose
// the question, set its limit and pause, learn from the result and say when time is up.
std::set<int> QuestionResult::pressed() const
{
    std::set<int> keys;
    for (const Strike &s : struck)
        keys.insert(s.midi);
    return keys;
}

bool QuestionResult::notePressed(const StaffNote &note) const
{
    return std::any_of(struck.begin(), struck.end(), [&](const Strike &s) { return s.midi == note.midi(); });
}

// Two passes over the sorted keys put the question's own first, each group ascending: with 60 and
// 64 asked, the keys 61 and 64 come out as 64, then 61.
std::vector<Strike> StrikesOfKeys(const Question &question, const std::set<int> &keys, std::int64_t atMs)
{
    const std::set<int> asked = question.keys();
    std::vector<Strike> out;
    for (bool inQuestion : {true, false})
        for (int midi : keys)
            if (asked.contains(midi) == inQuestion)
                out.push_back({midi, atMs});
    return out;
}

ExerciseSession::ExerciseSession(const ExerciseSettings &settings, RandomSource &random, const TimeSource &clock)
    : settings_(settings), clock_(clock), random_(random)
{
    generator_.emplace(settings_, random_);
}

void ExerciseSession::setReading(const ReadingSettings &reading)
{
    if (phase_ != Phase::NotStarted)
        return;
    settings_.reading = reading;
    // The generator keeps its own copy of the settings, so changing settings_ alone would not
    // reach it; it has to be rebuilt.
    generator_.emplace(settings_, random_);
}

std::int64_t ExerciseSession::now() const
{
    return clock_.nowMs();
}

ExerciseSession::Event ExerciseSession::start()
{
    if (phase_ != Phase::NotStarted)
        return Event::None;
    startedAt_ = now();
    return ask();
}

ExerciseSession::Event ExerciseSession::ask()
{
    question_ = draw(*generator_);
    rule_ = ruleFor(question_);
    struck_.clear();
    // The clock starts after drawing, so the time spent preparing a question does not count
    // against the answer.
    askedAt_ = now();
    phase_ = Phase::Asking;
    return Event::NewQuestion;
}

ExerciseSession::Event ExerciseSession::press(int midi)
{
    if (phase_ != Phase::Asking)
        return Event::None;
    // The end of the session comes before everything else: a key struck after it neither answers
    // nor misses the open question.
    if (timeUp(now()))
        return finish();
    // A press after the limit ran out, before the window noticed, is late.
    if (questionLimitMs() > 0 && questionRemainingMs() <= 0)
        return decide(false, true);
    // The strike is stored before the rule judges it, because decide copies struck_ into the
    // result and reads its last entry to diagnose a wrong key.
    struck_.push_back({midi, now() - askedAt_});
    switch (rule_->strike(midi)) {
    case AnswerRule::State::Open:
        return Event::None;
    case AnswerRule::State::Right:
        return decide(true, false);
    case AnswerRule::State::Wrong:
        return decide(false, false, true);
    }
    return Event::None;
}

std::unique_ptr<AnswerRule> ExerciseSession::ruleFor(const Question &question) const
{
    return std::make_unique<ChordRule>(question);
}

// Closes the open question in a fixed order: the result is complete and stored before onResult
// sees it, and the pause is measured from the stored result.
ExerciseSession::Event ExerciseSession::decide(bool right, bool timedOut, bool wrongKey)
{
    QuestionResult r;
    r.question = question_;
    r.right = right;
    r.timedOut = timedOut;
    r.responseMs = now() - askedAt_;
    r.struck = struck_;
    r.limitMs = questionLimitMs();
    if (wrongKey) // the key that made it wrong, against what the rule awaited then
        r.mistake = DiagnoseWrongKey(question_, struck_.back().midi, rule_->awaited());
    if (right) {
        ++right_;
        bestStreak_ = std::max(bestStreak_, ++streak_);
    } else {
        streak_ = 0;
    }
    results_.push_back(r);
    onResult(results_.back());
    feedbackUntil_ = now() + feedbackMs(results_.back());
    phase_ = Phase::Feedback;
    return Event::Answered;
}

ExerciseSession::Event ExerciseSession::poll()
{
    if (phase_ == Phase::NotStarted || phase_ == Phase::Finished)
        return Event::None;
    const std::int64_t t = now();
    // Checked in the feedback pause too, so a test can end there without asking another question.
    if (timeUp(t))
        return finish();
    if (phase_ == Phase::Asking && questionLimitMs() > 0 && questionRemainingMs() <= 0)
        return decide(false, true);
    if (phase_ == Phase::Feedback && t >= feedbackUntil_)
        return ask();
    return Event::None;
}

ExerciseSession::Event ExerciseSession::finish()
{
    if (phase_ == Phase::Finished)
        return Event::None;
    // A session finished before it started gets its start time here, so that elapsedMs does not
    // count from the clock's zero.
    if (phase_ == Phase::NotStarted)
        startedAt_ = now();
    finishedAt_ = now();
    phase_ = Phase::Finished;
    return Event::Finished;
}

double ExerciseSession::accuracy() const
{
    return results_.empty() ? 0.0 : double(right_) / double(results_.size());
}

std::int64_t ExerciseSession::elapsedMs() const
{
    if (phase_ == Phase::NotStarted)
        return 0;
    return (phase_ == Phase::Finished ? finishedAt_ : now()) - startedAt_;
}

double ExerciseSession::notesPerMinute() const
{
    const std::int64_t ms = elapsedMs();
    if (ms <= 0)
        return 0.0;
    int notes = 0;
    for (const QuestionResult &r : results_)
        if (r.right)
            notes += int(r.question.notes.size());
    return notes * 60000.0 / double(ms);
}

// Zero means either no limit or a limit used up, so callers check questionLimitMs() > 0 before
// taking it for a timeout.
std::int64_t ExerciseSession::questionRemainingMs() const
{
    if (questionLimitMs() <= 0 || phase_ != Phase::Asking)
        return 0;
    return std::max<std::int64_t>(0, askedAt_ + questionLimitMs() - now());
}

Question TrainingSession::draw(QuestionGenerator &generator)
{
    // The limit is fixed for the whole question. onResult moves the pacer while the answer is
    // still shown, and that must affect only the next question.
    limitForQuestion_ = pacer_.limitMs();
    if (settings().plan.empty())
        return generator.next(&weights_);
    return planQuestion();
}

// Needs a plan that is not empty, which draw checks; plan[pick] relies on it.
Question TrainingSession::planQuestion()
{
    const std::vector<WrittenNote> &plan = settings().plan;
    std::size_t pick = 0;
    if (planNext_ < plan.size()) {
        pick = planNext_++;
    } else {
        const auto weightOf = [&](std::size_t i) {
            // The entry asked last weighs nothing, unless it is the only one, which must stay
            // drawable.
            return plan.size() > 1 && lastPick_ == i ? 0 : weights_.multiplier(plan[i].note);
        };
        int total = 0;
        for (std::size_t i = 0; i < plan.size(); ++i)
            total += weightOf(i);
        // With weights 0, 4 and 1, r runs from 1 to 5: 1 to 4 pick the second entry and 5 the
        // third.
        int r = random().uniform(1, std::max(total, 1));
        for (std::size_t i = 0; i < plan.size(); ++i) {
            r -= weightOf(i);
            if (r <= 0 && weightOf(i) > 0) {
                pick = i;
                break;
            }
        }
    }
    lastPick_ = pick;
    Question q;
    q.notes = {plan[pick].note};
    q.clef = plan[pick].clef;
    return q;
}

int TrainingSession::feedbackMs(const QuestionResult &result) const
{
    return result.right ? kRightPauseMs : kWrongPauseMs;
}

void TrainingSession::onResult(const QuestionResult &result)
{
    if (result.right)
        pacer_.rightInTime();
    else
        pacer_.wrongOrLate();

    RecordOutcome(weights_, result);
}

void RecordOutcome(MissWeights &weights, const QuestionResult &result)
{
    // With a limit of 5000 ms, a right answer is slow once it takes more than 3000 ms.
    const bool slow = result.limitMs > 0 && result.responseMs > result.limitMs * kSlowShare;
    for (const StaffNote &note : result.question.notes) {
        if (result.right)
            weights.record(note, slow ? MissWeights::Outcome::Slow : MissWeights::Outcome::Quick);
        else if (!result.notePressed(note))
            weights.record(note, MissWeights::Outcome::Missed);
    }
}

std::int64_t TestSession::remainingMs() const
{
    if (unlimited())
        return 0;
    return std::max<std::int64_t>(0, settings().testSeconds * 1000LL - elapsedMs());
}

// The time passed in is not used; remainingMs reads the same clock through elapsedMs.
bool TestSession::timeUp(std::int64_t) const
{
    return !unlimited() && remainingMs() <= 0;
}
