// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording stream, the way the microphone reaches the program: mono float
// samples at a rate asked for, and the device they come from, which the
// sound server may change while recording (a device unplugged). The program
// records through the sound server (pulsecapture.h); tests hand in samples
// of their own.

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

// What one read brought: the samples asked for; nothing for a while (a
// server that stopped answering: reading again may bring them); or the
// stream is gone for good (the server ended, the device went away).
enum class CaptureRead { Samples, Late, Gone };

class AudioCapture
{
  public:
    virtual ~AudioCapture() = default;
    // Opens `source` (empty: the default recording device) at `rate`; false
    // with `error` set, in the learner's words, when it cannot. May block
    // (within a time limit): it runs on the listener's own thread.
    virtual bool open(const QString &source, int rate, QString &error) = 0;
    // Waits until `count` samples are read, or no longer than about a
    // second when none come; `error` set when Gone.
    virtual CaptureRead read(float *samples, std::size_t count, QString &error) = 0;
    // The device recorded now: its name for the server and its description
    // (empty when the stream cannot tell).
    virtual QString deviceName() const { return {}; }
    virtual QString deviceDescription() const { return {}; }
};

using AudioCaptureFactory = std::function<std::unique_ptr<AudioCapture>()>;

// A recording device as the settings offer it: its name for the sound
// server and its description for the learner. A monitor records what an
// output plays; it is not offered, but it can record.
struct RecordingDevice {
    QString name;
    QString description;
    bool monitor = false;
};
