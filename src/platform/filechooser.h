#pragma once
// Where the report card asks for a file name. The program shows the
// desktop's save dialog; tests hand in a chooser that answers at once.

#include <QString>

class QWidget;

class SaveFileChooser
{
  public:
    virtual ~SaveFileChooser() = default;
    // The path chosen, or empty when the learner cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &suggestedPath,
                                 const QString &filter) = 0;
};
