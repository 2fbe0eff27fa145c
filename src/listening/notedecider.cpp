#include "listening/notedecider.h"

#include <cmath>
#include <cstdlib>

namespace
{

// A pitch an octave from the note down must hold this many times longer
// than a new note before it counts as one: the analyser slips by an octave
// for a frame or two at a time.
constexpr double kOctaveHoldFactor = 3.0;

} // namespace

void NoteDecider::setSettings(const DeciderSettings &settings)
{
    settings_ = settings;
    candidate_.reset();
    octaveAway_.reset();
}

std::optional<int> NoteDecider::NearestMidi(double hz, double a4Hz, double *cents)
{
    if (!(hz > 0.0) || !(a4Hz > 0.0) || !std::isfinite(hz))
        return std::nullopt;
    const double exact = 69.0 + 12.0 * std::log2(hz / a4Hz);
    if (exact < 0.0 || exact > 127.0)
        return std::nullopt;
    const int midi = int(std::lround(exact));
    if (cents)
        *cents = (exact - midi) * 100.0;
    return midi;
}

void NoteDecider::release(double atMs, std::vector<HeardNote> &out)
{
    if (down_)
        out.push_back({HeardNote::Kind::Up, *down_, atMs, 0.0});
    down_.reset();
    downSounding_.reset();
    octaveAway_.reset();
}

std::vector<HeardNote> NoteDecider::stop(double atMs)
{
    std::vector<HeardNote> out;
    release(atMs, out);
    candidate_.reset();
    return out;
}

std::vector<HeardNote> NoteDecider::feed(const PitchFrame &f)
{
    std::vector<HeardNote> out;
    if (!(f.levelDb >= settings_.gateDb)) {
        release(f.atMs, out);
        candidate_.reset();
        return out;
    }
    if (f.onset) {
        // A new attack: the note down ends, and what follows is decided
        // afresh, the same pitch again included.
        release(f.atMs, out);
        candidate_.reset();
    }
    double cents = 0.0;
    const std::optional<int> midi = NearestMidi(f.hz, settings_.a4Hz, &cents);
    if (!midi || f.confidence < settings_.minConfidence || std::abs(cents) > settings_.toleranceCents) {
        candidate_.reset(); // unclear: nothing new, and the note down goes on
        return out;
    }
    const int n = *midi;
    if (downSounding_) {
        const int apart = std::abs(n - *downSounding_);
        if (apart == 0) {
            candidate_.reset();
            octaveAway_.reset();
            return out;
        }
        if (apart == 12 || apart == 24) {
            if (!octaveAway_ || octaveAway_->midi != n)
                octaveAway_ = Candidate{n, f.atMs, cents};
            if (f.atMs - octaveAway_->since < kOctaveHoldFactor * settings_.holdMs)
                return out;
        } else {
            octaveAway_.reset();
        }
    }
    if (!candidate_ || candidate_->midi != n)
        candidate_ = Candidate{n, f.atMs, cents};
    if (f.atMs - candidate_->since < settings_.holdMs)
        return out;
    const Candidate decided = *candidate_;
    candidate_.reset();
    release(f.atMs, out);
    const int written = decided.midi + settings_.writtenOffset;
    if (written < settings_.lowestMidi || written > settings_.highestMidi)
        return out; // heard, but no key of the keyboard answers it
    down_ = written;
    downSounding_ = decided.midi;
    out.push_back({HeardNote::Kind::Down, written, f.atMs, decided.cents});
    return out;
}
