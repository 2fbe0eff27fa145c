// SPDX-License-Identifier: GPL-3.0-or-later
#include "pulseprobe.h"

#include <QDir>
#include <QFileInfo>

#include <pulse/pulseaudio.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

// Runs a pulseaudio daemon as a child process in a scratch folder and records what one of its
// sources delivers. start() makes the folder, and launch() spawns the daemon and polls its socket
// with PulseServerAnswers() until a client can connect; restart() goes through launch() again in
// the same folder. On the recording side libpulse's thread appends samples and block times in
// onRead(), and the query methods read them from other threads, with mutex_ guarding both lists
// and the failure flag. Each start() begins with a stop(), so one object holds at most one daemon
// or one connection.
extern char **environ;

namespace
{

using namespace std::chrono_literals;

// Variables that would lead the daemon to the session's own server, bus or
// display; the private server gets its own in their place.
bool keptFromDaemon(const std::string &entry)
{
    // Entries have the form NAME=value and are matched at their beginning. "PULSE_" has no equals
    // sign, so it drops the whole family of variables, while the other names match one variable
    // each.
    for (const char *name : {"PULSE_", "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "HOME=", "DISPLAY=", "WAYLAND_DISPLAY=",
                             "DBUS_SESSION_BUS_ADDRESS="})
        if (entry.rfind(name, 0) == 0)
            return false;
    return true;
}

// A true result also means the child has been reaped, so its pid must not be signalled or waited
// for afterwards.
bool waitForExit(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

} // namespace

PrivatePulseServer::~PrivatePulseServer()
{
    stop();
}

QString PrivatePulseServer::address() const
{
    return dir_ ? QStringLiteral("unix:") + dir_->filePath(QStringLiteral("native")) : QString();
}

bool PrivatePulseServer::start(QString *error)
{
    stop();
    // Replacing dir_ deletes the folder of an earlier start(), so a second start() moves the
    // server to a new address; restart() keeps the old one.
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qv-pulse-XXXXXX"));
    if (!dir_->isValid()) {
        *error = QStringLiteral("no scratch folder for the server");
        return false;
    }
    return launch(error);
}

bool PrivatePulseServer::restart(QString *error)
{
    stop();
    if (!dir_) {
        *error = QStringLiteral("the server was never started");
        return false;
    }
    // launch() tries to connect as soon as this file exists, so a stale one would set it probing
    // before the new daemon listens.
    QFile::remove(dir_->filePath(QStringLiteral("native"))); // left behind by a killed server
    return launch(error);
}

bool PrivatePulseServer::launch(QString *error)
{
    const std::string root = dir_->path().toStdString();
    for (const char *sub : {"/run", "/home", "/config", "/state"})
        QDir().mkpath(QString::fromStdString(root + sub));

    // The daemon gets a filtered copy of this process's environment, which itself stays unchanged.
    // The private values are added after the filter has removed the inherited ones, so no name
    // appears twice.
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (keptFromDaemon(*e))
            env.emplace_back(*e);
    env.push_back("HOME=" + root + "/home");
    env.push_back("XDG_RUNTIME_DIR=" + root + "/run");
    env.push_back("XDG_CONFIG_HOME=" + root + "/config");
    env.push_back("PULSE_RUNTIME_PATH=" + root + "/run/pulse");
    env.push_back("PULSE_STATE_PATH=" + root + "/state");
    // A bus address that cannot be reached, so the daemon starts no bus of its own.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + root + "/no-bus");

    const std::vector<std::string> args = {
        "pulseaudio",
        "-n", // none of the system's start-up script: only the two modules below
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--use-pid-file=no",
        "--system=no",
        // Scheduled as a desktop's server is, so that what comes late is ours.
        "--realtime=yes",
        "--high-priority=yes",
        "--log-target=file:" + root + "/server.log",
        "-L",
        std::string("module-null-sink sink_name=") + kSinkName + " rate=48000 channels=2",
        // Every desktop's start-up script loads it: a sink with no stream
        // playing (corked ones included) stops after a few seconds.
        "-L",
        "module-suspend-on-idle",
        "-L",
        "module-native-protocol-unix auth-anonymous=1 socket=" + root + "/native",
    };
    // These arrays only point into the strings of args and env, so neither vector may change from
    // here until the spawn. Both need a closing null pointer.
    std::vector<char *> argv, envp;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawnp returns an error number rather than -1 with errno, hence the comparison with 0.
    if (posix_spawnp(&pid, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) {
        *error = QStringLiteral("pulseaudio could not be started (is the pulseaudio package installed?)");
        return false;
    }
    pid_ = pid;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            // waitpid has just reaped the child. Forgetting the pid keeps a later stop() from
            // signalling a number the system may have given to another process.
            pid_ = -1;
            *error = QStringLiteral("pulseaudio ended at once; see its log");
            return false;
        }
        // The cheap file check comes first; the socket may exist before the daemon serves clients,
        // so a real connection has to confirm it.
        if (QFileInfo::exists(dir_->filePath(QStringLiteral("native"))) && PulseServerAnswers(address(), 1000))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    stop();
    *error = QStringLiteral("pulseaudio did not answer within 10 s");
    return false;
}

// Ends and reaps the child but leaves dir_ alone, which is what lets restart() find the same
// folder and address. Without a child it does nothing, so repeated calls are harmless.
void PrivatePulseServer::stop()
{
    if (pid_ <= 0)
        return;
    // A process halted by SIGSTOP does not act on SIGTERM until it is continued; without this a
    // frozen daemon would use up the whole 5 s and then be killed.
    if (frozen_)
        thaw();
    kill(pid_, SIGTERM);
    if (!waitForExit(pid_, 5000ms)) {
        kill(pid_, SIGKILL);
        // SIGKILL cannot be caught, so this blocking wait is only for the child to end, and it
        // leaves no zombie behind.
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

void PrivatePulseServer::freeze()
{
    // The flag follows the signal only when it was delivered, since stop() relies on it to decide
    // whether to thaw.
    if (pid_ > 0 && kill(pid_, SIGSTOP) == 0)
        frozen_ = true;
}

void PrivatePulseServer::thaw()
{
    if (pid_ > 0 && kill(pid_, SIGCONT) == 0)
        frozen_ = false;
}

bool PulseServerAnswers(const QString &address, int timeoutMs)
{
    // The probe drives a main loop of its own on the calling thread, so it needs no locking and
    // shares nothing with a running recorder.
    pa_mainloop *loop = pa_mainloop_new();
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "quorvane-probe");
    const QByteArray server = address.toUtf8();
    bool ready = false;
    // Without the no-autospawn flag, libpulse could start a daemon itself and the probe would then
    // find the server it had caused.
    if (pa_context_connect(context, address.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) >= 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            // A failed or terminated context cannot become ready, so the probe gives up before the
            // time-out.
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            // The three calls make up one loop iteration and must keep this order. The wait is in
            // microseconds: at most 10 ms, so the end time is checked even when nothing arrives.
            pa_mainloop_prepare(loop, 10000);
            pa_mainloop_poll(loop);
            pa_mainloop_dispatch(loop);
        }
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return ready;
}

MonitorRecorder::~MonitorRecorder()
{
    stop();
}

void MonitorRecorder::onContextState(pa_context *c, void *self)
{
    auto *r = static_cast<MonitorRecorder *>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) {
        std::lock_guard lock(r->mutex_);
        r->failed_ = true;
    }
    // Wakes start(), which sleeps on the loop until the state changes and then reads the new state
    // itself.
    pa_threaded_mainloop_signal(r->loop_, 0);
}

void MonitorRecorder::onState(pa_stream *s, void *self)
{
    auto *r = static_cast<MonitorRecorder *>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) {
        std::lock_guard lock(r->mutex_);
        r->failed_ = true;
    }
    pa_threaded_mainloop_signal(r->loop_, 0);
}

