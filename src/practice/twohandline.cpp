// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/twohandline.h"

#include "practice/exercise.h"
#include "practice/sightnotation.h"
#include "practice/stafflayout.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace
{

const int kMiddleC = StaffNote::of('C', 4).step;

// The held values, longest first, that an accompaniment falls back on.
constexpr int kHeldValues[] = {16, 12, 8, 6, 4, 2};

int degreeOf(int step, const KeySignature &key)
{
    return ((step % 7) - key.tonic(4).step % 7 + 7) % 7;
}

// The melody's note sounding `at`, held or struck; none in a rest.
std::optional<int> soundingStep(const SightLine &line, int at)
{
    for (const SightEvent &e : line.events)
        if (e.start <= at && at < e.start + e.ticks)
            return e.note ? std::optional<int>(e.note->step) : std::nullopt;
    return std::nullopt;
}

// How likely each chord is chosen where more than one fits, and the bar
// before the last's lean to V.
struct ChordWeight {
    int root;
    int weight;
    int beforeLast;
};
constexpr ChordWeight kChords[] = {
    {kTonicChord, 4, 1},
    {kSubdominantChord, 3, 1},
    {kDominantChord, 3, 8},
};

// A chord holding every one of `steps` (none: any chord), weighted.
std::optional<int> chooseChord(const std::vector<int> &steps, const KeySignature &key, bool beforeLast,
                               RandomSource &random)
{
    std::vector<int> roots, weights;
    int total = 0;
    for (const ChordWeight &c : kChords) {
        const bool fits = std::all_of(steps.begin(), steps.end(), [&](int s) { return InChord(s, c.root, key); });
        if (!fits)
            continue;
        roots.push_back(c.root);
        weights.push_back(beforeLast ? c.beforeLast : c.weight);
        total += weights.back();
    }
    if (roots.empty())
        return std::nullopt;
    int r = random.uniform(1, total);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        r -= weights[i];
        if (r <= 0)
            return roots[i];
    }
    return roots.back();
}

// The harmony of bar `bar`, from `from` to `to` (the bar or the part before
// the line's last note): one chord holding its strong beats, or two parted
// at the half bar.
void harmonyOfBar(const SightLine &melody, int barStart, int to, bool beforeLast, const KeySignature &key,
                  RandomSource &random, std::vector<SightHarmony> &harmony)
{
    std::vector<std::pair<int, std::optional<int>>> strong; // offset, step
    for (int p : StrongPoints(melody.time))
        if (barStart + p < to)
            strong.push_back({p, soundingStep(melody, barStart + p)});
    std::vector<int> all;
    for (const auto &[p, step] : strong)
        if (step)
            all.push_back(*step);
    if (const std::optional<int> root = chooseChord(all, key, beforeLast, random)) {
        harmony.push_back({barStart, to - barStart, *root});
        return;
    }
    // No chord holds both: the first beat's, then the half bar's. Every
    // note of the key is in one of I, IV and V, so each part has one.
    if (strong.size() < 2) {
        harmony.push_back({barStart, to - barStart, kTonicChord});
        return;
    }
    const int half = strong[1].first;
    std::vector<int> first, second;
    if (strong[0].second)
        first.push_back(*strong[0].second);
    if (strong[1].second)
        second.push_back(*strong[1].second);
    harmony.push_back({barStart, half, chooseChord(first, key, false, random).value_or(kTonicChord)});
    harmony.push_back(
        {barStart + half, to - barStart - half, chooseChord(second, key, beforeLast, random).value_or(kTonicChord)});
}

std::vector<SightHarmony> harmonyOf(const SightLine &melody, const KeySignature &key, RandomSource &random)
{
    std::vector<SightHarmony> harmony;
    const int bar = melody.time.barTicks();
    const SightEvent *last = nullptr;
    for (const SightEvent &e : melody.events)
        if (e.note)
            last = &e;
    for (int b = 0; b < melody.bars; ++b) {
        const int start = b * bar;
        if (b + 1 < melody.bars) {
            harmonyOfBar(melody, start, start + bar, b + 2 == melody.bars, key, random, harmony);
            continue;
        }
        // The last bar: I from the last note on (the melody ends on the
        // tonic), what fits before it.
        const int finalStart = last && last->start >= start ? last->start : start;
        if (finalStart > start)
            harmonyOfBar(melody, start, finalStart, true, key, random, harmony);
        int root = kTonicChord;
        if (last && !InChord(last->note->step, kTonicChord, key))
            root = chooseChord({last->note->step}, key, false, random).value_or(kTonicChord);
        harmony.push_back({finalStart, start + bar - finalStart, root});
    }
    return harmony;
}

// The step of `degree` in `range` nearest `near`; none when the range has none.
std::optional<int> nearestOf(int degree, const NoteRange &range, int near, const KeySignature &key)
{
    std::optional<int> best;
    for (int s = range.lowest; s <= range.highest; ++s)
        if (degreeOf(s, key) == degree && (!best || std::abs(s - near) < std::abs(*best - near)))
            best = s;
    return best;
}

