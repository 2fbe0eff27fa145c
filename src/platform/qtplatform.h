// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/filechooser.h"
#include "platform/platform.h"

// Real message boxes.
class QtDialogs final : public Dialogs
{
  public:
    void error(QWidget *parent, const QString &caption, const QString &text) override;
    Answer confirm(QWidget *parent, const QString &caption, const QString &text) override;
};

// QDesktopServices: no shell, the path or address passed as one argument.
class DesktopOpener final : public ShellOpener
{
  public:
    bool open(const QUrl &url) override;
};

// The toolkit's own save dialog rather than the desktop's: the desktop's
// dialogs ask about replacing the name as typed, before the suffix is added.
class QtSaveFileChooser final : public SaveFileChooser
{
  public:
    QString saveFileName(QWidget *parent, const QString &caption, const QString &suggestedPath, const QString &filter,
                         const QString &defaultSuffix) override;
};

class QtOpenFileChooser final : public OpenFileChooser
{
  public:
    void chooseFile(QWidget *parent, const QString &caption, const QString &folder, const QString &filter,
                    std::function<void(const QString &)> chosen) override;
};

class QFileDialog;
// The dialog QtSaveFileChooser shows, set up but not yet shown.
QFileDialog *CreateSaveDialog(QWidget *parent, const QString &caption, const QString &suggestedPath,
                              const QString &filter, const QString &defaultSuffix);
