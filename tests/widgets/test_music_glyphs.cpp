// SPDX-License-Identifier: GPL-3.0-or-later
// The music font against its table: every glyph's outline where the table
// (practice/glyphmetrics.h) says its ink is, stems and flags meeting the
// heads' and flags' anchors, glyphs chosen by value, and the painted glyphs
// landing inside the ink boxes the layout measures with.

#include "practice/glyphmetrics.h"
#include "practice/stafflayout.h"
#include "scores/musicxml.h"
#include "scores/scorelines.h"
#include "widgets/notationglyphs.h"

#include <QFile>

#include <QImage>
#include <QPainter>
#include <QtTest>

namespace
{

constexpr double kSpace = 18;

// The painted ink's bounding box on a white image, in pixels.
QRectF inkOf(const QImage &image)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    return right < 0 ? QRectF() : QRectF(QPointF(left, top), QPointF(right + 1, bottom + 1));
}

QImage blank()
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

class TestMusicGlyphs : public QObject
{
    Q_OBJECT

  private slots:
    void everyGlyphIsWhereTheTableSays();
    void stemsMeetTheHeadsAnchors();
    void flagsHangFromTheStemsEnd();
    void graceSlashCrossesStemAndFlag();
    void glyphsByValue_data();
    void glyphsByValue();
    void paintedInkIsTheMeasuredInk_data();
    void paintedInkIsTheMeasuredInk();
    void layoutMeasuresTheFontsClefsAndSigns();
    void laidOutStemsStandOnTheirHeadsAnchors();
};

void TestMusicGlyphs::everyGlyphIsWhereTheTableSays()
{
    QVERIFY(MusicFontLoaded());
    // A wrong code point or a wrong scale moves a glyph's outline off its
    // box; the metadata's boxes are rounded to a few thousandths of a space.
    for (SmuflGlyph glyph : AllGlyphs()) {
        const QRectF outline = GlyphPath(glyph, QPointF(0, 0), 1.0).boundingRect();
        const GlyphBox &b = MetricsOf(glyph).box;
        const QString what = QStringLiteral("U+%1").arg(int(glyph), 4, 16, QLatin1Char('0'));
        QVERIFY2(!outline.isEmpty(), qPrintable(what + " has no outline"));
        const double tolerance = 0.03;
        QVERIFY2(std::abs(outline.left() - b.left) < tolerance && std::abs(outline.right() - b.right) < tolerance &&
                     std::abs(outline.top() - b.top) < tolerance && std::abs(outline.bottom() - b.bottom) < tolerance,
                 qPrintable(QStringLiteral("%1: outline %2,%3 .. %4,%5, table %6,%7 .. %8,%9")
                                .arg(what)
                                .arg(outline.left())
                                .arg(outline.top())
                                .arg(outline.right())
                                .arg(outline.bottom())
                                .arg(b.left)
                                .arg(b.top)
                                .arg(b.right)
                                .arg(b.bottom)));
    }
    // Scaled: the same outline at a staff's space and a small size.
    const QRectF big = GlyphPath(SmuflGlyph::GClef, QPointF(10, 20), kSpace).boundingRect();
    const QRectF small = GlyphPath(SmuflGlyph::GClef, QPointF(10, 20), kSpace, kSmallGlyph).boundingRect();
    QVERIFY(std::abs(big.height() - (6.0 + 1.024) * kSpace) < 0.6);
    QVERIFY(std::abs(small.height() - big.height() * kSmallGlyph) < 0.6);
    QVERIFY(std::abs(small.left() - 10) < 0.5);
}

