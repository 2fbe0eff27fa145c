// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The history file's tables, version by version, and the steps that bring an
// older file up to date. Version 1 kept the sessions and one row per answer;
// version 2 adds a summary per day and written note, so that the charts over
// years of answers read a few thousand rows instead of millions; version 3
// keeps with each wrong answer the kind of mistake it showed, and with every
// answer whether it was read on the grand staff.

#include "practice/mastery.h"
#include "practice/modes.h"

#include <QSqlDatabase>
#include <QSqlError>

#include <utility>
#include <vector>

inline constexpr int kHistorySchemaVersion = 7;

// The file's version: 0 for a new, empty file. Leaves `error` set when the
// file cannot be read.
int ReadSchemaVersion(QSqlDatabase &db, QSqlError &error);

// Creates the tables of version 1 exactly as that version did, for files that
// predate the summaries (and for tests of the upgrade).
bool CreateFirstSchema(QSqlDatabase &db, QSqlError &error);

// Brings the file from `version` (0 = empty) to kHistorySchemaVersion, each
// step in one transaction.
bool UpgradeSchema(QSqlDatabase &db, int version, QSqlError &error);

struct NoteTally;

// Adds one note of an answer to its day's summary (version 2 on).
bool AddToNoteDays(QSqlDatabase &db, const NoteTally &tally, QSqlError &error);

struct QuestionResult;

// Whether a mode's answers tell how well notes are read (listening practice
// is about hearing).
bool CountsForMastery(HistoryMode mode);
// What one answer tells each written note it asked: known or not (an answer
// out of time is not), and its share of the time. `clef` is the staff the
// answer is kept under; a grand staff question puts each note on its own.
std::vector<std::pair<WrittenNote, MasteryAnswer>> MasteryAnswers(const QuestionResult &result, Clef clef, int day);
// One note's mastery row (version 7 on); a note without one, or whose row
// cannot be read, is new.
bool ReadMastery(QSqlDatabase &db, const WrittenNote &note, NoteMastery &out, QSqlError &error);
bool WriteMastery(QSqlDatabase &db, const WrittenNote &note, const NoteMastery &m, QSqlError &error);
