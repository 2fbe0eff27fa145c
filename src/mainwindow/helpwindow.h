// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The usage notes in a read-only window of the program's own, for a desktop
// with no program to open a text file with (a stock Debian 12 without
// xdg-utils says "Unable to detect a launcher" and opens nothing). One such
// window per main window: the help button brings it forward again, with the
// notes read anew, and closing it only hides it.

#include <QString>
#include <QWidget>

class QPlainTextEdit;

// The text of the notes at `path`, or when they cannot be read a line saying
// so with the path, so that the learner knows which file to look for.
struct HelpNotes {
    QString text;
    bool found = false;
};
HelpNotes ReadHelpNotes(const QString &path);

class HelpWindow final : public QWidget
{
    Q_OBJECT
  public:
    explicit HelpWindow(QWidget *owner);
    void showNotes(const HelpNotes &notes);

  private:
    QPlainTextEdit *text_;
};

// The owner's help window (made on first use), showing the notes at `path`.
HelpWindow *ShowHelpWindow(QWidget *owner, const QString &path);
