// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the practice code tells the learning history: a session begins, an
// answer is given, the session ends; and what it asks of it: the training's
// starting weights, any sentence for the status line, and the figures the
// "学习记录" window reads. The program hands in the store (historystore.h),
// or a NullHistoryRecorder when no history can be kept; tests hand in a
// recording fake.

#include "history/historyfigures.h"
#include "history/historyrecord.h"
#include "practice/exercise.h"

#include <QStringList>

#include <functional>

class HistoryRecorder
{
  public:
    using SessionHandle = int;
    virtual ~HistoryRecorder() = default;

    virtual SessionHandle beginSession(HistoryMode mode, const ExerciseSettings &settings) = 0;
    virtual void recordAnswer(SessionHandle session, const AnswerRecord &answer) = 0;
    // A test passes its report card to be kept with it.
    virtual void finishSession(SessionHandle session, const Report *testReport = nullptr) = 0;
    virtual MissWeights startingWeights(Clef clef) = 0;
    // Sentences for the status line not shown yet, each said once.
    virtual QStringList takeNotes() = 0;
    // Called when a sentence comes of itself, not from an answer (the
    // upgrade of an older file has ended); none by default.
    virtual void setNotesCame(std::function<void()> came) { (void)came; }
    // What the "学习记录" window reads; null: there is no such window.
    virtual HistoryFigures *figures() { return nullptr; }
};

// Keeps nothing; says once why, if it was given a reason. What was kept
// before can still be shown, from `figures` when given.
class NullHistoryRecorder final : public HistoryRecorder
{
  public:
    explicit NullHistoryRecorder(QStringList notes = {}, HistoryFigures *figures = nullptr)
        : notes_(std::move(notes)), figures_(figures)
    {
    }
    SessionHandle beginSession(HistoryMode, const ExerciseSettings &) override { return 0; }
    void recordAnswer(SessionHandle, const AnswerRecord &) override {}
    void finishSession(SessionHandle, const Report *) override {}
    MissWeights startingWeights(Clef) override { return {}; }
    QStringList takeNotes() override { return std::exchange(notes_, {}); }
    HistoryFigures *figures() override { return figures_; }

  private:
    QStringList notes_;
    HistoryFigures *figures_;
};