// The values a held stretch of `ticks` is written in: the longest the
// rhythm allows first, else the longest that fits.
std::vector<int> heldValues(int ticks, const TimeSignature &time, const RhythmChoice &rhythm)
{
    const std::vector<int> allowed = AllowedValues(rhythm, time);
    std::vector<int> values;
    int left = ticks;
    while (left > 0) {
        int v = 0;
        for (int a : allowed)
            if (a <= left) {
                v = a;
                break;
            }
        if (v == 0)
            for (int h : kHeldValues)
                if (h <= left && (!time.compound() || h % 6 == 0 || h < 6)) {
                    v = h;
                    break;
                }
        if (v == 0)
            v = left;
        values.push_back(v);
        left -= v;
    }
    return values;
}

SightEvent leftNote(int step, int start, int ticks, const KeySignature &key)
{
    SightEvent e = SightEvent::of(StaffNote{step, key.accidentalOf(step % 7)}, start, ticks);
    e.staff = Clef::Bass;
    return e;
}

// Three neighbouring notes of the chord on `root` in `range`, lowest first:
// root position where it fits, else an inversion (F A C can stand as C F A
// under middle C); of those the one nearest `near`. None in a range
// narrower than a fifth.
std::optional<std::array<int, 3>> brokenChord(int root, const NoteRange &range, int near, const KeySignature &key)
{
    std::vector<int> tones;
    for (int s = range.lowest; s <= range.highest; ++s)
        if (InChord(s, root, key))
            tones.push_back(s);
    std::optional<std::array<int, 3>> best;
    const auto distance = [&](const std::array<int, 3> &c) { return std::abs(c[0] - near); };
    for (std::size_t i = 0; i + 2 < tones.size(); ++i) {
        const std::array<int, 3> c{tones[i], tones[i + 1], tones[i + 2]};
        const bool rootPosition = degreeOf(c[0], key) == root;
        const bool bestRoot = best && degreeOf((*best)[0], key) == root;
        if (!best || (rootPosition && !bestRoot) || (rootPosition == bestRoot && distance(c) < distance(*best)))
            best = c;
    }
    return best;
}

// Which of the three: lowest, highest, middle, highest (root, fifth, third,
// fifth) in simple time; lowest to highest to each beat of 6/8.
std::size_t brokenTone(int eighth, bool compound)
{
    if (compound)
        return std::size_t(eighth % 3);
    if (eighth % 2 == 1)
        return 2;
    return eighth / 2 % 2 == 0 ? 0 : 1;
}

std::vector<SightEvent> accompaniment(const std::vector<SightHarmony> &harmony, const SightSettings &settings,
                                      LeftHand style, const NoteRange &range, const KeySignature &key,
                                      RandomSource &random)
{
    std::vector<SightEvent> events;
    const TimeSignature &time = settings.time;
    // Quarters do not divide a beat of 6/8: held there instead.
    const int brokenValue = style == LeftHand::BrokenEighths                        ? kEighth
                            : style == LeftHand::BrokenQuarters && !time.compound() ? kQuarter
                                                                                    : 0;
    const bool broken = brokenValue > 0;
    // Near the top of the left hand's range, as a bass line under a melody sits.
    int near = range.highest - 4;
    for (std::size_t h = 0; h < harmony.size(); ++h) {
        const SightHarmony &chord = harmony[h];
        const bool last = h + 1 == harmony.size();
        const int fifth = (chord.root + 4) % 7;
        if (last) // the ending's root where the line began, not an octave under it
            near = range.highest - 4;
        if (broken && !last && chord.ticks % brokenValue == 0) {
            if (const std::optional<std::array<int, 3>> tones = brokenChord(chord.root, range, near, key)) {
                for (int k = 0; k * brokenValue < chord.ticks; ++k)
                    events.push_back(leftNote((*tones)[brokenTone(k, time.compound())], chord.start + k * brokenValue,
                                              brokenValue, key));
                near = (*tones)[0];
                continue;
            }
        }
        // Held: the root, then the fifth where the chord lasts two values
        // (two halves of a 4/4 bar now and then); the last chord on its root.
        std::vector<int> values = heldValues(chord.ticks, time, settings.rhythm);
        if (!last && values.size() == 1 && values[0] == kWhole && random.uniform(1, 100) <= 40)
            values = {kHalf, kHalf};
        int at = chord.start;
        for (std::size_t v = 0; v < values.size(); ++v) {
            const bool onRoot = last || v % 2 == 0;
            std::optional<int> step = nearestOf(onRoot ? chord.root : fifth, range, near, key);
            if (!step)
                step = nearestOf(onRoot ? fifth : chord.root, range, near, key);
            if (!step)
                step = nearestOf((chord.root + 2) % 7, range, near, key);
            if (step) {
                events.push_back(leftNote(*step, at, values[v], key));
                near = *step;
            } else {
                SightEvent rest = SightEvent::of(std::nullopt, at, values[v]);
                rest.staff = Clef::Bass;
                events.push_back(rest);
            }
            at += values[v];
        }
    }
    return events;
}

} // namespace

