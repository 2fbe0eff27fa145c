// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/inputignoring.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

namespace
{

// Input the window system had already read when the reveal ended reaches the
// event queue within a turn of the loop; two turns let it all arrive and be
// dropped before input counts again.
constexpr int kDrainTurns = 2;

} // namespace

ApplicationInputFilter::~ApplicationInputFilter()
{
    if (installed_)
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(this);
}

void ApplicationInputFilter::start()
{
    ++generation_;
    if (!installed_) {
        QCoreApplication::instance()->installEventFilter(this);
        installed_ = true;
    }
}

void ApplicationInputFilter::stop(std::function<void()> released)
{
    release(kDrainTurns, std::move(released));
}

// Posted behind everything already queued, so the filter sees that first.
void ApplicationInputFilter::release(int turnsLeft, std::function<void()> released)
{
    const int generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, turnsLeft, released = std::move(released)]() mutable {
            if (generation != generation_)
                return;
            if (turnsLeft > 1) {
                release(turnsLeft - 1, std::move(released));
                return;
            }
            if (installed_) {
                QCoreApplication::instance()->removeEventFilter(this);
                installed_ = false;
            }
            if (released)
                released();
        },
        Qt::QueuedConnection);
}

bool ApplicationInputFilter::isUserInput(const QEvent *event)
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
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false; // frame (non-client) mouse events, paint, timers, close, ...
    }
}

bool ApplicationInputFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!isUserInput(event) || !(watched->isWidgetType() || watched->isWindowType()))
        return QObject::eventFilter(watched, event);
    if (!scope_)
        return true;
    if (const auto *w = qobject_cast<const QWidget *>(watched))
        return w->window() == scope_;
    return watched == scope_->windowHandle();
}
