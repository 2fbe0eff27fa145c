// SPDX-License-Identifier: GPL-3.0-or-later
#include "exercises/timebar.h"

#include <QPainter>

#include <algorithm>

// Draws a bar that shrinks towards its left end: setFraction() clamps and stores the share left,
// asking for a repaint only when it changed, and paintEvent() derives colour and width from it.
TimeBar::TimeBar(QWidget *parent) : QWidget(parent) {}

void TimeBar::setFraction(double remaining)
{
    remaining = std::clamp(remaining, 0.0, 1.0);
    if (remaining == fraction_)
        return;
    fraction_ = remaining;
    update();
}

void TimeBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, QColor(235, 235, 235));
    // Green while there is time, then orange, red at the end.
    const QColor fill = fraction_ > 0.5   ? QColor(80, 170, 90)
                        : fraction_ > 0.2 ? QColor(230, 150, 40)
                                          : QColor(220, 50, 40);
    // At 480 pixels wide, 0.5 fills 240, already in orange because the comparisons are strict.
    p.fillRect(QRect(r.left(), r.top(), int(r.width() * fraction_), r.height()), fill);
    p.setPen(QColor(150, 150, 150));
    p.drawRect(r.adjusted(0, 0, -1, -1));
}
