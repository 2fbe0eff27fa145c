// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "今日练习": today's plan from the learning history (the due reviews, the
// notes being learnt, a few new ones), the daily goal with its progress and
// the streak, and the six fixed fluency sets with their last figures. The
// plan runs in the training's window and rules, a fluency set in the test's;
// each opens over this window, which reads the history again once it closes.

#include "exercises/exercisewindow.h"
#include "practice/mastery.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <vector>

class HistoryFigures;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

class DailyWindow final : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 470;

    // `settings`: the main window's options (the clef); the reading settings
    // come from the store the exercises keep them in. `prepare` is called on
    // each exercise window before it opens (the MIDI indicator, the computer
    // keys' range).
    DailyWindow(const ExerciseEnvironment &env, const ExerciseSettings &settings, HistoryFigures &figures,
                std::function<void(ExerciseWindow *)> prepare, QWidget *parent = nullptr);

    // Reads the history again: the plan, the goal's progress, the streak and
    // the fluency figures.
    void refresh();
    const DailyPlan &plan() const { return plan_; }

    // "开始今日练习": the training over today's plan.
    void startDailyClicked();
    // A fluency set's "开始".
    void startFluencyClicked(int set);
    // Puts the focus on the first fluency set (reached by "流利度测试").
    void focusFluency();
    // The exercise window open over this one, if any.
    ExerciseWindow *exercise() const { return exercise_; }

  private:
    void goalChanged();
    void openExercise(const ModeInfo &mode, const ExerciseSettings &settings);
    QString planText() const;

    ExerciseEnvironment env_;
    ExerciseSettings settings_;
    HistoryFigures &figures_;
    std::function<void(ExerciseWindow *)> prepare_;
    DailyPlan plan_;
    DailyGoal goal_;
    QLabel *lbStreak_ = nullptr;
    QComboBox *cbGoalKind_ = nullptr;
    QSpinBox *spGoalAmount_ = nullptr;
    QProgressBar *pbGoal_ = nullptr;
    QLabel *lbGoal_ = nullptr;
    QLabel *lbPlan_ = nullptr;
    QPushButton *btnStartDaily_ = nullptr;
    std::vector<QLabel *> lbFluency_;
    std::vector<QPushButton *> btnFluency_;
    QPointer<ExerciseWindow> exercise_;
    bool filling_ = false; // the goal's widgets are being set, not changed by the learner
};

// "高音 C5" or "低音 D3": a note of the plan with its staff.
QString WrittenNoteText(const WrittenNote &note);
