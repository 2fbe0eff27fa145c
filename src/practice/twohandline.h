// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A generated line for two hands on the grand staff: the melody of
// GenerateSightLine in the right hand on the treble staff, and under it a
// simple accompaniment in the left hand on the bass staff, each hand in its
// own range (the right from middle C up, the left below it).
//
// The harmony is the key's I, IV or V, chosen bar by bar so that the melody
// note sounding on the bar's first beat is a note of the chord, and the one
// on the half bar of 4/4 or 6/8 too; where no one chord holds both, the
// harmony changes at the half bar. The bar before the last leans to V, and
// the line ends on I from where the melody's last note starts.
//
// The left hand holds the root or the fifth of each chord (whole and half
// notes, a dotted half in 3/4) unless eighths are among the line's values
// ("中级" and "高级"); then it breaks the chord in eighths (in quarters,
// when asked, where eighths would not fit the staff): root, fifth,
// third, fifth in simple time, root, third, fifth to each beat of 6/8 (an
// inversion where the hand's range has no room for root position). Its
// last chord is always held on the root, so the line comes to rest.
//
// Every event says the staff it is written on; with one hand practised the
// other hand's events are written and sound but are not asked.

#include "practice/exercise.h"
#include "practice/randomsource.h"
#include "practice/readingsettings.h"
#include "practice/sightline.h"
#include "practice/staffnote.h"

#include <QString>

#include <vector>

// "双手" "右手" "左手".
QString SightHandsName(SightHands hands);

// The degree of a chord's root in the key: I, IV, V.
constexpr int kTonicChord = 0;
constexpr int kSubdominantChord = 3;
constexpr int kDominantChord = 4;

// One chord of the line's harmony, from `start` for `ticks` sixteenths.
struct SightHarmony {
    int start = 0;
    int ticks = 0;
    int root = kTonicChord; // degree 0..6 of the key
    bool operator==(const SightHarmony &) const = default;
};

// Whether `step` is a note of the chord on `root` in `key`.
bool InChord(int step, int root, const KeySignature &key);

// Where in a bar of `time` the melody's notes must belong to the harmony,
// from the bar's start: its first beat, and the half bar of 4/4 and 6/8.
std::vector<int> StrongPoints(const TimeSignature &time);

struct HandRanges {
    NoteRange right; // the treble staff's notes from middle C up
    NoteRange left;  // the bass staff's notes below middle C
    bool operator==(const HandRanges &) const = default;
};
// The ranges of the two hands under `reading`: each staff's range as the
// single staff would ask it, parted at middle C. A hand left with no note
// there (a range of one's own above middle C) takes its staff's 中级 range;
// the left hand has at least an octave, so that every chord has its root.
HandRanges TwoHandRanges(const ReadingSettings &reading);

// How the left hand accompanies: held notes, or its chords broken in
// quarters or in eighths.
enum class LeftHand { Held, BrokenQuarters, BrokenEighths };
// What `rhythm` asks for: broken in eighths where eighths are allowed.
LeftHand LeftHandFor(const RhythmChoice &rhythm);

struct TwoHandLine {
    SightLine line;
    std::vector<SightHarmony> harmony; // in order, covering the line
};

TwoHandLine GenerateTwoHandLine(const SightSettings &settings, const HandRanges &ranges, const KeySignature &key,
                                SightHands asked, RandomSource &random);
TwoHandLine GenerateTwoHandLine(const SightSettings &settings, const HandRanges &ranges, const KeySignature &key,
                                SightHands asked, LeftHand leftHand, RandomSource &random);

// Whether `line` fits a staff `width` wide as 视奏练习 draws it (room for
// its own notes, names under it when `names`): no head past the final bar
// line, where columns stand when their fixed room overflows the line. Four bars of eighths in both
// hands under a key of three signs or more do not fit 900 px.
bool LineFitsStaff(const SightLine &line, const Question &where, bool names, double width);
