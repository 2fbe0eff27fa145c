// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/audiooutput.h"

#include <algorithm>

StreamState StreamStateFor(int activeVoices, double secondsSinceLastVoice, double tailSeconds)
{
    if (activeVoices > 0 || secondsSinceLastVoice < tailSeconds)
        return StreamState::Playing;
    return StreamState::Corked;
}

int TargetFramesAfterUnderrun(int currentFrames, const BufferSteps &steps)
{
    return std::min(std::max(currentFrames, steps.startFrames) + steps.stepFrames, steps.ceilingFrames);
}

int TargetFramesAfterQuiet(int currentFrames, long long framesWithoutUnderrun, const BufferSteps &steps)
{
    if (currentFrames <= steps.startFrames || framesWithoutUnderrun < steps.quietFramesPerStepDown)
        return currentFrames;
    return std::max(currentFrames - steps.stepFrames, steps.startFrames);
}

QueueRewrite RewriteFor(long long queuedFrames, int sinkLatencyFrames)
{
    const long long keep = std::max(sinkLatencyFrames, 0) + kRewriteMarginFrames;
    const long long replace = queuedFrames - keep;
    // Less than a fade's worth past the part kept: the note is heard within
    // 2 ms of the kept part anyway, and a rewrite would gain nothing audible.
    if (replace < kRewriteFadeFrames)
        return {};
    return {int(keep), int(replace), kRewriteFadeFrames};
}
