#pragma once
// CSV as spreadsheets read it: fields separated by commas, lines ended by
// CR LF, and a field that holds a comma, a double quote or a line break put in
// double quotes with its quotes doubled.

#include <QString>
#include <QStringList>

QString CsvField(const QString &text);
QString CsvLine(const QStringList &fields);
