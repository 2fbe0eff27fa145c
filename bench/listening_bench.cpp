// Prints how well the microphone's chain names notes: each instrument's
// notes rendered by the synthesizer (FluidSynth with the program's
// SoundFont) at 48 kHz and analysed as a recording device would deliver
// them, in blocks of 10 ms: the share named right, and the time from each
// note's start to its report, from C3 up and below. Then a minute of pink
// noise at -40 dBFS and room noise under the gate, which should name
// nothing. Figures, not verdicts; the way through the sound server is the
// microphone test's. QV_LISTEN_DETAIL=1 prints the notes heard for each note
// played.

#include "listening/instruments.h"
#include "listening/notedecider.h"
#include "listening/pitchanalyser.h"
#include "sound/soundfont.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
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

std::vector<float> Noise(double seconds, double rmsDb, bool pink, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> white(0.0, 1.0);
    double b0 = 0, b1 = 0, b2 = 0, sum = 0;
    std::vector<double> raw;
    for (int i = 0; i < int(seconds * kRate); ++i) {
        const double w = white(random);
        double v = w;
        if (pink) {
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            v = b0 + b1 + b2 + w * 0.1848;
        }
        raw.push_back(v);
        sum += v * v;
    }
    const double scale = std::pow(10.0, rmsDb / 20.0) / std::sqrt(sum / double(raw.size()));
    std::vector<float> out;
    for (double v : raw)
        out.push_back(float(v * scale));
    return out;
}

} // namespace

int main()
{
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
    std::printf("microphone chain on notes rendered from %s, blocks of 10 ms at 48 kHz:\n", qPrintable(font));
    std::printf("  %-9s %5s %8s %14s %14s\n", "", "notes", "right", "C3+ med/max", "below med/max");
    for (const Instrument &in : kInstruments) {
        fluid_synth_program_change(synth, 0, in.program);
        int right = 0, total = 0;
        std::vector<double> high, low;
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
            // Clarinet and trumpet as concert pitch: the synthesizer sounds what it is told.
            const std::vector<HeardNote> downs =
                Listen(signal, ForInstrument({}, MicInstrumentByKey(QString::fromLatin1(in.settings))));
            ++total;
            if (qEnvironmentVariableIsSet("QV_LISTEN_DETAIL")) {
                std::printf("    %s %d:", in.name, midi);
                for (const HeardNote &n : downs)
                    std::printf(" %d@%.0f", n.midi, n.atMs);
                std::printf("\n");
            }
            if (!downs.empty() && downs.front().midi == midi &&
                std::all_of(downs.begin(), downs.end(), [midi](const HeardNote &n) { return n.midi == midi; }) &&
                downs.size() == 1) {
                ++right;
                (midi >= 48 ? high : low).push_back(downs.front().atMs - startMs);
            }
        }
        auto maxOf = [](const std::vector<double> &v) {
            return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
        };
        std::printf(
            "  %-9s %5d %7.1f%% %6.0f/%4.0f ms %6.0f/%4.0f ms   (targets >= 98%%, C3+ <= 60 ms, below <= 120 ms)\n",
            in.name, total, 100.0 * right / total, Median(high), maxOf(high), Median(low), maxOf(low));
    }
    std::printf("notes named in 60 s of pink noise at -40 dBFS: %zu   (target 0)\n",
                Listen(Noise(60, -40, true, 11)).size());
    std::printf("notes named in 60 s of room noise at -65 dBFS, under the gate of %.0f dB: %zu   (target 0)\n",
                DeciderSettings{}.gateDb, Listen(Noise(60, -65, false, 12)).size());
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return 0;
}
