// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/exercise.h"

#include "practice/randomsource.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace
{

// A natural note is asked four times as often as each of its sharp and flat:
// with half tones on, about a third of the notes carry an accidental.
constexpr int kNaturalShare = 4;
constexpr int kAccidentalShare = 1;

// Only the usual spellings of the black keys: no E♯, B♯, C♭ or F♭.
bool usualSpelling(const StaffNote &note)
{
    const int letter = note.letter();
    if (note.accidental > 0)
        return letter != 2 && letter != 6;
    if (note.accidental < 0)
        return letter != 0 && letter != 3;
    return true;
}

bool onKeyboard(const StaffNote &note)
{
    return note.midi() >= kLowestKeyMidi && note.midi() <= kHighestKeyMidi;
}

// Chord shapes as steps above the lowest note: thirds, fourths, fifths and
// sixths for two notes, root position and inversions for three. No seconds,
// so every head has its own line or space.
const std::vector<std::vector<int>> kDyads = {{0, 2}, {0, 3}, {0, 4}, {0, 5}};
const std::vector<std::vector<int>> kTriads = {{0, 2, 4}, {0, 2, 5}, {0, 3, 5}};

} // namespace

Clef Question::staffOf(const StaffNote &note) const
{
    return grandStaff ? GrandStaffClef(note, middleCOnTreble) : clef;
}

bool Question::hasAccidental() const
{
    return std::any_of(notes.begin(), notes.end(), [](const StaffNote &n) { return n.accidental != 0; });
}

std::set<int> Question::keys() const
{
    std::set<int> k;
    for (const StaffNote &n : notes)
        k.insert(n.midi());
    return k;
}

QString Question::name() const
{
    QStringList names;
    for (const StaffNote &n : notes)
        names << n.name();
    return names.join(QLatin1Char('-'));
}

void MissWeights::record(const StaffNote &note, Outcome outcome)
{
    int &p = penalty_[note];
    switch (outcome) {
    case Outcome::Quick:
        p = 0;
        break;
    case Outcome::Slow:
        p = std::min(p + kSlowPenalty, kMaxPenalty);
        break;
    case Outcome::Missed:
        p = std::min(p + kMissPenalty, kMaxPenalty);
        break;
    }
}

int MissWeights::multiplier(const StaffNote &note) const
{
    const auto it = penalty_.find(note);
    return 1 + (it == penalty_.end() ? 0 : it->second);
}

QuestionGenerator::QuestionGenerator(const ExerciseSettings &settings, RandomSource &random)
    : settings_(settings), random_(random), nextClef_(settings.clef)
{
    prepare(settings_.clef, settings_.reading.randomKey ? KeySignature() : settings_.reading.key);
}

void QuestionGenerator::prepare(Clef clef, const KeySignature &key)
{
    pool_.clear();
    poolClef_ = clef;
    poolKey_ = key;
    const ReadingSettings &reading = settings_.reading;
    const NoteRange range =
        reading.staff == StaffChoice::Grand ? RangeOnGrandStaff(reading) : RangeOnStaff(reading, clef).range;
    const auto within = [this](int step) {
        return settings_.within.empty() || std::any_of(settings_.within.begin(), settings_.within.end(),
                                                       [step](const NoteRange &r) { return r.contains(step); });
    };
    for (int step = range.lowest; step <= range.highest; ++step) {
        if (!within(step))
            continue;
        const int inKey = key.accidentalOf(step % 7);
        for (int accidental : {inKey, inKey + 1, inKey - 1}) {
            const bool chromatic = accidental != inKey;
            if (chromatic && (!settings_.halfTones || std::abs(accidental) > 1))
                continue;
            const StaffNote note{step, accidental};
            if ((chromatic && !usualSpelling(note)) || !onKeyboard(note))
                continue;
            pool_.push_back({note, chromatic ? kAccidentalShare : kNaturalShare});
        }
    }
}

bool QuestionGenerator::isCandidate(const StaffNote &note) const
{
    return std::any_of(pool_.begin(), pool_.end(), [&](const Candidate &c) { return c.note == note; });
}

StaffNote QuestionGenerator::drawNote(const MissWeights *weights, int direction)
{
    // A note against `direction` (a flat when only sharps may come) has no share.
    auto weightOf = [weights, direction](const Candidate &c) {
        if (direction != 0 && c.note.accidental == -direction)
            return 0;
        return c.baseWeight * (weights ? weights->multiplier(c.note) : 1);
    };
    int total = 0;
    for (const Candidate &c : pool_)
        total += weightOf(c);
    int pick = random_.uniform(0, total - 1);
    for (const Candidate &c : pool_) {
        pick -= weightOf(c);
        if (pick < 0)
            return c.note;
    }
    return pool_.back().note;
}

bool QuestionGenerator::spell(int step, int wantedAccidental, int direction, const KeySignature &key,
                              StaffNote &out) const
{
    // The wanted spelling, else the key's, else a natural; none of them
    // against the chord's direction.
    for (int accidental : {wantedAccidental, key.accidentalOf(step % 7), 0}) {
        if (accidental != 0 && accidental != direction)
            continue;
        const StaffNote note{step, accidental};
        if (isCandidate(note)) {
            out = note;
            return true;
        }
    }
    return false;
}