void TestMusicGlyphs::stemsMeetTheHeadsAnchors()
{
    // A stem's foot, as wide as the font's stem, stands on the head: its
    // outer edge at the head's edge, its end inside the head's ink, and a
    // little further along the stem out of it (the stem is what joins there).
    for (SmuflGlyph head : {SmuflGlyph::NoteheadBlack, SmuflGlyph::NoteheadHalf})
        for (bool up : {true, false}) {
            const QPointF centre(100, 100);
            const QPointF foot = StemFoot(head, centre, up, kSpace);
            const QPainterPath ink = GlyphPath(head, CentredGlyphOrigin(head, centre, kSpace), kSpace);
            const double outer = foot.x() + (up ? 1 : -1) * kEngraving.stem / 2 * kSpace;
            const QRectF box = ink.boundingRect();
            QVERIFY2(
                std::abs(outer - (up ? box.right() : box.left())) < 0.3,
                qPrintable(QStringLiteral("stem's edge %1, head %2..%3").arg(outer).arg(box.left()).arg(box.right())));
            QVERIFY(ink.contains(foot + QPointF(0, up ? 0.05 * kSpace : -0.05 * kSpace)));
            QVERIFY(!ink.contains(foot + QPointF(0, up ? -0.6 * kSpace : 0.6 * kSpace)));
            // The head is centred on its centre: the stems stand either side of it.
            QVERIFY(std::abs((box.left() + box.right()) / 2 - centre.x()) < 0.1);
        }
}

void TestMusicGlyphs::flagsHangFromTheStemsEnd()
{
    // The flag's root covers the end of a stem of the font's thickness.
    for (int value : {8, 16, 32, 64, 128})
        for (bool up : {true, false}) {
            const QPointF end(200, 150);
            const SmuflGlyph flag = FlagGlyph(value, up);
            const QPainterPath ink = GlyphPath(flag, FlagGlyphOrigin(flag, end, up, kSpace), kSpace);
            const QString what = QStringLiteral("%1th %2").arg(value).arg(up ? "up" : "down");
            QVERIFY2(ink.contains(end + QPointF(0, up ? 0.1 * kSpace : -0.1 * kSpace)), qPrintable(what));
            const QRectF box = ink.boundingRect();
            QVERIFY2(std::abs(box.left() - (end.x() - kEngraving.stem / 2 * kSpace)) < 0.3, qPrintable(what));
            // Away from the head: the up flag hangs below its stem's end, the down one rises above
            // (the font lets a down flag's root reach a quarter space past the end).
            QVERIFY2(up ? box.top() > end.y() - 0.3 * kSpace : box.bottom() < end.y() + 0.3 * kSpace, qPrintable(what));
        }
}

void TestMusicGlyphs::graceSlashCrossesStemAndFlag()
{
    // The slash of an acciaccatura crosses its stem below (up) or above
    // (down) the stem's end, within a stem's length, and the flag.
    for (bool up : {true, false}) {
        const QPointF end(200, 150);
        const QPainterPath slash = GlyphPath(GraceSlashGlyph(up), GraceSlashOrigin(end, up, kSpace), kSpace);
        const double stem = kEngraving.stem * kSpace;
        const QRectF stemInk = up ? QRectF(end.x() - stem / 2, end.y(), stem, 3.5 * kSpace)
                                  : QRectF(end.x() - stem / 2, end.y() - 3.5 * kSpace, stem, 3.5 * kSpace);
        QVERIFY(slash.intersects(stemInk));
        const SmuflGlyph flag = FlagGlyph(8, up);
        const QPainterPath flagInk = GlyphPath(flag, FlagGlyphOrigin(flag, end, up, kSpace), kSpace);
        QVERIFY(slash.intersects(flagInk));
        const QRectF box = slash.boundingRect();
        QVERIFY(box.left() < end.x() - 0.3 * kSpace && box.right() > end.x() + 0.8 * kSpace);
        QVERIFY(up ? box.top() > end.y() : box.bottom() < end.y());
    }
}

