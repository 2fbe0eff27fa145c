// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/clickfilter.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace
{

// Calls a stored function when the left button is released inside the watched widget. The widget
// is also the filter's QObject parent, so CallOnClick() can drop the pointer: the filter is
// deleted with the widget.
class ClickFilter final : public QObject
{
  public:
    ClickFilter(QWidget *widget, std::function<void()> clicked) : QObject(widget), clicked_(std::move(clicked))
    {
        widget->installEventFilter(this);
        widget->setCursor(Qt::PointingHandCursor);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            auto *w = static_cast<QWidget *>(watched);
            if (mouse->button() == Qt::LeftButton && w->rect().contains(mouse->position().toPoint())) {
                clicked_();
                // The release is consumed, so the widget's own release handler does not see it.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> clicked_;
};

} // namespace

void CallOnClick(QWidget *widget, std::function<void()> clicked)
{
    new ClickFilter(widget, std::move(clicked));
}
