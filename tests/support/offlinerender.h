// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The synthesizer rendered offline for a test to listen to: `frames` frames
// in blocks of `block` (an odd size shows what falls between blocks), the
// two channels mixed to one; empty when it would not render.

#include "sound/fluidsynthport.h"

#include <algorithm>
#include <cstddef>
#include <vector>

inline std::vector<float> RenderMono(FluidSynthPort &synth, int frames, int block)
{
    std::vector<float> mono;
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    for (int done = 0; done < frames; done += block) {
        const int n = std::min(block, frames - done);
        if (!synth.render(left.data(), right.data(), n))
            return {};
        for (int i = 0; i < n; ++i)
            mono.push_back(0.5f * (left[std::size_t(i)] + right[std::size_t(i)]));
    }
    return mono;
}