// Drains what the server has delivered, mixing each stereo pair to one sample. Each block is noted
// with its first frame number, the read time and the latency, from which playedAt() works later.
void MonitorRecorder::onRead(pa_stream *s, size_t, void *self)
{
    auto *r = static_cast<MonitorRecorder *>(self);
    const Clock::time_point now = Clock::now();
    pa_usec_t latency = 0;
    int negative = 0;
    // No timing information yet, or a negative latency, counts as zero, which places the block at
    // its read time.
    if (pa_stream_get_latency(s, &latency, &negative) < 0 || negative)
        latency = 0;
    const void *data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
        std::lock_guard lock(r->mutex_);
        const auto first = (long long)r->mono_.size();
        const size_t frames = bytes / (2 * sizeof(float));
        if (data) {
            const auto *f = static_cast<const float *>(data);
            for (size_t i = 0; i < frames; ++i)
                r->mono_.push_back(0.5f * (f[2 * i] + f[2 * i + 1]));
        } else { // a hole: nothing was recorded there
            // Silence of the same length keeps frame numbers in step with time; skipping the hole
            // would shift all later frames to earlier times.
            r->mono_.insert(r->mono_.end(), frames, 0.0f);
        }
        // Samples and block entry are added under one lock, so a reader never sees frames without
        // their block. Appending also keeps blocks_ sorted by firstFrame, as the search in
        // playedAt() requires.
        r->blocks_.push_back({first, now, double(latency)});
        // Later blocks of the same call were recorded after this one; the
        // latency told is that of the oldest unread frame.
        latency = latency > pa_usec_t(frames) * 1000000 / kRate ? latency - pa_usec_t(frames) * 1000000 / kRate : 0;
        // Every fragment peeked, holes included, must be dropped before the next peek can move on.
        pa_stream_drop(s);
    }
}

