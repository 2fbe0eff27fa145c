// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A line of music to sight-read: two or four bars in a time signature, notes
// and rests of several values, ties, in a key; and the generator that writes
// lines that sound like music. Durations count sixteenths: a quarter is 4, a
// dotted quarter 6, a whole 16.
//
// A generated line starts on a note of the tonic chord and ends on the tonic
// on the longest value its rhythm allows (a whole note at "入门"); it moves
// mostly by step, never leaps further than the largest interval allowed, and
// after a leap larger than a third it steps back the other way. Every bar adds up exactly to the time signature, and
// in each bar the values are grouped by the beat (two eighths fill a beat of
// 2/4, 3/4 or 4/4, three of them or a quarter and an eighth a beat of 6/8).

#include "practice/randomsource.h"
#include "practice/readingsettings.h"
#include "practice/staffnote.h"

#include <QString>

#include <optional>
#include <vector>

constexpr int kSixteenth = 1;
constexpr int kEighth = 2;
constexpr int kQuarter = 4;
constexpr int kHalf = 8;
constexpr int kWhole = 16;

struct TimeSignature {
    int beats = 4;
    int unit = 4; // 4: quarters, 8: eighths

    // The bar's length in sixteenths.
    int barTicks() const { return beats * kWhole / unit; }
    // The beat as it is counted and conducted: a dotted quarter in 6/8.
    int beatTicks() const { return compound() ? 3 * kWhole / unit : kWhole / unit; }
    int countedBeats() const { return barTicks() / beatTicks(); }
    bool compound() const { return unit == 8 && beats % 3 == 0; }
    QString text() const { return QStringLiteral("%1/%2").arg(beats).arg(unit); }
    bool operator==(const TimeSignature &) const = default;
};

// "拍号": the four the dialog offers.
const std::vector<TimeSignature> &OfferedTimeSignatures();

// "节奏": which values appear. Dotted values need the value they lengthen.
struct RhythmChoice {
    bool whole = true;
    bool half = true;
    bool quarter = false;
    bool eighth = false;
    bool dotted = false;
    bool rests = false;
    bool ties = false;
    bool operator==(const RhythmChoice &) const = default;
};

// "双手" "右手" "左手": which hands of a two-hand line are asked.
enum class SightHands { Both, Right, Left };

struct SightSettings {
    TimeSignature time;
    RhythmChoice rhythm;
    int largestInterval = 2; // "最大音程": 2 a second .. 8 an octave
    int tempo = 60;          // "速度": counted beats per minute, 40..160
    int bars = 4;            // 2 or 4
    // Where a generated line is written, kept when another level is chosen:
    // on the grand staff the hands asked, on one staff its clef ("高音谱号",
    // "低音谱号"; none: the main window's).
    SightHands hands = SightHands::Both;
    std::optional<Clef> clef;
    bool operator==(const SightSettings &) const = default;
};

// "入门" "初级" "中级" "高级".
enum class SightLevel { Entry, Elementary, Intermediate, Advanced };
SightSettings SightLevelSettings(SightLevel level);

// "二度" … "八度".
QString IntervalName(int interval);

constexpr int kSlowestTempo = 40;
constexpr int kFastestTempo = 160;

