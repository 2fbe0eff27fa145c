// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the "学习记录" window reads from the learning history, and the two
// things it does with it besides (export, clear). The program hands in the
// queries over the history file (historyqueries.h); the window's tests hand
// in a fake with figures of their own.

#include "history/historycsv.h"
#include "history/historyrecord.h"
#include "practice/mastery.h"
#include "practice/report.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class HistoryFigures
{
  public:
    virtual ~HistoryFigures() = default;

    // Days count in local time and end today; a day without answers has no entry.
    virtual std::vector<DayFigures> days(int count) = 0;
    // The days with notes read in lines ("视奏") among the last `count`, oldest first.
    virtual std::vector<SightDay> sightDays(int count) = 0;
    // The pieces read from scores, the one practised last first.
    virtual std::vector<PieceFigures> pieces() = 0;
    // Today as the history's clock has it.
    virtual QDate today() const = 0;
    // MIDI note -> notes asked on that key.
    virtual std::map<int, Tally> keys(HistoryPeriod period) = 0;
    virtual std::vector<NoteFigures> weakestNotes(HistoryPeriod period, int count = 10) = 0;
    virtual std::vector<PastTest> pastTests() = 0; // the newest first
    // The report card of a past test, built again from its answers.
    virtual std::optional<Report> testReport(std::int64_t sessionId) = 0;
    // Notes by staff region and wrong answers by kind of mistake.
    virtual ReadingFigures readingFigures(HistoryPeriod period) = 0;
    virtual bool isEmpty() = 0;
    // True while an older file is brought up to date elsewhere: the figures
    // read empty until it is done.
    virtual bool preparing() { return false; }
    // How well each written note answered so far is known (practice/mastery.h).
    virtual MasteryMap mastery() { return {}; }
    // The days with any answer among the last `count` ending today, as Julian
    // day numbers, oldest first.
    virtual std::vector<int> practiceDays(int /*count*/) { return {}; }
    // Every finished fluency set, the oldest first.
    virtual std::vector<FluencyRun> fluencyRuns() { return {}; }

    // Every answer as CSV (UTF-8, a header row, one row per answer). False
    // with `error` set when the file cannot be written.
    virtual bool exportCsv(const QString &file, QString &error) = 0;
    // The same export as a job for a thread of the caller's: it reads the
    // history through a connection of its own, so the caller's thread goes on
    // meanwhile. Empty when the history cannot be read that way (one kept
    // only in memory); exportCsv() then.
    using CsvExportJob = std::function<ExportResult(const QString &file, QString &error, const ExportProgress &)>;
    virtual CsvExportJob csvExportJob() { return {}; }
    // Removes every session and answer for good.
    virtual bool clear() = 0;
};
