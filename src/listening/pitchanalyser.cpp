#include "listening/pitchanalyser.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

struct PitchAnalyser::Aubio {
    aubio_pitch_t *pitch = nullptr;
    aubio_pitch_t *quick = nullptr; // a shorter window: sooner sure of the notes from C3 up
    fvec_t *quickOut = nullptr;
    aubio_onset_t *onset = nullptr;
    fvec_t *in = nullptr;
    fvec_t *pitchOut = nullptr;
    fvec_t *onsetOut = nullptr;

    ~Aubio()
    {
        if (pitch)
            del_aubio_pitch(pitch);
        if (quick)
            del_aubio_pitch(quick);
        if (onset)
            del_aubio_onset(onset);
        for (fvec_t *v : {in, pitchOut, quickOut, onsetOut})
            if (v)
                del_fvec(v);
    }
};

PitchAnalyser::PitchAnalyser(int sampleRate) : rate_(sampleRate), aubio_(std::make_unique<Aubio>())
{
    Aubio &a = *aubio_;
    // Fast YIN: exact, and its confidence is what the decider weighs.
    a.pitch = new_aubio_pitch("yinfast", kWindow, kHop, uint_t(rate_));
    a.quick = new_aubio_pitch("yinfast", kQuickWindow, kHop, uint_t(rate_));
    a.quickOut = new_fvec(1);
    a.onset = new_aubio_onset("default", kWindow / 2, kHop, uint_t(rate_));
    a.in = new_fvec(kHop);
    a.pitchOut = new_fvec(1);
    a.onsetOut = new_fvec(1);
    for (aubio_pitch_t *p : {a.pitch, a.quick})
        if (p) {
            aubio_pitch_set_unit(p, "Hz");
            aubio_pitch_set_silence(p, -90.0);
        }
    if (a.onset) {
        aubio_onset_set_silence(a.onset, -60.0);
        aubio_onset_set_minioi_ms(a.onset, 40.0);
    }
    partial_.reserve(kHop);
}

PitchAnalyser::~PitchAnalyser() = default;

double PitchAnalyser::elapsedMs() const
{
    return double(hops_) * kHop * 1000.0 / rate_;
}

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
    if (!a.pitch || !a.quick || !a.onset || !a.in)
        return frames;
    std::size_t i = 0;
    while (i < count) {
        const std::size_t take = std::min(count - i, std::size_t(kHop) - partial_.size());
        partial_.insert(partial_.end(), samples + i, samples + i + take);
        i += take;
        if (partial_.size() < std::size_t(kHop))
            break;
        std::copy(partial_.begin(), partial_.end(), a.in->data);
        partial_.clear();
        aubio_pitch_do(a.pitch, a.in, a.pitchOut);
        aubio_pitch_do(a.quick, a.in, a.quickOut);
        aubio_onset_do(a.onset, a.in, a.onsetOut);
        ++hops_;
        PitchFrame f;
        f.atMs = elapsedMs();
        // The short window where it is sure of a pitch it can hold two
        // periods of; the long one for the lowest notes.
        const double quickHz = a.quickOut->data[0];
        const double quickConfidence = aubio_pitch_get_confidence(a.quick);
        if (quickHz >= kQuickLowestHz && quickConfidence >= kQuickConfidence) {
            f.hz = quickHz;
            f.confidence = quickConfidence;
        } else {
            f.hz = a.pitchOut->data[0];
            f.confidence = aubio_pitch_get_confidence(a.pitch);
        }
        f.levelDb = LevelDb(a.in->data, kHop);
        f.onset = a.onsetOut->data[0] > 0.0f;
        frames.push_back(f);
    }
    return frames;
}
