// SPDX-License-Identifier: GPL-3.0-or-later
// A long score cut into lines off the window's thread: its first passage
// with the reading, a passage chosen anew in a part longer than
// SightScores::kCutAtOnce bars on the row's own thread, its lines arriving
// with the passage's change; a short part is cut at once.

#include "clicktargets.h"
#include "exercises/sightreadingwindow.h"
#include "exercises/sightscores.h"
#include "fakes.h"
#include "formfixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{

// `bars` bars of four quarters, C4 D4 E4 F4.
QByteArray Piece(int bars)
{
    QByteArray x = "<score-partwise><part-list><score-part id=\"P1\"><part-name>Flute</part-name></score-part>"
                   "</part-list><part id=\"P1\">";
    for (int bar = 1; bar <= bars; ++bar) {
        x += "<measure number=\"" + QByteArray::number(bar) + "\">";
        if (bar == 1)
            x += "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time></"
                 "attributes>";
        for (const char *step : {"C", "D", "E", "F"})
            x += "<note><pitch><step>" + QByteArray(step) +
                 "</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>";
        x += "</measure>";
    }
    return x + "</part></score-partwise>";
}

} // namespace

class SightCuttingTest : public QObject
{
    Q_OBJECT
    RecordingHistory history;
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<TForm1> form;
    QTemporaryDir dir;
    int linesWhenOpen = -1;

    SightReadingWindow *openWith(int bars)
    {
        ClickAsAPerson(form->findChild<QWidget *>(QStringLiteral("lbSightReading")));
        auto *w = form->findChild<SightReadingWindow *>();
        const QString path = dir.filePath(QStringLiteral("long%1.musicxml").arg(bars));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(Piece(bars));
        f.close();
        // When the row says the score is open, its first lines are there.
        auto *scores = w->findChild<SightScores *>();
        connect(scores, &SightScores::said, this, [this, scores](const QString &text) {
            if (text.startsWith(QStringLiteral("已打开")))
                linesWhenOpen = scores->cutting() ? -1 : int(scores->lines().size());
        });
        w->openScore(path);
        return w;
    }

  private slots:
    void init()
    {
        linesWhenOpen = -1;
        history = RecordingHistory();
        fx = std::make_unique<FormFixture>();
        fx->env.history = &history;
        form = std::make_unique<TForm1>(fx->env);
        form->show();
    }
    void cleanup()
    {
        form.reset();
        fx.reset();
    }

    // Four bars to a line; the cut of bars 2001 to the end of a long part
    // is not there at once, and comes with the passage's change.
    void aLongPartIsCutOffTheWindowsThread_data()
    {
        QTest::addColumn<int>("bars");
        QTest::newRow("at the limit: at once") << SightScores::kCutAtOnce;
        QTest::newRow("one bar past it: on the row's thread") << SightScores::kCutAtOnce + 1;
    }
    void aLongPartIsCutOffTheWindowsThread()
    {
        QFETCH(int, bars);
        SightReadingWindow *w = openWith(bars);
        QTRY_VERIFY(w->score().has_value());
        auto *scores = w->findChild<SightScores *>();
        QVERIFY(scores);
        // The first passage came with the reading.
        QCOMPARE(linesWhenOpen, (bars + 3) / 4);
        QSignalSpy changed(scores, &SightScores::passageChanged);
        w->findChild<QSpinBox *>(QStringLiteral("sbFromBar"))->setValue(2001 - 4);
        const bool later = bars > SightScores::kCutAtOnce;
        QCOMPARE(scores->cutting(), later);
        QTRY_VERIFY(!scores->cutting());
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(w->scoreLines().front().line.firstBar, QStringLiteral("1997"));
        QCOMPARE(int(w->scoreLines().size()), (bars - 1996 + 3) / 4);
    }
};

QTEST_MAIN(SightCuttingTest)
#include "test_sight_cutting.moc"