void TestMusicGlyphs::glyphsByValue_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("head");
    QTest::addColumn<int>("rest");
    QTest::addColumn<int>("flagUp");
    QTest::addColumn<int>("flagDown");
    const auto row = [](const char *name, int value, SmuflGlyph head, SmuflGlyph rest, SmuflGlyph up, SmuflGlyph down) {
        QTest::newRow(name) << value << int(head) << int(rest) << int(up) << int(down);
    };
    using G = SmuflGlyph;
    row("breve", 0, G::NoteheadDoubleWhole, G::RestDoubleWhole, G::Flag8thUp, G::Flag8thDown);
    row("whole", 1, G::NoteheadWhole, G::RestWhole, G::Flag8thUp, G::Flag8thDown);
    row("half", 2, G::NoteheadHalf, G::RestHalf, G::Flag8thUp, G::Flag8thDown);
    row("quarter", 4, G::NoteheadBlack, G::RestQuarter, G::Flag8thUp, G::Flag8thDown);
    row("eighth", 8, G::NoteheadBlack, G::Rest8th, G::Flag8thUp, G::Flag8thDown);
    row("16th", 16, G::NoteheadBlack, G::Rest16th, G::Flag16thUp, G::Flag16thDown);
    row("32nd", 32, G::NoteheadBlack, G::Rest32nd, G::Flag32ndUp, G::Flag32ndDown);
    row("64th", 64, G::NoteheadBlack, G::Rest64th, G::Flag64thUp, G::Flag64thDown);
    row("128th", 128, G::NoteheadBlack, G::Rest128th, G::Flag128thUp, G::Flag128thDown);
    row("past the 128th", 256, G::NoteheadBlack, G::Rest128th, G::Flag128thUp, G::Flag128thDown);
}

void TestMusicGlyphs::glyphsByValue()
{
    QFETCH(int, value);
    QFETCH(int, head);
    QFETCH(int, rest);
    QFETCH(int, flagUp);
    QFETCH(int, flagDown);
    QCOMPARE(int(HeadGlyph(value)), head);
    QCOMPARE(int(RestGlyph(value)), rest);
    QCOMPARE(int(FlagGlyph(value, true)), flagUp);
    QCOMPARE(int(FlagGlyph(value, false)), flagDown);
}

