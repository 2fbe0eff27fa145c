// SPDX-License-Identifier: GPL-3.0-or-later
// A line of 视奏练习 kept whole in the staff panel: every head, stem, beam,
// ledger line, sign, mark and name of it inside the panel, for lines that
// reach far above and below the staves, and an ordinary line left where the
// run put its staff.

#include "practice/sightnotation.h"
#include "scores/scorefile.h"
#include "scores/scorelines.h"

#include <QtTest>

Q_DECLARE_METATYPE(ScoreLine)

namespace
{

constexpr double kPanelWidth = 900;

struct Fitted {
    StaffLayout layout;
    SightNotation notation;
    double preparedBottomY = 0;
    double preparedSpace = 0;
};

// As 视奏练习 shows a line: a staff with room for the line's heads, then
// the line placed to fit with its names.
Fitted Fit(const ScoreLine &l)
{
    Fitted f;
    f.layout.prepare(ScoreLineStaff(l));
    f.layout.setWidth(kPanelWidth);
    f.preparedBottomY = f.layout.topStaffBottomY();
    f.preparedSpace = f.layout.space();
    Question context;
    context.clef = l.clef;
    context.grandStaff = l.grandStaff;
    context.key = l.line.key;
    f.notation = FitSightLine(f.layout, l.line, context, true);
    return f;
}

// A line of quarters, each note on the staff given (none: a single staff).
ScoreLine Quarters(std::vector<std::pair<StaffNote, std::optional<Clef>>> notes, bool grand)
{
    ScoreLine l;
    l.grandStaff = grand;
    l.line.time = {4, 4};
    l.line.bars = int(notes.size() + 3) / 4;
    int at = 0;
    for (const auto &[note, staff] : notes) {
        SightEvent e = SightEvent::of(note, at, 4);
        e.staff = staff;
        l.line.events.push_back(e);
        at += 4;
    }
    while (at % 16 != 0) {
        l.line.events.push_back(SightEvent::of(std::nullopt, at, 4));
        at += 4;
    }
    return l;
}

StaffNote N(char letter, int octave)
{
    return StaffNote::of(letter, octave);
}

} // namespace

class LineFitTest : public QObject
{
    Q_OBJECT
  private slots:
    void everyGlyphStaysInThePanel_data()
    {
        QTest::addColumn<ScoreLine>("line");
        const auto T = Clef::Treble, B = Clef::Bass;
        QTest::newRow("treble: C6 over four ledger lines, A3 under two")
            << Quarters({{N('C', 6), T}, {N('A', 3), T}, {N('B', 5), T}, {N('B', 3), T}}, false);
        QTest::newRow("treble: only high, stems down to the middle line")
            << Quarters({{N('E', 6), T}, {N('D', 6), T}, {N('C', 6), T}, {N('A', 5), T}}, false);
        QTest::newRow("treble: only low, names under ledger lines")
            << Quarters({{N('F', 3), T}, {N('G', 3), T}, {N('A', 3), T}, {N('C', 4), T}}, false);
        QTest::newRow("grand staff: A5 up top, E2 at the bottom")
            << Quarters({{N('A', 5), T}, {N('E', 2), B}, {N('G', 5), T}, {N('F', 2), B}}, true);
        QTest::newRow("grand staff: C7 and C1, drawn smaller")
            << Quarters({{N('C', 7), T}, {N('C', 1), B}, {N('A', 6), T}, {N('D', 1), B}}, true);
        const ScoreLoad load = LoadScoreFile(QStringLiteral(QV_SCORE_PIECES "/duet.musicxml"));
        QVERIFY2(load.score, qPrintable(load.error));
        for (std::size_t p = 0; p < load.score->parts.size(); ++p)
            for (const ScoreLine &l : ScoreLines(load.score->parts[p], {}))
                QTest::addRow("duet: part %d, line at bar %s", int(p), qPrintable(l.line.firstBar)) << l;
    }

    void everyGlyphStaysInThePanel()
    {
        QFETCH(ScoreLine, line);
        const Fitted f = Fit(line);
        const QRectF panel(0, 0, kPanelWidth, StaffLayout::kHeight);
        const std::vector<QRectF> ink = SightInk(f.layout, f.notation, line.line, true);
        QVERIFY(ink.size() > line.line.events.size());
        for (const QRectF &r : ink)
            QVERIFY2(panel.contains(r), qPrintable(QStringLiteral("ink at (%1, %2)-(%3, %4), space %5")
                                                       .arg(r.left())
                                                       .arg(r.top())
                                                       .arg(r.right())
                                                       .arg(r.bottom())
                                                       .arg(f.layout.space())));
        // Drawn smaller only when moving the staves is not enough.
        QVERIFY(f.layout.space() <= f.preparedSpace);
    }

