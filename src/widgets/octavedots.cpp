// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/octavedots.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace
{

// Splits a text into plain characters and counts of the dots each one carries, then works out
// where the characters and dots go inside a box. parse() does the splitting, LayOutOctaveDots()
// turns its result into baselines and dot squares, and DrawWithOctaveDots() paints those.
// MostDotsBelow() runs the same parse to give a count fit for passing as roomBelow, so that
// several texts share one baseline.
constexpr QChar kDotAbove(0x0307);
constexpr QChar kDotBelow(0x0323);

bool isDot(QChar c)
{
    return c == kDotAbove || c == kDotBelow;
}

} // namespace

bool HasOctaveDots(const QString &text)
{
    return std::any_of(text.begin(), text.end(), isDot);
}

namespace
{

// A character carrying dots, by its index in the line without them.
struct Marked {
    int at;
    int above = 0;
    int below = 0;
};

struct ParsedLine {
    QString plain;
    std::vector<Marked> marked;
    // The member pointer picks the side to count, above or below; a line without dots gives 0.
    int most(int Marked::*side) const
    {
        int n = 0;
        for (const Marked &m : marked)
            n = std::max(n, m.*side);
        return n;
    }
};

ParsedLine parse(const QString &line)
{
    ParsedLine parsed;
    for (QChar c : line) {
        if (!isDot(c)) {
            parsed.plain += c;
            continue;
        }
        if (parsed.plain.isEmpty())
            continue; // a dot over nothing is dropped
        // A new entry starts only when the last plain character has none yet, so repeated dots add
        // up on one entry. "1" with two dots above, then "2" with one below, gives plain "12" and
        // entries {0, 2, 0} and {1, 0, 1}.
        if (parsed.marked.empty() || parsed.marked.back().at != parsed.plain.size() - 1)
            parsed.marked.push_back({int(parsed.plain.size()) - 1});
        (c == kDotAbove ? parsed.marked.back().above : parsed.marked.back().below) += 1;
    }
    return parsed;
}

} // namespace

OctaveDotLayout LayOutOctaveDots(const QFont &font, const QRectF &box, Qt::Alignment alignment, const QString &text,
                                 int roomBelow)
{
    const QFontMetricsF fm(font);
    // A dot a little larger than a full stop, with half its size between two,
    // on whole pixels so that a small one stays crisp.
    const qreal size = std::max<qreal>(3.0, std::round(fm.height() / 5.0));
    const qreal gap = std::max<qreal>(1.0, std::round(size / 2.0));
    // Each dot takes its size plus one gap: at a font height of 20 the size is 4 and the gap 2, so
    // two dots need 12.
    const auto stack = [&](int dots) { return dots * (size + gap); };

    std::vector<ParsedLine> lines;
    // split() gives one piece even for an empty text, so front() and back() below have a line to
    // read.
    for (const QString &line : text.split(QLatin1Char('\n')))
        lines.push_back(parse(line));
    // Dots over the first line reach above its digits' tops (cap height);
    // dots under the last line reach below the font's descent. The text
    // moves away from the edge it is put against to keep them inside.
    const qreal overTop = std::max<qreal>(0, stack(lines.front().most(&Marked::above)) + fm.capHeight() - fm.ascent());
    // Room is made only beyond what the descent already offers: one dot needing 6 over a descent
    // of 4 adds 2.
    const qreal underBottom =
        std::max<qreal>(0, stack(std::max(roomBelow, lines.back().most(&Marked::below))) - fm.descent());
    const qreal height = fm.lineSpacing() * qreal(lines.size() - 1) + fm.height();
    // Centres text and dots together: in a box 40 high, text 20 high with 8 over it and 0 under
    // starts at 14, leaving 6 free at both ends.
    qreal top = box.top() + (box.height() - height) / 2 + (overTop - underBottom) / 2;
    if (alignment & Qt::AlignTop)
        top = box.top() + overTop;
    else if (alignment & Qt::AlignBottom)
        top = box.bottom() - height - underBottom;

    OctaveDotLayout layout;
    for (const ParsedLine &line : lines) {
        const qreal width = fm.horizontalAdvance(line.plain);
        qreal left = box.left() + (box.width() - width) / 2;
        if (alignment & Qt::AlignLeft)
            left = box.left();
        else if (alignment & Qt::AlignRight)
            left = box.right() - width;
        const QPointF baseline(left, top + fm.ascent());
        layout.lines.push_back({line.plain, baseline});

        for (const Marked &m : line.marked) {
            const QString carrier = line.plain.mid(m.at, 1);
            const qreal x = left + fm.horizontalAdvance(line.plain.left(m.at));
            const QRectF ink = fm.tightBoundingRect(carrier).translated(x, baseline.y());
            const qreal dotLeft = std::round(x + fm.horizontalAdvance(carrier) / 2 - size / 2);
            // Dots climb from the carrier's ink, not the font's ascent, the first one gap clear of
            // it; floor() rounds away from the glyph.
            for (int i = 0; i < m.above; ++i)
                layout.dots.emplace_back(dotLeft, std::floor(ink.top() - stack(i + 1)), size, size);
            // Counted from the baseline, so dots under different characters of a line stand level.
            for (int i = 0; i < m.below; ++i)
                layout.dots.emplace_back(dotLeft, std::ceil(baseline.y() + gap + stack(i)), size, size);
        }
        top += fm.lineSpacing();
    }
    return layout;
}

void DrawWithOctaveDots(QPainter &p, const QRectF &box, Qt::Alignment alignment, const QString &text, int roomBelow)
{
    const OctaveDotLayout layout = LayOutOctaveDots(p.font(), box, alignment, text, roomBelow);
    for (const OctaveDotLayout::Line &line : layout.lines)
        p.drawText(line.baseline, line.text);
    // Read before setPen(Qt::NoPen), which replaces the pen and its colour.
    const QColor ink = p.pen().color();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (const QRectF &dot : layout.dots)
        p.drawEllipse(dot);
    p.restore();
}

int MostDotsBelow(const QStringList &texts)
{
    int most = 0;
    for (const QString &text : texts)
        for (const QString &line : text.split(QLatin1Char('\n')))
            most = std::max(most, parse(line).most(&Marked::below));
    return most;
}
