// SPDX-License-Identifier: GPL-3.0-or-later
// The figures of "视奏练习": the metronome's clicks recorded from a private
// PulseAudio null sink over 60 s of a run at 120 BPM, line after line as the
// run takes them (quiet and under two busy loops), the accompaniment's
// notes the same way with the CPU they take, the right key in 等待模式 to
// the accompaniment's next note heard, a key struck to the cursor's move on
// screen, a JACK player striking a line on the heard beat and 60 ms late,
// and drawing a line.

#include "busyloops.h"
#include "clicktargets.h"
#include "exercises/exercisestaff.h"
#include "exercises/sightreadingwindow.h"
#include "formfixture.h"
#include "jackserver.h"
#include "midiin/rtmidiinput.h"
#include "practice/randomsource.h"
#include "practice/readingsettings.h"
#include "practice/sightline.h"
#include "practice/sightrun.h"
#include "practice/timesource.h"
#include "pulseprobe.h"
#include "sightjack.h"
#include "sound/fluidsynthport.h"
#include "sound/soundfont.h"
#include "widgets/keyboard.h"
#include "widgets/pianokeyboard.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace
{

// Frame positions below are counted at this rate. The 24000 in metronomeRun is one 500 ms beat at
// 48000 frames a second, so the two have to agree.
constexpr int kRate = MonitorRecorder::kRate;

// Waits while keeping the event loop going, so timers, paints and queued signals still arrive.
// With nothing pending processEvents returns at once, so this spins rather than sleeps. A slow
// handler can make it overrun.
void runFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Works on its own sorted copy and gives 0 for an empty list. With an even count it returns the
// upper of the two middle values.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Onsets in a recording: a frame above -46 dBFS after at least `gap` quieter frames.
std::vector<long long> onsets(const std::vector<float> &s, int gap)
{
    // quietSince is the frame after the last loud one, so i - quietSince is the length of the
    // silence before i. With a gap of 4800 and the last loud frame at 999, a next loud frame at
    // 5799 is ignored and one at 5800 is an onset. The dips within a click's own waveform are too
    // short to count. Sound in the first `gap` frames of the recording is not counted either.
    std::vector<long long> found;
    long long quietSince = 0;
    for (long long i = 0; i < (long long)s.size(); ++i) {
        if (std::fabs(s[std::size_t(i)]) <= 0.005f)
            continue;
        if (i - quietSince >= gap)
            found.push_back(i);
        quietSince = i + 1;
    }
    return found;
}

// The private server's null sink, and no ALSA device to fall back on.
AudioSettings SinkAudio(const PrivatePulseServer &server)
{
    AudioSettings audio;
    audio.pulseServer = server.address();
    audio.alsaDevice = kNoAlsaDevice;
    return audio;
}

// Opens `synth`, waits until its stream has settled (at most 5 s) and starts
// `ear` on the sink's monitor; says what failed under `label`.
bool ListenAtTheSink(FluidSynthPort &synth, MonitorRecorder &ear, const PrivatePulseServer &server,
                     const QString &label)
{
    if (synth.open() != 0) {
        std::printf("%s: the synthesizer did not open\n", qPrintable(label));
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (!synth.outputSettled() && waited.elapsed() < 5000)
        runFor(20);
    QString error;
    if (!ear.start(server.address(), QStringLiteral("qvnull.monitor"), &error)) {
        std::printf("%s: no recording (%s)\n", qPrintable(label), qPrintable(error));
        return false;
    }
    return true;
}

// A run of 跟拍模式 at 120 BPM through the server for 60 s, its lines taken
// one after another as the window takes them (a tick every 10 ms, no key
// played, so each line ends on its last beat and the next is counted in),
// recorded; the largest deviation of a click from the ideal beat over the
// whole minute, each kind of click (the accented bar's first beat has a
// faster attack) against its own grid.
void metronomeRun(const QString &label, const QString &soundFont, const PrivatePulseServer &server)
{
    FluidSynthPort synth(soundFont, FluidSynthPort::Output::AudioDevice, SinkAudio(server));
    MonitorRecorder ear;
    if (!ListenAtTheSink(synth, ear, server, label))
        return;
    runFor(300);
    const long long from = ear.frames();
    constexpr int kBeats = 121;
    SteadyTimeSource clock;
    SeededRandom random(7);
    SightSettings level = SightLevelSettings(SightLevel::Intermediate);
    level.tempo = 120;
    GeneratedSightLines lines(random, level, ReadingSettings{}, Clef::Treble);
    SightRun run(clock, &synth);
    run.start(lines, {SightMode::Follow, 0, false, false});
    const long long until = from + (kBeats / 2) * kRate + kRate / 2;
    while (ear.frames() < until && !ear.failed()) {
        runFor(10);
        run.tick();
    }
    const int linesPlayed = run.linesPlayed();
    run.stop();
    std::vector<long long> clicks = onsets(ear.samples(from, until), kRate / 10);
    if (clicks.size() > std::size_t(kBeats))
        clicks.resize(kBeats);
    double worst = 0, worstAfterBar = 0;
    for (std::size_t k = 0; k < clicks.size(); ++k) {
        const std::size_t first = k % 4 == 0 ? 0 : 1; // the first click of its kind
        const double ideal = double(clicks[first]) + double(k - first) * 24000.0;
        const double dev = std::fabs(double(clicks[k]) - ideal) * 1000.0 / kRate;
        worst = std::max(worst, dev);
        if (k >= 4)
            worstAfterBar = std::max(worstAfterBar, dev);
    }
    // Against the bar's own clicks from the fifth on: the stream's first
    // moments (a buffer still growing) left aside.
    double worstSettled = 0;
    for (std::size_t k = 8; k < clicks.size(); ++k) {
        const std::size_t ref = k % 4 == 0 ? 4 : 5;
        const double ideal = double(clicks[ref]) + double(k - ref) * 24000.0;
        worstSettled = std::max(worstSettled, std::fabs(double(clicks[k]) - ideal) * 1000.0 / kRate);
    }
    const OutputFigures f = synth.outputFigures();
    std::printf("%-32s %zu of %d clicks heard over %d line changes; largest deviation from the beat %.2f ms "
                "(%.2f ms after the first bar, %.2f ms from the third)   (target <= 1)\n",
                qPrintable(label + QLatin1Char(':')), clicks.size(), kBeats, linesPlayed, worst, worstAfterBar,
                worstSettled);
    std::printf("  output: %d underruns, buffer %.1f ms asked\n", f.underruns, FramesToMs(f.targetFrames));
    synth.close();
    ear.stop();
}

// CPU time of the whole process (the render thread's included), in µs.
std::int64_t cpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Waits `ms` on the event loop's terms without spinning: what the window's
// thread does between its 10-ms ticks.
void idleFor(int ms)
{
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Generated lines of 中级 at 120 BPM, each with a short xylophone note on
// every beat as its accompaniment (reverb off): notes whose onsets can be
// told apart at the sink.
struct BeatNotesLines final : SightLineSource {
    GeneratedSightLines lines;
    explicit BeatNotesLines(RandomSource &random, const SightSettings &level)
        : lines(random, level, ReadingSettings{}, Clef::Treble)
    {
    }
    std::optional<SightRunLine> next(SightMode mode) override
    {
        std::optional<SightRunLine> l = lines.next(mode);
        if (!l)
            return l;
        const int beat = l->line.time.beatTicks();
        l->accompaniment.clear();
        for (int t = 0; t < l->line.ticks(); t += beat)
            l->accompaniment.push_back({double(t), beat * 0.2, 72, 1, 100});
        l->programs = {{1, 13}};
        return l;
    }
    void linePlayed() override { lines.linePlayed(); }
};

// 跟拍模式 at 120 BPM for 60 s through the server, the accompaniment a
// note on every beat, the clicks not heard: the largest deviation of a
// note recorded at the sink from the ideal beat over the minute, and the
// CPU the process took meanwhile.
void accompanimentRun(const QString &label, const QString &soundFont, const PrivatePulseServer &server,
                      bool straightOn = false)
{
    FluidSynthPort synth(soundFont, FluidSynthPort::Output::AudioDevice, SinkAudio(server));
    MonitorRecorder ear;
    if (!ListenAtTheSink(synth, ear, server, label))
        return;
    synth.send({0xB1, 91, 0});
    runFor(300);
    const long long from = ear.frames();
    SteadyTimeSource clock;
    SeededRandom random(7);
    SightSettings level = SightLevelSettings(SightLevel::Intermediate);
    level.tempo = 120;
    BeatNotesLines lines(random, level);
    SightRun run(clock, &synth);
    run.setAccompanist(&synth);
    SightRun::Options options{SightMode::Follow, 0, false, false};
    options.clicks = false;
    options.accompanimentPercent = 100;
    options.straightOn = straightOn; // "连续": each line's first note on the beat after the line before
    run.start(lines, options);
    const long long until = from + 60LL * kRate + kRate / 2;
    const std::int64_t cpuBefore = cpuUs();
    QElapsedTimer wall;
    wall.start();
    while (ear.frames() < until && !ear.failed()) {
        idleFor(10);
        run.tick();
    }
    const double cpu = 100.0 * double(cpuUs() - cpuBefore) / (double(wall.nsecsElapsed()) / 1000.0);
    const int linesPlayed = run.linesPlayed();
    run.stop();
    const std::vector<long long> notes = onsets(ear.samples(from, until), kRate / 10);
    double worst = 0;
    for (std::size_t k = 1; k < notes.size(); ++k) {
        const double beats = std::round(double(notes[k] - notes[0]) / 24000.0);
        worst = std::max(worst, std::fabs(double(notes[k] - notes[0]) - beats * 24000.0) * 1000.0 / kRate);
    }
    const OutputFigures f = synth.outputFigures();
    std::printf("%-32s %zu notes heard over %d line changes; largest deviation from the beat %.2f ms   (target <= 1)\n",
                qPrintable(label + QLatin1Char(':')), notes.size(), linesPlayed, worst);
    std::printf("  CPU of the whole process %.1f %% of a core   (target < 5); output: %d underruns, buffer %.1f ms\n",
                cpu, f.underruns, FramesToMs(f.targetFrames));
    synth.close();
    ear.stop();
}

// 等待模式: the right key to the accompaniment's next note heard at the
// sink, over 20 keys, a note of the accompaniment with each; the time the
// recorder says each onset came out of the sink, less the key's time.
void waitingRun(const QString &soundFont, const PrivatePulseServer &server)
{
    FluidSynthPort synth(soundFont, FluidSynthPort::Output::AudioDevice, SinkAudio(server));
    MonitorRecorder ear;
    if (!ListenAtTheSink(synth, ear, server, QStringLiteral("等待模式")))
        return;
    synth.send({0xB1, 91, 0});
    runFor(300);
    SteadyTimeSource clock;
    SeededRandom random(7);
    SightSettings level = SightLevelSettings(SightLevel::Intermediate);
    BeatNotesLines lines(random, level);
    SightRun run(clock, &synth);
    run.setAccompanist(&synth);
    SightRun::Options options{SightMode::Wait, 0, false, false};
    options.accompanimentPercent = 100;
    run.start(lines, options);
    std::vector<double> delays;
    for (int key = 0; key < 20 && run.session(); ++key) {
        runFor(700);
        const SightSession &s = *run.session();
        const SightNote &n = s.notes()[std::size_t(s.cursor())];
        const bool withANote = s.line().events[std::size_t(n.event)].start % s.line().time.beatTicks() == 0;
        const long long before = ear.frames();
        const auto struck = std::chrono::steady_clock::now();
        for (int k : n.keys)
            run.press(k, clock.nowUs(), AnswerSource::MidiKeyboard);
        if (!withANote)
            continue;
        runFor(200);
        // From a little before the key, so the quiet before the note is seen.
        const long long quiet = kRate / 20;
        const std::vector<long long> heard = onsets(ear.samples(before - quiet, ear.frames()), quiet);
        if (heard.empty() || heard.front() < quiet)
            continue;
        delays.push_back(
            std::chrono::duration<double, std::milli>(ear.playedAt(before - quiet + heard.front()) - struck).count());
    }
    run.stop();
    std::sort(delays.begin(), delays.end());
    if (delays.empty()) {
        std::printf("等待模式 key to the next note:   nothing heard\n");
        return;
    }
    std::printf("等待模式 key to the next note:   median %.1f ms, slowest %.1f ms over %zu keys, heard at the sink "
                "  (target <= 10, a key's own sound)\n",
                median(delays), delays.back(), delays.size());
    synth.close();
    ear.stop();
}

// A key struck in 等待模式 until the cursor has moved on screen: the time
// until the staff's paint event arrives, and the paint itself. The first
// key (fonts, caches) is left out.
void cursorFigures()
{
    FormFixture fx;
    TForm1 form(fx.env);
    form.show();
    // Opens the window by clicking through the main form, as a user would, and starts the exercise
    // the same way.
    ClickAsAPerson(form.findChild<QWidget *>(QStringLiteral("lbSightReading")));
    auto *w = form.findChild<SightReadingWindow *>();
    if (!w)
        return;
    ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
    // Lets the paints caused by opening and starting pass before the filter is installed.
    runFor(200);
    // Notes the first paint event since `seen` was last cleared. Returning false passes the event
    // on, so the staff still paints.
    struct PaintWatch : QObject {
        std::chrono::steady_clock::time_point at;
        bool seen = false;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint && !seen) {
                at = std::chrono::steady_clock::now();
                seen = true;
            }
            return false;
        }
    } watch;
    w->staff()->installEventFilter(&watch);
    std::vector<double> toPaint, paint;
    // Stops after 100 keys or when there is no session any more; the session is fetched anew for
    // each key, as the last strike may have ended it.
    for (int i = 0; i < 100 && w->session(); ++i) {
        const SightSession *s = w->session();
        // The cursor indexes the session's notes, each note gives the index of its event in the
        // line, and the event holds the pitch. The key struck is thus the one the exercise is
        // waiting for.
        const int midi = s->line().events[std::size_t(s->notes()[std::size_t(s->cursor())].event)].note->midi();
        KeyPanel *key = KeyPlaying(w->keyboard().keys(), midi);
        if (!key)
            break;
        const QPointF at(key->width() / 2.0, key->height() - 4.0);
        // Both events are built before the clock starts, so only handling the press is timed.
        QMouseEvent press(QEvent::MouseButtonPress, at, key->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, key->mapToGlobal(at), Qt::LeftButton, {}, {});
        // Cleared just before the press, so that a paint left from the previous key can't end the
        // wait.
        watch.seen = false;
        const auto before = std::chrono::steady_clock::now();
        QApplication::sendEvent(key, &press);
        QElapsedTimer t;
        t.start();
        // Gives up after a second; such a key adds nothing to toPaint, but the loop goes on with
        // the next.
        while (!watch.seen && t.elapsed() < 1000)
            QCoreApplication::processEvents();
        const auto painted = std::chrono::steady_clock::now();
        if (watch.seen && i > 0)
            toPaint.push_back(std::chrono::duration<double, std::milli>(painted - before).count());
        QApplication::sendEvent(key, &release);
        QImage image(w->staff()->size(), QImage::Format_ARGB32_Premultiplied);
        const auto p0 = std::chrono::steady_clock::now();
        // Paints the whole staff into an image, to time the drawing apart from the event loop.
        w->staff()->render(&image);
        if (i > 0)
            paint.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p0).count());
    }
    std::sort(toPaint.begin(), toPaint.end());
    // Each key counted in toPaint is also counted in paint, so past this check neither list is
    // empty and the slowest values below exist.
    if (toPaint.empty()) {
        std::printf("key to cursor on screen:        no repaint seen\n");
        return;
    }
    // The slowest figure adds the worst wait to the worst paint even if they came from different
    // keys, so it is an upper bound.
    std::printf("key to cursor on screen:        median %.2f ms, slowest %.2f ms to the staff painted, over %zu "
                "keys   (target: within one frame, 16.7 ms at 60 Hz)\n",
                median(toPaint) + median(paint), toPaint.back() + *std::max_element(paint.begin(), paint.end()),
                toPaint.size());
}

