// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/sightnotation.h"

#include "practice/glyphmetrics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace
{

constexpr double kHeadHalfWidth = 0.62; // spaces
constexpr double kShortestStem = kShortestBeamedStem;
constexpr double kSteepestBeam = 1.0; // spaces from its first stem to its last
constexpr double kGraceRoom = 0.6;    // a grace note's column
// A small clef before a column keeps this much from what it follows and
// from the signs or head after it, in spaces.
constexpr double kClefChangeGap = 0.4;
// Fixed room, in spaces: a flag's reach right of its head beyond the head's
// own half (it must not touch a bar line), a dot's, and the gap after a bar
// line (Gould, Behind Bars, "Spacing": a bar line is not a note's neighbour).
constexpr double kFlagTrail = 1.2;
constexpr double kDotTrail = 0.6;
constexpr double kBarLead = 0.8;
constexpr double kGraceHeadRoom = 1.0; // kHeadRoom for a grace note's small head

int positionOn(const StaffLayout &layout, const SightGlyph &g)
{
    // Half spaces above the bottom line.
    return int(std::lround((layout.lineY(g.staff, 0) - g.centre.y()) / (layout.space() / 2)));
}

// A chord's lowest and highest head.
std::pair<QPointF, QPointF> extremes(const SightGlyph &g)
{
    QPointF low = g.centre, high = g.centre;
    for (const QPointF &h : g.moreHeads) {
        low = h.y() > low.y() ? h : low;
        high = h.y() < high.y() ? h : high;
    }
    return {low, high};
}

// Makes the head at the stem's foot the glyph's centre: the lowest for a
// stem up, the highest for a stem down.
void standOnFoot(SightGlyph &g, bool up)
{
    if (g.moreHeads.empty())
        return;
    std::vector<QPointF> all = g.moreHeads;
    all.push_back(g.centre);
    std::sort(all.begin(), all.end(),
              [up](const QPointF &a, const QPointF &b) { return up ? a.y() > b.y() : a.y() < b.y(); });
    g.centre = all.front();
    g.moreHeads.assign(all.begin() + 1, all.end());
}

// The beams inside a beam's outer one: for each level from the 16ths on,
// one beam over each run of neighbours that reach it, and a partial beam
// for a note that reaches it alone, pointing to the note it is grouped
// with (right from the group's first note, left otherwise: a dotted eighth
// and a 16th, Gould, Behind Bars, "Partial beams").
std::vector<SightBeam::Part> InnerBeams(const std::vector<SightGlyph> &glyphs, const SightBeam &b, double sp)
{
    std::vector<SightBeam::Part> parts;
    const QLineF &outer = b.line;
    const double inward = (b.up ? 1.0 : -1.0) * kBeamStep * sp;
    const auto yAt = [&](double x, int level) {
        const double t = outer.dx() != 0 ? (x - outer.x1()) / outer.dx() : 0;
        return outer.y1() + t * outer.dy() + (level - 1) * inward;
    };
    int deepest = 0;
    for (int k : b.members)
        deepest = std::max(deepest, glyphs[std::size_t(k)].levels);
    const int count = int(b.members.size());
    for (int level = 2; level <= deepest; ++level) {
        for (int i = 0; i < count;) {
            if (glyphs[std::size_t(b.members[std::size_t(i)])].levels < level) {
                ++i;
                continue;
            }
            int j = i;
            while (j + 1 < count && glyphs[std::size_t(b.members[std::size_t(j + 1)])].levels >= level)
                ++j;
            const double x0 = glyphs[std::size_t(b.members[std::size_t(i)])].stemLine.x1();
            double x1 = glyphs[std::size_t(b.members[std::size_t(j)])].stemLine.x1();
            if (i == j) { // alone at this level: a partial beam
                const int toward = i == 0 ? 1 : -1;
                const double neighbour = glyphs[std::size_t(b.members[std::size_t(i + toward)])].stemLine.x1();
                const double length = std::min(kPartialBeam * sp, std::abs(neighbour - x0) / 2);
                x1 = x0 + toward * length;
            }
            parts.push_back({level, QLineF(std::min(x0, x1), yAt(std::min(x0, x1), level), std::max(x0, x1),
                                           yAt(std::max(x0, x1), level))});
            i = j + 1;
        }
    }
    return parts;
}

// The bar lines around `at` (the line's ends for its first and last bar).
std::pair<double, double> BarEnds(const StaffLayout &layout, const SightLine &line, int at)
{
    const QList<double> bars = layout.barLineXs();
    const int bar = line.barOf(at);
    const double left = bar > 0 && bar - 1 < bars.size() ? bars[bar - 1] : layout.lineLeft();
    const double right = bar < bars.size() ? bars[bar] : layout.lineRight();
    return {left, right};
}

// The middle between the bar lines around `at`, where a whole-bar rest stands.
double BarMiddle(const StaffLayout &layout, const SightLine &line, int at)
{
    const auto [left, right] = BarEnds(layout, line, at);
    return (left + right) / 2;
}

// A multi-bar rest's H-bar: along the middle line, a space in from its bar
// lines, at most six spaces long (Gould, Behind Bars, "Multi-bar rests"),
// and its number a space and a half over the top line.
void PlaceMultiBarRest(SightGlyph &g, const StaffLayout &layout, const SightLine &line, int at)
{
    const double sp = layout.space();
    const auto [left, right] = BarEnds(layout, line, at);
    const double middle = (left + right) / 2;
    const double half = std::clamp((right - left) / 2 - sp, sp, 3 * sp);
    const double y = layout.lineY(g.staff, 2);
    g.restBar = QLineF(middle - half, y, middle + half, y);
    g.restNumber = QPointF(middle, layout.lineY(g.staff, 4) - 1.6 * sp);
    g.centre = QPointF(middle, y);
}

// Whether two events have heads a second or a unison apart.
bool SecondApart(const SightEvent &a, const SightEvent &b)
{
    for (const StaffNote &x : a.heads())
        for (const StaffNote &y : b.heads())
            if (std::abs(x.step - y.step) <= 1)
                return true;
    return false;
}

// Whether a chord has two heads a second apart.
bool ChordSecond(const SightEvent &e)
{
    const std::vector<StaffNote> heads = e.heads();
    for (std::size_t k = 1; k < heads.size(); ++k)
        if (heads[k].step - heads[k - 1].step == 1)
            return true;
    return false;
}

// Where an event stands in time for the bar lines: a grace note where the
// note it leads into does.
double PlaceOf(const SightEvent &e)
{
    return e.grace ? std::ceil(e.soundStart()) : e.soundStart();
}

// Whether more than one voice is written on a staff in a bar: there each
// voice keeps its own stems: the first voice there up, the others down.
using VoicedBars = std::set<std::pair<int, int>>; // (staff, bar)

} // namespace

