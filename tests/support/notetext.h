// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Written notes from short texts, for test tables: "C4", "F#4", "Bb3".

#include "notes/keysignature.h"

#include <QString>

inline Spelling ParsedSpelling(const QString &text)
{
    static const QString letters = QStringLiteral("CDEFGAB");
    const int letter = int(letters.indexOf(text.at(0)));
    int i = 1;
    int accidental = 0;
    if (text.at(1) == QLatin1Char('#'))
        accidental = 1, ++i;
    else if (text.at(1) == QLatin1Char('b'))
        accidental = -1, ++i;
    return Spelling{text.mid(i).toInt() * 7 + letter, accidental};
}