// Drawing a four-bar line of every level, laid out anew each time.
void drawingFigures()
{
    ExerciseStaff staff(nullptr, ExerciseStaff::kLineWidth);
    // The staff is never shown, so no window system or layout sizes it. This has to come before
    // the image, which takes its size from the staff.
    staff.resize(staff.sizeHint().isValid() ? staff.sizeHint() : QSize(ExerciseStaff::kLineWidth, 230));
    SeededRandom random(7);
    ReadingSettings reading;
    NoteRange range = RangeOnStaff(reading, Clef::Treble).range;
    std::vector<double> times;
    QImage image(staff.size(), QImage::Format_ARGB32_Premultiplied);
    // The first line loads the fonts; it is drawn once before timing.
    for (int i = -1; i < 200; ++i) {
        // Adding 4 keeps the index from going negative: i = -1 gives 3, i = 0 gives 0. The 200
        // timed lines use each of the four levels 50 times.
        SightSettings s = SightLevelSettings(SightLevel((i + 4) % 4));
        s.bars = 4;
        // The timed lines run through the keys -2 to 2; the warm-up line at i = -1 gets -3.
        // Generating a line is done before the clock starts and is not part of the figure.
        const SightLine line = GenerateSightLine(s, range, KeySignature(i % 5 - 2), random);
        Question where;
        where.key = line.key;
        const auto before = std::chrono::steady_clock::now();
        staff.showLine(line, where, NameStyle::None);
        staff.render(&image);
        if (i >= 0)
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("drawing a four-bar line:        median %.2f ms, slowest %.2f ms over %zu lines (laid out and "
                "painted)   (target < 5)\n",
                median(times), times.back(), times.size());
}

// A player on a private JACK server strikes a line of 中级 in 跟拍模式, on
// the heard beat and 60 ms late; the offsets the window judged.
void jackFigures()
{
    using namespace jacktesting;
    PrivateJackServer server;
    const QString error = server.start(32);
    if (!error.isEmpty()) {
        std::printf("JACK player:                    no server (%s)\n", qPrintable(error));
        return;
    }
    for (const int lateMs : {0, 60}) {
        // A new rig for each delay, so the history read below holds only this round's answers.
        JackFollowRig rig;
        TForm1 &form = *rig.form;
        FakeMetronome &metronome = rig.metronome;
        RecordingHistory &history = rig.history;
        const TimeSource &clock = rig.clock;
        const std::vector<std::uint32_t> &sent = rig.fx.midi.sent;
        JackPlayer player;
        if (!ConnectPlayer(player, form, sent)) {
            std::printf("JACK player:                    not heard by the window\n");
            return;
        }
        const FollowedLine f = StartFollowedLine(form, metronome, clock);
        if (!f.window)
            return;
        SightReadingWindow *w = f.window;
        const SightSession &line = f.line;
        // The delay reaches the strikes only here; the rest of the round is the same for 0 and 60
        // ms.
        player.play(KeysOfLine(f, lateMs));
        QElapsedTimer waited;
        waited.start();
        // Waits for the line to be finished, at most the count-in plus the line's length plus five
        // seconds.
        while (w->linesPlayed() == 0 && waited.elapsed() < line.countInMs() + line.lineMs() + 5000)
            runFor(10);
        std::vector<double> offsets;
        int onTime = 0;
        // Only answers with a measured offset are taken, so notes without one show as the
        // difference in "judged of notes".
        for (const auto &kept : history.answers)
            if (kept.answer.sight && kept.answer.sight->offsetMs) {
                offsets.push_back(*kept.answer.sight->offsetMs);
                onTime += kept.answer.sight->onTime ? 1 : 0;
            }
        if (offsets.empty()) {
            std::printf("JACK player %2d ms late:         nothing judged\n", lateMs);
            continue;
        }
        // Sorted so that the first and last entries are the range printed.
        std::sort(offsets.begin(), offsets.end());
        std::printf(
            "JACK player %2d ms late:         %zu of %zu notes judged, offsets %+.0f .. %+.0f ms (median %+.0f), "
            "%d \"准\" (window ±%d ms at %d BPM)   (target: %s)\n",
            lateMs, offsets.size(), line.notes().size(), offsets.front(), offsets.back(), median(offsets), onTime,
            OnTimeWindowMs(line.tempo()), line.tempo(), lateMs == 0 ? "|offset| <= 2 ms, all 准" : "58 .. 62 ms");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // --play-along: only the accompaniment's figures.
    const bool playAlongOnly = app.arguments().contains(QStringLiteral("--play-along"));
    std::printf("-- 视奏练习 --\n");
    if (!playAlongOnly) {
        drawingFigures();
        cursorFigures();
        jackFigures();
    }
    const QString soundFont = FindSoundFont(QString());
    PrivatePulseServer server;
    QString error;
    if (soundFont.isEmpty() || !server.start(&error)) {
        std::printf("metronome:                      no private sound server (%s)\n", qPrintable(error));
        return 0;
    }
    if (!playAlongOnly) {
        metronomeRun(QStringLiteral("metronome 60 s, 120 BPM, quiet"), soundFont, server);
        BusyLoops busy(2);
        metronomeRun(QStringLiteral("  under two busy loops"), soundFont, server);
    }
    accompanimentRun(QStringLiteral("accompaniment 60 s, 120 BPM"), soundFont, server);
    {
        BusyLoops busy(2);
        accompanimentRun(QStringLiteral("  under two busy loops"), soundFont, server);
    }
    accompanimentRun(QStringLiteral("  the same with 连续"), soundFont, server, true);
    {
        BusyLoops busy(2);
        accompanimentRun(QStringLiteral("  连续, under two busy loops"), soundFont, server, true);
    }
    waitingRun(soundFont, server);
    server.stop();
    return 0;
}
