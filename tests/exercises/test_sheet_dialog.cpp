// SPDX-License-Identifier: GPL-3.0-or-later
// "打印…" in 视奏练习, clicked as a person does: it covers no control; the
// sheet dialog offers the level's fresh lines (how many, the seed) or the
// score's passage chosen, opens the print preview and the print dialog
// window-modal without a loop of their own, and exports PDF and SVG through
// the save-file seam, written off the window's thread.

#include "clicktargets.h"
#include "exercises/sheetdialog.h"
#include "exercises/sightreadingwindow.h"
#include "fakes.h"
#include "formfixture.h"
#include "history/wallclock.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class SheetDialogTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<TForm1> form;
    ManualWallClock wall{QDateTime(QDate(2027, 1, 4), QTime(9, 30))};

    SightReadingWindow *openWindow()
    {
        ClickAsAPerson(form->findChild<QWidget *>(QStringLiteral("lbSightReading")));
        return form->findChild<SightReadingWindow *>();
    }
    SheetDialog *openSheet(SightReadingWindow *w)
    {
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnPrintSheet")));
        return w->findChild<SheetDialog *>();
    }
    // Exports through the dialog's button into `file`; the error, empty when written.
    QString exportTo(SheetDialog *d, const char *button, const QString &file)
    {
        fx->saveChooser.answer = file;
        QSignalSpy done(d, &SheetDialog::exported);
        ClickAsAPerson(d->findChild<QWidget *>(QLatin1String(button)));
        if (!done.wait(20000))
            return QStringLiteral("never ended");
        return done.front().at(1).toString();
    }

  private slots:
    void init()
    {
        fx = std::make_unique<FormFixture>();
        fx->env.wallClock = &wall;
        form = std::make_unique<TForm1>(fx->env);
        form->show();
    }
    void cleanup()
    {
        form.reset();
        fx.reset();
    }

    // The button takes its own clicks and moves nothing of the window.
    void theButtonCoversNothing()
    {
        SightReadingWindow *w = openWindow();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto *print = w->findChild<QPushButton *>(QStringLiteral("btnPrintSheet"));
        QVERIFY(print && print->isVisible());
        QCOMPARE(print->text(), QStringLiteral("打印…"));
        QCOMPARE(ControlsCovered(w), QStringList());
        QVERIFY(QRect(QPoint(0, 0), w->size()).contains(print->geometry()));
        SheetDialog *d = openSheet(w);
        QVERIFY(d && d->isVisible());
        QCOMPARE(d->windowModality(), Qt::WindowModal);
        QCOMPARE(ControlsCovered(d), QStringList());
    }

    // Generated lines at the window's level: as many as chosen, the seed
    // printed, the same seed the same sheet; PDF and SVG by the seam.
    void generatedLinesExportAsChosen()
    {
        SightReadingWindow *w = openWindow();
        w->findChild<QComboBox *>(QStringLiteral("cbSightLevel"))->setCurrentIndex(2); // 中级
        SheetDialog *d = openSheet(w);
        QVERIFY(d);
        QVERIFY(d->findChild<QRadioButton *>(QStringLiteral("rbSheetGenerated"))->isChecked());
        QVERIFY(!d->findChild<QRadioButton *>(QStringLiteral("rbSheetScore"))->isEnabled());
        auto *lines = d->findChild<QSpinBox *>(QStringLiteral("sbSheetLines"));
        QCOMPARE(lines->minimum(), 4);
        QCOMPARE(lines->maximum(), 64);
        lines->setValue(6);
        d->findChild<QLineEdit *>(QStringLiteral("leSheetSeed"))->setText(QStringLiteral("77"));
        QTemporaryDir dir;
        const QString svg = dir.filePath(QStringLiteral("lines.svg"));
        QCOMPARE(exportTo(d, "btnSheetSvg", svg), QString());
        QCOMPARE(fx->saveChooser.asked, 1);
        QVERIFY(fx->saveChooser.suggested.endsWith(QStringLiteral("视奏练习-中级-77.svg")));
        const QByteArray written = contents(svg);
        QCOMPARE(written.count("class=\"system\""), 6);
        QVERIFY(written.contains("视奏练习 · 中级"));
        QVERIFY(written.contains("种子 77"));
        QVERIFY(written.contains("data-text=\"2027-01-04\"")); // the day, from the window's wall clock
        QVERIFY(d->findChild<QLabel *>(QStringLiteral("lbSheetStatus"))->text().contains(QStringLiteral("已导出")));
        // The same seed again: the same sheet.
        const QString again = dir.filePath(QStringLiteral("again.svg"));
        QCOMPARE(exportTo(d, "btnSheetSvg", again), QString());
        QCOMPARE(contents(again), written);
        const QString pdf = dir.filePath(QStringLiteral("lines.pdf"));
        QCOMPARE(exportTo(d, "btnSheetPdf", pdf), QString());
        QVERIFY(contents(pdf).startsWith("%PDF-"));
        // A target that must not be written is said, and left alone.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.svg")));
        QVERIFY(!exportTo(d, "btnSheetSvg", dir.filePath(QStringLiteral("folder.svg"))).isEmpty());
        QVERIFY(d->findChild<QLabel *>(QStringLiteral("lbSheetStatus"))->text().contains(QStringLiteral("无法导出")));
        // Cancelled in the file dialog: nothing happens.
        fx->saveChooser.answer.clear();
        ClickAsAPerson(d->findChild<QWidget *>(QStringLiteral("btnSheetPdf")));
        QVERIFY(!d->exporting());
    }

    // The passage of the score open: its part, hands and bars.
    void theScoresPassagePrints()
    {
        SightReadingWindow *w = openWindow();
        w->openScore(QStringLiteral(QV_SCORE_PIECES "/minuet.musicxml"));
        QTRY_VERIFY(w->score().has_value());                                          // read off the window's thread
        w->findChild<QComboBox *>(QStringLiteral("cbScorePart"))->setCurrentIndex(1); // 右手
        w->findChild<QSpinBox *>(QStringLiteral("sbFromBar"))->setValue(3);
        SheetDialog *d = openSheet(w);
        QVERIFY(d->findChild<QRadioButton *>(QStringLiteral("rbSheetScore"))->isChecked());
        QVERIFY(!d->findChild<QSpinBox *>(QStringLiteral("sbSheetLines"))->isEnabled());
        QVERIFY(d->scoreChosen());
        const Sheet sheet = d->sheet();
        QCOMPARE(sheet.title, QStringLiteral("minuet"));
        QVERIFY(!sheet.systems.empty());
        QCOMPARE(sheet.systems.front().barNumbers.front(), QStringLiteral("3"));
        for (const SheetSystem &s : sheet.systems)
            QCOMPARE(s.layout.staves().size(), 1); // the right hand alone
        // Back to the lines: the choice is the learner's.
        ClickAsAPerson(d->findChild<QWidget *>(QStringLiteral("rbSheetGenerated")));
        QVERIFY(!d->scoreChosen());
        QCOMPARE(int(d->sheet().systems.size()), 16);
    }

    // The preview and the print dialog open window-modal and return at
    // once (no loop of their own); the preview paints the sheet's pages.
    void previewAndPrintOpenWindowModal()
    {
        SightReadingWindow *w = openWindow();
        SheetDialog *d = openSheet(w);
        d->findChild<QComboBox *>(QStringLiteral("cbSheetPaper"))->setCurrentIndex(1); // Letter
        ClickAsAPerson(d->findChild<QWidget *>(QStringLiteral("btnSheetPreview")));
        auto *preview = d->findChild<QPrintPreviewDialog *>(QStringLiteral("SheetPreview"));
        QVERIFY(preview);
        QTRY_VERIFY(preview->isVisible());
        QCOMPARE(preview->windowModality(), Qt::WindowModal);
        QCOMPARE(preview->printer()->pageLayout().pageSize().id(), QPageSize::Letter);
        preview->close();
        ClickAsAPerson(d->findChild<QWidget *>(QStringLiteral("btnSheetPrint")));
        auto *print = d->findChild<QPrintDialog *>(QStringLiteral("SheetPrint"));
        QVERIFY(print);
        QTRY_VERIFY(print->isVisible());
        QCOMPARE(print->windowModality(), Qt::WindowModal);
        // Printed to a file, as a desktop's "print to file" does: the pages
        // are painted on a worker and the dialog says so.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("printed.pdf"));
        auto *fileName = print->findChild<QLineEdit *>(QStringLiteral("filename")); // Qt's "print to file" field
        QVERIFY(fileName);
        fileName->setText(file);
        QSignalSpy printed(d, &SheetDialog::printed);
        print->accept();
        QVERIFY(printed.wait(20000));
        QCOMPARE(printed.front().at(0).toBool(), true);
        const QByteArray pdf = contents(file);
        QVERIFY(pdf.startsWith("%PDF-"));
        // Qt's PDF writer names each page object "/Type /Page" on a line of its own.
        QCOMPARE(pdf.count("/Type /Page\n"), d->sheet().pages);
        QCOMPARE(d->sheet().pages, 2);
        QVERIFY(d->findChild<QLabel *>(QStringLiteral("lbSheetStatus"))->text().contains(QStringLiteral("共 2 页")));
    }
};

QTEST_MAIN(SheetDialogTest)
#include "test_sheet_dialog.moc"
