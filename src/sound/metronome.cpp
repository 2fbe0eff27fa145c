// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/metronome.h"

#include <algorithm>
#include <cmath>

std::int64_t ClickFrames::frameOf(int beat) const
{
    const int g = std::max(grid, 1);
    return firstFrame + std::llround(beat * framesPerBeat / g) * g;
}

std::int64_t ClickFrames::frameAt(double beat) const
{
    const int g = std::max(grid, 1);
    return firstFrame + std::llround(beat * framesPerBeat / g) * g;
}

std::vector<int> ClickFrames::clicksIn(std::int64_t blockStart, int frames) const
{
    std::vector<int> clicks;
    if (beats <= 0 || framesPerBeat <= 0.0 || frames <= 0)
        return clicks;
    const std::int64_t blockEnd = blockStart + frames;
    // The first beat at or after the block's start, found without a walk
    // over the beats before it; rounding may put it one either side.
    int beat = std::max(0, int(std::floor(double(blockStart - firstFrame) / framesPerBeat)));
    while (beat > 0 && frameOf(beat - 1) >= blockStart)
        --beat;
    for (; beat < beats; ++beat) {
        const std::int64_t at = frameOf(beat);
        if (at >= blockEnd)
            break;
        if (at >= blockStart)
            clicks.push_back(beat);
    }
    return clicks;
}
