// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/notationpainter.h"

#include "widgets/fonts.h"
#include "widgets/notationglyphs.h"
#include "widgets/octavedots.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

// Draws staves, whole-note questions and full lines of music from positions that StaffLayout and
// SightNotation have already worked out; apart from small offsets, nothing is laid out here.
// PaintStaves draws the empty staff, and PaintSightLine adds the notes, beams and texts without
// drawing the staff itself. Glyphs belong to events and several events may share a column, so the
// two column functions decide when ink known only by its column may vanish with hidden events.
// With a NotationGroups sink, ink is bracketed by nested open and close calls. The painting
// functions leave their last pen, brush and font on the painter.
int ColumnOfEvent(const SightNotation *notation, int event)
{
    if (notation && event >= 0 && event < int(notation->columnOfEvent.size()))
        return notation->columnOfEvent[std::size_t(event)];
    // Without a notation, or for an event outside its table, the event number serves as the
    // column: with a table {0, 0, 1}, event 2 gives column 1 and event 5 gives 5.
    return event;
}

// Ledger lines and signs are matched to hidden events by their x alone. A column counts as hidden
// only when all the events in it are hidden: with columnOfEvent {0, 1, 1}, hiding event 1 leaves
// column 1 shown, and hiding events 1 and 2 hides it. With no hidden events the answer is false.
bool HiddenColumnAt(const StaffLayout &layout, const SightNotation *notation, const std::set<int> &hiddenEvents,
                    double x)
{
    for (int e : hiddenEvents) {
        const int c = ColumnOfEvent(notation, e);
        // Half a pixel of tolerance, because callers may pass an x they computed, such as the
        // middle of a ledger line, which need not equal the column's x exactly.
        if (std::abs(layout.columnX(c) - x) >= 0.5)
            continue;
        // Stays true without a notation, where an event has its column to itself.
        bool all = true;
        if (notation)
            for (std::size_t k = 0; k < notation->columnOfEvent.size(); ++k)
                all = all && (notation->columnOfEvent[k] != c || hiddenEvents.count(int(k)));
        if (all)
            return true;
    }
    return false;
}

namespace
{

// The ink painted while it lives is `mark`'s, when there is a sink.
class Grouped
{
  public:
    // A null sink turns both the opening and the closing into nothing, so painting code needs no
    // test of its own.
    Grouped(NotationGroups *groups, NotationPart part, int glyph = -1, int index = -1, int sub = -1) : groups_(groups)
    {
        if (groups_)
            groups_->open(NotationMark{part, glyph, index, sub});
    }
    ~Grouped()
    {
        // Closing in the destructor makes the groups nest as the C++ scopes do: an inner mark
        // closes before the outer one, also on an early `continue`.
        if (groups_)
            groups_->close();
    }
    // A copy would close the same group a second time and upset the nesting.
    Grouped(const Grouped &) = delete;
    Grouped &operator=(const Grouped &) = delete;

  private:
    // Not owned; it must outlive this object, which calls it once more when destroyed.
    NotationGroups *groups_;
};

void PaintOneStaff(QPainter &p, const StaffLayout &l, Clef clef, int staff, NotationGroups *groups)
{
    // Flat ends, and the bar lines at the staff's ends drawn inside it, so no
    // ink reaches past the staff's length (a page's margin holds it exactly).
    p.setPen(QPen(Qt::black, std::max(1.0, kEngraving.staffLine * l.space()), Qt::SolidLine, Qt::FlatCap));
    {
        const Grouped g(groups, NotationPart::Staff, -1, staff);
        for (int line = 0; line < 5; ++line)
            p.drawLine(QPointF(l.staffLeft(), l.lineY(clef, line)), QPointF(l.staffRight(), l.lineY(clef, line)));
    }
    // Bar lines at both ends; the grand staff's left one joins its staves.
    const double top = l.lineY(l.grandStaff() ? Clef::Treble : clef, 4);
    // Lines count from the bottom, so 4 is the top line and 0 the lowest. In a grand staff both
    // ends come from the fixed treble and bass pair, whichever staff is being painted.
    const double bottom = l.lineY(l.grandStaff() ? Clef::Bass : clef, 0);
    const double thin = std::max(1.0, kEngraving.thinBarline * l.space());
    p.setPen(QPen(Qt::black, thin, Qt::SolidLine, Qt::FlatCap));
    {
        const Grouped g(groups, NotationPart::BarLine, -1, -1);
        p.drawLine(QPointF(l.staffLeft() + thin / 2, top), QPointF(l.staffLeft() + thin / 2, bottom));
    }
    {
        // Negative indexes keep the end lines apart from the inner bar lines, which count from 0:
        // -1 is the left end, -2 the right end with the staff as its sub-index, and -3 the closing
        // double bar.
        const Grouped g(groups, NotationPart::BarLine, -1, -2, staff);
        p.drawLine(QPointF(l.staffRight() - thin / 2, l.lineY(clef, 4)),
                   QPointF(l.staffRight() - thin / 2, l.lineY(clef, 0)));
    }
    const Grouped g(groups, NotationPart::Clef, -1, staff);
    PaintClefShape(p, l.clefs().of(clef), l.clefOrigin(clef), l.space());
}

} // namespace

