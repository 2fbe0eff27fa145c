// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the program plays with the learner in 视奏练习: the rest of the
// score (the other hand, the other parts) or, for a generated line, simple
// chords of its harmony, and when each of its notes sounds. In 跟拍模式 the
// notes lie on the run's beat grid, the metronome's, so the synthesizer
// places them at exact frames with its clicks; in 等待模式 the line is
// played from wait to wait: up to the note the cursor waits on, then, when
// the right key comes, on to the next, a note sounding across a wait held
// rather than struck again.
//
// The plan is pure: it turns the line's notes into timed MIDI messages and
// the sound side (Accompanist) plays them.

#include "notes/midimessage.h"
#include "practice/sightline.h"

#include <optional>
#include <vector>

// A note played with the learner, on the line's clock in sixteenths
// (fractions for tuplets).
struct AccompanimentNote {
    double start = 0;
    double length = 0;
    int midi = 60;
    int channel = 1;
    int velocity = 80;
    bool operator==(const AccompanimentNote &) const = default;
};

// A message at a time: in beats of the run's grid (跟拍模式) or in ms from
// the moment it is handed over (等待模式).
struct TimedMessage {
    double at = 0;
    ShortMessage message;
    bool operator==(const TimedMessage &o) const
    {
        return at == o.at && message.status == o.message.status && message.data1 == o.message.data1 &&
               message.data2 == o.message.data2;
    }
};

// The sound side. The synthesizer keeps a list of what is to come and plays
// each message at its frame inside the audio stream.
class Accompanist
{
  public:
    virtual ~Accompanist() = default;
    // `channel` sounds with General MIDI `program` (from 0) from now on.
    virtual void setProgram(int channel, int program) = 0;
    // Beat b sounds where the metronome's click b of its last start does,
    // fractions of a beat between; added to what is to come.
    virtual void playOnGrid(std::vector<TimedMessage> messages) = 0;
    // `at` ms after the next block the output renders; added to what is to come.
    virtual void playNow(std::vector<TimedMessage> messages) = 0;
    // What is still to come is dropped and every note sounding is let go.
    virtual void silence() = 0;
};

// The channels the accompaniment plays on: the learner's keys sound on the
// first channel and the metronome's clicks on the tenth (percussion).
constexpr int kAccompanimentChannels[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};
constexpr int kMostAccompanimentChannels = int(std::size(kAccompanimentChannels));

// "伴奏音量": a note's velocity at `percent` of its own; 0 at 0 %.
int AccompanimentVelocity(int velocity, int percent);

// The notes of `line`'s sounding events (asked or not) for which `take`
// says yes, as they sound:
// a chord's heads together, a tied note once, for the summed length.
template <class Take> std::vector<AccompanimentNote> SoundingNotes(const SightLine &line, int channel, Take take);
// Every struck note of `line`: the learner's part played to them ("听一遍").
std::vector<AccompanimentNote> LineNotes(const SightLine &line, int channel);
// The notes of a two-hand line's hand not asked: what plays along with the
// hand practised.
std::vector<AccompanimentNote> OtherHandNotes(const SightLine &line, int channel);

// For a generated line on one staff: a chord of the key's I, IV or V held
// through each bar, the one whose notes the bar's melody sounds longest
// (I where that is even, then V), the last bar on I; an octave or more under
// a melody in the treble, from middle C up over one in the bass.
std::vector<AccompanimentNote> HarmonyChords(const SightLine &line, int channel);

class AccompanimentPlan
{
  public:
    AccompanimentPlan() = default;
    // `notes` on the line's clock; the line lasts `lineTicks` sixteenths.
    // Notes past its end are cut at it.
    AccompanimentPlan(std::vector<AccompanimentNote> notes, double lineTicks);

    bool empty() const { return notes_.empty(); }
    const std::vector<AccompanimentNote> &notes() const { return notes_; }

    // 跟拍模式: the line from `fromTick` on, its tick 0 on beat
    // `lineStartBeat` of the grid, `beatTicks` sixteenths to the beat. A
    // note struck before `fromTick` and sounding on is struck there again.
    std::vector<TimedMessage> onGrid(double fromTick, double lineStartBeat, double beatTicks, int percent) const;

    // 等待模式: the line from the wait at `fromTick` to the next, at
    // `untilTick`, in ms from when it is handed over. Notes starting in
    // [from, until) are struck; notes ending in (from, until] let go, those
    // ending at the next wait with it; a note sounding on past `untilTick`
    // is held until the part it ends in is played. `strikeHeld`: notes struck
    // before `fromTick` and sounding on are struck again (after a pause).
    std::vector<TimedMessage> segment(double fromTick, double untilTick, double msPerTick, int percent,
                                      bool strikeHeld = false) const;

  private:
    std::vector<AccompanimentNote> notes_;
    double lineTicks_ = 0;
};

template <class Take> std::vector<AccompanimentNote> SoundingNotes(const SightLine &line, int channel, Take take)
{
    std::vector<AccompanimentNote> notes;
    const auto &events = line.events;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const SightEvent &e = events[i];
        if (!e.sounds() || !take(e))
            continue;
        double length = e.soundTicks();
        // A tie holds on through the held ends after it, of the same voice.
        bool tied = e.tiedToNext;
        for (std::size_t j = i + 1; tied && j < events.size(); ++j) {
            const SightEvent &h = events[j];
            if (!h.continuesTie || h.voice != e.voice || h.staff != e.staff)
                continue;
            length = h.soundStart() + h.soundTicks() - e.soundStart();
            tied = h.tiedToNext;
        }
        for (const StaffNote &head : e.heads())
            notes.push_back({e.soundStart(), length, head.midi(), channel, 80});
    }
    return notes;
}
