// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private PulseAudio server for the tests and the benchmark, and an ear on
// what it plays. The server runs from a scratch folder of its own (runtime
// folder, socket, state, no cookie, no D-Bus), so no system or user daemon is
// touched, and it works as root on a machine without a sound card: its one
// sink is a null sink whose monitor the recorder listens to. Like a desktop's
// server it runs at real-time priority where allowed and lets its sink sleep
// when no stream plays.

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

// No ALSA device of that name exists: where the private server fails, an
// output given this fallback fails too, on any machine.
inline const QString kNoAlsaDevice = QStringLiteral("quorvane-test-no-such-device");

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

class PrivatePulseServer
{
  public:
    static constexpr const char *kSinkName = "qvnull";

    PrivatePulseServer() = default;
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer &) = delete;
    PrivatePulseServer &operator=(const PrivatePulseServer &) = delete;

    // Starts the daemon and waits (at most 10 s) until it answers. On failure
    // `error` says why and the server is not running.
    bool start(QString *error);
    // Ends the daemon (SIGTERM, SIGKILL when it does not go within 5 s).
    void stop();
    // Starts it again after stop(), at the same address: a desktop's server
    // restarted, or one that comes after its clients.
    bool restart(QString *error);
    // Freezes and thaws the daemon (SIGSTOP / SIGCONT).
    void freeze();
    void thaw();

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The address clients connect to ("unix:/…/native").
    QString address() const;

  private:
    bool launch(QString *error);

    std::unique_ptr<QTemporaryDir> dir_;
    pid_t pid_ = -1;
    bool frozen_ = false;
};

// True when a PulseAudio server answers at `address` (empty: the default
// server of this session) within `timeoutMs`.
bool PulseServerAnswers(const QString &address, int timeoutMs);

// Records a source (a sink's monitor) as mono float at 48 kHz from its own
// libpulse thread, and knows when each recorded frame was played.
class MonitorRecorder
{
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kRate = 48000;

    MonitorRecorder() = default;
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder &) = delete;
    MonitorRecorder &operator=(const MonitorRecorder &) = delete;

    // Connects to `address` and records `source` (e.g. "qvnull.monitor", or
    // empty for the default sink's monitor). Waits at most 5 s for the stream.
    bool start(const QString &address, const QString &source, QString *error);
    void stop();

    // Frames recorded so far.
    long long frames() const;
    // A copy of frames [from, to).
    std::vector<float> samples(long long from, long long to) const;
    // When frame `frame` came out of the sink, estimated from the time the
    // block holding it was read and the recording latency the server reported
    // then. Clock::time_point{} when the frame has not been recorded.
    Clock::time_point playedAt(long long frame) const;
    // The mean recording latency that playedAt() takes off, in milliseconds.
    double meanRecordLatencyMs() const;
    // True once the server has gone away (the stream or the connection failed).
    bool failed() const;

  private:
    struct Block {
        long long firstFrame;
        Clock::time_point readAt;
        double latencyUs;
    };
    static void onRead(pa_stream *s, size_t bytes, void *self);
    static void onState(pa_stream *s, void *self);
    static void onContextState(pa_context *c, void *self);

    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    pa_stream *stream_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<float> mono_;
    std::vector<Block> blocks_;
    bool failed_ = false;
};
