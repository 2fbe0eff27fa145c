#pragma once
// Tones for the microphone's tests: a string of eight harmonics falling off
// as 1/k (those under half the rate), a 5 ms attack, then fading like a
// struck string or held like a flute; silence; a melody of struck notes.

#include <algorithm>
#include <cmath>
#include <vector>

constexpr int kToneRate = 48000;

inline void AddTone(std::vector<float> &out, int midi, double ms, bool struck = true, double peak = 0.3)
{
    const double f0 = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    const int n = int(ms * kToneRate / 1000);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kToneRate;
        double v = 0;
        for (int k = 1; k <= 8 && k * f0 < kToneRate / 2.2; ++k)
            v += std::sin(2 * M_PI * k * f0 * t) / k;
        const double envelope = struck ? std::exp(-t / 0.5) : 1.0;
        out.push_back(float(peak * 0.5 * v * std::min(1.0, t / 0.005) * envelope));
    }
}

inline void AddSilence(std::vector<float> &out, double ms)
{
    out.insert(out.end(), std::size_t(ms * kToneRate / 1000), 0.0f);
}

// 100 ms of silence, then each note struck for 350 ms with 150 ms between.
inline std::vector<float> Melody(const std::vector<int> &notes)
{
    std::vector<float> s;
    AddSilence(s, 100);
    for (int midi : notes) {
        AddTone(s, midi, 350);
        AddSilence(s, 150);
    }
    return s;
}
