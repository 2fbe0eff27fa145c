// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/bevelpanel.h"

#include "widgets/octavedots.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>

// Paints a flat rectangle with an optional bevel, caption and focus frame, and turns mouse and key
// events into the panel's signals. The setters that affect the look store their value and ask for
// a repaint only when it differs, and paintEvent() reads the stored values later. The mouse
// handlers feed click_, whose answer on a left release decides whether clicked() is emitted.
// Keyboard activation does not go through click_ and emits the same three signals itself.
BevelPanel::BevelPanel(QWidget *parent)
    : QFrame(parent), color_(palette().color(QPalette::Button)), fontColor_(palette().color(QPalette::WindowText))
{
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true); // hover texts of the mode buttons
}

void BevelPanel::setCaption(const QString &text)
{
    if (caption_ == text)
        return;
    caption_ = text;
    update();
}

void BevelPanel::setCaptionAlignment(Qt::Alignment alignment)
{
    if (captionAlignment_ == alignment)
        return;
    captionAlignment_ = alignment;
    update();
}

void BevelPanel::setCaptionDotRoom(int dotsBelow)
{
    if (captionDotRoom_ == dotsBelow)
        return;
    captionDotRoom_ = dotsBelow;
    update();
}

QRect BevelPanel::captionBox() const
{
    constexpr int kEdgeMargin = 5;
    // Only the exact value AlignCenter gets the full rectangle. Any other alignment loses 5 pixels
    // at the top and at the bottom, so a panel 153 pixels high leaves rows 5 to 147; left and
    // right are not inset.
    return captionAlignment_ == Qt::AlignCenter ? rect() : rect().adjusted(0, kEdgeMargin, 0, -kEdgeMargin);
}

qreal BevelPanel::captionTop() const
{
    // Uses the same font, box, alignment and dot room as paintEvent(), so the result follows what
    // is drawn. With no lines laid out, the bottom of the box stands in for the top of the text.
    const OctaveDotLayout layout = LayOutOctaveDots(font(), captionBox(), captionAlignment_, caption_, captionDotRoom_);
    qreal top = layout.lines.empty() ? captionBox().bottom()
                                     : layout.lines.front().baseline.y() - QFontMetricsF(font()).ascent();
    for (const QRectF &dot : layout.dots)
        top = std::min(top, dot.top());
    return top;
}

void BevelPanel::setColor(const QColor &c)
{
    if (color_ == c)
        return;
    color_ = c;
    update();
}

void BevelPanel::setFontColor(const QColor &c)
{
    if (fontColor_ == c)
        return;
    fontColor_ = c;
    update();
}

void BevelPanel::setBevel(Bevel b)
{
    if (bevel_ == b)
        return;
    bevel_ = b;
    update();
}

void BevelPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, color_);
    if (bevel_ != Bevel::None) {
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        const QColor topLeft = bevel_ == Bevel::Raised ? light : dark;
        const QColor bottomRight = bevel_ == Bevel::Raised ? dark : light;
        p.setPen(topLeft);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        p.setPen(bottomRight);
        // Drawn after the top and left lines, so the shared top-right and bottom-left corner
        // pixels take this colour.
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    }
    if (!caption_.isEmpty()) {
        p.setPen(fontColor_);
        p.setFont(font());
        const QRect box = captionBox();
        // Reserved room sends even a caption without dots through the dot layout; plain drawText()
        // knows nothing of captionDotRoom_ and would not keep that space.
        if (HasOctaveDots(caption_) || captionDotRoom_ > 0)
            DrawWithOctaveDots(p, box, captionAlignment_, caption_, captionDotRoom_);
        else
            p.drawText(box, int(captionAlignment_), caption_);
    }
    if (hasFocus())
        DrawFocusFrame(p, *this, r.adjusted(3, 3, -3, -3));
}

void BevelPanel::setKeyboardReachable(bool reachable)
{
    setFocusPolicy(reachable ? Qt::StrongFocus : Qt::NoFocus);
}

void BevelPanel::activate()
{
    // Same order as a left click with the mouse. click_ is left alone, so a mouse press still
    // waiting for its release is not disturbed.
    emit mouseDown(this, Qt::LeftButton);
    emit clicked(this);
    emit mouseUp(this, Qt::LeftButton);
}

void BevelPanel::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Auto-repeat is turned away so that holding the key down activates once, not repeatedly.
    if ((focusPolicy() & Qt::TabFocus) && !event->isAutoRepeat() && event->modifiers() == Qt::NoModifier &&
        (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        activate();
        return;
    }
    QFrame::keyPressEvent(event);
}

void BevelPanel::focusInEvent(QFocusEvent *event)
{
    update();
    QFrame::focusInEvent(event);
}

void BevelPanel::focusOutEvent(QFocusEvent *event)
{
    update();
    QFrame::focusOutEvent(event);
}

void DrawFocusFrame(QPainter &p, const QWidget &widget, const QRect &frame)
{
    // Drawn whether the focus came by Tab, a shortcut or a click: the style's
    // own frame shows only after a Tab.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(widget.palette().color(QPalette::Highlight), 1, Qt::DotLine));
    // With a one-pixel pen drawRect() covers one pixel more than the rectangle's width and height;
    // shrinking by one keeps the dots inside the frame.
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.restore();
}
void BevelPanel::mousePressEvent(QMouseEvent *event)
{
    click_.press(event->button());
    emit mouseDown(this, event->button());
}

void BevelPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click is a press like any other, but it
    // completes no click.
    click_.doubleClickPress(event->button());
    emit mouseDown(this, event->button());
}

void BevelPanel::mouseReleaseEvent(QMouseEvent *event)
{
    const Qt::MouseButton button = event->button();
    const bool over = rect().contains(event->position().toPoint());
    // A left release outside goes on: click_ must forget its press, and mouseUp() is still owed to
    // whoever saw mouseDown().
    if (button != Qt::LeftButton && !over)
        return;
    // release() also clears the tracker. In a double click the first release returns true, the
    // second press sets allowed_ to false, and the second release returns false, leaving only
    // mouseUp().
    if (click_.release(button, over))
        emit clicked(this);
    emit mouseUp(this, button);
}

void BevelPanel::mouseMoveEvent(QMouseEvent *event)
{
    // While a button is held, moves keep arriving here with the pointer outside the panel; those
    // are dropped.
    if (rect().contains(event->position().toPoint()))
        emit mouseMoved(this);
}
