#pragma once
// How a sight-reading line is written on the staff, without painting: one
// column per note or rest, its room by its value; each note's head, its stem
// (down from the middle line up, up below it), a flag for a lone eighth,
// beams over the eighths of one beat (in 6/8 the dotted quarter), dots,
// ties; rests on the staff; the time signature after the key signature, bar
// lines and the final double bar. The widget paints what this says.

#include "practice/sightline.h"
#include "practice/stafflayout.h"

#include <QLineF>
#include <QPointF>

#include <vector>

// The columns of `line`, one per start (events starting together share one),
// with a bar line after each bar but the last. `room` grows with the
// shortest value there, less than in proportion.
std::vector<StaffColumn> SightColumns(const SightLine &line);
// The column of each event.
std::vector<int> SightColumnOfEvents(const SightLine &line);
double RoomOfValue(int ticks);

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
    int flags = 0;   // a lone eighth: one
    int beam = -1;   // index into SightNotation::beams
    bool dot = false;
    QPointF dotCentre;
    bool tieToNext = false;
    int tieTo = -1;     // the glyph the tie ends on
    bool small = false; // a grace note, drawn at kGraceScale
};

struct SightBeam {
    int first = 0; // glyph indexes, both included
    int last = 0;
    std::vector<int> members; // every glyph under it, first to last (other staves' glyphs may lie between)
    bool up = true;
    QLineF line; // along the stems' ends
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
        Clef clef = Clef::Treble;
        QPointF origin; // as StaffLayout::clefOrigin places a clef
    };
    std::vector<ClefMark> clefChanges;
};

constexpr double kClefChangeScale = 0.75;

// Lead-in before the first column, in spaces, for the time signature.
constexpr double kTimeSignatureRoom = 2.2;

// Lays `line` out on `layout`, which must have been set up with
// SightColumns(line) and setLeadIn(kTimeSignatureRoom).
SightNotation LayOutSightNotation(const StaffLayout &layout, const SightLine &line);

// The usual stem: three and a half spaces.
constexpr double kStemSpaces = 3.5;
// A grace note's size beside a note's.
constexpr double kGraceScale = 0.65;
