// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A passage of a score cut into lines to sight-read: the bars chosen, of the
// part and hands chosen, one to four bars to a line by what fits (one only
// where two would crowd it), a new line wherever the time signature or the
// key changes. Each staff shows the clefs
// the file writes (any G, F or C clef, the octave clefs); a change of clef,
// on a single staff or either staff of the grand staff, is written where it
// comes with a small clef. Each line keeps the score's own number of its
// first bar.
//
// For one hand of a keyboard part, a voice is read with the hand of its
// own staff (where its first note is written), also where it crosses to
// the other staff. Each voice keeps its own events: notes of one voice starting together
// are one chord on one stem, notes of two voices starting together stand
// in one column with their own stems and values (and are answered
// together); every rest the file prints is written in its voice. Notes and
// rests the file does not print (print-object="no") are left out. Grace
// notes are written small before their note and never asked.

#include "practice/sightnotation.h"
#include "practice/stafflayout.h"
#include "scores/score.h"

#include <QString>

#include <vector>

// "右手" "左手" "两手": for a part on two staves, which to read.
enum class ScoreHands { Right, Left, Both };
QString HandsName(ScoreHands hands);

struct ScorePassage {
    int part = 0;
    ScoreHands hands = ScoreHands::Both;
    int fromBar = 0; // indexes into the part's measures, both included
    int toBar = -1;  // -1: to the end
};

struct ScoreLine {
    SightLine line;
    Clef clef = Clef::Treble; // a single staff's clef
    bool grandStaff = false;
    int firstBar = 0; // indexes into the part's measures, both included
    int lastBar = 0;
};

// How much a line holds, in spaces: the sight-reading staff's line after a
// key signature of three signs at its widest spacing (18 px to the space on
// a 900-px staff), holding what four bars of quarters need: their heads'
// fixed room (28 spaces) and at least 0.55 spaces for each share of room.
constexpr double kScoreLineRoom = 40.0;

std::vector<ScoreLine> ScoreLines(const ScorePart &part, const ScorePassage &passage, double room = kScoreLineRoom);
// For each of the part's notes, whether `hands` reads it (by its voice's
// own staff for one hand, as the lines are cut).
std::vector<bool> NotesReadIn(const ScorePart &part, ScoreHands hands);

// A line laid out as 视奏练习 shows it, without a widget: its own staff or
// the grand staff, its key, room for its notes, `width` wide (the
// sight-reading staff's 900 px). The corpus check and the tests read it.
// How a staff is set up for `line` from `base`: its clef or the grand staff,
// its key, and room for every head of the line with middle C.
ExerciseSettings ScoreLineStaff(const ScoreLine &line, ExerciseSettings base = {});

struct LaidOutLine {
    StaffLayout layout;
    SightNotation notation;
};
LaidOutLine LayOutScoreLine(const ScoreLine &line, double width = 900);

// The tempo to play at, in counted beats per minute of `time` (a dotted
// quarter in 6/8): the score's first tempo mark, else `fallback` (already in
// counted beats), times `percent`.
int ScoreTempo(const Score &score, const TimeSignature &time, int fallback, int percent);
