// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/noteoffschedule.h"

#include <algorithm>

// Keeps one entry per sounding note: the earliest time it may end and whether a key holds it.
// keyDown and played set the time, keyUp drops the hold, and takeDue hands out and erases the
// notes that are neither held nor early. nextDueMs tells the caller when to ask again.
void NoteOffSchedule::keyDown(int note, std::int64_t nowMs, std::int64_t minRingMs)
{
    notes_[note] = {nowMs + minRingMs, true};
}

void NoteOffSchedule::keyUp(int note, std::int64_t)
{
    const auto it = notes_.find(note);
    if (it != notes_.end())
        it->second.held = false;
}

void NoteOffSchedule::played(int note, std::int64_t nowMs)
{
    // A key held while the program plays its note keeps the note until let go.
    Sounding &s = notes_[note];
    s.earliestOffMs = nowMs + kMinRingMs;
}

void NoteOffSchedule::clear()
{
    notes_.clear();
}

std::vector<int> NoteOffSchedule::takeDue(std::int64_t nowMs)
{
    std::vector<int> due;
    for (auto it = notes_.begin(); it != notes_.end();) {
        // With the 1500 ms ring, a key struck at 1000 and let go at 1200 is due from 2500 on.
        if (!it->second.held && it->second.earliestOffMs <= nowMs) {
            due.push_back(it->first);
            it = notes_.erase(it);
        } else {
            ++it;
        }
    }
    return due;
}

std::optional<std::int64_t> NoteOffSchedule::nextDueMs() const
{
    std::optional<std::int64_t> next;
    for (const auto &[note, s] : notes_) {
        if (!s.held)
            next = next ? std::min(*next, s.earliestOffMs) : s.earliestOffMs;
    }
    return next;
}