void TestMusicGlyphs::paintedInkIsTheMeasuredInk_data()
{
    // Each painting function against the ink box the layout measures it
    // with, or against where engraving puts it (a whole rest hangs from its
    // line, a half rest sits on its), in pixels.
    QTest::addColumn<int>("which");
    QTest::addColumn<QRectF>("expected");
    const QPointF c(200, 150);
    const double s = kSpace;
    StaffLayout treble;
    treble.setClef(Clef::Treble);
    StaffLayout bass;
    bass.setClef(Clef::Bass);
    const auto clefInk = [&](const StaffLayout &l, Clef clef) {
        const QPointF o = l.clefOrigin(clef);
        return QRectF(QPointF(o.x() - 1.3 * s, o.y() - 4.392 * s), QPointF(l.clefRight(clef), o.y() + 2.632 * s));
    };
    QTest::newRow("treble clef") << 0 << clefInk(treble, Clef::Treble);
    const QPointF bo = bass.clefOrigin(Clef::Bass);
    QTest::newRow("bass clef") << 1
                               << QRectF(QPointF(bo.x() - 0.07 * s, bo.y() - 1.048 * s),
                                         QPointF(bass.clefRight(Clef::Bass), bo.y() + 2.54 * s));
    QTest::newRow("sharp") << 2 << StaffLayout::SignInk(Sign::Sharp, c, s);
    QTest::newRow("flat") << 3 << StaffLayout::SignInk(Sign::Flat, c, s);
    QTest::newRow("natural") << 4 << StaffLayout::SignInk(Sign::Natural, c, s);
    QTest::newRow("double sharp") << 5 << QRectF(c.x() - 0.494 * s, c.y() - 0.508 * s, 0.988 * s, 1.008 * s);
    QTest::newRow("courtesy flat") << 6 << CourtesySignInk(SmuflGlyph::AccidentalFlat, c, s);
    QTest::newRow("whole rest") << 7 << QRectF(c.x() - 0.564 * s, c.y() - 0.25 * s, 1.128 * s, 0.54 * s);
    QTest::newRow("half rest") << 8 << QRectF(c.x() - 0.564 * s, c.y() + 0.25 * s - 0.568 * s, 1.128 * s, 0.568 * s);
    QTest::newRow("quarter rest") << 9 << QRectF(c.x() - 0.538 * s, c.y() - 1.492 * s, 1.076 * s, 2.992 * s);
    QTest::newRow("16th rest by ticks") << 10 << QRectF(c.x() - 0.64 * s, c.y() - 0.716 * s, 1.28 * s, 2.716 * s);
    QTest::newRow("black head") << 11 << QRectF(c.x() - 0.59 * s, c.y() - 0.5 * s, 1.18 * s, 1.0 * s);
    QTest::newRow("whole note") << 12 << QRectF(c.x() - 0.844 * s, c.y() - 0.5 * s, 1.688 * s, 1.0 * s);
    QTest::newRow("time figure 4") << 13 << QRectF(c.x() - 0.86 * s, c.y() - 1.004 * s, 1.72 * s, 2.004 * s);
    QTest::newRow("time figure 12") << 14 << QRectF(c.x() - 1.4 * s, c.y() - 1.016 * s, 2.8 * s, 2.044 * s);
    QTest::newRow("common time") << 15 << QRectF(c.x() - 0.838 * s, c.y() - 1.004 * s, 1.676 * s, 2.0 * s);
    QTest::newRow("brace") << 16 << QRectF(QPointF(40 - 0.32 * 198 / 3.988, 50), QPointF(40, 248));
    QTest::newRow("multi-bar rest") << 17 << QRectF(QPointF(100, 150 - 1.08 * s), QPointF(300, 150 + 1.048 * s));
}

void TestMusicGlyphs::paintedInkIsTheMeasuredInk()
{
    QFETCH(int, which);
    QFETCH(QRectF, expected);
    const QPointF c(200, 150);
    const double s = kSpace;
    StaffLayout treble;
    treble.setClef(Clef::Treble);
    StaffLayout bass;
    bass.setClef(Clef::Bass);
    QImage image = blank();
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::black);
        switch (which) {
        case 0:
            PaintClef(p, Clef::Treble, treble.clefOrigin(Clef::Treble), s);
            break;
        case 1:
            PaintClef(p, Clef::Bass, bass.clefOrigin(Clef::Bass), s);
            break;
        case 2:
            PaintSign(p, Sign::Sharp, c, s);
            break;
        case 3:
            PaintSign(p, Sign::Flat, c, s);
            break;
        case 4:
            PaintSign(p, Sign::Natural, c, s);
            break;
        case 5:
            PaintSignGlyph(p, DoubleSignGlyph(Sign::Sharp), c, s);
            break;
        case 6:
            PaintCourtesySign(p, SmuflGlyph::AccidentalFlat, c, s);
            break;
        case 7:
            PaintRest(p, c, 16, s);
            break;
        case 8:
            PaintRestOfValue(p, c, 2, s);
            break;
        case 9:
            PaintRest(p, c, 6, s); // a dotted quarter's rest is a quarter rest
            break;
        case 10:
            PaintRest(p, c, 1, s);
            break;
        case 11:
            PaintNoteHead(p, c, s, true);
            break;
        case 12:
            PaintWholeNote(p, c, s);
            break;
        case 13:
            PaintTimeFigure(p, c, 4, s);
            break;
        case 14:
            PaintTimeFigure(p, c, 12, s);
            break;
        case 15:
            PaintTimeSymbol(p, c, false, s);
            break;
        case 16:
            PaintBrace(p, 40, 50, 248);
            break;
        case 17:
            PaintMultiBarRest(p, 100, 300, 150, 400, 12, s); // the number drawn off the image
            break;
        }
    }
    const QRectF ink = inkOf(image);
    const double tolerance = 1.5; // pixels: antialiased edges
    QVERIFY2(
        std::abs(ink.left() - expected.left()) < tolerance && std::abs(ink.right() - expected.right()) < tolerance &&
            std::abs(ink.top() - expected.top()) < tolerance && std::abs(ink.bottom() - expected.bottom()) < tolerance,
        qPrintable(QStringLiteral("painted %1,%2 .. %3,%4, expected %5,%6 .. %7,%8")
                       .arg(ink.left())
                       .arg(ink.top())
                       .arg(ink.right())
                       .arg(ink.bottom())
                       .arg(expected.left())
                       .arg(expected.top())
                       .arg(expected.right())
                       .arg(expected.bottom())));
}

