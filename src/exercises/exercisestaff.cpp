// SPDX-License-Identifier: GPL-3.0-or-later
#include "exercises/exercisestaff.h"

#include "widgets/fonts.h"
#include "widgets/notationglyphs.h"
#include "widgets/octavedots.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <set>

ExerciseStaff::ExerciseStaff(QWidget *parent, int width) : QWidget(parent)
{
    setFixedSize(width, kHeight);
    layout_.setWidth(width);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ExerciseStaff::prepare(const ExerciseSettings &settings)
{
    layout_.prepare(settings);
    // A run begins on an empty staff: a line left from the last run goes.
    notation_.reset();
    cursorEvent_.reset();
    wrongEvents_.clear();
    hiddenEvents_.clear();
    timingMarks_.clear();
    update();
}

void ExerciseStaff::setClef(Clef clef)
{
    layout_.setClef(clef);
    update();
}

void ExerciseStaff::showQuestion(const Question &question)
{
    layout_.setQuestion(question);
    update();
}

void ExerciseStaff::clearQuestion()
{
    layout_.clear();
    line_.reset();
    notation_.reset();
    update();
}

void ExerciseStaff::setMessage(const QString &text)
{
    message_ = text;
    update();
}

void ExerciseStaff::showLine(const SightLine &line, const Question &context, NameStyle names)
{
    // Staves placed, and where it must drawn smaller, so that every glyph
    // and name of the line stays in the panel.
    notation_ = FitSightLine(layout_, line, context, names != NameStyle::None);
    line_ = line;
    names_ = names;
    cursorEvent_.reset();
    wrongEvents_.clear();
    hiddenEvents_.clear();
    timingMarks_.clear();
    update();
}

void ExerciseStaff::setTimingMarks(std::map<int, TimingMark> marks)
{
    if (marks == timingMarks_)
        return;
    timingMarks_ = std::move(marks);
    update();
}

void ExerciseStaff::setLineState(std::optional<int> cursorEvent, std::set<int> wrongEvents, std::set<int> hiddenEvents)
{
    // 跟拍模式 asks a hundred times a second; the staff is painted only when
    // something changed.
    if (cursorEvent == cursorEvent_ && wrongEvents == wrongEvents_ && hiddenEvents == hiddenEvents_)
        return;
    cursorEvent_ = cursorEvent;
    wrongEvents_ = std::move(wrongEvents);
    hiddenEvents_ = std::move(hiddenEvents);
    update();
}

int ExerciseStaff::columnOf(int event) const
{
    if (notation_ && event >= 0 && event < int(notation_->columnOfEvent.size()))
        return notation_->columnOfEvent[std::size_t(event)];
    return event;
}

bool ExerciseStaff::hiddenColumn(double x) const
{
    // A column is hidden when every event in it is.
    for (int e : hiddenEvents_) {
        const int c = columnOf(e);
        if (std::abs(layout_.columnX(c) - x) >= 0.5)
            continue;
        bool all = true;
        if (notation_)
            for (std::size_t k = 0; k < notation_->columnOfEvent.size(); ++k)
                all = all && (notation_->columnOfEvent[k] != c || hiddenEvents_.count(int(k)));
        if (all)
            return true;
    }
    return false;
}

void ExerciseStaff::showMark(bool right)
{
    mark_ = right;
    update();
}

void ExerciseStaff::hideMark()
{
    mark_.reset();
    update();
}

// On a card over the empty staff, right of the clefs and the key signature,
// which stay in sight; the card's middle is the staves' middle.
void ExerciseStaff::paintMessage(QPainter &p) const
{
    const QList<Clef> shown = layout_.staves();
    const double middle = (layout_.lineY(shown.front(), 4) + layout_.lineY(shown.back(), 0)) / 2;
    const QFont font = TahomaFont(13, true);
    const double left = layout_.signatureRight() + 6;
    const QRectF room(left, 0, layout_.staffRight() - left, kHeight);
    const QRectF text = QFontMetricsF(font).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, message_);
    const QRectF card = QRectF(room.left(), middle - text.height() / 2 - 6, room.width(), text.height() + 12);
    p.setPen(QPen(QColor(220, 200, 220), 1));
    p.setBrush(QColor(255, 253, 246));
    p.drawRoundedRect(card, 6, 6);
    p.setFont(font);
    p.setPen(QColor(150, 60, 150));
    p.drawText(card, Qt::AlignCenter | Qt::TextWordWrap, message_);
}

