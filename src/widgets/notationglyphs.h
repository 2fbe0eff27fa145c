// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The music glyphs the staves paint, from the music font Bravura (SMuFL
// code points, practice/glyphmetrics.h) at any line spacing `space`: clefs,
// signs (single, double, in parentheses), the grand staff's brace, note
// heads, flags and rests of every value, time signature figures and
// symbols, the multi-bar rest, and the ties and the red tick or cross that
// answers, which are drawn. The font is read from the program's resources
// on the first glyph painted and never registered with the system. Each
// glyph is filled in the painter's brush colour (black without one) unless
// said otherwise; its outline is also at hand as a path, for a page written
// as SVG.

#include "notes/keysignature.h"
#include "practice/glyphmetrics.h"
#include "practice/staffnote.h"

#include <QLineF>
#include <QPainterPath>
#include <QPointF>

class QPainter;

// Glyphs for cue and grace notes and for a clef changed within a line are
// drawn at this share of the staff's size (pass it as `scale`).
constexpr double kSmallGlyph = 0.7;

// The outline of `glyph` with its SMuFL origin at `origin`, `space` pixels a
// space, at `scale` of the staff's size.
QPainterPath GlyphPath(SmuflGlyph glyph, QPointF origin, double space, double scale = 1.0);
// `glyph` filled in the painter's brush colour.
void PaintGlyph(QPainter &p, SmuflGlyph glyph, QPointF origin, double space, double scale = 1.0);
// Whether the font was read (it is compiled in: false only for a broken build).
bool MusicFontLoaded();

// The clef of `clef` from `origin` (StaffLayout::clefOrigin), in black.
void PaintClef(QPainter &p, Clef clef, QPointF origin, double space);
// A clef as printed from `origin` (StaffLayout::clefOrigin, on the line it
// marks): the font's G, F or C clef, with its octave figure.
void PaintClefShape(QPainter &p, const ClefShape &shape, QPointF origin, double space);
// A sharp, flat or natural whose ink is centred across on `centre`, its
// origin on the line or space it stands for (a flat's bowl sits there), in black.
void PaintSign(QPainter &p, Sign sign, QPointF centre, double space);
// Any accidental glyph placed as PaintSign places a sign (a double sharp,
// a double flat), and the same in parentheses (a courtesy sign: its ink is
// CourtesySignInk), in black.
void PaintSignGlyph(QPainter &p, SmuflGlyph sign, QPointF centre, double space);
void PaintCourtesySign(QPainter &p, SmuflGlyph sign, QPointF centre, double space);
// A double sharp or a double flat, and any sign in parentheses when
// `parenthesised` (a courtesy accidental), as StaffLayout::AccidentalInk
// boxes it.
void PaintDoubleSign(QPainter &p, Sign sign, QPointF centre, double space);
void PaintAccidental(QPainter &p, Sign sign, bool parenthesised, QPointF centre, double space);
// The brace from `top` to `bottom` whose right end is at `x`: the font's
// brace stretched to the staves' height.
void PaintBrace(QPainter &p, double x, double top, double bottom);
// A whole note's head centred on `centre`, its opening see-through.
void PaintWholeNote(QPainter &p, QPointF centre, double space);
// The red tick (right) or cross (wrong) centred on `centre`.
void PaintMark(QPainter &p, QPointF centre, bool right);

// The heads of shorter values: open (a half note) or filled.
void PaintNoteHead(QPainter &p, QPointF centre, double space, bool filled);
// The head of written value `value` (0 the breve, 1 whole, 2 half, 4 and
// shorter filled) centred on `centre`.
void PaintHead(QPainter &p, int value, QPointF centre, double space);
// An eighth's flag on the stem whose middle ends at `stemEnd`, to its right,
// down from an up stem and up from a down one.
void PaintFlag(QPainter &p, QPointF stemEnd, bool stemUp, double space);
// The one flag glyph of value `value` (8 .. 128: one to five hooks).
void PaintFlagOfValue(QPainter &p, QPointF stemEnd, bool stemUp, int value, double space);
// A rest of `ticks` sixteenths (dotted values as their undotted rest) whose
// middle is `centre`: the whole rest hangs from the line above it, the half
// rest sits on the one below; shorter rests stand across `centre`'s line.
void PaintRest(QPainter &p, QPointF centre, int ticks, double space);
// The rest of written value `value` (0 the breve, 1 .. 128), placed as PaintRest.
void PaintRestOfValue(QPainter &p, QPointF centre, int value, double space);
// A rest of `bars` bars: the H from `left` to `right` on the middle line at
// `middleY`, the number over the staff whose top line is at `topLineY`.
void PaintMultiBarRest(QPainter &p, double left, double right, double middleY, double topLineY, int bars, double space);
// A multi-bar rest: the thick bar along `bar` with its upright ends, and
// the number of bars centred on `number` (MultiBarRestInk, RestNumberInk).
void PaintMultiBarRest(QPainter &p, const QLineF &bar, QPointF number, int bars, double space);
// A figure of a time signature ("4", "12") centred on `centre`, two spaces high.
void PaintTimeFigure(QPainter &p, QPointF centre, int figure, double space);
// Common time (C) or cut time centred on `centre` (the middle line).
void PaintTimeSymbol(QPainter &p, QPointF centre, bool cut, double space);
// An acciaccatura's slash across the eighth flag on the stem ending at `stemEnd`.
void PaintGraceSlash(QPainter &p, QPointF stemEnd, bool stemUp, double space);
// A dot centred on `centre`.
void PaintAugmentationDot(QPainter &p, QPointF centre, double space);
// A tie from one head to the next, above or below them.
void PaintTie(QPainter &p, QPointF from, QPointF to, bool above, double space);
