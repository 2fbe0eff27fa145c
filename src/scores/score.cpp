// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/score.h"

#include <algorithm>

Clef ScorePart::clefAt(int staff, std::int64_t at) const
{
    Clef clef = staff == 1 ? Clef::Treble : Clef::Bass;
    for (const ClefChange &c : clefs) {
        if (c.at > at)
            break;
        if (c.staff == staff)
            clef = c.clef;
    }
    return clef;
}

ClefShape ScorePart::clefShapeAt(int staff, std::int64_t at) const
{
    ClefShape shape = staff == 1 ? kTrebleClef : kBassClef;
    for (const ClefChange &c : clefs) {
        if (c.at > at)
            break;
        if (c.staff == staff)
            shape = c.shape;
    }
    return shape;
}

int ScorePart::struckNotes() const
{
    return int(std::count_if(notes.begin(), notes.end(), [](const ScoreNote &n) { return n.struck(); }));
}
