// SPDX-License-Identifier: GPL-3.0-or-later
// A sight-reading line as written: heads left to right, stems by position,
// beams over the eighths of one beat (4/4 and 6/8), flags on lone eighths,
// dots, rests on the staff, the time signature in its room.

#include "practice/sightnotation.h"

#include <QTest>

using Spans = QList<QPair<int, int>>;

namespace
{

std::optional<StaffNote> n(char letter, int octave)
{
    return StaffNote::of(letter, octave);
}

SightLine lineOf(TimeSignature time, int bars, std::vector<std::pair<std::optional<StaffNote>, int>> values)
{
    SightLine line;
    line.time = time;
    line.bars = bars;
    int at = 0;
    for (const auto &[note, ticks] : values) {
        line.events.push_back(SightEvent::of(note, at, ticks));
        at += ticks;
    }
    return line;
}

StaffLayout laidOut(const SightLine &line)
{
    StaffLayout layout;
    layout.prepare(ExerciseSettings{});
    layout.setWidth(880);
    layout.setLeadIn(kTimeSignatureRoom);
    Question context;
    context.clef = Clef::Treble;
    layout.setLine(context, SightColumns(line));
    return layout;
}

// 4/4: E4 G4 | B4 D5 eighths, C5 quarter, A4 eighth and an eighth rest;
// C4 dotted half and a quarter rest.
SightLine fourFour()
{
    return lineOf({4, 4}, 2,
                  {{n('E', 4), 2},
                   {n('G', 4), 2},
                   {n('B', 4), 2},
                   {n('D', 5), 2},
                   {n('C', 5), 4},
                   {n('A', 4), 2},
                   {std::nullopt, 2},
                   {n('C', 4), 12},
                   {std::nullopt, 4}});
}

// 6/8: E4 F4 G4 eighths, A4 quarter and B4 eighth; C5 dotted half.
SightLine sixEight()
{
    return lineOf({6, 8}, 2,
                  {{n('E', 4), 2}, {n('F', 4), 2}, {n('G', 4), 2}, {n('A', 4), 4}, {n('B', 4), 2}, {n('C', 5), 12}});
}

} // namespace

class SightNotationTest : public QObject
{
    Q_OBJECT
  private slots:
    void beamsFollowTheBeat_data()
    {
        QTest::addColumn<bool>("compound");
        QTest::addColumn<Spans>("beams");
        QTest::addColumn<QList<int>>("flagged");
        QTest::newRow("4/4: two eighths a beat; one before a rest keeps its flag")
            << false << Spans{{0, 1}, {2, 3}} << QList<int>{5};
        QTest::newRow("6/8: three eighths a dotted quarter; one after a quarter keeps its flag")
            << true << Spans{{0, 2}} << QList<int>{4};
    }

    void beamsFollowTheBeat()
    {
        QFETCH(bool, compound);
        QFETCH(Spans, beams);
        QFETCH(QList<int>, flagged);
        const SightLine line = compound ? sixEight() : fourFour();
        const StaffLayout layout = laidOut(line);
        const SightNotation notation = LayOutSightNotation(layout, line);
        Spans found;
        for (const SightBeam &b : notation.beams)
            found << qMakePair(b.first, b.last);
        QCOMPARE(found, beams);
        QList<int> withFlag;
        for (const SightGlyph &g : notation.glyphs)
            if (g.flags > 0)
                withFlag << g.event;
        QCOMPARE(withFlag, flagged);
        // Every beamed stem reaches its beam and is long enough to read.
        const double sp = layout.space();
        for (const SightBeam &b : notation.beams)
            for (int k = b.first; k <= b.last; ++k) {
                const SightGlyph &g = notation.glyphs[std::size_t(k)];
                QCOMPARE(g.stemUp, b.up);
                QCOMPARE(g.beam, int(&b - notation.beams.data()));
                const double t = (g.stemLine.x2() - b.line.x1()) / (b.line.x2() - b.line.x1());
                QVERIFY(std::abs(g.stemLine.y2() - (b.line.y1() + t * (b.line.y2() - b.line.y1()))) < 0.01);
                QVERIFY(std::abs(g.stemLine.y2() - g.stemLine.y1()) >= 2.5 * sp - 0.01);
                QVERIFY(std::abs(b.line.y2() - b.line.y1()) <= sp + 0.01);
            }
    }

