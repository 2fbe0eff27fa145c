// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/alsaoutput.h"

#include "sound/realtime.h"

#include <alsa/asoundlib.h>

#include <unistd.h>

#include <vector>

namespace
{

void quietAlsa(const char *, int, const char *, int, const char *, ...)
{
    // A desktop program has no console to talk to; a failed open reaches the
    // user as the open's result code.
}

} // namespace

AlsaOutput::AlsaOutput(AudioSource &source, BufferSteps steps, double tailSeconds)
    : source_(source), steps_(steps), idle_(tailSeconds)
{
    figures_.driver = QStringLiteral("alsa");
    figures_.targetFrames = steps_.startFrames;
    figures_.corked = true;
    figures_.realtime = QStringLiteral("normal");
}

AlsaOutput::~AlsaOutput()
{
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        woken_.notify_all();
        thread_.join();
    }
    if (pcm_)
        snd_pcm_close(pcm_);
}

// Sets the device up for `frames` of buffering in four periods.
bool AlsaOutput::configure(int frames)
{
    const unsigned latencyUs = unsigned(1000000.0 * frames / kOutputRate);
    if (snd_pcm_set_params(pcm_, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, kOutputRate, 1, latencyUs) <
        0)
        return false;
    snd_pcm_uframes_t buffer = 0, period = 0;
    if (snd_pcm_get_params(pcm_, &buffer, &period) < 0 || period == 0)
        return false;
    periodFrames_ = int(period);
    std::lock_guard lock(mutex_);
    figures_.grantedFrames = int(buffer);
    figures_.latencyMs = FramesToMs(int(buffer));
    return true;
}

bool AlsaOutput::open(const QString &device)
{
    snd_lib_error_set_handler(&quietAlsa);
    const QByteArray name = device.toUtf8();
    // Non-blocking open: a device another program holds fails at once
    // instead of waiting for it.
    if (snd_pcm_open(&pcm_, name.constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        pcm_ = nullptr;
        return false;
    }
    if (snd_pcm_nonblock(pcm_, 0) < 0 || !configure(steps_.startFrames)) {
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
        return false;
    }
    thread_ = std::thread(&AlsaOutput::run, this);
    return true;
}

void AlsaOutput::run()
{
    {
        const Realtime how = MakeThreadRealtime(gettid());
        std::lock_guard lock(mutex_);
        figures_.realtime = QString::fromLatin1(RealtimeName(how));
    }
    std::vector<float> block;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (sleeping_) {
                snd_pcm_drop(pcm_);
                woken_.wait(lock, [this] { return !sleeping_ || stopping_; });
                if (!stopping_)
                    snd_pcm_prepare(pcm_);
            }
            if (stopping_)
                return;
        }
        block.resize(std::size_t(periodFrames_) * 2);
        if (source_.keepsTime()) {
            // What the device still holds is played before this block.
            snd_pcm_sframes_t queued = 0;
            if (snd_pcm_delay(pcm_, &queued) < 0 || queued < 0)
                queued = 0;
            source_.heardIn(std::int64_t(queued) * 1000000 / kOutputRate);
        }
        source_.render(block.data(), periodFrames_);
        const snd_pcm_sframes_t written = snd_pcm_writei(pcm_, block.data(), snd_pcm_uframes_t(periodFrames_));
        if (written == -EPIPE) {
            int target = 0;
            {
                std::lock_guard lock(mutex_);
                ++figures_.underruns;
                target = figures_.targetFrames = TargetFramesAfterUnderrun(figures_.targetFrames, steps_);
            }
            snd_pcm_drop(pcm_);
            snd_pcm_hw_free(pcm_);
            if (!configure(target) || snd_pcm_prepare(pcm_) < 0) {
                std::lock_guard lock(mutex_);
                figures_.failed = true;
                return;
            }
        } else if (written < 0 && snd_pcm_recover(pcm_, int(written), 1) < 0) {
            std::lock_guard lock(mutex_);
            figures_.failed = true;
            return;
        }
        if (idle_.afterRender(periodFrames_, source_.activeVoices()) == StreamState::Corked) {
            std::lock_guard lock(mutex_);
            // A note started on the window's thread just now either sees the
            // thread asleep and wakes it, or is seen here.
            sleeping_ = true;
            if (source_.activeVoices() > 0) {
                sleeping_ = false;
                idle_.restart();
                continue;
            }
            figures_.corked = true;
            ++figures_.corks;
        }
    }
}

void AlsaOutput::wake()
{
    // While the device plays, a note costs the render thread nothing.
    if (!sleeping_)
        return;
    {
        std::lock_guard lock(mutex_);
        if (!sleeping_ || figures_.failed)
            return;
        sleeping_ = false;
        idle_.restart();
        figures_.corked = false;
    }
    woken_.notify_one();
}

OutputFigures AlsaOutput::figures() const
{
    std::lock_guard lock(mutex_);
    return figures_;
}
