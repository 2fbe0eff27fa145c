// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `quorvane --export-history FILE.csv`: the learning history written as CSV
// without opening the window, for a teacher.

#include "app/commandline.h"

class WallClock;

// Exports the history kept at `historyPath` into `csvFile`. A history that
// does not exist yet gives a file with the header row only, and nothing is
// created in the data folder. Exit code 1 with a message when the file
// cannot be written.
CommandLineOutcome ExportHistoryCommand(const QString &historyPath, const QString &csvFile, const WallClock &clock);
