// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pitch, level and onsets of a mono signal, frame by frame, with aubio
// (fast YIN for the pitch, the default onset method), and the keys sounding
// together from aubio's FFT (KeysInSpectrum): the samples a recording device
// delivers in, PitchFrames for the note decider out.

#include "listening/notedecider.h"

#include <cstddef>
#include <memory>
#include <vector>

class PitchAnalyser
{
  public:
    // A hop of 256 samples is 5.3 ms at 48 kHz; the window of 2048 holds
    // two periods of the keyboard's lowest C2.
    static constexpr int kHop = 256;
    static constexpr int kWindow = 2048;
    // A window of 1024 (21 ms) is sure of a pitch sooner, from about C3 up.
    static constexpr int kQuickWindow = 1024;
    static constexpr double kQuickLowestHz = 120.0;
    static constexpr double kQuickConfidence = 0.8;
    // YIN takes the first period whose dip is under this (aubio's default is
    // 0.15): in a low piano string's inharmonic sound a shallower dip a
    // little short of the period passes 0.15 and reads a semitone sharp.
    static constexpr double kLongTolerance = 0.1;
    // The keys of a chord from a window of 85 ms, zero-padded to twice
    // that: 5.9 Hz a bin, C2 and C♯2 four bins apart.
    static constexpr int kChordWindow = 4096;
    static constexpr int kChordFft = 8192;

    explicit PitchAnalyser(int sampleRate);
    ~PitchAnalyser();
    PitchAnalyser(const PitchAnalyser &) = delete;
    PitchAnalyser &operator=(const PitchAnalyser &) = delete;

    // False when aubio could not be loaded (it is opened on first use);
    // push() then finds nothing.
    static bool Available();

    int sampleRate() const { return rate_; }
    // Whether frames carry the keys sounding together (a piano's chords);
    // off, the spectrum is not taken.
    void setChords(bool on) { chords_ = on; }
    // Analyses `count` samples (any number; what does not fill a hop waits
    // for the next call) and returns the frames completed.
    std::vector<PitchFrame> push(const float *samples, std::size_t count);
    // The frames so far take this long.
    double elapsedMs() const;

  private:
    struct Aubio;
    int rate_;
    std::unique_ptr<Aubio> aubio_;
    std::vector<float> partial_;
    std::vector<float> recent_; // the chord window's samples
    std::vector<float> hann_;
    bool chords_ = true;
    long long hops_ = 0;
};

// dB below full scale of `count` samples (their RMS); -120 for silence.
double LevelDb(const float *samples, std::size_t count);
