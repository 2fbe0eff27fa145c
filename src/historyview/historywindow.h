// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "学习记录" window: the learner's progress drawn from the history's
// figures, one tab each (historytabs.h): accuracy and notes per minute per
// day over the last 30 days, the keyboard coloured by accuracy, the ten
// weakest notes, accuracy by staff region with the wrong answers by kind of
// mistake, the past tests (a double click opens a report card again) and the
// practice time per day. The period chosen in the tab bar's corner shows on
// every tab it applies to. An empty history shows a friendly sentence instead
// of empty axes. "导出…" writes the answers as CSV on a thread of the
// window's own, behind a progress dialog that can cancel; "清除记录…" asks
// first.

#include "history/historyfigures.h"

#include <QDialog>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <vector>

class Dialogs;
class HistoryTab;
class QComboBox;
class QLabel;
class QProgressDialog;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class SaveFileChooser;
class TestsTab;

class HistoryWindow : public QDialog
{
    Q_OBJECT
  public:
    HistoryWindow(HistoryFigures &figures, Dialogs &dialogs, SaveFileChooser &saveChooser, QWidget *parent = nullptr);
    // An export under way is cancelled, and waited for: it stops within a
    // stretch of rows.
    ~HistoryWindow() override;

    // Reads the figures again and redraws every tab.
    void refresh();
    HistoryPeriod period() const;
    void setPeriod(HistoryPeriod period);
    const std::vector<PastTest> &pastTests() const;

    // "导出…": asks for a file and writes every answer to it, off the
    // window's thread where the history allows.
    void exportClicked();
    bool exporting() const { return bool(export_); }
    // "清除记录…": asks, then removes everything.
    void clearClicked();
    // A double click on a past test: its report card in a window of its own.
    QDialog *openPastTest(int row);

    static QString EmptySentence();
    static QString PreparingSentence();

  private:
    // What the export's thread and the window share.
    struct ExportControl {
        std::atomic<qint64> written{0};
        std::atomic<qint64> total{0};
        std::atomic<bool> cancel{false};
    };

    void refreshPeriodTabs();
    void showPeriodWhereItApplies();
    void startExport(const QString &path, const HistoryFigures::CsvExportJob &job);
    void exportFinished(const QString &path, ExportResult result, const QString &error);
    void enableButtons();

    HistoryFigures &figures_;
    Dialogs &dialogs_;
    SaveFileChooser &saveChooser_;
    QStackedWidget *pages_ = nullptr;
    QLabel *lbEmpty_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    std::vector<HistoryTab *> tabList_;
    TestsTab *testsTab_ = nullptr;
    QComboBox *cbPeriod_ = nullptr;
    QPushButton *btExport_ = nullptr;
    QPushButton *btClear_ = nullptr;
    QLabel *lbStatus_ = nullptr;
    QProgressDialog *progress_ = nullptr;
    std::shared_ptr<ExportControl> export_;
    QThreadPool exporter_;
};