Question QuestionGenerator::chordAround(const StaffNote &focus, const KeySignature &key)
{
    // Which way the chord's accidentals point: the focus note's own, else
    // the key's; in C major with half tones, either.
    int direction = focus.accidental != 0 ? focus.accidental : key.direction();
    if (direction == 0 && settings_.halfTones)
        direction = random_.uniform(0, 1) == 0 ? -1 : 1;
    const auto &shapes = random_.uniform(2, 3) == 2 ? kDyads : kTriads;
    // Try shapes and the focus note's place in them from a random start, so
    // that a note near the edge of the range still finds a chord.
    const int shapeStart = random_.uniform(0, int(shapes.size()) - 1);
    for (int s = 0; s < int(shapes.size()); ++s) {
        const std::vector<int> &shape = shapes[(shapeStart + s) % shapes.size()];
        const int memberStart = random_.uniform(0, int(shape.size()) - 1);
        for (int m = 0; m < int(shape.size()); ++m) {
            const int member = (memberStart + m) % int(shape.size());
            const int bottom = focus.step - shape[member];
            Question q;
            bool fits = true;
            for (int i = 0; i < int(shape.size()) && fits; ++i) {
                if (i == member) {
                    q.notes.push_back(focus);
                    continue;
                }
                const int step = bottom + shape[i];
                int accidental = key.accidentalOf(step % 7);
                if (settings_.halfTones && random_.uniform(0, 2) == 0)
                    accidental += direction;
                StaffNote note;
                fits = spell(step, accidental, direction, key, note);
                q.notes.push_back(note);
            }
            if (fits)
                return q;
        }
    }
    // Every note of the range has room for a third or a sixth on one side.
    Question q;
    q.notes.push_back(focus);
    StaffNote other;
    for (int offset : {2, -2, 5, -5}) {
        const int step = focus.step + offset;
        if (spell(step, key.accidentalOf(step % 7), direction, key, other)) {
            q.notes.push_back(other);
            break;
        }
    }
    std::sort(q.notes.begin(), q.notes.end());
    return q;
}

void QuestionGenerator::placeMiddleC(Question &q)
{
    // Middle C goes with the chord's other notes when they stand on one staff;
    // alone, or between notes on both staves, it takes either staff.
    const int middleC = StaffNote::of('C', 4).step;
    bool hasMiddleC = false, above = false, below = false;
    for (const StaffNote &n : q.notes) {
        hasMiddleC |= n.step == middleC;
        above |= n.step > middleC;
        below |= n.step < middleC;
    }
    if (!hasMiddleC)
        return;
    if (above != below)
        q.middleCOnTreble = above;
    else
        q.middleCOnTreble = random_.uniform(0, 1) == 0;
}

Question QuestionGenerator::draw(const MissWeights *weights, Clef clef, const KeySignature &key)
{
    // A chord in a key with a signature leans the key's way: no B♭ in a G major chord.
    const StaffNote focus = drawNote(weights, settings_.chords ? key.direction() : 0);
    return dress(settings_.chords ? chordAround(focus, key) : Question{{focus}}, clef, key);
}

Question QuestionGenerator::dress(Question q, Clef clef, const KeySignature &key)
{
    q.clef = clef;
    q.key = key;
    q.grandStaff = settings_.reading.staff == StaffChoice::Grand;
    if (q.grandStaff)
        placeMiddleC(q);
    return q;
}

Question QuestionGenerator::next(const MissWeights *weights)
{
    // The staff and the key are decided once per question: redrawing a repeat
    // must not skip a clef of the alternation.
    const ReadingSettings &reading = settings_.reading;
    Clef clef = settings_.clef;
    if (reading.staff == StaffChoice::Alternating) {
        clef = nextClef_;
        nextClef_ = clef == Clef::Treble ? Clef::Bass : Clef::Treble;
    }
    const KeySignature key =
        reading.randomKey
            ? KeySignature(random_.uniform(-KeySignature::kMostAccidentals, KeySignature::kMostAccidentals))
            : reading.key;
    if (clef != poolClef_ || key != poolKey_)
        prepare(clef, key);

    // A repeat is drawn afresh, so the weights keep their say over what comes
    // instead; even a note weighted many times over its neighbours survives
    // eight draws only rarely.
    constexpr int kDraws = 8;
    Question q = draw(weights, clef, key);
    for (int i = 1; i < kDraws && q.notes == last_.notes; ++i)
        q = draw(weights, clef, key);
    if (q.notes == last_.notes) {
        // Still the same (a random source stuck on one value): the next note
        // of the range that the last question did not hold.
        const auto held = [&](const StaffNote &n) {
            return std::find(last_.notes.begin(), last_.notes.end(), n) != last_.notes.end();
        };
        const auto at =
            std::find_if(pool_.begin(), pool_.end(), [&](const Candidate &c) { return c.note == q.notes.front(); });
        const size_t start = at == pool_.end() ? 0 : size_t(at - pool_.begin());
        for (size_t k = 1; k <= pool_.size(); ++k) {
            const StaffNote &other = pool_[(start + k) % pool_.size()].note;
            if (!held(other)) {
                q = dress(settings_.chords ? chordAround(other, key) : Question{{other}}, clef, key);
                break;
            }
        }
    }
    last_ = q;
    return q;
}

void Pacer::rightInTime()
{
    limitMs_ = std::max(kFloorMs, int(std::lround(limitMs_ * kFaster)));
}

void Pacer::wrongOrLate()
{
    limitMs_ = std::min(kCeilingMs, int(std::lround(limitMs_ * kSlower)));
}