WrittenValue WrittenValueOf(const SightEvent &e)
{
    if (e.value > 0)
        return {e.value, e.dots};
    // Sixteenths to value and dots, longest first.
    static constexpr struct {
        int ticks, value, dots;
    } kByTicks[] = {{28, 1, 2}, {24, 1, 1}, {16, 1, 0}, {14, 2, 2}, {12, 2, 1}, {8, 2, 0},
                    {7, 4, 2},  {6, 4, 1},  {4, 4, 0},  {3, 8, 1},  {2, 8, 0},  {1, 16, 0}};
    for (const auto &row : kByTicks)
        if (e.ticks >= row.ticks)
            return {row.value, row.dots};
    return {16, 0};
}

int FlagsOfValue(int value)
{
    static constexpr struct {
        int value, flags;
    } kFlags[] = {{128, 5}, {64, 4}, {32, 3}, {16, 2}, {8, 1}};
    for (const auto &row : kFlags)
        if (value >= row.value)
            return row.flags;
    return 0;
}

int FlaggedValue(int flags)
{
    return 4 << std::clamp(flags, 1, 5);
}

double StemSpacesOfFlags(int flags)
{
    static constexpr double kStems[] = {3.5, 3.5, 3.5, 4.25, 5.0, 5.75};
    return kStems[std::clamp(flags, 0, 5)];
}

QRectF RestInk(int value, QPointF c, double sp)
{
    const SmuflGlyph rest = RestGlyph(value);
    return GlyphInk(rest, RestGlyphOrigin(rest, c, sp), sp);
}

ShortRestShape ShortRestShapeOf(int hooks, QPointF c, double sp)
{
    ShortRestShape r;
    r.hooks = std::max(1, hooks);
    r.space = sp;
    // The hooks stand in the spaces from the third down; from a 64th on the
    // first climbs to the fourth so the rest stays on the staff's middle.
    r.stemTop = QPointF(c.x() + (0.4 + 0.15 * (r.hooks - 1)) * sp, c.y() - (r.hooks >= 4 ? 1.5 : 0.5) * sp);
    r.foot = r.hookY(r.hooks - 1) + 1.5 * sp;
    return r;
}

double RoomOfValue(int ticks)
{
    return 0.3 + 0.5 * std::sqrt(double(std::max(ticks, 1)));
}

std::vector<int> SightColumnOfEvents(const SightLine &line)
{
    std::vector<int> columns;
    int column = -1;
    for (std::size_t i = 0; i < line.events.size(); ++i) {
        if (i == 0 || line.events[i].soundStart() != line.events[i - 1].soundStart())
            ++column;
        columns.push_back(column);
    }
    return columns;
}

