#pragma once
// Waiting while the user's input is thrown away: the drill shows the right key
// pressed for two seconds, and clicks or key strokes made meanwhile must not
// count once the wait is over.

#include <QObject>

class Waiter
{
  public:
    virtual ~Waiter() = default;
    // Returns after `ms` milliseconds. Mouse and keyboard input to the
    // program's windows arriving meanwhile has no effect.
    virtual void wait(int ms) = 0;
};

// Runs a local event loop so the window keeps painting, timers keep running
// and the window manager can still move, minimise or close the window; only
// mouse and keyboard input is swallowed.
class InputSwallowingWaiter final : public Waiter
{
  public:
    void wait(int ms) override;
};

// While alive, every mouse, wheel, key, touch and tablet event sent to any of
// the program's windows or widgets is dropped. Frame, paint, timer and window
// events pass.
class InputSwallower final : public QObject
{
  public:
    InputSwallower();
    ~InputSwallower() override;

    static bool isUserInput(const QEvent *event);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Drops the mouse and keyboard input already queued for the program, without
// acting on it; everything else queued is handled now.
void DiscardPendingInput();
