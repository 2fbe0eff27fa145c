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

// Writes every answer of the history in `db` to `file`, replaced only when
// the whole export is written. False with `error` set when it cannot be.
bool ExportAnswersCsv(QSqlDatabase db, const QString &file, QString &error);
