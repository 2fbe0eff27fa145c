// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ignoring the user's input for a while. The drill shows the right key pressed
// for two seconds after a wrong answer, and clicks or key strokes made
// meanwhile must count neither then nor afterwards. Nothing waits for the two
// seconds: the event loop runs on, so painting, timers and the window frame
// (moving, minimising, closing) keep working, and only user input is dropped.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QEvent;

class InputIgnoring
{
  public:
    virtual ~InputIgnoring() = default;
    // From now on, mouse, wheel, keyboard and touch input to the program's
    // windows has no effect.
    virtual void start() = 0;
    // Drops the input still queued, then lets input through again and calls
    // `released`. The call comes later from the event loop, never from inside
    // stop(), since what is queued has to reach the filter first.
    virtual void stop(std::function<void()> released) = 0;
};

// An application-wide event filter that swallows user input sent to any
// widget or window while it is installed; with a scope, only input to that
// window and the widgets in it (the drill's reveal concerns the main window,
// not the "学习记录" window open beside it).
class ApplicationInputFilter final : public QObject, public InputIgnoring
{
  public:
    ApplicationInputFilter() = default;
    ~ApplicationInputFilter() override;

    void setScope(QWidget *window) { scope_ = window; }

    void start() override;
    void stop(std::function<void()> released) override;

    // Mouse (client area), wheel, keyboard, shortcuts, context menus, touch
    // and tablet events. Frame, paint, timer, close and window events are not.
    static bool isUserInput(const QEvent *event);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void release(int turnsLeft, std::function<void()> released);

    bool installed_ = false;
    QPointer<QWidget> scope_; // null: every window
    int generation_ = 0;      // a start() after stop() cancels that stop's release
};
