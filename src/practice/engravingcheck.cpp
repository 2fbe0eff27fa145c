// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/engravingcheck.h"

#include "practice/glyphmetrics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace
{

constexpr double kTolerance = 0.01;     // px: positions are computed, not measured
constexpr double kTimeTolerance = 1e-6; // sixteenths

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
            const double y = layout.yOf(g.staff, StaffPosition(h, line.clefOf(e, g.staff)));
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
    // Each voice's bar holds no more than the bar, one note after another
    // (a voice may leave time out: a notation program's <forward>).
    std::vector<double> edges{0};
    for (int t : barTicks)
        edges.push_back(t);
    edges.push_back(line.ticks());
    std::map<std::tuple<int, int, int>, double> reached; // (bar, staff, voice): where its last event ended
    for (const SightGlyph &g : n.glyphs) {
        const SightEvent &e = line.events[std::size_t(g.event)];
        if (e.grace)
            continue;
        const double start = e.soundStart(), end = start + e.soundTicks();
        const int bar = int(std::upper_bound(edges.begin(), edges.end(), start + kTimeTolerance) - edges.begin()) - 1;
        const auto key = std::tuple{bar, int(g.staff), e.voice};
        const auto it = reached.find(key);
        if (it != reached.end() && start < it->second - kTimeTolerance)
            faults << QStringLiteral("%1: starts before its voice's note before it ends").arg(name(g.event));
        reached[key] = std::max(it != reached.end() ? it->second : 0.0, end);
        if (bar + 1 < int(edges.size()) && end > edges[std::size_t(bar) + 1] + kTimeTolerance)
            faults << QStringLiteral("%1: its voice's bar holds more than the bar").arg(name(g.event));
    }
    // A tie joins heads of one written pitch, on one staff.
    for (const SightGlyph &g : n.glyphs) {
        if (g.tieTo < 0)
            continue;
        const SightGlyph &h = n.glyphs[std::size_t(g.tieTo)];
        const auto ys = [](const SightGlyph &x) {
            std::vector<double> v{x.centre.y()};
            for (const QPointF &p : x.moreHeads)
                v.push_back(p.y());
            std::sort(v.begin(), v.end());
            return v;
        };
        const std::vector<double> a = ys(g), b = ys(h);
        bool same = a.size() == b.size() && g.staff == h.staff &&
                    line.events[std::size_t(g.event)].heads() == line.events[std::size_t(h.event)].heads();
        for (std::size_t k = 0; same && k < a.size(); ++k)
            same = std::abs(a[k] - b[k]) < kTolerance;
        if (!same)
            faults << QStringLiteral("%1: tied to a head of another pitch").arg(name(g.event));
    }
    // No glyph over another: heads, rests and dots of one staff against
    // each other, signs against heads and other sign columns' signs.
    struct Box {
        QRectF ink;
        int glyph;
        Clef staff;
        bool sign;
        double signX; // a sign's column centre
        int step;     // a sign's note, half spaces from the staff's bottom line
    };
    std::vector<Box> boxes;
    for (int i = 0; i < int(n.glyphs.size()); ++i) {
        const SightGlyph &g = n.glyphs[std::size_t(i)];
        const double s = g.small ? kGraceScale * sp : sp;
        if (g.rest) {
            boxes.push_back({g.restBars > 1 ? MultiBarRestInk(g.restBar, sp) : RestInk(g.value, g.centre, s), i,
                             g.staff, false, 0, 0});
        } else {
            // Heads a second apart either side of one stem touch across the
            // stem's width by design: a head reaches to where its stem stands.
            const double half = (g.head == SightGlyph::Head::Whole ? 0.8 : StemFromCentre()) * s;
            const auto head = [&](QPointF c) { return QRectF(c.x() - half, c.y() - 0.45 * s, 2 * half, 0.9 * s); };
            boxes.push_back({head(g.centre), i, g.staff, false, 0, 0});
            for (const QPointF &c : g.moreHeads)
                boxes.push_back({head(c), i, g.staff, false, 0, 0});
        }
        for (int d = 0; d < g.dots; ++d) {
            const QPointF c = g.dotCentre + QPointF(d * kDotStep * sp, 0);
            boxes.push_back(
                {QRectF(c.x() - 0.15 * sp, c.y() - 0.15 * sp, 0.3 * sp, 0.3 * sp), i, g.staff, false, 0, 0});
        }
    }
    for (const StaffLayout::DrawnNote &d : drawn)
        if (d.sign != Sign::None)
            boxes.push_back({StaffLayout::AccidentalInk(d.sign, d.parenthesised, d.signCentre, sp), -1, d.staff, true,
                             d.signCentre.x(), int(std::lround((layout.lineY(d.staff, 0) - d.head.y()) / (sp / 2)))});
    for (std::size_t a = 0; a < boxes.size(); ++a)
        for (std::size_t b = a + 1; b < boxes.size(); ++b) {
            const Box &x = boxes[a], &y = boxes[b];
            if (x.staff != y.staff || (x.glyph >= 0 && x.glyph == y.glyph))
                continue;
            // Within a box's edge is touching, not overlapping.
            if (!x.ink.adjusted(0.05 * sp, 0.05 * sp, -0.05 * sp, -0.05 * sp).intersects(y.ink))
                continue;
            if (x.sign && y.sign && std::abs(x.signX - y.signX) < kTolerance && std::abs(x.step - y.step) >= 5)
                continue; // a sixth apart in one sign column
            const QString what = x.glyph >= 0 ? name(n.glyphs[std::size_t(x.glyph)].event) : QStringLiteral("a sign");
            const QString other = y.glyph >= 0 ? name(n.glyphs[std::size_t(y.glyph)].event) : QStringLiteral("a sign");
            const QRectF both = x.ink.intersected(y.ink);
            faults << QStringLiteral("%1 overlaps %2 at (%3, %4)")
                          .arg(what, other)
                          .arg(both.center().x(), 0, 'f', 1)
                          .arg(both.center().y(), 0, 'f', 1);
        }
    // Everything within the staff: nothing past the line's end.
    for (const auto &[column, right] : reach)
        if (right > layout.staffRight() - kTolerance)
            faults << QStringLiteral("column %1 runs past the staff's end").arg(column);
    // Nothing reaches a bar line.
    for (double x : layout.barLineXs())
        for (const auto &[column, right] : reach)
            if (layout.columnX(column) < x && right > x - kTolerance)
                faults << QStringLiteral("column %1 reaches the bar line at %2").arg(column).arg(x);
    return faults;
}

