// Prints how fast QuorVane starts and answers a key, and what it costs.
// Figures, not verdicts: compare them with the targets by eye.
//   start-up: process start to the window shown with the synthesizer open
//   peak RSS after start-up
//   key press: from the mouse event being handled to the Note On reaching the synthesizer
//   output buffer implied by the audio settings
//   program change: the slowest first use of each General MIDI program

#include "buildconfig.h"
#include "mainwindow/form1.h"
#include "notes/midimessage.h"
#include "platform/inputignoring.h"
#include "platform/platform.h"
#include "sound/fluidsynthport.h"
#include "sound/soundfont.h"
#include "widgets/bevelpanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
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
    void send(std::uint32_t m) override
    {
        inner.send(m);
        lastSend = Clock::now();
    }
    void reset() override { inner.reset(); }
    void close() override { inner.close(); }
};

struct SilentDialogs final : Dialogs {
    void error(QWidget *, const QString &, const QString &text) override
    {
        std::printf("  (the window reported: %s)\n", qPrintable(text));
    }
    Answer confirm(QWidget *, const QString &, const QString &) override { return Answer::No; }
};

struct NoOpener final : ShellOpener {
    void open(const QUrl &) override {}
};

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString soundFont = FindSoundFont(QStringLiteral(QUORVANE_SOUNDFONT));
    std::printf("SoundFont: %s\n", qPrintable(soundFont));

    // Start-up exactly as the program does it, with the audio device. Where
    // there is none, the open fails after the SoundFont has loaded and the
    // key-press figures come from an offline synthesizer instead.
    FluidSynthPort deviceSynth(soundFont);
    TimedPort devicePort(deviceSynth);
    SilentDialogs dialogs;
    NoOpener opener;
    ApplicationInputFilter input;
    auto form = std::make_unique<TForm1>(FormEnvironment{.midi = devicePort,
                                                         .dialogs = dialogs,
                                                         .opener = opener,
                                                         .input = input,
                                                         .downloadPage = QUrl(),
                                                         .updateCheck = false});
    form->show();
    QCoreApplication::processEvents();
    const double startupMs = (bootSecondsNow() - processStartSeconds()) * 1000.0;
    const double startupCpuMs = cpuMs();
    const bool haveDevice = !deviceSynth.audioDriver().isEmpty();
    std::printf("audio output:                   %s\n", haveDevice ? qPrintable(deviceSynth.audioDriver()) : "none");
    std::printf("start-up to window shown:      %7.1f ms   (target <= 300; /proc start time has 10 ms steps)\n",
                startupMs);
    std::printf("  CPU time used by then:       %7.1f ms   (the wall time on an idle machine is close to this)\n",
                startupCpuMs);
    std::printf("peak RSS after start-up:       %7.1f MiB  (target <= 90)\n", peakRssMiB());
    std::printf("output buffer (audio settings): %6.1f ms PulseAudio (one %d-frame period), %.1f ms ALSA (%d x %d "
                "frames), at %d Hz   (target <= 12)\n",
                FluidSynthPort::pulseBufferMs(), FluidSynthPort::kPulsePeriodFrames, FluidSynthPort::alsaBufferMs(),
                FluidSynthPort::kAlsaPeriods, FluidSynthPort::kAlsaPeriodFrames, FluidSynthPort::kSampleRate);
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
        BevelPanel *key = keys[(round * 7) % keys.size()];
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

    // First use of every program: the SoundFont's samples load on demand.
    FluidSynthPort fresh(soundFont, FluidSynthPort::Output::Offline);
    if (fresh.open() != 0)
        return 1;
    std::vector<std::pair<double, int>> changeMs;
    std::vector<float> left(512), right(512);
    for (int program = 0; program < 128; ++program) {
        const auto before = Clock::now();
        fresh.send(ProgramChangeMessage(program));
        fresh.send(NoteOnMessageForNote(60));
        changeMs.emplace_back(ms(Clock::now() - before), program);
        fresh.render(left.data(), right.data(), 512);
        fresh.reset();
    }
    std::sort(changeMs.begin(), changeMs.end());
    std::printf("program change + first note:   median %.2f ms, slowest %.2f ms (program %d)\n",
                changeMs[changeMs.size() / 2].first, changeMs.back().first, changeMs.back().second);
    std::printf("peak RSS after every program:  %7.1f MiB\n", peakRssMiB());
    return 0;
}
