// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CSV as spreadsheets read it: fields separated by commas, lines ended by
// CR LF, and a field that holds a comma, a double quote or a line break put in
// double quotes with its quotes doubled.

//
// The learning history's export: every answer in the order given, a header
// row first, UTF-8.

#include <QString>
#include <QStringList>

#include <functional>

class QSqlDatabase;

QString CsvField(const QString &text);
QString CsvLine(const QStringList &fields);

// Why `file` must not be written by an export: it is not a regular file (a
// device, a pipe, a folder) or it is read-only. Empty when it may be: a new
// name, or a regular file its owner may write.
QString ExportTargetProblem(const QString &file);

// Told after each stretch of rows how many of how many are written; answering
// false stops the export.
using ExportProgress = std::function<bool(qint64 written, qint64 total)>;

enum class ExportResult { Written, Failed, Cancelled };

// Writes every answer of the history in `db` to `file`, replaced only when
// the whole export is written and keeping the mode of a file it replaces:
// a failed or cancelled export leaves `file` as it was. Failed with `error`
// set when it cannot be or must not be written.
ExportResult ExportAnswersCsv(QSqlDatabase db, const QString &file, QString &error,
                              const ExportProgress &progress = {});

// What an export says when the history file cannot be read.
QString UnreadableHistorySentence(const QString &historyFile);

// The same from the history file `historyFile`, read through a read-only
// connection of the calling thread's own, so that it can run on any thread
// while the program goes on writing answers.
ExportResult ExportHistoryFileCsv(const QString &historyFile, const QString &file, QString &error,
                                  const ExportProgress &progress = {});
