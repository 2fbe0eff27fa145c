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
// An onset this soon after the attack out of silence is that attack's.
constexpr double kSameAttackMs = 50.0;
// The keys of a chord are looked at from this long after its attack.
constexpr double kKeysSettleMs = 25.0;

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

// Semitones from a key to its own partials 2 to 10, which a
// chord's spectrum may show as keys of their own.
bool PartialApart(int semitones)
{
    for (int h : {12, 19, 24, 28, 31, 34, 36, 38, 40})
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
    struckSince_.clear();
    beforeAttack_.clear();
    risenAttackMs_.reset();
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
    for (int k : chordDown_)
        out.push_back({HeardNote::Kind::Up, k + settings_.writtenOffset, atMs, 0.0});
    chordDown_.clear();
    down_.reset();
    downSounding_.reset();
    octaveAway_.reset();
    envelope_.clear();
    dipSince_.reset();
}

bool NoteDecider::repeatedByDip(const PitchFrame &f, std::vector<HeardNote> &out)
{
    if (!settings_.repeatDipDb || !downSounding_ || !chordDown_.empty())
        return false;
    constexpr double kEnvelopeMs = 16.0, kBeforeMs = 150.0;
    // The repeat sounds again within this of the level before its dip
    // (a violin's next bow comes back 8 dB under the last one's swell).
    constexpr double kBackWithinDb = 9.0;
    double env = f.levelDb;
    for (const auto &[at, db] : recentLevels_)
        if (at > f.atMs - kEnvelopeMs)
            env = std::max(env, db);
    double before = env;
    for (const auto &[at, db] : envelope_)
        before = std::max(before, db);
    envelope_.emplace_back(f.atMs, env);
    while (envelope_.front().first < f.atMs - kBeforeMs)
        envelope_.pop_front();
    if (!dipSince_) {
        if (env <= before - *settings_.repeatDipDb)
            dipSince_ = f.atMs, dipFromDb_ = before, dipLowestDb_ = env, dipLowestAt_ = f.atMs;
        return false;
    }
    if (f.atMs - *dipSince_ > settings_.repeatDipMs) {
        // Faded, not dipped: what it is now is the level to dip from.
        dipSince_.reset();
        envelope_.assign(1, {f.atMs, env});
        return false;
    }
    if (env < dipLowestDb_)
        dipLowestDb_ = env, dipLowestAt_ = f.atMs;
    double cents = 0.0;
    const bool same = f.confidence >= settings_.minConfidence &&
                      NearestMidi(f.hz, settings_.a4Hz, &cents) == downSounding_ &&
                      std::abs(cents) <= settings_.toleranceCents;
    // A fading tail's reverberation swells a little and falls on.
    if (env < dipLowestDb_ + settings_.repeatRiseDb || env < dipFromDb_ - kBackWithinDb || !same)
        return false;
    const int sounding = *downSounding_;
    const double startMs = dipLowestAt_;
    release(f.atMs, out);
    candidate_.reset();
    down_ = sounding + settings_.writtenOffset;
    downSounding_ = sounding;
    downAtMs_ = f.atMs;
    peakDb_ = f.levelDb;
    envelope_.assign(1, {f.atMs, env});
    out.push_back({HeardNote::Kind::Down, *down_, f.atMs, cents, startMs, true});
    return true;
}

