// SPDX-License-Identifier: GPL-3.0-or-later
// Every window and dialog, in each of its states: the middle of each visible
// button, check box, list, field and link takes the click itself. Small
// things added beside a fixed layout (the MIDI indicator, the history link)
// must never lie over a control.

#include "clicktargets.h"
#include "exercises/readingsettingsdialog.h"
#include "exercises/testwindow.h"
#include "exercises/trainingwindow.h"
#include "formondisk.h"
#include "historyview/historywindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

class ClickTargetsTest : public QObject
{
    Q_OBJECT
    FormOnDisk onDisk;
    std::unique_ptr<FormFixture> &fx = onDisk.fx;
    std::unique_ptr<StoreOnDisk> &disk = onDisk.disk;
    std::unique_ptr<TForm1> &form = onDisk.form;

    static void answerRight(ExerciseWindow *w)
    {
        for (int midi : w->session().question().keys())
            ClickAsAPerson(w->key(KeyNameOfMidi(midi)));
    }

  private slots:
    void init()
    {
        onDisk.open();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup() { onDisk.close(); }

    void mainWindow()
    {
        QCOMPARE(ControlsCovered(form.get()), QStringList());
        // The drill shows the note head and a mark over the staff, never over a control.
        ClickAsAPerson(ModeButton(*form, 1));
        ClickAsAPerson(KeyNamed(*form, form->CurrentNote()));
        QCOMPARE(ControlsCovered(form.get()), QStringList());
    }

    void exerciseWindows_data()
    {
        QTest::addColumn<int>("tag");
        QTest::newRow("2. 强化训练") << 2;
        QTest::newRow("4. 综合测试") << 4;
    }
    void exerciseWindows()
    {
        QFETCH(int, tag);
        ClickAsAPerson(ModeButton(*form, tag));
        auto *w = form->findChild<ExerciseWindow *>();
        QVERIFY(w && w->isVisible());
        w->setMidiIndicator(QStringLiteral("MIDI：Digital Piano with a name long enough to reach far to the right"));
        QCOMPARE(ControlsCovered(w), QStringList());

        // "练习设置…" answers a click on its middle; its dialog is clear too.
        ClickAsAPerson(w->findChild<QPushButton *>(QStringLiteral("btnReadingSettings")));
        ReadingSettingsDialog *dialog = w->readingSettingsDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(ControlsCovered(dialog), QStringList());
        dialog->reject();

        ClickAsAPerson(w->findChild<QPushButton *>(QStringLiteral("btnStart")));
        QCOMPARE(w->session().phase(), ExerciseSession::Phase::Asking);
        QCOMPARE(ControlsCovered(w), QStringList());
        answerRight(w);
        QCOMPARE(ControlsCovered(w), QStringList());

        ClickAsAPerson(w->findChild<QPushButton *>(QStringLiteral("btnFinish")));
        QVERIFY(w->resultShown());
        QCOMPARE(ControlsCovered(w), QStringList());
        delete w;
    }

    void historyWindowOnEveryTab()
    {
        // A test and a drill answer, so every tab has something to show.
        ClickAsAPerson(ModeButton(*form, 4));
        auto *test = form->findChild<TestWindow *>();
        QVERIFY(test);
        ClickAsAPerson(test->findChild<QPushButton *>(QStringLiteral("btnStart")));
        answerRight(test);
        ClickAsAPerson(test->findChild<QPushButton *>(QStringLiteral("btnFinish")));
        delete test;

        ClickAsAPerson(form->findChild<QLabel *>(QStringLiteral("lbHistory")));
        auto *window = form->findChild<HistoryWindow *>();
        QVERIFY(window && window->isVisible());
        auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabs"));
        QVERIFY(tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QVERIFY2(ControlsCovered(window).isEmpty(), qPrintable(tabs->tabText(i) + QStringLiteral(": ") +
                                                                   ControlsCovered(window).join(QStringLiteral("; "))));
        }
        QDialog *card = window->openPastTest(0);
        QVERIFY(card && card->isVisible());
        QCOMPARE(ControlsCovered(card), QStringList());
        window->accept();
    }
};

QTEST_MAIN(ClickTargetsTest)
#include "test_click_targets.moc"
