// SPDX-License-Identifier: GPL-3.0-or-later
// Prints how well the microphone's chain names notes: each instrument's
// notes rendered by the synthesizer (FluidSynth with the program's
// SoundFont) at 48 kHz and analysed as a recording device would deliver
// them, in blocks of 10 ms: the share named right, and the time from each
// note's start to its report, from C3 up and below. Then a minute of pink
// noise at -40 dBFS and room noise under the gate, which should name
// nothing. Then every third note of each instrument played into a private
// PulseAudio server and heard by the program's listener from a source over
// the null sink's monitor, timed from the note's sound to the signal on the
// window's thread. Then a learner's room, offline, with the program's
// SoundFont and with MuseScore's (a set the chain was never tuned on): each
// note clean, in pink noise at 20 and 10 dB under the note after a second of
// that noise for 校准, and at -30 dBFS peak with 输入设置's default gate.
// Figures, not verdicts. QV_LISTEN_DETAIL=1 prints the notes heard for each
// note played.

#include "listening/instruments.h"
#include "listening/miclistener.h"
#include "listening/notedecider.h"
#include "listening/pitchanalyser.h"
#include "listening/pulsecapture.h"
#include "pulseprobe.h"
#include "sound/soundfont.h"
#include "tones.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <fluidsynth.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

constexpr int kRate = 48000;
constexpr int kBlock = kRate / 100;

struct Instrument {
    const char *name;
    const char *settings; // the instrument chosen in 输入设置
    int program;          // General MIDI, from 0
    int lowest;           // its range as it sounds, within C2..C7
    int highest;
};

const Instrument kInstruments[] = {
    {"piano", "piano", 0, 36, 96},     {"flute", "flute", 73, 60, 96},   {"violin", "violin", 40, 55, 96},
    {"clarinet", "piano", 71, 50, 91}, {"trumpet", "piano", 56, 54, 82}, {"choir", "voice", 52, 43, 79},
};

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Feeds `signal` through a fresh chain; the notes that went down.
std::vector<HeardNote> Listen(const std::vector<float> &signal, const DeciderSettings &settings = {})
{
    PitchAnalyser analyser(kRate);
    NoteDecider decider(settings);
    std::vector<HeardNote> downs;
    for (std::size_t at = 0; at < signal.size(); at += kBlock)
        for (const PitchFrame &f : analyser.push(signal.data() + at, std::min<std::size_t>(kBlock, signal.size() - at)))
            for (const HeardNote &n : decider.feed(f))
                if (n.kind == HeardNote::Kind::Down)
                    downs.push_back(n);
    return downs;
}

// When the analyser first finds `midi` (as it sounds) with the confidence a
// note needs, from the signal's start.
std::optional<double> FirstHeardAt(const std::vector<float> &signal, int midi)
{
    PitchAnalyser analyser(kRate);
    const DeciderSettings defaults;
    for (const PitchFrame &f : analyser.push(signal.data(), signal.size()))
        if (f.levelDb >= defaults.gateDb && f.confidence >= defaults.minConfidence &&
            NoteDecider::NearestMidi(f.hz, defaults.a4Hz) == midi)
            return f.atMs;
    return std::nullopt;
}

double SteadyMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Tally {
    int notes = 0;
    int right = 0;
    int silent = 0;                 // notes of its range the SoundFont does not sound, not counted
    std::vector<double> high, low;  // delays of the notes named right, from C3 up and below
    std::vector<double> startError; // the listener's estimate of a note's start less its sound's start
    std::vector<double> rise;       // from each note's start to the first frame the analyser hears it in

    void print(const char *name) const
    {
        auto maxOf = [](const std::vector<double> &v) {
            return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
        };
        std::printf(
            "  %-9s %5d %7.1f%% %6.0f/%4.0f ms %6.0f/%4.0f ms   (targets >= 98%%, C3+ <= 60 ms, below <= 120 ms)%s\n",
            name, notes, notes ? 100.0 * right / notes : 0.0, Median(high), maxOf(high), Median(low), maxOf(low),
            silent ? qPrintable(QStringLiteral("; %1 of its range silent in the SoundFont, not counted").arg(silent))
                   : "");
        if (!startError.empty()) {
            std::vector<double> magnitude;
            for (double e : startError)
                magnitude.push_back(std::abs(e));
            std::printf("  %-9s its notes' starts as the listener reckons them (what 跟拍模式 times by): off by %.0f "
                        "ms (median, signed %+.0f ms), at most %.0f ms\n",
                        "", Median(magnitude), Median(startError),
                        *std::max_element(magnitude.begin(), magnitude.end()));
        }
        if (!rise.empty())
            std::printf("  %-9s the analyser first hears the right pitch %.0f ms after the note's start (median; the "
                        "slowest %.0f ms): the instrument's attack, part of each delay above\n",
                        "", Median(rise), *std::max_element(rise.begin(), rise.end()));
    }
    // `downs` heard for `midi`, `delays` from its sound.
    void add(int midi, const std::vector<std::pair<int, double>> &downs)
    {
        ++notes;
        if (downs.size() == 1 && downs.front().first == midi) {
            ++right;
            (midi >= 48 ? high : low).push_back(downs.front().second);
        }
    }
};

// Plays `notes` (each `noteMs` long, its sound from `soundMs` in) into the
// server's sink and hears them through a listener on `source`.
Tally ThroughServer(const QString &address, const QString &source, const std::vector<int> &midis,
                    const std::vector<float> &signal, double noteMs, double soundMs, const DeciderSettings &settings)
{
    MicListener listener([address] { return std::unique_ptr<AudioCapture>(new PulseCapture(address)); });
    std::vector<std::pair<int, double>> heard; // midi, steady ms
    std::vector<double> delays;                // the listener's own estimate of how long ago each began
    QObject::connect(&listener, &MicListener::noteDown, [&heard, &delays](int midi, double, double delay) {
        heard.emplace_back(midi, SteadyMs());
        delays.push_back(delay);
    });
    listener.start(source, settings);
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit); // the record stream is up
    settle.exec();

    std::atomic<double> firstHeardAt{0.0}; // steady ms when the first sample reaches the sink
    std::atomic<bool> played{false};
    std::thread player([&] {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, uint32_t(kRate), 1};
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(kRate / 50 * sizeof(float)); // 20 ms queued
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        int code = 0;
        pa_simple *s = pa_simple_new(address.toUtf8().constData(), "bench", PA_STREAM_PLAYBACK,
                                     PrivatePulseServer::kSinkName, "notes", &format, nullptr, &attr, &code);
        if (s) {
            for (std::size_t at = 0; at < signal.size(); at += kBlock) {
                pa_simple_write(s, signal.data() + at,
                                std::min<std::size_t>(kBlock, signal.size() - at) * sizeof(float), &code);
                if (at == 0) {
                    const pa_usec_t latency = pa_simple_get_latency(s, &code);
                    firstHeardAt = SteadyMs() + double(latency) / 1000.0;
                }
            }
            pa_simple_drain(s, &code);
            pa_simple_free(s);
        }
        played = true;
    });
    QEventLoop wait;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (played)
            wait.quit();
    });
    poll.start(20);
    wait.exec();
    player.join();
    QEventLoop tail;
    QTimer::singleShot(300, &tail, &QEventLoop::quit);
    tail.exec();
    listener.stop();

    if (qEnvironmentVariableIsSet("QV_LISTEN_DETAIL")) {
        std::printf("    heard:");
        for (const auto &[midi, at] : heard)
            std::printf(" %d@%.0f", midi, at - firstHeardAt);
        std::printf("\n");
    }
    Tally t;
    for (std::size_t i = 0; i < midis.size(); ++i) {
        const double sound = firstHeardAt + double(i) * noteMs + soundMs;
        std::vector<std::pair<int, double>> downs;
        for (std::size_t h = 0; h < heard.size(); ++h) {
            const auto &[midi, at] = heard[h];
            if (at >= sound - soundMs && at < sound - soundMs + noteMs) {
                downs.emplace_back(midi, at - sound);
                t.startError.push_back(at - delays[h] - sound);
            }
        }
        t.add(midis[i], downs);
    }
    return t;
}

