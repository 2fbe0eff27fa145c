// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/sightline.h"

#include <algorithm>
#include <cstdlib>

namespace
{

// The values any bar can fall back on, longest first.
constexpr int kStandardValues[] = {16, 12, 8, 6, 4, 3, 2, 1};

// Returns an index with a chance in proportion to its weight, or -1 when the weights add up to
// nothing. With {2, 3} a draw of 1 or 2 gives index 0, and 3 to 5 gives index 1.
int pick(RandomSource &random, const std::vector<int> &weights)
{
    int total = 0;
    for (int w : weights)
        total += w;
    if (total <= 0)
        return -1;
    int r = random.uniform(1, total);
    for (std::size_t i = 0; i < weights.size(); ++i) {
        r -= weights[i];
        if (r <= 0)
            return int(i);
    }
    return int(weights.size()) - 1;
}

// The groups that may stand at `position` of a bar with `left` sixteenths to
// fill, each a list of values beginning on a beat.
std::vector<std::vector<int>> groupsAt(const TimeSignature &time, const RhythmChoice &r, int position, int left)
{
    std::vector<std::vector<int>> groups;
    // A group longer than the space left is dropped. If none remains, GenerateBarRhythm turns to
    // fallbackValue.
    const auto add = [&](std::vector<int> g) {
        int sum = 0;
        for (int v : g)
            sum += v;
        if (sum <= left)
            groups.push_back(std::move(g));
    };
    // Apart from the dotted half at the bar's start, each compound group lasts 6 ticks, one dotted
    // beat, so the next group starts on a beat again.
    if (time.compound()) {
        if (r.dotted && r.half && position == 0)
            add({12});
        if (r.dotted && r.quarter)
            add({6});
        if (r.quarter && r.eighth) {
            add({4, 2});
            add({2, 4});
        }
        if (r.eighth)
            add({2, 2, 2});
        return groups;
    }
    // Ticks 0 and 8 of a 4/4 bar are strong; in 3/4 a half note may start on any beat that leaves
    // room for it.
    const bool strongBeat = position % kHalf == 0 || time.beats == 3;
    if (r.whole && position == 0 && left == kWhole)
        add({16});
    if (r.dotted && r.half && position == 0 && time.beats >= 3)
        add({12});
    if (r.half && strongBeat)
        add({8});
    if (r.dotted && r.quarter && r.eighth && strongBeat)
        add({6, 2});
    if (r.quarter)
        add({4});
    if (r.eighth)
        add({2, 2});
    return groups;
}

// May use a value the learner did not choose: with whole notes alone in 3/4, no group fits the 12
// ticks, and a dotted half fills them.
int fallbackValue(int left)
{
    for (int v : kStandardValues)
        if (v <= left)
            return v;
    return left;
}

// The line's last value: the longest its values allow, the whole bar when
// they can (a whole note in 4/4 at "入门", a dotted half in 3/4), so the line
// comes to rest on its tonic.
int finalValue(const TimeSignature &time, const RhythmChoice &r)
{
    const int bar = time.barTicks();
    const bool wholeBar = (bar == kWhole && r.whole) || (bar == 12 && r.dotted && r.half) || (bar == kHalf && r.half);
    if (wholeBar)
        return bar;
    if (time.compound())
        return 6;
    return r.half && bar > kHalf ? kHalf : std::min(bar, kHalf);
}

int signOf(int v)
{
    return (v > 0) - (v < 0);
}

// Where the line ends: the tonic nearest the middle of the range, else a note
// of the tonic chord, else the middle itself.
int targetStep(const NoteRange &range, int tonicLetter)
{
    const int middle = (range.lowest + range.highest) / 2;
    // The first pass takes tonics only, the second the third and fifth of the chord. For C4 to C5
    // (steps 28 to 35) in C major the middle is 31, and C4 at distance 3 beats C5 at distance 4.
    for (int offsets : {0, 1}) {
        int best = -1;
        for (int s = range.lowest; s <= range.highest; ++s) {
            // Adding 7 keeps the remainder from going negative: C (0) in G major (4) gives degree
            // 3, a fourth above the tonic.
            const int degree = ((s % 7) - tonicLetter + 7) % 7;
            const bool fits = offsets == 0 ? degree == 0 : (degree == 2 || degree == 4);
            if (fits && (best < 0 || std::abs(s - middle) < std::abs(best - middle)))
                best = s;
        }
        if (best >= 0)
            return best;
    }
    return middle;
}

// Steps for `count` struck notes, ending on `target`.
std::vector<int> melody(int count, const NoteRange &range, int tonicLetter, int target, int largestInterval,
                        RandomSource &random)
{
    std::vector<int> steps;
    if (count <= 0)
        return steps;
    // An interval counts both its notes, so a third is 2 steps. At least one step must be allowed,
    // or the line could not approach its target.
    const int maxMove = std::max(1, largestInterval - 1);
    const auto inRange = [&](int s) { return range.contains(s); };
    // Reachable: `left` moves of a step each can still bring it to the target.
    const auto reachable = [&](int s, int left) { return std::abs(s - target) <= left; };

    std::vector<int> starts;
    // Starts are notes of the tonic chord from which the target can be reached in count - 1 moves.
    // A single note has no moves, so no start but the target qualifies.
    for (int s = range.lowest; s <= range.highest; ++s) {
        const int degree = ((s % 7) - tonicLetter + 7) % 7;
        if ((degree == 0 || degree == 2 || degree == 4) && reachable(s, count - 1))
            starts.push_back(s);
    }
    steps.push_back(starts.empty() ? target : starts[std::size_t(random.uniform(0, int(starts.size()) - 1))]);

    int lastMove = 0;
    for (int i = 1; i < count; ++i) {
        const int from = steps.back();
        const int left = count - 1 - i; // moves after this one
        std::vector<int> moves, weights;
        // Takes only moves that stay in range and keep the target within reach. At the last move
        // left is 0, so nothing but the target itself passes, which is how the line comes to end
        // there.
        const auto consider = [&](int move, int weight) {
            const int to = from + move;
            if (!inRange(to) || !reachable(to, left))
                return;
            if (std::abs(move) >= 3) {
                // A leap larger than a third is answered by a step back.
                const int back = to - signOf(move);
                // The step back is checked before the leap is taken, because the next round offers
                // no other move. A fourth up from step 28 lands on 31 and must leave room to
                // return to 30.
                if (left < 1 || !inRange(back) || !reachable(back, left - 1))
                    return;
            }
            moves.push_back(move);
            weights.push_back(weight);
        };
        if (std::abs(lastMove) >= 3) {
            consider(-signOf(lastMove), 1);
        } else {
            // Moves by one step dominate. With a third as the largest interval the weights total 1
            // + 14 + 4 = 19, so 14 draws in 19 are steps when every move is possible.
            consider(0, 1);
            for (int d : {-1, 1})
                consider(d, 7);
            for (int size = 2; size <= maxMove; ++size)
                for (int d : {-1, 1})
                    consider(d * size, size == 2 ? 2 : 1);
        }
        const int chosen = pick(random, weights);
        const int move = chosen >= 0 ? moves[std::size_t(chosen)] : signOf(target - from);
        steps.push_back(from + move);
        lastMove = move;
    }
    return steps;
}

} // namespace

