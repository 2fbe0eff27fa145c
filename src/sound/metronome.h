// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The metronome of "跟拍模式" inside the sound output: its clicks are part of
// the sound the synthesizer renders, placed at exact sample positions by the
// render thread, so they keep time however busy the window's thread is.

#include "practice/metronome.h"

#include <cstdint>
#include <vector>

// The clicks of a plan as sample frames of the output stream: click k lies
// at `firstFrame` + k beats, each rounded on its own from the exact beat to
// the nearest multiple of `grid`, so no rounding adds up over a long run. The
// synthesizer starts a note only at the start of one of its blocks: with
// `grid` its block size and `firstFrame` on that grid, every click starts
// exactly on its frame, at most half a block from the ideal beat.
struct ClickFrames {
    std::int64_t firstFrame = 0;
    double framesPerBeat = 0.0;
    int beats = 0;
    int grid = 1;

    std::int64_t frameOf(int beat) const;
    // A moment between beats (the accompaniment's notes), on the same grid.
    std::int64_t frameAt(double beat) const;
    // The clicks inside the block of `frames` frames starting at `blockStart`:
    // their beat numbers, in order.
    std::vector<int> clicksIn(std::int64_t blockStart, int frames) const;
    // The frame after which no click sounds any more (the last one's ring included).
    std::int64_t endFrame() const { return frameOf(beats); }
};

// GM percussion (channel 10): a high wood block on the bar's first beat, a
// low one on the others.
constexpr int kClickChannel = 9;
constexpr int kAccentClickNote = 76;
constexpr int kClickNote = 77;
constexpr int kAccentClickVelocity = 120;
constexpr int kClickVelocity = 90;
