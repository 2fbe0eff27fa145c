// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/engravingcheck.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{

constexpr double kTolerance = 0.01; // px: positions are computed, not measured

// The right end of what a glyph draws beside its heads: heads, dots, a flag.
double RightReach(const SightGlyph &g, double sp)
{
    const double scale = g.small ? kGraceScale : 1.0;
    double right = g.centre.x() + kHeadReach * sp * scale;
    if (g.dots > 0)
        right = std::max(right, g.dotCentre.x() + ((g.dots - 1) * kDotStep + 0.2) * sp);
    if (g.stem && g.flags > 0 && g.stemUp)
        right = std::max(right, g.stemLine.x1() + kFlagReach * sp * scale);
    return right;
}

// Beams over a stem at `x` of beam `b`: the outer one and each inner part
// that reaches it.
int BeamsAt(const SightBeam &b, double x)
{
    int count = 1;
    for (const SightBeam::Part &p : b.parts)
        if (x >= p.line.x1() - kTolerance && x <= p.line.x2() + kTolerance)
            ++count;
    return count;
}

} // namespace

QStringList EngravingFaults(const StaffLayout &layout, const SightLine &line, const SightNotation &n)
{
    QStringList faults;
    const double sp = layout.space();
    const auto name = [&](int event) {
        const SightEvent &e = line.events[std::size_t(event)];
        return QStringLiteral("%1 at %2").arg(e.note ? e.note->name() : QStringLiteral("rest")).arg(e.soundStart());
    };
    // The rightmost reach of each column's glyphs, and its signs' leftmost ink.
    std::map<int, double> reach;
    for (const SightGlyph &g : n.glyphs) {
        const double r = RightReach(g, sp);
        auto [it, fresh] = reach.emplace(g.column, r);
        if (!fresh)
            it->second = std::max(it->second, r);
    }
    for (const SightGlyph &g : n.glyphs) {
        const SightEvent &e = line.events[std::size_t(g.event)];
        if (g.rest)
            continue;
        // Each head at its written step.
        for (const StaffNote &h : e.heads()) {
            const double y = layout.yOf(g.staff, StaffPosition(h, g.staff));
            const bool found = std::abs(g.centre.y() - y) < kTolerance ||
                               std::any_of(g.moreHeads.begin(), g.moreHeads.end(),
                                           [&](const QPointF &p) { return std::abs(p.y() - y) < kTolerance; });
            if (!found)
                faults << QStringLiteral("%1: no head at its written step").arg(name(g.event));
        }
        // Flags or beams as many as the value asks.
        if (g.head == SightGlyph::Head::Filled && g.stem) {
            const int shown = g.beam >= 0 ? BeamsAt(n.beams[std::size_t(g.beam)], g.stemLine.x1()) : g.flags;
            if (shown != FlagsOfValue(g.value))
                faults << QStringLiteral("%1: %2 flags or beams for a 1/%3").arg(name(g.event)).arg(shown).arg(g.value);
        }
    }
    // Signs: right of the column before, left of their own head.
    const QList<StaffLayout::DrawnNote> drawn = layout.drawnNotes();
    for (const StaffLayout::DrawnNote &d : drawn) {
        if (d.sign == Sign::None)
            continue;
        const QRectF ink = StaffLayout::AccidentalInk(d.sign, d.parenthesised, d.signCentre, sp);
        if (ink.right() > d.head.x() - kHeadReach * sp + kTolerance)
            faults << QStringLiteral("%1: its sign touches its head").arg(d.note.name());
        const auto before = reach.find(d.column - 1);
        if (before != reach.end() && ink.left() < before->second - kTolerance)
            faults << QStringLiteral("%1: its sign reaches into the column before").arg(d.note.name());
        for (double x : layout.barLineXs())
            if (x > ink.left() - kTolerance && x < d.head.x())
                faults << QStringLiteral("%1: a bar line between it and its sign").arg(d.note.name());
    }
    // Every note inside its bar's lines (a grace note with the note it leads into).
    std::vector<int> barTicks;
    for (int t = 1; t < line.ticks(); ++t)
        if (line.barLineAt(t))
            barTicks.push_back(t);
    const QList<double> barXs = layout.barLineXs();
    if (int(barXs.size()) != int(barTicks.size()))
        faults << QStringLiteral("%1 bar lines drawn for %2 bars").arg(barXs.size()).arg(barTicks.size() + 1);
    else
        for (const SightGlyph &g : n.glyphs) {
            const SightEvent &e = line.events[std::size_t(g.event)];
            const double at = e.grace ? std::ceil(e.soundStart()) : e.soundStart();
            for (std::size_t b = 0; b < barTicks.size(); ++b)
                if ((at < barTicks[b]) != (g.centre.x() < barXs[int(b)]))
                    faults << QStringLiteral("%1: on the wrong side of bar line %2").arg(name(g.event)).arg(b + 1);
        }
    // Heads of neighbouring columns on one staff never touch.
    for (const SightGlyph &g : n.glyphs)
        for (const SightGlyph &h : n.glyphs)
            if (h.column == g.column + 1 && h.staff == g.staff && !g.rest && !h.rest &&
                h.centre.x() - kHeadReach * sp * (h.small ? kGraceScale : 1.0) <
                    g.centre.x() + kHeadReach * sp * (g.small ? kGraceScale : 1.0))
                faults << QStringLiteral("%1: its head touches the next one").arg(name(g.event));
    // Nothing reaches a bar line.
    for (double x : layout.barLineXs())
        for (const auto &[column, right] : reach)
            if (layout.columnX(column) < x && right > x - kTolerance)
                faults << QStringLiteral("column %1 reaches the bar line at %2").arg(column).arg(x);
    return faults;
}
