// SPDX-License-Identifier: GPL-3.0-or-later
// Prints how fast QuorVane starts and answers a key, and what it costs.
// Figures, not verdicts: compare them with the targets by eye.
//   start-up: process start to the window shown with the synthesizer open
//   peak RSS after start-up
//   key press: from the mouse event being handled to the Note On reaching the synthesizer
//   output buffer implied by the audio settings
//   program change: the slowest first use of each General MIDI program
//   through a sound server (its own private PulseAudio with a null sink when
//   none runs): idle CPU of the program and the server, click to onset on
//   the sink's monitor after silence and over a sounding note, gaps in a
//   held note over 20 runs quiet and 20 under load, and how often the
//   machine itself stalled during each
// `quorvane_bench --sound [RUNS]` takes only the figures through the sound
// server, with RUNS held notes each way (20 unless given); `--clicks` only
// the idle and metronome ones of those; `--x` only those of the program on a
// private X server.

#include "app/displaycheck.h"
#include "buildconfig.h"
#include "busyloops.h"
#include "mainwindow/form1.h"
#include "notes/midimessage.h"
#include "platform/inputignoring.h"
#include "platform/platform.h"
#include "platform/qtplatform.h"
#include "practice/metronome.h"
#include "practice/randomsource.h"
#include "practice/settingsstore.h"
#include "practice/timesource.h"
#include "sound/fluidsynthport.h"
#include "sound/soundfont.h"
#include "widgets/bevelpanel.h"
#include "widgets/keyboard.h"

#include "pulseprobe.h"

#include <jack/jack.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Seconds since boot at which this process started (from /proc), on the
// same clock as CLOCK_BOOTTIME.
double processStartSeconds()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // Field 22 (starttime) counts clock ticks; the command name may hold spaces, so count after ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        rest >> field;
    return std::stod(field) / double(sysconf(_SC_CLK_TCK));
}

double bootSecondsNow()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// CPU time the process has used so far: unlike wall time it does not grow
// when other work shares the machine.
double cpuMs()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
}

// Resident memory now, from /proc.
double rssMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

double peakRssMiB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}

// Passes everything to the real synthesizer and notes when each message arrived.
struct TimedPort final : MidiOutPort {
    MidiOutPort &inner;
    Clock::time_point lastSend{};
    explicit TimedPort(MidiOutPort &p) : inner(p) {}
    int open() override { return inner.open(); }
    void send(const ShortMessage &m) override
    {
        inner.send(m);
        lastSend = Clock::now();
    }
    void reset() override { inner.reset(); }
    void close() override { inner.close(); }
    void setLateFailureHandler(std::function<void(int)> handler) override
    {
        inner.setLateFailureHandler(std::move(handler));
    }
};

struct SilentDialogs final : Dialogs {
    void error(QWidget *, const QString &, const QString &text) override
    {
        std::printf("  (the window reported: %s)\n", qPrintable(text));
    }
    Answer confirm(QWidget *, const QString &, const QString &) override { return Answer::No; }
};

