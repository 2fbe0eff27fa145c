// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a sight-reading line is written on the staff, without painting: one
// column per note or rest, its room by its value; each note's head, its stem
// (down from the middle line up, up below it; two voices on a staff up and
// down), flags on a lone note by its value (one for an eighth, two for a
// 16th … five for a 128th), beams over the notes of one beat (in 6/8 the
// dotted quarter) with one beam per level and partial beams where a level
// ends alone, dots, ties; rests on the staff; the time signature after the
// key signature, bar lines and the final double bar. The widget paints what
// this says.

#include "practice/sightline.h"
#include "practice/stafflayout.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>

#include <vector>

// The columns of `line`, one per start (events starting together share one),
// with a bar line after each bar but the last. `room` grows with the
// shortest value there, less than in proportion.
std::vector<StaffColumn> SightColumns(const SightLine &line);
// The column of each event.
std::vector<int> SightColumnOfEvents(const SightLine &line);
double RoomOfValue(int ticks);

// The value an event is written as: 1 whole, 2 half, 4 quarter … 128, and
// its dots; from `SightEvent::value` where set, else from its ticks.
struct WrittenValue {
    int value = 4;
    int dots = 0;
};
WrittenValue WrittenValueOf(const SightEvent &e);
// Flags on a lone note's stem, or beams over a beamed one: 0 for a quarter
// and longer, 1 an eighth … 5 a 128th.
int FlagsOfValue(int value);
// The value whose flag has `flags` hooks: 8 for one … 128 for five.
int FlaggedValue(int flags);
// The stem of a note with `flags` flags, in spaces: the usual three and a
// half up to two flags, then longer so the flags keep clear of the head
// (Gould, Behind Bars, "Stems").
double StemSpacesOfFlags(int flags);

struct SightGlyph {
    enum class Head { Whole, Half, Filled };
    int event = 0;
    int column = 0;
    int ticks = 0;
    bool rest = false;
    Clef staff = Clef::Treble;
    QPointF centre;                 // a note's head (a chord's at the stem's foot), a rest's middle
    std::vector<QPointF> moreHeads; // a chord's other heads
    Head head = Head::Filled;
    bool stem = false;
    bool stemUp = true;
    QLineF stemLine; // from the head to the stem's end
    int value = 4;   // the written value (WrittenValue)
    int dots = 0;
    int flags = 0;  // flags on a lone note (FlagsOfValue); 0 when beamed
    int levels = 0; // flags or beams its value asks (FlagsOfValue)
    int voice = 1;
    bool slash = false; // a grace note's slash through its stem
    int beam = -1;      // index into SightNotation::beams
    bool dot = false;
    QPointF dotCentre; // the first dot; a second stands kDotStep spaces right

    bool tieToNext = false;
    int tieTo = -1;      // the glyph the tie ends on
    bool tieOut = false; // a tie hanging over the line's end: it ends on the next line
    bool tieIn = false;  // a held end whose tie comes in from the line's start
    bool small = false;  // a grace note, drawn at kGraceScale
    // A multi-bar rest: how many bars it stands for, and its H-bar along
    // the middle line (its number stands over the staff, at `restNumber`).
    int restBars = 0;
    QLineF restBar;
    QPointF restNumber;
};

struct SightBeam {
    int first = 0; // glyph indexes, both included
    int last = 0;
    std::vector<int> members; // every glyph under it, first to last (other staves' glyphs may lie between)
    bool up = true;
    QLineF line; // along the stems' ends: the outer beam
    // The inner beams, level 2 (16ths) and deeper, each kBeamStep spaces
    // nearer the heads than the one before; a partial beam is a short piece
    // at one stem.
    struct Part {
        int level = 2;
        QLineF line;
    };
    std::vector<Part> parts;
};

struct SightNotation {
    std::vector<SightGlyph> glyphs; // one per event, in order
    std::vector<int> columnOfEvent;
    std::vector<SightBeam> beams;
    // The time signature: the middle of its upper and lower figure, per staff.
    struct TimeFigures {
        Clef staff = Clef::Treble;
        QPointF upper;
        QPointF lower;
    };
    std::vector<TimeFigures> time;
    double finalBarX = 0; // the thick line of the double bar; the thin one stands a little left
    // The number over each tuplet ("3" for a triplet), beside its beam or over its notes.
    struct TupletMark {
        int number = 3;
        QPointF centre;
    };
    std::vector<TupletMark> tuplets;
    // Changes of clef within the line, drawn at kClefChangeScale.
    struct ClefMark {
        Clef clef = Clef::Treble;  // the staff it reads as (SightEvent::staff)
        QPointF origin;            // as StaffLayout::clefOrigin places a clef
        ClefShape shape;           // the clef printed
        Clef staff = Clef::Treble; // the staff it stands on (a single staff: its one)
    };
    std::vector<ClefMark> clefChanges;
};

