// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Where a General MIDI SoundFont is looked for, best first: the path the
// build was configured with, then Debian's standard places. The uncompressed
// FluidR3 comes first; the compressed .sf3 fonts take seconds to load and are
// not used.
QStringList SoundFontCandidates(const QString &buildDefault);

// The first candidate that exists and is a readable file, or an empty string.
QString FindSoundFont(const QString &buildDefault);
