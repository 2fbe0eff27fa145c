// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rules of engraving a laid-out line must keep, checked without a
// widget: each head at its written step on its staff, flags or beams as many
// as its value asks, every sign left of its own head and right of whatever
// stands in the column before, no flag, dot or head reaching a bar line.
// The score tests run it over every line of the test pieces, the benchmark
// over any folder of scores; each fault is a sentence naming the event.

#include "practice/sightnotation.h"
#include "practice/stafflayout.h"

#include <QString>
#include <QStringList>

// How far glyphs reach right of their head's centre and of their stem, in
// spaces, as the painter draws them.
constexpr double kFlagReach = 1.1; // right of the stem
constexpr double kHeadReach = 0.62;

QStringList EngravingFaults(const StaffLayout &layout, const SightLine &line, const SightNotation &notation);
