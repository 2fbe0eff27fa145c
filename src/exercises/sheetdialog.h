// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "打印视奏练习" (from "打印…" in 视奏练习): what to print — fresh lines at
// the level and settings chosen in the window (how many, 4–64, and the
// seed that prints the same sheet again) or the passage of the score the
// window has open (its part, hands and bars) — on A4 or Letter, then the
// print preview, the desktop's print dialog, or "导出 PDF…" / "导出 SVG…"
// through the save-file seam. Every dialog it shows is window-modal and
// opened, never run in a loop of its own; the file is written off the
// window's thread, and what came of it is said in the dialog.

#include "scores/score.h"
#include "sheets/sheet.h"
#include "sheets/sheetfile.h"

#include <QDialog>
#include <QFutureWatcher>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class RandomSource;
class SaveFileChooser;

// What the window offers to print.
struct SheetOffer {
    GeneratedSheetRequest generated; // the level, its settings, the reading settings and clef
    std::optional<Score> score;      // the score open, if any
    ScorePassage passage;            // its passage chosen
    QString passageText;             // "《title》…": what the choice says
};

class SheetDialog : public QDialog
{
    Q_OBJECT
  public:
    SheetDialog(SheetOffer offer, RandomSource &random, SaveFileChooser &saveChooser, QWidget *parent);
    ~SheetDialog() override;

    // The sheet the choices make now.
    Sheet sheet() const;
    bool scoreChosen() const;

    void previewClicked();
    void printClicked();
    void exportClicked(SheetFormat format);
    // An export going on: its file is written off the window's thread.
    bool exporting() const { return watcher_.isRunning(); }

  signals:
    // An export ended; `error` is empty when the file was written.
    void exported(const QString &file, const QString &error);
    // The pages went to the printer, or could not.
    void printed(bool done);

  private:
    void paintRequested(QPrinter *printer);
    void showChoice();

    SheetOffer offer_;
    SaveFileChooser &saveChooser_;
    QRadioButton *generatedChoice_ = nullptr;
    QRadioButton *scoreChoice_ = nullptr;
    QSpinBox *lines_ = nullptr;
    QLineEdit *seed_ = nullptr;
    QComboBox *paper_ = nullptr;
    QLabel *status_ = nullptr;
    QPushButton *preview_ = nullptr;
    QPushButton *print_ = nullptr;
    QPushButton *exportPdf_ = nullptr;
    QPushButton *exportSvg_ = nullptr;
    QFutureWatcher<QString> watcher_;
    QString exportingTo_;
    QFutureWatcher<bool> printing_;
    int printingPages_ = 0;
};