void PaintStaves(QPainter &p, const StaffLayout &l, NotationGroups *groups)
{
    const double space = l.space();
    const QList<Clef> staves = l.staves();
    for (int k = 0; k < staves.size(); ++k)
        PaintOneStaff(p, l, staves[k], k, groups);
    if (const auto brace = l.brace()) {
        const Grouped g(groups, NotationPart::Brace);
        p.save();
        p.setPen(QPen(Qt::black, 1.0));
        // PaintBrace takes its ink from the brush; the save and restore around it keep this brush
        // and pen from reaching later steps.
        p.setBrush(Qt::black);
        PaintBrace(p, brace->x, brace->top, brace->bottom);
        p.restore();
    }
    const QList<StaffLayout::SignatureSign> signature = l.signature();
    for (int k = 0; k < signature.size(); ++k) {
        const Grouped g(groups, NotationPart::KeySignature, -1, k);
        PaintSign(p, signature[k].sign, signature[k].centre, space);
    }

    p.setPen(QPen(Qt::black, std::max(1.0, kEngraving.thinBarline * space)));
    // From the top line of the first staff to the bottom line of the last, so in a grand staff the
    // inner bar lines also cross the gap between the staves.
    const double top = l.lineY(l.staves().front(), 4);
    const double bottom = l.lineY(l.staves().back(), 0);
    const QList<double> bars = l.barLineXs();
    for (int k = 0; k < bars.size(); ++k) {
        const Grouped g(groups, NotationPart::BarLine, -1, k);
        p.drawLine(QPointF(bars[k], top), QPointF(bars[k], bottom));
    }
}

// Ledger lines go first so that the heads lie over them. There is no hiding and no grouping here,
// unlike in PaintSightLine.
void PaintQuestionNotes(QPainter &p, const StaffLayout &l)
{
    const double space = l.space();
    p.setPen(QPen(Qt::black, std::max(1.0, kEngraving.legerLine * space)));
    for (const StaffLayout::LedgerLine &line : l.ledgerLines())
        p.drawLine(QPointF(line.left, line.y), QPointF(line.right, line.y));
    for (const StaffLayout::DrawnNote &d : l.drawnNotes()) {
        p.setBrush(Qt::black);
        PaintWholeNote(p, d.head, space);
        if (d.sign != Sign::None)
            PaintSign(p, d.sign, d.signCentre, space);
    }
}