constexpr double kClefChangeScale = 0.75;

// Every column's heads keep their own width and a little more, in spaces,
// half either side, however tight the line: neighbouring heads never touch.
// A column's `lead` and `trail` hold it besides signs, dots and flags.
constexpr double kHeadRoom = 1.6;

// Lead-in before the first column, in spaces, for the time signature.
constexpr double kTimeSignatureRoom = 2.2;

// Lays `line` out on `layout`, which must have been set up with
// SightColumns(line) and setLeadIn(kTimeSignatureRoom).
SightNotation LayOutSightNotation(const StaffLayout &layout, const SightLine &line);

// The shortest stem under a beam, in spaces.
constexpr double kShortestBeamedStem = 2.5;
// The usual stem: three and a half spaces.
constexpr double kStemSpaces = 3.5;
// A grace note's size beside a note's.
constexpr double kGraceScale = 0.65;
// A beam's thickness and the distance from one beam to the next, in spaces.
constexpr double kBeamThickness = 0.5;
constexpr double kBeamStep = 0.75;
// A partial beam's length, in spaces.
constexpr double kPartialBeam = 1.1;
// From one dot to the next, in spaces.
constexpr double kDotStep = 0.5;

// The ink of a rest of written value `value` (1 whole … 128) whose middle
// is `centre`, as the music font draws it (PaintRestOfValue): a whole rest
// hangs from its line, a half rest sits on its line, shorter rests stand
// across the middle line.
QRectF RestInk(int value, QPointF centre, double space);
// The shape of a rest of an eighth and shorter, shared by its ink and its
// painting: a slanting stem from `stemTop` down to `foot`, and `hooks`
// hooks, one a space, each a dot kRestHookReach spaces left of the stem.
struct ShortRestShape {
    int hooks = 1;
    double space = 1;
    QPointF stemTop; // the stem's upper end, where the first hook meets it
    double foot = 0; // the stem's lower end
    double hookY(int k) const { return stemTop.y() + k * space; }
    // Where the stem is at height `y`: it leans left a third of a space per space.
    double stemX(double y) const { return stemTop.x() - (y - stemTop.y()) * 0.3; }
};
ShortRestShape ShortRestShapeOf(int hooks, QPointF centre, double space);
constexpr double kRestHookReach = 0.55; // from the stem to a hook's dot, in spaces
constexpr double kRestHookDot = 0.22;   // the dot's radius
// The H-bar of a multi-bar rest and its number's box (two spaces high, over
// the top line).
QRectF MultiBarRestInk(const QLineF &bar, double space);
QRectF RestNumberInk(QPointF centre, int bars, double space);

// The names under a line: their box's top below the lowest staff's bottom
// line, in spaces, and its height in pixels (a 12-pixel name and the octave
// dots under it).
constexpr double kNameDrop = 2.6;
constexpr double kNameHeight = 20;

// Where each name under a line stands: one per note struck in a column
// (a chord's every head, two voices', both hands'), stacked under one
// another, the highest on top, kNameHeight apart; a note struck twice in
// a column (a unison of two voices) is named once.
struct SightName {
    int event = 0;
    StaffNote note;
    Clef staff = Clef::Treble;
    QRectF box;
};
std::vector<SightName> SightNames(const StaffLayout &layout, const SightNotation &notation, const SightLine &line);

// Everything a line draws, each thing's ink as a rectangle: the clefs and
// signatures, heads, stems, flags, beams, dots, rests, ledger lines, signs,
// tuplet numbers, the bar number over the line and, when `names`, the names
// under it.
std::vector<QRectF> SightInk(const StaffLayout &layout, const SightNotation &notation, const SightLine &line,
                             bool names);

// A line whose fixed room (heads, signs, dots, flags: StaffColumn's lead
// and trail) would not fit the staff's width at its spacing is drawn
// smaller, one scale for the whole line, until it fits with kLeastShare
// spaces for each share of room; `layout` is set up with `columns` again.
// Returns the scale (1: it fitted).
constexpr double kLeastShare = 0.3;
double FitLineWidth(StaffLayout &layout, const Question &context, const std::vector<StaffColumn> &columns,
                    const StaffClefs &clefs = {});

// Lays `line` out on `layout` as LayOutSightNotation does, with the staves
// placed so that all its ink lies within the panel, `margin` pixels from its
// edges: where prepare() put them when it fits there, else moved up or down
// as little as it takes, and only when the line is taller than the panel,
// drawn smaller, one scale for the whole line.
SightNotation FitSightLine(StaffLayout &layout, const SightLine &line, const Question &context, bool names,
                           double margin = 3);
