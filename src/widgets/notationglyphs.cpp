// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/notationglyphs.h"
#include <QFont>
#include <QFontMetricsF>
#include <cmath>

#include "practice/sightnotation.h"
#include "practice/stafflayout.h"

#include <QPainter>
#include <QPainterPath>

namespace
{

const QColor kMarkRed(255, 0, 0);
// The glyphs are drawn for this spacing and scaled to the staff's.
constexpr double kLargestSpace = StaffLayout::kLargestSpace;

} // namespace

void PaintClef(QPainter &p, Clef clef, QPointF o, double space)
{
    const double s = space;
    p.save();
    p.setPen(QPen(Qt::black, 2.4 * s / kLargestSpace, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (clef == Clef::Treble) {
        // Curled round the G line (the second line from the bottom).
        auto at = [&](double x, double y) { return o + QPointF(x * s, y * s); };
        QPainterPath path(at(0.15, 0.35));
        path.cubicTo(at(-0.55, 0.3), at(-0.5, -0.65), at(0.15, -0.65));
        path.cubicTo(at(1.0, -0.6), at(1.05, 0.95), at(0.1, 1.0));
        path.cubicTo(at(-1.15, 1.0), at(-1.25, -0.55), at(-0.3, -1.35));
        path.cubicTo(at(0.45, -2.0), at(0.8, -3.0), at(0.45, -3.7));
        path.cubicTo(at(0.2, -4.1), at(-0.35, -3.6), at(-0.2, -2.6));
        path.lineTo(at(0.35, 1.9));
        path.cubicTo(at(0.45, 2.6), at(-0.15, 2.85), at(-0.45, 2.35));
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(at(-0.3, 2.25), 0.28 * s, 0.28 * s);
    } else {
        // The F clef: its dot on the F line (the second line from the top),
        // the two dots either side of that line.
        auto at = [&](double x, double y) { return o + QPointF(x * s, y * s); };
        QPainterPath path(at(0.05, 0.0));
        path.cubicTo(at(0.1, -1.15), at(1.75, -1.2), at(1.75, 0.15));
        path.cubicTo(at(1.75, 1.5), at(0.75, 2.4), at(-0.5, 2.9));
        p.setPen(QPen(Qt::black, 3.0 * s / kLargestSpace, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(at(0.25, 0.05), 0.35 * s, 0.35 * s);
        p.drawEllipse(at(2.35, -0.5), 0.17 * s, 0.17 * s);
        p.drawEllipse(at(2.35, 0.5), 0.17 * s, 0.17 * s);
    }
    p.restore();
}

void PaintSign(QPainter &p, Sign sign, QPointF c, double space)
{
    const double s = space;
    auto at = [&](double x, double y) { return c + QPointF(x * s, y * s); };
    // A thick bar rising to the right, centred on (0, y).
    auto bar = [&](double y, double halfWidth, double rise, double thickness) {
        QPainterPath path(at(-halfWidth, y + rise / 2 + thickness / 2));
        path.lineTo(at(halfWidth, y - rise / 2 + thickness / 2));
        path.lineTo(at(halfWidth, y - rise / 2 - thickness / 2));
        path.lineTo(at(-halfWidth, y + rise / 2 - thickness / 2));
        path.closeSubpath();
        return path;
    };
    p.save();
    p.setPen(QPen(Qt::black, 0.12 * s, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    switch (sign) {
    case Sign::Sharp:
        // Turned half round about its centre it is the same: the centre of
        // its ink is the line or space it stands for.
        p.drawLine(at(-0.2, -1.25), at(-0.2, 1.45));
        p.drawLine(at(0.2, -1.45), at(0.2, 1.25));
        p.fillPath(bar(-0.42, 0.45, 0.25, 0.26), Qt::black);
        p.fillPath(bar(0.42, 0.45, 0.25, 0.26), Qt::black);
        break;
    case Sign::Natural:
        p.drawLine(at(-0.2, -1.4), at(-0.2, 0.55));
        p.drawLine(at(0.2, -0.55), at(0.2, 1.4));
        p.fillPath(bar(-0.38, 0.2, 0.18, 0.24), Qt::black);
        p.fillPath(bar(0.38, 0.2, 0.18, 0.24), Qt::black);
        break;
    case Sign::Flat: {
        // The bowl sits on the line or space, the stem rises above it.
        p.drawLine(at(-0.3, -1.9), at(-0.3, 0.5));
        QPainterPath bowl(at(-0.3, -0.05));
        bowl.cubicTo(at(0.05, -0.5), at(0.8, -0.45), at(0.45, 0.05));
        bowl.cubicTo(at(0.25, 0.3), at(0.0, 0.45), at(-0.3, 0.5));
        p.setPen(QPen(Qt::black, 0.17 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(bowl);
        break;
    }
    case Sign::DoubleSharp:
    case Sign::DoubleFlat:
        PaintDoubleSign(p, sign, c, space);
        break;
    case Sign::None:
        break;
    }
    p.restore();
}

void PaintDoubleSign(QPainter &p, Sign sign, QPointF c, double space)
{
    const double s = space;
    if (sign == Sign::DoubleFlat) { // two flats, their bowls touching
        PaintSign(p, Sign::Flat, c + QPointF(-0.45 * s, 0), s);
        PaintSign(p, Sign::Flat, c + QPointF(0.45 * s, 0), s);
        return;
    }
    if (sign != Sign::DoubleSharp)
        return;
    // The double sharp: an x with thickened ends, a space across.
    p.save();
    p.setPen(QPen(Qt::black, 0.16 * s, Qt::SolidLine, Qt::FlatCap));
    const double r = 0.38 * s;
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const QPointF corner : {QPointF(-r, -r), QPointF(r, -r), QPointF(-r, r), QPointF(r, r)})
        p.drawRect(QRectF(c + corner * 1.05 - QPointF(0.12 * s, 0.12 * s), QSizeF(0.24 * s, 0.24 * s)));
    p.restore();
}

void PaintAccidental(QPainter &p, Sign sign, bool parenthesised, QPointF c, double space)
{
    PaintSign(p, sign, c, space);
    if (!parenthesised || sign == Sign::None)
        return;
    // Round brackets either side of the sign's ink (StaffLayout::AccidentalInk).
    const QRectF sign_ = StaffLayout::SignInk(sign, c, space);
    const QRectF all = StaffLayout::AccidentalInk(sign, true, c, space);
    p.save();
    const QColor ink = p.brush().style() == Qt::NoBrush ? QColor(Qt::black) : p.brush().color();
    p.setPen(QPen(ink, 0.12 * space, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const double top = all.top() + 0.08 * space, bottom = all.bottom() - 0.08 * space;
    for (const int side : {-1, 1}) {
        const double outer = side < 0 ? all.left() + 0.08 * space : all.right() - 0.08 * space;
        const double inner = side < 0 ? sign_.left() - 0.15 * space : sign_.right() + 0.15 * space;
        QPainterPath bracket(QPointF(inner, top));
        bracket.quadTo(QPointF(2 * outer - inner, (top + bottom) / 2), QPointF(inner, bottom));
        p.drawPath(bracket);
    }
    p.restore();
}

void PaintBrace(QPainter &p, double x, double top, double bottom)
{
    const double mid = (top + bottom) / 2;
    const double w = 10;
    // Two mirrored halves, thin at the ends and thick in the middle, with
    // the point towards the staff's left end.
    QPainterPath brace(QPointF(x, top));
    brace.cubicTo(QPointF(x - w * 1.3, top + (mid - top) * 0.3), QPointF(x + w * 0.2, mid - (mid - top) * 0.25),
                  QPointF(x - w, mid));
    brace.cubicTo(QPointF(x + w * 0.2, mid + (bottom - mid) * 0.25),
                  QPointF(x - w * 1.3, bottom - (bottom - mid) * 0.3), QPointF(x, bottom));
    brace.cubicTo(QPointF(x - w * 0.9, bottom - (bottom - mid) * 0.3), QPointF(x - w * 0.3, mid + (bottom - mid) * 0.2),
                  QPointF(x - w, mid));
    brace.cubicTo(QPointF(x - w * 0.3, mid - (mid - top) * 0.2), QPointF(x - w * 0.9, top + (mid - top) * 0.3),
                  QPointF(x, top));
    p.save();
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(Qt::black);
    p.drawPath(brace);
    p.restore();
}

void PaintWholeNote(QPainter &p, QPointF centre, double space)
{
    p.save();
    const QColor ink = p.brush().style() == Qt::NoBrush ? QColor(Qt::black) : p.brush().color();
    p.translate(centre);
    p.scale(space / kLargestSpace, space / kLargestSpace);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(0, 0), 12.0, 8.2);
    p.rotate(-35);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), 4.2, 6.6);
    p.restore();
}

void PaintMark(QPainter &p, QPointF c, bool right)
{
    p.save();
    p.setPen(QPen(kMarkRed, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (right) {
        QPainterPath tick(c + QPointF(-18, 0));
        tick.lineTo(c + QPointF(-5, 14));
        tick.lineTo(c + QPointF(20, -20));
        p.drawPath(tick);
    } else {
        p.drawLine(c + QPointF(-16, -16), c + QPointF(16, 16));
        p.drawLine(c + QPointF(16, -16), c + QPointF(-16, 16));
    }
    p.restore();
}

void PaintNoteHead(QPainter &p, QPointF centre, double space, bool filled)
{
    p.save();
    p.translate(centre);
    p.rotate(-22);
    const QColor ink = p.brush().style() == Qt::NoBrush ? QColor(Qt::black) : p.brush().color();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(0, 0), 0.62 * space, 0.43 * space);
    if (!filled) {
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(0, 0), 0.44 * space, 0.2 * space);
    }
    p.restore();
}

void PaintFlag(QPainter &p, QPointF end, bool stemUp, double space)
{
    p.save();
    const QColor ink = p.brush().style() == Qt::NoBrush ? QColor(Qt::black) : p.brush().color();
    const double d = stemUp ? 1.0 : -1.0;
    QPainterPath flag(end);
    flag.cubicTo(end + QPointF(0.2 * space, d * 0.9 * space), end + QPointF(1.3 * space, d * 1.2 * space),
                 end + QPointF(0.8 * space, d * 2.6 * space));
    flag.cubicTo(end + QPointF(1.0 * space, d * 1.6 * space), end + QPointF(0.4 * space, d * 1.3 * space),
                 end + QPointF(0, d * 1.1 * space));
    flag.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(flag);
    p.restore();
}

void PaintRest(QPainter &p, QPointF c, int ticks, double space)
{
    p.save();
    const QColor ink = p.brush().style() == Qt::NoBrush ? QColor(Qt::black) : p.brush().color();
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    const int value = (ticks == 3 || ticks == 6 || ticks == 12) ? ticks * 2 / 3 : ticks;
    if (value >= 16) {
        p.drawRect(QRectF(c.x() - 0.6 * space, c.y() - space / 4, 1.2 * space, space / 2));
    } else if (value >= 8) {
        p.drawRect(QRectF(c.x() - 0.6 * space, c.y() - space / 4, 1.2 * space, space / 2));
    } else if (value >= 4) {
        // The quarter rest: a zigzag down and a hook at its foot.
        QPainterPath z;
        z.moveTo(c + QPointF(-0.35 * space, -1.5 * space));
        z.lineTo(c + QPointF(0.35 * space, -0.6 * space));
        z.lineTo(c + QPointF(-0.15 * space, 0.1 * space));
        z.lineTo(c + QPointF(0.4 * space, 0.8 * space));
        z.quadTo(c + QPointF(-0.5 * space, 0.6 * space), c + QPointF(0.05 * space, 1.5 * space));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 0.22 * space, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(z);
    } else {
        // The eighth rest: a dot and a stroke down to the left.
        p.drawEllipse(c + QPointF(-0.25 * space, -0.45 * space), 0.22 * space, 0.22 * space);
        p.setPen(QPen(ink, 0.14 * space, Qt::SolidLine, Qt::RoundCap));
        QPainterPath stroke(c + QPointF(-0.25 * space, -0.3 * space));
        stroke.quadTo(c + QPointF(0.2 * space, -0.25 * space), c + QPointF(0.45 * space, -0.6 * space));
        stroke.lineTo(c + QPointF(-0.05 * space, 1.0 * space));
        p.setBrush(Qt::NoBrush);
        p.drawPath(stroke);
    }
    p.restore();
}

void PaintRestOfValue(QPainter &p, QPointF c, int value, double space)
{
    if (value <= 4) { // the whole, half and quarter rests as they are
        PaintRest(p, c, kWhole / std::max(1, value), space);
        return;
    }
    p.save();
    const QColor ink = p.brush().style() == Qt::NoBrush ? QColor(Qt::black) : p.brush().color();
    const ShortRestShape r = ShortRestShapeOf(FlagsOfValue(value), c, space);
    p.setPen(QPen(ink, 0.14 * space, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawLine(r.stemTop, QPointF(r.stemX(r.foot), r.foot));
    for (int k = 0; k < r.hooks; ++k) {
        // A dot left of the stem and a stroke curling up into it.
        const double y = r.hookY(k);
        const QPointF dot(r.stemX(y) - kRestHookReach * space, y + 0.05 * space);
        QPainterPath stroke(dot + QPointF(0, 0.12 * space));
        stroke.quadTo(dot + QPointF(0.4 * space, 0.2 * space), QPointF(r.stemX(y - 0.1 * space), y - 0.1 * space));
        p.setPen(QPen(ink, 0.14 * space, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(stroke);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(dot, kRestHookDot * space, kRestHookDot * space);
        p.setBrush(Qt::NoBrush);
    }
    p.restore();
}

void PaintMultiBarRest(QPainter &p, const QLineF &bar, QPointF number, int bars, double space)
{
    p.save();
    const QColor ink = p.brush().style() == Qt::NoBrush ? QColor(Qt::black) : p.brush().color();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // The bar fills most of the space either side of the middle line; its
    // ends stand from the line above to the line below.
    p.drawRect(QRectF(QPointF(bar.x1(), bar.y1() - 0.35 * space), QPointF(bar.x2(), bar.y1() + 0.35 * space)));
    p.setPen(QPen(ink, 0.16 * space));
    for (double x : {bar.x1(), bar.x2()})
        p.drawLine(QPointF(x, bar.y1() - space), QPointF(x, bar.y1() + space));
    p.restore();
    const QString digits = QString::number(bars);
    const double width = 1.2 * space;
    for (int i = 0; i < digits.size(); ++i)
        PaintTimeFigure(p, number + QPointF((i - (digits.size() - 1) / 2.0) * width, 0), digits[i].digitValue(), space);
}

void PaintTimeSymbol(QPainter &p, QPointF c, bool cut, double space)
{
    p.save();
    const QColor ink = p.brush().style() == Qt::NoBrush ? QColor(Qt::black) : p.brush().color();
    const double r = kTimeSymbolRadius * space;
    // A thick C open to the right, thinning at its ends.
    p.setPen(QPen(ink, 0.34 * space, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    const QRectF box(c.x() - r + 0.17 * space, c.y() - r + 0.17 * space, 2 * r - 0.34 * space, 2 * r - 0.34 * space);
    p.drawArc(box, 50 * 16, 260 * 16);
    if (cut) {
        p.setPen(QPen(ink, 0.16 * space, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(c + QPointF(0, -kCutStrokeHalf * space), c + QPointF(0, kCutStrokeHalf * space));
    }
    p.restore();
}

void PaintTimeFigure(QPainter &p, QPointF centre, int figure, double space)
{
    p.save();
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setBold(true);
    font.setPixelSize(int(std::lround(2.6 * space)));
    p.setFont(font);
    const QColor ink = p.brush().style() == Qt::NoBrush ? QColor(Qt::black) : p.brush().color();
    p.setPen(ink);
    const QString text = QString::number(figure);
    const QRectF ink2 = QFontMetricsF(font).tightBoundingRect(text);
    p.drawText(centre - ink2.center(), text);
    p.restore();
}

void PaintTie(QPainter &p, QPointF from, QPointF to, bool above, double space)
{
    p.save();
    const QColor ink = p.brush().style() == Qt::NoBrush ? QColor(Qt::black) : p.brush().color();
    const double d = above ? -1.0 : 1.0;
    const QPointF a = from + QPointF(0.5 * space, d * 0.6 * space);
    const QPointF b = to + QPointF(-0.5 * space, d * 0.6 * space);
    const QPointF mid((a.x() + b.x()) / 2, a.y() + d * 0.9 * space);
    QPainterPath tie(a);
    tie.quadTo(mid, b);
    tie.quadTo(mid + QPointF(0, -d * 0.25 * space), a);
    p.setPen(QPen(ink, 0.8));
    p.setBrush(ink);
    p.drawPath(tie);
    p.restore();
}
