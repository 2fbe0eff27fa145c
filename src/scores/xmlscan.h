// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A look over a score file's raw text before the XML reader sees it, for
// what would keep that reader busy far out of proportion to the file's
// size: an element with a great many attributes. Qt's reader compares each
// attribute with every other one of its element, so 100,000 attributes on
// one element took it 10 s (31 s on a slower machine) for a 1.3-MB file.
// The look is one pass, and skips what is not a tag (comments, CDATA,
// processing instructions, the DOCTYPE) and quoted values.

#include <QByteArray>

#include <optional>

// Beyond this an element is not MusicXML's: no element of MusicXML 4.0 has
// more than the 23 attributes of <words> and <credit-words> (position, font,
// colour, alignment, decoration, rotation, spacing, language, direction,
// enclosure, id), and the root's namespaces add a few; MuseScore 3 writes at
// most 9 (on <words>), even given all 23. Up to this many, Qt's reader takes
// well under a millisecond for the element.
constexpr int kMostAttributes = 100;

struct CrowdedElement {
    int line = 1; // where its tag starts, from 1
    qsizetype attributes = 0;
};

// The first element in `xml` with more than `most` attributes, if any. Text
// in UTF-8, another encoding that leaves ASCII as it is, or UTF-16 with or
// without its byte order mark.
std::optional<CrowdedElement> FirstCrowdedElement(const QByteArray &xml, int most = kMostAttributes);