void TestMusicGlyphs::layoutMeasuresTheFontsClefsAndSigns()
{
    // What the widget-free layout says a clef or sign covers is the font's
    // outline of it.
    for (Clef clef : {Clef::Treble, Clef::Bass}) {
        StaffLayout l;
        l.setClef(clef);
        const QRectF outline =
            GlyphPath(ClefGlyph(clef), ClefGlyphOrigin(clef, l.clefOrigin(clef), l.space()), l.space()).boundingRect();
        QVERIFY(std::abs(outline.right() - l.clefRight(clef)) < 0.1);
    }
    for (Sign sign : {Sign::Sharp, Sign::Flat, Sign::Natural}) {
        const QPointF c(50, 60);
        const QRectF outline =
            GlyphPath(SignGlyph(sign), CentredGlyphOrigin(SignGlyph(sign), c, kSpace), kSpace).boundingRect();
        const QRectF measured = StaffLayout::SignInk(sign, c, kSpace);
        QVERIFY(std::abs(outline.left() - measured.left()) < 0.5 && std::abs(outline.right() - measured.right()) < 0.5);
        QVERIFY(std::abs(outline.top() - measured.top()) < 0.5 && std::abs(outline.bottom() - measured.bottom()) < 0.5);
    }
}

void TestMusicGlyphs::laidOutStemsStandOnTheirHeadsAnchors()
{
    // Every stem of the pieces exported by MuseScore 3 (16ths to halves,
    // chords, two voices, grace notes, both staves) stands where the font's
    // head wants it: its middle half a stem inside the head's edge, on the
    // side its direction says.
    int stems = 0;
    for (const char *piece : {"etude", "duet", "song"}) {
        QFile file(QStringLiteral(QV_SCORE_PIECES "/%1.musicxml").arg(QLatin1String(piece)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const ScoreLoad load = ReadMusicXml(file.readAll(), QStringLiteral("t"));
        QVERIFY(load.score);
        for (const ScorePart &part : load.score->parts)
            for (const ScoreLine &line : ScoreLines(part, {})) {
                const LaidOutLine laid = LayOutScoreLine(line);
                for (const SightGlyph &g : laid.notation.glyphs) {
                    if (!g.stem)
                        continue;
                    const double s = laid.layout.space() * (g.small ? kGraceScale : 1.0);
                    const QPointF foot = StemFoot(HeadGlyph(g.value), g.centre, g.stemUp, s);
                    QVERIFY2(std::abs(g.stemLine.x1() - foot.x()) < 0.01 && std::abs(g.stemLine.x2() - foot.x()) < 0.01,
                             qPrintable(QStringLiteral("%1, event %2: stem at %3, the head's anchor at %4")
                                            .arg(QLatin1String(piece))
                                            .arg(g.event)
                                            .arg(g.stemLine.x1())
                                            .arg(foot.x())));
                    ++stems;
                }
            }
    }
    QVERIFY(stems > 50); // 77 in these pieces: the loop did see them
}

QTEST_MAIN(TestMusicGlyphs)
#include "test_music_glyphs.moc"
