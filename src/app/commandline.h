// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's command line. QuorVane has nothing to configure from outside:
// it answers --help and --version, exports the learning history with
// --export-history FILE, writes a sheet to print with --export-sheet OUT …
// (app/sheetexport.h), opens one score given as FILE (a MusicXML file, read
// once the window is there), and refuses everything else, including the
// toolkit's own options (-style, -platform, -reverse ...), so that every start
// looks the same.

#include <QString>
#include <QStringList>

#include <optional>

struct CommandLineOutcome {
    bool openWindow = true; // false: print the texts below and exit with exitCode
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
    // --export-history FILE: write the learning history to FILE instead of
    // opening the window (see ExportHistoryCommand).
    QString exportHistoryTo;
    // --export-sheet OUT …: the arguments after it, for ExportSheetCommand.
    std::optional<QStringList> exportSheet;
    // quorvane FILE: the window opens with FILE's score in "视奏练习".
    QString scoreFile;
};

// arguments[0] is the program as it was started; the rest are read left to
// right, and the first one that answers or fails decides.
CommandLineOutcome ParseCommandLine(const QStringList &arguments);

// The text as it may be shown in a terminal: control characters (escape
// sequences, line breaks) written out as \x1b or \u009b instead of sent raw.
QString ShownSafely(const QString &text);

// argv as text, before any toolkit object exists.
QStringList ArgumentsFromArgv(int argc, char *argv[]);

// Writes the outcome's texts to stdout and stderr and returns its exit code,
// or 1 when the answer could not be written (stdout closed or full).
int PrintOutcome(const CommandLineOutcome &outcome);
