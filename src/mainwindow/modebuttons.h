// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The five mode buttons Panel67..Panel71 beside the staff. The button pressed
// last stays lowered and its mode is the current one; the help button only
// stays down while held. Hovering over a drill or exercise button says what it
// does in the status line.

#include "practice/modes.h"

#include <QList>
#include <QObject>

class BevelPanel;
class QWidget;

class ModeButtons : public QObject
{
    Q_OBJECT
  public:
    // Creates the buttons on `form` at their places.
    explicit ModeButtons(QWidget *form);

    // The captions' colour, set when the window starts.
    void applyStartupLooks();

    // Any mouse button selects the button's mode.
    void press(BevelPanel *button);
    // The help button pops up again: no mode is selected.
    void releaseHelp(BevelPanel *button);
    void hover(BevelPanel *button);

    PracticeMode current() const { return current_; }
    BevelPanel *button(PracticeMode mode) const;
    const QList<BevelPanel *> &buttons() const { return buttons_; }

  signals:
    void selected(PracticeMode mode);
    void statusText(const QString &text);

  private:
    void raiseAll();

    QWidget *form_;
    QList<BevelPanel *> buttons_; // Panel67 .. Panel71, mode 1 .. 5
    PracticeMode current_ = PracticeMode::None;
};
