// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sheet written to a file, PDF or SVG by the file's name, with the care
// the learning history's export takes: a target that is not a regular file
// (a device, a pipe, a folder, or a link to one) or is read-only is refused
// and left alone; the file is written beside its place and put there only
// when whole, keeping the mode of a file it replaces, so a failed write
// leaves what was there.

#include "sheets/sheet.h"

#include <QByteArray>
#include <QString>

#include <optional>

enum class SheetFormat { Pdf, Svg };
// By the name's ending (".pdf", ".svg", in any case); none for another.
std::optional<SheetFormat> SheetFormatOf(const QString &file);
QByteArray SheetBytes(const Sheet &sheet, SheetFormat format);

// Why `file` must not be written (ExportTargetProblem), or empty.
QString SheetTargetProblem(const QString &file);
// Writes `bytes` to `file`; the sentence saying why not, or empty.
QString WriteSheetFile(const QString &file, const QByteArray &bytes);
