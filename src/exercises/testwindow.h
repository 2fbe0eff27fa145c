// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "4. 综合测试": a test of the whole range under the chosen settings with a
// visible countdown (or none for "不限"), ending in the report card, which
// can be saved as a PNG picture.

#include "exercises/exercisewindow.h"

#include <QDateTime>

class QLabel;
class ReportCard;
class TimeBar;

class TestWindow final : public ExerciseWindow
{
    Q_OBJECT
  public:
    // `mode`: the test's row, or that of a fluency set run the same way.
    TestWindow(const ExerciseEnvironment &env, const ExerciseSettings &settings, QWidget *parent = nullptr,
               const ModeInfo &mode = ModeOfHistory(HistoryMode::Test));

    TestSession &test() { return static_cast<TestSession &>(session()); }
    ReportCard *reportCard() const { return reportCard_; }
    // The report card's save button: asks for a file name and writes the PNG.
    void saveReport();

  protected:
    void updateFigures() override;
    void answered(const QuestionResult &) override {}
    QWidget *buildResultPage() override;
    const Report *historyReport() const override;
    // Ends the test at once; once something was answered, asks first.
    EndRequest endRequested() override;

  private:
    QLabel *lbCountdown_ = nullptr;
    QLabel *lbAnswered_ = nullptr;
    TimeBar *timeBar_ = nullptr;
    ReportCard *reportCard_ = nullptr;
    QLabel *lbSaved_ = nullptr;
    QDateTime startedAt_;
};
