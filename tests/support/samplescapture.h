// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording device made of samples, for the microphone's tests: the signal
// once, then silence (a millisecond a block, so the listening thread does not
// race ahead); or failing to open, failing after the signal, or opening only
// when let; or a server that stops answering after the signal; or a hiss
// after it, as a real microphone never delivers silence.

#include "listening/audiocapture.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

struct SamplesCapture final : AudioCapture {
    std::vector<float> signal;
    std::size_t at = 0;
    bool failOpen = false;
    QString openError = QStringLiteral("no such device");
    bool goneAfterSignal = false;
    bool lateAfterSignal = false;
    // After the signal: a microphone's own hiss at this peak (0: silence).
    float hissAfterSignal = 0.0f;
    std::shared_future<void> openWhen;

    bool open(const QString &, int, QString &error) override
    {
        if (openWhen.valid())
            openWhen.wait();
        if (failOpen)
            error = openError;
        return !failOpen;
    }
    CaptureRead read(float *samples, std::size_t count, QString &error) override
    {
        if (at >= signal.size()) {
            if (goneAfterSignal) {
                error = QStringLiteral("device gone");
                return CaptureRead::Gone;
            }
            if (lateAfterSignal) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return CaptureRead::Late;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = at < signal.size() ? signal[at++] : (i % 2 ? hissAfterSignal : -hissAfterSignal);
        return CaptureRead::Samples;
    }
};

// Streams each made as `setUp` says.
inline AudioCaptureFactory SamplesCaptures(std::function<void(SamplesCapture &)> setUp)
{
    return [setUp] {
        auto c = std::make_unique<SamplesCapture>();
        setUp(*c);
        return std::unique_ptr<AudioCapture>(std::move(c));
    };
}