bool NoteDecider::feedChord(const PitchFrame &f, std::vector<HeardNote> &out)
{
    // The keys struck at the last attack: risen well over what they were
    // just before it, and heard since in every frame.
    std::vector<std::pair<int, double>> struck;
    // An attack's first frames hold its hammer's noise, and keys of it.
    const bool settled = risenAttackMs_ && f.atMs - *risenAttackMs_ >= kKeysSettleMs;
    for (const SoundingKey &k : settled ? f.keys : std::vector<SoundingKey>{}) {
        double before = 0.0;
        for (const SoundingKey &b : beforeAttack_)
            if (b.midi == k.midi)
                before = b.salience;
        if (k.salience < settings_.struckRise * before)
            continue;
        const auto was = std::find_if(struckSince_.begin(), struckSince_.end(),
                                      [&k](const std::pair<int, double> &s) { return s.first == k.midi; });
        // A key first found long after the attack was not struck with it
        // (a high partial of a low note, left as the note fades).
        if (was == struckSince_.end() && f.atMs - *risenAttackMs_ > kKeysSettleMs + settings_.chordJoinMs)
            continue;
        struck.emplace_back(k.midi, was == struckSince_.end() ? f.atMs : was->second);
    }
    struckSince_ = struck;
    std::vector<int> held;
    for (const auto &[midi, since] : struck)
        if (f.atMs - since >= settings_.chordHoldMs)
            held.push_back(midi);
    std::sort(held.begin(), held.end());
    // A key a harmonic over a lower one struck with it is that key's
    // partial (a clarinet's twelfth), not a key: a chord with an octave
    // in it is heard without its top.
    std::erase_if(held, [&held](int k) {
        return std::any_of(held.begin(), held.end(), [k](int low) { return k > low && PartialApart(k - low); });
    });
    const auto written = [this](int sounding) { return sounding + settings_.writtenOffset; };
    const auto onKeyboard = [&](int sounding) {
        return written(sounding) >= settings_.lowestMidi && written(sounding) <= settings_.highestMidi;
    };
    if (!chordDown_.empty()) {
        // Keys of the chord found late join it, but for a key's harmonic
        // (its second partial, found as it outlasts the first); the single
        // pitch (the chord's common period, or one of its keys) is no new note.
        const auto aHarmonicOfOne = [this](int k) {
            return std::any_of(chordDown_.begin(), chordDown_.end(),
                               [k](int down) { return k > down && PartialApart(k - down); });
        };
        if (f.atMs - chordAtMs_ <= settings_.chordJoinMs)
            for (int k : held)
                if (std::find(chordDown_.begin(), chordDown_.end(), k) == chordDown_.end() && onKeyboard(k) &&
                    !aHarmonicOfOne(k)) {
                    chordDown_.push_back(k);
                    out.push_back({HeardNote::Kind::Down, written(k), f.atMs, 0.0, chordStartMs_, true});
                }
        return true;
    }
    // A pitch the tracker is sure of that is one of the keys is a single
    // note, and the others its partials: a chord's keys repeat together
    // only in a longer period, no key's (C4-E4-G4's is C2's), unless one is
    // another's partial, which is no key of the chord either.
    double pitchCents = 0.0;
    const std::optional<int> pitch = NearestMidi(f.hz, settings_.a4Hz, &pitchCents);
    const bool onePitch = pitch && f.confidence >= settings_.minConfidence &&
                          std::abs(pitchCents) <= settings_.toleranceCents &&
                          std::find(held.begin(), held.end(), *pitch) != held.end();
    // A chord's strings ring on near their loudest; a click, a knock or a
    // wood block has fallen far by now, whatever keys its noise resembles.
    if (held.size() >= 2 && !onePitch && f.atMs - *risenAttackMs_ >= settings_.chordSoonestMs &&
        f.levelDb >= attackPeakDb_ - settings_.chordUnderPeakDb) {
        // The single note the pitch found first, when it is a key of the
        // chord, stays down: the chord's other keys join it.
        std::optional<int> kept;
        if (downSounding_ && std::find(held.begin(), held.end(), *downSounding_) != held.end())
            kept = downSounding_, down_.reset(), downSounding_.reset();
        release(f.atMs, out);
        candidate_.reset();
        if (kept)
            chordDown_.push_back(*kept);
        chordAtMs_ = f.atMs;
        peakDb_ = f.levelDb;
        constexpr double kAttackBeforeKeysMs = 100.0;
        const double first = std::min_element(struck.begin(), struck.end(), [](const auto &a, const auto &b) {
                                 return a.second < b.second;
                             })->second;
        chordStartMs_ =
            risenAttackMs_ && *risenAttackMs_ >= first - kAttackBeforeKeysMs ? std::min(*risenAttackMs_, first) : first;
        for (int k : held)
            if (onKeyboard(k) && k != kept) {
                chordDown_.push_back(k);
                out.push_back({HeardNote::Kind::Down, written(k), f.atMs, 0.0, chordStartMs_, true});
            }
        return true;
    }
    // Two keys or more struck, and the single pitch under them all: the
    // period they share, no string's.
    if (struck.size() >= 2 && pitch &&
        std::all_of(struck.begin(), struck.end(), [&](const auto &k) { return k.first > *pitch; })) {
        candidate_.reset();
        return !down_; // a note down goes on as it would
    }
    return false;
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
        struckSince_.clear();
        recentKeys_.clear();
        return out;
    }
    if (f.onset || silent_)
        attackMs_ = f.atMs;
    const bool fromSilence = silent_;
    silent_ = false;
    if (f.onset)
        lastSounded_.reset(); // an attack: whatever follows is played anew
    double lowest = f.levelDb;
    for (const auto &[at, db] : recentLevels_)
        lowest = std::min(lowest, db);
    // A chord's attack: out of silence, or an onset the level rose at (an
    // onset found in a held note's swell or a click's ringing is none).
    if (fromSilence || (f.onset && f.levelDb >= lowest + settings_.reattackDb &&
                        !(risenAttackMs_ && f.atMs - *risenAttackMs_ <= kSameAttackMs))) {
        // What each key was before it: its least in the frames of the
        // 40 ms before (an onset is often found a frame or two after the
        // keys have risen); out of a moment under the gate, the keys heard
        // just before (a chord's tail wavering about the gate is not struck
        // anew).
        beforeAttack_.clear();
        if (fromSilence) {
            if (f.atMs - heardKeysAt_ < settings_.tailMs)
                beforeAttack_ = heardKeys_;
        } else {
            for (const SoundingKey &k : recentKeys_.empty() ? f.keys : recentKeys_.front().second) {
                double least = k.salience;
                for (const auto &[at, keys] : recentKeys_) {
                    const auto it =
                        std::find_if(keys.begin(), keys.end(), [&k](const SoundingKey &o) { return o.midi == k.midi; });
                    least = std::min(least, it == keys.end() ? 0.0 : it->salience);
                }
                if (least > 0.0)
                    beforeAttack_.push_back({k.midi, least});
            }
        }
        risenAttackMs_ = f.atMs;
        attackPeakDb_ = f.levelDb;
    }
    attackPeakDb_ = std::max(attackPeakDb_, f.levelDb);
    if (!f.keys.empty())
        heardKeys_ = f.keys, heardKeysAt_ = f.atMs;
    recentKeys_.emplace_back(f.atMs, f.keys);
    while (recentKeys_.front().first < f.atMs - 40.0)
        recentKeys_.pop_front();
    recentLevels_.emplace_back(f.atMs, f.levelDb);
    while (!recentLevels_.empty() && recentLevels_.front().first < f.atMs - 30.0)
        recentLevels_.erase(recentLevels_.begin());
    if (down_ || !chordDown_.empty())
        peakDb_ = std::max(peakDb_, f.levelDb);
    if (f.onset && (down_ || !chordDown_.empty()) && f.atMs - std::max(downAtMs_, chordAtMs_) >= settings_.attackMs &&
        f.levelDb >= lowest + settings_.reattackDb && f.levelDb >= peakDb_ - settings_.reattackUnderPeakDb) {
        // A new attack over the chord down: it ends, and what follows is
        // decided afresh.
        release(f.atMs, out);
        candidate_.reset();
    }
    if (settings_.chords && feedChord(f, out))
        return out;
    if (repeatedByDip(f, out))
        return out;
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
    // A note's sound holds near the attack's loudest while its pitch is
    // decided; a click's or a knock's ringing, whose pitch a wood block's
    // resonance makes clear enough, has fallen far under it by then. The
    // level now is the loudest of the last 30 ms: a low note's level, hop
    // by hop, swings 12 dB within its period (C2's is 15 ms).
    double nowDb = f.levelDb;
    for (const auto &[at, db] : recentLevels_)
        nowDb = std::max(nowDb, db);
    if (risenAttackMs_ && f.atMs - *risenAttackMs_ <= settings_.fallenWithinMs &&
        nowDb < attackPeakDb_ - settings_.fallenDb) {
        candidate_.reset();
        return out;
    }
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
