// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of the new-version check: its timer, the question and the
// answers, with the download page served on loopback.

#include "formfixture.h"
#include "mainwindow/drillcontroller.h"
#include "mainwindow/form1.h"
#include "platform/inputignoring.h"
#include "platform/qtplatform.h"
#include "update/versioncheck.h"
#include "updateserver.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

Q_DECLARE_METATYPE(Dialogs::Answer)

class UpdateFormTest : public QObject
{
    Q_OBJECT

    // Lets the window's check run to its end.
    static bool finishCheck(TForm1 &form)
    {
        auto *wb = form.findChild<VersionCheck *>(QStringLiteral("wb"));
        QSignalSpy spy(wb, &VersionCheck::finished);
        form.tmChkVerTimer();
        return spy.wait(15000);
    }

  private slots:
    void timerRunsFromCreation()
    {
        FormFixture fx;
        fx.env.updateCheck = true;
        TForm1 form(fx.env);
        auto *timer = form.findChild<QTimer *>(QStringLiteral("tmChkVer"));
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 3000);
        QVERIFY(fx.dialogs.questions.isEmpty());
    }

    // A build without the check never starts its timer; the link still works.
    void buildWithoutTheCheck()
    {
        FormFixture fx;
        TForm1 form(fx.env);
        QVERIFY(!form.findChild<QTimer *>(QStringLiteral("tmChkVer"))->isActive());
        form.Label9Click();
        QCOMPARE(fx.opener.opened, QList<QUrl>{fx.env.downloadPage});
    }

    void answers_data()
    {
        QTest::addColumn<Dialogs::Answer>("answer");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Yes or Enter") << Dialogs::Answer::Yes << true;
        QTest::newRow("No or Esc") << Dialogs::Answer::No << false;
        QTest::newRow("closed with the title-bar button") << Dialogs::Answer::Closed << true;
    }
    void answers()
    {
        QFETCH(Dialogs::Answer, answer);
        QFETCH(bool, opens);
        PageServer server;
        QVERIFY(server.listen());
        server.script({{PageServer::response(200, "<p>QuorVane V2.0 ist da</p>")}});
        FormFixture fx;
        fx.env.downloadPage = server.url();
        fx.env.updateCheck = true;
        fx.dialogs.answer = answer;
        TForm1 form(fx.env);
        auto *timer = form.findChild<QTimer *>(QStringLiteral("tmChkVer"));

        QVERIFY(finishCheck(form));
        QVERIFY(!timer->isActive()); // once per run
        QCOMPARE(fx.dialogs.questions.size(), 1);
        QCOMPARE(fx.dialogs.questions[0].caption, QStringLiteral("Confirm"));
        QCOMPARE(fx.dialogs.questions[0].text, QStringLiteral("发现新版本，是否下载？"));
        QCOMPARE(fx.opener.opened, opens ? QList<QUrl>{server.url()} : QList<QUrl>{});
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(fx.dialogs.errors.isEmpty());
    }

    // No marker, an error page, nothing listening: nothing is shown or opened.
    void quietWithoutNews_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::newRow("current version only") << PageServer::response(200, "<p>QuorVane V1.0</p>");
        QTest::newRow("error page with the marker") << PageServer::response(503, "<p>QuorVane V2.0</p>");
        QTest::newRow("no server") << QByteArray();
    }
    void quietWithoutNews()
    {
        QFETCH(QByteArray, response);
        PageServer server;
        FormFixture fx;
        fx.dialogs.answer = Dialogs::Answer::Yes;
        if (!response.isEmpty()) {
            QVERIFY(server.listen());
            server.script({{response}});
            fx.env.downloadPage = server.url();
        } // else the fixture's closed loopback port
        TForm1 form(fx.env);
        QVERIFY(finishCheck(form));
        QVERIFY(fx.dialogs.questions.isEmpty());
        QVERIFY(fx.opener.opened.isEmpty());
        QVERIFY(fx.dialogs.errors.isEmpty());
    }

    // A wrong answer in the drill, then the check: whether it comes due during
    // the reveal or its answer arrives then, the question waits until the
    // reveal is over and input counts again.
    void questionWaitsForTheReveal_data()
    {
        QTest::addColumn<bool>("startedBeforeReveal");
        QTest::newRow("check due during the reveal") << false;
        QTest::newRow("page arrives during the reveal") << true;
    }
    void questionWaitsForTheReveal()
    {
        QFETCH(bool, startedBeforeReveal);
        PageServer server;
        QVERIFY(server.listen());
        server.script({{PageServer::response(200, "<p>QuorVane V2.0</p>")}});
        FormFixture fx;
        fx.env.downloadPage = server.url();
        fx.dialogs.answer = Dialogs::Answer::No;
        TForm1 form(fx.env);
        bool askedDuringReveal = true;
        fx.dialogs.whenAsked = [&] { askedDuringReveal = fx.input.ignoring || form.drill().revealing(); };
        auto *wb = form.findChild<VersionCheck *>(QStringLiteral("wb"));
        QSignalSpy finished(wb, &VersionCheck::finished);

        QTest::mouseClick(ModeButton(form, 1), Qt::LeftButton);
        QTest::mouseClick(KeyNamed(form, QStringLiteral("C2")), Qt::LeftButton); // never asked
        if (startedBeforeReveal)
            form.tmChkVerTimer();
        form.tmr1Timer();
        QVERIFY(form.drill().revealing());
        if (startedBeforeReveal) {
            QVERIFY(finished.wait(15000));
        } else {
            form.tmChkVerTimer();
            QVERIFY(!wb->isRunning()); // not while input is ignored
        }
        QVERIFY(fx.dialogs.questions.isEmpty());

        auto *revealTimer = form.findChild<QTimer *>(QStringLiteral("tmrReveal"));
        revealTimer->stop();
        form.FlushUserInput();
        fx.input.drain();
        if (!startedBeforeReveal)
            QVERIFY(finished.wait(15000));
        QCOMPARE(fx.dialogs.questions.size(), 1);
        QVERIFY(!askedDuringReveal);
        QVERIFY(fx.opener.opened.isEmpty());
        QCOMPARE(server.requests().size(), 1);
    }

    // The whole program as a user meets it, with its real timers, the real
    // input filter and the real question: the drill started at once, a wrong
    // key clicked; the check comes due three seconds after start, during the
    // reveal, and its question appears once the reveal is over and is
    // answered by Esc, which opens nothing. The drill goes on.
    void realRunEscAfterTheReveal()
    {
        PageServer server;
        QVERIFY(server.listen());
        server.script({{PageServer::response(200, "<p>QuorVane V2.0</p>")}});
        RecordingMidiOut midi;
        QtDialogs dialogs;
        RecordingOpener opener;
        ApplicationInputFilter input;
        SeededRandom random{7};
        ManualTimeSource clock;
        RecordingSaveChooser saveChooser;
        TForm1 form({.midi = midi,
                     .dialogs = dialogs,
                     .opener = opener,
                     .input = input,
                     .random = random,
                     .clock = clock,
                     .saveChooser = saveChooser,
                     .downloadPage = server.url(),
                     .updateCheck = true});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QSignalSpy revealsEnded(&form.drill(), &DrillController::revealEnded);
        QSignalSpy questions(&form.drill(), &DrillController::questionAsked);

        QTest::mouseClick(ModeButton(form, 1), Qt::LeftButton);
        QTest::mouseClick(KeyNamed(form, QStringLiteral("C2")), Qt::LeftButton);

        bool answered = false;
        bool revealingWhenAsked = true;
        qsizetype revealsEndedWhenAsked = 0;
        QTimer driver;
        driver.setInterval(20);
        connect(&driver, &QTimer::timeout, &driver, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (!answered) {
                answered = true;
                revealingWhenAsked = form.drill().revealing();
                revealsEndedWhenAsked = revealsEnded.size();
            }
            // Again on every tick while the box stands: an Esc lost to ignored
            // input must not leave the test hanging in the box.
            QTest::keyClick(box, Qt::Key_Escape);
        });
        driver.start();
        QTRY_VERIFY_WITH_TIMEOUT(answered, 15000);
        QTRY_VERIFY(!QApplication::activeModalWidget());

        QVERIFY(!revealingWhenAsked);
        QCOMPARE(revealsEndedWhenAsked, 1);
        QVERIFY(opener.opened.isEmpty());
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(questions.size(), 2); // the first question and the one after the reveal
        // Input counts again: a key sounds.
        midi.sent.clear();
        QTest::mouseClick(KeyNamed(form, QStringLiteral("C4")), Qt::LeftButton);
        QCOMPARE(midi.sent, std::vector<std::uint32_t>{0x00403C90u});
    }
};

QTEST_MAIN(UpdateFormTest)
#include "test_update_form.moc"
