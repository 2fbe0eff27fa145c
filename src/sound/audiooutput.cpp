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
