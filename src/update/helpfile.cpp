// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/helpfile.h"

#include <QDir>
#include <QFileInfo>

// Builds three candidate paths, picks one with a test passed in by the caller, and makes the
// result absolute.
HelpFilePlaces HelpFilePlacesFor(const QString &startDir, const QString &programDir)
{
    // Order must match the struct's fields. The ".." is folded as text: /usr/bin gives
    // /usr/share/quorvane/ plus the file name.
    return {
        QDir::cleanPath(programDir + QStringLiteral("/../share/quorvane/") + HelpFileName),
        QDir::cleanPath(programDir + QLatin1Char('/') + HelpFileName),
        QDir::cleanPath(startDir + QLatin1Char('/') + HelpFileName),
    };
}

QString ChooseHelpFile(const HelpFilePlaces &places, const std::function<bool(const QString &)> &isFile)
{
    for (const QString *path : {&places.installed, &places.besideProgram, &places.startFolder}) {
        if (isFile(*path))
            return *path;
    }
    return places.startFolder;
}

QString LocateHelpFile(const QString &startDir, const QString &programDir)
{
    const QString path =
        ChooseHelpFile(HelpFilePlacesFor(startDir, programDir), [](const QString &p) { return QFileInfo(p).isFile(); });
    // A relative startDir leaves the path relative, so it is resolved against the current
    // directory here.
    return QFileInfo(path).absoluteFilePath();
}
