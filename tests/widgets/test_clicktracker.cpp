// SPDX-License-Identifier: GPL-3.0-or-later
// What counts as a click on the mode buttons, the keys, the loudspeaker and
// the download link: sequences of mouse events and the clicks they make.

#include "widgets/clicktracker.h"

#include <QTest>

class ClickTrackerTest : public QObject
{
    Q_OBJECT
  private slots:
    void clicks_data()
    {
        // p: left press, d: left press of a double click, r: left release over
        // the widget, o: left release elsewhere, P/R: right press/release over
        // it, x: the widget resets (it stopped taking clicks).
        QTest::addColumn<QString>("events");
        QTest::addColumn<int>("clicks");
        QTest::newRow("press, release over") << "pr" << 1;
        QTest::newRow("release elsewhere") << "po" << 0;
        QTest::newRow("release without a press") << "r" << 0;
        QTest::newRow("second release after one press") << "prr" << 1;
        QTest::newRow("double click acts once") << "prdr" << 1;
        QTest::newRow("double click, then a click") << "prdrpr" << 2;
        QTest::newRow("right button") << "PR" << 0;
        QTest::newRow("right button in between") << "pPRr" << 1;
        QTest::newRow("reset before the release") << "pxr" << 0;
    }
    void clicks()
    {
        QFETCH(QString, events);
        QFETCH(int, clicks);
        ClickTracker tracker;
        int made = 0;
        for (QChar e : events) {
            switch (e.toLatin1()) {
            case 'p':
                tracker.press(Qt::LeftButton);
                break;
            case 'd':
                tracker.doubleClickPress(Qt::LeftButton);
                break;
            case 'r':
                made += tracker.release(Qt::LeftButton, true);
                break;
            case 'o':
                made += tracker.release(Qt::LeftButton, false);
                break;
            case 'P':
                tracker.press(Qt::RightButton);
                break;
            case 'R':
                made += tracker.release(Qt::RightButton, true);
                break;
            case 'x':
                tracker.reset();
                break;
            }
        }
        QCOMPARE(made, clicks);
    }
};

QTEST_MAIN(ClickTrackerTest)
#include "test_clicktracker.moc"
