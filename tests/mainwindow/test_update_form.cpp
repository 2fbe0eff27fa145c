// The window's side of the new-version check: its timer, the question and the
// answers, with the download page served on loopback.

#include "formfixture.h"
#include "mainwindow/form1.h"
#include "update/versioncheck.h"
#include "updateserver.h"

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
        QCOMPARE(server.requests.size(), 1);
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
};

QTEST_MAIN(UpdateFormTest)
#include "test_update_form.moc"
