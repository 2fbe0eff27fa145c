// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The read side of the learning history: the figures the "学习记录" window
// draws, the answers the training's starting weights are replayed from, the
// CSV export, and clearing it all. Reads go through the same connection the
// store writes with, so they see every answer written.

#include "history/historyfigures.h"
#include "practice/exercise.h"

#include <functional>
#include <optional>

class QVariant;

class HistoryConnection;
class WallClock;

class HistoryQueries final : public HistoryFigures
{
  public:
    // `cleared` runs after clear() removed everything (the store forgets the
    // sessions it had written).
    HistoryQueries(HistoryConnection &connection, const WallClock &clock, std::function<void()> cleared = {});

    std::vector<DayFigures> days(int count) override;
    std::vector<SightDay> sightDays(int count) override;
    std::vector<PieceFigures> pieces() override;
    QDate today() const override;
    std::map<int, Tally> keys(HistoryPeriod period) override;
    std::vector<NoteFigures> weakestNotes(HistoryPeriod period, int count = 10) override;
    std::vector<PastTest> pastTests() override;
    std::optional<Report> testReport(std::int64_t sessionId) override;
    ReadingFigures readingFigures(HistoryPeriod period) override;
    bool isEmpty() override;
    bool preparing() override;
    MasteryMap mastery() override;
    std::vector<int> practiceDays(int count) override;
    std::vector<FluencyRun> fluencyRuns() override;
    bool exportCsv(const QString &file, QString &error) override;
    CsvExportJob csvExportJob() override;
    bool clear() override;

    // Replays the written answers in `clef` from `first` on (not listening
    // practice, which is about hearing) through the training's own rule.
    void replayRecentAnswers(Clef clef, const QDate &first, MissWeights &weights);

  private:
    HistoryConnection &connection_;
    const WallClock &clock_;
    std::function<void()> cleared_;
};

// The note a note_mastery row is kept for: a staff of ours and a written note
// the keyboard (C2..C7) plays. None for anything else, which is read as a row
// not of ours: no mode asks such a note, and today's practice would ask it.
std::optional<WrittenNote> MasteryRowNote(const QVariant &clef, const QVariant &step, const QVariant &accidental);
