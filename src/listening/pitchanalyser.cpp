// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/pitchanalyser.h"

#include "dynlib/openedlibrary.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

// aubio, opened on first use: linked at start it would bring its codecs
// into every run of the program, microphone or not.
struct AubioApi {
    decltype(&new_aubio_pitch) newPitch = nullptr;
    decltype(&del_aubio_pitch) delPitch = nullptr;
    decltype(&aubio_pitch_set_unit) pitchSetUnit = nullptr;
    decltype(&aubio_pitch_set_silence) pitchSetSilence = nullptr;
    decltype(&aubio_pitch_set_tolerance) pitchSetTolerance = nullptr;
    decltype(&aubio_pitch_do) pitchDo = nullptr;
    decltype(&aubio_pitch_get_confidence) pitchConfidence = nullptr;
    decltype(&new_aubio_onset) newOnset = nullptr;
    decltype(&del_aubio_onset) delOnset = nullptr;
    decltype(&aubio_onset_set_silence) onsetSetSilence = nullptr;
    decltype(&aubio_onset_set_minioi_ms) onsetSetMinioi = nullptr;
    decltype(&aubio_onset_do) onsetDo = nullptr;
    decltype(&new_fvec) newFvec = nullptr;
    decltype(&del_fvec) delFvec = nullptr;
    decltype(&new_aubio_fft) newFft = nullptr;
    decltype(&del_aubio_fft) delFft = nullptr;
    decltype(&aubio_fft_do) fftDo = nullptr;
    decltype(&new_cvec) newCvec = nullptr;
    decltype(&del_cvec) delCvec = nullptr;
    bool loaded = false;
};

const AubioApi &AubioLibrary()
{
    // The lambda runs once, on the first call, so a failed load is remembered too and is not tried
    // again in the same run.
    static const AubioApi api = [] {
        AubioApi a;
        // Static like the table itself, because the function pointers copied out in `a` point into
        // this library and must not outlive it.
        static const OpenedLibrary library("libaubio.so.5");
        // The chain stops at the first name that is missing: `loaded` is then false and the
        // pointers after it stay null, so callers check `loaded` before they call through the
        // table.
        a.loaded = library.take("new_aubio_pitch", a.newPitch) && library.take("del_aubio_pitch", a.delPitch) &&
                   library.take("aubio_pitch_set_unit", a.pitchSetUnit) &&
                   library.take("aubio_pitch_set_silence", a.pitchSetSilence) &&
                   library.take("aubio_pitch_set_tolerance", a.pitchSetTolerance) &&
                   library.take("aubio_pitch_do", a.pitchDo) &&
                   library.take("aubio_pitch_get_confidence", a.pitchConfidence) &&
                   library.take("new_aubio_onset", a.newOnset) && library.take("del_aubio_onset", a.delOnset) &&
                   library.take("aubio_onset_set_silence", a.onsetSetSilence) &&
                   library.take("aubio_onset_set_minioi_ms", a.onsetSetMinioi) &&
                   library.take("aubio_onset_do", a.onsetDo) && library.take("new_fvec", a.newFvec) &&
                   library.take("del_fvec", a.delFvec) && library.take("new_aubio_fft", a.newFft) &&
                   library.take("del_aubio_fft", a.delFft) && library.take("aubio_fft_do", a.fftDo) &&
                   library.take("new_cvec", a.newCvec) && library.take("del_cvec", a.delCvec);
        return a; // the library stays open for the rest of the run
    }();
    return api;
}

} // namespace

bool PitchAnalyser::Available()
{
    return AubioLibrary().loaded;
}

// Owns the aubio objects. A member stays null when the library was not loaded or its creation
// failed, and both the destructor and push() go by that.
struct PitchAnalyser::Aubio {
    aubio_pitch_t *pitch = nullptr;
    aubio_pitch_t *quick = nullptr; // a shorter window: sooner sure of the notes from C3 up
    fvec_t *quickOut = nullptr;
    aubio_onset_t *onset = nullptr;
    fvec_t *in = nullptr;
    fvec_t *pitchOut = nullptr;
    fvec_t *onsetOut = nullptr;
    aubio_fft_t *fft = nullptr; // the chord window's spectrum
    fvec_t *fftIn = nullptr;
    cvec_t *spectrum = nullptr;

    ~Aubio()
    {
        const AubioApi &api = AubioLibrary();
        if (!api.loaded)
            return;
        if (pitch)
            api.delPitch(pitch);
        if (quick)
            api.delPitch(quick);
        if (onset)
            api.delOnset(onset);
        for (fvec_t *v : {in, pitchOut, quickOut, onsetOut, fftIn})
            if (v)
                api.delFvec(v);
        if (fft)
            api.delFft(fft);
        if (spectrum)
            api.delCvec(spectrum);
    }
};

