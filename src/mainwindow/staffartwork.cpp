// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/staffartwork.h"

#include "widgets/bevelpanel.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>

namespace
{

constexpr char32_t kGClef = 0x1D11E;

// Music fonts that Linux distributions package with a G clef at its Unicode
// place, best looking first.
const char *const kClefFamilies[] = {"FreeSerif", "Euterpe", "Noto Music", "Symbola"};

// The staff's geometry in the picture's coordinates: the G line (G4) and the
// distance between lines.
constexpr qreal kGLine = StaffPicture::kLineRows[3] + 0.5;
constexpr qreal kSpace = 9.5;

// Where the clef goes: from a little over a space above the top line to about
// two and a half spaces below the G line, its left edge just inside the lines.
constexpr qreal kClefTop = kGLine - 4.4 * kSpace;
constexpr qreal kClefBottom = kGLine + 2.65 * kSpace;
constexpr qreal kClefLeft = 6.0;

QPainterPath fitted(const QPainterPath &glyph)
{
    const QRectF box = glyph.boundingRect();
    if (box.isEmpty())
        return {};
    const qreal scale = (kClefBottom - kClefTop) / box.height();
    QTransform t;
    t.translate(kClefLeft, kClefTop);
    t.scale(scale, scale);
    t.translate(-box.left(), -box.top());
    return t.map(glyph);
}

QPainterPath fontClef()
{
    const QString clef = QString::fromUcs4(&kGClef, 1);
    const QStringList installed = QFontDatabase::families();
    for (const char *family : kClefFamilies) {
        const QString name = QString::fromLatin1(family);
        if (!installed.contains(name))
            continue;
        QFont font(name);
        font.setPixelSize(100);
        if (!QFontMetricsF(font).inFontUcs4(kGClef))
            continue;
        QPainterPath glyph;
        glyph.addText(0, 0, font, clef);
        if (!glyph.isEmpty())
            return fitted(glyph);
    }
    return {};
}

// Our own G clef for systems without a music font: one pen stroke in staff
// spaces around the G line, from the curl through the outer loop, up to the
// top loop and down the stem to the hook, and the dot.
QPainterPath drawnClef()
{
    auto at = [](qreal x, qreal y) { return QPointF(x, y); };
    QPainterPath stroke(at(0.25, 0.2));
    stroke.cubicTo(at(0.3, -0.6), at(-0.95, -0.6), at(-0.9, 0.3));
    stroke.cubicTo(at(-0.85, 1.3), at(1.0, 1.35), at(1.05, 0.25));
    stroke.cubicTo(at(1.1, -0.8), at(-0.3, -1.2), at(-0.55, -1.9));
    stroke.cubicTo(at(-0.85, -2.7), at(-0.3, -3.6), at(0.25, -4.1));
    stroke.cubicTo(at(0.6, -4.4), at(0.65, -3.3), at(0.1, -2.8));
    stroke.cubicTo(at(-0.1, -2.5), at(0.15, 1.0), at(0.3, 2.2));
    stroke.cubicTo(at(0.4, 2.85), at(-0.5, 3.05), at(-0.65, 2.5));
    // Stroked at about its final size, so the curves are flattened finely.
    QTransform toPixels;
    toPixels.scale(kSpace, kSpace);
    QPainterPathStroker pen;
    pen.setWidth(0.22 * kSpace);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    QPainterPath clef = pen.createStroke(toPixels.map(stroke));
    clef.addEllipse(toPixels.map(at(-0.45, 2.4)), 0.32 * kSpace, 0.32 * kSpace);
    return fitted(clef.simplified());
}

void paintSmooth(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
}

} // namespace

StaffPicture::StaffPicture(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QPainterPath StaffPicture::clefPath()
{
    static const QPainterPath clef = [] {
        QPainterPath p = fontClef();
        return p.isEmpty() ? drawnClef() : p;
    }();
    return clef;
}

void StaffPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    paintSmooth(p);
    p.setBrush(Qt::black);
    // Each line is centred on the middle of its pixel row.
    for (int row : kLineRows)
        p.drawRect(QRectF(kLineLeft, row + 0.5 - kLineThickness / 2, kLineRight - kLineLeft + 1, kLineThickness));
    p.drawPath(clefPath());
}

