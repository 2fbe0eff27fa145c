// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The metronome as the practice code sees it: a plan of clicks started,
// stopped, and the moment its first click reaches the listener. The sound
// output places the clicks at exact sample positions (sound/metronome.h), so
// the beat holds however busy the window's thread is; the sight-reading run
// only counts its beats from the first click heard.

#include <cstdint>
#include <optional>

struct ClickPlan {
    double beatMs = 500.0;
    int beats = 0;       // clicks in all
    int accentEvery = 4; // the first beat of every bar is accented
    int leadMs = 250;    // from start() to the first click, at least
    bool audible = true; // false: the grid runs, for what is placed on it, but no click sounds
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