    // Stems down from the middle line up, up below it: B4 is the treble
    // staff's middle line.
    void stemsFollowThePosition_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("up");
        QTest::newRow("A4, under the middle line") << "A4" << true;
        QTest::newRow("B4, on it") << "B4" << false;
        QTest::newRow("C4, on a ledger line: up to the middle line") << "C4" << true;
        QTest::newRow("A5, over the staff: down to the middle line") << "A5" << false;
    }

    void stemsFollowThePosition()
    {
        QFETCH(QString, note);
        QFETCH(bool, up);
        const SightLine line = lineOf(
            {4, 4}, 1, {{StaffNote::of(note.at(0).toLatin1(), note.at(1).digitValue()), kHalf}, {n('C', 5), kHalf}});
        const StaffLayout layout = laidOut(line);
        const SightGlyph g = LayOutSightNotation(layout, line).glyphs.front();
        QVERIFY(g.stem);
        QCOMPARE(g.stemUp, up);
        QCOMPARE(g.head, SightGlyph::Head::Half);
        const double middle = layout.lineY(Clef::Treble, 2);
        const double length = std::abs(g.stemLine.y2() - g.stemLine.y1());
        QVERIFY(length >= kStemSpaces * layout.space() - 0.01);
        // The stem reaches the middle line at least.
        QVERIFY(up ? g.stemLine.y2() <= middle + 0.01 : g.stemLine.y2() >= middle - 0.01);
    }

    void headsRestsDotsAndTheTimeSignature()
    {
        const SightLine line = fourFour();
        const StaffLayout layout = laidOut(line);
        const SightNotation notation = LayOutSightNotation(layout, line);
        const double sp = layout.space();
        QCOMPARE(notation.glyphs.size(), line.events.size());
        for (std::size_t i = 1; i < notation.glyphs.size(); ++i)
            QVERIFY(notation.glyphs[i].centre.x() > notation.glyphs[i - 1].centre.x());
        // The dotted half on C4's ledger line: a half head, its dot in the space above.
        const SightGlyph &dotted = notation.glyphs[7];
        QCOMPARE(dotted.head, SightGlyph::Head::Half);
        QVERIFY(dotted.dot && dotted.dotCentre.x() > dotted.centre.x());
        QCOMPARE(dotted.dotCentre.y(), dotted.centre.y() - sp / 2);
        // Rests: an eighth and a quarter, across the middle line.
        for (int i : {6, 8}) {
            QVERIFY(notation.glyphs[std::size_t(i)].rest);
            QCOMPARE(notation.glyphs[std::size_t(i)].centre.y(), layout.lineY(Clef::Treble, 2));
            QVERIFY(!notation.glyphs[std::size_t(i)].stem);
        }
        // One bar line, between the bars; the double bar at the staff's end.
        QCOMPARE(layout.barLineXs().size(), 1);
        QVERIFY(layout.barLineXs()[0] > notation.glyphs[6].centre.x() &&
                layout.barLineXs()[0] < notation.glyphs[7].centre.x());
        QCOMPARE(notation.finalBarX, layout.staffRight());
        // The time signature between the key signature and the first note.
        QCOMPARE(notation.time.size(), std::size_t(1));
        const double x = notation.time[0].upper.x();
        QVERIFY(x > layout.signatureRight() + sp && x < notation.glyphs[0].centre.x() - 1.5 * sp);
        QVERIFY(notation.time[0].upper.y() < notation.time[0].lower.y());
    }
};

QTEST_GUILESS_MAIN(SightNotationTest)
#include "test_sight_notation.moc"
