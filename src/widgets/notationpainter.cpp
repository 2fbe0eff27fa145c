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

int ColumnOfEvent(const SightNotation *notation, int event)
{
    if (notation && event >= 0 && event < int(notation->columnOfEvent.size()))
        return notation->columnOfEvent[std::size_t(event)];
    return event;
}

bool HiddenColumnAt(const StaffLayout &layout, const SightNotation *notation, const std::set<int> &hiddenEvents,
                    double x)
{
    for (int e : hiddenEvents) {
        const int c = ColumnOfEvent(notation, e);
        if (std::abs(layout.columnX(c) - x) >= 0.5)
            continue;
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

void PaintOneStaff(QPainter &p, const StaffLayout &l, Clef clef)
{
    p.setPen(QPen(Qt::black, 1.4));
    for (int line = 0; line < 5; ++line)
        p.drawLine(QPointF(l.staffLeft(), l.lineY(clef, line)), QPointF(l.staffRight(), l.lineY(clef, line)));
    // Bar lines at both ends; the grand staff's left one joins its staves.
    const double top = l.lineY(l.grandStaff() ? Clef::Treble : clef, 4);
    const double bottom = l.lineY(l.grandStaff() ? Clef::Bass : clef, 0);
    p.drawLine(QPointF(l.staffLeft(), top), QPointF(l.staffLeft(), bottom));
    p.drawLine(QPointF(l.staffRight(), l.lineY(clef, 4)), QPointF(l.staffRight(), l.lineY(clef, 0)));
    PaintClef(p, clef, l.clefOrigin(clef), l.space());
}

} // namespace

void PaintStaves(QPainter &p, const StaffLayout &l)
{
    const double space = l.space();
    for (Clef staff : l.staves())
        PaintOneStaff(p, l, staff);
    if (const auto brace = l.brace()) {
        p.save();
        p.setPen(QPen(Qt::black, 1.0));
        p.setBrush(Qt::black);
        PaintBrace(p, brace->x, brace->top, brace->bottom);
        p.restore();
    }
    for (const StaffLayout::SignatureSign &s : l.signature())
        PaintSign(p, s.sign, s.centre, space);

    p.setPen(QPen(Qt::black, 1.4));
    const double top = l.lineY(l.staves().front(), 4);
    const double bottom = l.lineY(l.staves().back(), 0);
    for (double x : l.barLineXs())
        p.drawLine(QPointF(x, top), QPointF(x, bottom));
}

void PaintQuestionNotes(QPainter &p, const StaffLayout &l)
{
    const double space = l.space();
    p.setPen(QPen(Qt::black, std::max(1.4, 0.09 * space)));
    for (const StaffLayout::LedgerLine &line : l.ledgerLines())
        p.drawLine(QPointF(line.left, line.y), QPointF(line.right, line.y));
    for (const StaffLayout::DrawnNote &d : l.drawnNotes()) {
        p.setBrush(Qt::black);
        PaintWholeNote(p, d.head, space);
        if (d.sign != Sign::None)
            PaintSign(p, d.sign, d.signCentre, space);
    }
}

void PaintSightLine(QPainter &p, const StaffLayout &l, const SightNotation &n, const SightLine &line,
                    const LineLook &look)
{
    const double space = l.space();
    const double top = l.lineY(l.staves().front(), 4);
    const double bottom = l.lineY(l.staves().back(), 0);
    if (look.cursorEvent) {
        const double x = l.columnX(ColumnOfEvent(&n, *look.cursorEvent));
        p.fillRect(QRectF(x - 1.1 * space, top - 2 * space, 2.2 * space, bottom - top + 4 * space),
                   QColor(255, 236, 160, 170));
    }
    p.setPen(Qt::NoPen);
    for (const SightNotation::TimeFigures &t : n.time) {
        p.setBrush(Qt::black);
        if (line.timeSymbol != TimeSymbol::Figures) {
            PaintTimeSymbol(p, (t.upper + t.lower) / 2, line.timeSymbol == TimeSymbol::Cut, space);
            continue;
        }
        PaintTimeFigure(p, t.upper, line.time.beats, space);
        PaintTimeFigure(p, t.lower, line.time.unit, space);
    }
    // The double bar at the end.
    p.setPen(QPen(Qt::black, 1.2));
    p.drawLine(QPointF(n.finalBarX - 0.7 * space, top), QPointF(n.finalBarX - 0.7 * space, bottom));
    p.setPen(QPen(Qt::black, 0.45 * space));
    p.drawLine(QPointF(n.finalBarX - 0.2 * space, top), QPointF(n.finalBarX - 0.2 * space, bottom));

    p.setPen(QPen(Qt::black, std::max(1.4, 0.09 * space)));
    for (const StaffLayout::LedgerLine &ledger : l.ledgerLines())
        if (!HiddenColumnAt(l, &n, look.hiddenEvents, (ledger.left + ledger.right) / 2))
            p.drawLine(QPointF(ledger.left, ledger.y), QPointF(ledger.right, ledger.y));
    // A grace note's signs are small, nearer its small head.
    std::set<int> graceColumns;
    for (const SightGlyph &g : n.glyphs)
        if (g.small)
            graceColumns.insert(g.column);
    for (const StaffLayout::DrawnNote &d : l.drawnNotes())
        if (d.sign != Sign::None && !HiddenColumnAt(l, &n, look.hiddenEvents, l.columnX(d.column))) {
            p.setBrush(Qt::black);
            if (graceColumns.count(d.column))
                PaintAccidental(p, d.sign, d.parenthesised, d.head + (d.signCentre - d.head) * kGraceScale,
                                space * kGraceScale);
            else
                PaintAccidental(p, d.sign, d.parenthesised, d.signCentre, space);
        }

    const QColor wrong(200, 30, 30);
    for (const SightGlyph &g : n.glyphs) {
        if (look.hiddenEvents.count(g.event))
            continue;
        const QColor ink = look.wrongEvents.count(g.event) ? wrong : QColor(Qt::black);
        p.setBrush(ink);
        const double size = g.small ? space * kGraceScale : space; // a grace note is drawn small
        if (g.rest && g.restBars > 1) {
            PaintMultiBarRest(p, g.restBar, g.restNumber, g.restBars, space);
        } else if (g.rest) {
            PaintRestOfValue(p, g.centre, g.value, space);
        } else if (g.head == SightGlyph::Head::Whole) {
            PaintWholeNote(p, g.centre, size);
        } else {
            PaintNoteHead(p, g.centre, size, g.head == SightGlyph::Head::Filled);
        }
        for (const QPointF &head : g.moreHeads) {
            if (g.head == SightGlyph::Head::Whole)
                PaintWholeNote(p, head, size);
            else
                PaintNoteHead(p, head, size, g.head == SightGlyph::Head::Filled);
        }
        if (g.stem) {
            p.setPen(QPen(ink, std::max(g.small ? 0.9 : 1.2, 0.1 * size)));
            p.drawLine(g.stemLine);
            p.setPen(Qt::NoPen);
            // Each further flag a little nearer the head.
            for (int f = 0; f < g.flags; ++f)
                PaintFlag(p, g.stemLine.p2() + QPointF(0, (g.stemUp ? 1 : -1) * f * kFlagStep * size), g.stemUp, size);
            if (g.slash) { // an acciaccatura: a slash across the stem and flag
                p.setPen(QPen(ink, std::max(0.9, 0.1 * size)));
                const QPointF at = g.stemLine.pointAt(0.55);
                p.drawLine(at + QPointF(-0.7 * size, 0.5 * size), at + QPointF(0.9 * size, -0.7 * size));
                p.setPen(Qt::NoPen);
            }
        }
        p.setPen(Qt::NoPen);
        for (int d = 0; d < g.dots; ++d)
            p.drawEllipse(g.dotCentre + QPointF(d * kDotStep * space, 0), 0.2 * space, 0.2 * space);
        if (g.tieToNext && g.tieTo > 0 && g.tieTo < int(n.glyphs.size())) {
            const SightGlyph &next = n.glyphs[std::size_t(g.tieTo)];
            PaintTie(p, g.centre, next.centre, !g.stemUp, space);
        }
        // Ties over the line's break: out to the final bar, in from the line's start.
        if (g.tieOut)
            PaintTie(p, g.centre, QPointF(n.finalBarX - 0.9 * space, g.centre.y()), !g.stemUp, space);
        if (g.tieIn)
            PaintTie(p, QPointF(l.lineLeft() - 0.6 * space, g.centre.y()), g.centre, !g.stemUp, space);
    }
    for (const SightBeam &b : n.beams) {
        bool shown = true;
        for (int k : b.members)
            shown = shown && !look.hiddenEvents.count(n.glyphs[std::size_t(k)].event);
        if (!shown)
            continue;
        const double thick = kBeamThickness * space * (b.up ? 1 : -1);
        QPolygonF beam;
        beam << b.line.p1() << b.line.p2() << b.line.p2() + QPointF(0, thick) << b.line.p1() + QPointF(0, thick);
        bool red = false;
        for (int k : b.members)
            red = red || look.wrongEvents.count(n.glyphs[std::size_t(k)].event);
        p.setPen(Qt::NoPen);
        p.setBrush(red ? wrong : QColor(Qt::black));
        p.drawPolygon(beam);
        for (const SightBeam::Part &part : b.parts) {
            QPolygonF inner;
            inner << part.line.p1() << part.line.p2() << part.line.p2() + QPointF(0, thick)
                  << part.line.p1() + QPointF(0, thick);
            p.drawPolygon(inner);
        }
    }
    p.setBrush(Qt::black);
    for (const SightNotation::ClefMark &c : n.clefChanges)
        PaintClef(p, c.clef, c.origin, space * kClefChangeScale);
    if (!n.tuplets.empty()) {
        QFont font = TahomaFont(9);
        font.setItalic(true);
        p.setFont(font);
        p.setPen(Qt::black);
        for (const SightNotation::TupletMark &t : n.tuplets)
            p.drawText(QRectF(t.centre.x() - 10, t.centre.y() - 7, 20, 14), Qt::AlignCenter, QString::number(t.number));
        p.setPen(Qt::NoPen);
    }
    if (!line.firstBar.isEmpty()) { // the score's own number of the line's first bar
        p.setFont(TahomaFont(9));
        p.setPen(QColor(90, 90, 90));
        // Just over the top line, above the time signature.
        p.drawText(QRectF(l.signatureRight() + 0.4 * space, std::max(0.0, top - 1.1 * space - 13), 60, 13),
                   Qt::AlignLeft | Qt::AlignBottom, line.firstBar);
        p.setPen(Qt::NoPen);
    }
    if (!look.timingMarks.empty()) {
        p.setFont(TahomaFont(9));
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
