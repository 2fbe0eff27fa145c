// SPDX-License-Identifier: GPL-3.0-or-later
// Every clef painted as the layout measures it: the ink PaintClefShape
// leaves lies within StaffLayout::ClefInk and fills most of it, so a line
// fitted to the panel by those boxes shows its clefs whole and a small
// clef's room is what it takes. QV_CLEF_PNG=file.png also writes a line of
// each score given in QV_CLEF_SCORES (comma-separated paths) for a look.

#include "practice/stafflayout.h"
#include "scores/scorefile.h"
#include "scores/scorelines.h"
#include "widgets/notationglyphs.h"
#include "widgets/notationpainter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

Q_DECLARE_METATYPE(ClefShape)

namespace
{

// The box of the pixels darker than mid-grey.
QRectF DarkBox(const QImage &image)
{
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    return right < 0 ? QRectF() : QRectF(left, top, right - left + 1, bottom - top + 1);
}

} // namespace

class ClefGlyphsTest : public QObject
{
    Q_OBJECT
  private slots:
    void eachClefsInkIsWhereTheLayoutSays_data()
    {
        QTest::addColumn<ClefShape>("shape");
        QTest::addColumn<double>("space");
        QTest::newRow("treble") << kTrebleClef << 18.0;
        QTest::newRow("bass") << kBassClef << 18.0;
        QTest::newRow("alto") << kAltoClef << 18.0;
        QTest::newRow("alto, small") << kAltoClef << 18.0 * kClefChangeScale;
        QTest::newRow("treble 8vb") << ClefShape{ClefSign::G, 2, -1} << 18.0;
        QTest::newRow("treble 8va") << ClefShape{ClefSign::G, 2, 1} << 18.0;
        QTest::newRow("treble 15mb") << ClefShape{ClefSign::G, 2, -2} << 18.0;
        QTest::newRow("bass 8vb") << ClefShape{ClefSign::F, 4, -1} << 18.0;
        QTest::newRow("bass 8va, small") << ClefShape{ClefSign::F, 4, 1} << 18.0 * kClefChangeScale;
    }
    void eachClefsInkIsWhereTheLayoutSays()
    {
        QFETCH(ClefShape, shape);
        QFETCH(double, space);
        QImage image(300, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QPointF origin(120, 150);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            PaintClefShape(p, shape, origin, space);
        }
        const QRectF drawn = DarkBox(image);
        const QRectF box = StaffLayout::ClefInk(shape, origin, space);
        QVERIFY(!drawn.isEmpty());
        const auto say = [&] {
            return qPrintable(QStringLiteral("drawn %1,%2 %3x%4 box %5,%6 %7x%8")
                                  .arg(drawn.x())
                                  .arg(drawn.y())
                                  .arg(drawn.width())
                                  .arg(drawn.height())
                                  .arg(box.x())
                                  .arg(box.y())
                                  .arg(box.width())
                                  .arg(box.height()));
        };
        // Within the box, a pixel's rounding either side.
        QVERIFY2(box.adjusted(-1.5, -1.5, 1.5, 1.5).contains(drawn), say());
        // And filling most of it: the box is not a loose guess.
        QVERIFY2(drawn.width() > 0.8 * box.width() && drawn.height() > 0.8 * box.height(), say());
        // Nothing of it right of where spacing keeps clear from.
        QVERIFY2(drawn.right() <= origin.x() + StaffLayout::ClefRightOffset(shape) * space + 0.35 * space + 1.5, say());
    }

    // Not a check: pictures of score lines to compare with MuseScore's.
    void writesPicturesWhenAsked()
    {
        const QString out = qEnvironmentVariable("QV_CLEF_PNG");
        const QStringList files = qEnvironmentVariable("QV_CLEF_SCORES").split(u',', Qt::SkipEmptyParts);
        if (out.isEmpty() || files.isEmpty())
            QSKIP("QV_CLEF_PNG and QV_CLEF_SCORES unset");
        std::vector<LaidOutLine> laid;
        std::vector<SightLine> lines;
        for (const QString &f : files) {
            const ScoreLoad load = LoadScoreFile(f);
            QVERIFY2(load.score, qPrintable(load.error));
            for (const ScorePart &part : load.score->parts)
                for (const ScoreLine &l : ScoreLines(part, {})) {
                    laid.push_back(LayOutScoreLine(l));
                    lines.push_back(l.line);
                }
        }
        QImage image(900, int(StaffLayout::kHeight) * int(laid.size()), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        for (std::size_t i = 0; i < laid.size(); ++i) {
            p.save();
            p.translate(0, double(i) * StaffLayout::kHeight);
            PaintStaves(p, laid[i].layout);
            PaintSightLine(p, laid[i].layout, laid[i].notation, lines[i], LineLook{});
            p.restore();
        }
        QVERIFY(image.save(out));
    }
};

QTEST_MAIN(ClefGlyphsTest)
#include "test_clef_glyphs.moc"
