#pragma once
// The metronome of "跟拍模式". Its clicks are part of the sound the
// synthesizer renders, placed at exact sample positions by the render
// thread, so they keep time however busy the window's thread is; the window
// only asks when the first click reaches the listener and counts the beats
// from there.

#include <cstdint>
#include <optional>
#include <vector>

struct ClickPlan {
    double beatMs = 500.0;
    int beats = 0;       // clicks in all
    int accentEvery = 4; // the first beat of every bar is accented
    int leadMs = 250;    // from start() to the first click, at least
};

class Metronome
{
  public:
    virtual ~Metronome() = default;
    // Replaces any clicks still to come. False when no sound output runs to
    // keep time; nothing is heard then.
    virtual bool start(const ClickPlan &plan) = 0;
    // The clicks not yet played are dropped.
    virtual void stop() = 0;
    // When the first click of the last start() reaches the listener, on the
    // steady clock in microseconds (the output's delay included); empty until
    // the render thread has placed it.
    virtual std::optional<std::int64_t> firstClickHeardUs() const = 0;
};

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