std::vector<StaffColumn> SightColumns(const SightLine &line)
{
    std::vector<StaffColumn> columns;
    const std::vector<int> of = SightColumnOfEvents(line);
    int shortest = 0;
    bool clefHere = false; // a change of clef stands before the column
    double clefLead = 0;   // the widest small clef there, with its gaps
    StaffClefs inForce = line.clefs;
    int flagged = 0;      // the most flags a note of the column may carry
    bool shifted = false; // a voice's heads stand a head's width right
    int dots = 0;
    bool afterBar = false;              // a bar line stands before the column
    double restLead = 0, restTrail = 0; // a wide rest's reach past a head's room
    for (std::size_t i = 0; i < line.events.size(); ++i) {
        const SightEvent &e = line.events[i];
        if (columns.empty() || int(columns.size()) - 1 != of[i]) {
            columns.emplace_back();
            shortest = e.ticks;
            clefHere = false;
            clefLead = 0;
            flagged = 0;
            dots = 0;
            shifted = false;
            restLead = restTrail = 0;
            columns.back().lead = (afterBar ? kBarLead : 0.0) + (e.grace ? kGraceHeadRoom : kHeadRoom) / 2;
            columns.back().trail = (e.grace ? kGraceHeadRoom : kHeadRoom) / 2;
            afterBar = false;
        }
        StaffColumn &c = columns.back();
        if (e.clef && e.staff)
            inForce.of(*e.staff) = *e.clef;
        c.clefs = inForce;
        // `note` then `more`, the order `signs` follows.
        std::vector<StaffNote> written;
        if (e.note)
            written.push_back(*e.note);
        written.insert(written.end(), e.more.begin(), e.more.end());
        const bool forced = e.staff.has_value() || !e.signs.empty();
        for (std::size_t k = 0; k < written.size(); ++k) {
            // Kept lowest first across the events of the column.
            const auto at =
                std::upper_bound(c.notes.begin(), c.notes.end(), written[k],
                                 [](const StaffNote &a, const StaffNote &b) { return a.midi() < b.midi(); });
            const auto index = at - c.notes.begin();
            if (forced || !c.staves.empty()) {
                // Every note of the column then says its staff and sign.
                while (c.staves.size() < c.notes.size())
                    c.staves.push_back(std::nullopt), c.signs.push_back(Sign::None);
                c.parenthesised.resize(c.signs.size(), false);
                c.staves.insert(c.staves.begin() + index, e.staff);
                c.signs.insert(c.signs.begin() + index, k < e.signs.size() ? e.signs[k] : Sign::None);
                c.parenthesised.insert(c.parenthesised.begin() + index,
                                       k < e.parenthesised.size() && e.parenthesised[k]);
            }
            c.notes.insert(at, written[k]);
        }
        shortest = std::min(shortest, e.ticks);
        if (e.clefChange) {
            // A small clef's whole ink before the signs: fixed room, however tight the line.
            const QRectF ink =
                StaffLayout::ClefInk(line.clefOf(e, e.staff.value_or(Clef::Treble)), QPointF(), kClefChangeScale);
            clefLead = std::max(clefLead, ink.width() + 2 * kClefChangeGap);
        }
        clefHere = clefHere || e.clefChange;
        c.room = e.grace ? kGraceRoom : RoomOfValue(shortest);
        // The signs the score writes, each in a sign column of its own at
        // most (StaffLayout::setLine stacks them exactly).
        const int signCount =
            int(std::count_if(c.signs.begin(), c.signs.end(), [](Sign s) { return s != Sign::None; }));
        c.lead = std::max(c.lead, SignLead(std::min(signCount, 3)));
        // A voice a second from another voice of the column stands a head's
        // width right (LayOutSightNotation): room for it.
        for (std::size_t k = i; k-- > 0 && of[k] == of[i] && !shifted;)
            shifted = !e.grace && !line.events[k].grace && line.events[k].voice != e.voice &&
                      line.events[k].staff == e.staff && SecondApart(line.events[k], e);
        const WrittenValue wv = WrittenValueOf(e);
        if (!e.isRest() && !e.grace)
            flagged = std::max(flagged, FlagsOfValue(wv.value));
        if (ChordSecond(e) && c.signShift == 0) {
            // A head set on the stem's other side (left on a stem down,
            // right on a stem up): its width on both sides, signs beyond it.
            c.signShift = 2 * kHeadHalfWidth;
            c.lead += 2 * kHeadHalfWidth;
            c.trail += 2 * kHeadHalfWidth;
        }
        if (e.isRest() && !e.wholeBar) {
            // A 64th or 128th rest is wider than a head: the rest of it
            // keeps its room either side, in spaces.
            const QRectF ink = RestInk(wv.value, QPointF(0, 0), 1.0);
            restLead = std::max(restLead, -ink.left() - kHeadRoom / 2);
            restTrail = std::max(restTrail, ink.right() - kHeadRoom / 2);
        }
        dots = std::max(dots, wv.dots);
        const int end = e.start + e.ticks;
        const bool nextStartsHere = i + 1 < line.events.size() && of[i + 1] != of[i];
        if (nextStartsHere) {
            // A bar line between this column and the next: one stands
            // after this one's time and at or before the next one's (a
            // 32nd half a sixteenth into the bar is inside it; a grace
            // note belongs with the note it leads into).
            const double here = PlaceOf(e), next = PlaceOf(line.events[i + 1]);
            for (int t = int(std::floor(here)) + 1; t <= int(std::floor(next)) && !c.barAfter; ++t)
                c.barAfter = line.barLineAt(t);
        } else if (i + 1 == line.events.size())
            c.barAfter = line.barLineAt(end);
        if (nextStartsHere || i + 1 == line.events.size()) {
            if (clefHere)
                c.lead += clefLead;
            // Dots, and before a bar line a flag, keep their room whatever
            // the line's width; the bar line keeps its distance from what
            // follows.
            c.trail += kDotTrail * dots + (c.barAfter && flagged > 0 ? kFlagTrail : 0.0) +
                       (shifted ? 2 * kHeadHalfWidth : 0.0) + restTrail;
            c.lead += restLead;
            if (c.barAfter)
                afterBar = true;
        }
    }
    return columns;
}

