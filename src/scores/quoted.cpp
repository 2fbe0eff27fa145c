// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/quoted.h"

namespace
{

// The embeddings, overrides and isolates of right-to-left text: quoted, one
// of them would reverse the rest of our sentence.
bool ReordersText(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString Quoted(QStringView text, int most)
{
    QString out;
    int kept = 0;
    bool blank = false; // a blank seen since the last character kept
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        i += units;
        if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control) {
            blank = true;
            continue;
        }
        if (ReordersText(c) || (units == 1 && QChar::isSurrogate(c)))
            continue;
        if (blank && kept > 0) {
            if (kept == most)
                return out + u'…';
            out += u' ';
            ++kept;
        }
        blank = false;
        if (kept == most)
            return out + u'…';
        out += text.mid(i - units, units);
        ++kept;
    }
    return out;
}
