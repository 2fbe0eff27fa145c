#pragma once
// The building blocks of intensive training and the comprehensive test: the
// settings they run under, how a question is drawn, how a press answers it,
// how the training adapts its time limit and which notes it asks again.

#include "practice/staffnote.h"

#include <map>
#include <set>
#include <vector>

class RandomSource;

struct ExerciseSettings {
    Clef clef = Clef::Treble;
    bool chords = false;    // two- and three-note chords instead of single notes
    bool halfTones = false; // sharps and flats besides the natural notes
    int testSeconds = 60;   // length of the comprehensive test; 0 = until finished by hand
};

struct Question {
    std::vector<StaffNote> notes; // from the lowest to the highest
    bool isChord() const { return notes.size() > 1; }
    bool hasAccidental() const;
    std::set<int> keys() const; // the MIDI notes to press
    QString name() const;       // "C4" or "C4-E4-G4"
};

// How often a note is asked besides its base share: 1 for a note the learner
// knows, more for one missed or answered slowly.
class MissWeights
{
  public:
    enum class Outcome { Quick, Slow, Missed };
    static constexpr int kSlowPenalty = 1;
    static constexpr int kMissPenalty = 3;
    static constexpr int kMaxPenalty = 6;

    void record(const StaffNote &note, Outcome outcome);
    int multiplier(const StaffNote &note) const;

  private:
    std::map<StaffNote, int> penalty_;
};

// Draws questions within the keyboard and at most three ledger lines either
// side of the staff for the chosen clef.
class QuestionGenerator
{
  public:
    QuestionGenerator(const ExerciseSettings &settings, RandomSource &random);

    // `weights` (may be null) makes missed and slow notes come back more often.
    Question next(const MissWeights *weights = nullptr);

    // Every note a question may hold, with its base share of the draws.
    struct Candidate {
        StaffNote note;
        int baseWeight = 1;
    };
    const std::vector<Candidate> &candidates() const { return pool_; }
    bool isCandidate(const StaffNote &note) const;

  private:
    StaffNote drawNote(const MissWeights *weights);
    Question chordAround(const StaffNote &focus);
    bool spell(int position, int wantedAccidental, StaffNote &out) const;

    ExerciseSettings settings_;
    RandomSource &random_;
    std::vector<Candidate> pool_;
};

// Decides a question from the keys pressed: a single note by the first key,
// a chord once all its keys are down, in any order; any key outside the
// question makes the answer wrong at once.
class AnswerCheck
{
  public:
    enum class State { Open, Right, Wrong };

    AnswerCheck() = default;
    explicit AnswerCheck(const Question &question);

    State press(int midi);
    State state() const { return state_; }
    const std::set<int> &pressed() const { return pressed_; }

  private:
    std::set<int> wanted_;
    std::set<int> pressed_;
    State state_ = State::Open;
};

// The training's time limit per question: shorter after a right answer in
// time, longer after a wrong or late one, within fixed bounds.
class Pacer
{
  public:
    static constexpr int kStartMs = 5000;
    static constexpr int kFloorMs = 800;
    static constexpr int kCeilingMs = 8000;
    static constexpr double kFaster = 0.9;
    static constexpr double kSlower = 1.2;

    int limitMs() const { return limitMs_; }
    void rightInTime();
    void wrongOrLate();

  private:
    int limitMs_ = kStartMs;
};