const std::vector<TimeSignature> &OfferedTimeSignatures()
{
    static const std::vector<TimeSignature> offered{{2, 4}, {3, 4}, {4, 4}, {6, 8}};
    return offered;
}

SightSettings SightLevelSettings(SightLevel level)
{
    SightSettings s;
    switch (level) {
    case SightLevel::Entry:
        s.time = {4, 4};
        s.rhythm = {.whole = true, .half = true};
        s.largestInterval = 2;
        s.tempo = 60;
        break;
    case SightLevel::Elementary:
        s.time = {3, 4};
        // A whole note does not fit the 12 ticks of 3/4; the flag takes effect only when the time
        // is changed to 4/4.
        s.rhythm = {.whole = true, .half = true, .quarter = true, .dotted = true};
        s.largestInterval = 3;
        s.tempo = 72;
        break;
    case SightLevel::Intermediate:
        s.time = {4, 4};
        s.rhythm = {.whole = true, .half = true, .quarter = true, .eighth = true, .dotted = true, .rests = true};
        s.largestInterval = 5;
        s.tempo = 80;
        break;
    case SightLevel::Advanced:
        s.time = {6, 8};
        s.rhythm = {
            .whole = true, .half = true, .quarter = true, .eighth = true, .dotted = true, .rests = true, .ties = true};
        s.largestInterval = 8;
        s.tempo = 66;
        break;
    }
    return s;
}

std::vector<StaffNote> SightEvent::heads() const
{
    std::vector<StaffNote> all;
    if (note)
        all.push_back(*note);
    all.insert(all.end(), more.begin(), more.end());
    std::sort(all.begin(), all.end(), [](const StaffNote &a, const StaffNote &b) { return a.midi() < b.midi(); });
    return all;
}

bool SightLine::barLineAt(int at) const
{
    if (at <= 0 || at >= ticks())
        return false;
    // A line from a score says every bar line (none inside a multi-bar rest).
    if (!barLines.empty() || length > 0)
        return std::find(barLines.begin(), barLines.end(), at) != barLines.end();
    return at % time.barTicks() == 0;
}

int SightLine::barOf(int at) const
{
    if (barLines.empty() && length == 0)
        return at / time.barTicks();
    return int(std::count_if(barLines.begin(), barLines.end(), [at](int b) { return b <= at; }));
}

int SightLine::inBar(int at) const
{
    if (barLines.empty())
        return at % time.barTicks();
    // With bar lines at 4 and 20 in 4/4, tick 0 becomes 0 + 16 - 4 = 12, the fourth beat, and tick
    // 6 is 2 ticks into bar 1. The list must be ascending, or the entry at bar - 1 would not be
    // the nearest line before the tick.
    const int bar = barOf(at);
    if (bar == 0) // a first bar shorter than a full one is a pickup: it ends the bar
        return at + std::max(0, time.barTicks() - barLines.front());
    return at - barLines[std::size_t(bar - 1)];
}

