// The learning history on the main window: the "学习记录" window, opened from
// the link in the information area and from the exercises' result pages, and
// the history's one-time sentences in the status line.

#include "mainwindow/form1.h"

#include "history/historyrecorder.h"
#include "historyview/historywindow.h"

#include <QLabel>

void TForm1::openHistory(QWidget *parent)
{
    HistoryFigures *figures = env_.history ? env_.history->figures() : nullptr;
    if (!figures)
        return;
    auto *window = new HistoryWindow(*figures, env_.dialogs, env_.saveChooser, parent ? parent : this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->open();
}

void TForm1::showHistoryNotes(const QStringList &notes)
{
    if (!notes.isEmpty())
        st->setText(notes.join(QLatin1Char(' ')));
}
