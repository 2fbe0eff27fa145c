// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recording through PulseAudio (or PipeWire's PulseAudio service): a record
// stream of mono float samples, the server converting whatever the device
// delivers to the rate asked for, with fragments of 10 ms. The stream is run
// by a main loop of its own on the caller's thread, so that a server that
// stops answering delays a read by a second, not for ever (a device that
// sends its sound seldom is told apart by asking the server); a stream the
// server moves to another device (the one chosen unplugged) tells the new
// device and goes back to the chosen one when it returns.

#include "listening/audiocapture.h"

#include <chrono>
#include <utility>
#include <vector>

struct pa_mainloop;
struct pa_context;
struct pa_stream;

class PulseCapture final : public AudioCapture
{
  public:
    // How long a read waits for samples before it asks whether the server
    // is there; how long it waits, all told, before it says Late; how long
    // opening waits for the server; how often a stream moved away from the
    // chosen device looks whether it is back.
    static constexpr std::chrono::milliseconds kAskAfter{500};
    static constexpr std::chrono::milliseconds kLateAfter{1000};
    static constexpr std::chrono::milliseconds kOpenLimit{3000};
    static constexpr std::chrono::milliseconds kLookBackEvery{1000};

    // `server`: the server's address; empty for the session's own.
    explicit PulseCapture(QString server = {}) : server_(std::move(server)) {}
    ~PulseCapture() override;
    PulseCapture(const PulseCapture &) = delete;
    PulseCapture &operator=(const PulseCapture &) = delete;

    bool open(const QString &source, int rate, QString &error) override;
    CaptureRead read(float *samples, std::size_t count, QString &error) override;
    QString deviceName() const override { return name_; }
    QString deviceDescription() const override { return description_; }

  private:
    using Clock = std::chrono::steady_clock;
    // Runs the loop once, waiting at most `ms`; false when the loop failed.
    bool iterate(int ms);
    bool failed() const;
    QString failure() const;
    void lookUpDevice();
    void lookForChosen();
    void close();

    static void onContextState(pa_context *c, void *self);
    static void onStreamState(pa_stream *s, void *self);
    static void onRead(pa_stream *s, std::size_t bytes, void *self);
    static void onMoved(pa_stream *s, void *self);

    QString server_;
    QString chosen_;
    pa_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    pa_stream *stream_ = nullptr;
    std::vector<float> pending_;
    QString name_;
    QString description_;
    QString asking_; // the device whose description is asked for
    int errorCode_ = 0;
    Clock::time_point lastSamples_{};
    Clock::time_point lastLook_{};
    bool looking_ = false;
    bool asked_ = false; // whether the server is there, not answered yet
    Clock::time_point askedAt_{};
};

// The learner's words for a PulseAudio error code.
QString PulseFaultText(int code);

// What the server offers to record, monitors of outputs marked. Empty when
// the server does not answer within `timeoutMs`.
std::vector<RecordingDevice> PulseRecordingDevices(const QString &server, int timeoutMs);
