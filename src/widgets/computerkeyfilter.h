// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plays the on-screen keyboard from the computer's keys while one window has
// the keyboard focus: the window itself or any widget in it, except those
// that keep their own keys — a list box (letters search it, arrows and
// PageUp/PageDown move in it) and a field that takes typing (a line, number
// or text field: digits and letters are typed, arrows move the caret,
// PageUp/PageDown step a number). The focus decides at each key, so the keys
// play again the moment it leaves the field. A field made read-only keeps
// nothing: there is nothing to type into it. Shortcuts with Ctrl or Alt and
// every key that plays nothing go where they always went. When the window
// loses the focus, every key it holds is let go, so none stays sounding or
// looking pressed.

#include "midiin/computerkeys.h"

#include <QObject>

class QWidget;

class ComputerKeyFilter : public QObject
{
    Q_OBJECT
  public:
    // `keys` is shared by every window that plays from the computer keys, so
    // the range stays where the user moved it; it outlives the filter.
    ComputerKeyFilter(QWidget *window, ComputerKeyboard &keys);
    ~ComputerKeyFilter() override;

    ComputerKeyboard &keys() { return keys_; }
    // Lets go of every held key (also done when the window loses the focus).
    void releaseAll();

  signals:
    void pressed(int note);
    void released(int note);
    void rangeMoved();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // Whether `focus` or a widget around it inside the window keeps its keys.
    bool keepsItsKeys(const QWidget *focus) const;

    QWidget *window_;
    ComputerKeyboard &keys_;
};