// One note, chord or rest of the line. A generated line has one event after
// another; a line from a score has several starting together where a chord
// spreads over both staves or voices meet, in order of their start.
struct SightEvent {
    std::optional<StaffNote> note; // none: a rest
    int start = 0;                 // from the line's start, in sixteenths
    int ticks = 0;                 // its written value
    bool tiedToNext = false;       // held on into the next event, which is not struck again
    bool continuesTie = false;     // the held end of a tie: nothing to play
    // A chord's other heads, on the same stem (lowest first).
    std::vector<StaffNote> more;
    // The staff it is written on; none: the line's clef, or on the grand
    // staff by its pitch.
    std::optional<Clef> staff;
    // The signs written before `note` and then `more`, as a score writes
    // them; empty: what the key signature asks for.
    std::vector<Sign> signs;
    // Beside `signs`: the sign written in parentheses (a courtesy accidental).
    std::vector<bool> parenthesised;
    // When it sounds, in sixteenths, where that is not a whole number
    // (tuplets); kUnsetStart and negative: at `start` for `ticks`. A grace
    // note at a line's start stands a little before it (-0.01).
    static constexpr double kUnsetStart = -1;
    double exactStart = kUnsetStart;
    double exactTicks = -1;
    // A grace note: written small just before the note it leads into, never
    // asked.
    bool grace = false;
    // In a tuplet of this many notes (3: a triplet); 0: none.
    int tuplet = 0;
    // The clef it is read in, as a score prints it at its time on its
    // staff; none: the line's clef of its staff (SightLine::clefs).
    std::optional<ClefShape> clef;
    // The clef of its staff changes to `clef` here, on a single staff or
    // either staff of the grand staff (a small clef stands before it; on a
    // single staff `staff` says which staff the new clef reads as).
    bool clefChange = false;
    // The written value where `ticks` cannot say it (a score's 32nds and
    // shorter, double dots): 1 whole, 2 half, 4 quarter … 128, with its
    // dots; 0: `ticks` says it.
    int value = 0;
    int dots = 0;
    // The voice on its staff (1 the first); two voices on one staff are
    // written with their own stems, up and down.
    int voice = 1;
    // A grace note written with a slash through its stem (an acciaccatura).
    bool graceSlash = false;
    // A rest filling its whole bar: a whole rest centred in the bar, in any
    // time signature.
    bool wholeBar = false;
    // Written and sounding, but not the learner's to play: the other hand of
    // a two-hand line when one hand is practised. Never asked, never named.
    bool asked = true;
    // A rest standing for this many empty bars (2 or more), written as one
    // bar with an H-bar rest and the number over it; 0: a rest of its own.
    int restBars = 0;
    // A line from a score that beams as the file does: the beam this note
    // is under (each beam of the file numbered from 1 in the line); 0: not
    // beamed. Unset in every event (`fileBeams` false): beamed by the beat.
    int fileBeam = 0;

    static SightEvent of(std::optional<StaffNote> note, int start, int ticks, bool tiedToNext = false,
                         bool continuesTie = false)
    {
        SightEvent e;
        e.note = note;
        e.start = start;
        e.ticks = ticks;
        e.tiedToNext = tiedToNext;
        e.continuesTie = continuesTie;
        return e;
    }

    bool isRest() const { return !note.has_value(); }
    bool struck() const { return sounds() && asked; }
    // Struck when the line is played, by the learner or not.
    bool sounds() const { return note && !continuesTie && !grace; }
    bool dotted() const { return ticks == 3 || ticks == 6 || ticks == 12; }
    double soundStart() const { return exactStart > kUnsetStart ? exactStart : double(start); }
    double soundTicks() const { return exactTicks >= 0 ? exactTicks : double(ticks); }
    // `note` and `more`, lowest first; empty for a rest.
    std::vector<StaffNote> heads() const;
};

// How a time signature is written: its figures, or the common-time C for
// 4/4 and the cut-time C for 2/2 where the score asks.
enum class TimeSymbol { Figures, Common, Cut };

struct SightLine {
    TimeSignature time;
    TimeSymbol timeSymbol = TimeSymbol::Figures;
    KeySignature key;
    int bars = 0;
    std::vector<SightEvent> events;
    // A line from a score: its length in sixteenths when it is not `bars`
    // full bars (a pickup), where its bar lines stand (from its start), and
    // the score's number of its first bar, shown at its start.
    int length = 0;
    std::vector<int> barLines;
    QString firstBar;
    // The clefs printed at the line's start: treble and bass unless a score
    // says otherwise (a viola's alto clef, two F clefs on the grand staff).
    StaffClefs clefs;
    bool fileBeams = false; // its events' `fileBeam` say the beams

    int ticks() const { return length > 0 ? length : bars * time.barTicks(); }
    // The clef `e` is read in on `staff`.
    ClefShape clefOf(const SightEvent &e, Clef staff) const { return e.clef ? *e.clef : clefs.of(staff); }
    // Whether a bar line stands `at` sixteenths from the start (not at the end).
    bool barLineAt(int at) const;
    // Where `at` stands in its bar as a full bar counts it (a pickup's notes
    // stand at the bar's end), and which bar of the line it is in.
    int inBar(int at) const;
    int barOf(int at) const;
    // The events that ask for a key, in order.
    std::vector<int> struckEvents() const;
};

// A line within `range` (white-key steps) in `key`. Falls back to fewer
// constraints, never to a crash, where the range is too narrow for them.
SightLine GenerateSightLine(const SightSettings &settings, const NoteRange &range, const KeySignature &key,
                            RandomSource &random);

// The values the bars of `time` are built from under `rhythm`, longest
// first, and the rhythms of one bar: lists of values adding up to the bar.
std::vector<int> AllowedValues(const RhythmChoice &rhythm, const TimeSignature &time);
std::vector<int> GenerateBarRhythm(const TimeSignature &time, const RhythmChoice &rhythm, RandomSource &random,
                                   int endingWith = 0);
