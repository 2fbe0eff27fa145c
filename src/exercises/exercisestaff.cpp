#include "exercises/exercisestaff.h"

#include "widgets/fonts.h"
#include "widgets/notationglyphs.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

ExerciseStaff::ExerciseStaff(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ExerciseStaff::prepare(const ExerciseSettings &settings)
{
    layout_.prepare(settings);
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
    update();
}

void ExerciseStaff::setMessage(const QString &text)
{
    message_ = text;
    update();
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

    p.setPen(QPen(Qt::black, std::max(1.4, 0.09 * space)));
    for (const StaffLayout::LedgerLine &line : l.ledgerLines())
        p.drawLine(QPointF(line.left, line.y), QPointF(line.right, line.y));

    for (const StaffLayout::DrawnNote &d : l.drawnNotes()) {
        PaintWholeNote(p, d.head, space);
        if (d.sign != Sign::None)
            PaintSign(p, d.sign, d.signCentre, space);
    }

    if (l.columns().empty() && !message_.isEmpty())
        paintMessage(p);
    if (mark_)
        PaintMark(p, QPointF(kWidth - 52, kHeight - 44), *mark_);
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
