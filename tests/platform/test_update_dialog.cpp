// SPDX-License-Identifier: GPL-3.0-or-later
// The real new-version question: a QMessageBox driven the way a user answers it.

#include "platform/qtplatform.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

// Lets the answer type serve as a test-data column. The tests open the real question box through
// QtDialogs, and a timer answers it by mouse, key or close while confirm() is still waiting. Each
// answer must come back as the expected value, and the box's texts, buttons and position are
// checked on the way.
Q_DECLARE_METATYPE(Dialogs::Answer)

class UpdateDialogTest : public QObject
{
    Q_OBJECT

    // Runs confirm() while `act` answers the box as soon as it is up; checks
    // the box's looks on the way.
    static Dialogs::Answer answerWith(const std::function<void(QMessageBox *)> &act)
    {
        // confirm() doesn't return until the box is answered, so the answer has to come from a
        // timer running in the box's own event loop; it must be started before the call.
        QTimer driver;
        driver.setInterval(20);
        bool acted = false;
        QObject::connect(&driver, &QTimer::timeout, &driver, [&] {
            // Until the box is up there is no such widget and the cast gives null; the next tick,
            // 20 ms later, tries again.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || acted)
                return;
            // Set before acting, because act() can process events and a further tick would
            // otherwise answer twice.
            acted = true;
            // Checked in a lambda of their own, so that a failure still answers the box.
            [box] {
                QCOMPARE(box->windowTitle(), QStringLiteral("Confirm"));
                QCOMPARE(box->text(), QStringLiteral("发现新版本，是否下载？"));
                QCOMPARE(box->icon(), QMessageBox::Question);
                QCOMPARE(box->windowModality(), Qt::ApplicationModal);
                QCOMPARE(box->buttons().size(), 2);
                QVERIFY(box->button(QMessageBox::Yes));
                QVERIFY(box->button(QMessageBox::No));
                QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
                QCOMPARE(box->escapeButton(), box->button(QMessageBox::No));
                // The frame includes the title bar, and the available area leaves out panels. Up
                // to 4 pixels across and down together are allowed for rounding.
                const QPoint offCentre = box->frameGeometry().center() - box->screen()->availableGeometry().center();
                QVERIFY2(offCentre.manhattanLength() <= 4, "the question stands in the middle of the screen");
            }();
            act(box);
        });
        driver.start();
        QtDialogs dialogs;
        const Dialogs::Answer answer =
            dialogs.confirm(nullptr, QStringLiteral("Confirm"), QStringLiteral("发现新版本，是否下载？"));
        if (!acted)
            qWarning("the box was never seen");
        return answer;
    }

  private slots:
    void answers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<Dialogs::Answer>("answer");
        QTest::newRow("Yes button") << "yes" << Dialogs::Answer::Yes;
        QTest::newRow("Enter") << "enter" << Dialogs::Answer::Yes;
        QTest::newRow("No button") << "no" << Dialogs::Answer::No;
        QTest::newRow("Esc") << "esc" << Dialogs::Answer::No;
        // Closing must stay distinct from No, although Esc does count as No.
        QTest::newRow("title-bar close") << "close" << Dialogs::Answer::Closed;
    }
    void answers()
    {
        QFETCH(QString, how);
        QFETCH(Dialogs::Answer, answer);
        const Dialogs::Answer got = answerWith([&how](QMessageBox *box) {
            if (how == QLatin1String("yes"))
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            else if (how == QLatin1String("no"))
                QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
            else if (how == QLatin1String("enter"))
                QTest::keyClick(box, Qt::Key_Return);
            else if (how == QLatin1String("esc"))
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close(); // what the window manager's close button does
        });
        QCOMPARE(got, answer);
    }
};

// Widgets need a full QApplication, which this main creates.
QTEST_MAIN(UpdateDialogTest)
#include "test_update_dialog.moc"
