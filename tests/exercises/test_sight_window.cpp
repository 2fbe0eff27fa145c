// "视奏练习" as a learner meets it: the link on the main window opens it, a
// line stands on the staff, the cursor waits for the right key and a wrong
// one turns the note red, a line played through gives its figures and the
// next line, and the choices are kept for the next time.

#include "clicktargets.h"
#include "exercises/exercisestaff.h"
#include "exercises/readingsettingsdialog.h"
#include "exercises/sightreadingwindow.h"
#include "exercises/trainingwindow.h"
#include "formfixture.h"
#include "widgets/keyboard.h"
#include "widgets/pianokeyboard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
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
        // Every control under the staff takes a click at its middle, before
        // the start and with a line on the staff.
        QCOMPARE(ControlsCovered(w), QStringList());
        w->findChild<QComboBox *>(QStringLiteral("cbSightLevel"))->setCurrentIndex(int(SightLevel::Intermediate));
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        QVERIFY(w->session());
        QVERIFY(w->staff()->notation());
        QCOMPARE(ControlsCovered(w), QStringList());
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

    // "练习设置" from this window has the rows of sight-reading; what is
    // chosen there writes the next lines and is kept; a level chosen again
    // sets its own. The training's dialog has none of these rows.
    void theDialogSetsTheLinesAndIsKept()
    {
        SightReadingWindow *w = openByLink();
        QVERIFY(w);
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnReadingSettings")));
        auto *dialog = w->findChild<ReadingSettingsDialog *>();
        QVERIFY(dialog);
        for (const char *row : {"lbRowTime", "lbRowRhythm", "lbRowInterval", "lbRowTempo"})
            QVERIFY2(dialog->findChild<QLabel *>(QLatin1String(row)), row);
        dialog->findChild<QComboBox *>(QStringLiteral("cbTimeSignature"))->setCurrentText(QStringLiteral("6/8"));
        for (int i = 2; i <= 4; ++i) // quarters, eighths and dots: what 6/8 needs
            dialog->findChild<QCheckBox *>(QStringLiteral("cbRhythm%1").arg(i))->setChecked(true);
        dialog->findChild<QSpinBox *>(QStringLiteral("sbTempo"))->setValue(100);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
        QCOMPARE(w->session()->line().time, (TimeSignature{6, 8}));
        QCOMPARE(w->session()->tempo(), 100);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        SightReadingWindow *again = openByLink();
        QVERIFY(again);
        QCOMPARE(again->sightSettings().time, (TimeSignature{6, 8}));
        QCOMPARE(again->sightSettings().tempo, 100);
        again->findChild<QComboBox *>(QStringLiteral("cbSightLevel"))->setCurrentIndex(int(SightLevel::Elementary));
        QCOMPARE(again->sightSettings(), SightLevelSettings(SightLevel::Elementary));
        again->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        ClickAsAPerson(ModeButton(*form, 2));
        auto *training = form->findChild<TrainingWindow *>();
        QVERIFY(training);
        training->readingSettingsClicked();
        QVERIFY(training->readingSettingsDialog());
        QVERIFY(!training->readingSettingsDialog()->findChild<QLabel *>(QStringLiteral("lbRowTime")));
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
