/*
 * Sleep and buffer-size rules computed from the arguments alone; the caller keeps the returned
 * size and the running counts.
 */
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