// `aubio_` is made even without the library, so push() can look into it and find the null pointers
// that make it return early.
PitchAnalyser::PitchAnalyser(int sampleRate) : rate_(sampleRate), aubio_(std::make_unique<Aubio>())
{
    // push() holds at most one hop here, so this one allocation is enough.
    partial_.reserve(kHop);
    const AubioApi &api = AubioLibrary();
    if (!api.loaded)
        return;
    Aubio &a = *aubio_;
    // Fast YIN: exact, and its confidence is what the decider weighs.
    a.pitch = api.newPitch("yinfast", kWindow, kHop, uint_t(rate_));
    a.quick = api.newPitch("yinfast", kQuickWindow, kHop, uint_t(rate_));
    a.quickOut = api.newFvec(1);
    a.onset = api.newOnset("default", kWindow / 2, kHop, uint_t(rate_));
    a.in = api.newFvec(kHop);
    a.pitchOut = api.newFvec(1);
    a.onsetOut = api.newFvec(1);
    a.fft = api.newFft(kChordFft);
    a.fftIn = api.newFvec(kChordFft);
    a.spectrum = api.newCvec(kChordFft);
    // Starts as silence: the window is 16 hops long, so the first 15 chord spectra are partly
    // taken over these zeros.
    recent_.assign(kChordWindow, 0.0f);
    hann_.resize(kChordWindow);
    // The half-sample offset makes the window symmetrical: the first and last weights are equal,
    // about 1.5e-7, and the two middle ones are nearly 1.
    for (int i = 0; i < kChordWindow; ++i)
        hann_[std::size_t(i)] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / kChordWindow));
    for (aubio_pitch_t *p : {a.pitch, a.quick})
        if (p) {
            // push() compares the results with a limit in Hz and takes their ratio, so both
            // detectors must report frequencies.
            api.pitchSetUnit(p, "Hz");
            api.pitchSetSilence(p, -90.0);
        }
    // Only the long window gets the stricter tolerance; the quick one keeps aubio's own.
    if (a.pitch)
        api.pitchSetTolerance(a.pitch, kLongTolerance);
    if (a.onset) {
        api.onsetSetSilence(a.onset, -60.0);
        // Onsets closer than 40 ms, about seven hops at 48 kHz, are told as one.
        api.onsetSetMinioi(a.onset, 40.0);
    }
}

PitchAnalyser::~PitchAnalyser() = default;

// Counts whole hops only, so samples still waiting in `partial_` are left out: 3 hops at 48 kHz
// make 3 * 256 * 1000 / 48000 = 16 ms.
double PitchAnalyser::elapsedMs() const
{
    return double(hops_) * kHop * 1000.0 / rate_;
}

// Full scale is an amplitude of 1.0, so a constant 0.5 gives about -6 dB. An RMS of 1e-6 is
// exactly -120 dB, and the check against it also keeps zero away from the logarithm.
double LevelDb(const float *samples, std::size_t count)
{
    if (count == 0)
        return -120.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / double(count));
    return rms > 1e-6 ? std::max(-120.0, 20.0 * std::log10(rms)) : -120.0;
}

std::vector<PitchFrame> PitchAnalyser::push(const float *samples, std::size_t count)
{
    std::vector<PitchFrame> frames;
    Aubio &a = *aubio_;
    // The samples are dropped and `hops_` stays put, so elapsedMs() does not advance either.
    if (!a.pitch || !a.quick || !a.onset || !a.in || !a.fft)
        return frames;
    std::size_t i = 0;
    while (i < count) {
        // With 200 samples waiting and 400 coming in, the first pass takes 56 and completes a hop,
        // the second takes 256 and completes another, and the last 88 wait for the next call.
        const std::size_t take = std::min(count - i, std::size_t(kHop) - partial_.size());
        partial_.insert(partial_.end(), samples + i, samples + i + take);
        i += take;
        if (partial_.size() < std::size_t(kHop))
            break;
        std::copy(partial_.begin(), partial_.end(), a.in->data);
        partial_.clear();
        const AubioApi &api = AubioLibrary();
        // Each detector builds its longer window from successive hops, so all of them must be
        // given every hop, once and in order.
        api.pitchDo(a.pitch, a.in, a.pitchOut);
        api.pitchDo(a.quick, a.in, a.quickOut);
        api.onsetDo(a.onset, a.in, a.onsetOut);
        // Counted before the time is read, so `atMs` is the end of the hop: the first frame at 48
        // kHz is at 5.3 ms.
        ++hops_;
        PitchFrame f;
        f.atMs = elapsedMs();
        // The short window where it is sure of a pitch it can hold two
        // periods of; the long one for the lowest notes.
        const double quickHz = a.quickOut->data[0];
        const double quickConfidence = api.pitchConfidence(a.quick);
        const double longHz = a.pitchOut->data[0];
        const double longConfidence = api.pitchConfidence(a.pitch);
        // Where both hear a pitch and they disagree (the short window slips
        // to a harmonic in a bowed or blown attack), the surer one.
        const bool disagree = longHz > 0.0 && std::abs(std::log2(quickHz / longHz)) > 0.05;
        // If they disagree, a quick confidence of 0.85 loses to a long one of 0.9, but a tie stays
        // with the quick window. A quick pitch of 0 fails the first test, whatever the logarithm
        // above made of it.
        if (quickHz >= kQuickLowestHz && quickConfidence >= kQuickConfidence &&
            !(disagree && longConfidence > quickConfidence)) {
            f.hz = quickHz;
            f.confidence = quickConfidence;
        } else {
            f.hz = longHz;
            f.confidence = longConfidence;
        }
        f.levelDb = LevelDb(a.in->data, kHop);
        f.onset = a.onsetOut->data[0] > 0.0f;
        // Slides the window on by one hop, the oldest samples falling out at the front. This is
        // done with chords off as well, so that switching them on finds a full window.
        std::copy(recent_.begin() + kHop, recent_.end(), recent_.begin());
        std::copy(a.in->data, a.in->data + kHop, recent_.end() - kHop);
        if (chords_) {
            for (int k = 0; k < kChordWindow; ++k)
                a.fftIn->data[k] = recent_[std::size_t(k)] * hann_[std::size_t(k)];
            // The zeros place the bins closer together; what can be told apart still depends on
            // the 4096 real samples.
            std::fill(a.fftIn->data + kChordWindow, a.fftIn->data + kChordFft, 0.0f);
            api.fftDo(a.fft, a.fftIn, a.spectrum);
            f.keys = KeysInSpectrum(a.spectrum->norm, a.spectrum->length, double(rate_) / kChordFft);
        }
        frames.push_back(f);
    }
    return frames;
}
