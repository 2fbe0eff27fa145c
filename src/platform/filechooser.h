// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the report card asks for a file name. The program shows the
// desktop's save dialog; tests hand in a chooser that answers at once.

#include <QString>

#include <functional>

class QWidget;

// Where "打开乐谱…" asks for a file. The program shows the toolkit's open
// dialog over the window without waiting for it; tests answer at once.
class OpenFileChooser
{
  public:
    virtual ~OpenFileChooser() = default;
    // `chosen` gets the path picked; it is never called when cancelled.
    virtual void chooseFile(QWidget *parent, const QString &caption, const QString &folder, const QString &filter,
                            std::function<void(const QString &)> chosen) = 0;
};

class SaveFileChooser
{
  public:
    virtual ~SaveFileChooser() = default;
    // The path chosen, or empty when the learner cancelled. A name typed
    // without an extension gets `defaultSuffix` ("png") before the dialog
    // asks whether to replace an existing file, so it asks about the file
    // that will really be written.
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &suggestedPath,
                                 const QString &filter, const QString &defaultSuffix) = 0;
};
