// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/computerkeyfilter.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

ComputerKeyFilter::ComputerKeyFilter(QWidget *window, ComputerKeyboard &keys)
    : QObject(window), window_(window), keys_(keys)
{
    // On the application, so widgets made later (a result page) are covered
    // and a key reaches the filter before the widget with the focus acts on it.
    QApplication::instance()->installEventFilter(this);
}

ComputerKeyFilter::~ComputerKeyFilter()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void ComputerKeyFilter::releaseAll()
{
    for (int note : keys_.releaseAll())
        emit released(note);
}

namespace
{

bool Always(const QWidget *)
{
    return true;
}
template <class Field> bool WhileEditable(const QWidget *w)
{
    return !static_cast<const Field *>(w)->isReadOnly();
}

// The widgets that take the keys themselves while they have the focus. A
// combo box is one whether or not it is editable: its own list takes the
// letters and arrows too. A spin box is listed as a whole, not through the
// line edit inside it: it has the focus, PageUp/PageDown step its number, and
// read-only is the box's own setting.
struct KeptKeys {
    const QMetaObject *kind;
    bool (*keeps)(const QWidget *);
};
const KeptKeys kKeepTheirKeys[] = {
    {&QAbstractItemView::staticMetaObject, Always},
    {&QComboBox::staticMetaObject, Always},
    {&QLineEdit::staticMetaObject, WhileEditable<QLineEdit>},
    {&QAbstractSpinBox::staticMetaObject, WhileEditable<QAbstractSpinBox>},
    {&QTextEdit::staticMetaObject, WhileEditable<QTextEdit>},
    {&QPlainTextEdit::staticMetaObject, WhileEditable<QPlainTextEdit>},
};

} // namespace

bool ComputerKeyFilter::keepsItsKeys(const QWidget *focus) const
{
    for (const QWidget *w = focus; w && w != window_; w = w->parentWidget()) {
        for (const KeptKeys &k : kKeepTheirKeys)
            if (w->metaObject()->inherits(k.kind) && k.keeps(w))
                return true;
    }
    return false;
}

bool ComputerKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == window_ && (type == QEvent::WindowDeactivate || type == QEvent::Hide)) {
        releaseAll();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *receiver = qobject_cast<QWidget *>(watched);
    if (!receiver || receiver->window() != window_)
        return false;

    const auto *key = static_cast<QKeyEvent *>(event);
    ComputerKeyOutcome outcome;
    if (type == QEvent::KeyPress) {
        // Asked of the focus, not of the receiver: a key the list or field
        // leaves alone goes on to its parents and must not play there either.
        const QWidget *focus = QApplication::focusWidget();
        if (keepsItsKeys(focus ? focus : receiver))
            return false;
        outcome = keys_.keyPress(key->key(), key->modifiers(), key->isAutoRepeat());
    } else {
        // A release always ends its note, even when a list got the focus
        // while the key was down.
        outcome = keys_.keyRelease(key->key(), key->isAutoRepeat());
    }

    switch (outcome.action) {
    case ComputerKeyAction::NotMine:
        return false;
    case ComputerKeyAction::Press:
        emit pressed(outcome.note);
        break;
    case ComputerKeyAction::Release:
        emit released(outcome.note);
        break;
    case ComputerKeyAction::RangeMoved:
        emit rangeMoved();
        break;
    case ComputerKeyAction::Swallowed:
    case ComputerKeyAction::RangeAtLimit:
        break;
    }
    return true;
}
