// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Numbered notation (简谱) marks the octave with round dots over or under the
// digit, one for each octave. The names carry them as combining marks (U+0307
// above, U+0323 below, repeated), which most fonts draw as specks and stack
// on one another; here they are drawn as dots of the text's own size, one
// clear of the next.

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

class QPainter;

// True when `text` holds an octave dot.
bool HasOctaveDots(const QString &text);

// The text without its octave dots, and where they go: each dot's square,
// for `text` laid out in `box` as QPainter::drawText lays out lines broken
// at '\n' with `alignment`. The text keeps clear of the box's edges for its
// dots, and under its last line for at least `roomBelow` of them, so that
// names side by side (a keyboard's) stand on one line whatever their dots.
struct OctaveDotLayout {
    struct Line {
        QString text; // without dots
        QPointF baseline;
    };
    std::vector<Line> lines;
    std::vector<QRectF> dots;
};
OctaveDotLayout LayOutOctaveDots(const QFont &font, const QRectF &box, Qt::Alignment alignment, const QString &text,
                                 int roomBelow = 0);

// Draws the text with the painter's font and pen, its octave dots as dots.
void DrawWithOctaveDots(QPainter &p, const QRectF &box, Qt::Alignment alignment, const QString &text,
                        int roomBelow = 0);

// The most dots under any one character of `texts`.
int MostDotsBelow(const QStringList &texts);
