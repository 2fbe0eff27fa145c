#pragma once
// The "学习记录" window: the learner's progress drawn from the history store.
// Accuracy and notes per minute per day over the last 30 days as line charts,
// the keyboard coloured by accuracy over a chosen period, the ten weakest
// notes, accuracy by staff region with the wrong answers by kind of mistake, the past tests (a double click opens a
// report card again) and the practice time per day. An empty history shows a friendly sentence instead of empty axes.
// "导出…" writes the answers as CSV; "清除记录…" asks first.

#include "history/historyrecord.h"

#include <QDialog>

#include <vector>

class Dialogs;
class HistoryStore;
class KeyAccuracyBoard;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTabWidget;
class SaveFileChooser;

class HistoryWindow : public QDialog
{
    Q_OBJECT
  public:
    HistoryWindow(HistoryStore &store, Dialogs &dialogs, SaveFileChooser &saveChooser, QWidget *parent = nullptr);

    // Reads the store again and redraws every view.
    void refresh();
    HistoryPeriod period() const;
    void setPeriod(HistoryPeriod period);
    const std::vector<PastTest> &pastTests() const { return tests_; }

    // "导出…": asks for a file and writes every answer to it.
    void exportClicked();
    // "清除记录…": asks, then removes everything.
    void clearClicked();
    // A double click on a past test: its report card in a window of its own.
    QDialog *openPastTest(int row);

    static QString EmptySentence();

  private:
    QWidget *buildProgressTab();
    QWidget *buildKeysTab();
    QWidget *buildWeakestTab();
    QWidget *buildMistakesTab();
    QWidget *buildTestsTab();
    QWidget *buildPracticeTab();
    void fillDays();
    void fillPeriod();
    void fillTests();

    HistoryStore &store_;
    Dialogs &dialogs_;
    SaveFileChooser &saveChooser_;
    std::vector<PastTest> tests_;
    QStackedWidget *pages_ = nullptr;
    QLabel *lbEmpty_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    QChartView *chAccuracy_ = nullptr;
    QChartView *chSpeed_ = nullptr;
    QChartView *chPractice_ = nullptr;
    QComboBox *cbPeriod_ = nullptr;
    KeyAccuracyBoard *keyBoard_ = nullptr;
    QTableWidget *tbWeakest_ = nullptr;
    QTableWidget *tbRegions_ = nullptr;
    QTableWidget *tbMistakes_ = nullptr;
    QTableWidget *tbTests_ = nullptr;
    QPushButton *btExport_ = nullptr;
    QPushButton *btClear_ = nullptr;
    QLabel *lbStatus_ = nullptr;
};
