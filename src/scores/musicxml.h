// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MusicXML (score-partwise, versions 2.0 to 4.0) read with Qt's stream
// reader into a Score. What a learner reads is kept: parts, notes, rests,
// chords, ties, dots, tuplets, accidentals as written, key, time and clef
// changes, a pickup bar, several voices with backup and forward, grace
// notes, the first tempo. Repeats are read straight through once; lyrics,
// dynamics and the like are passed over.
//
// Nothing in the file is trusted: a DOCTYPE declaring entities is refused
// before anything is expanded (nothing is ever fetched), numbers out of range
// are refused with the bar they stand in, and every refusal is one Chinese
// sentence.

#include "scores/score.h"

#include <QByteArray>
#include <QString>

// `fallbackTitle`: the title when the file names none (the file's name).
ScoreLoad ReadMusicXml(const QByteArray &xml, const QString &fallbackTitle);
