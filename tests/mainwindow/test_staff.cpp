// SPDX-License-Identifier: GPL-3.0-or-later
// The staff panel: its elements, where the note head and the ledger lines go,
// and what the rendered panel looks like.

#include "formfixture.h"
#include "mainwindow/form1.h"
#include "mainwindow/staffpanel.h"
#include "widgets/bevelpanel.h"

#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <memory>

namespace
{

bool dark(QRgb pixel)
{
    return qGray(pixel) < 128;
}

// Rows and columns where two renderings of the panel differ.
struct InkBox {
    int top = INT_MAX, bottom = INT_MIN, left = INT_MAX, right = INT_MIN;
    bool empty() const { return top > bottom; }
    double centreRow() const { return (top + bottom) / 2.0; }
    double centreColumn() const { return (left + right) / 2.0; }
};

InkBox difference(const QImage &with, const QImage &without)
{
    InkBox box;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (qAbs(qGray(with.pixel(x, y)) - qGray(without.pixel(x, y))) > 100) {
                box.top = qMin(box.top, y);
                box.bottom = qMax(box.bottom, y);
                box.left = qMin(box.left, x);
                box.right = qMax(box.right, x);
            }
    return box;
}

} // namespace

class StaffTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<TForm1> form;

    StaffPanel *panel() { return form->findChild<StaffPanel *>("panWord"); }
    QWidget *part(const char *name) { return panel()->findChild<QWidget *>(name); }
    QLabel *head() { return panel()->findChild<QLabel *>("lbS"); }
    QImage render() { return panel()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QStringList shownBars()
    {
        QStringList shown;
        for (const char *name : {"sp1", "sp2", "sp3", "sp4", "spd1", "spd2", "spd3"})
            if (!part(name)->isHidden())
                shown << QLatin1String(name);
        return shown;
    }

  private slots:
    void init()
    {
        fx = std::make_unique<FormFixture>();
        form = std::make_unique<TForm1>(fx->env);
    }
    void cleanup()
    {
        form.reset();
        fx.reset();
    }

    void elementsInDrawingOrder()
    {
        struct Element {
            const char *name;
            QRect place;
            bool shown;
        };
        const Element design[] = {
            {"Shape2", {0, 0, 172, 141}, true}, {"Image1", {24, 32, 120, 78}, true},
            {"lbS", {95, 3, 12, 23}, false},    {"sp1", {93, 43, 16, 2}, false},
            {"sp2", {93, 34, 16, 2}, false},    {"sp4", {93, 16, 16, 2}, false},
            {"sp3", {93, 25, 16, 2}, false},    {"spd1", {93, 101, 16, 2}, false},
            {"spd2", {93, 110, 16, 2}, false},  {"spd3", {93, 119, 16, 2}, false},
            {"Image2", {4, 6, 32, 32}, true},   {"lbRes", {131, 96, 38, 41}, false},
            {"Image3", {0, 126, 15, 15}, true},
        };
        QStringList order;
        for (QObject *child : panel()->children())
            if (child->isWidgetType())
                order << child->objectName();
        QStringList expected;
        for (const Element &e : design) {
            expected << QLatin1String(e.name);
            QWidget *w = part(e.name);
            QVERIFY2(w, e.name);
            QCOMPARE(w->geometry(), e.place);
            QCOMPARE(!w->isHidden(), e.shown);
        }
        QCOMPARE(order, expected); // children paint in creation order, later ones on top
        QCOMPARE(head()->text(), QStringLiteral("o"));
        QCOMPARE(form->MarkChar(), QLatin1Char('P'));
        QCOMPARE(panel()->hint(), QString()); // start-up touches the panel, nothing comes of it
    }

    void ledgerLines_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("bars");
        const QStringList four{"sp1", "sp2", "sp3", "sp4"};
        QTest::newRow("B6, off the staff") << 1 << QStringList();
        QTest::newRow("A6") << 2 << four;
        QTest::newRow("G6") << 3 << four;
        QTest::newRow("F6") << 4 << QStringList{"sp1", "sp2", "sp3"};
        QTest::newRow("E6") << 5 << QStringList{"sp1", "sp2", "sp3"};
        QTest::newRow("D6") << 6 << QStringList{"sp1", "sp2"};
        QTest::newRow("C6") << 7 << QStringList{"sp1", "sp2"};
        QTest::newRow("B5") << 8 << QStringList{"sp1"};
        QTest::newRow("A5") << 9 << QStringList{"sp1"};
        QTest::newRow("G5, on the staff") << 10 << QStringList();
        QTest::newRow("F5") << 11 << QStringList();
        QTest::newRow("E4") << 19 << QStringList();
        QTest::newRow("D4") << 20 << QStringList();
        QTest::newRow("C4") << 21 << QStringList{"spd1"};
        QTest::newRow("B3") << 22 << QStringList{"spd1"};
        QTest::newRow("A3") << 23 << QStringList{"spd1", "spd2"};
        QTest::newRow("G3") << 24 << QStringList{"spd1", "spd2"};
        QTest::newRow("F3") << 25 << QStringList{"spd1", "spd2", "spd3"};
        QTest::newRow("E3") << 26 << QStringList{"spd1", "spd2", "spd3"};
        QTest::newRow("D3, off the staff") << 27 << QStringList();
        QTest::newRow("C2") << 35 << QStringList();
        QTest::newRow("C7") << 36 << QStringList();
    }
    void ledgerLines()
    {
        QFETCH(int, index);
        QFETCH(QStringList, bars);
        // Start from a full set so that hiding is tested too.
        form->ShowLedgerLines(2);
        form->ShowLedgerLines(25);
        form->ShowLedgerLines(index);
        QCOMPARE(shownBars(), bars);
    }

    // The staff shows treble notes whatever clef the exercises are set to, so
    // a note in free practice brings its ledger lines under either setting.
    void ledgerLinesWhateverTheClef_data()
    {
        QTest::addColumn<QString>("clef");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("bars");
        for (const char *clef : {"rbHigh", "rbLow"}) {
            QTest::addRow("%s C6", clef) << clef << "C6" << QStringList{"sp1", "sp2"};
            QTest::addRow("%s C4", clef) << clef << "C4" << QStringList{"spd1"};
            QTest::addRow("%s E4", clef) << clef << "E4" << QStringList();
        }
    }
    void ledgerLinesWhateverTheClef()
    {
        QFETCH(QString, clef);
        QFETCH(QString, key);
        QFETCH(QStringList, bars);
        QTest::mouseClick(ModeButton(*form, 3), Qt::LeftButton);
        form->findChild<QRadioButton *>(clef)->click(); // a click on the selected clef keeps it
        QVERIFY(form->findChild<QRadioButton *>(clef)->isChecked());
        QTest::mouseClick(KeyNamed(*form, QStringLiteral("A6")), Qt::LeftButton); // four bars first
        QTest::mouseClick(KeyNamed(*form, key), Qt::LeftButton);
        QCOMPARE(shownBars(), bars);
    }

    void placingKeepsVisibility()
    {
        form->PlaceNoteHead(11);
        QCOMPARE(head()->y(), 37);
        QVERIFY(head()->isHidden());
        form->ShowNoteHead();
        form->PlaceNoteHead(19);
        QCOMPARE(head()->pos(), QPoint(95, 75));
        QVERIFY(!head()->isHidden());
        for (int index : {1, 27, 30, 35, 36}) {
            form->PlaceNoteHead(index);
            QCOMPARE(head()->y(), -100);
            QVERIFY(!head()->isHidden());
            QVERIFY(!panel()->rect().intersects(head()->geometry())); // shown, yet out of sight
        }
        form->SetNoteHeadVisible(false);
        QVERIFY(head()->isHidden());
    }

    void staffLinesRendered()
    {
        const QImage img = render();
        // A column right of the clef: five dark bands centred on the line rows.
        QList<double> centres;
        int start = -1;
        for (int y = 32; y <= 110; ++y) { // the picture's rows
            const bool d = y < 110 && dark(img.pixel(120, y));
            if (d && start < 0)
                start = y;
            if (!d && start >= 0) {
                centres << (start + y - 1) / 2.0;
                start = -1;
            }
        }
        const QList<double> rows{52, 62, 71, 81, 90};
        QCOMPARE(centres.size(), rows.size());
        for (int i = 0; i < rows.size(); ++i)
            QVERIFY2(qAbs(centres[i] - rows[i]) <= 0.5, qPrintable(QString::number(centres[i])));
        // The top line runs from x 27 to x 132.
        QVERIFY(!dark(img.pixel(26, 52)));
        QVERIFY(dark(img.pixel(27, 52)));
        QVERIFY(dark(img.pixel(132, 52)));
        QVERIFY(!dark(img.pixel(133, 52)));
        // The clef stands left of the head's column, over the staff.
        int clefInk = 0;
        for (int y = 35; y < 110; ++y)
            for (int x = 28; x < 60; ++x)
                if (dark(img.pixel(x, y)) && !dark(img.pixel(120, y)))
                    ++clefInk;
        QVERIFY(clefInk > 150);
    }

    // Whatever font draws the "o", its ink is centred 15 pixels below the
    // label's top and on the bars' middle column, so the note table's tops put
    // it on the lines and in the spaces.
    void renderedHeadCentre_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("C4 on the first bar below") << 21;
        QTest::newRow("B3 in the space below it") << 22;
        QTest::newRow("E4 on the bottom line") << 19;
        QTest::newRow("F5 on the top line") << 11;
        QTest::newRow("E5 in the top space") << 12;
        QTest::newRow("C6 on the second bar above") << 7;
        QTest::newRow("B5 in the space below it") << 8;
        QTest::newRow("A6 above the fourth bar") << 2;
    }
    void renderedHeadCentre()
    {
        QFETCH(int, index);
        form->ShowLedgerLines(index);
        form->PlaceNoteHead(index);
        const QImage without = render();
        form->ShowNoteHead();
        const QImage with = render();
        const InkBox ink = difference(with, without);
        QVERIFY(!ink.empty());
        const int top = form->noteTable()[index].staffTop;
        QVERIFY2(qAbs(ink.centreRow() - (top + 15)) <= 1.5, qPrintable(QString::number(ink.centreRow())));
        QVERIFY2(qAbs(ink.centreColumn() - 101) <= 1.5, qPrintable(QString::number(ink.centreColumn())));
        QVERIFY(ink.top >= 0);              // A6's head is wholly inside the panel
        QVERIFY(ink.bottom - ink.top >= 7); // a head, not a dot
    }

    void markKeepsItsCharacter()
    {
        auto *mark = panel()->findChild<QLabel *>("lbRes");
        form->ShowMark(Mark::Cross);
        QVERIFY(!mark->isHidden());
        QCOMPARE(form->MarkChar(), QLatin1Char('O'));
        form->HideMark();
        QVERIFY(mark->isHidden());
        QCOMPARE(form->MarkChar(), QLatin1Char('O')); // the drill reads it while hidden
        form->ShowMark(Mark::Tick);
        QCOMPARE(form->MarkChar(), QLatin1Char('P'));
        QCOMPARE(mark->text(), QStringLiteral("P"));
    }

    // The tick and the cross are red and told apart at a glance: the cross
    // fills the top left of its box, the tick leaves it empty.
    void tickAndCrossRendered()
    {
        auto *mark = panel()->findChild<QLabel *>("lbRes");
        auto redIn = [](const QImage &img, const QRect &r) {
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    if (c.red() > 200 && c.green() < 90 && c.blue() < 90)
                        ++n;
                }
            return n;
        };
        form->ShowMark(Mark::Tick);
        const QImage tick = mark->grab().toImage().convertToFormat(QImage::Format_RGB32);
        form->ShowMark(Mark::Cross);
        const QImage cross = mark->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect all = mark->rect();
        const QRect topLeft(0, 0, mark->width() / 3, mark->height() / 3);
        QVERIFY(redIn(tick, all) > 60);
        QVERIFY(redIn(cross, all) > 60);
        QVERIFY(redIn(cross, topLeft) > 10);
        QCOMPARE(redIn(tick, topLeft), 0);
    }
};

QTEST_MAIN(StaffTest)
#include "test_staff.moc"
