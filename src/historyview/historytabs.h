// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tabs of the "学习记录" window, each a small page that says whether the
// chosen period applies to it and refreshes itself from the history's
// figures: daily progress, the keyboard by accuracy, the weakest notes, the
// mistakes by staff region and kind, past tests and practice time. The day
// charts come from one builder.

#include "history/historyfigures.h"

#include <QWidget>

#include <vector>

class KeyAccuracyBoard;
class MasteryBoard;
class PracticeCalendar;
class QChartView;
class QLabel;
class QTableWidget;

class HistoryTab : public QWidget
{
    Q_OBJECT
  public:
    using QWidget::QWidget;
    // The tab's name on the tab bar.
    virtual QString title() const = 0;
    // True when what the tab shows depends on the chosen period.
    virtual bool followsPeriod() const { return false; }
    virtual void refresh(HistoryFigures &figures, HistoryPeriod period) = 0;
};

// Accuracy and right notes per minute per day over the last 30 days.
class ProgressTab final : public HistoryTab
{
    Q_OBJECT
  public:
    ProgressTab();
    QString title() const override { return QStringLiteral("每日进度"); }
    void refresh(HistoryFigures &figures, HistoryPeriod period) override;

  private:
    QChartView *accuracy_;
    QChartView *speed_;
};

// "视奏" over the last 30 days: accuracy, the share of notes "准" in
// 跟拍模式, the tempo and the reading-ahead span.
class SightTab final : public HistoryTab
{
    Q_OBJECT
  public:
    SightTab();
    QString title() const override { return QStringLiteral("视奏"); }
    void refresh(HistoryFigures &figures, HistoryPeriod period) override;

  private:
    QChartView *accuracy_;
    QChartView *onTime_;
    QChartView *tempo_;
    QChartView *span_;
};

// The pieces read from the learner's own scores in "视奏练习".
class PiecesTab final : public HistoryTab
{
    Q_OBJECT
  public:
    PiecesTab();
    QString title() const override { return QStringLiteral("乐曲"); }
    void refresh(HistoryFigures &figures, HistoryPeriod period) override;

  private:
    QTableWidget *table_;
    QLabel *empty_;
};

// The keyboard coloured by accuracy.
class KeysTab final : public HistoryTab
{
    Q_OBJECT
  public:
    KeysTab();
    QString title() const override { return QStringLiteral("键盘"); }
    bool followsPeriod() const override { return true; }
    void refresh(HistoryFigures &figures, HistoryPeriod period) override;

  private:
    KeyAccuracyBoard *board_;
};

// The ten weakest notes.
class WeakestTab final : public HistoryTab
{
    Q_OBJECT
  public:
    WeakestTab();
    QString title() const override { return QStringLiteral("薄弱音符"); }
    bool followsPeriod() const override { return true; }
    void refresh(HistoryFigures &figures, HistoryPeriod period) override;

  private:
    QTableWidget *table_;
};

// Where on the staff the notes were read, and what the wrong keys showed.
class MistakesTab final : public HistoryTab
{
    Q_OBJECT
  public:
    MistakesTab();
    QString title() const override { return QStringLiteral("错误分析"); }
    bool followsPeriod() const override { return true; }
    void refresh(HistoryFigures &figures, HistoryPeriod period) override;

  private:
    QTableWidget *regions_;
    QTableWidget *mistakes_;
};

// The past tests, newest first; a double click asks for a test's card.
class TestsTab final : public HistoryTab
{
    Q_OBJECT
  public:
    TestsTab();
    QString title() const override { return QStringLiteral("测试成绩"); }
    void refresh(HistoryFigures &figures, HistoryPeriod period) override;
    const std::vector<PastTest> &tests() const { return tests_; }

  signals:
    void testChosen(int row);

  private:
    QTableWidget *table_;
    std::vector<PastTest> tests_;
};

// Practice time per day over the last 30 days.
class PracticeTab final : public HistoryTab
{
    Q_OBJECT
  public:
    PracticeTab();
    QString title() const override { return QStringLiteral("练习时间"); }
    void refresh(HistoryFigures &figures, HistoryPeriod period) override;

  private:
    QChartView *chart_;
};

// How well each written note is known, a keyboard for each staff, with the
// reviews due today marked.
class MasteryTab final : public HistoryTab
{
    Q_OBJECT
  public:
    MasteryTab();
    QString title() const override { return QStringLiteral("掌握情况"); }
    void refresh(HistoryFigures &figures, HistoryPeriod period) override;
    MasteryBoard *board(Clef clef) const { return clef == Clef::Treble ? treble_ : bass_; }

  private:
    MasteryBoard *treble_;
    MasteryBoard *bass_;
    QLabel *summary_;
};

// The days practised over the last half year, and the streaks.
class CalendarTab final : public HistoryTab
{
    Q_OBJECT
  public:
    CalendarTab();
    QString title() const override { return QStringLiteral("练习日历"); }
    void refresh(HistoryFigures &figures, HistoryPeriod period) override;

  private:
    PracticeCalendar *calendar_;
    QLabel *streaks_;
};

// Right notes per minute of each fluency set over time, and their figures.
class FluencyTab final : public HistoryTab
{
    Q_OBJECT
  public:
    FluencyTab();
    QString title() const override { return QStringLiteral("流利度"); }
    void refresh(HistoryFigures &figures, HistoryPeriod period) override;

  private:
    QChartView *chart_;
    QTableWidget *table_;
};
