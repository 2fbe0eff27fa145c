/*
 * Shows application-modal message boxes and opens addresses through the desktop. Both dialog calls
 * block in exec() until the box is closed.
 */
#include "window/qtplatform.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

void QtDialogs::error(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

Dialogs::Answer QtDialogs::confirm(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton *yes = box.addButton(QMessageBox::Yes);
    QPushButton *no = box.addButton(QMessageBox::No);
    box.setDefaultButton(yes);
    // Esc answers No; the title-bar close button is told apart below.
    box.setEscapeButton(no);
    // Closing from the title bar also makes clickedButton() return the escape button, so only the
    // clicked signal, sent for Esc or a click on No, separates No from Closed.
    bool escPressed = false;
    QObject::connect(no, &QPushButton::clicked, &box, [&escPressed] { escPressed = true; });
    box.exec();
    if (box.clickedButton() == yes)
        return Answer::Yes;
    return escPressed ? Answer::No : Answer::Closed;
}

void DesktopOpener::open(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}
