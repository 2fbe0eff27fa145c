// SPDX-License-Identifier: GPL-3.0-or-later
#include "clicktargets.h"

#include "widgets/bevelpanel.h"
#include "widgets/keyboard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QWidget>

namespace
{

// Links, keys and pictures that answer a click show the pointing hand.
bool isLink(const QWidget *w)
{
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

// The things a person clicks. Of the bevel panels, the keys and the mode
// buttons ("Panel1".."Panel71") are buttons; the others only frame widgets.
bool isControl(const QWidget *w)
{
    if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w) ||
        qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
        qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QTabBar *>(w) || isLink(w))
        return true;
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly() && line->focusPolicy() != Qt::NoFocus;
    if (qobject_cast<const BevelPanel *>(w))
        return qobject_cast<const KeyPanel *>(w) || w->objectName().startsWith(QLatin1String("Panel"));
    return false;
}

// A widget that is part of a bigger control (a list's viewport, a spin box's
// field, a combo box's inner parts) is checked as that control.
bool insideControl(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (isControl(p))
            return true;
    return false;
}

QString describe(const QWidget *w)
{
    return QStringLiteral("%1 (%2)").arg(w->objectName().isEmpty() ? QStringLiteral("unnamed") : w->objectName(),
                                         QLatin1String(w->metaObject()->className()));
}

} // namespace

QPoint ClickPoint(const QWidget *control)
{
    const QRect r = control->rect();
    if (const auto *key = qobject_cast<const KeyPanel *>(control); key && key->isWhite())
        return QPoint(r.center().x(), r.bottom() - r.height() / 8);
    return r.center();
}

QStringList ControlsCovered(QWidget *window)
{
    QStringList covered;
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (!w->isVisible() || w->isWindow() || !isControl(w) || insideControl(w, window))
            continue;
        if (w->window() != window)
            continue; // a window of its own is checked by itself
        const QPoint at = w->mapTo(window, ClickPoint(w));
        QWidget *hit = window->childAt(at);
        if (hit == w || (hit && w->isAncestorOf(hit)))
            continue;
        covered << QStringLiteral("%1 at %2,%3 lies under %4")
                       .arg(describe(w))
                       .arg(at.x())
                       .arg(at.y())
                       .arg(hit ? describe(hit) : QStringLiteral("nothing"));
    }
    return covered;
}

void ClickWindowAt(QWidget *window, QPoint at)
{
    QWidget *target = window->childAt(at);
    if (!target)
        target = window;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, at));
}

void ClickAsAPerson(QWidget *control)
{
    QWidget *window = control->window();
    ClickWindowAt(window, control->mapTo(window, ClickPoint(control)));
}