void ExerciseStaff::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(QColor(160, 160, 160), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    const StaffLayout &l = layout_;
    const double space = l.space();
    for (Clef staff : l.staves())
        paintStaff(p, staff);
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

    if (notation_) {
        paintLine(p);
    } else {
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

    if (l.columns().empty() && !message_.isEmpty())
        paintMessage(p);
    if (mark_)
        PaintMark(p, QPointF(kWidth - 52, kHeight - 44), *mark_);
}

// A line being sight-read: the cursor's band behind its note, then the time
// signature, ledger lines, heads with their signs, stems, flags, beams, dots,
// ties and rests; a note the learner missed is red, a hidden one is not drawn
// at all (nor its ledger lines or sign); the names under the staff.
void ExerciseStaff::paintLine(QPainter &p) const
{
    const StaffLayout &l = layout_;
    const SightNotation &n = *notation_;
    const double space = l.space();
    const double top = l.lineY(l.staves().front(), 4);
    const double bottom = l.lineY(l.staves().back(), 0);
    if (cursorEvent_) {
        const double x = l.columnX(columnOf(*cursorEvent_));
        p.fillRect(QRectF(x - 1.1 * space, top - 2 * space, 2.2 * space, bottom - top + 4 * space),
                   QColor(255, 236, 160, 170));
    }
    p.setPen(Qt::NoPen);
    for (const SightNotation::TimeFigures &t : n.time) {
        p.setBrush(Qt::black);
        PaintTimeFigure(p, t.upper, line_->time.beats, space);
        PaintTimeFigure(p, t.lower, line_->time.unit, space);
    }
    // The double bar at the end.
    p.setPen(QPen(Qt::black, 1.2));
    p.drawLine(QPointF(n.finalBarX - 0.7 * space, top), QPointF(n.finalBarX - 0.7 * space, bottom));
    p.setPen(QPen(Qt::black, 0.45 * space));
    p.drawLine(QPointF(n.finalBarX - 0.2 * space, top), QPointF(n.finalBarX - 0.2 * space, bottom));

    p.setPen(QPen(Qt::black, std::max(1.4, 0.09 * space)));
    for (const StaffLayout::LedgerLine &line : l.ledgerLines())
        if (!hiddenColumn((line.left + line.right) / 2))
            p.drawLine(QPointF(line.left, line.y), QPointF(line.right, line.y));
    // A grace note's signs are small, nearer its small head.
    std::set<int> graceColumns;
    for (const SightGlyph &g : n.glyphs)
        if (g.small)
            graceColumns.insert(g.column);
    for (const StaffLayout::DrawnNote &d : l.drawnNotes())
        if (d.sign != Sign::None && !hiddenColumn(l.columnX(d.column))) {
            p.setBrush(Qt::black);
            if (graceColumns.count(d.column))
                PaintSign(p, d.sign, d.head + (d.signCentre - d.head) * kGraceScale, space * kGraceScale);
            else
                PaintSign(p, d.sign, d.signCentre, space);
        }

    const QColor wrong(200, 30, 30);
    for (const SightGlyph &g : n.glyphs) {
        if (hiddenEvents_.count(g.event))
            continue;
        const QColor ink = wrongEvents_.count(g.event) ? wrong : QColor(Qt::black);
        p.setBrush(ink);
        const double size = g.small ? space * kGraceScale : space; // a grace note is drawn small
        if (g.rest) {
            PaintRest(p, g.centre, g.ticks, space);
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
            shown = shown && !hiddenEvents_.count(n.glyphs[std::size_t(k)].event);
        if (!shown)
            continue;
        const double thick = kBeamThickness * space * (b.up ? 1 : -1);
        QPolygonF beam;
        beam << b.line.p1() << b.line.p2() << b.line.p2() + QPointF(0, thick) << b.line.p1() + QPointF(0, thick);
        bool red = false;
        for (int k : b.members)
            red = red || wrongEvents_.count(n.glyphs[std::size_t(k)].event);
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
    if (!line_->firstBar.isEmpty()) { // the score's own number of the line's first bar
        p.setFont(TahomaFont(9));
        p.setPen(QColor(90, 90, 90));
        // Just over the top line, above the time signature.
        p.drawText(QRectF(l.signatureRight() + 0.4 * space, std::max(0.0, top - 1.1 * space - 13), 60, 13),
                   Qt::AlignLeft | Qt::AlignBottom, line_->firstBar);
        p.setPen(Qt::NoPen);
    }
    if (!timingMarks_.empty()) {
        p.setFont(TahomaFont(9));
        const double y = top - 3.4 * space;
        for (const auto &[event, mark] : timingMarks_) {
            if (hiddenEvents_.count(event) || event >= int(n.glyphs.size()))
                continue;
            p.setPen(mark.onTime ? QColor(20, 140, 50) : QColor(215, 110, 0));
            p.drawText(QRectF(n.glyphs[std::size_t(event)].centre.x() - 20, y, 40, 14), Qt::AlignCenter, mark.text);
        }
    }
    if (names_ != NameStyle::None) {
        const QFont font = TahomaFont(12);
        p.setFont(font);
        const double y = bottom + kNameDrop * space;
        for (const SightGlyph &g : n.glyphs) {
            const SightEvent &e = line_->events[std::size_t(g.event)];
            if (!e.struck() || hiddenEvents_.count(g.event))
                continue;
            const double strength = nameStrength(WrittenNote{g.staff, *e.note});
            if (strength <= 0.0)
                continue;
            QColor grey(110, 110, 110);
            grey.setAlphaF(float(strength));
            p.setPen(grey);
            const QString name = NoteLabel(e.note->spelling(), names_, line_->key);
            DrawWithOctaveDots(p, QRectF(g.centre.x() - 20, y, 40, kNameHeight), Qt::AlignHCenter | Qt::AlignTop, name);
        }
    }
}

void ExerciseStaff::setNameStrengths(const std::map<WrittenNote, double> &strengths)
{
    nameStrengths_ = strengths;
    update();
}

double ExerciseStaff::nameStrength(const WrittenNote &note) const
{
    const auto it = nameStrengths_.find(note);
    return it == nameStrengths_.end() ? 1.0 : std::clamp(it->second, 0.0, 1.0);
}

void ExerciseStaff::paintStaff(QPainter &p, Clef clef) const
{
    const StaffLayout &l = layout_;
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
