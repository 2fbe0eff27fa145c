// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `quorvane --export-sheet OUT.pdf|OUT.svg …`: a sheet to print written
// without opening the window, for a teacher's scripts. Generated lines:
//   [--level 入门|初级|中级|高级] [--lines N] [--seed N]
//   [--clef treble|bass|grand] [--key -7..7] [--time 2/4|3/4|4/4|6/8]
// or a passage of a score:
//   SCORE [--part N] [--hands right|left|both] [--bars FROM-TO]
// and for both [--paper A4|Letter]. `--part` counts from 1 in the file's
// order, `--bars` counts bars in order as the window does (a pickup is the
// first), `--hands` is ignored for a part on one staff. A bad option, an
// unreadable score or a target that must not be written: a sentence on
// standard error, exit 1, nothing written.

#include "app/commandline.h"

#include <QDate>
#include <QStringList>

class RandomSource;

// `arguments` are those after "--export-sheet"; `today` heads a generated
// sheet; a sheet without --seed takes its seed from `random`.
CommandLineOutcome ExportSheetCommand(const QStringList &arguments, const QDate &today, RandomSource &random);
