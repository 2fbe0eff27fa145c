// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A piece of music as read from a score file: its title, its parts, and for
// each part its bars and every note and rest in time. Times count ticks of
// kTicksPerQuarter to the quarter note, enough for any value down to the
// 128th and for triplets, quintuplets and septuplets to come out exact.
//
// A note's pitch is the written one (what the learner reads and plays); its
// start and length are when it sounds, tuplets included; its written value
// is what its head, flags and dots show.

#include "notes/keysignature.h"
#include "practice/sightline.h"
#include "practice/staffnote.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

constexpr std::int64_t kTicksPerQuarter = 10080; // 2^5 * 3^2 * 5 * 7

// The sign written before a note, as the file writes it.
enum class WrittenAccidental { None, Sharp, Flat, Natural, DoubleSharp, DoubleFlat };

struct ScoreNote {
    std::optional<StaffNote> pitch; // none: a rest
    std::int64_t start = 0;         // from the piece's start
    std::int64_t length = 0;        // as it sounds; 0 for a grace note
    int staff = 1;                  // 1 the upper staff of a part, 2 the lower
    int voice = 1;
    int measure = 0; // index into the part's measures
    // The written value: 1 whole, 2 half, 4 quarter, 8 eighth … 128; 0 when
    // the file does not say (a whole-bar rest).
    int type = 0;
    int dots = 0;
    bool chord = false; // struck with the note before it
    bool grace = false; // shown small, not asked
    bool tieStart = false;
    bool tieStop = false;
    bool wholeBarRest = false;
    // print-object="no": it takes its time, but nothing is written (a
    // tremolo's playback, a hidden voice's rests) and nothing is asked.
    bool printed = true;
    bool graceSlash = false; // a grace note with a slash (an acciaccatura)
    WrittenAccidental accidental = WrittenAccidental::None;
    // The sign in parentheses: a courtesy accidental (parentheses="yes", or
    // cautionary="yes" unless parentheses="no").
    bool accidentalParenthesised = false;
    // Tuplet: `actual` notes in the time of `normal`.
    int tupletActual = 1;
    int tupletNormal = 1;
    // The file's outer beam at this note (<beam number="1">).
    enum class Beam { None, Begin, Continue, End };
    Beam beam = Beam::None;

    bool rest() const { return !pitch.has_value(); }
    // Struck: a pitched, printed note, not a grace note, not the held end
    // of a tie.
    bool struck() const { return pitch && printed && !grace && !tieStop; }
};

struct ClefChange {
    std::int64_t at = 0;
    int staff = 1;
    Clef clef = Clef::Treble; // the staff it reads as on its own (StaffOfClef)
    ClefShape shape = kTrebleClef;
};

struct ScoreMeasure {
    QString number;          // as printed: "1", "12", "0" for some pickups, "12a"
    std::int64_t start = 0;  // from the piece's start
    std::int64_t length = 0; // as played: a pickup is shorter than its time signature
    TimeSignature time;      // in force in this bar
    KeySignature key;        // in force in this bar
    bool pickup = false;     // the first bar, shorter than its time signature
    // The file writes a multi-bar rest of this many bars from here
    // (<multiple-rest>); 0: none.
    int multipleRest = 0;
    TimeSymbol timeSymbol = TimeSymbol::Figures; // <time symbol="common|cut">

    // The length the time signature gives a full bar.
    std::int64_t fullLength() const { return std::int64_t(time.beats) * 4 * kTicksPerQuarter / time.unit; }
};

struct ScorePart {
    QString id;
    QString name;   // "Piano", or "声部 2" when the file names none
    int staves = 1; // 2: a keyboard part on the grand staff
    // The General MIDI program it sounds with, from 0 (the piano): the
    // file's <midi-program>, else its instrument's name, else the piano.
    int program = 0;
    std::vector<ScoreMeasure> measures;
    std::vector<ScoreNote> notes;  // in order of start, then staff, then as written
    std::vector<ClefChange> clefs; // in order of time; each staff's clef at 0 first
    // What the file writes in this part that the staff does not draw yet,
    // by element name ("slur", "dynamics", "octave-shift" …): the corpus
    // check counts it.
    std::map<QString, int> notDrawn;

    // The clef of `staff` at `at`: the staff it reads as, and as printed.
    Clef clefAt(int staff, std::int64_t at) const;
    ClefShape clefShapeAt(int staff, std::int64_t at) const;
    int struckNotes() const;
};

// The General MIDI program (from 0) of an instrument named in a score
// (<instrument-name>, in English or Chinese as notation programs write it);
// 0, the piano, for a name not known.
int ProgramOfInstrument(const QString &name);

struct Score {
    QString title;                // the work's or movement's title, else the file's name
    QString composer;             // the file's first creator of type "composer"; empty: none
    std::vector<ScorePart> parts; // only parts with notes to play
    // The first tempo mark, in quarter notes per minute; none: the setting.
    std::optional<double> tempo;
};

// Reading a score either gives a score or a sentence saying why not.
struct ScoreLoad {
    std::optional<Score> score;
    QString error;
};
