// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How struck keys answer a question. A rule sees each key as it is struck and
// says whether the question is still open, answered right or answered wrong;
// once it is decided, further keys change nothing. When a key makes the
// answer wrong, the rule says which notes it was waiting for at that moment:
// the diagnosis compares the wrong key with those notes and no others.
//
// ChordRule is the rule of single notes and chords: every key of the chord,
// in any order. A rule for a line of notes, each in turn, is another class of
// this kind.

#include "practice/exercise.h"

#include <set>
#include <vector>

class AnswerRule
{
  public:
    enum class State { Open, Right, Wrong };
    virtual ~AnswerRule() = default;

    virtual State strike(int midi) = 0;
    virtual State state() const = 0;
    // The notes still awaited: when the answer went wrong, those awaited just
    // before the wrong key; while open, those awaited now.
    virtual std::vector<StaffNote> awaited() const = 0;
};

// All the chord's keys, in any order; a key struck again counts once; any key
// outside the question makes the answer wrong at once. A single note is a
// chord of one.
class ChordRule final : public AnswerRule
{
  public:
    explicit ChordRule(const Question &question);

    State strike(int midi) override;
    State state() const override { return state_; }
    std::vector<StaffNote> awaited() const override;

  private:
    std::vector<StaffNote> notes_;
    std::set<int> wanted_;
    std::set<int> pressed_; // the chord's keys down so far
    State state_ = State::Open;
};
