// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which copy of the usage notes the help button opens. The program's own copy
// comes first: the installed one (<bin>/../share/quorvane), then one beside
// the executable (an unpacked build). Only when neither exists does it fall
// back to the folder the program was started from, so a stranger's file of the
// same name in a download folder is never opened while ours is at hand.

#include <QString>

#include <functional>

inline const QString HelpFileName = QStringLiteral("使用说明.txt");

struct HelpFilePlaces {
    QString installed;
    QString besideProgram;
    QString startFolder;
};

// The three places for a program in `programDir` started in `startDir`.
HelpFilePlaces HelpFilePlacesFor(const QString &startDir, const QString &programDir);

// The first place where `isFile` finds the notes. When none has them the
// start folder's path is returned all the same: opening a missing file fails
// quietly, as it always has.
QString ChooseHelpFile(const HelpFilePlaces &places, const std::function<bool(const QString &)> &isFile);

// ChooseHelpFile over the real file system.
QString LocateHelpFile(const QString &startDir, const QString &programDir);
