// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playing a sight-reading line, without a window: which note is next, what a
// key does, and how each note is judged.
//
// In "等待模式" the cursor waits on the next note: the right key moves it on,
// a wrong key is counted and the cursor stays. In "跟拍模式" the line runs in
// time after a bar counted in: each note takes the first key struck from
// halfway after the note before it until its deadline, is judged for pitch
// and for timing against the beat as heard (the click's time plus the
// output's delay), and is missed when its deadline passes unplayed.
//
// Reading ahead ("提前遮住"): with a span of k, each note is hidden from the
// moment it is k notes ahead of the cursor until it is played.

#include "practice/sightline.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

enum class SightMode { Wait, Follow };

class SightSession;

enum class Timing { Early, OnTime, Late };

// "准": within an eighth of the counted beat of the beat, at least 40 ms and
// at most 100 ms either side.
int OnTimeWindowMs(int tempo);
Timing JudgeTiming(std::int64_t offsetMs, int windowMs);

// The reading-ahead span after a line: one note more after a line at least
// 90 % right, one fewer after one below 70 %, between 0 and 4.
constexpr int kMostReadAhead = 4;
int NextReadAhead(int span, double accuracy);

// A wrong key and the event of the chord it was taken for: of the keys the
// chord still waited for, the nearest to it (in a two-handed chord, a wrong
// key a step from the bass note is the bass note's, not the treble's).
struct SightWrongKey {
    int midi = 0;
    int event = 0;
    int asked = 0; // the key that event asks
    bool operator==(const SightWrongKey &) const = default;
};

// One thing to play: a note, or a chord of every note struck together (on
// both staves, in every voice), answered by all its keys.
struct SightNote {
    int event = 0;                 // index into the line's events: the first struck here
    std::vector<int> events;       // every event struck here
    std::vector<int> keys;         // the MIDI notes it asks, lowest first
    std::vector<int> playedKeys;   // those struck so far
    std::int64_t dueMs = 0;        // from the first beat of the line
    std::int64_t deadlineMs = 0;   // 跟拍模式: missed when unplayed by then
    std::optional<int> playedMidi; // the key that answered it
    bool right = false;
    bool missed = false;
    int wrongKeys = 0;                    // wrong keys struck at it (跟拍模式: at most the one that decided it)
    std::vector<int> wrongMidis;          // 等待模式: those keys, in order
    std::vector<SightWrongKey> wrong;     // every wrong key, in order, with the event it was taken for
    std::int64_t answeredAtMs = 0;        // when its key came, on the caller's clock
    std::optional<std::int64_t> offsetMs; // 跟拍模式: against the heard beat, + late
    std::optional<Timing> timing;

    bool decided() const { return right || missed || playedMidi.has_value(); }
};

struct SightFigures {
    int notes = 0;
    int right = 0;
    int onTime = 0; // 跟拍模式
    int early = 0;  // 跟拍模式: right, before the window of 准
    int late = 0;   // 跟拍模式: right, after it
    int missed = 0; // 跟拍模式: let pass
    int wrongKeys = 0;
    double accuracy() const { return notes ? double(right) / notes : 0.0; }
};

// Where a note stands in its bar, as a learner counts: "第2拍", "第2拍后半",
// "第1拍第3个八分音符" (6/8), "第3拍第2个十六分音符".
QString PlaceInBar(const TimeSignature &time, int start);

// A run of lines: the notes and the places in the bar missed most often
// (not played right, missed, or found only after wrong keys).
class SightRunSummary
{
  public:
    struct Count {
        QString what; // "F♯4", "第2拍后半"
        int missed = 0;
        int played = 0;
    };

    void add(const SightSession &line);
    int lines() const { return lines_; }
    int notes() const { return notes_; }
    int right() const { return right_; }
    int onTime() const { return onTime_; }
    // The largest reading-ahead span of a line played, and its seconds.
    int furthestReadAhead() const { return furthestReadAhead_; }
    double furthestReadAheadSeconds() const { return furthestReadAheadSeconds_; }
    // Most missed first, at most `count`, only those missed at least once;
    // equal counts keep the order in which they were first played.
    std::vector<Count> mostMissedNotes(int count) const;
    std::vector<Count> mostMissedPlaces(int count) const;

  private:
    static std::vector<Count> top(const std::vector<Count> &all, int count);
    static Count &entry(std::vector<Count> &all, const QString &what);

    int lines_ = 0;
    int notes_ = 0;
    int right_ = 0;
    int onTime_ = 0;
    int furthestReadAhead_ = 0;
    double furthestReadAheadSeconds_ = 0.0;
    std::vector<Count> byNote_;
    std::vector<Count> byPlace_;
};

class SightSession
{
  public:
    // `latencyMs`: from a click's sample to the learner's ear (跟拍模式).
    SightSession(SightLine line, SightMode mode, int tempo, int readAhead = 0, int latencyMs = 0);

    enum class Outcome { Right, Wrong, Ignored };
    // A key struck at `atMs` from the first beat of the line (跟拍模式; the
    // count-in is before 0), or any time (等待模式).
    Outcome press(int midi, std::int64_t atMs = 0);
    // 跟拍模式: notes whose deadline is before `nowMs` are missed.
    void advanceTo(std::int64_t nowMs);

    const SightLine &line() const { return line_; }
    SightMode mode() const { return mode_; }
    int tempo() const { return tempo_; }
    const std::vector<SightNote> &notes() const { return notes_; }
    // The next note to play (index into notes()); notes().size() when done.
    int cursor() const { return cursor_; }
    bool finished() const { return cursor_ >= int(notes_.size()); }
    // Whether the note is hidden now: reading ahead, or already played when
    // `hidePlayed` ("遮住已弹的音").
    bool hidden(int note, bool hidePlayed = false) const;
    int readAhead() const { return readAhead_; }
    // "提前遮住" changed in the middle of the line: the notes ahead of the
    // cursor are hidden by the new span from now on.
    void setReadAhead(int span) { readAhead_ = std::clamp(span, 0, kMostReadAhead); }
    // The span in seconds at this tempo: the values of the `readAhead` notes
    // from the cursor, on average over the line.
    double readAheadSeconds() const;

    // Milliseconds of one sixteenth, of the counted beat, and of the bar
    // counted in before the line.
    double msPerTick() const;
    std::int64_t beatMs() const;
    std::int64_t countInMs() const;
    std::int64_t lineMs() const;
    SightFigures figures() const;
    // Whether the note counts as read right: the right key, in 等待模式
    // without a wrong key before it.
    bool readRight(int note) const;
    // Right notes per minute of the line as written at this tempo.
    double notesPerMinute() const;

  private:
    void moveOn();
    SightWrongKey takenFor(const SightNote &n, int midi) const;

    SightLine line_;
    SightMode mode_;
    int tempo_;
    int readAhead_;
    int latencyMs_;
    std::vector<SightNote> notes_;
    int cursor_ = 0;
};
