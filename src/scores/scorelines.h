#pragma once
// A passage of a score cut into lines to sight-read: the bars chosen, of the
// part and hands chosen, two to four bars to a line by what fits, a new line
// wherever the time signature or the key changes. On a single staff a change
// of clef is written where it comes, with a small clef; on the grand staff it
// starts a new line. Each line keeps the score's own number of its first bar.
//
// On each staff, notes of every voice starting together become one chord
// (answered together, written on one stem); a rest is written only where
// nothing sounds on its staff. Grace notes are written small before their
// note and never asked.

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

// How much a line holds, in the room of its columns (a quarter note's room
// is 1.3): what a four-bar line of eighths and quarters needs.
constexpr double kScoreLineRoom = 26.0;

std::vector<ScoreLine> ScoreLines(const ScorePart &part, const ScorePassage &passage, double room = kScoreLineRoom);

// The tempo to play at, in counted beats per minute of `time` (a dotted
// quarter in 6/8): the score's first tempo mark, else `fallback` (already in
// counted beats), times `percent`.
int ScoreTempo(const Score &score, const TimeSignature &time, int fallback, int percent);
