// The learning history on the main window: the "学习记录" window, opened from
// the link in the information area and from the exercises' result pages, and
// the history's one-time sentences in the status line.

#include "mainwindow/form1.h"

#include "historyview/historywindow.h"

#include <QLabel>

void TForm1::openHistory(QWidget *parent)
{
    if (!env_.historyStore)
        return;
    auto *window = new HistoryWindow(*env_.historyStore, env_.dialogs, env_.saveChooser, parent ? parent : this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->open();
}

void TForm1::showHistoryNotes(const QStringList &notes)
{
    if (!notes.isEmpty())
        st->setText(notes.join(QLatin1Char(' ')));
}
