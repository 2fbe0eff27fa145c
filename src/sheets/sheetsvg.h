// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sheet as SVG that says what it draws. The pages are painted by
// PaintSheetPage onto a device whose paint engine keeps every path it is
// handed (fills, and strokes as their outlines) with the painter's
// transform applied, so text and glyphs land in the file however they were
// drawn. The painter names what it paints (NotationGroups); each element
// becomes one <g> with its `class` and `data-bbox`, the box of its ink in
// the page's millimetres ("x y w h"), nested as a reader expects: a
// system's staves, clefs, signatures and bar lines, its chords with their
// notes (each with its head, accidental and dots, its pitch as written,
// staff step, value, dots, voice, staff and printed bar), stems and flags,
// beams naming the notes they join, ties naming their two notes, rests,
// ledger lines, tuplets; a grace note's chord inside a `grace` group.
// Elements with no ink are not written.
//
// Each page is one <g class="page" data-page="N">, the pages one under the
// other, and every box is measured from its own page's top left corner.

#include "sheets/sheet.h"

#include <QByteArray>

QByteArray SheetSvg(const Sheet &sheet);

// The distance between two pages in the SVG, in millimetres.
constexpr double kSvgPageGapMm = 10.0;

// "C#5", "Bb4", "F##3", "Cb5": a note as written, for data-pitch.
QString WrittenPitchText(const StaffNote &note);
// "breve", "whole", "half", "quarter", "eighth", "16th" … "128th".
QString WrittenValueText(int value);