// The order matters: the cursor's band comes first so that this line's notes lie over it, and a
// glyph's stem, flag and dots follow its heads while the brush still holds its ink. Hidden events
// are skipped step by step, so any new step that draws something of an event must test
// look.hiddenEvents too.
void PaintSightLine(QPainter &p, const StaffLayout &l, const SightNotation &n, const SightLine &line,
                    const LineLook &look, NotationGroups *groups)
{
    const double space = l.space();
    const double top = l.lineY(l.staves().front(), 4);
    const double bottom = l.lineY(l.staves().back(), 0);
    if (look.cursorEvent) {
        const double x = l.columnX(ColumnOfEvent(&n, *look.cursorEvent));
        // The band reaches 1.1 spaces either side of the column and two spaces beyond the staves:
        // at space 10 with the staves from 100 to 140, it is 22 wide and runs from 80 to 160.
        p.fillRect(QRectF(x - 1.1 * space, top - 2 * space, 2.2 * space, bottom - top + 4 * space),
                   QColor(255, 236, 160, 170));
    }
    p.setPen(Qt::NoPen);
    for (std::size_t k = 0; k < n.time.size(); ++k) {
        const SightNotation::TimeFigures &t = n.time[k];
        const Grouped g(groups, NotationPart::TimeSignature, -1, int(k));
        p.setBrush(Qt::black);
        if (line.timeSymbol != TimeSymbol::Figures) {
            // A single symbol replaces both figures, so it stands midway between their centres.
            PaintTimeSymbol(p, (t.upper + t.lower) / 2, line.timeSymbol == TimeSymbol::Cut, space);
            continue;
        }
        PaintTimeFigure(p, t.upper, line.time.beats, space);
        PaintTimeFigure(p, t.lower, line.time.unit, space);
    }
    // The double bar at the end.
    if (look.endsPiece) {
        const Grouped finalBar(groups, NotationPart::BarLine, -1, -3);
        // The thick line's right edge on the staff's end, the thin one the
        // font's separation before it.
        const double thin = std::max(1.0, kEngraving.thinBarline * space);
        const double thick = kEngraving.thickBarline * space;
        // With finalBarX 500, a thick line of 5, a separation of 4 and a thin line of 1, thinX is
        // 490.5: the thin line covers 490 to 491, the gap runs to 495 and the thick line ends at
        // 500.
        const double thinX = n.finalBarX - thick - kEngraving.barlineSeparation * space - thin / 2;
        p.setPen(QPen(Qt::black, thin, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(thinX, top), QPointF(thinX, bottom));
        p.setPen(QPen(Qt::black, thick, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(n.finalBarX - thick / 2, top), QPointF(n.finalBarX - thick / 2, bottom));
    }

    p.setPen(QPen(Qt::black, std::max(1.0, kEngraving.legerLine * space)));
    const QList<StaffLayout::LedgerLine> ledgers = l.ledgerLines();
    for (int k = 0; k < ledgers.size(); ++k)
        if (const StaffLayout::LedgerLine &ledger = ledgers[k];
            !HiddenColumnAt(l, &n, look.hiddenEvents, (ledger.left + ledger.right) / 2)) {
            // The index counts hidden ledger lines too, so a line keeps its number whatever is
            // hidden.
            const Grouped g(groups, NotationPart::Ledger, -1, k);
            p.drawLine(QPointF(ledger.left, ledger.y), QPointF(ledger.right, ledger.y));
        }
    // A grace note's signs are small, nearer its small head.
    std::set<int> graceColumns;
    // Gathered by column because a drawn note is matched here by its column: one small glyph makes
    // all the signs of its column small.
    for (const SightGlyph &g : n.glyphs)
        if (g.small)
            graceColumns.insert(g.column);
    const QList<StaffLayout::DrawnNote> drawn = l.drawnNotes();
    for (int k = 0; k < drawn.size(); ++k)
        if (const StaffLayout::DrawnNote &d = drawn[k];
            d.sign != Sign::None && !HiddenColumnAt(l, &n, look.hiddenEvents, l.columnX(d.column))) {
            const Grouped group(groups, NotationPart::Accidental, -1, k);
            p.setBrush(Qt::black);
            if (graceColumns.count(d.column))
                PaintAccidental(p, d.sign, d.parenthesised, d.head + (d.signCentre - d.head) * kGraceScale,
                                space * kGraceScale);
            else
                PaintAccidental(p, d.sign, d.parenthesised, d.signCentre, space);
        }

    const QColor wrong(200, 30, 30);
    for (int gi = 0; gi < int(n.glyphs.size()); ++gi) {
        const SightGlyph &g = n.glyphs[std::size_t(gi)];
        if (look.hiddenEvents.count(g.event))
            continue;
        // Held in an optional so that it can be closed before the ties, which are groups beside
        // the chord and not inside it.
        std::optional<Grouped> chord(std::in_place, groups, g.rest ? NotationPart::Rest : NotationPart::Chord, gi);
        const QColor ink = look.wrongEvents.count(g.event) ? wrong : QColor(Qt::black);
        // Heads, rests, flags, dots and ties read this brush, so a wrong event turns red as a
        // whole; the stem and slash get the same ink through their pens.
        p.setBrush(ink);
        const double size = g.small ? space * kGraceScale : space; // a grace note is drawn small
        // A rest of a single bar takes the ordinary rest glyph below.
        if (g.rest && g.restBars > 1) {
            PaintMultiBarRest(p, g.restBar, g.restNumber, g.restBars, space);
        } else if (g.rest) {
            PaintRestOfValue(p, g.centre, g.value, space);
        } else {
            const Grouped note(groups, NotationPart::Note, gi, 0);
            const Grouped head(groups, NotationPart::Head, gi, 0);
            if (g.head == SightGlyph::Head::Whole)
                PaintWholeNote(p, g.centre, size);
            else
                PaintNoteHead(p, g.centre, size, g.head == SightGlyph::Head::Filled);
        }
        for (int k = 0; k < int(g.moreHeads.size()); ++k) {
            const QPointF &at = g.moreHeads[std::size_t(k)];
            // Sub-index 0 is the head at g.centre, so the further heads start at 1.
            const Grouped note(groups, NotationPart::Note, gi, k + 1);
            const Grouped head(groups, NotationPart::Head, gi, k + 1);
            if (g.head == SightGlyph::Head::Whole)
                PaintWholeNote(p, at, size);
            else
                PaintNoteHead(p, at, size, g.head == SightGlyph::Head::Filled);
        }
        if (g.stem) {
            p.setPen(QPen(ink, std::max(0.9, kEngraving.stem * size)));
            {
                const Grouped stem(groups, NotationPart::Stem, gi);
                p.drawLine(g.stemLine);
            }
            // The pen is switched off again so that the stem's outline does not carry over to the
            // filled shapes that follow.
            p.setPen(Qt::NoPen);
            // The font's one flag of the value (a 16th's holds two hooks).
            std::optional<Grouped> flag;
            if (g.flags > 0)
                flag.emplace(groups, NotationPart::Flag, gi);
            // The flag hangs on p2, so stemLine must run towards the stem's free end.
            if (g.flags > 0)
                PaintFlagOfValue(p, g.stemLine.p2(), g.stemUp, FlaggedValue(g.flags), size);
            // Closed here so that the slash belongs to the chord but not to the flag.
            flag.reset();
            if (g.slash) { // an acciaccatura: a slash across the stem and flag
                p.setPen(QPen(ink, std::max(0.9, 0.1 * size)));
                // Just past halfway from p1 to p2: on a stem from y 100 up to 60 the slash is set
                // around y 78, rising to the right.
                const QPointF at = g.stemLine.pointAt(0.55);
                p.drawLine(at + QPointF(-0.7 * size, 0.5 * size), at + QPointF(0.9 * size, -0.7 * size));
                p.setPen(Qt::NoPen);
            }
        }
        p.setPen(Qt::NoPen);
        if (g.dots > 0) {
            const Grouped dot(groups, NotationPart::Dot, gi);
            for (int d = 0; d < g.dots; ++d)
                p.drawEllipse(g.dotCentre + QPointF(d * kDotStep * space, 0), 0.2 * space, 0.2 * space);
        }
        chord.reset();
        // Glyph 0 is never taken as a target, so a tieTo of 0 draws no tie, as does an index past
        // the end.
        if (g.tieToNext && g.tieTo > 0 && g.tieTo < int(n.glyphs.size())) {
            const Grouped tie(groups, NotationPart::Tie, gi, 0);
            const SightGlyph &next = n.glyphs[std::size_t(g.tieTo)];
            // The tie curves on the side away from the stem: above for a down stem, below for an
            // up stem.
            PaintTie(p, g.centre, next.centre, !g.stemUp, space);
        }
        // Ties over the line's break: out to the final bar, in from the line's start.
        if (g.tieOut) {
            const Grouped tie(groups, NotationPart::Tie, gi, 1);
            // PaintTie draws each end in by half a space, so the curve stops 1.8 spaces before the
            // final bar; the incoming tie below begins 0.1 space left of lineLeft.
            PaintTie(p, g.centre, QPointF(n.finalBarX - 1.3 * space, g.centre.y()), !g.stemUp, space);
        }
        if (g.tieIn) {
            const Grouped tie(groups, NotationPart::Tie, gi, 2);
            PaintTie(p, QPointF(l.lineLeft() - 0.6 * space, g.centre.y()), g.centre, !g.stemUp, space);
        }
    }
    for (int bi = 0; bi < int(n.beams.size()); ++bi) {
        const SightBeam &b = n.beams[std::size_t(bi)];
        bool shown = true;
        // One hidden member removes the whole beam, as its shape spans all of them.
        for (int k : b.members)
            shown = shown && !look.hiddenEvents.count(n.glyphs[std::size_t(k)].event);
        if (!shown)
            continue;
        // The beam's line is its outer edge and the thickness grows towards the heads. With y
        // pointing down, a line at 50 and a thickness of 5 fill 50 to 55 for up stems and 45 to 50
        // for down stems.
        const double thick = kBeamThickness * space * (b.up ? 1 : -1);
        QPolygonF beam;
        beam << b.line.p1() << b.line.p2() << b.line.p2() + QPointF(0, thick) << b.line.p1() + QPointF(0, thick);
        bool red = false;
        // One wrong member reddens the whole beam, including its inner parts, which use the same
        // brush.
        for (int k : b.members)
            red = red || look.wrongEvents.count(n.glyphs[std::size_t(k)].event);
        p.setPen(Qt::NoPen);
        p.setBrush(red ? wrong : QColor(Qt::black));
        {
            const Grouped outer(groups, NotationPart::Beam, -1, bi);
            p.drawPolygon(beam);
        }
        for (int k = 0; k < int(b.parts.size()); ++k) {
            const SightBeam::Part &part = b.parts[std::size_t(k)];
            // The parts share the main beam's index and differ from it by their sub-index, which
            // is -1 for the main beam.
            const Grouped inside(groups, NotationPart::Beam, -1, bi, k);
            QPolygonF inner;
            inner << part.line.p1() << part.line.p2() << part.line.p2() + QPointF(0, thick)
                  << part.line.p1() + QPointF(0, thick);
            p.drawPolygon(inner);
        }
    }
    p.setBrush(Qt::black);
    for (int k = 0; k < int(n.clefChanges.size()); ++k) {
        const SightNotation::ClefMark &c = n.clefChanges[std::size_t(k)];
        // Index -1 marks a change within the line, told apart by k; the clefs at the staff's start
        // carry their staff number as index instead.
        const Grouped clef(groups, NotationPart::Clef, -1, -1, k);
        PaintClefShape(p, c.shape, c.origin, space * kClefChangeScale);
    }
    if (!n.tuplets.empty()) {
        QFont font = TahomaFont(9);
        font.setItalic(true);
        p.setFont(font);
        // Text is drawn with the pen, which the steps before have switched off.
        p.setPen(Qt::black);
        for (int k = 0; k < int(n.tuplets.size()); ++k) {
            const SightNotation::TupletMark &t = n.tuplets[std::size_t(k)];
            const Grouped tuplet(groups, NotationPart::Tuplet, -1, k);
            p.drawText(QRectF(t.centre.x() - 10, t.centre.y() - 7, 20, 14), Qt::AlignCenter, QString::number(t.number));
        }
        p.setPen(Qt::NoPen);
    }
    if (!line.firstBar.isEmpty()) { // the score's own number of the line's first bar
        const Grouped number(groups, NotationPart::BarNumber);
        p.setFont(TahomaFont(9));
        p.setPen(QColor(90, 90, 90));
        // Just over the top line, above the time signature.
        p.drawText(QRectF(l.signatureRight() + 0.4 * space, std::max(0.0, top - 1.1 * space - 13), 60, 13),
                   Qt::AlignLeft | Qt::AlignBottom, line.firstBar);
        p.setPen(Qt::NoPen);
    }
    if (!look.timingMarks.empty()) {
        p.setFont(TahomaFont(9));
        // One height for the whole line, so the marks stay level however high or low their notes
        // are.
        const double y = top - 3.4 * space;
        for (const auto &[event, mark] : look.timingMarks) {
            if (look.hiddenEvents.count(event) || event >= int(n.glyphs.size()))
                continue;
            p.setPen(mark.onTime ? QColor(20, 140, 50) : QColor(215, 110, 0));
            p.drawText(QRectF(n.glyphs[std::size_t(event)].centre.x() - 20, y, 40, 14), Qt::AlignCenter, mark.text);
        }
    }
    if (look.names != NameStyle::None) {
        const QFont font = TahomaFont(12);
        p.setFont(font);
        // Stacked where notes are struck together, the highest on top.
        for (const SightName &s : SightNames(l, n, line)) {
            if (look.hiddenEvents.count(s.event))
                continue;
            // Without a strength function names are drawn in full. The clamp keeps the result
            // within the 0 to 1 that setAlphaF accepts, so 1.5 counts as 1 and a negative strength
            // as 0, which skips the name.
            const double strength =
                look.nameStrength ? std::clamp(look.nameStrength(WrittenNote{s.staff, s.note}), 0.0, 1.0) : 1.0;
            if (strength <= 0.0)
                continue;
            QColor grey(110, 110, 110);
            grey.setAlphaF(float(strength));
            p.setPen(grey);
            const QString name = NoteLabel(s.note.spelling(), look.names, line.key);
            DrawWithOctaveDots(p, s.box, Qt::AlignHCenter | Qt::AlignTop, name);
        }
    }
}
