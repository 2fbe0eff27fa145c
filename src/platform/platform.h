// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The outside world as the window sees it. main() hands in the real ones;
// tests hand in recorders, so that no test waits on a modal box, opens a
// browser or touches the network.

#include <QString>
#include <QUrl>

class QWidget;

class Dialogs
{
  public:
    enum class Answer { Yes, No, Closed };

    virtual ~Dialogs() = default;
    // Application-modal box with the error icon and one OK button.
    virtual void error(QWidget *parent, const QString &caption, const QString &text) = 0;
    // Modal question centred on the screen, question icon, Yes (default) and
    // No (also Esc). Closed means the title-bar close button was used.
    virtual Answer confirm(QWidget *parent, const QString &caption, const QString &text) = 0;
};

class ShellOpener
{
  public:
    virtual ~ShellOpener() = default;
    // Hands a local file or a web address to the desktop's default program.
    // False when the desktop has no program to hand it to (Debian 12 without
    // xdg-utils: "Unable to detect a launcher"); what the program then opened
    // with it, and whether that failed, is the desktop's to report.
    virtual bool open(const QUrl &url) = 0;
};