// One note as rendered: what sounds and its samples, 100 ms of nothing first.
struct Rendered {
    int midi;
    std::vector<float> signal;
};

// Every note of each instrument's range that `font` sounds.
std::vector<std::vector<Rendered>> RenderAll(const QString &font)
{
    std::vector<std::vector<Rendered>> out;
    fluid_settings_t *settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setnum(settings, "synth.gain", 1.0);
    fluid_synth_t *synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, font.toUtf8().constData(), 1) == FLUID_FAILED) {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        return out;
    }
    std::vector<float> left, right;
    for (const Instrument &in : kInstruments) {
        fluid_synth_program_change(synth, 0, in.program);
        out.emplace_back();
        for (int midi = in.lowest; midi <= in.highest; ++midi) {
            std::vector<float> signal;
            auto render = [&](int frames) {
                left.assign(std::size_t(frames), 0.0f);
                right.assign(std::size_t(frames), 0.0f);
                fluid_synth_write_float(synth, frames, left.data(), 0, 1, right.data(), 0, 1);
                for (int i = 0; i < frames; ++i)
                    signal.push_back(0.5f * (left[std::size_t(i)] + right[std::size_t(i)]));
            };
            render(kRate / 10);
            fluid_synth_noteon(synth, 0, midi, 90);
            render(kRate / 2);
            fluid_synth_noteoff(synth, 0, midi);
            render(kRate * 4 / 10);
            fluid_synth_all_sounds_off(synth, 0);
            if (std::none_of(signal.begin() + kRate / 5, signal.begin() + kRate * 6 / 10,
                             [](float v) { return std::fabs(v) > 1e-3f; }))
                continue;
            out.back().push_back({midi, std::move(signal)});
        }
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return out;
}

// The share of notes named right alone, and the notes named wrong or extra,
// for one condition of the room.
struct RoomTally {
    int notes = 0, right = 0, missed = 0, wrong = 0;
    void add(int midi, const std::vector<HeardNote> &downs)
    {
        ++notes;
        if (downs.empty())
            ++missed;
        else if (downs.size() == 1 && downs.front().midi == midi)
            ++right;
        else
            ++wrong;
    }
};

void RoomConditions(const char *fontName, const std::vector<std::vector<Rendered>> &all)
{
    std::printf("a learner's room, %s (right / wrong or extra / missed):\n", fontName);
    std::printf("  %-9s %5s %22s %22s %22s %22s\n", "", "notes", "clean", "20 dB SNR, 校准", "10 dB SNR, 校准",
                "-30 dBFS, gate -55");
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Instrument &in = kInstruments[i];
        const DeciderSettings base = ForInstrument({}, MicInstrumentByKey(QString::fromLatin1(in.settings)));
        RoomTally clean, snr20, snr10, quiet;
        unsigned seed = 100;
        for (const Rendered &r : all[i]) {
            clean.add(r.midi, Listen(r.signal, base));
            // The note's level while it sounds, 100..600 ms.
            const double noteDb = LevelDb(r.signal.data() + kRate / 10, std::size_t(kRate / 2));
            for (auto [snr, tally] : {std::pair{20.0, &snr20}, std::pair{10.0, &snr10}}) {
                std::vector<float> noisy = Noise(1.0 + double(r.signal.size()) / kRate, noteDb - snr, true, ++seed);
                const double room = LevelDb(noisy.data(), std::size_t(kRate));
                for (std::size_t k = 0; k < r.signal.size(); ++k)
                    noisy[std::size_t(kRate) + k] += r.signal[k];
                DeciderSettings calibrated = base;
                calibrated.gateDb = MicListener::GateForRoom(room);
                std::vector<HeardNote> downs;
                for (const HeardNote &n : Listen(noisy, calibrated))
                    if (n.atMs >= 1000.0)
                        downs.push_back(n);
                tally->add(r.midi, downs);
            }
            float peak = 0.0f;
            for (float v : r.signal)
                peak = std::max(peak, std::fabs(v));
            std::vector<float> soft = r.signal;
            const float scale = peak > 0.0f ? float(std::pow(10.0, -30.0 / 20.0)) / peak : 1.0f;
            for (float &v : soft)
                v *= scale;
            DeciderSettings learner = base;
            learner.gateDb = -55.0; // 输入设置's default
            quiet.add(r.midi, Listen(soft, learner));
        }
        auto cell = [](const RoomTally &t) {
            return QStringLiteral("%1% / %2% / %3%")
                .arg(t.notes ? 100.0 * t.right / t.notes : 0.0, 0, 'f', 1)
                .arg(t.notes ? 100.0 * t.wrong / t.notes : 0.0, 0, 'f', 1)
                .arg(t.notes ? 100.0 * t.missed / t.notes : 0.0, 0, 'f', 1);
        };
        std::printf("  %-9s %5d %22s %22s %22s %22s\n", in.name, clean.notes, qPrintable(cell(clean)),
                    qPrintable(cell(snr20)), qPrintable(cell(snr10)), qPrintable(cell(quiet)));
    }
    std::printf("  (target: >= 98%% right in every condition)\n");
}