SightNotation LayOutSightNotation(const StaffLayout &layout, const SightLine &line)
{
    SightNotation n;
    const double sp = layout.space();
    const QList<StaffLayout::DrawnNote> drawn = layout.drawnNotes();
    const QList<Clef> staves = layout.staves();
    n.columnOfEvent = SightColumnOfEvents(line);

    // Bars where a staff holds more than one voice, and the highest voice
    // there (the lowest number): its stems go up, the others' down.
    std::map<std::pair<int, int>, int> upperVoice; // (staff, bar): voice
    VoicedBars voiced;
    for (const SightEvent &e : line.events) {
        if (e.grace)
            continue;
        const std::pair<int, int> at{e.staff ? int(*e.staff) : -1, line.barOf(e.start)};
        const auto [it, fresh] = upperVoice.emplace(at, e.voice);
        if (!fresh && it->second != e.voice) {
            voiced.insert(at);
            it->second = std::min(it->second, e.voice);
        }
    }
    const auto inVoices = [&](const SightEvent &e) {
        return voiced.count({e.staff ? int(*e.staff) : -1, line.barOf(e.start)}) > 0;
    };
    const auto upper = [&](const SightEvent &e) {
        return upperVoice[{e.staff ? int(*e.staff) : -1, line.barOf(e.start)}] == e.voice;
    };

    // Heads and rests.
    Clef lastStaff = staves.isEmpty() ? Clef::Treble : staves.front();
    for (int i = 0; i < int(line.events.size()); ++i) {
        const SightEvent &e = line.events[std::size_t(i)];
        const int column = n.columnOfEvent[std::size_t(i)];
        SightGlyph g;
        g.event = i;
        g.column = column;
        g.ticks = e.ticks;
        g.rest = e.isRest();
        const WrittenValue wv = WrittenValueOf(e);
        g.value = wv.value;
        g.dots = wv.dots;
        g.dot = wv.dots > 0;
        g.levels = FlagsOfValue(wv.value);
        g.voice = e.voice;
        g.slash = e.grace && e.graceSlash;
        g.tieToNext = e.tiedToNext;
        g.small = e.grace;
        const int written = kWhole / std::max(1, wv.value);
        g.head = wv.value <= 1 ? SightGlyph::Head::Whole
                               : (wv.value == 2 ? SightGlyph::Head::Half : SightGlyph::Head::Filled);
        std::vector<QPointF> heads; // lowest first
        for (const StaffNote &h : e.heads()) {
            const auto it = std::find_if(drawn.begin(), drawn.end(), [&](const StaffLayout::DrawnNote &d) {
                return d.column == column && d.note == h && (!e.staff || d.staff == *e.staff || !layout.grandStaff());
            });
            if (it != drawn.end()) {
                heads.push_back(it->head);
                g.staff = it->staff;
            }
        }
        if (!g.rest && !heads.empty()) {
            std::sort(heads.begin(), heads.end(), [](const QPointF &a, const QPointF &b) { return a.y() > b.y(); });
            g.centre = heads.front();
            g.moreHeads.assign(heads.begin() + 1, heads.end());
            lastStaff = g.staff;
        } else {
            g.rest = true;
            g.staff = e.staff && staves.contains(*e.staff) ? *e.staff : lastStaff;
            // A whole rest hangs from the fourth line, a half rest sits on
            // the middle one; shorter rests stand across the middle.
            double y = written >= kWhole
                           ? layout.lineY(g.staff, 3) + sp / 4
                           : (written >= kHalf ? layout.lineY(g.staff, 2) - sp / 4 : layout.lineY(g.staff, 2));
            if (e.wholeBar) { // a whole rest, in the middle of its bar
                g.ticks = kWhole;
                g.value = 1;
                g.dots = 0;
                g.dot = false;
                y = layout.lineY(g.staff, 3) + sp / 4;
            }
            // Two voices on a staff: the upper voice's rests stand two
            // spaces higher, the lower voice's two spaces lower.
            if (inVoices(e))
                y += (upper(e) ? -2.0 : 2.0) * sp;
            g.centre = QPointF(e.wholeBar ? BarMiddle(layout, line, e.start) : layout.columnX(column), y);
            if (e.wholeBar && e.restBars > 1) {
                g.restBars = e.restBars;
                PlaceMultiBarRest(g, layout, line, e.start);
            }
        }
        if (g.dot) {
            const int position = positionOn(layout, g);
            // A dot beside a head on a line moves up into the space.
            const double lift = (!g.rest && position % 2 == 0) ? sp / 2 : 0;
            g.dotCentre = QPointF(g.centre.x() + (kHeadHalfWidth + 0.55) * sp, g.centre.y() - lift);
        }
        n.glyphs.push_back(g);
    }
    // Two voices a second (or a unison) apart in one column: the lower
    // voice's heads stand a head's width right, so the two stems meet in
    // one line (Gould, Behind Bars, "Two parts on a stave").
    for (SightGlyph &b : n.glyphs) {
        const SightEvent &e = line.events[std::size_t(b.event)];
        if (b.rest || b.small || !inVoices(e) || upper(e))
            continue;
        const bool clash = std::any_of(n.glyphs.begin(), n.glyphs.end(), [&](const SightGlyph &a) {
            const SightEvent &f = line.events[std::size_t(a.event)];
            return a.column == b.column && a.staff == b.staff && !a.rest && !a.small && upper(f) && SecondApart(f, e);
        });
        if (!clash)
            continue;
        // A head's width less a stem's: the two voices' stems are one line.
        const QPointF by(2 * StemFromCentre() * sp, 0);
        b.centre += by;
        for (QPointF &h : b.moreHeads)
            h += by;
        b.dotCentre += by;
        // The other voice's dots stand after the moved heads, in one line
        // with theirs.
        const double dotX = b.centre.x() + (kHeadHalfWidth + 0.55) * sp;
        for (SightGlyph &a : n.glyphs)
            if (&a != &b && a.column == b.column && a.staff == b.staff && a.dots > 0 && !a.small)
                a.dotCentre.setX(std::max(a.dotCentre.x(), dotX));
    }
    // A rest of one of two voices clears the other voice's heads: it moves
    // a space at a time away from the middle (up for the upper voice, down
    // for the lower) while its ink meets a head it shares the staff with,
    // and past a third voice's rest there, as far as eight spaces (a whole
    // rest hangs from a line still).
    for (SightGlyph &r : n.glyphs) {
        const SightEvent &e = line.events[std::size_t(r.event)];
        if (!r.rest || r.restBars > 1 || !inVoices(e))
            continue;
        const double away = upper(e) ? -sp : sp;
        const auto clashes = [&] {
            const QRectF ink = RestInk(r.value, r.centre, sp);
            return std::any_of(n.glyphs.begin(), n.glyphs.end(), [&](const SightGlyph &h) {
                if (h.staff != r.staff || &h == &r)
                    return false;
                if (h.rest) // a third voice's rest where this one stands
                    return h.restBars <= 1 && ink.intersects(RestInk(h.value, h.centre, sp));
                const double half = (h.head == SightGlyph::Head::Whole ? 0.8 : kHeadHalfWidth) * sp;
                std::vector<QPointF> heads = h.moreHeads;
                heads.push_back(h.centre);
                return std::any_of(heads.begin(), heads.end(), [&](const QPointF &c) {
                    return ink.intersects(QRectF(c.x() - half, c.y() - 0.5 * sp, 2 * half, sp));
                });
            });
        };
        for (int moved = 0; moved < 8 && clashes(); ++moved) {
            r.centre.ry() += away;
            r.dotCentre.ry() += away;
        }
    }
    // A tie ends on the next event of the same staff and voice holding the
    // same note as its held end; a tie whose end is on the next line hangs
    // over this line's end, and a held end whose tie starts on the line
    // before comes in from the line's start. A tie the file starts without
    // an end has no arc: the next note of that pitch is struck again.
    std::vector<bool> tiedInto(n.glyphs.size(), false);
    for (int i = 0; i < int(n.glyphs.size()); ++i) {
        SightGlyph &g = n.glyphs[std::size_t(i)];
        if (!g.tieToNext)
            continue;
        const SightEvent &e = line.events[std::size_t(i)];
        for (int j = i + 1; j < int(n.glyphs.size()); ++j) {
            const SightEvent &f = line.events[std::size_t(j)];
            if (n.glyphs[std::size_t(j)].staff == g.staff && f.voice == e.voice && f.note && e.note &&
                f.heads() == e.heads()) {
                if (f.continuesTie) {
                    g.tieTo = j;
                    tiedInto[std::size_t(j)] = true;
                }
                break;
            }
        }
        if (g.tieTo < 0) {
            g.tieToNext = false;
            // Nothing of that pitch later in the line: its end is on the next one.
            g.tieOut = std::none_of(line.events.begin() + i + 1, line.events.end(), [&](const SightEvent &f) {
                return f.voice == e.voice && f.note && f.heads() == e.heads();
            });
        }
    }
    for (int j = 0; j < int(n.glyphs.size()); ++j) {
        const SightEvent &f = line.events[std::size_t(j)];
        n.glyphs[std::size_t(j)].tieIn = f.note && f.continuesTie && !tiedInto[std::size_t(j)];
    }

    // Stems: down from the middle line up, up below it (for a chord, the head
    // farthest from the middle line decides); far from the staff they reach
    // the middle line.
    for (SightGlyph &g : n.glyphs) {
        if (g.rest || g.head == SightGlyph::Head::Whole)
            continue;
        g.stem = true;
        const double middle = layout.lineY(g.staff, 2);
        const auto [low, high] = extremes(g);
        const int flags = g.head == SightGlyph::Head::Filled ? g.levels : 0;
        if (g.small) { // a grace note: stem up, short, with its own flags
            standOnFoot(g, true);
            g.stemUp = true;
            const double x = g.centre.x() + StemFromCentre() * kGraceScale * sp;
            g.stemLine = QLineF(x, g.centre.y(), x, high.y() - StemSpacesOfFlags(flags) * kGraceScale * sp);
            g.flags = flags;
            continue;
        }
        const SightEvent &e = line.events[std::size_t(g.event)];
        if (inVoices(e))
            g.stemUp = upper(e);
        else
            g.stemUp = g.moreHeads.empty() ? positionOn(layout, g) < 4 : (middle - high.y()) < (low.y() - middle);
        standOnFoot(g, g.stemUp);
        // The stem runs from the head at its foot past the others; far from
        // the staff it reaches the middle line (not in a voice of two: there
        // it would cross the other voice).
        const QPointF tip = g.stemUp ? high : low;
        const double x = g.centre.x() + (g.stemUp ? StemFromCentre() : -StemFromCentre()) * sp;
        const double length = StemSpacesOfFlags(flags);
        double end = tip.y() + (g.stemUp ? -length : length) * sp;
        if (!inVoices(e))
            end = g.stemUp ? std::min(end, middle) : std::max(end, middle);
        g.stemLine = QLineF(x, g.centre.y(), x, end);
        g.flags = flags;
    }

    // A beam the file writes across the grand staff's two staves: one beam
    // between them, the upper staff's stems down to it and the lower
    // staff's up (Gould, Behind Bars, "Cross-staff beaming"). It lies level,
    // in the middle of the gap where every stem keeps its shortest length,
    // else as near the middle as they allow.
    if (line.fileBeams && layout.grandStaff()) {
        std::map<int, std::vector<int>> byBeam;
        for (int k = 0; k < int(n.glyphs.size()); ++k) {
            const SightGlyph &g = n.glyphs[std::size_t(k)];
            const SightEvent &e = line.events[std::size_t(k)];
            if (e.fileBeam > 0 && !g.rest && !g.small && g.flags > 0)
                byBeam[e.fileBeam].push_back(k);
        }
        for (auto &[id, members] : byBeam) {
            // One note per start: the chord's first event holds the stem.
            std::vector<int> kept;
            for (int k : members)
                if (kept.empty() ||
                    line.events[std::size_t(k)].soundStart() != line.events[std::size_t(kept.back())].soundStart())
                    kept.push_back(k);
            std::set<Clef> on;
            for (int k : kept)
                on.insert(n.glyphs[std::size_t(k)].staff);
            if (kept.size() < 2 || on.size() < 2)
                continue;
            int deepest = 1;
            for (int k : kept)
                deepest = std::max(deepest, n.glyphs[std::size_t(k)].levels);
            const double reach = (kShortestStem + (deepest - 1) * kBeamStep) * sp;
            double lowest = -1e9, highest = 1e9; // where the beam may lie
            for (int k : kept) {
                SightGlyph &g = n.glyphs[std::size_t(k)];
                const bool upperStaff = g.staff == Clef::Treble;
                standOnFoot(g, !upperStaff);
                const auto [low, high] = extremes(g);
                if (upperStaff)
                    lowest = std::max(lowest, low.y() + reach);
                else
                    highest = std::min(highest, high.y() - reach - kBeamThickness * sp);
            }
            const double middle = (layout.lineY(Clef::Treble, 0) + layout.lineY(Clef::Bass, 4)) / 2;
            double y = middle - kBeamThickness * sp / 2;
            y = lowest <= highest ? std::clamp(y, lowest, highest) : (lowest + highest) / 2;
            SightBeam b;
            b.members = kept;
            b.first = kept.front();
            b.last = kept.back();
            b.up = true; // the beam's thickness and inner beams below its line, toward the lower staff
            const auto stemX = [&](const SightGlyph &g) {
                return g.centre.x() + (g.staff == Clef::Treble ? -StemFromCentre() : StemFromCentre()) * sp;
            };
            b.line = QLineF(stemX(n.glyphs[std::size_t(b.first)]), y, stemX(n.glyphs[std::size_t(b.last)]), y);
            for (int k : kept) {
                SightGlyph &g = n.glyphs[std::size_t(k)];
                g.stemUp = g.staff != Clef::Treble;
                // The upper staff's stems end on the beam's top edge, the lower's run through it.
                g.stemLine = QLineF(stemX(g), g.centre.y(), stemX(g), y);
                g.flags = 0;
                g.beam = int(n.beams.size());
            }
            b.parts = InnerBeams(n.glyphs, b, sp);
            n.beams.push_back(b);
        }
    }

    // Beams over the notes of one beat, of one voice on one staff.
    const int beat = line.time.beatTicks();
    for (Clef staff : staves) {
        std::vector<int> on; // this staff's glyphs, in order
        for (int k = 0; k < int(n.glyphs.size()); ++k)
            if (n.glyphs[std::size_t(k)].staff == staff)
                on.push_back(k);
        for (std::size_t a = 0; a < on.size();) {
            const auto beamable = [&](int k) {
                const SightGlyph &g = n.glyphs[std::size_t(k)];
                return !g.rest && !g.small && g.flags > 0 && g.beam < 0;
            };
            const int i = on[a];
            if (!beamable(i)) {
                ++a;
                continue;
            }
            const auto beatOf = [&](int k) {
                const int at = line.events[std::size_t(k)].start;
                return std::pair{line.barOf(at), line.inBar(at) / beat};
            };
            // Of one voice: another voice's notes between them do not break
            // its beam.
            std::vector<int> group{i};
            const int fileBeam = line.events[std::size_t(i)].fileBeam;
            for (std::size_t c = a + 1; c < on.size() && line.fileBeams; ++c) {
                // As the file beams: the notes of its beam on this staff.
                const int k = on[c];
                if (fileBeam > 0 && line.events[std::size_t(k)].fileBeam == fileBeam && beamable(k) &&
                    line.events[std::size_t(k)].soundStart() != line.events[std::size_t(group.back())].soundStart())
                    group.push_back(k);
            }
            for (std::size_t c = a + 1; c < on.size() && !line.fileBeams; ++c) {
                const int k = on[c];
                const SightEvent &e = line.events[std::size_t(k)];
                if (e.grace || e.voice != line.events[std::size_t(i)].voice)
                    continue;
                if (!beamable(k) || beatOf(k) != beatOf(i) ||
                    e.soundStart() == line.events[std::size_t(group.back())].soundStart())
                    break;
                group.push_back(k);
            }
            if (group.size() > 1) {
                SightBeam b;
                b.members = group;
                b.first = b.members.front();
                b.last = b.members.back();
                // The note farthest from the middle line decides.
                int farthest = 0;
                for (int k : b.members) {
                    const int d = positionOn(layout, n.glyphs[std::size_t(k)]) - 4;
                    if (std::abs(d) > std::abs(farthest))
                        farthest = d;
                }
                const SightEvent &lead = line.events[std::size_t(b.first)];
                b.up = inVoices(lead) ? upper(lead) : farthest < 0;
                int deepest = 1;
                for (int k : b.members)
                    deepest = std::max(deepest, n.glyphs[std::size_t(k)].levels);
                for (int k : b.members)
                    standOnFoot(n.glyphs[std::size_t(k)], b.up);
                const double sign = b.up ? -1.0 : 1.0;
                const auto stemX = [&](const SightGlyph &g) {
                    return g.centre.x() + (b.up ? StemFromCentre() : -StemFromCentre()) * sp;
                };
                SightGlyph &first = n.glyphs[std::size_t(b.first)];
                SightGlyph &last = n.glyphs[std::size_t(b.last)];
                double y0 = first.centre.y() + sign * kStemSpaces * sp;
                double y1 = last.centre.y() + sign * kStemSpaces * sp;
                const double x0 = stemX(first), x1 = stemX(last);
                const double steepest = kSteepestBeam * sp;
                if (std::abs(y1 - y0) > steepest)
                    y1 = y0 + (y1 > y0 ? steepest : -steepest);
                // Every stem at least the shortest a beam allows.
                double shift = 0;
                for (int k : b.members) {
                    const SightGlyph &g = n.glyphs[std::size_t(k)];
                    const double t = x1 > x0 ? (stemX(g) - x0) / (x1 - x0) : 0;
                    const double beamY = y0 + t * (y1 - y0);
                    const auto [lowest, highest] = extremes(g);
                    const double need =
                        (b.up ? highest : lowest).y() + sign * (kShortestStem + (deepest - 1) * kBeamStep) * sp;
                    shift = b.up ? std::min(shift, need - beamY) : std::max(shift, need - beamY);
                }
                // Notes far from the staff: the beam still reaches its middle
                // line, as a lone stem does (Gould, Behind Bars, "Beams"); not
                // in a voice of two, where it would cross the other voice.
                if (!inVoices(lead)) {
                    const double middle = layout.lineY(first.staff, 2);
                    shift =
                        b.up ? std::min(shift, middle - std::max(y0, y1)) : std::max(shift, middle - std::min(y0, y1));
                }
                y0 += shift;
                y1 += shift;
                b.line = QLineF(x0, y0, x1, y1);
                for (int k : b.members) {
                    SightGlyph &g = n.glyphs[std::size_t(k)];
                    const double x = stemX(g);
                    const double t = x1 > x0 ? (x - x0) / (x1 - x0) : 0;
                    g.stemUp = b.up;
                    g.stemLine = QLineF(x, g.centre.y(), x, y0 + t * (y1 - y0));
                    g.flags = 0;
                    g.beam = int(n.beams.size());
                }
                b.parts = InnerBeams(n.glyphs, b, sp);
                n.beams.push_back(b);
                // Another voice's notes inside the beam's span start their own.
                a = a + 1;
                while (a < on.size() && n.glyphs[std::size_t(on[a])].beam >= 0)
                    ++a;
                continue;
            }
            ++a;
        }
    }

    // A chord with heads a second apart: going out from the stem's foot,
    // the upper head of each second (the lower on a stem down) stands on
    // the stem's other side, so the two never overlap (Gould, Behind Bars,
    // "Chords"); the stem stays where it is.
    for (SightGlyph &g : n.glyphs) {
        if (g.rest || g.moreHeads.empty())
            continue;
        std::vector<QPointF *> heads{&g.centre};
        for (QPointF &h : g.moreHeads)
            heads.push_back(&h);
        std::sort(heads.begin() + 1, heads.end(), [&](const QPointF *a, const QPointF *b) {
            return std::abs(a->y() - g.centre.y()) < std::abs(b->y() - g.centre.y());
        });
        // Across the stem: the moved head's edge on the stem's other side.
        const double sideways = (g.stemUp ? 2 : -2) * StemFromCentre() * sp;
        bool previousMoved = false;
        for (std::size_t k = 1; k < heads.size(); ++k) {
            const bool second = std::abs(std::abs(heads[k]->y() - heads[k - 1]->y()) - sp / 2) < 0.01 * sp;
            previousMoved = second && !previousMoved;
            if (previousMoved)
                heads[k]->rx() += sideways;
        }
    }

    // Tuplets: each run of `n` notes of an n-tuplet on one staff gets its number,
    // outside the beam when they share one, else over the notes.
    for (Clef staff : staves) {
        std::vector<int> run;
        const auto mark = [&] {
            const SightGlyph &a = n.glyphs[std::size_t(run.front())];
            const SightGlyph &b = n.glyphs[std::size_t(run.back())];
            const double x = (a.centre.x() + b.centre.x()) / 2;
            double y = 0;
            if (a.beam >= 0 && a.beam == b.beam) {
                const QLineF &beam = n.beams[std::size_t(a.beam)].line;
                const double t = beam.dx() != 0 ? (x - beam.x1()) / beam.dx() : 0;
                y = beam.y1() + t * beam.dy() + (n.beams[std::size_t(a.beam)].up ? -1.3 : 1.8) * sp;
            } else {
                double top = a.centre.y();
                for (int k : run) {
                    const SightGlyph &g = n.glyphs[std::size_t(k)];
                    top = std::min({top, g.centre.y(), g.stem ? std::min(g.stemLine.y1(), g.stemLine.y2()) : top});
                }
                y = std::min(top, layout.lineY(staff, 4)) - 1.2 * sp;
            }
            n.tuplets.push_back({line.events[std::size_t(run.front())].tuplet, QPointF(x, y)});
            run.clear();
        };
        for (int k = 0; k < int(n.glyphs.size()); ++k) {
            const SightEvent &e = line.events[std::size_t(k)];
            if (n.glyphs[std::size_t(k)].staff != staff || e.grace)
                continue;
            if (e.tuplet < 2 || (!run.empty() && line.events[std::size_t(run.front())].tuplet != e.tuplet)) {
                run.clear(); // an unfinished run has no number
                if (e.tuplet < 2)
                    continue;
            }
            if (!run.empty() && line.events[std::size_t(run.back())].soundStart() == e.soundStart())
                continue; // a chord of the tuplet is one of its notes
            run.push_back(k);
            if (int(run.size()) == e.tuplet)
                mark();
        }
    }

    // A change of clef on either staff: a small clef just left of the
    // column's signs and heads, in the room SightColumns left for it.
    for (int i = 0; i < int(line.events.size()); ++i) {
        const SightEvent &e = line.events[std::size_t(i)];
        if (!e.clefChange || !e.staff)
            continue;
        const int column = n.columnOfEvent[std::size_t(i)];
        double left = layout.columnX(column) - kHeadHalfWidth * sp;
        for (const StaffLayout::DrawnNote &d : drawn)
            if (d.column == column && d.sign != Sign::None)
                left = std::min(left, StaffLayout::SignInk(d.sign, d.signCentre, sp).left());
        const ClefShape shape = line.clefOf(e, *e.staff);
        const double small = sp * kClefChangeScale;
        const Clef staff = layout.grandStaff() ? *e.staff : staves.front();
        const QPointF onLine(0, layout.lineY(staff, StaffLayout::ClefOriginLine(shape)));
        const double right = StaffLayout::ClefInk(shape, onLine, small).right();
        const QPointF origin(left - kClefChangeGap * sp - right, onLine.y());
        const bool same =
            std::any_of(n.clefChanges.begin(), n.clefChanges.end(),
                        [&](const SightNotation::ClefMark &m) { return m.staff == staff && m.origin == origin; });
        if (!same)
            n.clefChanges.push_back({*e.staff, origin, shape, staff});
    }

    // The time signature in the lead-in, on every staff.
    const double timeX = layout.signatureRight() + (0.9 + kTimeSignatureRoom / 2) * sp;
    for (Clef staff : staves)
        n.time.push_back({staff, QPointF(timeX, layout.lineY(staff, 3)), QPointF(timeX, layout.lineY(staff, 1))});
    n.finalBarX = layout.staffRight();
    return n;
}

