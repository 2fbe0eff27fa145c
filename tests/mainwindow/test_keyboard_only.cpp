// SPDX-License-Identifier: GPL-3.0-or-later
// The main window without a mouse: Tab reaches every control that acts, in
// the order they stand, each showing its focus; Space or Enter works a mode
// button or a link; F1..F5 start the modes from anywhere in the window; and a
// screen reader finds the parts by their captions.

#include "../history/historytesting.h"
#include "exercises/testwindow.h"
#include "exercises/trainingwindow.h"
#include "formfixture.h"
#include "historyview/historywindow.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QTest>

#include <memory>

namespace
{

// Drives the main window with key events and set focus, then checks where the focus lands, what
// each key starts and what names the widgets give a screen reader. init builds the fixture and an
// open history store; each test then calls start, which makes the form and waits until it is
// active. Results are read back from the form's mode, its child windows and the addresses the
// fixture's opener recorded. The form works on the fixture's environment, so it is made after the
// fixture and destroyed before it.
QString spoken(QWidget *w)
{
    // Qt keeps ownership of the interface, so it is not deleted here. It can be null, and the
    // empty name returned then fails the comparison instead of crashing.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

} // namespace

class KeyboardOnlyTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    // The environment holds only a plain pointer into this store, so it has to outlive the form.
    std::unique_ptr<StoreOnDisk> history;
    std::unique_ptr<TForm1> form;

    // Qt reports a focus widget only while one of the program's windows is active, so every test
    // waits here before it sets the focus.
    void start()
    {
        form = std::make_unique<TForm1>(fx->env);
        form->show();
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    void type(Qt::Key key)
    {
        // Without a focus widget the key goes to the form, so the target is never null.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, key);
    }
    // The empty string stands for no focus, so a lost focus shows up as a failed comparison.
    QString focused() const
    {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }

  private slots:
    void init()
    {
        fx = std::make_unique<FormFixture>();
        history = std::make_unique<StoreOnDisk>();
        // Opened before the environment gets the pointer: a form made in start finds the store
        // ready.
        history->store->open();
        fx->env.history = history->store.get();
    }
    void cleanup()
    {
        // Users go before what they use: the form first, then the store, then the fixture whose
        // environment points to it.
        form.reset();
        history.reset();
        fx.reset();
    }

    // From the first mode button Tab goes down the buttons, through the
    // options, to the links and the contact line, and round again.
    void tabGoesThroughEveryControlInOrder()
    {
        start();
        ModeButton(*form, 1)->setFocus(Qt::TabFocusReason);
        QStringList visited{focused()};
        // One full round ends at the break, when Panel67 comes up again. The limit of 40 only
        // stops the loop if Tab never gets back there.
        for (int i = 0; i < 40; ++i) {
            type(Qt::Key_Tab);
            if (focused() == QLatin1String("Panel67"))
                break;
            visited << focused();
        }
        QCOMPARE(visited.mid(0, 5), (QStringList{"Panel67", "Panel68", "Panel69", "Panel70", "Panel71"}));
        const QStringList rest = visited.mid(5);
        for (const char *name : {"cbHalf", "cbListen", "cbShowKey", "cbTime", "cbYS", "lbHistory", "Label9", "Edit1"})
            QVERIFY2(rest.contains(QLatin1String(name)), name);
        // indexOf gives -1 for a missing name, which would pass as "earlier"; the contains checks
        // above rule that out.
        QVERIFY(rest.indexOf("cbYS") < rest.indexOf("lbHistory"));
        QVERIFY(rest.indexOf("lbHistory") < rest.indexOf("Label9"));
        // No piano key takes the focus: the computer keys play them.
        for (const QString &name : rest)
            QVERIFY2(!form->findChild<KeyPanel *>(name), qPrintable(name));
        // Shift+Tab goes back.
        ModeButton(*form, 3)->setFocus(Qt::TabFocusReason);
        // Qt delivers Shift+Tab as a key of its own, Key_Backtab. From button 3, Panel69, it must
        // land on Panel68.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(focused(), QStringLiteral("Panel68"));
    }

    // A mode button shows it has the focus.
    void theFocusCanBeSeen()
    {
        start();
        BevelPanel *b = ModeButton(*form, 2);
        // The focus is parked on button 1 so that the first picture surely shows button 2 without
        // it.
        ModeButton(*form, 1)->setFocus(Qt::TabFocusReason);
        const QImage without = b->grab().toImage();
        b->setFocus(Qt::TabFocusReason);
        const QImage with = b->grab().toImage();
        QVERIFY(without != with);
        int changed = 0;
        // Each differing pixel adds 1. A one-pixel frame round a button of 129 by 25 has 304
        // pixels, so even a dotted one passes the limit of 50.
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                changed += with.pixel(x, y) != without.pixel(x, y);
        QVERIFY2(changed > 50, qPrintable(QString::number(changed))); // a frame, not a speck
    }

    void keysWorkTheButtonsAndLinks_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("Space on 1. 基础练习") << "Panel67" << int(Qt::Key_Space) << "drill";
        QTest::newRow("Enter on 2. 强化训练") << "Panel68" << int(Qt::Key_Return) << "training";
        QTest::newRow("Space on 4. 综合测试") << "Panel70" << int(Qt::Key_Space) << "test";
        QTest::newRow("Enter on 5. 使用帮助") << "Panel71" << int(Qt::Key_Return) << "help";
        QTest::newRow("Enter on the download link") << "Label9" << int(Qt::Key_Return) << "download";
        QTest::newRow("Enter on 学习记录") << "lbHistory" << int(Qt::Key_Return) << "history";
        QTest::newRow("F1 from the options") << "cbHalf" << int(Qt::Key_F1) << "drill";
        QTest::newRow("F2 from the download link") << "Label9" << int(Qt::Key_F2) << "training";
        QTest::newRow("F4 from a mode button") << "Panel67" << int(Qt::Key_F4) << "test";
        QTest::newRow("F5 from the instrument list") << "cbYS" << int(Qt::Key_F5) << "help";
        // "nothing" matches none of the outcomes tested for, so this row demands that no mode,
        // window or address was opened.
        QTest::newRow("a letter on a mode button plays, starts nothing") << "Panel68" << int(Qt::Key_A) << "nothing";
    }

