// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A flat panel with a one-pixel bevel, a caption (centred unless told otherwise), a numeric tag and a
// hint text that is never shown as a tooltip. The keys and the mode buttons
// are made of it.
//
// Mouse rules shared by keys and buttons:
// - every press, including the second press of a double click, is reported;
// - while the left button is held the panel keeps the mouse: its release is
//   reported here wherever the pointer is, and no other panel sees presses or
//   releases meanwhile (Qt's implicit grab);
// - a right or middle release is reported only when it happens over the panel;
// - clicked() fires on a left release over the panel that follows a left
//   press, before mouseUp(), and never for the second press of a double click.

#include "widgets/clicktracker.h"

#include <QColor>
#include <QFrame>
#include <QRect>
#include <QString>

class QPainter;

class BevelPanel : public QFrame
{
    Q_OBJECT
  public:
    enum class Bevel { None, Raised, Lowered };

    explicit BevelPanel(QWidget *parent = nullptr);

    QString caption() const { return caption_; }
    void setCaption(const QString &text);
    // Where the caption sits; lines break at '\n'. Away from the centre it
    // keeps a few pixels from the edge it is put against.
    Qt::Alignment captionAlignment() const { return captionAlignment_; }
    void setCaptionAlignment(Qt::Alignment alignment);
    // Room kept under the caption for numbered names' octave dots
    // (octavedots.h), so that the names of a row of panels stand level.
    void setCaptionDotRoom(int dotsBelow);
    // The top of the caption as drawn, octave dots included; what stands
    // above it (a computer key's letter) keeps clear of it.
    qreal captionTop() const;
    QColor color() const { return color_; }
    void setColor(const QColor &c);
    QColor fontColor() const { return fontColor_; }
    void setFontColor(const QColor &c);
    Bevel bevel() const { return bevel_; }
    void setBevel(Bevel b);
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    QString hint() const { return hint_; }
    void setHint(const QString &h) { hint_ = h; }

    // A panel that acts as a button can be reached by Tab and worked from the
    // keyboard: Space or Enter reports a press, a click and a release in turn,
    // as a left click does; a focus frame shows while it has the focus.
    void setKeyboardReachable(bool reachable);
    // What Space or Enter does, for a shortcut key too.
    void activate();

  signals:
    void mouseDown(BevelPanel *panel, Qt::MouseButton button);
    void mouseUp(BevelPanel *panel, Qt::MouseButton button);
    void clicked(BevelPanel *panel);
    void mouseMoved(BevelPanel *panel);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    QRect captionBox() const;

    QString caption_;
    Qt::Alignment captionAlignment_ = Qt::AlignCenter;
    int captionDotRoom_ = 0;
    QColor color_;
    QColor fontColor_;
    Bevel bevel_ = Bevel::Raised;
    int tag_ = 0;
    QString hint_;
    ClickTracker click_;
};

// The dotted frame of the widget that has the keyboard focus.
void DrawFocusFrame(QPainter &p, const QWidget &widget, const QRect &frame);
