// SPDX-License-Identifier: GPL-3.0-or-later
// The glyphs the staff paints where the layout keeps room for them: each
// painted on its own, its ink found in the image and held against the box
// the layout gives it (the engraving check and the panel's fitting read
// those boxes, so a glyph outside its box could overlap another unseen).

#include "practice/glyphmetrics.h"
#include "practice/sightnotation.h"
#include "widgets/notationglyphs.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <functional>

namespace
{

constexpr double kSpace = 16;
const QPointF kCentre(100, 100);

// The bounding box of what `paint` inks on a white 200 x 200 image.
QRectF PaintedInk(const std::function<void(QPainter &)> &paint)
{
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::black);
        paint(p);
    }
    int left = 200, top = 200, right = -1, bottom = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    return QRectF(QPointF(left, top), QPointF(right + 1, bottom + 1));
}

// Within `box` (a pixel of antialiasing allowed) and filling most of it.
bool Fits(const QRectF &ink, const QRectF &box)
{
    return !ink.isEmpty() && box.adjusted(-1.5, -1.5, 1.5, 1.5).contains(ink) && ink.height() >= 0.75 * box.height() &&
           ink.width() >= 0.6 * box.width();
}

} // namespace

class NotationGlyphsTest : public QObject
{
    Q_OBJECT
  private slots:
    // Every rest from the whole to the 128th, each value its own shape: one
    // hook more per level from the eighth on, each a space lower.
    void restsByValue_data()
    {
        QTest::addColumn<int>("value");
        for (int value : {1, 2, 4, 8, 16, 32, 64, 128})
            QTest::newRow(qPrintable(QStringLiteral("1/%1").arg(value))) << value;
    }
    void restsByValue()
    {
        QFETCH(int, value);
        const QRectF box = RestInk(value, kCentre, kSpace);
        const QRectF ink = PaintedInk([&](QPainter &p) { PaintRestOfValue(p, kCentre, value, kSpace); });
        QVERIFY2(Fits(ink, box), qPrintable(QStringLiteral("ink %1,%2 %3x%4 in box %5,%6 %7x%8")
                                                .arg(ink.x())
                                                .arg(ink.y())
                                                .arg(ink.width())
                                                .arg(ink.height())
                                                .arg(box.x())
                                                .arg(box.y())
                                                .arg(box.width())
                                                .arg(box.height())));
        if (value >= 8) { // a level shorter: a space taller
            const QRectF shorter = PaintedInk([&](QPainter &p) { PaintRestOfValue(p, kCentre, value * 2, kSpace); });
            if (value < 128)
                QVERIFY(shorter.height() > ink.height() + 0.7 * kSpace);
        }
    }

    // Signs a score writes besides the key's: double sharps and flats,
    // any sign in parentheses.
    void accidentals_data()
    {
        QTest::addColumn<int>("sign");
        QTest::addColumn<bool>("parenthesised");
        for (Sign s : {Sign::Sharp, Sign::Flat, Sign::Natural, Sign::DoubleSharp, Sign::DoubleFlat})
            for (bool paren : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("sign %1%2").arg(int(s)).arg(paren ? " in parentheses" : "")))
                    << int(s) << paren;
    }
    void accidentals()
    {
        QFETCH(int, sign);
        QFETCH(bool, parenthesised);
        const QRectF box = StaffLayout::AccidentalInk(Sign(sign), parenthesised, kCentre, kSpace);
        const QRectF ink =
            PaintedInk([&](QPainter &p) { PaintAccidental(p, Sign(sign), parenthesised, kCentre, kSpace); });
        QVERIFY2(Fits(ink, box), qPrintable(QStringLiteral("ink %1,%2 %3x%4 in box %5,%6 %7x%8")
                                                .arg(ink.x())
                                                .arg(ink.y())
                                                .arg(ink.width())
                                                .arg(ink.height())
                                                .arg(box.x())
                                                .arg(box.y())
                                                .arg(box.width())
                                                .arg(box.height())));
    }

    // The common-time C and the cut-time C, as the layout boxes them (the
    // font's glyph, centred on the middle line); the cut C's stroke reaches
    // past the C.
    void timeSymbols()
    {
        QRectF inks[2];
        for (bool cut : {false, true}) {
            const SmuflGlyph glyph = cut ? SmuflGlyph::TimeSigCutCommon : SmuflGlyph::TimeSigCommon;
            const QRectF box = GlyphInk(glyph, CentredGlyphOrigin(glyph, kCentre, kSpace), kSpace);
            const QRectF ink = PaintedInk([&](QPainter &p) { PaintTimeSymbol(p, kCentre, cut, kSpace); });
            QVERIFY(Fits(ink, box));
            QVERIFY(ink.height() > 1.7 * kSpace);
            inks[cut] = ink;
        }
        QVERIFY(inks[1].height() > inks[0].height() + 0.5 * kSpace);
    }

    // A multi-bar rest: the H-bar in its box, the number in its own over it.
    void multiBarRest_data()
    {
        QTest::addColumn<int>("bars");
        QTest::newRow("two bars") << 2;
        QTest::newRow("twelve bars: two figures") << 12;
    }
    void multiBarRest()
    {
        QFETCH(int, bars);
        const QLineF bar(60, 120, 140, 120);
        const QPointF number(100, 60);
        const QRectF barBox = MultiBarRestInk(bar, kSpace);
        const QRectF numberBox = RestNumberInk(number, bars, kSpace);
        const QRectF ink = PaintedInk([&](QPainter &p) { PaintMultiBarRest(p, bar, number, bars, kSpace); });
        const QRectF barInk = PaintedInk([&](QPainter &p) {
            p.setClipRect(QRectF(0, barBox.top() - 2, 200, 200));
            PaintMultiBarRest(p, bar, number, bars, kSpace);
        });
        const QRectF numberInk = PaintedInk([&](QPainter &p) {
            p.setClipRect(QRectF(0, 0, 200, barBox.top() - 2));
            PaintMultiBarRest(p, bar, number, bars, kSpace);
        });
        QVERIFY(Fits(barInk, barBox));
        QVERIFY2(Fits(numberInk, numberBox), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5,%6 %7x%8")
                                                            .arg(numberInk.x())
                                                            .arg(numberInk.y())
                                                            .arg(numberInk.width())
                                                            .arg(numberInk.height())
                                                            .arg(numberBox.x())
                                                            .arg(numberBox.y())
                                                            .arg(numberBox.width())
                                                            .arg(numberBox.height())));
        QVERIFY(ink.contains(barInk.united(numberInk)));
    }
};

QTEST_MAIN(NotationGlyphsTest)
#include "test_notation_glyphs.moc"
