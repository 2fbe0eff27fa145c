// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/soundfont.h"

#include <QFileInfo>

// Builds an ordered list of font paths and returns the first that passes a file check, so list
// order alone decides.
QStringList SoundFontCandidates(const QString &buildDefault)
{
    QStringList list;
    if (!buildDefault.isEmpty())
        list << buildDefault;
    const char *names[] = {"FluidR3_GM.sf2", "TimGM6mb.sf2", "default-GM.sf2"};
    const char *dirs[] = {"/usr/share/sounds/sf2/", "/usr/share/soundfonts/", "/usr/local/share/soundfonts/"};
    // Names vary slowest: FluidR3_GM.sf2 is tried in all three directories before TimGM6mb.sf2 in
    // any.
    for (const char *name : names)
        for (const char *dir : dirs)
            list << QString::fromLatin1(dir) + QString::fromLatin1(name);
    return list;
}

QString FindSoundFont(const QString &buildDefault)
{
    for (const QString &path : SoundFontCandidates(buildDefault)) {
        const QFileInfo info(path);
        // A symbolic link to a font passes too; the path returned is its target.
        if (info.isFile() && info.isReadable())
            return info.canonicalFilePath();
    }
    return {};
}
