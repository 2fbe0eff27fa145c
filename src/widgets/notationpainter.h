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
    // The line ends what is read: the final double bar; false for a printed
    // system that the next one goes on from (the staff's end is its bar line).
    bool endsPiece = true;
    // How strongly a note's name is written (0..1); full when not given.
    std::function<double(const WrittenNote &)> nameStrength;
};

// What the ink being painted belongs to, for a sink that groups it by
// notational element (a sheet's SVG); the screen gives none. `glyph` is an
// index into SightNotation::glyphs; `index` says which one of the part:
//   Staff, Clef: the staff in StaffLayout::staves() (a clef change: -1, `sub`
//     its index in SightNotation::clefChanges); KeySignature: the sign in
//     StaffLayout::signature(); TimeSignature: its SightNotation::time entry;
//   BarLine: the layout's bar line, -1 the system's left end, -2 a staff's
//     right end (`sub` the staff), -3 the final double bar;
//   Note, Head: the head of `glyph`, 0 its centre, then its moreHeads;
//   Accidental: the note in StaffLayout::drawnNotes(); Ledger: the line in
//     StaffLayout::ledgerLines(); Tie: 0 to the next glyph, 1 out over the
//     line's end, 2 in from its start; Beam: the beam, `sub` -1 its outer
//     beam, else its part; Tuplet: its SightNotation::tuplets entry.
enum class NotationPart {
    Staff,
    Clef,
    KeySignature,
    TimeSignature,
    BarLine,
    Chord,
    Rest,
    Note,
    Head,
    Accidental,
    Dot,
    Stem,
    Flag,
    Beam,
    Tie,
    Ledger,
    Tuplet,
    Brace,
    BarNumber,
};
struct NotationMark {
    NotationPart part = NotationPart::Staff;
    int glyph = -1;
    int index = -1;
    int sub = -1;
};
class NotationGroups
{
  public:
    virtual ~NotationGroups() = default;
    // What is painted from here until the matching close() is `mark`'s.
    virtual void open(const NotationMark &mark) = 0;
    virtual void close() = 0;
};

// The staff lines, the clefs, the grand staff's brace, the key signatures
// and the layout's bar lines.
void PaintStaves(QPainter &p, const StaffLayout &layout, NotationGroups *groups = nullptr);
// The notes of a single question as whole notes with their signs, and their
// ledger lines.
void PaintQuestionNotes(QPainter &p, const StaffLayout &layout);
// A line being sight-read: the cursor's band behind its note, then the time
// signature, ledger lines, heads with their signs, stems, flags, beams, dots,
// ties and rests, clef changes, tuplet numbers, the first bar's number, the
// timing marks and the names under the staff.
void PaintSightLine(QPainter &p, const StaffLayout &layout, const SightNotation &notation, const SightLine &line,
                    const LineLook &look, NotationGroups *groups = nullptr);

// The column `event` stands in (the event itself without a notation).
int ColumnOfEvent(const SightNotation *notation, int event);
// Whether the column at `x` is hidden: every event in it is.
bool HiddenColumnAt(const StaffLayout &layout, const SightNotation *notation, const std::set<int> &hiddenEvents,
                    double x);
