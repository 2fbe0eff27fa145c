// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Audio output straight to an ALSA device, for machines where no sound server
// answers. A thread of its own renders one period at a time and writes it
// with a blocking write; when nothing has sounded for the reverberation's
// tail the device is stopped and the thread sleeps until the next note. An
// underrun makes the device's buffer one step larger, as with PulseOutput.

#include "sound/audiooutput.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct _snd_pcm;

class AlsaOutput final : public AudioOutput
{
  public:
    AlsaOutput(AudioSource &source, BufferSteps steps = {}, double tailSeconds = kReverbTailSeconds);
    ~AlsaOutput() override;
    AlsaOutput(const AlsaOutput &) = delete;
    AlsaOutput &operator=(const AlsaOutput &) = delete;

    // Opens `device` ("default") and starts the render thread, asleep.
    bool open(const QString &device);

    void wake() override;
    OutputFigures figures() const override;

  private:
    bool configure(int frames);
    void run();

    AudioSource &source_;
    BufferSteps steps_;
    IdleWatch idle_;
    _snd_pcm *pcm_ = nullptr;
    std::thread thread_;
    int periodFrames_ = 0;

    mutable std::mutex mutex_; // guards what follows and figures_
    std::condition_variable woken_;
    std::atomic<bool> sleeping_{true}; // written under mutex_
    bool stopping_ = false;
    OutputFigures figures_;
};