// Major and minor triads on the piano of `font`, on every root from C2 to
// C6: the share heard as exactly their keys (a chord question accepted),
// and the share of the same chords with one key a semitone off heard as
// what was played (so refused against the chord asked), per register.
void Chords(const char *fontName, const QString &font)
{
    fluid_settings_t *settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setnum(settings, "synth.gain", 1.0);
    fluid_synth_t *synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, font.toUtf8().constData(), 1) == FLUID_FAILED) {
        std::printf("chords, %s: not measured (not loaded)\n", fontName);
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        return;
    }
    const auto render = [&](const std::vector<int> &keys) {
        std::vector<float> signal, left, right;
        const auto run = [&](int frames) {
            left.assign(std::size_t(frames), 0.0f);
            right.assign(std::size_t(frames), 0.0f);
            fluid_synth_write_float(synth, frames, left.data(), 0, 1, right.data(), 0, 1);
            for (int i = 0; i < frames; ++i)
                signal.push_back(0.5f * (left[std::size_t(i)] + right[std::size_t(i)]));
        };
        run(kRate / 10);
        for (int k : keys)
            fluid_synth_noteon(synth, 0, k, 90);
        run(kRate * 7 / 10);
        for (int k : keys)
            fluid_synth_noteoff(synth, 0, k);
        run(kRate * 4 / 10);
        fluid_synth_all_sounds_off(synth, 0);
        return signal;
    };
    DeciderSettings piano = ForInstrument({}, MicInstrumentByKey(QStringLiteral("piano")));
    const auto heardAs = [&](const std::vector<int> &keys, std::vector<double> *delays) {
        std::vector<int> heard;
        double first = -1.0;
        for (const HeardNote &n : Listen(render(keys), piano)) {
            heard.push_back(n.midi);
            if (first < 0.0)
                first = n.atMs;
        }
        std::sort(heard.begin(), heard.end());
        std::vector<int> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        if (heard != sorted && piano.chords && qEnvironmentVariableIsSet("QV_LISTEN_DETAIL")) {
            std::printf("    played");
            for (int k : sorted)
                std::printf(" %d", k);
            std::printf(", heard");
            for (int k : heard)
                std::printf(" %d", k);
            std::printf("\n");
        }
        if (heard == sorted && delays)
            delays->push_back(first - 100.0);
        return heard == sorted;
    };
    std::printf("chords on the piano, %s (triads on every root; a right chord heard as its keys, a chord with "
                "one key a semitone off heard as what was played):\n",
                fontName);
    for (int octave = 2; octave <= 5; ++octave) {
        int chords = 0, right = 0, offHeard = 0, pitchAlone = 0;
        std::vector<double> delays;
        for (int root = 12 * (octave + 1); root < 12 * (octave + 2); ++root)
            for (int third : {3, 4}) {
                const std::vector<int> keys = {root, root + third, root + 7};
                ++chords;
                piano.chords = true;
                right += heardAs(keys, &delays);
                offHeard += heardAs({root, root + third, root + 8}, nullptr);
                piano.chords = false; // the pitch tracker alone
                pitchAlone += heardAs(keys, nullptr);
            }
        std::printf("  C%d..B%d   accepted %5.1f%%   one off refused %5.1f%%   first key after %3.0f ms (median)   "
                    "(targets >= 95%%; the pitch alone accepted %.1f%%)\n",
                    octave, octave, 100.0 * right / chords, 100.0 * offHeard / chords, Median(delays),
                    100.0 * pitchAlone / chords);
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}

