#pragma once
// Where the report card asks for a file name. The program shows the
// desktop's save dialog; tests hand in a chooser that answers at once.

#include <QString>

class QWidget;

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
