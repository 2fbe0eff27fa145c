// "视奏练习" as a learner meets it: the link on the main window opens it, a
// line stands on the staff, the cursor waits for the right key and a wrong
// one turns the note red, a line played through gives its figures and the
// next line, and the choices are kept for the next time.

#include "clicktargets.h"
#include "exercises/exercisestaff.h"
#include "exercises/sightreadingwindow.h"
#include "formfixture.h"
#include "widgets/keyboard.h"
#include "widgets/pianokeyboard.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include <memory>

class SightWindowTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<TForm1> form;

    SightReadingWindow *openByLink()
    {
        ClickAsAPerson(form->findChild<QWidget *>(QStringLiteral("lbSightReading")));
        return form->findChild<SightReadingWindow *>();
    }
    static void strike(SightReadingWindow *w, int midi)
    {
        KeyPanel *key = KeyPlaying(w->keyboard().keys(), midi);
        QVERIFY(key);
        QTest::mouseClick(key, Qt::LeftButton, {}, key->rect().center() + QPoint(0, key->isWhite() ? 40 : 0));
    }
    static int due(const SightReadingWindow *w)
    {
        const SightSession *s = w->session();
        const SightNote &n = s->notes()[std::size_t(s->cursor())];
        return s->line().events[std::size_t(n.event)].note->midi();
    }

  private slots:
    void init()
    {
        fx = std::make_unique<FormFixture>();
        form = std::make_unique<TForm1>(fx->env);
        form->show();
    }
    void cleanup()
    {
        form.reset();
        fx.reset();
    }

    void aLineIsPlayedInOrderAndTheNextOneFollows()
    {
        SightReadingWindow *w = openByLink();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("视奏练习"));
        QVERIFY(!w->session());
        w->findChild<QComboBox *>(QStringLiteral("cbSightLevel"))->setCurrentIndex(int(SightLevel::Intermediate));
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        QVERIFY(w->session());
        QVERIFY(w->staff()->notation());
        const int notes = int(w->session()->notes().size());
        QVERIFY(notes >= 4);
        QCOMPARE(w->staff()->cursorEvent(), std::optional<int>(w->session()->notes()[0].event));

        // A wrong key: counted, the cursor stays.
        const int first = due(w);
        strike(w, first == 60 ? 62 : 60);
        QCOMPARE(w->session()->cursor(), 0);
        QCOMPARE(w->session()->notes()[0].wrongKeys, 1);
        // The right ones move it on, to the end of the line.
        for (int i = 0; i < notes; ++i) {
            QCOMPARE(w->session()->cursor(), i);
            strike(w, due(w));
        }
        QCOMPARE(w->linesPlayed(), 1);
        const QString result = w->findChild<QLabel *>(QStringLiteral("lbSightResult"))->text();
        QVERIFY2(result.contains(QStringLiteral("%1/%2").arg(notes - 1).arg(notes)), qPrintable(result));
        // The next line, from its start.
        QCOMPARE(w->session()->cursor(), 0);
        QVERIFY(!w->session()->finished());
    }

    // "提前读谱": a line all right hides one note more on the next.
    void readingAheadGrowsAfterAGoodLineAndIsKept()
    {
        SightReadingWindow *w = openByLink();
        QVERIFY(w);
        w->findChild<QSpinBox *>(QStringLiteral("sbReadAhead"))->setValue(1);
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("cbReadAheadRun")));
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        // The note under the cursor is hidden: it was to be read before.
        const int firstEvent = w->session()->notes()[0].event;
        QVERIFY(w->staff()->hiddenEvents().count(firstEvent));
        while (w->linesPlayed() == 0)
            strike(w, due(w));
        QCOMPARE(w->readAhead(), 2);
        QCOMPARE(w->session()->readAhead(), 2);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!form->findChild<SightReadingWindow *>());

        SightReadingWindow *again = openByLink();
        QVERIFY(again);
        QCOMPARE(again->readAhead(), 2);
    }
};

QTEST_MAIN(SightWindowTest)
#include "test_sight_window.moc"
