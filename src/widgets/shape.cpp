// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/shape.h"

#include <QPainter>

// Paints a plain or rounded rectangle over its whole area, and lets mouse events through to
// whatever lies beneath. An invalid outline colour means no pen.
Shape::Shape(Kind kind, const QColor &fill, const QColor &outline, QWidget *parent)
    : QWidget(parent), kind_(kind), fill_(fill), outline_(outline)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (outline_.isValid())
        p.setPen(QPen(outline_, 1));
    else
        p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    if (kind_ == Kind::Rectangle) {
        // A one-pixel pen straddles its path, so the half-pixel inset keeps the outline inside the
        // widget; without one the fill reaches the edges.
        const QRectF r = outline_.isValid() ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
        p.drawRect(r);
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        // The corners are quarter ellipses a quarter of the shorter side across.
        const qreal radius = qMin(width(), height()) / 8.0;
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
}
