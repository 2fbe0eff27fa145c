// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sounds for the microphone's tests and benchmark: tones of eight harmonics
// falling off as 1/k (those under half the rate), a 5 ms attack, then fading
// like a struck string or held like a flute; silence; a melody of struck
// notes; white or pink noise at a level.

#include <algorithm>
#include <cmath>
#include <random>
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

// `seconds` of noise at an RMS of `rmsDb` dBFS, white or pink (Paul Kellet's
// economy filter), the same for the same seed.
inline std::vector<float> Noise(double seconds, double rmsDb, bool pink, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> white(0.0, 1.0);
    double b0 = 0, b1 = 0, b2 = 0, sum = 0;
    std::vector<double> raw;
    for (int i = 0; i < int(seconds * kToneRate); ++i) {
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
