// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/fonts.h"

#include <QStringList>

namespace
{

// Builds each font from an ordered family list that ends with the shared Chinese family, so
// characters missing from the earlier faces can come from the later ones. Sizes are in pixels and
// do not follow the screen's DPI.
QFont makeFont(const QStringList &families, int pixelHeight, bool bold, bool italic)
{
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    f.setItalic(italic);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

const QString kCjk = QStringLiteral("WenQuanYi Micro Hei");

} // namespace

QFont TahomaFont(int pixelHeight, bool bold)
{
    return makeFont({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), kCjk}, pixelHeight, bold, false);
}

QFont CorsivaFont(int pixelHeight)
{
    QFont f = makeFont({QStringLiteral("Monotype Corsiva"), QStringLiteral("Z003"), kCjk}, pixelHeight, true, true);
    // Replaces the SansSerif hint set by makeFont().
    f.setStyleHint(QFont::Cursive);
    return f;
}

QFont BookAntiquaFont(int pixelHeight, bool bold)
{
    QFont f = makeFont({QStringLiteral("Book Antiqua"), QStringLiteral("P052"), kCjk}, pixelHeight, bold, false);
    f.setStyleHint(QFont::Serif);
    return f;
}