struct NoOpener final : ShellOpener {
    bool open(const QUrl &) override { return true; }
};

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs the window's event loop for `milliseconds`, as the program would be
// left alone.
void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU time a process has used (utime + stime from /proc), in milliseconds.
double processCpuMs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    if (line.empty())
        return -1;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15; ++i) {
        rest >> field;
        if (i >= 14)
            ticks += std::stod(field);
    }
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The session's sound server process, when it was not started here.
pid_t findServerPid()
{
    DIR *proc = opendir("/proc");
    if (!proc)
        return -1;
    pid_t found = -1;
    while (dirent *e = readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0)
            continue;
        std::ifstream comm("/proc/" + std::string(e->d_name) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "pulseaudio" || name == "pipewire-pulse") {
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

// How late the machine wakes a real-time thread that sleeps a millisecond at
// a time: when the whole machine stalls (a virtual machine whose host is
// busy), every audio thread stalls with it, and the output runs short.
struct StallProbe {
    static constexpr double kStallMs = 5.0;
    std::atomic<bool> stop{false};
    int stalls = 0;
    double longestMs = 0;
    std::thread thread;
    StallProbe()
    {
        thread = std::thread([this] {
            sched_param param{};
            param.sched_priority = 5;
            pthread_setschedparam(pthread_self(), SCHED_RR, &param); // normal priority where refused
            auto next = Clock::now();
            while (!stop) {
                next += std::chrono::milliseconds(1);
                std::this_thread::sleep_until(next);
                const double late = ms(Clock::now() - next);
                longestMs = std::max(longestMs, late);
                if (late > kStallMs) {
                    ++stalls;
                    next = Clock::now();
                }
            }
        });
    }
    ~StallProbe() { finish(); }
    void finish()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
};

void pressKey(BevelPanel *key)
{
    const QPointF at(key->width() / 2.0, key->height() - 4.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, key->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(key, &press);
}

void releaseKey(BevelPanel *key)
{
    const QPointF at(key->width() / 2.0, key->height() - 4.0);
    QMouseEvent release(QEvent::MouseButtonRelease, at, key->mapToGlobal(at), Qt::LeftButton, {}, {});
    QApplication::sendEvent(key, &release);
}

void click(BevelPanel *key)
{
    pressKey(key);
    releaseKey(key);
}

BevelPanel *keyNamed(const TForm1 &form, const char *name)
{
    for (BevelPanel *k : form.keys())
        if (k->hint() == QLatin1String(name))
            return k;
    return nullptr;
}

// The first frame from `from` on whose level stands clearly above `floor`,
// waiting for the recording to reach it; -1 when none comes within `waitMs`.
long long onsetAfter(const MonitorRecorder &ear, long long from, float floor, int waitMs)
{
    const float threshold = std::max(0.005f, 4 * floor);
    long long scanned = from;
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    while (Clock::now() < end) {
        const long long have = ear.frames();
        const std::vector<float> part = ear.samples(scanned, have);
        for (size_t i = 0; i < part.size(); ++i)
            if (std::fabs(part[i]) > threshold)
                return scanned + (long long)i;
        scanned = have;
        runFor(2);
    }
    return -1;
}

float peakOf(const std::vector<float> &s)
{
    float p = 0;
    for (float x : s)
        p = std::max(p, std::fabs(x));
    return p;
}

// Clicks `key` and waits for its onset to stand out of what sounded just
// before: milliseconds from the click to the onset on the server's output,
// or -1 when none was heard.
double clickToOnsetMs(BevelPanel *key, const MonitorRecorder &ear)
{
    const long long now = ear.frames();
    const float floor = peakOf(ear.samples(now - MonitorRecorder::kRate / 20, now));
    const auto before = Clock::now();
    click(key);
    const long long onset = onsetAfter(ear, now, floor, 1000);
    const auto played = onset >= 0 ? ear.playedAt(onset) : Clock::time_point{};
    return played == Clock::time_point{} ? -1 : ms(played - before);
}

// A gap is a run of silence a listener hears as a click in a held note: the
// sink mixes exact zeros for a stream that did not deliver in time, and a
// millisecond of them (48 frames at 48 kHz) is already audible. Anything at
// or below -120 dBFS counts as silence; an organ's A4 crosses zero every
// 55 frames and never stays there.
constexpr int kGapFrames = MonitorRecorder::kRate / 1000;
constexpr float kSilence = 1e-6f;

struct HeldNote {
    bool heard = false;
    std::vector<int> gapFrames; // the length of each run of silence of kGapFrames or more
    int underruns = 0;          // the output's underruns during this note
    int grantedFrames = 0;      // the buffer granted when the note ended
};

// Runs of silence of `kGapFrames` or more in `samples`, as their lengths.
std::vector<int> silentRuns(const std::vector<float> &samples)
{
    std::vector<int> runs;
    int run = 0;
    for (float x : samples) {
        if (std::fabs(x) <= kSilence) {
            ++run;
            continue;
        }
        if (run >= kGapFrames)
            runs.push_back(run);
        run = 0;
    }
    if (run >= kGapFrames)
        runs.push_back(run);
    return runs;
}

// Holds the church organ on A4 for ten seconds from a stream asleep, as a
// learner's first note after a pause, and finds every gap inside it. The key
// stays down throughout: a clicked key's note ends 1.5 s after its press.
HeldNote heldNote(TForm1 &form, FluidSynthPort &synth, const MonitorRecorder &ear)
{
    form.midiOut().ResetSynth();
    runFor(2000); // the reverb's tail has played and the stream sleeps
    form.midiOut().SendShort(ProgramChangeMessage(19));
    const int underrunsBefore = synth.outputFigures().underruns;
    const long long from = ear.frames();
    BevelPanel *a4 = keyNamed(form, "A4");
    pressKey(a4);
    const long long onset = onsetAfter(ear, from, 0, 1000);
    runFor(10200);
    releaseKey(a4);
    HeldNote note;
    const OutputFigures after = synth.outputFigures();
    note.underruns = after.underruns - underrunsBefore;
    note.grantedFrames = after.grantedFrames;
    form.midiOut().ResetSynth();
    if (onset < 0)
        return note;
    note.heard = true;
    // The attack's first 10 ms rise from zero; the gaps are looked for after it.
    const int attack = MonitorRecorder::kRate / 100;
    note.gapFrames = silentRuns(ear.samples(onset + attack, onset + 10 * MonitorRecorder::kRate));
    return note;
}

// `runs` held notes in turn, summed up in one line: gaps and the runs that
// had any, the longest, the underruns and the buffer granted.
QString heldNotes(TForm1 &form, FluidSynthPort &synth, const MonitorRecorder &ear, int runs)
{
    int heard = 0, gaps = 0, runsWithGaps = 0, underruns = 0, longest = 0;
    std::vector<int> granted;
    for (int run = 0; run < runs; ++run) {
        const HeldNote note = heldNote(form, synth, ear);
        if (!note.heard)
            continue;
        ++heard;
        gaps += int(note.gapFrames.size());
        runsWithGaps += note.gapFrames.empty() ? 0 : 1;
        underruns += note.underruns;
        for (int g : note.gapFrames)
            longest = std::max(longest, g);
        granted.push_back(note.grantedFrames);
    }
    std::sort(granted.begin(), granted.end());
    if (granted.empty())
        return QStringLiteral("no note heard in %1 runs").arg(runs);
    return QStringLiteral("%1 gaps in %2 of %3 runs (longest %4 ms), %5 underruns; buffer granted %6-%7 ms")
        .arg(gaps)
        .arg(runsWithGaps)
        .arg(heard)
        .arg(FramesToMs(longest), 0, 'f', 2)
        .arg(underruns)
        .arg(FramesToMs(granted.front()), 0, 'f', 1)
        .arg(FramesToMs(granted.back()), 0, 'f', 1);
}

// Resident memory of another process now, from /proc; -1 once it is gone.
double residentMiBOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

// A private X server (Xvfb) and a connection to it that sees every top-level
// window mapped.
class PrivateXServer
{
  public:
    PrivateXServer()
    {
        int display = 90;
        while (display < 200 && ::access(("/tmp/.X" + std::to_string(display) + "-lock").c_str(), F_OK) == 0)
            ++display;
        name_ = ":" + std::to_string(display);
        server_ = fork();
        if (server_ == 0) {
            const int devnull = ::open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execl(kXvfb, "Xvfb", name_.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        for (int waited = 0; waited < 5000; waited += 20) {
            x_ = xcb_connect(name_.c_str(), nullptr);
            if (!xcb_connection_has_error(x_))
                break;
            xcb_disconnect(x_);
            x_ = nullptr;
            usleep(20000);
        }
        if (!x_)
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(x_, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(x_);
    }
    ~PrivateXServer()
    {
        if (x_)
            xcb_disconnect(x_);
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    static constexpr const char *kXvfb = "/usr/bin/Xvfb";
    bool answers() const { return x_ != nullptr; }
    const std::string &name() const { return name_; }

    // The first top-level window mapped before `end`; 0 when none was.
    xcb_window_t waitForMapped(Clock::time_point end)
    {
        while (Clock::now() < end) {
            xcb_generic_event_t *e = xcb_poll_for_event(x_);
            if (!e) {
                usleep(200);
                continue;
            }
            xcb_window_t shown = 0;
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(e);
                if (!map->override_redirect)
                    shown = map->window;
            }
            std::free(e);
            if (shown)
                return shown;
        }
        return 0;
    }

    // Whether `window` shows the program's content yet: a window not drawn
    // shows one or two colours (the root's pattern behind it), a drawn one
    // its keys, bevels and antialiased text.
    bool painted(xcb_window_t window)
    {
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(x_, xcb_get_geometry(x_, window), nullptr);
        if (!geometry)
            return false;
        const int w = geometry->width, h = geometry->height;
        std::free(geometry);
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            x_, xcb_get_image(x_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(w), uint16_t(h), ~0u), nullptr);
        if (!image)
            return false;
        const auto *pixels = reinterpret_cast<const uint32_t *>(xcb_get_image_data(image));
        const int count = xcb_get_image_data_length(image) / 4;
        std::vector<uint32_t> colours;
        for (int y = 0; y < h; y += std::max(1, h / 64))
            for (int x = 0; x < w; x += std::max(1, w / 64))
                if (const int at = y * w + x; at < count)
                    colours.push_back(pixels[at] & 0xffffff);
        std::free(image);
        std::sort(colours.begin(), colours.end());
        return std::unique(colours.begin(), colours.end()) - colours.begin() >= 6;
    }

    void forgetEvents()
    {
        while (xcb_generic_event_t *e = xcb_poll_for_event(x_))
            std::free(e);
    }

  private:
    std::string name_;
    pid_t server_ = -1;
    xcb_connection_t *x_ = nullptr;
};

// Starts the installed-to-be program on `display` with a home of its own,
// as a learner's first start; `extra` are further NAME=value settings.
pid_t startProgram(const std::string &display, const std::string &home, const std::vector<std::string> &extra)
{
    const pid_t program = fork();
    if (program == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        mkdir(home.c_str(), 0700);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        for (const std::string &e : extra)
            putenv(strdup(e.c_str()));
        execl(QUORVANE_EXECUTABLE, "quorvane", nullptr);
        _exit(127);
    }
    return program;
}

void endProgram(pid_t program)
{
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
}

QString spreadOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    QStringList each;
    for (double x : v)
        each << QString::number(x, 'f', 0);
    return QStringLiteral("median %1 ms of %2 (%3)")
        .arg(v[v.size() / 2], 0, 'f', 0)
        .arg(v.size())
        .arg(each.join(QStringLiteral(", ")));
}

// A JACK server of the benchmark's own under a private name (dummy driver,
// no sound card), as a desktop's JACK server would be running.
class PrivateJackServer
{
  public:
    PrivateJackServer() : name_("quorvane-bench-" + std::to_string(getpid()))
    {
        server_ = fork();
        if (server_ == 0) {
            const int devnull = ::open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execlp("jackd", "jackd", "--name", name_.c_str(), "--no-realtime", "-d", "dummy", "-r", "48000", "-p",
                   "256", nullptr);
            _exit(127);
        }
        jack_set_error_function([](const char *) {});
        jack_set_info_function([](const char *) {});
        for (int waited = 0; waited < 5000 && !answers(); waited += 50)
            usleep(50000);
    }
    ~PrivateJackServer()
    {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
    PrivateJackServer(const PrivateJackServer &) = delete;
    PrivateJackServer &operator=(const PrivateJackServer &) = delete;
    const std::string &name() const { return name_; }
    // Whether a client can join it (and leave again at once).
    bool answers() const
    {
        jack_status_t status;
        jack_client_t *probe = jack_client_open(
            "quorvane-bench-probe", jack_options_t(JackNoStartServer | JackServerName), &status, name_.c_str());
        if (!probe)
            return false;
        jack_client_close(probe);
        return true;
    }

  private:
    std::string name_;
    pid_t server_ = -1;
};

// Starts the installed-to-be program on a private X server, as a learner
// meets it: five times from its start to its main window mapped and to the
// first frame of its content; then left alone for 5 s, the resident memory a
// desktop monitor shows, alone with a sound server and again beside a JACK
// server. The program is ended before its new-version check would look
// anything up, except in the 5-s runs (run the benchmark under `unshare -n`).
void startsOnAnXServer()
{
    if (::access(PrivateXServer::kXvfb, X_OK) != 0) {
        std::printf("start-up on an X server:        skipped (no Xvfb)\n");
        return;
    }
    PrivateXServer xserver;
    if (!xserver.answers()) {
        std::printf("start-up on an X server:        skipped (Xvfb %s did not answer)\n", xserver.name().c_str());
        return;
    }
    const std::string home = "/tmp/quorvane-bench-home-" + std::to_string(getpid());
    std::vector<double> mapped, painted;
    for (int run = 0; run < 5; ++run) {
        const auto before = Clock::now();
        const pid_t program = startProgram(xserver.name(), home, {});
        const auto end = before + std::chrono::seconds(10);
        if (const xcb_window_t window = xserver.waitForMapped(end)) {
            mapped.push_back(ms(Clock::now() - before));
            while (Clock::now() < end && !xserver.painted(window))
                usleep(500);
            if (Clock::now() < end)
                painted.push_back(ms(Clock::now() - before));
        }
        endProgram(program);
        // Whatever the killed program left mapped is gone before the next start.
        xserver.forgetEvents();
        usleep(300000);
        xserver.forgetEvents();
    }
    if (mapped.empty()) {
        std::printf("start-up on an X server:        the window never showed\n");
    } else {
        std::printf("start-up on an X server (Xvfb): window mapped %s   (target <= 200)\n",
                    qPrintable(spreadOf(mapped)));
        if (!painted.empty())
            std::printf("                                window painted %s   (target <= 100)\n",
                        qPrintable(spreadOf(painted)));
    }

    // Resident 5 s after start: with the sound server's stream open, and with
    // a JACK server beside it.
    PrivatePulseServer pulse;
    QString error;
    std::vector<std::string> withPulse;
    if (pulse.start(&error))
        withPulse.push_back("PULSE_SERVER=" + pulse.address().toStdString());
    const auto residentAfterStart = [&](const std::vector<std::string> &env) {
        const pid_t program = startProgram(xserver.name(), home, env);
        xserver.waitForMapped(Clock::now() + std::chrono::seconds(10));
        usleep(5000000);
        const double resident = residentMiBOf(program);
        endProgram(program);
        xserver.forgetEvents();
        return resident;
    };
    const double alone = residentAfterStart(withPulse);
    double besideJack = -1;
    {
        PrivateJackServer jack;
        std::vector<std::string> env = withPulse;
        env.push_back("JACK_DEFAULT_SERVER=" + jack.name());
        if (jack.answers())
            besideJack = residentAfterStart(env);
    }
    std::printf("resident 5 s after start (X):   %.1f MiB   (target <= 60)%s\n", alone,
                withPulse.empty() ? " (no sound server)" : "");
    if (besideJack < 0)
        std::printf("  beside a JACK server:         skipped (jackd did not start)\n");
    else
        std::printf("  beside a JACK server:         %.1f MiB   (target < 80; its shared segment mapped in counts)\n",
                    besideJack);
    QDir(QString::fromStdString(home)).removeRecursively();
}

void soundServerFigures(const QString &soundFont, Dialogs &dialogs, ShellOpener &opener, InputIgnoring &input,
                        int heldRuns, bool clicksOnly = false)
{
    std::printf("-- through a sound server --\n");
    PrivatePulseServer own;
    QString monitor = QStringLiteral("@DEFAULT_MONITOR@");
    pid_t serverPid = -1;
    if (PulseServerAnswers(QString(), 2000)) {
        serverPid = findServerPid();
        std::printf("sound server:                   the session's own\n");
    } else {
        QString error;
        if (!own.start(&error)) {
            std::printf("sound server:                   none (%s)\n", qPrintable(error));
            return;
        }
        qputenv("PULSE_SERVER", own.address().toUtf8());
        serverPid = own.pid();
        monitor = QString::fromLatin1(PrivatePulseServer::kSinkName) + QStringLiteral(".monitor");
        std::printf("sound server:                   a private PulseAudio with a null sink\n");
    }

    FluidSynthPort synth(soundFont);
    ClockSeededRandom random;
    SteadyTimeSource clock;
    QtSaveFileChooser saveChooser;
    auto form = std::make_unique<TForm1>(FormEnvironment{.midi = synth,
                                                         .dialogs = dialogs,
                                                         .opener = opener,
                                                         .input = input,
                                                         .random = random,
                                                         .clock = clock,
                                                         .saveChooser = saveChooser,
                                                         .downloadPage = QUrl(),
                                                         .updateCheck = false});
    form->show();

    // The buffer the stream asks for and is granted, ten times a second over
    // the whole run.
    std::vector<int> askedOverRun, grantedOverRun;
    QTimer bufferSampler;
    QObject::connect(&bufferSampler, &QTimer::timeout, [&] {
        const OutputFigures f = synth.outputFigures();
        if (f.grantedFrames > 0) {
            askedOverRun.push_back(f.targetFrames);
            grantedOverRun.push_back(f.grantedFrames);
        }
    });
    bufferSampler.start(100);

    // Idle: the window open and nothing sounding since start-up. A desktop's
    // server lets an unused sink sleep after 5 s.
    runFor(6000);
    std::printf("audio output:                   %s\n",
                synth.audioDriver().isEmpty() ? "none" : qPrintable(synth.audioDriver()));
    const double selfBefore = cpuMs(), serverBefore = processCpuMs(serverPid);
    const auto idleStart = Clock::now();
    runFor(10000);
    const double idleWall = ms(Clock::now() - idleStart);
    const double selfIdle = 100.0 * (cpuMs() - selfBefore) / idleWall;
    const double serverIdle = serverPid > 0 ? 100.0 * (processCpuMs(serverPid) - serverBefore) / idleWall : -1;
    std::printf("idle CPU over 10 s:             program %.2f %% of a core, server %.2f %%   (targets <= 1, <= 1)\n",
                selfIdle, serverIdle);

    // The metronome alone for 10 s, as a 跟拍模式 line runs between two
    // keys: the CPU of the program and of the server. Taken before the
    // recording of the monitor and the stall probe start, which are the
    // benchmark's own work (the probe alone wakes a thousand times a second).
    {
        synth.start(ClickPlan{.beatMs = 500.0, .beats = 100000, .accentEvery = 4, .leadMs = 250});
        runFor(1000);
        const double before = cpuMs(), serverAt = processCpuMs(serverPid);
        const auto clicksStart = Clock::now();
        runFor(10000);
        const double wall = ms(Clock::now() - clicksStart);
        const double self = 100.0 * (cpuMs() - before) / wall;
        const double server = serverPid > 0 ? 100.0 * (processCpuMs(serverPid) - serverAt) / wall : -1;
        const OutputFigures f = synth.outputFigures();
        synth.stop();
        form->midiOut().ResetSynth();
        std::printf("CPU while the metronome runs:   program %.2f %% of a core, server %.2f %% over %.0f s   (target "
                    "for the program <= 1.5; the buffer was %.1f ms asked, %.1f ms granted)\n",
                    self, server, wall / 1000.0, FramesToMs(f.targetFrames), FramesToMs(f.grantedFrames));
        runFor(2000);
    }

    MonitorRecorder ear;
    QString error;
    if (!ear.start(QString::fromUtf8(qgetenv("PULSE_SERVER")), monitor, &error)) {
        std::printf("  (no recording: %s)\n", qPrintable(error));
        return;
    }
    runFor(500);

    // Watches the machine through the clicks.
    auto probe = std::make_unique<StallProbe>();
    auto probeStart = Clock::now();
    const auto stallsSoFar = [&] {
        probe->finish();
        const QString text = QStringLiteral("%1 over %2 ms, the longest %3 ms in %4 s")
                                 .arg(probe->stalls)
                                 .arg(StallProbe::kStallMs, 0, 'f', 0)
                                 .arg(probe->longestMs, 0, 'f', 1)
                                 .arg(ms(Clock::now() - probeStart) / 1000.0, 0, 'f', 0);
        probe = std::make_unique<StallProbe>();
        probeStart = Clock::now();
        return text;
    };

    // Click to onset: 40 presses after a short pause, 10 after a long idle.
    BevelPanel *a4 = keyNamed(*form, "A4");
    std::vector<double> all, afterIdle;
    for (int press = 0; !clicksOnly && press < 50; ++press) {
        const bool longIdle = press % 5 == 4;
        form->midiOut().ResetSynth();
        runFor(longIdle ? 3000 : 400);
        const double onset = clickToOnsetMs(a4, ear);
        if (onset < 0)
            continue;
        all.push_back(onset);
        if (longIdle)
            afterIdle.push_back(onset);
    }
    form->midiOut().ResetSynth();
    const OutputFigures afterPresses = synth.outputFigures();
    std::sort(all.begin(), all.end());
    std::sort(afterIdle.begin(), afterIdle.end());
    if (clicksOnly) {
    } else if (all.empty()) {
        std::printf("click to onset:                 no onset heard\n");
    } else {
        std::printf("click to onset on the monitor:  median %.1f ms, slowest %.1f ms over %zu presses   (target "
                    "median <= 10)\n",
                    all[all.size() / 2], all.back(), all.size());
        if (!afterIdle.empty())
            std::printf("  of which after 3 s idle:      median %.1f ms, slowest %.1f ms over %zu presses\n",
                        afterIdle[afterIdle.size() / 2], afterIdle.back(), afterIdle.size());
        std::printf("  (the recording's own latency, %.1f ms on average, is taken off; the output's buffer was %.1f "
                    "ms asked, %.1f ms granted, server latency %.1f ms, %d underruns by then; %d notes took the place "
                    "of a faded queue, %d rewrote one still heard)\n",
                    ear.meanRecordLatencyMs(), FramesToMs(afterPresses.targetFrames),
                    FramesToMs(afterPresses.grantedFrames), afterPresses.latencyMs, afterPresses.underruns,
                    afterPresses.replaced, afterPresses.rewritten);
    }

    // The same click while a soft organ note holds on the second channel: the
    // stream plays something audible, so each note waits behind the queue.
    {
        form->midiOut().ResetSynth();
        runFor(300);
        form->midiOut().SendShort(PackShortMessage(0xC1, 19));
        form->midiOut().SendShort(PackShortMessage(0x91, 48, 10));
        runFor(500);
        std::vector<double> over;
        for (int press = 0; !clicksOnly && press < 20; ++press) {
            form->midiOut().SendShort(PackShortMessage(0xB0, 123, 0)); // the last click's note lets go
            runFor(400);
            const double onset = clickToOnsetMs(a4, ear);
            if (onset >= 0)
                over.push_back(onset);
        }
        form->midiOut().ResetSynth();
        std::sort(over.begin(), over.end());
        const OutputFigures f = synth.outputFigures();
        if (clicksOnly) {
        } else if (over.empty())
            std::printf("click over a sounding note:     no onset heard\n");
        else
            std::printf(
                "click over a sounding note:     median %.1f ms, slowest %.1f ms over %zu presses   (targets median "
                "<= 10, slowest <= 15; the buffer was %.1f ms granted, %d notes rewrote the queue)\n",
                over[over.size() / 2], over.back(), over.size(), FramesToMs(f.grantedFrames), f.rewritten);
    }

    // A key struck half a beat after a click, when the click has died away,
    // 20 times: nothing queued may be dropped while the clicks keep time.
    {
        form->midiOut().ResetSynth();
        runFor(300);
        const int rewrittenBefore = synth.outputFigures().rewritten;
        synth.start(ClickPlan{.beatMs = 500.0, .beats = 100000, .accentEvery = 4, .leadMs = 250});
        runFor(1000);
        const std::optional<std::int64_t> first = synth.firstClickHeardUs();
        std::vector<double> between;
        for (int press = 0; first && press < 20; ++press) {
            const std::int64_t now = SteadyNowUs();
            const std::int64_t beats = (now - *first) / 500000 + 1;
            const std::int64_t midBeat = *first + beats * 500000 + 250000;
            while (SteadyNowUs() < midBeat)
                runFor(1);
            const double onset = clickToOnsetMs(a4, ear);
            if (onset >= 0)
                between.push_back(onset);
            form->midiOut().SendShort(PackShortMessage(0xB0, 123, 0)); // the key's note lets go
        }
        const int rewrites = synth.outputFigures().rewritten - rewrittenBefore;
        synth.stop();
        form->midiOut().ResetSynth();
        std::sort(between.begin(), between.end());
        if (between.empty())
            std::printf("click while the metronome runs: no onset heard\n");
        else
            std::printf("click while the metronome runs: median %.1f ms, slowest %.1f ms over %zu presses, %d of them "
                        "rewrote the queue   (target median <= 10)\n",
                        between[between.size() / 2], between.back(), between.size(), rewrites);
    }

    std::printf("machine stalls meanwhile:       %s   (a real-time thread sleeping 1 ms at a time, woken late)\n",
                qPrintable(stallsSoFar()));
    if (clicksOnly) {
        probe->finish();
        form.reset();
        ear.stop();
        return;
    }

    const QString quiet = heldNotes(*form, synth, ear, heldRuns);
    const QString quietStalls = stallsSoFar();
    QString busy;
    {
        BusyLoops loops(2);
        busy = heldNotes(*form, synth, ear, heldRuns);
    }
    std::printf("gaps in a held 10 s organ note (runs of silence of 1 ms or more, from a sleeping stream; target 0):\n"
                "  quiet:                       %s\n"
                "  under two busy loops:        %s\n",
                qPrintable(quiet), qPrintable(busy));
    std::printf("  machine stalls meanwhile:     quiet %s; busy %s\n", qPrintable(quietStalls),
                qPrintable(stallsSoFar()));
    probe->finish();
    const OutputFigures out = synth.outputFigures();
    std::printf("buffer settled at:              %.1f ms asked (%d frames), %.1f ms granted; %d underruns, %d steps "
                "down after quiet stretches, %d corks; server latency %.1f ms when last asked; render thread "
                "priority: %s\n",
                FramesToMs(out.targetFrames), out.targetFrames, FramesToMs(out.grantedFrames), out.underruns,
                out.stepsDown, out.corks, out.latencyMs, qPrintable(out.realtime));
    bufferSampler.stop();
    const auto spread = [](std::vector<int> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? QStringLiteral("none")
                         : QStringLiteral("smallest %1 ms, median %2 ms, largest %3 ms")
                               .arg(FramesToMs(v.front()), 0, 'f', 1)
                               .arg(FramesToMs(v[v.size() / 2]), 0, 'f', 1)
                               .arg(FramesToMs(v.back()), 0, 'f', 1);
    };
    std::printf("buffer over the run:            asked %s; granted %s   (sampled every 100 ms)\n",
                qPrintable(spread(askedOverRun)), qPrintable(spread(grantedOverRun)));
    form.reset();
    ear.stop();
}

} // namespace

int main(int argc, char *argv[])
{
    // On a machine without a desktop (a build server) the figures are taken
    // offscreen; they then leave out the display server's share.
    const QString noDisplay = DisplayProblem(DisplayEnvironment::fromProcess(), DisplayProbes::real());
    if (!noDisplay.isEmpty()) {
        std::printf("%s\nRunning offscreen.\n", noDisplay.toLocal8Bit().constData());
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const double rssAtStart = rssMiB();
    QApplication app(argc, argv);
    const double rssAfterToolkit = rssMiB();
    const QString soundFont = FindSoundFont(QStringLiteral(QUORVANE_SOUNDFONT));
    std::printf("SoundFont: %s\n", qPrintable(soundFont));
    if (argc > 1 && std::strcmp(argv[1], "--x") == 0) {
        startsOnAnXServer();
        return 0;
    }
    const bool clicksOnly = argc > 1 && std::strcmp(argv[1], "--clicks") == 0;
    const bool soundOnly = clicksOnly || (argc > 1 && std::strcmp(argv[1], "--sound") == 0);
    const int heldRuns = soundOnly && argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    if (soundOnly) {
        SilentDialogs dialogs;
        NoOpener opener;
        ApplicationInputFilter input;
        soundServerFigures(soundFont, dialogs, opener, input, heldRuns, clicksOnly);
        return 0;
    }

    // Start-up exactly as the program does it, with the audio device. Where
    // there is none, the open fails after the SoundFont has loaded and the
    // key-press figures come from an offline synthesizer instead.
    FluidSynthPort deviceSynth(soundFont);
    TimedPort devicePort(deviceSynth);
    SilentDialogs dialogs;
    NoOpener opener;
    ApplicationInputFilter input;
    ClockSeededRandom random;
    SteadyTimeSource clock;
    QtSaveFileChooser saveChooser;
    MemorySettingsStore readingSettings; // the bench keeps no 练习设置
    auto form = std::make_unique<TForm1>(FormEnvironment{.midi = devicePort,
                                                         .dialogs = dialogs,
                                                         .opener = opener,
                                                         .input = input,
                                                         .random = random,
                                                         .clock = clock,
                                                         .saveChooser = saveChooser,
                                                         .readingSettings = readingSettings,
                                                         .downloadPage = QUrl(),
                                                         .updateCheck = false});
    form->show();
    QCoreApplication::processEvents();
    const double startupMs = (bootSecondsNow() - processStartSeconds()) * 1000.0;
    const double rssAfterShown = rssMiB();
    const double startupCpuMs = cpuMs();
    // The audio output starts in the background; the window does not wait for it.
    for (int waited = 0; !deviceSynth.outputSettled() && waited < 5000; waited += 10)
        runFor(10);
    const bool haveDevice = !deviceSynth.audioDriver().isEmpty();
    std::printf("audio output:                   %s\n", haveDevice ? qPrintable(deviceSynth.audioDriver()) : "none");
    std::printf("start-up to window shown:      %7.1f ms   (target <= 200; offscreen, in this process; /proc start "
                "time has 10 ms steps)\n",
                startupMs);
    std::printf("  CPU time used by then:       %7.1f ms   (the wall time on an idle machine is close to this)\n",
                startupCpuMs);
    std::printf("peak RSS after start-up:       %7.1f MiB  (target <= 60)\n", peakRssMiB());
    std::printf("  resident by phase:           %.1f MiB the libraries loaded, %.1f MiB with the toolkit started, %.1f "
                "MiB with the synthesizer open and the window shown, %.1f MiB once the audio output settled\n",
                rssAtStart, rssAfterToolkit, rssAfterShown, rssMiB());
    const BufferSteps steps;
    std::printf("output buffer asked for:        %6.1f ms at start (%d frames), one %d-frame step per underrun up "
                "to %.1f ms, at %d Hz\n",
                FramesToMs(steps.startFrames), steps.startFrames, steps.stepFrames, FramesToMs(steps.ceilingFrames),
                FluidSynthPort::kSampleRate);
    {
        FluidSynthPort offline(soundFont, FluidSynthPort::Output::Offline);
        const auto before = Clock::now();
        offline.open();
        std::printf("of which loading the SoundFont: %6.1f ms\n", ms(Clock::now() - before));
    }

    FluidSynthPort offlineSynth(soundFont, FluidSynthPort::Output::Offline);
    TimedPort offlinePort(offlineSynth);
    if (!haveDevice) {
        form = std::make_unique<TForm1>(FormEnvironment{.midi = offlinePort,
                                                        .dialogs = dialogs,
                                                        .opener = opener,
                                                        .input = input,
                                                        .random = random,
                                                        .clock = clock,
                                                        .saveChooser = saveChooser,
                                                        .readingSettings = readingSettings,
                                                        .downloadPage = QUrl(),
                                                        .updateCheck = false});
        form->show();
        QCoreApplication::processEvents();
    }
    TimedPort &port = haveDevice ? devicePort : offlinePort;

    // Key press to synthesizer, over many presses of different keys.
    std::vector<double> pressMs;
    const auto &keys = form->keys();
    for (int round = 0; round < 200; ++round) {
        KeyPanel *key = keys[(round * 7) % keys.size()];
        const QPointF at(key->width() / 2.0, key->height() - 4.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, key->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, key->mapToGlobal(at), Qt::LeftButton, {}, {});
        const auto before = Clock::now();
        QApplication::sendEvent(key, &press);
        pressMs.push_back(ms(port.lastSend - before));
        QApplication::sendEvent(key, &release);
        if (round % 20 == 19)
            form->midiOut().ResetSynth();
    }
    std::sort(pressMs.begin(), pressMs.end());
    std::printf("key press to synthesizer:      median %.3f ms, slowest %.3f ms over %zu presses\n",
                pressMs[pressMs.size() / 2], pressMs.back(), pressMs.size());
    form.reset();
    // The program has one synthesizer: the others made here go first.
    deviceSynth.close();
    offlineSynth.close();

    // First use of every program, as a learner tries each instrument in
    // turn: chosen, a note played for a quarter of a second and let ring for
    // another while the next is chosen; the SoundFont's presets and samples
    // load on demand. Rendered offline, so in a fraction of the real time.
    FluidSynthPort fresh(soundFont, FluidSynthPort::Output::Offline);
    if (fresh.open() != 0)
        return 1;
    std::vector<std::pair<double, int>> changeMs;
    const int quarter = FluidSynthPort::kSampleRate / 4;
    std::vector<float> left(static_cast<std::size_t>(quarter)), right(static_cast<std::size_t>(quarter));
    double largestMiB = 0;
    for (int program = 0; program < 128; ++program) {
        const auto before = Clock::now();
        fresh.send(UnpackShortMessage(ProgramChangeMessage(program)));
        fresh.send(UnpackShortMessage(NoteOnMessageForNote(60)));
        changeMs.emplace_back(ms(Clock::now() - before), program);
        fresh.render(left.data(), right.data(), quarter);
        fresh.send(UnpackShortMessage(NoteOffMessageForNote(60)));
        fresh.render(left.data(), right.data(), quarter);
        largestMiB = std::max(largestMiB, rssMiB());
    }
    std::sort(changeMs.begin(), changeMs.end());
    std::printf("program change + first note:   median %.2f ms, slowest %.2f ms (program %d)\n",
                changeMs[changeMs.size() / 2].first, changeMs.back().first, changeMs.back().second);
    for (int second = 0; second < 40; ++second) // the last notes ring out
        fresh.render(left.data(), right.data(), quarter);
    std::printf(
        "peak RSS after every program:  %7.1f MiB  (target <= 70; one note of each of the 128 programs in turn, "
        "the last one's still ringing as the next is chosen)\n",
        peakRssMiB());
    std::printf("  resident meanwhile:          largest %.1f MiB, %.1f MiB once the last note has rung out; %d "
                "SoundFont part(s) held\n",
                largestMiB, rssMiB(), fresh.soundFontsHeld());
    {
        // The metronome's kit joins the last program, as a 跟拍模式 line starts.
        const double before = rssMiB();
        fresh.start(ClickPlan{.beatMs = 500.0, .beats = 4, .accentEvery = 4, .leadMs = 0});
        for (int quarterSecond = 0; quarterSecond < 8; ++quarterSecond)
            fresh.render(left.data(), right.data(), quarter);
        std::printf("  with the metronome's clicks:  %.1f MiB (%+.1f MiB for its kit)\n", rssMiB(), rssMiB() - before);
    }

    startsOnAnXServer();
    soundServerFigures(soundFont, dialogs, opener, input, heldRuns);
    return 0;
}
