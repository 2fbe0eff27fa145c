// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/historyexport.h"

#include "history/historystore.h"

#include <QDir>
#include <QFileInfo>

// Reads the stored history and has its figures write the CSV, collecting whatever is to be printed
// in the returned outcome; notes left by opening the store go to standard error without touching
// the exit code, so a successful export can still have text there.
CommandLineOutcome ExportHistoryCommand(const QString &historyPath, const QString &csvFile, const WallClock &clock)
{
    CommandLineOutcome out;
    out.openWindow = false;
    // An empty history in memory, rather than a new file, when there is none.
    HistoryStore store(QFileInfo::exists(historyPath) ? historyPath : QString::fromLatin1(kHistoryInMemory), clock);
    store.open();
    for (const QString &note : store.takeNotes())
        out.standardError += note + QLatin1Char('\n');
    QString error;
    if (!store.figures()->exportCsv(csvFile, error)) {
        out.exitCode = 1;
        out.standardError +=
            QStringLiteral("quorvane: 无法导出学习记录到 “%1”：%2\n").arg(QDir::toNativeSeparators(csvFile), error);
        return out;
    }
    out.standardOutput = QStringLiteral("学习记录已导出到 “%1”。\n").arg(QDir::toNativeSeparators(csvFile));
    return out;
}
