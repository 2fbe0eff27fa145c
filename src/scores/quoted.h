// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text from a score file as our own sentences and labels quote it: a title,
// a part's name, a bar's number, an entry's path inside a packed file. The
// file decides what it holds, so a quote is kept short enough to read (a
// bar number of 10 MB of digits once took a message box 56 s to lay out),
// on one line, and unable to turn the sentence around it backwards.

#include <QString>
#include <QStringView>

// What a sentence or a label quotes of a file's text; a label elides further
// to its width.
constexpr int kMostQuoted = 40;
// What a tooltip quotes, there to show whole what its label elided: a
// sonata's movement with its number, key, name and opus ("Piano Sonata No. 14
// in C-sharp minor 'Quasi una fantasia', Op. 27, No. 2: I. Adagio
// sostenuto") is 93 characters.
constexpr int kMostInTooltip = 120;
// What the reader keeps of a title or a name: no title a notation program
// writes comes near, and two titles that differ late stay two pieces.
constexpr int kLongestKept = 1000;

// `text` with its blanks (line breaks, tabs, runs of spaces) made one space
// and trimmed, the marks that reorder right-to-left text left out, and cut
// after `most` characters (never inside one) with "…" to say so. Reads no
// further into `text` than it keeps.
QString Quoted(QStringView text, int most = kMostQuoted);
