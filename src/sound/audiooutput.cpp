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
    // With the default steps 256 becomes 384, and 1152 becomes 1200 rather than 1280.
    return std::min(std::max(currentFrames, steps.startFrames) + steps.stepFrames, steps.ceilingFrames);
}

int TargetFramesAfterQuiet(int currentFrames, long long framesWithoutUnderrun, const BufferSteps &steps)
{
    if (currentFrames <= steps.startFrames || framesWithoutUnderrun < steps.quietFramesPerStepDown)
        return currentFrames;
    // By default 304 less a step is 176, so 256 is returned.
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

int StreamFramesFor(int stepFrames, bool onlyClicks, long long framesOnlyClicks, const ClickingBuffer &clicking)
{
    if (!onlyClicks || framesOnlyClicks < clicking.framesAlone)
        return stepFrames;
    return std::max(stepFrames, clicking.frames);
}

// The server gives the sink (tlength - 2 minreq) / 2 of the buffer.
BufferRequest RequestFor(int frames, int stepFrames)
{
    const int sink = std::min(stepFrames, frames) / 10;
    return {frames, std::max(0, frames - 2 * sink) / 2};
}

ClickHold HoldForClick(bool clickingBuffer, std::optional<long long> framesToClick, long long queuedFrames,
                       int stepFrames)
{
    if (!clickingBuffer || !framesToClick || queuedFrames + *framesToClick <= stepFrames)
        return {};
    if (*framesToClick > 0)
        return {*framesToClick, 0};
    return {0, queuedFrames - stepFrames};
}
