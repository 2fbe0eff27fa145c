// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/notedecider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace
{

// A pitch a harmonic from the note down must hold this many times longer
// than a new note, at the note's loudness, before it counts as one without
// an attack: the analyser slips to a harmonic for a frame or two at a time,
// and a fading note's overtones outlast its fundamental.
constexpr double kOctaveHoldFactor = 3.0;
constexpr double kHarmonicUnderPeakDb = 6.0;
// Unclear frames (or frames an octave up) in a row that a pitch being
// decided outlasts, once it has been heard in this many.
constexpr int kUnclearFramesPassed = 2;
constexpr int kFramesBeforePassing = 3;

// Semitones from a note to the pitches the analyser slips to: its harmonics
// (an octave, a twelfth, two octaves...), and the half-harmonics of a tone
// whose even harmonics are weak (a clarinet's: three and five halves).
bool HarmonicApart(int semitones)
{
    for (int h : {7, 12, 16, 19, 24, 28, 31, 36})
        if (semitones == h)
            return true;
    return false;
}

} // namespace

void NoteDecider::setSettings(const DeciderSettings &settings)
{
    settings_ = settings;
    candidate_.reset();
    octaveAway_.reset();
    lastSounded_.reset();
    attackMs_.reset();
    silent_ = true;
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

double NoteDecider::gateDb() const
{
    const std::optional<double> room = room_.floorDb();
    return room && settings_.overRoomDb ? std::max(settings_.gateDb, *room + *settings_.overRoomDb) : settings_.gateDb;
}

std::vector<HeardNote> NoteDecider::feed(const PitchFrame &f)
{
    std::vector<HeardNote> out;
    room_.feed(f.atMs, f.levelDb, f.hz > 0.0 && f.confidence >= settings_.minConfidence);
    const double gate = gateDb();
    if (!(f.levelDb >= gate)) {
        if (downSounding_) // its echo may follow
            lastSounded_ = Candidate{*downSounding_, f.atMs, 0.0};
        release(f.atMs, out);
        candidate_.reset();
        recentLevels_.clear();
        lastClear_.reset();
        silent_ = true;
        return out;
    }
    if (f.onset || silent_)
        attackMs_ = f.atMs;
    silent_ = false;
    if (f.onset)
        lastSounded_.reset(); // an attack: whatever follows is played anew
    double lowest = f.levelDb;
    for (const auto &[at, db] : recentLevels_)
        lowest = std::min(lowest, db);
    recentLevels_.emplace_back(f.atMs, f.levelDb);
    while (!recentLevels_.empty() && recentLevels_.front().first < f.atMs - 30.0)
        recentLevels_.erase(recentLevels_.begin());
    if (down_)
        peakDb_ = std::max(peakDb_, f.levelDb);
    if (f.onset && down_ && f.atMs - downAtMs_ >= settings_.attackMs && f.levelDb >= lowest + settings_.reattackDb &&
        f.levelDb >= peakDb_ - settings_.reattackUnderPeakDb) {
        // A new attack over the note down: it ends, and what follows is
        // decided afresh, the same pitch again included. (With nothing down,
        // the onset is the attack of the pitch being decided.)
        release(f.atMs, out);
        candidate_.reset();
    }
    double cents = 0.0;
    const std::optional<int> midi = NearestMidi(f.hz, settings_.a4Hz, &cents);
    if (!midi || f.confidence < settings_.minConfidence || std::abs(cents) > settings_.toleranceCents) {
        // Unclear: nothing new, and the note down goes on. A pitch being
        // decided outlasts a frame or two of it (a wavering voice).
        if (!candidate_ || candidate_->frames < kFramesBeforePassing || ++unclearFrames_ > kUnclearFramesPassed)
            candidate_.reset();
        return out;
    }
    const int n = *midi;
    const std::optional<int> cameFrom = std::exchange(lastClear_, n);
    if (downSounding_) {
        const int apart = std::abs(n - *downSounding_);
        if (apart == 0) {
            candidate_.reset();
            octaveAway_.reset();
            return out;
        }
        if (HarmonicApart(apart)) {
            if (!octaveAway_ || octaveAway_->midi != n || f.levelDb < peakDb_ - kHarmonicUnderPeakDb)
                octaveAway_ = Candidate{n, f.atMs, cents};
            if (f.atMs - octaveAway_->since < kOctaveHoldFactor * settings_.holdMs)
                return out;
        } else {
            octaveAway_.reset();
        }
    }
    if (!down_ && f.levelDb < gate + settings_.startOverGateDb) {
        candidate_.reset(); // too faint to begin a note
        return out;
    }
    // The room's echo of the note just ended, or its ringing once the
    // player's sound has stopped, comes back without an attack: not a note.
    if (!down_ && lastSounded_ && f.atMs - lastSounded_->since < settings_.tailMs &&
        (n == lastSounded_->midi || HarmonicApart(std::abs(n - lastSounded_->midi)))) {
        candidate_.reset();
        return out;
    }
    // A frame or two slipping up to a harmonic of the pitch being decided
    // leave it be; one below it may be the fundamental under a harmonic.
    if (candidate_ && candidate_->frames >= kFramesBeforePassing && n == candidate_->midi + 12 &&
        ++unclearFrames_ <= kUnclearFramesPassed)
        return out;
    unclearFrames_ = 0;
    if (!candidate_ || candidate_->midi != n) {
        candidate_ = Candidate{n, f.atMs, cents, 0, cents, cents, f.atMs};
        candidate_->glide = down_ && !(attackMs_ && *attackMs_ > downAtMs_) && cameFrom && std::abs(n - *cameFrom) == 1;
    }
    // A pitch still sliding (a singer's scoop into the note) starts its
    // hold again where it has moved on to.
    candidate_->lowestCents = std::min(candidate_->lowestCents, cents);
    candidate_->highestCents = std::max(candidate_->highestCents, cents);
    const bool gliding = candidate_->glide;
    const double steady =
        gliding ? (settings_.steadyCents > 0.0 ? std::min(settings_.steadyCents, settings_.glideSteadyCents)
                                               : settings_.glideSteadyCents)
                : settings_.steadyCents;
    if (steady > 0.0 && candidate_->highestCents - candidate_->lowestCents > steady)
        candidate_ = Candidate{n, f.atMs, cents, 0, cents, cents, candidate_->heardFrom, gliding};
    ++candidate_->frames;
    double hold = n < settings_.lowUnder ? settings_.lowHoldMs : settings_.holdMs;
    if (gliding)
        hold = std::max(hold, settings_.glideHoldMs);
    if (f.atMs - candidate_->since < hold)
        return out;
    const bool swelling = f.levelDb >= lowest + settings_.swellDb;
    if (swelling && f.atMs - candidate_->since < hold + settings_.swellWaitMs)
        return out;
    const Candidate decided = *candidate_;
    candidate_.reset();
    release(f.atMs, out);
    const int written = decided.midi + settings_.writtenOffset;
    if (written < settings_.lowestMidi || written > settings_.highestMidi)
        return out; // heard, but no key of the keyboard answers it
    down_ = written;
    downAtMs_ = f.atMs;
    peakDb_ = f.levelDb;
    downSounding_ = decided.midi;
    // An attack counts for the note if it came at most this long before
    // its pitch was first heard (an attack's first frames have no clear pitch).
    constexpr double kAttackBeforePitchMs = 100.0;
    const bool attacked = attackMs_ && *attackMs_ >= decided.heardFrom - kAttackBeforePitchMs;
    out.push_back({HeardNote::Kind::Down, written, f.atMs, decided.cents,
                   attacked ? std::min(*attackMs_, decided.heardFrom) : decided.heardFrom, attacked});
    return out;
}
