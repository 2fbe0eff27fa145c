// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rules of engraving a laid-out line must keep, checked without a
// widget: each head at its written step on its staff, flags or beams as many
// as its value asks, every sign left of its own head and right of whatever
// stands in the column before, no flag, dot or head reaching a bar line; no
// voice's bar holding more than the bar, nor two of its notes at once; each
// tie joining heads of one written pitch; no head, rest, dot or sign over
// another's (only signs sharing a sign column a sixth apart may touch).
// The score tests run it over every line of the test pieces, the benchmark
// over any folder of scores; each fault is a sentence naming the event.

#include "practice/sightnotation.h"
#include "practice/stafflayout.h"

#include <QString>
#include <QStringList>

#include <map>

// How far glyphs reach right of their head's centre and of their stem, in
// spaces, as the painter draws them.
constexpr double kFlagReach = 1.1; // right of the stem
constexpr double kHeadReach = 0.62;

QStringList EngravingFaults(const StaffLayout &layout, const SightLine &line, const SightNotation &notation);

// What a laid-out line holds that is not drawn as printed music draws it
// yet, by name and count: a beam whose notes stand on both staves that is
// not drawn as one between them, a chord with heads a second apart (drawn
// on one side of the stem, overlapping).
std::map<QString, int> NotDrawnInLine(const SightLine &line, const SightNotation &notation);