    // Notes struck together are named under one another, the highest on
    // top, each name once, every name clear of the others and in the panel.
    void namesOfNotesStruckTogetherStack_data()
    {
        QTest::addColumn<ScoreLine>("line");
        QTest::addColumn<QStringList>("first"); // the first column's names, top down
        const auto T = Clef::Treble, B = Clef::Bass;
        QTest::newRow("one note") << Quarters({{N('E', 4), T}, {N('F', 4), T}, {N('G', 4), T}, {N('A', 4), T}}, false)
                                  << QStringList{"E4"};
        ScoreLine chord = Quarters({{N('C', 4), T}, {N('F', 4), T}, {N('G', 4), T}, {N('A', 4), T}}, false);
        chord.line.events[0].more = {N('E', 4), N('G', 4)};
        QTest::newRow("a chord of three") << chord << QStringList{"G4", "E4", "C4"};
        ScoreLine hands = Quarters({{N('C', 5), T}, {N('F', 4), T}, {N('G', 4), T}, {N('A', 4), T}}, true);
        SightEvent left = SightEvent::of(N('C', 3), 0, 4);
        left.staff = B;
        hands.line.events.insert(hands.line.events.begin() + 1, left);
        QTest::newRow("two hands") << hands << QStringList{"C5", "C3"};
        ScoreLine unison = Quarters({{N('G', 4), T}, {N('F', 4), T}, {N('G', 4), T}, {N('A', 4), T}}, false);
        SightEvent second = SightEvent::of(N('G', 4), 0, 4);
        second.voice = 2;
        unison.line.events.insert(unison.line.events.begin() + 1, second);
        QTest::newRow("a unison of two voices: one name") << unison << QStringList{"G4"};
        ScoreLine low = Quarters({{N('C', 4), T}, {N('F', 4), T}, {N('G', 4), T}, {N('A', 4), T}}, false);
        low.line.events[0].note = N('G', 3);
        low.line.events[0].more = {N('B', 3), N('D', 4), N('F', 4)};
        QTest::newRow("four under a ledger line, the staff moved up") << low << QStringList{"F4", "D4", "B3", "G3"};
    }
    void namesOfNotesStruckTogetherStack()
    {
        QFETCH(ScoreLine, line);
        QFETCH(QStringList, first);
        const Fitted f = Fit(line);
        const std::vector<SightName> names = SightNames(f.layout, f.notation, line.line);
        QStringList found;
        const QRectF panel(0, 0, kPanelWidth, StaffLayout::kHeight);
        for (const SightName &n : names) {
            if (f.notation.glyphs[std::size_t(n.event)].column == 0)
                found << n.note.name();
            QVERIFY(panel.contains(n.box));
            for (const SightName &m : names)
                QVERIFY(&m == &n || !m.box.intersects(n.box));
        }
        QCOMPARE(found, first);
    }

    // A line within the middle of the staff keeps the staff where the run
    // put it, at its size; one just reaching over moves, at its size.
    void aLineThatFitsStaysWhereItWas_data()
    {
        QTest::addColumn<ScoreLine>("line");
        QTest::addColumn<bool>("moves");
        const auto T = Clef::Treble;
        QTest::newRow("E4 to F5") << Quarters({{N('E', 4), T}, {N('G', 4), T}, {N('B', 4), T}, {N('F', 5), T}}, false)
                                  << false;
        QTest::newRow("C4 to A5, names under the ledger line")
            << Quarters({{N('C', 4), T}, {N('E', 4), T}, {N('A', 5), T}, {N('G', 5), T}}, false) << false;
        QTest::newRow("C6 to E6: stems down past the top, moved down")
            << Quarters({{N('E', 6), T}, {N('D', 6), T}, {N('C', 6), T}}, false) << true;
    }

    void aLineThatFitsStaysWhereItWas()
    {
        QFETCH(ScoreLine, line);
        QFETCH(bool, moves);
        const Fitted f = Fit(line);
        QCOMPARE(f.layout.space(), f.preparedSpace);
        QCOMPARE(f.layout.topStaffBottomY() != f.preparedBottomY, moves);
    }
};

QTEST_GUILESS_MAIN(LineFitTest)
#include "test_line_fit.moc"
