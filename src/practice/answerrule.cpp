// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/answerrule.h"

#include <algorithm>

// Struck keys gather in a set until it equals the question's keys; awaited() filters the written
// notes by that set.
ChordRule::ChordRule(const Question &question) : notes_(question.notes), wanted_(question.keys()) {}

AnswerRule::State ChordRule::strike(int midi)
{
    if (state_ != State::Open)
        return state_;
    // Returns before the insert, so awaited() still gives the notes due before the wrong key.
    if (!wanted_.contains(midi))
        return state_ = State::Wrong;
    pressed_.insert(midi);
    if (pressed_ == wanted_)
        state_ = State::Right;
    return state_;
}

std::vector<StaffNote> ChordRule::awaited() const
{
    std::vector<StaffNote> out;
    std::copy_if(notes_.begin(), notes_.end(), std::back_inserter(out),
                 [this](const StaffNote &n) { return !pressed_.contains(n.midi()); });
    return out;
}
