// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The music glyphs the exercise staves paint, drawn with paths at any line
// spacing `space`: clefs, sharps, flats and naturals, the grand staff's
// brace, note heads, flags, rests, ties, time signature figures, and the red
// tick or cross that answers.

#include "notes/keysignature.h"
#include "practice/staffnote.h"

#include <QLineF>
#include <QPointF>

class QPainter;

// The clef of `clef` from `origin` (StaffLayout::clefOrigin).
void PaintClef(QPainter &p, Clef clef, QPointF origin, double space);
// A sharp, flat or natural whose ink is centred on `centre` (a flat's bowl sits there).
void PaintSign(QPainter &p, Sign sign, QPointF centre, double space);
// A double sharp (an x) or a double flat (two flats) centred as SignInk
// boxes it.
void PaintDoubleSign(QPainter &p, Sign sign, QPointF centre, double space);
// A sign, in parentheses when `parenthesised` (a courtesy accidental), as
// StaffLayout::AccidentalInk boxes it.
void PaintAccidental(QPainter &p, Sign sign, bool parenthesised, QPointF centre, double space);
// A brace from `top` to `bottom` whose right end is at `x`.
void PaintBrace(QPainter &p, double x, double top, double bottom);
// A whole note's head centred on `centre`: a tilted oval in the painter's
// brush colour (black without one) with a lighter opening.
void PaintWholeNote(QPainter &p, QPointF centre, double space);
// The red tick (right) or cross (wrong) centred on `centre`.
void PaintMark(QPainter &p, QPointF centre, bool right);

// The heads of shorter values, in the painter's brush colour: a tilted oval,
// open (a half note) or filled.
void PaintNoteHead(QPainter &p, QPointF centre, double space, bool filled);
// A flag on the stem ending at `stemEnd`, to its right, down from an up stem
// and up from a down one.
void PaintFlag(QPainter &p, QPointF stemEnd, bool stemUp, double space);
// A rest of `ticks` sixteenths (dotted values as their undotted rest) whose
// middle is `centre`: the whole rest hangs from it, the half rest sits on it.
void PaintRest(QPainter &p, QPointF centre, int ticks, double space);
// A rest of written value `value` (1 whole … 128) whose middle is
// `centre`, as RestInk boxes it: from the eighth on one hook per level.
void PaintRestOfValue(QPainter &p, QPointF centre, int value, double space);
// A multi-bar rest: the thick bar along `bar` with its upright ends, and
// the number of bars centred on `number`.
void PaintMultiBarRest(QPainter &p, const QLineF &bar, QPointF number, int bars, double space);
// A figure of a time signature ("4", "6") centred on `centre`, two spaces high.
void PaintTimeFigure(QPainter &p, QPointF centre, int figure, double space);
// The common-time C (or the cut-time C with its stroke) centred on the
// middle line at `centre`.
void PaintTimeSymbol(QPainter &p, QPointF centre, bool cut, double space);
// A tie from one head to the next, above or below them.
void PaintTie(QPainter &p, QPointF from, QPointF to, bool above, double space);
