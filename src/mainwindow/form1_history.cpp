// SPDX-License-Identifier: GPL-3.0-or-later
// The learning history on the main window: the "学习记录" window, opened from
// the link in the information area and from the exercises' result pages, and
// the history's one-time sentences in the status line.

#include "mainwindow/form1.h"

#include "history/historyrecorder.h"
#include "historyview/historywindow.h"

#include <QLabel>

#include <algorithm>

void TForm1::openHistory(QWidget *parent)
{
    HistoryFigures *figures = env_.history ? env_.history->figures() : nullptr;
    if (!figures)
        return;
    auto *window = new HistoryWindow(*figures, env_.dialogs, env_.saveChooser, parent ? parent : this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->open();
}

// The status line is one short line of fixed width: what does not fit ends
// in "…" there, and the whole of it is in the line's tooltip and its
// description for screen readers.
void TForm1::showHistoryNotes(const QStringList &notes)
{
    if (!notes.isEmpty())
        showStatus(notes.join(QLatin1Char(' ')));
}

void TForm1::showStatus(const QString &text)
{
    const int room = st->contentsRect().width() - 2 * st->margin() - st->indent() - 1;
    const QString shown = st->fontMetrics().elidedText(text, Qt::ElideRight, std::max(room, 0));
    st->setText(shown);
    st->setToolTip(shown == text ? QString() : text);
    st->setAccessibleDescription(text);
}
