// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paints what a StaffLayout and a laid-out line say goes where, on any
// QPainter: the screen's staff panel and, through the same calls, a page.
// The staves with their clefs, brace, key signatures and bar lines; a line's
// notation with the state of its reading (the cursor's band, notes marked
// wrong or hidden, timing marks above it, names under it); the notes of a
// single question. Positions come from practice/sightnotation.h and
// practice/stafflayout.h; the glyphs from widgets/notationglyphs.h.

#include "notes/notenames.h"
#include "practice/sightnotation.h"
#include "practice/stafflayout.h"

#include <QColor>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>

class QPainter;

// How a note played in 跟拍模式 came against its beat, written small above
// it ("准" in green, "早 12" or "晚 35" in orange).
struct LineTimingMark {
    QString text;
    bool onTime = false;
    bool operator==(const LineTimingMark &) const = default;
};

// The state of a line as it is read, beside its notation.
struct LineLook {
    std::optional<int> cursorEvent; // the event the cursor is on; none when done
    std::set<int> wrongEvents;      // drawn red
    std::set<int> hiddenEvents;     // not drawn at all, nor their ledger lines or signs
    std::map<int, LineTimingMark> timingMarks;
    NameStyle names = NameStyle::None;
    // How strongly a note's name is written (0..1); full when not given.
    std::function<double(const WrittenNote &)> nameStrength;
};

// The staff lines, the clefs, the grand staff's brace, the key signatures
// and the layout's bar lines.
void PaintStaves(QPainter &p, const StaffLayout &layout);
// The notes of a single question as whole notes with their signs, and their
// ledger lines.
void PaintQuestionNotes(QPainter &p, const StaffLayout &layout);
// A line being sight-read: the cursor's band behind its note, then the time
// signature, ledger lines, heads with their signs, stems, flags, beams, dots,
// ties and rests, clef changes, tuplet numbers, the first bar's number, the
// timing marks and the names under the staff.
void PaintSightLine(QPainter &p, const StaffLayout &layout, const SightNotation &notation, const SightLine &line,
                    const LineLook &look);

// The column `event` stands in (the event itself without a notation).
int ColumnOfEvent(const SightNotation *notation, int event);
// Whether the column at `x` is hidden: every event in it is.
bool HiddenColumnAt(const StaffLayout &layout, const SightNotation *notation, const std::set<int> &hiddenEvents,
                    double x);
