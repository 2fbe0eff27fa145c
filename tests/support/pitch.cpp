// SPDX-License-Identifier: GPL-3.0-or-later
#include "pitch.h"

#include <algorithm>
#include <cmath>

// Finds a pitch by comparing the samples with a shifted copy of themselves and taking the shift
// that differs least; the two helpers convert to cents and from MIDI notes.
double EstimatePitchYin(const std::vector<float> &x, int sampleRate, double minHz, double maxHz)
{
    const int tauMin = std::max(2, int(sampleRate / maxHz));
    const int tauMax = int(sampleRate / minHz);
    // The last shift tried is tauMax + 1, so those samples are held back. At 48000 Hz and the
    // default limits tauMax is 1200, and fewer than 2402 samples give 0.
    const int window = int(x.size()) - tauMax - 2;
    if (window < tauMax)
        return 0.0;

    std::vector<double> d(tauMax + 2, 0.0);
    for (int tau = 1; tau <= tauMax + 1; ++tau) {
        double sum = 0.0;
        for (int j = 0; j < window; ++j) {
            const double diff = double(x[j]) - double(x[j + tau]);
            sum += diff * diff;
        }
        d[tau] = sum;
    }
    std::vector<double> cmnd(tauMax + 2, 1.0);
    double running = 0.0;
    for (int tau = 1; tau <= tauMax + 1; ++tau) {
        running += d[tau];
        cmnd[tau] = running > 0 ? d[tau] * tau / running : 1.0;
    }

    constexpr double kThreshold = 0.15;
    int best = -1;
    for (int tau = tauMin; tau <= tauMax; ++tau) {
        if (cmnd[tau] < kThreshold) {
            // The first dip under the threshold wins, followed down to its lowest point; a later,
            // deeper one could be a multiple of the period.
            while (tau + 1 <= tauMax && cmnd[tau + 1] < cmnd[tau])
                ++tau;
            best = tau;
            break;
        }
    }
    if (best < 0) {
        best = int(std::min_element(cmnd.begin() + tauMin, cmnd.begin() + tauMax + 1) - cmnd.begin());
        if (cmnd[best] > 0.5)
            return 0.0;
    }
    // Parabolic interpolation around the minimum for a sub-sample period.
    double period = best;
    const double a = cmnd[best - 1], b = cmnd[best], c = cmnd[best + 1];
    const double denom = a - 2 * b + c;
    if (denom != 0.0)
        period += 0.5 * (a - c) / denom;
    return sampleRate / period;
}

double CentsBetween(double hz, double referenceHz)
{
    return 1200.0 * std::log2(hz / referenceHz);
}

double MidiNoteHz(int note)
{
    // Note 69 gives 440 Hz, note 81 gives 880.
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}
