// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The staff panel's pictures and its two character labels, painted at the
// screen's pixel density so they stay sharp on HiDPI screens.

#include "widgets/clicktracker.h"

#include <QLabel>
#include <QPainterPath>
#include <QWidget>

// The staff picture: white, a treble clef near the left edge and five lines.
// Line centres in its own coordinates; the picture sits at (24, 32) in the
// staff panel, so they are the panel's rows 52, 62, 71, 81 and 90.
class StaffPicture : public QWidget
{
    Q_OBJECT
  public:
    static constexpr int kLineRows[5] = {20, 30, 39, 49, 58}; // F5, D5, B4, G4, E4
    static constexpr int kLineLeft = 3;                       // panel x 27
    static constexpr int kLineRight = 108;                    // panel x 132
    static constexpr qreal kLineThickness = 1.5;

    explicit StaffPicture(QWidget *parent = nullptr);

    // The clef outline in picture coordinates: a music font's G clef when the
    // system has one, our own drawing otherwise.
    static QPainterPath clefPath();

  protected:
    void paintEvent(QPaintEvent *event) override;
};

// 32 x 32: a note beside a loudspeaker.
class SpeakerNoteIcon : public QWidget
{
    Q_OBJECT
  public:
    explicit SpeakerNoteIcon(QWidget *parent = nullptr);

    // While clickable the icon shows a hand and reports left clicks, and Tab
    // reaches it, Space or Enter working it as a click; otherwise the mouse
    // passes through it to the staff.
    void setClickable(bool clickable);
    bool clickable() const { return clickable_; }

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    bool clickable_ = false;
    ClickTracker click_;
};

// 15 x 15: a thin black curl for the panel's lower left corner.
class CornerOrnament : public QWidget
{
    Q_OBJECT
  public:
    explicit CornerOrnament(QWidget *parent = nullptr);

  protected:
    void paintEvent(QPaintEvent *event) override;
};

// The note head: the label's text ("o") in its font, its ink centred
// horizontally and 15 pixels below the label's top whatever the font's own
// metrics, so the note table's staff tops put it on the lines and spaces.
class NoteHeadLabel : public QLabel
{
    Q_OBJECT
  public:
    static constexpr int kCentreRow = 15;

    explicit NoteHeadLabel(QWidget *parent = nullptr);

  protected:
    void paintEvent(QPaintEvent *event) override;
};

// The answer mark: "P" is a tick, "O" a cross. Drawn from the label's
// symbol font where it is installed, otherwise painted as strokes.
class MarkLabel : public QLabel
{
    Q_OBJECT
  public:
    explicit MarkLabel(QWidget *parent = nullptr);
    static bool symbolFontInstalled();

  protected:
    void paintEvent(QPaintEvent *event) override;
};
