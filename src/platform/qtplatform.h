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
    void open(const QUrl &url) override;
};

// The desktop's save dialog.
class QtSaveFileChooser final : public SaveFileChooser
{
  public:
    QString saveFileName(QWidget *parent, const QString &caption, const QString &suggestedPath,
                         const QString &filter) override;
};
