// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/accompaniment.h"

#include <algorithm>
#include <cmath>

namespace
{

// Turns the notes of a sight-reading line into timed MIDI messages. The notes come either from the
// line's own events or from chords worked out bar by bar; a plan trims and sorts them once, then
// gives them out on a beat grid or in milliseconds from a cue. Both ways scale the velocity first,
// leave out a note whose velocity comes to 0, and sort the messages last. Times stay in sixteenths
// until they are converted for a message.
ShortMessage NoteOn(const AccompanimentNote &n, int velocity)
{
    return {std::uint8_t(0x90 | (n.channel & 0x0F)), std::uint8_t(n.midi), std::uint8_t(velocity)};
}

ShortMessage NoteOff(const AccompanimentNote &n)
{
    return {std::uint8_t(0x80 | (n.channel & 0x0F)), std::uint8_t(n.midi), 0};
}

// In time order; at one time a note let go before one struck, so a note
// repeated on the same key sounds again.
void InOrder(std::vector<TimedMessage> &messages)
{
    std::stable_sort(messages.begin(), messages.end(), [](const TimedMessage &a, const TimedMessage &b) {
        if (a.at != b.at)
            return a.at < b.at;
        return a.message.kind() == 0x80 && b.message.kind() != 0x80;
    });
}

} // namespace

int AccompanimentVelocity(int velocity, int percent)
{
    if (percent <= 0 || velocity <= 0)
        return 0;
    // The lower bound of 1 keeps a quiet note audible, as a MIDI Note On with velocity 0 means
    // Note Off: velocity 40 at 1 % is 0.4, rounds to 0 and becomes 1. Percentages above 100 count
    // as 100.
    return std::clamp(int(std::lround(velocity * std::min(percent, 100) / 100.0)), 1, 127);
}

AccompanimentPlan::AccompanimentPlan(std::vector<AccompanimentNote> notes, double lineTicks) : lineTicks_(lineTicks)
{
    for (AccompanimentNote &n : notes) {
        // Notes starting outside the line or beyond the MIDI key range are dropped whole; one that
        // merely runs over the end is shortened. In a line of 32 ticks, a note at 28 lasting 8
        // keeps 4.
        if (n.start < 0 || n.start >= lineTicks || n.midi < 0 || n.midi > 127)
            continue;
        n.length = std::min(n.length, lineTicks - n.start);
        if (n.length > 0)
            notes_.push_back(n);
    }
    std::stable_sort(notes_.begin(), notes_.end(),
                     [](const AccompanimentNote &a, const AccompanimentNote &b) { return a.start < b.start; });
}

// `lineStartBeat` belongs to tick 0 even when playing starts later: with the line on beat 4 and 4
// ticks to the beat, tick 6 falls on beat 5.5.
std::vector<TimedMessage> AccompanimentPlan::onGrid(double fromTick, double lineStartBeat, double beatTicks,
                                                    int percent) const
{
    std::vector<TimedMessage> out;
    if (beatTicks <= 0)
        return out;
    const auto beatOf = [&](double tick) { return lineStartBeat + tick / beatTicks; };
    for (const AccompanimentNote &n : notes_) {
        const double end = n.start + n.length;
        const int velocity = AccompanimentVelocity(n.velocity, percent);
        if (end <= fromTick || velocity == 0)
            continue;
        out.push_back({beatOf(std::max(n.start, fromTick)), NoteOn(n, velocity)});
        out.push_back({beatOf(end), NoteOff(n)});
    }
    InOrder(out);
    return out;
}

