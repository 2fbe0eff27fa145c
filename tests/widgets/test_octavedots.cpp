// SPDX-License-Identifier: GPL-3.0-or-later
// Numbered names' octave dots drawn as round dots, over or under the digit
// that carries them, clear of it and of one another, inside a key's caption.

#include "widgets/bevelpanel.h"
#include "widgets/fonts.h"
#include "widgets/octavedots.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace
{

// U+0307 and U+0323 are combining marks: they follow the digit in the string, one for each octave,
// so "1" with two of them is three characters long.
const QString kAbove = QString(QChar(0x0307));
const QString kBelow = QString(QChar(0x0323));

// A white key's caption place: the key less the edge margin, names at the foot.
const QRectF kKeyCaption(0, 5, 25, 143);
// Passed both to the layout and to the key, since the computed dots can match the painted ones
// only if the two align alike.
constexpr Qt::Alignment kFoot = Qt::AlignHCenter | Qt::AlignBottom;

} // namespace

// The first test checks the layout's rectangles without painting; the second takes the same layout
// as a map of where to look in a painted key.
class OctaveDotsTest : public QObject
{
    Q_OBJECT
  private slots:
    void dotsStandOverOrUnderTheirDigit_data()
    {
        // Each row gives the marked text, what must remain of it once the marks are taken out, and
        // how many dots to expect on either side of the digit.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<int>("above");
        QTest::addColumn<int>("below");
        QTest::newRow("no dot: the octave of the tonic") << "5"
                                                         << "5" << 0 << 0;
        QTest::newRow("one octave up") << "7" + kAbove << "7" << 1 << 0;
        QTest::newRow("two octaves up") << "1" + kAbove + kAbove << "1" << 2 << 0;
        QTest::newRow("one octave down") << "6" + kBelow << "6" << 0 << 1;
        QTest::newRow("two octaves down") << "1" + kBelow + kBelow << "1" << 0 << 2;
        // The only row where the digit isn't the first character, so dots centred on the whole
        // text would show up here.
        QTest::newRow("a sign before the digit") << "♭3" + kBelow + kBelow << "♭3" << 0 << 2;
    }

    void dotsStandOverOrUnderTheirDigit()
    {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QFETCH(int, above);
        QFETCH(int, below);
        const QFont font = TahomaFont(11);
        const QFontMetricsF fm(font);
        QCOMPARE(HasOctaveDots(text), above + below > 0);
        const OctaveDotLayout layout = LayOutOctaveDots(font, kKeyCaption, kFoot, text);
        // A failed QCOMPARE leaves the test function, so lines[0] is read only when it exists.
        QCOMPARE(layout.lines.size(), std::size_t(1));
        QCOMPARE(layout.lines[0].text, plain);
        QCOMPARE(int(layout.dots.size()), above + below);

        const QPointF baseline = layout.lines[0].baseline;
        // The digit is the last character, so it starts after the advance of what precedes it: the
        // flat's width for "♭3", nothing for "5".
        const qreal digitLeft = baseline.x() + fm.horizontalAdvance(plain.chopped(1));
        // tightBoundingRect measures from the baseline origin, hence the shift to the digit's
        // place in the caption.
        const QRectF digit = fm.tightBoundingRect(plain.right(1)).translated(digitLeft, baseline.y());
        // Counted by where the dots lie, not by their marks: a dot ending at or over the digit's
        // top is above, any other below.
        int seenAbove = 0, seenBelow = 0;
        for (std::size_t i = 0; i < layout.dots.size(); ++i) {
            const QRectF &dot = layout.dots[i];
            QVERIFY2(kKeyCaption.contains(dot), "the dot leaves the caption's place");
            QVERIFY(dot.width() >= 2.0);
            QVERIFY2(std::abs(dot.center().x() - digit.center().x()) <= 1.0, "the dot is not over its digit");
            QVERIFY2(!dot.intersects(digit), "the dot touches its digit");
            for (std::size_t j = 0; j < i; ++j)
                QVERIFY2(!dot.intersects(layout.dots[j]), "two dots touch");
            (dot.bottom() <= digit.top() ? seenAbove : seenBelow) += 1;
            // y grows downwards. The count alone would take a dot level with the digit for one
            // below, so such a dot must also start at the baseline or lower.
            if (dot.top() >= digit.top())
                QVERIFY2(dot.top() >= baseline.y(), "a dot below sits within the digit");
        }
        QCOMPARE(seenAbove, above);
        QCOMPARE(seenBelow, below);
    }

    // On a key as the learner sees it: ink where each dot is, the digit drawn
    // without the font's own marks.
    void aKeyShowsItsDots()
    {
        BevelPanel key;
        // 153 less 5 at the top and at the foot leaves the 143 of kKeyCaption.
        key.resize(25, 153);
        key.setFont(TahomaFont(11));
        key.setColor(Qt::white);
        key.setFontColor(Qt::black);
        key.setCaptionAlignment(kFoot);
        key.setCaption("2" + kBelow + kBelow);
        const QImage image = key.grab().toImage();
        // Laid out again from the key's own font and caption, so that the points sampled below
        // follow what it painted.
        const OctaveDotLayout layout = LayOutOctaveDots(key.font(), kKeyCaption, kFoot, key.caption());
        QCOMPARE(layout.dots.size(), std::size_t(2));
        for (const QRectF &dot : layout.dots) {
            const QPoint centre = dot.center().toPoint();
            // Grey runs from 0 for black to 255 for white; the limit of 160 lets a softened dot
            // centre still count as ink.
            QVERIFY2(qGray(image.pixel(centre)) < 160,
                     qPrintable(QStringLiteral("no ink at %1,%2").arg(centre.x()).arg(centre.y())));
        }
        // Between the two dots: paper.
        const QPointF between = (layout.dots[0].center() + layout.dots[1].center()) / 2;
        // Fails if the two dots run together into one blot.
        QVERIFY(qGray(image.pixel(between.toPoint())) > 160);
    }
};

QTEST_MAIN(OctaveDotsTest)
#include "test_octavedots.moc"
