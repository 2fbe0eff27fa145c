// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/helpwindow.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Reads a UTF-8 text file and shows it in a reusable top-level window. ShowHelpWindow finds or
// creates that window and hands it the result of ReadHelpNotes; showNotes then replaces the old
// text. A failed read takes the same path, its message standing in for the notes.
HelpNotes ReadHelpNotes(const QString &path)
{
    QFile file(path);
    // The notes are 27 KB: reading them takes well under a millisecond.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {QStringLiteral("找不到使用说明：%1").arg(QDir::toNativeSeparators(path)), false};
    // An empty file still counts as found and shows a blank window.
    return {QString::fromUtf8(file.readAll()), true};
}

HelpWindow::HelpWindow(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("使用说明"));
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("helpText"));
    text_->setReadOnly(true);
    // The notes line up their lists and headings with spaces and rules of '='.
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("helpClose"));
    // Without WA_DeleteOnClose the closed window stays its owner's child, so ShowHelpWindow can
    // find it again.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    // 80 columns of the notes and about 30 lines.
    resize(text_->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 84 + 40,
           text_->fontMetrics().lineSpacing() * 30 + 60);
}

void HelpWindow::showNotes(const HelpNotes &notes)
{
    text_->setPlainText(notes.text);
    show();
    // show() leaves an already visible window where it is, perhaps behind others, hence these two
    // calls.
    raise();
    activateWindow();
}

HelpWindow *ShowHelpWindow(QWidget *owner, const QString &path)
{
    // The owner must not be null; the empty name matches a child by type alone.
    auto *window = owner->findChild<HelpWindow *>(QString(), Qt::FindDirectChildrenOnly);
    if (!window)
        window = new HelpWindow(owner);
    window->showNotes(ReadHelpNotes(path));
    return window;
}