bool MonitorRecorder::start(const QString &address, const QString &source, QString *error)
{
    stop();
    loop_ = pa_threaded_mainloop_new();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "quorvane-monitor");
    pa_context_set_state_callback(context_, &MonitorRecorder::onContextState, this);
    const QByteArray server = address.toUtf8();
    const QByteArray sourceName = source.toUtf8();
    // Holding the lock before the thread starts keeps callbacks out between a state check and the
    // wait that follows, so no wake-up is lost. The wait itself releases the lock while it sleeps.
    pa_threaded_mainloop_lock(loop_);
    pa_threaded_mainloop_start(loop_);
    bool ok = pa_context_connect(context_, address.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN,
                                 nullptr) >= 0;
    const auto end = Clock::now() + 5s;
    while (ok && pa_context_get_state(context_) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) || Clock::now() > end)
            ok = false;
        else
            pa_threaded_mainloop_wait(loop_);
    }
    if (ok) {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, kRate, 2};
        stream_ = pa_stream_new(context_, "monitor", &format, nullptr);
        pa_stream_set_state_callback(stream_, &MonitorRecorder::onState, this);
        pa_stream_set_read_callback(stream_, &MonitorRecorder::onRead, this);
        pa_buffer_attr attr{};
        attr.maxlength = std::uint32_t(-1);
        attr.fragsize = 96 * 2 * sizeof(float); // 2 ms blocks: onsets to a couple of milliseconds
        // Automatic updates and interpolation keep a latency at hand for onRead() between the
        // server's timing reports; the adjust flag has the source's own latency fitted to the
        // small fragment size.
        const auto flags =
            pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        ok = pa_stream_connect_record(stream_, source.isEmpty() ? nullptr : sourceName.constData(), &attr, flags) >= 0;
        while (ok && pa_stream_get_state(stream_) != PA_STREAM_READY) {
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)) || Clock::now() > end)
                ok = false;
            else
                pa_threaded_mainloop_wait(loop_);
        }
    }
    // The lock must be released before stop(), which joins the loop's thread; that thread may need
    // the lock to finish.
    pa_threaded_mainloop_unlock(loop_);
    if (!ok) {
        *error = QStringLiteral("could not record %1 from %2").arg(source, address);
        stop();
    }
    return ok;
}

// Releases the connection but keeps mono_ and blocks_, so a recording can still be examined
// afterwards.
void MonitorRecorder::stop()
{
    if (!loop_)
        return;
    // The thread ends first, so the objects below can be released without the loop's lock. The
    // loop goes last because the stream and context were built on it.
    pa_threaded_mainloop_stop(loop_);
    // No stream exists when the connection failed before one was made.
    if (stream_) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

long long MonitorRecorder::frames() const
{
    std::lock_guard lock(mutex_);
    return (long long)mono_.size();
}

std::vector<float> MonitorRecorder::samples(long long from, long long to) const
{
    std::lock_guard lock(mutex_);
    // Out-of-range limits are cut rather than refused: with 1000 frames recorded, 900 to 2000
    // gives 100 samples, and a reversed range gives none.
    from = std::clamp(from, 0LL, (long long)mono_.size());
    to = std::clamp(to, from, (long long)mono_.size());
    return {mono_.begin() + from, mono_.begin() + to};
}

MonitorRecorder::Clock::time_point MonitorRecorder::playedAt(long long frame) const
{
    std::lock_guard lock(mutex_);
    if (frame < 0 || frame >= (long long)mono_.size() || blocks_.empty())
        return {};
    // Finds the first block that starts after the frame; the one before it holds the frame. The
    // first block starts at frame 0, so there is always one before.
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), frame,
                               [](long long f, const Block &b) { return f < b.firstFrame; });
    const Block &b = *(it - 1);
    // The latency belongs to the block's first frame, and later frames played later. With a
    // latency of 5000 us, frame 48 of a block lies 1000 us further on, so 4 ms before the read.
    const double us = -b.latencyUs + double(frame - b.firstFrame) * 1e6 / kRate;
    return b.readAt + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(us));
}

double MonitorRecorder::meanRecordLatencyMs() const
{
    std::lock_guard lock(mutex_);
    if (blocks_.empty())
        return 0;
    double sum = 0;
    for (const Block &b : blocks_)
        sum += b.latencyUs;
    // Each block counts equally, whatever its length; the stored microseconds become milliseconds
    // here.
    return sum / double(blocks_.size()) / 1000.0;
}

bool MonitorRecorder::failed() const
{
    std::lock_guard lock(mutex_);
    return failed_;
}