// A note's release comes from the segment its end falls in, so successive calls have to meet edge
// to edge. With segments 0 to 4 and 4 to 8, a note at 2 lasting 4 is struck in the first and
// released in the second, 2 ticks after that one begins.
std::vector<TimedMessage> AccompanimentPlan::segment(double fromTick, double untilTick, double msPerTick, int percent,
                                                     bool strikeHeld) const
{
    std::vector<TimedMessage> out;
    const auto msOf = [&](double tick) { return (tick - fromTick) * msPerTick; };
    for (const AccompanimentNote &n : notes_) {
        const double end = n.start + n.length;
        const int velocity = AccompanimentVelocity(n.velocity, percent);
        if (velocity == 0)
            continue;
        const bool struckHere = n.start >= fromTick && n.start < untilTick;
        const bool heldInto = n.start < fromTick && end > fromTick;
        if (struckHere)
            out.push_back({msOf(n.start), NoteOn(n, velocity)});
        else if (heldInto && strikeHeld)
            out.push_back({0, NoteOn(n, velocity)});
        if (end > fromTick && end <= untilTick) // struck here or before
            out.push_back({msOf(end), NoteOff(n)});
    }
    InOrder(out);
    return out;
}

std::vector<AccompanimentNote> LineNotes(const SightLine &line, int channel)
{
    return SoundingNotes(line, channel, [](const SightEvent &e) { return e.asked; });
}

std::vector<AccompanimentNote> HarmonyChords(const SightLine &line, int channel)
{
    std::vector<AccompanimentNote> chords;
    const int bar = line.time.barTicks();
    // Only whole bars are counted, so a remainder at the end gets no chord, and a bar length of 0
    // is caught before it can divide.
    const int bars = bar > 0 ? line.ticks() / bar : 0;
    if (bars <= 0)
        return chords;
    // The tonic's pitch class: a fifth up for each sharp (C major's C is 0).
    const int tonic = ((line.key.fifths() * 7) % 12 + 12) % 12;
    // Pitch classes from 0 to 11. With one flat the tonic is -7 brought up to 5 (F), which makes
    // IV 10 (B flat) and V 0 (C).
    const int roots[] = {tonic, (tonic + 5) % 12, (tonic + 7) % 12}; // I, IV, V
    const auto inChord = [](int root, int pc) {
        // The interval above the root, wrapped upwards because the note's pitch class can be the
        // smaller number: D (2) over G (7) is -5, which becomes 7, the fifth.
        const int d = ((pc - root) % 12 + 12) % 12;
        return d == 0 || d == 4 || d == 7;
    };
    // 127 also serves as the mark for "no heads found", which ends the function below.
    int lowest = 127;
    for (const SightEvent &e : line.events)
        for (const StaffNote &h : e.heads())
            lowest = std::min(lowest, h.midi());
    if (lowest == 127)
        return chords;
    // The chord's root at or above this C: an octave or more under a melody
    // in the treble, the right hand's middle C over one in the bass.
    const int floorC = lowest >= 60 ? std::max(36, (lowest - 12) / 12 * 12) : 60;
    for (int b = 0; b < bars; ++b) {
        double weight[3] = {0, 0, 0};
        for (const SightEvent &e : line.events) {
            const double from = std::max(e.soundStart(), double(b * bar));
            const double to = std::min(e.soundStart() + e.soundTicks(), double((b + 1) * bar));
            if (to <= from)
                continue;
            for (const StaffNote &h : e.heads())
                for (int c = 0; c < 3; ++c)
                    if (inChord(roots[c], h.midi() % 12))
                        weight[c] += to - from;
        }
        int chosen = 0; // ties: I, then V, then IV
        // Index 2 is V and 1 is IV; the strict comparison below leaves an even score with the
        // chord already chosen.
        for (int c : {2, 1})
            if (weight[c] > weight[chosen])
                chosen = c;
        if (b == bars - 1)
            chosen = 0;
        // `floorC` is a multiple of 12, so adding a pitch class gives the key directly. If the
        // lowest note is 67, `floorC` is 48 and a G chord is 55, 59, 62.
        const int root = floorC + roots[chosen];
        for (int interval : {0, 4, 7})
            chords.push_back({double(b * bar), double(bar), root + interval, channel, 64});
    }
    return chords;
}

std::vector<AccompanimentNote> OtherHandNotes(const SightLine &line, int channel)
{
    // The opposite test to the one in LineNotes, so a sounding event goes to exactly one of the
    // two.
    return SoundingNotes(line, channel, [](const SightEvent &e) { return !e.asked; });
}