QRectF MultiBarRestInk(const QLineF &bar, double sp)
{
    return QRectF(QPointF(bar.x1(), bar.y1() - sp), QPointF(bar.x2(), bar.y1() + sp));
}

QRectF RestNumberInk(QPointF c, int bars, double sp)
{
    // Figures 1.2 spaces apart, each up to 1.3 wide.
    const double half = (0.6 * QString::number(bars).size() + 0.15) * sp;
    return QRectF(c.x() - half, c.y() - sp, 2 * half, 2 * sp);
}

std::vector<QRectF> SightInk(const StaffLayout &layout, const SightNotation &n, const SightLine &line, bool names)
{
    std::vector<QRectF> ink;
    const double sp = layout.space();
    const auto around = [&](QPointF c, double halfWidth, double halfHeight) {
        ink.push_back(QRectF(c.x() - halfWidth, c.y() - halfHeight, 2 * halfWidth, 2 * halfHeight));
    };
    const QList<Clef> staves = layout.staves();
    // Clefs (the treble clef's curl and tail reach past the staff) and the signature.
    for (Clef staff : staves) {
        ink.push_back(StaffLayout::ClefInk(layout.clefs().of(staff), layout.clefOrigin(staff), sp));
        ink.push_back(QRectF(QPointF(layout.staffLeft(), layout.lineY(staff, 4)),
                             QPointF(layout.staffRight(), layout.lineY(staff, 0))));
    }
    for (const StaffLayout::SignatureSign &s : layout.signature())
        ink.push_back(StaffLayout::SignInk(s.sign, s.centre, sp));
    for (const SightNotation::TimeFigures &t : n.time) {
        if (line.timeSymbol != TimeSymbol::Figures) {
            const SmuflGlyph symbol =
                line.timeSymbol == TimeSymbol::Cut ? SmuflGlyph::TimeSigCutCommon : SmuflGlyph::TimeSigCommon;
            ink.push_back(GlyphInk(symbol, CentredGlyphOrigin(symbol, (t.upper + t.lower) / 2, sp), sp));
        } else {
            ink.push_back(TimeFigureInk(line.time.beats, t.upper, sp));
            ink.push_back(TimeFigureInk(line.time.unit, t.lower, sp));
        }
    }
    for (const StaffLayout::LedgerLine &l : layout.ledgerLines())
        ink.push_back(QRectF(l.left, l.y - 1, l.right - l.left, 2));
    for (const StaffLayout::DrawnNote &d : layout.drawnNotes())
        if (d.sign != Sign::None)
            ink.push_back(StaffLayout::AccidentalInk(d.sign, d.parenthesised, d.signCentre, sp));
    for (const SightGlyph &g : n.glyphs) {
        const double s = g.small ? sp * kGraceScale : sp;
        if (g.rest) {
            if (g.restBars > 1) {
                ink.push_back(MultiBarRestInk(g.restBar, sp));
                ink.push_back(RestNumberInk(g.restNumber, g.restBars, sp));
            } else {
                ink.push_back(RestInk(g.value, g.centre, s));
            }
            for (int d = 0; d < g.dots; ++d)
                around(g.dotCentre + QPointF(d * kDotStep * sp, 0), 0.2 * sp, 0.2 * sp);
            continue;
        }
        const SmuflGlyph head = HeadGlyph(std::max(1, g.value));
        ink.push_back(GlyphInk(head, CentredGlyphOrigin(head, g.centre, s), s));
        for (const QPointF &h : g.moreHeads)
            ink.push_back(GlyphInk(head, CentredGlyphOrigin(head, h, s), s));
        if (g.stem)
            ink.push_back(QRectF(g.stemLine.p1(), g.stemLine.p2()).normalized().adjusted(-1, 0, 1, 0));
        if (g.flags > 0) { // the font's one flag of the value, its hooks toward the head
            const SmuflGlyph flag = FlagGlyph(FlaggedValue(g.flags), g.stemUp);
            ink.push_back(GlyphInk(flag, FlagGlyphOrigin(flag, g.stemLine.p2(), g.stemUp, s), s));
        }
        for (int d = 0; d < g.dots; ++d)
            around(g.dotCentre + QPointF(d * kDotStep * sp, 0), 0.2 * sp, 0.2 * sp);
    }
    for (const SightBeam &b : n.beams) {
        const double thick = kBeamThickness * sp * (b.up ? 1 : -1);
        const auto beamInk = [&](const QLineF &l) {
            const double top = std::min({l.y1(), l.y2(), l.y1() + thick, l.y2() + thick});
            const double bottom = std::max({l.y1(), l.y2(), l.y1() + thick, l.y2() + thick});
            ink.push_back(QRectF(QPointF(l.x1(), top), QPointF(l.x2(), bottom)));
        };
        beamInk(b.line);
        for (const SightBeam::Part &p : b.parts)
            beamInk(p.line);
    }
    for (const SightNotation::TupletMark &t : n.tuplets)
        ink.push_back(QRectF(t.centre.x() - 10, t.centre.y() - 7, 20, 14));
    for (const SightNotation::ClefMark &c : n.clefChanges)
        ink.push_back(StaffLayout::ClefInk(c.shape, c.origin, sp * kClefChangeScale));
    const double top = layout.lineY(staves.front(), 4);
    if (!line.firstBar.isEmpty()) // the score's own bar number, just over the top line
        ink.push_back(QRectF(layout.signatureRight() + 0.4 * sp, top - 1.1 * sp - 13, 20, 13));
    if (names)
        for (const SightName &name : SightNames(layout, n, line))
            ink.push_back(name.box);
    return ink;
}

