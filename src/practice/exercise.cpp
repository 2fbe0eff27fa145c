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
    : settings_(settings), random_(random)
{
    for (int position = kLowestPosition; position <= kHighestPosition; ++position) {
        for (int accidental : {0, 1, -1}) {
            if (accidental != 0 && !settings_.halfTones)
                continue;
            const StaffNote note = NoteAtPosition(position, settings_.clef, accidental);
            if (usualSpelling(note) && onKeyboard(note))
                pool_.push_back({note, accidental == 0 ? kNaturalShare : kAccidentalShare});
        }
    }
}

bool QuestionGenerator::isCandidate(const StaffNote &note) const
{
    return std::any_of(pool_.begin(), pool_.end(), [&](const Candidate &c) { return c.note == note; });
}

StaffNote QuestionGenerator::drawNote(const MissWeights *weights)
{
    auto weightOf = [weights](const Candidate &c) {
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

bool QuestionGenerator::spell(int position, int wantedAccidental, StaffNote &out) const
{
    if (position < kLowestPosition || position > kHighestPosition)
        return false;
    for (int accidental : {wantedAccidental, 0}) {
        const StaffNote note = NoteAtPosition(position, settings_.clef, accidental);
        if (isCandidate(note)) {
            out = note;
            return true;
        }
    }
    return false;
}

Question QuestionGenerator::chordAround(const StaffNote &focus)
{
    const int focusPosition = StaffPosition(focus, settings_.clef);
    const auto &shapes = random_.uniform(2, 3) == 2 ? kDyads : kTriads;
    // Try shapes and the focus note's place in them from a random start, so
    // that a note near the edge of the range still finds a chord.
    const int shapeStart = random_.uniform(0, int(shapes.size()) - 1);
    for (int s = 0; s < int(shapes.size()); ++s) {
        const std::vector<int> &shape = shapes[(shapeStart + s) % shapes.size()];
        const int memberStart = random_.uniform(0, int(shape.size()) - 1);
        for (int m = 0; m < int(shape.size()); ++m) {
            const int member = (memberStart + m) % int(shape.size());
            const int bottom = focusPosition - shape[member];
            Question q;
            bool fits = true;
            for (int i = 0; i < int(shape.size()) && fits; ++i) {
                if (i == member) {
                    q.notes.push_back(focus);
                    continue;
                }
                int accidental = 0;
                if (settings_.halfTones && random_.uniform(0, 2) == 0)
                    accidental = random_.uniform(0, 1) == 0 ? -1 : 1;
                StaffNote note;
                fits = spell(bottom + shape[i], accidental, note);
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
        if (spell(focusPosition + offset, 0, other)) {
            q.notes.push_back(other);
            break;
        }
    }
    std::sort(q.notes.begin(), q.notes.end());
    return q;
}

Question QuestionGenerator::next(const MissWeights *weights)
{
    const StaffNote focus = drawNote(weights);
    if (!settings_.chords)
        return Question{{focus}};
    return chordAround(focus);
}

AnswerCheck::AnswerCheck(const Question &question) : wanted_(question.keys()) {}

AnswerCheck::State AnswerCheck::press(int midi)
{
    if (state_ != State::Open)
        return state_;
    pressed_.insert(midi);
    if (!wanted_.contains(midi))
        state_ = State::Wrong;
    else if (std::includes(pressed_.begin(), pressed_.end(), wanted_.begin(), wanted_.end()))
        state_ = State::Right;
    return state_;
}

void Pacer::rightInTime()
{
    limitMs_ = std::max(kFloorMs, int(std::lround(limitMs_ * kFaster)));
}

void Pacer::wrongOrLate()
{
    limitMs_ = std::min(kCeilingMs, int(std::lround(limitMs_ * kSlower)));
}