std::map<QString, int> NotDrawnInLine(const SightLine &line, const SightNotation &n)
{
    std::map<QString, int> found;
    // The file's beam: the staves of its notes, and the beams they are drawn under.
    std::map<int, std::set<int>> beamStaves, drawnAs;
    for (const SightGlyph &g : n.glyphs) {
        const SightEvent &e = line.events[std::size_t(g.event)];
        if (e.fileBeam > 0 && !g.rest && !g.small) {
            beamStaves[e.fileBeam].insert(int(g.staff));
            drawnAs[e.fileBeam].insert(g.beam);
        }
        // A second in a chord whose heads all stand on one side of the stem.
        const std::vector<StaffNote> heads = e.heads();
        bool second = false;
        for (std::size_t k = 1; k < heads.size(); ++k)
            second = second || heads[k].step - heads[k - 1].step == 1;
        const bool oneSide = std::all_of(g.moreHeads.begin(), g.moreHeads.end(),
                                         [&](const QPointF &h) { return std::abs(h.x() - g.centre.x()) < 0.5; });
        if (second && oneSide)
            ++found[QStringLiteral("chord second")];
    }
    for (const auto &[beam, staves] : beamStaves)
        if (staves.size() > 1 && (drawnAs[beam].size() > 1 || drawnAs[beam].count(-1)))
            ++found[QStringLiteral("cross-staff beam")];
    return found;
}