std::vector<SightName> SightNames(const StaffLayout &layout, const SightNotation &n, const SightLine &line)
{
    std::vector<SightName> names;
    const double y = layout.lineY(layout.staves().back(), 0) + kNameDrop * layout.space();
    std::map<int, std::vector<SightName>> byColumn;
    for (const SightGlyph &g : n.glyphs) {
        const SightEvent &e = line.events[std::size_t(g.event)];
        if (!e.struck())
            continue;
        for (const StaffNote &h : e.heads())
            byColumn[g.column].push_back({g.event, h, g.staff, QRectF(g.centre.x() - 20, y, 40, kNameHeight)});
    }
    for (auto &[column, here] : byColumn) {
        std::stable_sort(here.begin(), here.end(),
                         [](const SightName &a, const SightName &b) { return a.note.midi() > b.note.midi(); });
        here.erase(std::unique(here.begin(), here.end(),
                               [](const SightName &a, const SightName &b) { return a.note == b.note; }),
                   here.end());
        // Under one another, centred on the column (two voices' heads may
        // stand a head apart: the names keep to one place).
        const double x = here.front().box.center().x();
        for (std::size_t k = 0; k < here.size(); ++k) {
            here[k].box = QRectF(x - 20, y + double(k) * kNameHeight, 40, kNameHeight);
            names.push_back(here[k]);
        }
    }
    return names;
}

