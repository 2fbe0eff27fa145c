// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/multipitch.h"

#include <algorithm>
#include <cmath>

namespace
{

// A Hann window's main lobe, zero-padded twice: four bins either side.
constexpr int kLobeBins = 4;

struct Partial {
    int bin = -1; // the peak's bin; -1: none in range
    double amplitude = 0.0;
};

// Where the key's partial `h` falls: a stiff string's partials rise over
// the harmonics (h f0 sqrt(1 + B h^2), B up to about 1e-3 on a small
// piano), and a key may be tuned some cents off.
Partial FindPartial(const std::vector<double> &y, double binHz, double f0, int h)
{
    const double nominal = h * f0;
    const double low = nominal * std::pow(2.0, -35.0 / 1200.0);
    const double high = nominal * std::sqrt(1.0 + 8e-4 * h * h) * std::pow(2.0, 35.0 / 1200.0);
    int from = int(std::floor(low / binHz));
    int to = int(std::ceil(high / binHz));
    const int centre = int(std::lround(nominal / binHz));
    from = std::min(from, centre - 1);
    to = std::max(to, centre + 1);
    from = std::max(from, 1);
    to = std::min(to, int(y.size()) - 2);
    Partial p;
    for (int k = from; k <= to; ++k)
        if (y[std::size_t(k)] > p.amplitude)
            p = {k, y[std::size_t(k)]};
    return p;
}

double KeyHz(int midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

struct Salience {
    double value = 0.0;
    std::vector<Partial> partials;
};

// The key's salience from its first partials; `all`: every partial up to
// the highest frequency looked at is found (to be taken out).
Salience SalienceOf(const std::vector<double> &y, double binHz, int midi, const MultiPitchSettings &s, bool all = false)
{
    Salience out;
    const double f0 = KeyHz(midi);
    for (int h = 1; (all || h <= s.maxPartials) && h * f0 < s.highestHz; ++h) {
        const Partial p = FindPartial(y, binHz, f0, h);
        out.partials.push_back(p);
        if (h <= s.maxPartials)
            out.value += (f0 + s.alphaHz) / (h * f0 + s.betaHz) * p.amplitude;
    }
    return out;
}

// Whether the key's first partials stand out in the spectrum as it came,
// not whitened: a band with nothing in it is lifted by the whitening, and
// its noise must not pass for a fundamental.
bool ShowsItself(const Salience &sal, int midi, const float *magnitude, std::size_t bins, double loudest,
                 const MultiPitchSettings &s)
{
    const double least = loudest * std::pow(10.0, -s.presentUnderLoudestDb / 20.0);
    const auto present = [&](std::size_t i) {
        if (i >= sal.partials.size() || sal.partials[i].bin < 0)
            return false;
        const int bin = sal.partials[i].bin;
        if (magnitude[bin] < least)
            return false;
        // A peak, over what lies just past its main lobe to one side of it
        // or the other (a neighbouring key's partial may fill one side): noise
        // is as loud there.
        const auto side = [&](int from, int to) {
            double sum = 0.0;
            int count = 0;
            for (int k = std::max(0, from); k <= std::min(int(bins) - 1, to); ++k, ++count)
                sum += magnitude[k];
            return count ? sum / count : 0.0;
        };
        const double around =
            std::min(side(bin - 2 * kLobeBins, bin - kLobeBins - 1), side(bin + kLobeBins + 1, bin + 2 * kLobeBins));
        return magnitude[bin] >= s.peakOverAround * around;
    };
    if (midi >= s.lowUnder)
        return present(0);
    return int(present(0)) + int(present(1)) + int(present(2)) >= 2;
}

} // namespace

std::vector<SoundingKey> KeysInSpectrum(const float *magnitude, std::size_t count, double binHz,
                                        const MultiPitchSettings &s)
{
    std::vector<SoundingKey> keys;
    const std::size_t top = std::min(count, std::size_t(s.highestHz / binHz) + 1);
    if (top < 16 || !(binHz > 0.0))
        return keys;
    // Whitening: each bin over its band's RMS (a third of an octave, at
    // least 100 Hz) to the power 2/3.
    std::vector<double> power(top + 1, 0.0); // prefix sums
    for (std::size_t k = 0; k < top; ++k)
        power[k + 1] = power[k] + double(magnitude[k]) * magnitude[k];
    const double meanPower = power[top] / double(top);
    if (!(meanPower > 1e-18))
        return keys;
    std::vector<double> y(top, 0.0);
    for (std::size_t k = 0; k < top; ++k) {
        const double hz = double(k) * binHz;
        const double half = std::max(50.0, hz * 0.12);
        const std::size_t from = std::size_t(std::max(0.0, (hz - half) / binHz));
        const std::size_t to = std::min(top, std::size_t((hz + half) / binHz) + 1);
        // A floor under the band's level: a silent band is not lifted into noise.
        const double band = std::max((power[to] - power[from]) / double(to - from), meanPower * 0.05);
        y[k] = magnitude[k] / std::pow(band, (1.0 - 0.33) / 2.0);
    }
    const double loudest = *std::max_element(magnitude + std::min(top, std::size_t(50.0 / binHz)), magnitude + top);
    if (!(loudest > 0.0))
        return keys;

    double first = 0.0;
    while (int(keys.size()) < s.maxKeys) {
        int best = -1;
        Salience bestSalience;
        for (int m = s.lowestMidi; m <= s.highestMidi; ++m) {
            if (std::any_of(keys.begin(), keys.end(), [m](const SoundingKey &k) { return k.midi == m; }))
                continue;
            Salience sal = SalienceOf(y, binHz, m, s);
            if (sal.value > bestSalience.value && ShowsItself(sal, m, magnitude, top, loudest, s)) {
                best = m;
                bestSalience = std::move(sal);
            }
        }
        if (best < 0 || bestSalience.value < s.nextShare * first)
            break;
        bestSalience = SalienceOf(y, binHz, best, s, true);
        if (keys.empty())
            first = bestSalience.value;
        keys.push_back({best, bestSalience.value});
        // Take the key's partials out, each only as far as the partials
        // around it reach: a partial far over its neighbours is shared with
        // another key (C5 over C4's second partial) and keeps the rest.
        const std::vector<Partial> &ps = bestSalience.partials;
        for (std::size_t i = 0; i < ps.size(); ++i) {
            if (ps[i].bin < 0 || ps[i].amplitude <= 0.0)
                continue;
            double around = ps[i - (i > 0)].amplitude;
            if (i + 1 < ps.size())
                around = 0.5 * (around + ps[i + 1].amplitude);
            const double expected = i == 0 ? ps[i].amplitude : std::min(ps[i].amplitude, around);
            const double keep = 1.0 - expected / ps[i].amplitude;
            const int from = std::max(0, ps[i].bin - kLobeBins);
            const int to = std::min(int(top) - 1, ps[i].bin + kLobeBins);
            for (int k = from; k <= to; ++k)
                y[std::size_t(k)] *= keep;
        }
    }
    return keys;
}
