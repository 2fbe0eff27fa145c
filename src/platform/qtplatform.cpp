// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qtplatform.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

// Shows the program's modal boxes, hands addresses to the desktop and asks for file names, all
// through Qt's own classes. The message boxes and the save dialog run inside exec(), so their
// callers get the answer as a return value; the open dialog is only opened here and answers later
// through a callback. That difference decides who owns each dialog: the first kind ends with the
// call, the second has to outlive it.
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
    // The flag is captured by reference, which holds because clicks arrive while exec() below is
    // running and the flag is still in scope.
    QObject::connect(no, &QPushButton::clicked, &box, [&noClicked] { noClicked = true; });
    box.exec();
    if (box.clickedButton() == yes)
        return Answer::Yes;
    return noClicked ? Answer::No : Answer::Closed;
}

bool DesktopOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QFileDialog *CreateSaveDialog(QWidget *parent, const QString &caption, const QString &suggestedPath,
                              const QString &filter, const QString &defaultSuffix)
{
    // The suggestion is split in two: "/home/a/score.png" opens the dialog in "/home/a" and fills
    // in "score.png" through selectFile() below. The caller has to delete the dialog or leave that
    // to `parent`.
    auto *dialog = new QFileDialog(parent, caption, QFileInfo(suggestedPath).path(), filter);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(defaultSuffix);
    dialog->selectFile(QFileInfo(suggestedPath).fileName());
    return dialog;
}

QString QtSaveFileChooser::saveFileName(QWidget *parent, const QString &caption, const QString &suggestedPath,
                                        const QString &filter, const QString &defaultSuffix)
{
    // Deletes the dialog on return; left to its parent, each save would leave another hidden
    // dialog behind for as long as the parent lives.
    std::unique_ptr<QFileDialog> dialog(CreateSaveDialog(parent, caption, suggestedPath, filter, defaultSuffix));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().constFirst();
}

void QtOpenFileChooser::chooseFile(QWidget *parent, const QString &caption, const QString &folder,
                                   const QString &filter, std::function<void(const QString &)> chosen)
{
    auto *dialog = new QFileDialog(parent, caption, folder, filter);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // No pointer to the dialog is kept once this function returns, so closing it, by choosing or
    // by cancelling, also has to delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen = std::move(chosen)](const QString &path) {
        if (!path.isEmpty())
            chosen(path);
    });
    dialog->open(); // window-modal, and the window's loop goes on
}
