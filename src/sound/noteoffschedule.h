// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When each sounding note gets its Note Off. A key the learner plays sounds
// until it is let go, but never less than 1.5 s, so a quick click still rings
// out like a struck piano key; a note the program plays by itself (the drill's
// question) is let go 1.5 s after it began. Without this an organ, violin or
// flute would keep every note sounding until the next reset. The schedule is
// pure bookkeeping on a clock handed in by the caller; NoteSounder sends what
// it decides.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class NoteOffSchedule
{
  public:
    // About the length of a struck piano note's audible ring at velocity 64.
    static constexpr std::int64_t kMinRingMs = 1500;

    // A Note On for a key now held down. Striking a sounding note again
    // restarts its time. A key of an instrument rings `minRingMs` 0: its
    // player decides how long it sounds.
    void keyDown(int note, std::int64_t nowMs, std::int64_t minRingMs = kMinRingMs);
    // The key is let go; a note not held is left alone.
    void keyUp(int note, std::int64_t nowMs);
    // A Note On nobody holds: it ends kMinRingMs from now.
    void played(int note, std::int64_t nowMs);
    // Everything was silenced at once: nothing is owed a Note Off any more.
    void clear();

    // The notes whose Note Off is due at `nowMs`, lowest first; they are
    // forgotten, so each is returned once.
    std::vector<int> takeDue(std::int64_t nowMs);
    // When takeDue will next return something; none while nothing is pending
    // or every pending note is still held.
    std::optional<std::int64_t> nextDueMs() const;
    bool sounding(int note) const { return notes_.contains(note); }

  private:
    struct Sounding {
        std::int64_t earliestOffMs = 0;
        bool held = false;
    };
    std::map<int, Sounding> notes_;
};