std::vector<int> SightLine::struckEvents() const
{
    std::vector<int> struck;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].struck())
            struck.push_back(int(i));
    return struck;
}

// Lists the values longest first and leaves out those longer than the bar, so 3/4 offers no whole
// note.
std::vector<int> AllowedValues(const RhythmChoice &r, const TimeSignature &time)
{
    std::vector<int> values;
    const int bar = time.barTicks();
    if (r.whole && bar >= kWhole)
        values.push_back(kWhole);
    if (r.half && r.dotted && bar >= 12)
        values.push_back(12);
    if (r.half && !time.compound() && bar >= kHalf)
        values.push_back(kHalf);
    // In simple time a dotted quarter comes with the eighth that completes its beat.
    if (r.quarter && r.dotted && (time.compound() || r.eighth))
        values.push_back(6);
    if (r.quarter)
        values.push_back(kQuarter);
    if (r.eighth)
        values.push_back(kEighth);
    return values;
}

std::vector<int> GenerateBarRhythm(const TimeSignature &time, const RhythmChoice &rhythm, RandomSource &random,
                                   int endingWith)
{
    const int bar = time.barTicks();
    // The bar is filled up to the ending value, which is appended after the loop. In 4/4 ending
    // with a half note, 16 - 8 leaves 8 ticks to fill.
    const int fill = std::clamp(bar - endingWith, 0, bar);
    std::vector<int> values;
    int position = 0;
    while (position < fill) {
        const int left = fill - position;
        const std::vector<std::vector<int>> groups = groupsAt(time, rhythm, position, left);
        if (groups.empty()) {
            values.push_back(fallbackValue(left));
        } else {
            // Shorter groups are a little likelier, so that values mix.
            std::vector<int> weights;
            // A single value weighs 2, a pair 3 and three eighths 4.
            for (const std::vector<int> &g : groups)
                weights.push_back(int(g.size()) + 1);
            const std::vector<int> &g = groups[std::size_t(pick(random, weights))];
            values.insert(values.end(), g.begin(), g.end());
        }
        // Each round adds at least one tick and no more than was left, so the loop ends exactly at
        // fill.
        position = 0;
        for (int v : values)
            position += v;
    }
    if (endingWith > 0 && endingWith <= bar)
        values.push_back(endingWith);
    return values;
}

SightLine GenerateSightLine(const SightSettings &settings, const NoteRange &givenRange, const KeySignature &key,
                            RandomSource &random)
{
    SightLine line;
    line.time = settings.time;
    line.key = key;
    line.bars = settings.bars == 2 ? 2 : 4;
    const RhythmChoice &r = settings.rhythm;

    // Rhythm, bar by bar; the last bar ends on the long note.
    const int last = finalValue(line.time, r);
    int start = 0;
    for (int b = 0; b < line.bars; ++b) {
        for (int v : GenerateBarRhythm(line.time, r, random, b == line.bars - 1 ? last : 0)) {
            SightEvent e;
            e.start = start;
            e.ticks = v;
            e.note = StaffNote{};
            line.events.push_back(e);
            start += v;
        }
    }
    auto &events = line.events;
    const int count = int(events.size());
    // Rests: never the first or the last, never two in a row.
    if (r.rests)
        for (int i = 1; i + 1 < count; ++i)
            if (!events[std::size_t(i - 1)].isRest() && random.uniform(1, 100) <= 15)
                events[std::size_t(i)].note.reset();
    // Ties: over a beat or a bar line, between two notes, not into the last one.
    if (r.ties)
        for (int i = 0; i + 2 < count; ++i) {
            SightEvent &e = events[std::size_t(i)];
            SightEvent &next = events[std::size_t(i + 1)];
            if (e.isRest() || next.isRest() || e.continuesTie || next.start % line.time.beatTicks() != 0)
                continue;
            if (random.uniform(1, 100) <= 12) {
                e.tiedToNext = true;
                next.continuesTie = true;
            }
        }

    // Pitches for the struck notes; a tie's end holds its note.
    NoteRange range = givenRange;
    if (range.empty())
        range = {StaffNote::of('C', 4).step, StaffNote::of('C', 5).step};
    const int tonicLetter = key.tonic(4).step % 7;
    const int target = targetStep(range, tonicLetter);
    int struck = 0;
    for (const SightEvent &e : events)
        struck += e.struck() ? 1 : 0;
    const std::vector<int> steps = melody(struck, range, tonicLetter, target, settings.largestInterval, random);
    int next = 0;
    std::optional<StaffNote> held;
    for (SightEvent &e : events) {
        if (e.isRest())
            continue;
        if (e.continuesTie && held) {
            e.note = held;
            continue;
        }
        const int step = steps[std::size_t(next++)];
        e.note = StaffNote{step, key.accidentalOf(step % 7)};
        held = e.note;
    }
    return line;
}

QString IntervalName(int interval)
{
    static const char *const kNames[] = {"二度", "三度", "四度", "五度", "六度", "七度", "八度"};
    // Intervals outside 2 to 8 take the nearest name; 5 gives index 3.
    return QString::fromUtf8(kNames[std::clamp(interval, 2, 8) - 2]);
}