    void keysWorkTheButtonsAndLinks()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, outcome);
        start();
        QWidget *w = form->findChild<QWidget *>(focus);
        QVERIFY(w);
        w->setFocus(Qt::TabFocusReason);
        // Proves the widget accepts the focus; a key sent straight to it would arrive even
        // without.
        QCOMPARE(focused(), focus);
        QTest::keyClick(w, Qt::Key(key));

        // Both sides are truth values, so each row also checks what must not happen: "training"
        // needs a training window, but no drill, test or history window.
        QCOMPARE(form->CurrentMode() == PracticeMode::Drill, outcome == QLatin1String("drill"));
        if (outcome == QLatin1String("drill"))
            QVERIFY(!form->CurrentNote().isEmpty());
        QCOMPARE(form->findChild<TrainingWindow *>() != nullptr, outcome == QLatin1String("training"));
        QCOMPARE(form->findChild<TestWindow *>() != nullptr, outcome == QLatin1String("test"));
        QCOMPARE(form->findChild<HistoryWindow *>() != nullptr, outcome == QLatin1String("history"));
        const QList<QUrl> &opened = fx->opener.opened;
        if (outcome == QLatin1String("help")) {
            QCOMPARE(opened.size(), 1);
            QVERIFY(opened.first().toLocalFile().endsWith(QStringLiteral("使用说明.txt")));
        } else if (outcome == QLatin1String("download")) {
            QCOMPARE(opened, QList<QUrl>{fx->env.downloadPage});
        } else {
            QVERIFY(opened.isEmpty());
        }
    }

    void aScreenReaderCanTellThem()
    {
        start();
        for (int tag = 1; tag <= 5; ++tag)
            QCOMPARE(spoken(ModeButton(*form, tag)), ModeButton(*form, tag)->caption());
        // The loop would also pass if caption and name were both empty; a literal caption rules
        // that out.
        QCOMPARE(spoken(ModeButton(*form, 2)), QStringLiteral("2. 强化训练"));
        QVERIFY(ModeButton(*form, 2)->accessibleDescription().contains(QStringLiteral("F2")));
        QCOMPARE(spoken(KeyNamed(*form, QStringLiteral("C4"))), QStringLiteral("C4"));
        // The key is looked up as "#F4" but spoken with the sharp sign after the letter.
        QCOMPARE(spoken(KeyNamed(*form, QStringLiteral("#F4"))), QStringLiteral("F♯4"));
        QCOMPARE(spoken(form->findChild<QWidget *>("panWord")), QStringLiteral("谱表"));
        QCOMPARE(spoken(form->findChild<QWidget *>("st")), QStringLiteral("状态栏"));
        QCOMPARE(spoken(form->findChild<QWidget *>("Label9")), QStringLiteral("最新下载"));
        QCOMPARE(spoken(form->findChild<QWidget *>("cbShowKey")), QStringLiteral("显示键名"));
    }
};

QTEST_MAIN(KeyboardOnlyTest)
#include "test_keyboard_only.moc"
