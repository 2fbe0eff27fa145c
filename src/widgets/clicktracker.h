// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A click as the program's buttons and links count one: a left press, then a
// left release over the same widget. The second press of a double click
// completes no click, so a double click acts once. Presses of other buttons
// neither start nor cancel a click.

#include <Qt>

class ClickTracker
{
  public:
    void press(Qt::MouseButton button)
    {
        if (button == Qt::LeftButton)
            pressed_ = allowed_ = true;
    }
    void doubleClickPress(Qt::MouseButton button)
    {
        if (button == Qt::LeftButton) {
            pressed_ = true;
            allowed_ = false;
        }
    }
    // True when this release, `over` the widget or not, completes a click.
    bool release(Qt::MouseButton button, bool over)
    {
        if (button != Qt::LeftButton)
            return false;
        const bool click = pressed_ && allowed_ && over;
        reset();
        return click;
    }
    void reset() { pressed_ = allowed_ = false; }

  private:
    bool pressed_ = false; // a left press is waiting for its release
    bool allowed_ = false; // false after the second press of a double click
};
