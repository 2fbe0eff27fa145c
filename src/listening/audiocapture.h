#pragma once
// A recording stream, the way the microphone reaches the program: mono float
// samples at a rate asked for. The program records through the sound server
// (pulsecapture.h); tests hand in samples of their own.

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

class AudioCapture
{
  public:
    virtual ~AudioCapture() = default;
    // Opens `source` (empty: the default recording device) at `rate`; false
    // with `error` set when it cannot. May block: it runs on the listener's
    // own thread.
    virtual bool open(const QString &source, int rate, QString &error) = 0;
    // Blocks until `count` samples are read; false with `error` set when the
    // device is gone.
    virtual bool read(float *samples, std::size_t count, QString &error) = 0;
};

using AudioCaptureFactory = std::function<std::unique_ptr<AudioCapture>()>;

// A recording device as the settings offer it: its name for the sound
// server and its description for the learner.
struct RecordingDevice {
    QString name;
    QString description;
};
