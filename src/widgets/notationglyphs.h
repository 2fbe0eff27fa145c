#pragma once
// The music glyphs the exercise staves paint, drawn with paths at any line
// spacing `space`: clefs, sharps, flats and naturals, the grand staff's
// brace, a whole note's head, and the red tick or cross that answers.

#include "notes/keysignature.h"
#include "practice/staffnote.h"

#include <QPointF>

class QPainter;

// The clef of `clef` from `origin` (StaffLayout::clefOrigin).
void PaintClef(QPainter &p, Clef clef, QPointF origin, double space);
// A sharp, flat or natural whose ink is centred on `centre` (a flat's bowl sits there).
void PaintSign(QPainter &p, Sign sign, QPointF centre, double space);
// A brace from `top` to `bottom` whose right end is at `x`.
void PaintBrace(QPainter &p, double x, double top, double bottom);
// A whole note's head centred on `centre`: a tilted black oval with a lighter opening.
void PaintWholeNote(QPainter &p, QPointF centre, double space);
// The red tick (right) or cross (wrong) centred on `centre`.
void PaintMark(QPainter &p, QPointF centre, bool right);
