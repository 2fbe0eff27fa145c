// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a person can click what a window shows: the middle of each visible
// control (buttons, check boxes, lists, tables, drop-down lists, fields,
// links, the mode buttons and the keys) must be taken by that control itself,
// not by something laid over it. A test that calls a control's click directly
// proves nothing of the kind.

#include <QPoint>
#include <QStringList>

class QWidget;

// Where a person clicks `control`: its middle; for a white key, below the
// black keys, where the key is free to strike.
QPoint ClickPoint(const QWidget *control);

// The visible controls of `window` whose click point the window hands to
// another widget, each as "name (class) at x,y lies under other (class)".
// Empty when every control takes its own clicks.
QStringList ControlsCovered(QWidget *window);

// Clicks `window` at `at` (window coordinates) as a person does: the press and
// release go to whatever widget the window shows there.
void ClickWindowAt(QWidget *window, QPoint at);
// Clicks `control` where a person does, through its window.
void ClickAsAPerson(QWidget *control);
