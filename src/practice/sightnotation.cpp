#include "practice/sightnotation.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double kHeadHalfWidth = 0.62; // spaces
constexpr double kShortestStem = 2.5;   // spaces, in a beam
constexpr double kSteepestBeam = 1.0;   // spaces from its first stem to its last

int positionOn(const StaffLayout &layout, const SightGlyph &g)
{
    // Half spaces above the bottom line.
    return int(std::lround((layout.lineY(g.staff, 0) - g.centre.y()) / (layout.space() / 2)));
}

} // namespace

double RoomOfValue(int ticks)
{
    return 0.3 + 0.5 * std::sqrt(double(std::max(ticks, 1)));
}

std::vector<StaffColumn> SightColumns(const SightLine &line)
{
    std::vector<StaffColumn> columns;
    const int bar = line.time.barTicks();
    for (const SightEvent &e : line.events) {
        StaffColumn c;
        if (e.note)
            c.notes.push_back(*e.note);
        c.room = RoomOfValue(e.ticks);
        const int end = e.start + e.ticks;
        c.barAfter = end % bar == 0 && end < line.ticks();
        columns.push_back(c);
    }
    return columns;
}

SightNotation LayOutSightNotation(const StaffLayout &layout, const SightLine &line)
{
    SightNotation n;
    const double sp = layout.space();
    const QList<StaffLayout::DrawnNote> drawn = layout.drawnNotes();
    const QList<Clef> staves = layout.staves();

    // Heads and rests.
    Clef lastStaff = staves.isEmpty() ? Clef::Treble : staves.front();
    for (int i = 0; i < int(line.events.size()); ++i) {
        const SightEvent &e = line.events[std::size_t(i)];
        SightGlyph g;
        g.event = i;
        g.ticks = e.ticks;
        g.rest = e.isRest();
        g.dot = e.dotted();
        g.tieToNext = e.tiedToNext;
        const int written = e.dotted() ? e.ticks * 2 / 3 : e.ticks;
        g.head = written >= kWhole ? SightGlyph::Head::Whole
                                   : (written >= kHalf ? SightGlyph::Head::Half : SightGlyph::Head::Filled);
        const auto it =
            std::find_if(drawn.begin(), drawn.end(), [i](const StaffLayout::DrawnNote &d) { return d.column == i; });
        if (!g.rest && it != drawn.end()) {
            g.staff = it->staff;
            g.centre = it->head;
            lastStaff = g.staff;
        } else {
            g.rest = true;
            g.staff = lastStaff;
            // A whole rest hangs from the fourth line, a half rest sits on
            // the middle one; shorter rests stand across the middle.
            const double y = written >= kWhole
                                 ? layout.lineY(g.staff, 3) + sp / 4
                                 : (written >= kHalf ? layout.lineY(g.staff, 2) - sp / 4 : layout.lineY(g.staff, 2));
            g.centre = QPointF(layout.columnX(i), y);
        }
        if (g.dot) {
            const int position = positionOn(layout, g);
            // A dot beside a head on a line moves up into the space.
            const double lift = (!g.rest && position % 2 == 0) ? sp / 2 : 0;
            g.dotCentre = QPointF(g.centre.x() + (kHeadHalfWidth + 0.55) * sp, g.centre.y() - lift);
        }
        n.glyphs.push_back(g);
    }

    // Stems: down from the middle line up, up below it; far from the staff
    // they reach the middle line.
    for (SightGlyph &g : n.glyphs) {
        if (g.rest || g.head == SightGlyph::Head::Whole)
            continue;
        g.stem = true;
        const int position = positionOn(layout, g);
        g.stemUp = position < 4;
        const double middle = layout.lineY(g.staff, 2);
        const double x = g.centre.x() + (g.stemUp ? kHeadHalfWidth : -kHeadHalfWidth) * sp;
        double end = g.centre.y() + (g.stemUp ? -kStemSpaces : kStemSpaces) * sp;
        end = g.stemUp ? std::min(end, middle) : std::max(end, middle);
        g.stemLine = QLineF(x, g.centre.y(), x, end);
        g.flags = g.head == SightGlyph::Head::Filled && (g.dot ? g.ticks * 2 / 3 : g.ticks) <= kEighth ? 1 : 0;
    }

    // Beams over the eighths of one beat, on one staff.
    const int beat = line.time.beatTicks();
    for (int i = 0; i < int(n.glyphs.size());) {
        const auto beamable = [&](int k) {
            const SightGlyph &g = n.glyphs[std::size_t(k)];
            return !g.rest && g.flags > 0;
        };
        if (!beamable(i)) {
            ++i;
            continue;
        }
        const int beatOf = line.events[std::size_t(i)].start / beat;
        int j = i;
        while (j + 1 < int(n.glyphs.size()) && beamable(j + 1) &&
               line.events[std::size_t(j + 1)].start / beat == beatOf &&
               n.glyphs[std::size_t(j + 1)].staff == n.glyphs[std::size_t(i)].staff)
            ++j;
        if (j > i) {
            SightBeam b;
            b.first = i;
            b.last = j;
            // The note farthest from the middle line decides.
            int farthest = 0;
            for (int k = i; k <= j; ++k) {
                const int d = positionOn(layout, n.glyphs[std::size_t(k)]) - 4;
                if (std::abs(d) > std::abs(farthest))
                    farthest = d;
            }
            b.up = farthest < 0;
            const double sign = b.up ? -1.0 : 1.0;
            const auto stemX = [&](const SightGlyph &g) {
                return g.centre.x() + (b.up ? kHeadHalfWidth : -kHeadHalfWidth) * sp;
            };
            SightGlyph &first = n.glyphs[std::size_t(i)];
            SightGlyph &last = n.glyphs[std::size_t(j)];
            double y0 = first.centre.y() + sign * kStemSpaces * sp;
            double y1 = last.centre.y() + sign * kStemSpaces * sp;
            const double x0 = stemX(first), x1 = stemX(last);
            const double steepest = kSteepestBeam * sp;
            if (std::abs(y1 - y0) > steepest)
                y1 = y0 + (y1 > y0 ? steepest : -steepest);
            // Every stem at least the shortest a beam allows.
            double shift = 0;
            for (int k = i; k <= j; ++k) {
                const SightGlyph &g = n.glyphs[std::size_t(k)];
                const double t = x1 > x0 ? (stemX(g) - x0) / (x1 - x0) : 0;
                const double beamY = y0 + t * (y1 - y0);
                const double need = g.centre.y() + sign * kShortestStem * sp;
                shift = b.up ? std::min(shift, need - beamY) : std::max(shift, need - beamY);
            }
            y0 += shift;
            y1 += shift;
            b.line = QLineF(x0, y0, x1, y1);
            for (int k = i; k <= j; ++k) {
                SightGlyph &g = n.glyphs[std::size_t(k)];
                const double x = stemX(g);
                const double t = x1 > x0 ? (x - x0) / (x1 - x0) : 0;
                g.stemUp = b.up;
                g.stemLine = QLineF(x, g.centre.y(), x, y0 + t * (y1 - y0));
                g.flags = 0;
                g.beam = int(n.beams.size());
            }
            n.beams.push_back(b);
        }
        i = j + 1;
    }

    // The time signature in the lead-in, on every staff.
    const double timeX = layout.signatureRight() + (0.9 + kTimeSignatureRoom / 2) * sp;
    for (Clef staff : staves)
        n.time.push_back({staff, QPointF(timeX, layout.lineY(staff, 3)), QPointF(timeX, layout.lineY(staff, 1))});
    n.finalBarX = layout.staffRight();
    return n;
}
