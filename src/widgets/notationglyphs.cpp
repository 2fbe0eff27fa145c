#include "widgets/notationglyphs.h"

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
    case Sign::None:
        break;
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
    p.translate(centre);
    p.scale(space / kLargestSpace, space / kLargestSpace);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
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
