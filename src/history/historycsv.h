#pragma once
// CSV as spreadsheets read it: fields separated by commas, lines ended by
// CR LF, and a field that holds a comma, a double quote or a line break put in
// double quotes with its quotes doubled.

//
// The learning history's export: every answer in the order given, a header
// row first, UTF-8.

#include <QString>
#include <QStringList>

class QSqlDatabase;

QString CsvField(const QString &text);
QString CsvLine(const QStringList &fields);

// Why `file` must not be written by an export: it is not a regular file (a
// device, a pipe, a folder) or it is read-only. Empty when it may be: a new
// name, or a regular file its owner may write.
QString ExportTargetProblem(const QString &file);

// Writes every answer of the history in `db` to `file`, replaced only when
// the whole export is written and keeping the mode of a file it replaces.
// False with `error` set when it cannot be or must not be written.
bool ExportAnswersCsv(QSqlDatabase db, const QString &file, QString &error);
