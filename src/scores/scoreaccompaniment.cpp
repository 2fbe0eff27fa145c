// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/scoreaccompaniment.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace
{

// Works out what sounds around the learner's own part. AccompanimentVoices lists the voices with
// their channels; ScoreAccompaniment then takes that list, with some voices perhaps turned off,
// and turns the score's notes in a range of bars into accompaniment notes. Score ticks become
// sixteenths counted from the first bar's start, 2520 ticks to each, so a quarter note is 4.
constexpr double kSixteenthTicks = double(kTicksPerQuarter) / 4;

} // namespace

std::vector<AccompanimentVoice> AccompanimentVoices(const Score &score, const ScorePassage &passage)
{
    std::vector<AccompanimentVoice> voices;
    // Reads the list's size before the new voice joins it, so the first voice gets the first
    // channel; once the channels run out they are shared from the first again.
    const auto channel = [&voices] { return kAccompanimentChannels[voices.size() % kMostAccompanimentChannels]; };
    for (int p = 0; p < int(score.parts.size()); ++p) {
        const ScorePart &part = score.parts[std::size_t(p)];
        if (p != passage.part) {
            voices.push_back({p, 0, part.name, part.program, channel(), true});
        } else if (part.staves >= 2 && passage.hands != ScoreHands::Both) {
            // The voice is the hand the learner does not play: a learner on the left hand hears
            // staff 1.
            const bool right = passage.hands == ScoreHands::Left;
            voices.push_back({p, right ? 1 : 2, HandsName(right ? ScoreHands::Right : ScoreHands::Left), part.program,
                              channel(), true});
        }
    }
    return voices;
}

std::vector<AccompanimentNote> ScoreAccompaniment(const Score &score, const ScorePassage &passage,
                                                  const std::vector<AccompanimentVoice> &voices, int firstBar,
                                                  int lastBar)
{
    std::vector<AccompanimentNote> notes;
    if (passage.part < 0 || passage.part >= int(score.parts.size()))
        return notes;
    const auto &bars = score.parts[std::size_t(passage.part)].measures;
    if (bars.empty())
        return notes;
    firstBar = std::clamp(firstBar, 0, int(bars.size()) - 1);
    // Clamped against the corrected firstBar, so the range holds at least one bar and never runs
    // backwards.
    lastBar = std::clamp(lastBar, firstBar, int(bars.size()) - 1);
    const std::int64_t from = bars[std::size_t(firstBar)].start;
    const std::int64_t to = bars[std::size_t(lastBar)].start + bars[std::size_t(lastBar)].length;
    for (const AccompanimentVoice &v : voices) {
        if (!v.on || v.part < 0 || v.part >= int(score.parts.size()))
            continue;
        const ScorePart &part = score.parts[std::size_t(v.part)];
        std::vector<bool> read(part.notes.size(), true);
        if (v.staff != 0)
            read = NotesReadIn(part, v.staff == 1 ? ScoreHands::Right : ScoreHands::Left);
        // A tie's held ends lengthen the note struck before them, in the
        // same voice and on the same key; notes still held wait here.
        std::map<std::tuple<int, int>, std::size_t> held; // voice, key: index into `notes`
        for (std::size_t i = 0; i < part.notes.size(); ++i) {
            const ScoreNote &n = part.notes[i];
            // `printed` is not asked here, so a note hidden on the page still sounds.
            if (!read[i] || !n.pitch || n.grace || n.length <= 0)
                continue;
            const int midi = n.pitch->midi();
            const auto key = std::make_tuple(n.voice, midi);
            const std::int64_t end = n.start + n.length;
            if (n.tieStop) {
                if (const auto it = held.find(key); it != held.end()) {
                    AccompanimentNote &a = notes[it->second];
                    // The length is measured again from the line's start. A quarter struck at 12
                    // and tied to one ending at tick 50400, with `from` 0, becomes 50400 / 2520 -
                    // 12 = 8; a bar range ending at 40320 would leave it at 4.
                    a.length = std::max(a.length, (std::min(end, to) - from) / kSixteenthTicks - a.start);
                    // A middle link of a tie both stops and starts, so it stays in the map for the
                    // next link to lengthen.
                    if (!n.tieStart)
                        held.erase(it);
                    continue;
                }
                // The tie began before the line: its held end is struck here.
            }
            // A note begun before the range is dropped even if it rings into it, and is not put in
            // `held`.
            if (n.start < from || n.start >= to)
                continue;
            notes.push_back({(n.start - from) / kSixteenthTicks, (std::min(end, to) - n.start) / kSixteenthTicks, midi,
                             v.channel, 80});
            // A later strike on the same voice and key replaces the entry, or removes it when
            // untied, so a tie's end cannot lengthen an older note.
            if (n.tieStart)
                held[key] = notes.size() - 1;
            else
                held.erase(key);
        }
    }
    return notes;
}