// Legato repeated notes on flute, violin and cello of `font`: each note
// played four times, the next begun as the last one ends (a tongued or
// bowed repeat, no silence between): the repeats named again, of all
// played after the first, and the notes named that were not played.
void LegatoRepeats(const char *fontName, const QString &font)
{
    fluid_settings_t *settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setnum(settings, "synth.gain", 1.0);
    fluid_synth_t *synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, font.toUtf8().constData(), 1) == FLUID_FAILED) {
        std::printf("legato repeats, %s: not measured (not loaded)\n", fontName);
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        return;
    }
    struct Legato {
        const char *name;
        const char *settings; // the instrument chosen in 输入设置
        int program;
        std::vector<int> midis;
    };
    const Legato kLegato[] = {
        {"flute", "flute", 73, {62, 67, 72, 77, 84}},
        {"violin", "violin", 40, {57, 64, 69, 76, 83}},
        {"cello", "violin", 42, {38, 45, 50, 57, 64}},
    };
    std::printf("legato repeats, %s (each note four times, 400 ms each with a gap of 20 or 50 ms; repeats named of "
                "those played, "
                "and notes named not played):\n",
                fontName);
    for (const Legato &in : kLegato) {
        fluid_synth_program_change(synth, 0, in.program);
        int repeats = 0, found = 0, extra = 0, foundBefore = 0, extraBefore = 0;
        for (int gapMs : {20, 50})
            for (int midi : in.midis) {
                std::vector<float> signal, left, right;
                const auto run = [&](int frames) {
                    left.assign(std::size_t(frames), 0.0f);
                    right.assign(std::size_t(frames), 0.0f);
                    fluid_synth_write_float(synth, frames, left.data(), 0, 1, right.data(), 0, 1);
                    for (int i = 0; i < frames; ++i)
                        signal.push_back(0.5f * (left[std::size_t(i)] + right[std::size_t(i)]));
                };
                run(kRate / 10);
                for (int i = 0; i < 4; ++i) {
                    fluid_synth_noteon(synth, 0, midi, 90);
                    run(kRate * 4 / 10 - kRate * gapMs / 1000);
                    fluid_synth_noteoff(synth, 0, midi);
                    run(kRate * gapMs / 1000);
                }
                run(kRate * 4 / 10);
                fluid_synth_all_sounds_off(synth, 0);
                DeciderSettings violin = ForInstrument({}, MicInstrumentByKey(QString::fromLatin1(in.settings)));
                const auto count = [&](const DeciderSettings &s, int *right, int *wrong) {
                    const std::vector<HeardNote> downs = Listen(signal, s);
                    const int same = int(std::count_if(downs.begin(), downs.end(),
                                                       [midi](const HeardNote &n) { return n.midi == midi; }));
                    *right += std::min(3, std::max(0, same - 1));
                    *wrong += int(downs.size()) - std::min(4, same);
                    if (qEnvironmentVariableIsSet("QV_LISTEN_DETAIL")) {
                        std::printf("    %s %d:", in.name, midi);
                        for (const HeardNote &n : downs)
                            std::printf(" %d@%.0f", n.midi, n.atMs);
                        std::printf("\n");
                    }
                };
                repeats += 3;
                count(violin, &found, &extra);
                violin.repeatDipDb.reset();
                count(violin, &foundBefore, &extraBefore);
            }
        std::printf("  %-9s repeats named %2d of %2d, extra %d   (without the dip: %d, extra %d)   (target all, no "
                    "extra)\n",
                    in.name, found, repeats, extra, foundBefore, extraBefore);
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString font = FindSoundFont(QString());
    if (font.isEmpty()) {
        std::printf("no General MIDI SoundFont found\n");
        return 1;
    }
    fluid_settings_t *settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    // A microphone turned up to a usual recording level: the loudest notes
    // peak some 10 dB under full scale.
    fluid_settings_setnum(settings, "synth.gain", 1.0);
    fluid_synth_t *synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, font.toUtf8().constData(), 1) == FLUID_FAILED) {
        std::printf("the SoundFont %s could not be loaded\n", qPrintable(font));
        return 1;
    }
    if (qEnvironmentVariableIsSet("QV_LISTEN_LEGATO_ONLY")) {
        LegatoRepeats("FluidR3 (the program's own)", font);
        for (const char *other :
             {"/usr/share/sounds/sf3/MuseScore_General_Lite.sf3", "/usr/share/sounds/sf2/TimGM6mb.sf2"})
            LegatoRepeats(other, QString::fromLatin1(other));
        return 0;
    }
    std::printf("microphone chain on notes rendered from %s, blocks of 10 ms at 48 kHz:\n", qPrintable(font));
    std::printf("  %-9s %5s %8s %14s %14s\n", "", "notes", "right", "C3+ med/max", "below med/max");
    struct Played {
        const Instrument *instrument;
        std::vector<int> midis;
        std::vector<float> signal;
    };
    std::vector<Played> toServer;
    for (const Instrument &in : kInstruments) {
        fluid_synth_program_change(synth, 0, in.program);
        toServer.push_back({&in, {}, {}});
        Tally offline;
        for (int midi = in.lowest; midi <= in.highest; ++midi) {
            std::vector<float> left(kRate), rightCh(kRate);
            std::vector<float> signal;
            auto render = [&](int frames) {
                left.assign(std::size_t(frames), 0.0f);
                rightCh.assign(std::size_t(frames), 0.0f);
                fluid_synth_write_float(synth, frames, left.data(), 0, 1, rightCh.data(), 0, 1);
                for (int i = 0; i < frames; ++i)
                    signal.push_back(0.5f * (left[std::size_t(i)] + rightCh[std::size_t(i)]));
            };
            render(kRate / 10); // 100 ms of nothing
            const double startMs = 100.0;
            fluid_synth_noteon(synth, 0, midi, 90);
            render(kRate / 2);
            fluid_synth_noteoff(synth, 0, midi);
            render(kRate * 4 / 10);
            fluid_synth_all_sounds_off(synth, 0);
            // Held, from 100 ms in: the previous note's reverberation has faded by then.
            if (std::none_of(signal.begin() + kRate / 5, signal.begin() + kRate * 6 / 10,
                             [](float v) { return std::fabs(v) > 1e-3f; })) {
                ++offline.silent; // the SoundFont has no sample for it
                continue;
            }
            if ((midi - in.lowest) % 3 == 0) {
                toServer.back().midis.push_back(midi);
                toServer.back().signal.insert(toServer.back().signal.end(), signal.begin(), signal.end());
            }
            if (const std::optional<double> at = FirstHeardAt(signal, midi))
                offline.rise.push_back(*at - 100.0);
            // Clarinet and trumpet as concert pitch: the synthesizer sounds what it is told.
            const std::vector<HeardNote> downs =
                Listen(signal, ForInstrument({}, MicInstrumentByKey(QString::fromLatin1(in.settings))));
            if (qEnvironmentVariableIsSet("QV_LISTEN_DETAIL")) {
                std::printf("    %s %d:", in.name, midi);
                for (const HeardNote &n : downs)
                    std::printf(" %d@%.0f", n.midi, n.atMs);
                std::printf("\n");
            }
            std::vector<std::pair<int, double>> found;
            for (const HeardNote &n : downs)
                found.emplace_back(n.midi, n.atMs - startMs);
            offline.add(midi, found);
        }
        offline.print(in.name);
    }
    std::printf("notes named in 60 s of pink noise at -40 dBFS: %zu   (target 0)\n",
                Listen(Noise(60, -40, true, 11)).size());
    std::printf("notes named in 60 s of room noise at -65 dBFS, under the gate of %.0f dB: %zu   (target 0)\n",
                DeciderSettings{}.gateDb, Listen(Noise(60, -65, false, 12)).size());
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);

    // A slide of an octave, C4 to C5, the pitch moving all the way (a
    // violin's or a trombone's glissando): one note for its start, none for
    // the keys it passes.
    for (double seconds : {0.5, 1.0, 2.0}) {
        std::vector<float> slide(std::size_t(kRate / 10), 0.0f);
        double phase[9] = {};
        const int n = int(seconds * kRate);
        for (int i = 0; i < n; ++i) {
            const double hz = 440.0 * std::pow(2.0, (60.0 + 12.0 * i / n - 69.0) / 12.0);
            double v = 0;
            for (int k = 1; k <= 8; ++k)
                v += std::sin(phase[k] += 2 * M_PI * k * hz / kRate) / k;
            slide.push_back(float(0.15 * v * std::min(1.0, i / 240.0)));
        }
        slide.resize(slide.size() + kRate / 5, 0.0f);
        std::printf("notes named for a slide C4 to C5 in %.1f s: %zu   (target at most 1)\n", seconds,
                    Listen(slide).size());
    }

    Chords("FluidR3 (the program's own)", font);
    for (const char *other : {"/usr/share/sounds/sf3/MuseScore_General_Lite.sf3", "/usr/share/sounds/sf2/TimGM6mb.sf2"})
        if (QFileInfo::exists(QString::fromLatin1(other)))
            Chords(other, QString::fromLatin1(other));
    if (qEnvironmentVariableIsSet("QV_LISTEN_CHORDS_ONLY"))
        return 0;
    LegatoRepeats("FluidR3 (the program's own)", font);
    for (const char *other : {"/usr/share/sounds/sf3/MuseScore_General_Lite.sf3", "/usr/share/sounds/sf2/TimGM6mb.sf2"})
        if (QFileInfo::exists(QString::fromLatin1(other)))
            LegatoRepeats(other, QString::fromLatin1(other));

    RoomConditions("FluidR3 (the program's own)", RenderAll(font));
    const QString museScore = QStringLiteral("/usr/share/sounds/sf3/MuseScore_General_Lite.sf3");
    if (QFileInfo::exists(museScore))
        RoomConditions("MuseScore_General_Lite.sf3 (never tuned on)", RenderAll(museScore));
    else
        std::printf("MuseScore's SoundFont not found (Debian: musescore-general-soundfont-lite): not measured\n");
    if (qEnvironmentVariableIsSet("QV_LISTEN_ROOM_ONLY"))
        return 0;

    PrivatePulseServer server;
    QString error;
    if (!server.start(&error)) {
        std::printf("through the sound server: not measured (%s)\n", qPrintable(error));
        return 0;
    }
    QProcess pactl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), server.address());
    pactl.setProcessEnvironment(env);
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                 QStringLiteral("source_name=qvmic"), QStringLiteral("master=qvnull.monitor")});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0) {
        std::printf("through the sound server: not measured (no source over the sink's monitor)\n");
        return 0;
    }
    std::printf("every third note played into a private PulseAudio server and heard by the listener, from the "
                "note's sound to its signal:\n");
    // Once unmeasured: the idle sink wakes from its suspension on the first stream.
    ThroughServer(server.address(), QStringLiteral("qvmic"), {}, std::vector<float>(kRate, 0.0f), 1000.0, 100.0, {});
    for (const Played &p : toServer)
        ThroughServer(server.address(), QStringLiteral("qvmic"), p.midis, p.signal, 1000.0, 100.0,
                      ForInstrument({}, MicInstrumentByKey(QString::fromLatin1(p.instrument->settings))))
            .print(p.instrument->name);
    return 0;
}