double FitLineWidth(StaffLayout &layout, const Question &context, const std::vector<StaffColumn> &columns,
                    const StaffClefs &clefs)
{
    double scale = 1;
    for (int round = 0; round < 8; ++round) {
        double fixed = 0, shares = 0;
        for (const StaffColumn &c : layout.columns())
            fixed += c.lead + c.trail, shares += c.room;
        const double need = (fixed + kLeastShare * shares) * layout.space();
        const double have = layout.lineRight() - layout.lineLeft();
        if (need <= have + 1e-9)
            break;
        // What lies left of the line (clef, signature) shrinks with it too.
        const double by = have / need * 0.99;
        scale *= by;
        layout.place(layout.space() * by, layout.topStaffBottomY());
        layout.setLine(context, columns, clefs);
    }
    return scale;
}

SightNotation FitSightLine(StaffLayout &layout, const SightLine &line, const Question &context, bool names,
                           double margin)
{
    layout.resetPlace();
    layout.setLeadIn(kTimeSignatureRoom);
    layout.setLine(context, SightColumns(line), line.clefs);
    FitLineWidth(layout, context, SightColumns(line), line.clefs);
    SightNotation n = LayOutSightNotation(layout, line);
    const double low = margin, high = StaffLayout::kHeight - margin;
    // What scales with the staff does so exactly; the names and numbers keep
    // their pixel size, so a smaller staff is measured again until it fits.
    for (int round = 0; round < 8; ++round) {
        const std::vector<QRectF> ink = SightInk(layout, n, line, names);
        double top = high, bottom = low;
        for (const QRectF &r : ink)
            top = std::min(top, r.top()), bottom = std::max(bottom, r.bottom());
        if (top >= low - 1e-9 && bottom <= high + 1e-9)
            break;
        const double bottomY = layout.topStaffBottomY();
        if (bottom - top <= high - low) {
            const double by = top < low ? low - top : high - bottom;
            layout.place(layout.space(), bottomY + by);
        } else {
            // One scale for the whole line, a little under the measured one
            // for the parts that do not shrink with it.
            const double scale = (high - low) / (bottom - top) * 0.995;
            layout.place(layout.space() * scale, low + (bottomY - top) * scale);
        }
        layout.setLine(context, SightColumns(line), line.clefs);
        n = LayOutSightNotation(layout, line);
    }
    return n;
}
