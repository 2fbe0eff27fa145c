/*
 * Runs the event loop for a limited stretch with user input thrown away and other events delivered
 * as usual. An application-wide event filter does the dropping: its constructor installs it and
 * its destructor removes it. The timed wait and the draining of queued input both keep one on the
 * stack while they pump events.
 */
#include "platform/inputwaiter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

InputSwallower::InputSwallower()
{
    QCoreApplication::instance()->installEventFilter(this);
}

InputSwallower::~InputSwallower()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool InputSwallower::isUserInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false; // frame (non-client) mouse events, paint, timers, close, ...
    }
}

bool InputSwallower::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends delivery before the target sees the event. Objects that are neither
    // widgets nor windows still get theirs.
    if (isUserInput(event) && (watched->isWidgetType() || watched->isWindowType()))
        return true;
    return QObject::eventFilter(watched, event);
}

void InputSwallowingWaiter::wait(int ms)
{
    // Must exist before exec(), which is where events are dispatched.
    InputSwallower swallow;
    QEventLoop loop;
    // The loop is also the timer's context object, so a pending quit dies with it.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void DiscardPendingInput()
{
    InputSwallower swallow;
    // Delivering what is queued lets the filter drop the input; a second pass
    // catches events that the first one queued.
    for (int pass = 0; pass < 2; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}
