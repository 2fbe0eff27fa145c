#pragma once

#include "window/platform.h"

// Real message boxes.
class QtDialogs final : public Dialogs {
public:
    void error(QWidget *parent, const QString &caption, const QString &text) override;
    Answer confirm(QWidget *parent, const QString &caption, const QString &text) override;
};

// QDesktopServices: no shell, the path or address passed as one argument.
class DesktopOpener final : public ShellOpener {
public:
    void open(const QUrl &url) override;
};
