#include "platform/qtplatform.h"

#include <QDesktopServices>
#include <QFileDialog>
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
    // Esc clicks No. The title-bar close button also ends up on No as the
    // clicked button, but without a click: that is how the two are told apart.
    box.setEscapeButton(no);
    bool noClicked = false;
    QObject::connect(no, &QPushButton::clicked, &box, [&noClicked] { noClicked = true; });
    box.exec();
    if (box.clickedButton() == yes)
        return Answer::Yes;
    return noClicked ? Answer::No : Answer::Closed;
}

void DesktopOpener::open(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

QString QtSaveFileChooser::saveFileName(QWidget *parent, const QString &caption, const QString &suggestedPath,
                                        const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, suggestedPath, filter);
}
