// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/sheetfile.h"

#include "history/historycsv.h"
#include "sheets/sheetpaint.h"
#include "sheets/sheetsvg.h"

#include <QFileInfo>
#include <QSaveFile>

// Turns a laid-out sheet into a file in three steps the caller joins: the format from the name's
// suffix, the bytes in that format, then the write. The write checks the target again itself, so
// asking for the problem beforehand is optional. Failures come back as text, and an empty string
// means success.
std::optional<SheetFormat> SheetFormatOf(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return SheetFormat::Pdf;
    if (suffix == QLatin1String("svg"))
        return SheetFormat::Svg;
    return std::nullopt;
}

QByteArray SheetBytes(const Sheet &sheet, SheetFormat format)
{
    return format == SheetFormat::Pdf ? SheetPdf(sheet) : SheetSvg(sheet);
}

QString SheetTargetProblem(const QString &file)
{
    return ExportTargetProblem(file);
}

QString WriteSheetFile(const QString &file, const QByteArray &bytes)
{
    if (const QString problem = ExportTargetProblem(file); !problem.isEmpty())
        return problem;
    // SheetPdf gives no bytes when painting fails; stopping here keeps an empty file from
    // replacing a good one.
    if (bytes.isEmpty())
        return QStringLiteral("乐谱页面没有画出来");
    const QFileInfo before(file);
    // Read before the commit, which puts another file in this one's place.
    const std::optional<QFileDevice::Permissions> keptMode =
        before.exists() ? std::optional(before.permissions()) : std::nullopt;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    if (out.write(bytes) != bytes.size()) {
        const QString error = out.errorString();
        out.cancelWriting();
        return error;
    }
    if (!out.commit())
        return out.errorString();
    if (keptMode)
        QFile::setPermissions(file, *keptMode);
    return QString();
}
