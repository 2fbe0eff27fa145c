// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "2. 强化训练": questions against a time limit that follows the learner's
// answers, the live figures, and a short summary when it ends.

#include "exercises/exercisewindow.h"

class QLabel;
class TimeBar;

class TrainingWindow final : public ExerciseWindow
{
    Q_OBJECT
  public:
    // `mode`: the training's row, or that of today's practice run the same way.
    TrainingWindow(const ExerciseEnvironment &env, const ExerciseSettings &settings, QWidget *parent = nullptr,
                   const ModeInfo &mode = ModeOfHistory(HistoryMode::Training));

    TrainingSession &training() { return static_cast<TrainingSession &>(session()); }
    TimeBar *timeBar() const { return timeBar_; }
    // The start page's links to "今日练习" and its fluency sets; null when
    // they cannot be opened from here.
    QLabel *dailyLinks() const { return lbDailyLinks_; }

  protected:
    void updateFigures() override;
    void questionShown() override;
    void answered(const QuestionResult &result) override;
    QWidget *buildResultPage() override;

  private:
    QString noteLabelsOf(const Question &q) const;

    QLabel *lbQuestions_ = nullptr;
    QLabel *lbAccuracy_ = nullptr;
    QLabel *lbPace_ = nullptr;
    QLabel *lbBestStreak_ = nullptr;
    QLabel *lbLimit_ = nullptr;
    QLabel *lbHint_ = nullptr;
    QLabel *lbDiagnosis_ = nullptr; // after a wrong answer: what was written, what was pressed, and a tip
    TimeBar *timeBar_ = nullptr;
    QLabel *lbDailyLinks_ = nullptr;
};