SpeakerNoteIcon::SpeakerNoteIcon(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SpeakerNoteIcon::setClickable(bool clickable)
{
    clickable_ = clickable;
    click_.reset();
    setAttribute(Qt::WA_TransparentForMouseEvents, !clickable);
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    if (clickable)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void SpeakerNoteIcon::mousePressEvent(QMouseEvent *event)
{
    if (clickable_)
        click_.press(event->button());
}

// A click: pressed and released over the icon, like a button.
void SpeakerNoteIcon::mouseReleaseEvent(QMouseEvent *event)
{
    if (click_.release(event->button(), rect().contains(event->position().toPoint())))
        emit clicked();
}

void SpeakerNoteIcon::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (clickable_ && !event->isAutoRepeat() && event->modifiers() == Qt::NoModifier &&
        (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SpeakerNoteIcon::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void SpeakerNoteIcon::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void SpeakerNoteIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (hasFocus())
        DrawFocusFrame(p, *this, rect().adjusted(0, 0, -1, -1));
    paintSmooth(p);
    const QColor body(40, 40, 40);
    const QColor note(40, 70, 160);

    // Loudspeaker: magnet and cone, with two sound waves.
    p.setBrush(body);
    p.drawRoundedRect(QRectF(2, 12, 5, 8), 1, 1);
    const QPointF cone[] = {{7, 12}, {13, 6.5}, {13, 25.5}, {7, 20}};
    p.drawPolygon(cone, 4);
    QPen wave(body, 1.3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(wave);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(9, 11, 10, 10), -45 * 16, 90 * 16);
    p.drawArc(QRectF(7, 8, 16, 16), -45 * 16, 90 * 16);

    // An eighth note to the right.
    p.setPen(Qt::NoPen);
    p.setBrush(note);
    p.save();
    p.translate(24.5, 25);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 3.6, 2.6);
    p.restore();
    p.drawRect(QRectF(27.2, 5, 1.4, 19.5));
    QPainterPath flag(QPointF(28.6, 5));
    flag.cubicTo(QPointF(29.5, 9), QPointF(33, 10), QPointF(30.5, 15.5));
    flag.cubicTo(QPointF(31.2, 11.5), QPointF(29.5, 10.5), QPointF(28.6, 10));
    flag.closeSubpath();
    p.drawPath(flag);
}

CornerOrnament::CornerOrnament(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CornerOrnament::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 0.9, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // A sweep inside the rounded corner that starts in a small curl.
    QPainterPath curve(QPointF(4.5, 3.0));
    curve.cubicTo(QPointF(4.5, 8.0), QPointF(7.0, 10.5), QPointF(13.5, 10.5));
    curve.moveTo(4.5, 3.0);
    curve.cubicTo(QPointF(4.5, 0.8), QPointF(7.8, 0.8), QPointF(7.6, 3.2));
    curve.cubicTo(QPointF(7.4, 5.0), QPointF(5.6, 4.8), QPointF(5.9, 3.6));
    p.drawPath(curve);
}

NoteHeadLabel::NoteHeadLabel(QWidget *parent) : QLabel(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NoteHeadLabel::paintEvent(QPaintEvent *)
{
    QPainterPath glyph;
    glyph.addText(0, 0, font(), text());
    if (glyph.isEmpty())
        return;
    const QRectF ink = glyph.boundingRect();
    const QPointF centre(width() / 2.0, kCentreRow + 0.5);
    QPainter p(this);
    paintSmooth(p);
    p.setBrush(palette().color(QPalette::WindowText));
    p.translate(centre - ink.center());
    p.drawPath(glyph);
}

MarkLabel::MarkLabel(QWidget *parent) : QLabel(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool MarkLabel::symbolFontInstalled()
{
    static const bool installed = QFontDatabase::families().contains(QStringLiteral("Wingdings 2"));
    return installed;
}

void MarkLabel::paintEvent(QPaintEvent *event)
{
    if (symbolFontInstalled()) {
        QLabel::paintEvent(event);
        return;
    }
    // Strokes about as large as the symbol font's tick and cross, red, with
    // round ends.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::WindowText), 5.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF box = QRectF(rect()).adjusted(6, 8, -6, -6);
    if (text() == QLatin1String("P")) {
        const QPointF tick[] = {{box.left(), box.center().y() + 1},
                                {box.left() + box.width() * 0.38, box.bottom()},
                                {box.right(), box.top()}};
        p.drawPolyline(tick, 3);
    } else if (text() == QLatin1String("O")) {
        const QRectF cross = box.adjusted(2, 1, -2, -1);
        p.drawLine(cross.topLeft(), cross.bottomRight());
        p.drawLine(cross.topRight(), cross.bottomLeft());
    }
}
