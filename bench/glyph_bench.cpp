// SPDX-License-Identifier: GPL-3.0-or-later
// The music font's cost: the first glyph painted (reading the compiled-in
// font and its first outline, which the window's first paint pays), the
// first outline of each further glyph, and painting a line's worth of glyphs
// once the outlines are kept.

#include "widgets/notationglyphs.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QImage image(900, 230, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);

    QElapsedTimer t;
    t.start();
    PaintClef(p, Clef::Treble, QPointF(40, 150), 18);
    const double first = t.nsecsElapsed() / 1e6;

    const std::vector<SmuflGlyph> glyphs = AllGlyphs();
    t.restart();
    for (SmuflGlyph g : glyphs)
        PaintGlyph(p, g, QPointF(100, 100), 18);
    const double outlines = t.nsecsElapsed() / 1e6;

    // A four-bar line's glyphs: about 40 heads, 10 flags and rests, signs, two clefs and figures.
    constexpr int kRounds = 200;
    t.restart();
    for (int r = 0; r < kRounds; ++r)
        for (int k = 0; k < 60; ++k)
            PaintGlyph(p, glyphs[std::size_t(k) % glyphs.size()], QPointF(20 + k * 14, 120), 18);
    const double line = t.nsecsElapsed() / 1e6 / kRounds;

    std::printf("music font: first glyph (font read and parsed) %.2f ms\n", first);
    std::printf("music font: first outline of %zu more glyphs %.2f ms in all\n", glyphs.size(), outlines);
    std::printf("music font: 60 glyphs painted %.3f ms (antialiased, 18 px a space)\n", line);
    return MusicFontLoaded() ? 0 : 1;
}
