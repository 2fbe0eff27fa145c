// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening a score file: a MusicXML file as it is (.musicxml, .xml) or packed
// (.mxl, a zip whose META-INF/container.xml names the score inside). Which of
// the two it is comes from its content, not its name.
//
// The file is the learner's, but what is in it is not trusted: only a plain
// file is read (never a folder, pipe or device, so nothing can keep the window
// waiting), at most kLargestScoreFile of it; a packed file is refused before
// anything is unpacked when its entries would come to more than
// kLargestUnpacked or more than kMostPackRatio times their packed size, or
// when an entry's path climbs out with "..". Entries are only ever read into
// memory, never written anywhere, each to its end so that its checksum is
// checked; one that cannot be read says why (damaged, encrypted, packed in
// a way libzip cannot unpack) rather than that it is missing.

#include "scores/score.h"

#include <QByteArray>
#include <QString>

constexpr qint64 kLargestScoreFile = 20 * 1024 * 1024;
constexpr qint64 kLargestUnpacked = 100 * 1024 * 1024;
constexpr int kMostPackRatio = 100;

ScoreLoad LoadScoreFile(const QString &path);
// The same for a file's bytes already read; `name` is the file's name.
ScoreLoad ReadScoreBytes(const QByteArray &bytes, const QString &name);