QString SightHandsName(SightHands hands)
{
    switch (hands) {
    case SightHands::Right:
        return QStringLiteral("右手");
    case SightHands::Left:
        return QStringLiteral("左手");
    case SightHands::Both:
        break;
    }
    return QStringLiteral("双手");
}

bool InChord(int step, int root, const KeySignature &key)
{
    const int d = (degreeOf(step, key) - root + 7) % 7;
    return d == 0 || d == 2 || d == 4;
}

std::vector<int> StrongPoints(const TimeSignature &time)
{
    const bool halves = (!time.compound() && time.countedBeats() == 4) || (time.compound() && time.countedBeats() == 2);
    if (halves)
        return {0, time.barTicks() / 2};
    return {0};
}

HandRanges TwoHandRanges(const ReadingSettings &reading)
{
    const auto capped = [](NoteRange r, bool right) {
        if (right)
            r.lowest = std::max(r.lowest, kMiddleC);
        else
            r.highest = std::min(r.highest, kMiddleC - 1);
        return r;
    };
    HandRanges h{capped(RangeOnStaff(reading, Clef::Treble).range, true),
                 capped(RangeOnStaff(reading, Clef::Bass).range, false)};
    if (h.right.empty())
        h.right = capped(PresetRange(RangePreset::Intermediate, Clef::Treble), true);
    if (h.left.empty())
        h.left = capped(PresetRange(RangePreset::Intermediate, Clef::Bass), false);
    // At least an octave, so that every chord has its root there (入门's
    // F3–B3 would end on the fifth of I): down from its top.
    h.left.lowest = std::max(KeyboardRange().lowest, std::min(h.left.lowest, h.left.highest - 6));
    return h;
}

LeftHand LeftHandFor(const RhythmChoice &rhythm)
{
    return rhythm.eighth ? LeftHand::BrokenEighths : LeftHand::Held;
}

TwoHandLine GenerateTwoHandLine(const SightSettings &settings, const HandRanges &ranges, const KeySignature &key,
                                SightHands asked, RandomSource &random)
{
    return GenerateTwoHandLine(settings, ranges, key, asked, LeftHandFor(settings.rhythm), random);
}

TwoHandLine GenerateTwoHandLine(const SightSettings &settings, const HandRanges &ranges, const KeySignature &key,
                                SightHands asked, LeftHand leftHand, RandomSource &random)
{
    TwoHandLine out;
    out.line = GenerateSightLine(settings, ranges.right, key, random);
    for (SightEvent &e : out.line.events) {
        e.staff = Clef::Treble;
        e.asked = asked != SightHands::Left;
    }
    out.harmony = harmonyOf(out.line, key, random);
    for (SightEvent &e : accompaniment(out.harmony, settings, leftHand, ranges.left, key, random)) {
        e.asked = asked != SightHands::Right;
        out.line.events.push_back(e);
    }
    // In order of their start, the right hand's first where both start together.
    std::stable_sort(out.line.events.begin(), out.line.events.end(),
                     [](const SightEvent &a, const SightEvent &b) { return a.start < b.start; });
    return out;
}

bool LineFitsStaff(const SightLine &line, const Question &where, bool names, double width)
{
    // Prepared as the window prepares a generated line: room for its own
    // notes with middle C.
    ExerciseSettings staff;
    staff.clef = where.clef;
    staff.reading.staff = where.grandStaff ? StaffChoice::Grand : StaffChoice::MainWindowClef;
    staff.reading.key = where.key;
    int lowest = kMiddleC, highest = kMiddleC;
    for (const SightEvent &e : line.events)
        for (const StaffNote &h : e.heads())
            lowest = std::min(lowest, h.step), highest = std::max(highest, h.step);
    staff.reading.range = RangePreset::Custom;
    staff.reading.custom = {lowest, highest};
    // A line too crowded for the width is drawn smaller (FitLineWidth); it
    // fits when it is drawn no smaller than the panel's height alone asks,
    // as it is on a staff wide enough for anything.
    const auto spaceAt = [&](double w, bool &inside) {
        StaffLayout layout;
        layout.prepare(staff);
        layout.setWidth(w);
        const SightNotation n = FitSightLine(layout, line, where, names);
        inside = std::all_of(n.glyphs.begin(), n.glyphs.end(),
                             [&](const SightGlyph &g) { return g.centre.x() < n.finalBarX; });
        return layout.space();
    };
    bool inside = false, roomy = false;
    const double space = spaceAt(width, inside);
    const double unhindered = spaceAt(100 * width, roomy);
    return inside && space >= unhindered - 1e-6;
}
