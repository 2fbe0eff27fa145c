// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keys sounding together in one magnitude spectrum, as a piano's chord
// is heard: the spectrum is whitened (each band divided by its own level to
// the power two thirds, so that a loud low string does not drown a soft top
// note), every key from C2 to C7 gets a salience, the weighted sum of the
// peaks where its partials fall (a piano string's partials a little sharp
// of the harmonics), and the most salient key is taken, its partials taken
// out of the spectrum, and the next looked for, until what is left is weak
// beside the first. A time-domain tracker locks on a chord's common period
// (C4-E4-G4 is heard as C2, the period all three repeat in); here each key
// stands on its own partials, and a key must show its fundamental, so a
// period no string plays is never taken. Nothing here knows about time or
// devices: the analyser hands in spectra, the decider weighs what is found.

#include <cstddef>
#include <vector>

struct SoundingKey {
    int midi = 0;          // as it sounds
    double salience = 0.0; // in the whitened spectrum's units
    bool operator==(const SoundingKey &) const = default;
};

struct MultiPitchSettings {
    int lowestMidi = 36; // C2 .. C7, as they sound
    int highestMidi = 96;
    int maxKeys = 6;           // two hands' chord at most
    double highestHz = 6000.0; // partials above are too weak and too dense to tell apart
    int maxPartials = 20;
    // Partial weights (f0 + alpha) / (h f0 + beta): high partials of low
    // keys count less, since they crowd the partials of every other key.
    double alphaHz = 52.0;
    double betaHz = 320.0;
    // A partial counts as present within this many dB of the spectrum's
    // loudest peak; a key needs its fundamental (under C3, where a piano's
    // is weak, two of its first three partials) present.
    double presentUnderLoudestDb = 30.0;
    // ... and as a peak, this many times over the spectrum a lobe or two
    // either side of it (noise is as loud there as at any bin).
    double peakOverAround = 3.0;
    int lowUnder = 48;
    // A further key is taken while its salience is at least this share of
    // the first key's.
    double nextShare = 0.4;
};

// The keys sounding in `magnitude` (bins 0 .. count-1, `binHz` apart), the
// most salient first; empty for silence or noise.
std::vector<SoundingKey> KeysInSpectrum(const float *magnitude, std::size_t count, double binHz,
                                        const MultiPitchSettings &settings = {});
