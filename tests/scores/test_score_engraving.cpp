// SPDX-License-Identifier: GPL-3.0-or-later
// Lines of a score as they are engraved, read from the layout: values with
// their flags and beams, signs in their own room, ties at the written step,
// what the file hides left out, two voices apart; and every line of the test
// pieces keeps the rules EngravingFaults checks.

#include "practice/engravingcheck.h"
#include "practice/glyphmetrics.h"
#include "practice/sightnotation.h"
#include "practice/sightsession.h"
#include "scores/musicxml.h"
#include "scores/scorefile.h"
#include "scores/scorelines.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QtTest>

namespace
{

Score Read(const QString &measures, const QString &attributes = QStringLiteral("<divisions>8</divisions>"))
{
    const QByteArray xml =
        QStringLiteral("<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
                       "<measure number=\"1\"><attributes>%1</attributes>%2</measure></part></score-partwise>")
            .arg(attributes, measures)
            .toUtf8();
    const ScoreLoad load = ReadMusicXml(xml, QStringLiteral("t"));
    if (!load.score)
        qFatal("%s", qPrintable(load.error));
    return *load.score;
}

// A note of `duration` divisions (8 to the quarter) written as `type`.
QString N(const char *step, int octave, int duration, const char *type, const char *extra = "")
{
    return QStringLiteral("<note><pitch><step>%1</step><octave>%2</octave></pitch><duration>%3</duration>"
                          "<type>%4</type>%5</note>")
        .arg(QLatin1String(step))
        .arg(octave)
        .arg(duration)
        .arg(QLatin1String(type), QLatin1String(extra));
}

// A quarter note of a chord (after its first note) with its written sign.
QString Q(const char *step, int octave, int alter, const QString &accidental, bool chord)
{
    return QStringLiteral("<note>%1<pitch><step>%2</step>%3<octave>%4</octave></pitch><duration>8</duration>"
                          "<type>quarter</type>%5</note>")
        .arg(chord ? QStringLiteral("<chord/>") : QString(), QLatin1String(step),
             alter ? QStringLiteral("<alter>%1</alter>").arg(alter) : QString())
        .arg(octave)
        .arg(accidental.isEmpty() ? QString() : QStringLiteral("<accidental%1</accidental>").arg(accidental));
}

QString Bar(int number)
{
    return QStringLiteral("</measure><measure number=\"%1\">").arg(number);
}

// A line laid out as 视奏练习 shows it.
using Laid = LaidOutLine;
Laid LayOut(const ScoreLine &l)
{
    return LayOutScoreLine(l);
}

// What we read and lay out of a piece, one line of text per event: the
// line's first bar, then per event its time, value and dots, heads, voice,
// staff, ties and what the layout gives it (flags or beams, stem). A change
// that alters how a piece is read or engraved shows in review.
QString Dump(const Score &score)
{
    QString out;
    QTextStream s(&out);
    for (std::size_t p = 0; p < score.parts.size(); ++p) {
        const ScorePart &part = score.parts[p];
        for (const ScoreLine &l : ScoreLines(part, {})) {
            const LaidOutLine laid = LayOutScoreLine(l);
            s << "part " << p << " line at bar " << l.line.firstBar << " (" << l.line.time.text() << ", " << l.line.bars
              << " bars)\n";
            for (const SightGlyph &g : laid.notation.glyphs) {
                const SightEvent &e = l.line.events[std::size_t(g.event)];
                QStringList heads;
                for (const StaffNote &h : e.heads())
                    heads << h.name();
                s << "  " << QString::number(e.soundStart(), 'f', 2) << " 1/" << g.value << QString(g.dots, u'.') << " "
                  << (g.rest ? QStringLiteral("rest") : heads.join(u'+')) << " v" << e.voice
                  << (g.staff == Clef::Bass ? " bass" : " treble") << (g.small ? " grace" : "")
                  << (g.slash ? " slash" : "") << (e.tiedToNext ? " tie>" : "") << (e.continuesTie ? " >held" : "")
                  << (g.beam >= 0 ? QStringLiteral(" beam%1").arg(g.beam) : QString())
                  << (g.flags ? QStringLiteral(" flags%1").arg(g.flags) : QString())
                  << (g.stem ? (g.stemUp ? " up" : " down") : "") << "\n";
            }
        }
    }
    return out;
}

} // namespace

class TestScoreEngraving : public QObject
{
    Q_OBJECT
  private slots:
    // One note of each value in a bar of its own length (4/4 at 128
    // divisions to the quarter): the flags a lone note carries.
    void flagsByValue_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("flags");
        QTest::newRow("quarter") << "quarter" << 128 << 0;
        QTest::newRow("eighth") << "eighth" << 64 << 1;
        QTest::newRow("16th") << "16th" << 32 << 2;
        QTest::newRow("32nd") << "32nd" << 16 << 3;
        QTest::newRow("64th") << "64th" << 8 << 4;
        QTest::newRow("128th") << "128th" << 4 << 5;
    }
    void flagsByValue()
    {
        QFETCH(QString, type);
        QFETCH(int, duration);
        QFETCH(int, flags);
        const QString note = N("A", 4, duration, type.toLatin1().constData());
        const QString rest = QStringLiteral("<note><rest/><duration>%1</duration></note>").arg(512 - duration);
        const Score score = Read(note + rest, QStringLiteral("<divisions>128</divisions>"));
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        const Laid laid = LayOut(lines[0]);
        const SightGlyph &g = laid.notation.glyphs[0];
        QCOMPARE(g.flags, flags);
        QCOMPARE(g.levels, flags);
        QVERIFY(g.beam < 0);
        QCOMPARE(EngravingFaults(laid.layout, lines[0].line, laid.notation), QStringList());
        // The stem grows for three flags and more, so they keep clear of the head.
        QCOMPARE(std::abs(g.stemLine.dy()) > kStemSpaces * laid.layout.space() + 0.01, flags >= 3);
    }

    // Beamed groups of one beat: the inner beams per level, partial beams
    // pointing to the note they are grouped with.
    void beamsByLevel_data()
    {
        QTest::addColumn<QString>("beat");       // one beat of notes, 8 divisions to the quarter
        QTest::addColumn<QList<int>>("parts");   // per inner beam: its level
        QTest::addColumn<QList<int>>("partial"); // per inner beam: -1 left stub, +1 right stub, 0 full
        const QString e = N("C", 5, 4, "eighth"), s = N("C", 5, 2, "16th"), t = N("C", 5, 1, "32nd");
        const QString de = N("C", 5, 6, "eighth", "<dot/>");
        QTest::newRow("two eighths: one beam") << e + e << QList<int>{} << QList<int>{};
        QTest::newRow("four 16ths: two beams") << s + s + s + s << QList<int>{2} << QList<int>{0};
        QTest::newRow("dotted eighth, 16th: stub left") << de + s << QList<int>{2} << QList<int>{-1};
        QTest::newRow("16th, dotted eighth: stub right") << s + de << QList<int>{2} << QList<int>{1};
        QTest::newRow("eighth, two 16ths") << e + s + s << QList<int>{2} << QList<int>{0};
        QTest::newRow("eight 32nds: three beams")
            << t + t + t + t + t + t + t + t << QList<int>{2, 3} << QList<int>{0, 0};
        QTest::newRow("16th, two 32nds, eighth") << s + t + t + e << QList<int>{2, 3} << QList<int>{0, 0};
    }
    void beamsByLevel()
    {
        QFETCH(QString, beat);
        QFETCH(QList<int>, parts);
        QFETCH(QList<int>, partial);
        const QString rest = QStringLiteral("<note><rest/><duration>24</duration></note>");
        const Score score = Read(beat + rest);
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        const Laid laid = LayOut(lines[0]);
        QCOMPARE(laid.notation.beams.size(), std::size_t(1));
        const SightBeam &b = laid.notation.beams[0];
        QList<int> levels, stubs;
        const double sp = laid.layout.space();
        for (const SightBeam::Part &p : b.parts) {
            levels << p.level;
            const bool stub = p.line.dx() <= kPartialBeam * sp + 0.01;
            const double firstStem = laid.notation.glyphs[std::size_t(b.first)].stemLine.x1();
            stubs << (!stub ? 0 : (std::abs(p.line.x1() - firstStem) < 0.01 ? 1 : -1));
        }
        // "16th, two 32nds": the 32nd beam spans the two 32nds only.
        QCOMPARE(levels, parts);
        QCOMPARE(stubs, partial);
        QCOMPARE(EngravingFaults(laid.layout, lines[0].line, laid.notation), QStringList());
    }

    // A dense bar of 16ths with a sign on every note but the first, and a
    // bar line after a lone flagged 16th: every sign stands in its own room,
    // right of the column before, and no flag touches the bar line.
    void signsHaveTheirOwnRoom_data()
    {
        QTest::addColumn<int>("bars");
        QTest::newRow("one bar") << 1;
        QTest::newRow("four bars") << 4;
    }
    void signsHaveTheirOwnRoom()
    {
        QFETCH(int, bars);
        QString music;
        const char *steps[] = {"A", "B", "C", "B", "A", "G", "F", "E"};
        for (int b = 0; b < bars; ++b) {
            if (b > 0)
                music += Bar(b + 1);
            for (int i = 0; i < 14; ++i) {
                const char *sign =
                    i == 0 ? "" : (i % 2 ? "<accidental>natural</accidental>" : "<accidental>flat</accidental>");
                music += N(steps[i % 8], i % 8 == 2 ? 5 : 4, 2, "16th", sign);
            }
            music +=
                N("A", 4, 2, "16th") + QStringLiteral("<note><rest/><duration>2</duration><type>16th</type></note>");
        }
        const Score score = Read(music, QStringLiteral("<divisions>8</divisions><key><fifths>-3</fifths></key>"));
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        for (const ScoreLine &l : lines) {
            const Laid laid = LayOut(l);
            const QStringList faults = EngravingFaults(laid.layout, l.line, laid.notation);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
            // Each sign stands between its own head and the head before.
            const QList<StaffLayout::DrawnNote> drawn = laid.layout.drawnNotes();
            for (int i = 1; i < drawn.size(); ++i)
                if (drawn[i].sign != Sign::None)
                    QVERIFY(drawn[i].signCentre.x() > drawn[i - 1].head.x() &&
                            drawn[i].signCentre.x() < drawn[i].head.x());
        }
        // A crowded line holds fewer bars: four bars of 16ths with signs do not fit in one.
        QCOMPARE(lines.size() > 1, bars == 4);
    }

    // A C♭5 tied over the bar line: the held end is written where the
    // note is, on C's step, and struck once.
    void aTiedNoteContinuesAtItsWrittenStep()
    {
        const QString cflat = QStringLiteral("<note><pitch><step>C</step><alter>-1</alter><octave>5</octave></pitch>"
                                             "<duration>16</duration><type>half</type>%1%2</note>");
        const Score score = Read(
            N("B", 4, 16, "half", "<accidental>flat</accidental>") +
                cflat.arg(QStringLiteral("<accidental>flat</accidental>"), QStringLiteral("<tie type=\"start\"/>")) +
                Bar(2) + cflat.arg(QString(), QStringLiteral("<tie type=\"stop\"/>")) + N("B", 4, 16, "half"),
            QStringLiteral("<divisions>8</divisions>"));
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        const SightLine &line = lines[0].line;
        const Laid laid = LayOut(lines[0]);
        const std::vector<SightGlyph> &g = laid.notation.glyphs;
        QCOMPARE(g.size(), std::size_t(4));
        QVERIFY(line.events[1].tiedToNext && line.events[2].continuesTie);
        QCOMPARE(g[2].centre.y(), g[1].centre.y());
        QCOMPARE(g[2].centre.y(), laid.layout.yOf(Clef::Treble, StaffPosition(StaffNote::of('C', 5), Clef::Treble)));
        QCOMPARE(g[1].tieTo, 2);
        QCOMPARE(SightSession(line, SightMode::Follow, 60).notes().size(), std::size_t(3));
        QCOMPARE(EngravingFaults(laid.layout, line, laid.notation), QStringList());
    }

    // A tie over the line's break hangs over the first line's end and comes
    // into the second line's first note, struck once; a tie the file starts
    // without an end draws no arc and the next note is struck again.
    void tiesOverALineBreak_data()
    {
        QTest::addColumn<QString>("stop"); // what the fifth bar's first note says
        QTest::addColumn<bool>("arcs");
        QTest::addColumn<int>("struck");
        QTest::newRow("ended on the next line") << "<tie type=\"stop\"/>" << true << 19;
        QTest::newRow("never ended") << "" << false << 20;
    }
    void tiesOverALineBreak()
    {
        QFETCH(QString, stop);
        QFETCH(bool, arcs);
        QFETCH(int, struck);
        const QString quarters = N("C", 5, 8, "quarter") + N("D", 5, 8, "quarter") + N("E", 5, 8, "quarter");
        QString music;
        for (int bar = 1; bar <= 4; ++bar)
            music += (bar > 1 ? Bar(bar) : QString()) + quarters +
                     N("F", 5, 8, "quarter", bar == 4 ? "<tie type=\"start\"/>" : "");
        music += Bar(5) + N("F", 5, 8, "quarter", stop.toLatin1().constData()) + quarters;
        const Score score = Read(music);
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        QCOMPARE(lines.size(), std::size_t(2));
        QCOMPARE(lines[0].lastBar, 3);
        const Laid first = LayOut(lines[0]), second = LayOut(lines[1]);
        QCOMPARE(first.notation.glyphs.back().tieOut, arcs);
        QCOMPARE(second.notation.glyphs.front().tieIn, arcs);
        int count = 0;
        for (const ScoreLine &l : lines)
            count += int(SightSession(l.line, SightMode::Follow, 60).notes().size());
        QCOMPARE(count, struck);
    }

    // Notes and rests the file does not print, and cue notes (another
    // part's), take their time but are neither written nor asked.
    void whatTheFileHidesIsNotWrittenNorAsked_data()
    {
        QTest::addColumn<QString>("hidden");
        QTest::newRow("a note, print-object=\"no\"")
            << "<note print-object=\"no\"><pitch><step>D</step><octave>5</octave></pitch><duration>8</duration>"
               "<type>quarter</type></note>";
        QTest::newRow("a rest, print-object=\"no\"")
            << "<note print-object=\"no\"><rest/><duration>8</duration></note>";
        QTest::newRow("a cue note") << "<note><cue/><pitch><step>D</step><octave>5</octave></pitch>"
                                       "<duration>8</duration><type>quarter</type></note>";
    }
    void whatTheFileHidesIsNotWrittenNorAsked()
    {
        QFETCH(QString, hidden);
        const Score score = Read(N("C", 5, 8, "quarter") + hidden + N("E", 5, 8, "quarter") + N("F", 5, 8, "quarter"));
        QCOMPARE(score.parts[0].struckNotes(), 3);
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        const SightLine &line = lines[0].line;
        QCOMPARE(line.events.size(), std::size_t(3));
        QCOMPARE(line.events[1].note, std::optional<StaffNote>(StaffNote::of('E', 5)));
        QCOMPARE(line.events[1].start, 8); // in its own time, after what is hidden
        QCOMPARE(SightSession(line, SightMode::Follow, 60).notes().size(), std::size_t(3));
    }

    // Two voices on one staff: notes starting together keep their own
    // values and stems (up for the first voice, down for the second), the
    // second voice's whole-bar rest stands low in its own bar.
    void twoVoicesKeepTheirOwnStemsAndValues()
    {
        const QString voice1 = N("E", 5, 16, "half", "<voice>1</voice>") + N("D", 5, 8, "quarter", "<voice>1</voice>") +
                               N("C", 5, 8, "quarter", "<voice>1</voice>");
        const QString voice2 = N("C", 5, 8, "quarter", "<voice>2</voice>") +
                               N("B", 4, 8, "quarter", "<voice>2</voice>") + N("A", 4, 16, "half", "<voice>2</voice>");
        const QString backup = QStringLiteral("<backup><duration>32</duration></backup>");
        const QString bar2 =
            N("G", 4, 32, "whole", "<voice>1</voice>") + backup +
            QStringLiteral("<note><rest measure=\"yes\"/><duration>32</duration><voice>2</voice></note>");
        const Score score = Read(voice1 + backup + voice2 + Bar(2) + bar2);
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        const SightLine &line = lines[0].line;
        const Laid laid = LayOut(lines[0]);
        const std::vector<SightGlyph> &g = laid.notation.glyphs;
        // E5 half and C5 quarter start together: two events, one column.
        QCOMPARE(line.events.size(), std::size_t(8));
        QCOMPARE(line.events[0].note, std::optional<StaffNote>(StaffNote::of('E', 5)));
        QCOMPARE(line.events[1].note, std::optional<StaffNote>(StaffNote::of('C', 5)));
        QCOMPARE(g[0].column, g[1].column);
        QCOMPARE(g[0].head, SightGlyph::Head::Half);
        QCOMPARE(g[1].head, SightGlyph::Head::Filled);
        for (const SightGlyph &x : g)
            if (x.stem)
                QCOMPARE(x.stemUp, x.voice == 1);
        // The run strikes E5 and C5 together.
        QCOMPARE(SightSession(line, SightMode::Follow, 60).notes().size(), std::size_t(5));
        // Bar 2: the whole note, and voice 2's whole-bar rest below the middle.
        const SightGlyph &rest = g[7];
        QVERIFY(rest.rest);
        QCOMPARE(rest.voice, 2);
        QVERIFY(rest.centre.y() > laid.layout.lineY(Clef::Treble, 2));
        QCOMPARE(EngravingFaults(laid.layout, line, laid.notation), QStringList());
    }

    // A whole-bar rest is a whole rest in the middle of its bar in any
    // time signature; a rest the file writes as a dotted half stays one.
    void wholeBarRestsStandInTheMiddle_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<int>("ticks"); // as painted: 16 a whole rest
        QTest::addColumn<bool>("centred");
        const QString t34 = QStringLiteral("<time><beats>3</beats><beat-type>4</beat-type></time>");
        const QString t68 = QStringLiteral("<time><beats>6</beats><beat-type>8</beat-type></time>");
        QTest::newRow("3/4, measure=\"yes\"") << t34 << "<rest measure=\"yes\"/><duration>24</duration>" << 16 << true;
        QTest::newRow("6/8, measure=\"yes\"") << t68 << "<rest measure=\"yes\"/><duration>24</duration>" << 16 << true;
        QTest::newRow("3/4, a bar-long rest without a value") << t34 << "<rest/><duration>24</duration>" << 16 << true;
        QTest::newRow("3/4, a dotted half rest")
            << t34 << "<rest/><duration>24</duration><type>half</type><dot/>" << 12 << false;
    }
    void wholeBarRestsStandInTheMiddle()
    {
        QFETCH(QString, time);
        QFETCH(QString, rest);
        QFETCH(int, ticks);
        QFETCH(bool, centred);
        const QString full = time.contains(u'8')
                                 ? N("C", 5, 12, "quarter", "<dot/>") + N("D", 5, 12, "quarter", "<dot/>")
                                 : N("C", 5, 8, "quarter") + N("D", 5, 8, "quarter") + N("E", 5, 8, "quarter");
        const Score score = Read(full + Bar(2) + QStringLiteral("<note>%1</note>").arg(rest) + Bar(3) + full,
                                 QStringLiteral("<divisions>8</divisions>") + time);
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        const Laid laid = LayOut(lines[0]);
        const auto g = std::find_if(laid.notation.glyphs.begin(), laid.notation.glyphs.end(),
                                    [](const SightGlyph &x) { return x.rest; });
        QVERIFY(g != laid.notation.glyphs.end());
        QCOMPARE(g->ticks, ticks);
        QCOMPARE(g->dot, !centred);
        const QList<double> bars = laid.layout.barLineXs();
        QCOMPARE(bars.size(), 2);
        if (centred)
            QCOMPARE(g->centre.x(), (bars[0] + bars[1]) / 2);
        QCOMPARE(EngravingFaults(laid.layout, lines[0].line, laid.notation), QStringList());
    }

    // A chord's signs stacked as Gould gives them: the highest nearest the
    // heads, then the lowest, inwards; each in the first column where it
    // clears the others, a sixth or more apart sharing one. Per note from
    // the top: its sign column (0 nearest the heads).
    void chordSignsStack_data()
    {
        QTest::addColumn<QString>("chord"); // step, octave and alter per note, lowest first
        QTest::addColumn<QList<int>>("columns");
        QTest::newRow("a sixth apart: one column") << "C4+1 A4+1" << QList<int>{0, 0};
        QTest::newRow("a fifth apart: two columns") << "C4+1 G4+1" << QList<int>{0, 1};
        QTest::newRow("thirds: top, bottom, then the middle") << "D4+1 F4+1 A4+1" << QList<int>{0, 2, 1};
        QTest::newRow("four signs") << "C4+1 E4+1 G4+1 B4+1" << QList<int>{0, 1, 2, 0};
        QTest::newRow("four flats a second and more apart") << "D4-1 E4-1 A4-1 B4-1" << QList<int>{0, 1, 2, 0};
    }
    void chordSignsStack()
    {
        QFETCH(QString, chord);
        QFETCH(QList<int>, columns);
        QString notes;
        bool first = true;
        for (const QString &n : chord.split(u' ')) {
            const int alter = n.mid(2).toInt();
            notes += Q(qPrintable(n.left(1)), n.mid(1, 1).toInt(), alter, alter > 0 ? ">sharp" : ">flat", !first);
            first = false;
        }
        const Score score = Read(notes + N("C", 5, 24, "half", "<dot/>"));
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        const Laid laid = LayOut(lines[0]);
        QList<StaffLayout::DrawnNote> signed_;
        for (const StaffLayout::DrawnNote &d : laid.layout.drawnNotes())
            if (d.column == 0 && d.sign != Sign::None)
                signed_.prepend(d); // top first
        QCOMPARE(signed_.size(), columns.size());
        const double head = signed_.front().head.x(), sp = laid.layout.space();
        QList<int> found;
        std::vector<double> xs; // each sign column's centre, nearest first
        for (const StaffLayout::DrawnNote &d : signed_) {
            auto at =
                std::find_if(xs.begin(), xs.end(), [&](double x) { return std::abs(x - d.signCentre.x()) < 0.01; });
            if (at == xs.end())
                xs.push_back(d.signCentre.x()), at = xs.end() - 1;
            found << int(at - xs.begin());
        }
        // Number the columns from the heads out.
        std::vector<double> sorted = xs;
        std::sort(sorted.rbegin(), sorted.rend());
        for (int &c : found)
            c = int(std::find(sorted.begin(), sorted.end(), xs[std::size_t(c)]) - sorted.begin());
        QCOMPARE(found, columns);
        // No two signs' ink meet unless they share a column a sixth apart.
        for (const StaffLayout::DrawnNote &a : signed_)
            for (const StaffLayout::DrawnNote &b : signed_)
                if (&a != &b && a.signCentre.x() != b.signCentre.x())
                    QVERIFY(!StaffLayout::SignInk(a.sign, a.signCentre, sp)
                                 .intersects(StaffLayout::SignInk(b.sign, b.signCentre, sp)));
        QVERIFY(head - signed_.front().signCentre.x() > 1.0 * sp);
        QCOMPARE(EngravingFaults(laid.layout, lines[0].line, laid.notation), QStringList());
    }

    // What the file writes of a sign: a double sharp or flat as such, a
    // courtesy sign in parentheses (parentheses="yes", or cautionary="yes"
    // unless parentheses="no"), each in its own room left of its head.
    void signsAsTheFileWritesThem_data()
    {
        QTest::addColumn<int>("alter");
        QTest::addColumn<QString>("accidental");
        QTest::addColumn<int>("sign");
        QTest::addColumn<bool>("parenthesised");
        QTest::newRow("sharp") << 1 << ">sharp" << int(Sign::Sharp) << false;
        QTest::newRow("double sharp") << 2 << ">double-sharp" << int(Sign::DoubleSharp) << false;
        QTest::newRow("double flat") << -2 << ">flat-flat" << int(Sign::DoubleFlat) << false;
        QTest::newRow("parentheses=yes") << 0 << " parentheses=\"yes\">natural" << int(Sign::Natural) << true;
        QTest::newRow("cautionary=yes") << 1 << " cautionary=\"yes\">sharp" << int(Sign::Sharp) << true;
        QTest::newRow("cautionary, parentheses=no")
            << 1 << " cautionary=\"yes\" parentheses=\"no\">sharp" << int(Sign::Sharp) << false;
        QTest::newRow("double flat in parentheses")
            << -2 << " parentheses=\"yes\">flat-flat" << int(Sign::DoubleFlat) << true;
    }
    void signsAsTheFileWritesThem()
    {
        QFETCH(int, alter);
        QFETCH(QString, accidental);
        QFETCH(int, sign);
        QFETCH(bool, parenthesised);
        // Quarters close together, the signed one in the middle.
        const Score score = Read(N("G", 4, 8, "quarter") + Q("A", 4, alter, accidental, false) +
                                 N("B", 4, 8, "quarter") + N("C", 5, 8, "quarter"));
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        const Laid laid = LayOut(lines[0]);
        const QList<StaffLayout::DrawnNote> drawn = laid.layout.drawnNotes();
        QCOMPARE(drawn.size(), 4);
        const StaffLayout::DrawnNote &d = drawn[1];
        QCOMPARE(int(d.sign), sign);
        QCOMPARE(d.parenthesised, parenthesised);
        const double sp = laid.layout.space();
        const QRectF ink = StaffLayout::AccidentalInk(d.sign, d.parenthesised, d.signCentre, sp);
        QVERIFY(ink.right() < d.head.x() - 0.62 * sp);
        QVERIFY(ink.left() > drawn[0].head.x() + 0.62 * sp);
        QCOMPARE(EngravingFaults(laid.layout, lines[0].line, laid.notation), QStringList());
    }

    // Beams as the file groups them, in any time signature and over a rest
    // inside them; a file that writes none is beamed by the beat. Each row
    // a bar of eighths ("b" begin, "c" continue, "e" end, "-" none, "r" an
    // eighth rest) and the notes under each beam.
    void beamsAsTheFileGroupsThem_data()
    {
        QTest::addColumn<int>("beats");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QList<int>>("beams");
        QTest::newRow("5/8 as 3+2") << 5 << 8 << "bcebe" << QList<int>{3, 2};
        QTest::newRow("5/8 as 2+3") << 5 << 8 << "bebce" << QList<int>{2, 3};
        QTest::newRow("7/8 as 2+2+3") << 7 << 8 << "bebebce" << QList<int>{2, 2, 3};
        QTest::newRow("4/4, four and four") << 4 << 4 << "bccebcce" << QList<int>{4, 4};
        QTest::newRow("2/4, over a rest") << 2 << 4 << "brce" << QList<int>{3};
        QTest::newRow("an end without its begin: flags") << 2 << 4 << "eebe" << QList<int>{2};
        QTest::newRow("6/8 without <beam>: by the beat") << 6 << 8 << "------" << QList<int>{3, 3};
        QTest::newRow("5/8 without <beam>: by the beat") << 5 << 8 << "-----" << QList<int>{};
    }
    void beamsAsTheFileGroupsThem()
    {
        QFETCH(int, beats);
        QFETCH(int, unit);
        QFETCH(QString, bar);
        QFETCH(QList<int>, beams);
        QString notes;
        const char *steps[] = {"C", "D", "E", "F", "G", "A", "B", "C"};
        for (int i = 0; i < bar.size(); ++i) {
            const QChar c = bar[i];
            if (c == u'r') {
                notes += QStringLiteral("<note><rest/><duration>4</duration><type>eighth</type></note>");
                continue;
            }
            const QString beam = c == u'b' ? "begin" : c == u'c' ? "continue" : c == u'e' ? "end" : "";
            notes +=
                N(steps[i % 8], 5, 4, "eighth",
                  qPrintable(beam.isEmpty() ? QString() : QStringLiteral("<beam number=\"1\">%1</beam>").arg(beam)));
        }
        const Score score = Read(notes, QStringLiteral("<divisions>8</divisions><time><beats>%1</beats>"
                                                       "<beat-type>%2</beat-type></time>")
                                            .arg(beats)
                                            .arg(unit));
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        const Laid laid = LayOut(lines[0]);
        QList<int> found;
        for (const SightBeam &b : laid.notation.beams)
            found << int(b.members.size());
        QCOMPARE(found, beams);
        QCOMPARE(EngravingFaults(laid.layout, lines[0].line, laid.notation), QStringList());
    }

    // Beamed notes on ledger lines: the beam reaches the middle line, as a
    // lone note's stem does.
    void aLedgerBeamReachesTheMiddleLine_data()
    {
        QTest::addColumn<QString>("low"); // two eighths' steps, octave 3 or 4
        QTest::newRow("A3 B3: under the staff") << "A3B3";
        QTest::newRow("C4 D4: one ledger line") << "C4D4";
        QTest::newRow("E4 F4: on the staff") << "E4F4";
    }
    void aLedgerBeamReachesTheMiddleLine()
    {
        QFETCH(QString, low);
        const QString pair =
            N(qPrintable(low.mid(0, 1)), low.mid(1, 1).toInt(), 4, "eighth", "<beam number=\"1\">begin</beam>") +
            N(qPrintable(low.mid(2, 1)), low.mid(3, 1).toInt(), 4, "eighth", "<beam number=\"1\">end</beam>");
        const Score score = Read(pair + pair + pair + pair);
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        const Laid laid = LayOut(lines[0]);
        QCOMPARE(laid.notation.beams.size(), std::size_t(4));
        const double sp = laid.layout.space();
        for (const SightBeam &b : laid.notation.beams) {
            QVERIFY(b.up);
            QVERIFY(std::max(b.line.y1(), b.line.y2()) <= laid.layout.lineY(Clef::Treble, 2) + 0.01);
            for (int k : b.members) // never shorter than a stem
                QVERIFY(laid.notation.glyphs[std::size_t(k)].stemLine.length() >= kShortestBeamedStem * sp - 0.01);
        }
        QCOMPARE(EngravingFaults(laid.layout, lines[0].line, laid.notation), QStringList());
    }

    // The common-time and cut-time symbols where the file asks for them.
    void timeSymbols_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("symbol");
        QTest::newRow("common") << "<time symbol=\"common\"><beats>4</beats><beat-type>4</beat-type></time>"
                                << int(TimeSymbol::Common);
        QTest::newRow("cut") << "<time symbol=\"cut\"><beats>2</beats><beat-type>2</beat-type></time>"
                             << int(TimeSymbol::Cut);
        QTest::newRow("figures") << "<time><beats>4</beats><beat-type>4</beat-type></time>" << int(TimeSymbol::Figures);
        QTest::newRow("normal: figures") << "<time symbol=\"normal\"><beats>4</beats><beat-type>4</beat-type></time>"
                                         << int(TimeSymbol::Figures);
    }
    void timeSymbols()
    {
        QFETCH(QString, time);
        QFETCH(int, symbol);
        const Score score = Read(N("C", 5, 32, "whole") + Bar(2) + N("D", 5, 32, "whole"),
                                 QStringLiteral("<divisions>8</divisions>") + time);
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        QCOMPARE(lines.size(), std::size_t(1));
        QCOMPARE(int(lines[0].line.timeSymbol), symbol);
    }

    // Rests of every short value are written as their own value (a 32nd
    // rest is not a 16th's), each inside its bar and clear of its
    // neighbours; their ink grows a space a level.
    void restsByWrittenValue_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("duration"); // at 128 divisions to the quarter
        QTest::addColumn<int>("value");
        QTest::newRow("eighth") << "eighth" << 64 << 8;
        QTest::newRow("16th") << "16th" << 32 << 16;
        QTest::newRow("32nd") << "32nd" << 16 << 32;
        QTest::newRow("64th") << "64th" << 8 << 64;
        QTest::newRow("128th") << "128th" << 4 << 128;
    }
    void restsByWrittenValue()
    {
        QFETCH(QString, type);
        QFETCH(int, duration);
        QFETCH(int, value);
        // A bar of the rest and notes of its value filling a quarter, then three quarters.
        QString bar =
            QStringLiteral("<note><rest/><duration>%1</duration><type>%2</type></note>").arg(duration).arg(type);
        for (int filled = duration; filled < 128; filled += duration)
            bar += N("G", 4, duration, qPrintable(type));
        for (int q = 0; q < 3; ++q)
            bar += N("A", 4, 128, "quarter");
        const Score score = Read(bar, QStringLiteral("<divisions>128</divisions>"));
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        QCOMPARE(lines.size(), std::size_t(1));
        const Laid laid = LayOut(lines[0]);
        const SightGlyph &rest = laid.notation.glyphs.front();
        QVERIFY(rest.rest);
        QCOMPARE(rest.value, value);
        const QRectF ink = RestInk(rest.value, rest.centre, laid.layout.space());
        const QRectF longer = RestInk(rest.value / 2, rest.centre, laid.layout.space());
        if (value >= 16) // one hook more than the value before
            QVERIFY(ink.height() > longer.height() + 0.7 * laid.layout.space());
        QVERIFY(ink.right() < laid.layout.columnX(1) - 0.62 * laid.layout.space());
        QCOMPARE(EngravingFaults(laid.layout, lines[0].line, laid.notation), QStringList());
    }

    // Empty bars written as one: the file's <multiple-rest>, or a run of two
    // or more bars of rests in one time and key; a single empty bar keeps
    // its whole-bar rest. Rows: how many of bars 2..7 are empty and what
    // the file says, and the rests then written.
    void multiBarRests_data()
    {
        QTest::addColumn<int>("empty");       // bars 2 .. 1 + empty are rests
        QTest::addColumn<int>("fileSays");    // <multiple-rest> at bar 2; 0: none
        QTest::addColumn<QList<int>>("runs"); // per rest glyph: the bars it stands for (0: one bar)
        QTest::newRow("one empty bar: a whole-bar rest") << 1 << 0 << QList<int>{0};
        QTest::newRow("two empty bars: one multi-bar rest") << 2 << 0 << QList<int>{2};
        QTest::newRow("six empty bars") << 6 << 0 << QList<int>{6};
        QTest::newRow("the file's <multiple-rest>4 of six") << 6 << 4 << QList<int>{4, 2};
        QTest::newRow("the file's <multiple-rest>5 of six, the last alone") << 6 << 5 << QList<int>{5, 0};
    }
    void multiBarRests()
    {
        QFETCH(int, empty);
        QFETCH(int, fileSays);
        QFETCH(QList<int>, runs);
        const QString full =
            N("C", 5, 8, "quarter") + N("D", 5, 8, "quarter") + N("E", 5, 8, "quarter") + N("F", 5, 8, "quarter");
        QString bars = full;
        for (int b = 2; b <= 1 + empty; ++b) {
            bars += Bar(b);
            if (b == 2 && fileSays > 0)
                bars += QStringLiteral("<attributes><measure-style><multiple-rest>%1</multiple-rest></measure-style>"
                                       "</attributes>")
                            .arg(fileSays);
            bars += QStringLiteral("<note><rest measure=\"yes\"/><duration>32</duration></note>");
        }
        bars += Bar(2 + empty) + full;
        const Score score = Read(bars, QStringLiteral("<divisions>8</divisions><time><beats>4</beats>"
                                                      "<beat-type>4</beat-type></time>"));
        QCOMPARE(score.parts[0].measures[1].multipleRest, fileSays);
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        QList<int> found;
        int length = 0;
        for (const ScoreLine &l : lines) {
            const Laid laid = LayOut(l);
            length += l.line.ticks();
            for (const SightGlyph &g : laid.notation.glyphs) {
                if (!g.rest)
                    continue;
                found << g.restBars;
                const SightEvent &e = l.line.events[std::size_t(g.event)];
                QVERIFY(e.wholeBar);
                // Centred between its bar lines, its number over the staff.
                const auto [left, right] = [&] {
                    const QList<double> xs = laid.layout.barLineXs();
                    const int bar = l.line.barOf(e.start);
                    return std::pair{bar > 0 ? xs[bar - 1] : laid.layout.lineLeft(),
                                     bar < xs.size() ? xs[bar] : laid.layout.lineRight()};
                }();
                QVERIFY(std::abs(g.centre.x() - (left + right) / 2) < 0.01);
                if (g.restBars > 1) {
                    QVERIFY(g.restBar.x1() > left && g.restBar.x2() < right);
                    QVERIFY(g.restNumber.y() < laid.layout.lineY(g.staff, 4));
                }
            }
            // One bar line fewer for each bar a multi-bar rest stands for.
            QCOMPARE(EngravingFaults(laid.layout, l.line, laid.notation), QStringList());
        }
        QCOMPARE(found, runs);
        QCOMPARE(length, (2 + empty) * 16); // every bar is still counted through
    }

    // A grace note in its own small column just before its note (at the
    // line's start too), with its own value's flags and its slash, never
    // asked.
    void graceNotesStandBeforeTheirNote_data()
    {
        QTest::addColumn<QString>("before"); // what comes before the grace note in the bar
        QTest::addColumn<QString>("grace");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("slash");
        const QString rest = QStringLiteral("<note><rest/><duration>8</duration></note>");
        QTest::newRow("at the line's start, slashed eighth")
            << QString() << "<grace slash=\"yes\"/>|eighth" << 1 << true;
        QTest::newRow("after a rest, 16th") << rest << "<grace/>|16th" << 2 << false;
        QTest::newRow("after a rest, quarter") << rest << "<grace/>|quarter" << 0 << false;
    }
    void graceNotesStandBeforeTheirNote()
    {
        QFETCH(QString, before);
        QFETCH(QString, grace);
        QFETCH(int, flags);
        QFETCH(bool, slash);
        const QStringList g = grace.split(u'|');
        const QString graceNote = QStringLiteral("<note>%1<pitch><step>A</step><octave>4</octave></pitch>"
                                                 "<type>%2</type></note>")
                                      .arg(g[0], g[1]);
        // The bar filled up after G4.
        const QString rest =
            QStringLiteral("<note><rest/><duration>%1</duration></note>").arg(before.isEmpty() ? 24 : 16);
        const Score score = Read(before + graceNote + N("G", 4, 8, "quarter") + rest);
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        const SightLine &line = lines[0].line;
        const Laid laid = LayOut(lines[0]);
        const auto at =
            std::find_if(line.events.begin(), line.events.end(), [](const SightEvent &e) { return e.grace; });
        QVERIFY(at != line.events.end());
        const int i = int(at - line.events.begin());
        const SightGlyph &small = laid.notation.glyphs[std::size_t(i)];
        const SightGlyph &note = laid.notation.glyphs[std::size_t(i + 1)];
        QCOMPARE(line.events[std::size_t(i + 1)].note, std::optional<StaffNote>(StaffNote::of('G', 4)));
        QCOMPARE(small.column + 1, note.column);
        QVERIFY(small.small && small.centre.x() < note.centre.x());
        QCOMPARE(small.flags, flags);
        QCOMPARE(small.slash, slash);
        QCOMPARE(SightSession(line, SightMode::Follow, 60).notes().size(), std::size_t(1)); // G4 alone is asked
        QCOMPARE(EngravingFaults(laid.layout, line, laid.notation), QStringList());
    }

    // Each piece exported by MuseScore 3 beside a dump of what we read and
    // lay out (QV_WRITE_DUMPS=1 writes them anew).
    void thePiecesMatchTheirDumps_data()
    {
        QTest::addColumn<QString>("piece");
        for (const char *piece : {"etude", "duet", "song", "viola", "tenor", "clefs", "study"})
            QTest::newRow(piece) << QString::fromLatin1(piece);
    }
    void thePiecesMatchTheirDumps()
    {
        QFETCH(QString, piece);
        const QString base = QStringLiteral(QV_SCORE_PIECES "/") + piece;
        const ScoreLoad load = LoadScoreFile(base + QStringLiteral(".musicxml"));
        QVERIFY2(load.score, qPrintable(load.error));
        const QString dump = Dump(*load.score);
        QFile f(base + QStringLiteral(".dump.txt"));
        if (qEnvironmentVariableIsSet("QV_WRITE_DUMPS")) {
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(dump.toUtf8());
            return;
        }
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        const QStringList want = QString::fromUtf8(f.readAll()).split(u'\n');
        const QStringList got = dump.split(u'\n');
        for (int i = 0; i < std::min(want.size(), got.size()); ++i)
            QCOMPARE(got[i], want[i]); // the first line that differs
        QCOMPARE(got.size(), want.size());
    }

    // Two voices a second apart in one column: the lower voice's head
    // stands a head's width right and the two stems meet in one line; a
    // third apart they share the column's place.
    void voicesASecondApartStandSideBySide_data()
    {
        QTest::addColumn<QString>("lower"); // the second voice's step under C5
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("dotted"); // C5 a dotted quarter: its dot after the moved head
        QTest::newRow("C5 over B4: a second") << "B" << true << false;
        QTest::newRow("C5 over C5: a unison") << "C" << true << false;
        QTest::newRow("C5 over A4: a third") << "A" << false << false;
        QTest::newRow("dotted C5 over B4") << "B" << true << true;
    }
    void voicesASecondApartStandSideBySide()
    {
        QFETCH(QString, lower);
        QFETCH(bool, beside);
        QFETCH(bool, dotted);
        const QByteArray step = lower.toLatin1();
        const QString upperVoice =
            dotted ? N("C", 5, 12, "quarter", "<voice>1</voice><dot/>") + N("D", 5, 4, "eighth", "<voice>1</voice>") +
                         N("E", 5, 16, "half", "<voice>1</voice>")
                   : N("C", 5, 8, "quarter", "<voice>1</voice>") + N("D", 5, 24, "half", "<voice>1</voice><dot/>");
        const QString lowerVoice = N(step.constData(), lower == u"C" ? 5 : 4, 8, "quarter", "<voice>2</voice>") +
                                   N("G", 4, 24, "half", "<voice>2</voice><dot/>");
        const Score score = Read(upperVoice + QStringLiteral("<backup><duration>32</duration></backup>") + lowerVoice);
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        const Laid laid = LayOut(lines[0]);
        const SightGlyph &a = laid.notation.glyphs[0], &b = laid.notation.glyphs[1];
        QCOMPARE(a.column, b.column);
        QVERIFY(a.stemUp && !b.stemUp);
        const double sp = laid.layout.space();
        QCOMPARE(std::abs(b.centre.x() - a.centre.x() - 2 * StemFromCentre() * sp) < 0.01, beside);
        if (beside)
            QVERIFY(std::abs(a.stemLine.x1() - b.stemLine.x1()) < 0.01);
        if (dotted) // right of the lower voice's head, not on it
            QVERIFY(a.dotCentre.x() - 0.2 * sp > b.centre.x() + 0.62 * sp);
        QCOMPARE(EngravingFaults(laid.layout, lines[0].line, laid.notation), QStringList());
    }

    // Three voices on a staff resting at once (as in MuseScore's own demo
    // "Reunion", bar 7): the two lower voices' rests stand apart, clear of
    // the heads.
    void threeVoicesRestApart()
    {
        const QString backup = QStringLiteral("<backup><duration>32</duration></backup>");
        const QString rest = QStringLiteral("<note><rest/><duration>8</duration><voice>%1</voice><type>quarter</type>"
                                            "</note>");
        const Score score =
            Read(N("A", 4, 16, "half", "<voice>1</voice>") + N("A", 4, 16, "half", "<voice>1</voice>") + backup +
                 rest.arg(3) + N("D", 4, 8, "quarter", "<voice>3</voice>") + N("D", 4, 16, "half", "<voice>3</voice>") +
                 backup + rest.arg(5) + N("B", 3, 8, "quarter", "<voice>5</voice>") +
                 N("B", 3, 16, "half", "<voice>5</voice>"));
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        const Laid laid = LayOut(lines[0]);
        std::vector<QRectF> rests;
        for (const SightGlyph &g : laid.notation.glyphs)
            if (g.rest)
                rests.push_back(RestInk(g.value, g.centre, laid.layout.space()));
        QCOMPARE(rests.size(), std::size_t(2));
        QVERIFY(!rests[0].intersects(rests[1]));
        QCOMPARE(EngravingFaults(laid.layout, lines[0].line, laid.notation), QStringList());
    }

    // In the duet the left hand's eighths cross twice to the upper staff
    // (E4, bars 1 and 3): those notes are the left hand's to play, drawn on
    // the upper staff on the grand staff. The right hand's own E4s (its
    // second voice, bar 3 and 4) stay the right hand's.
    void aVoiceCrossingStavesIsPlayedByItsOwnHand_data()
    {
        QTest::addColumn<int>("hands");
        QTest::addColumn<int>("leftE4"); // E4s of the left hand's voice read
        QTest::addColumn<int>("rightE4");
        QTest::newRow("右手") << int(ScoreHands::Right) << 0 << 2;
        QTest::newRow("左手") << int(ScoreHands::Left) << 2 << 0;
        QTest::newRow("两手") << int(ScoreHands::Both) << 2 << 2;
    }
    void aVoiceCrossingStavesIsPlayedByItsOwnHand()
    {
        QFETCH(int, hands);
        QFETCH(int, leftE4);
        QFETCH(int, rightE4);
        const ScoreLoad load = LoadScoreFile(QStringLiteral(QV_SCORE_PIECES "/duet.musicxml"));
        QVERIFY(load.score);
        const ScorePart &part = load.score->parts[0];
        int bassVoice = 0;
        for (const ScoreNote &n : part.notes)
            if (n.staff == 2 && !bassVoice)
                bassVoice = n.voice;
        ScorePassage passage;
        passage.hands = ScoreHands(hands);
        int left = 0, right = 0;
        for (const ScoreLine &l : ScoreLines(part, passage)) {
            const Laid laid = LayOut(l);
            for (const SightGlyph &g : laid.notation.glyphs) {
                const SightEvent &e = l.line.events[std::size_t(g.event)];
                if (e.note != StaffNote::of('E', 4) || e.continuesTie)
                    continue;
                (e.voice == bassVoice ? left : right) += 1;
                // On the grand staff it is drawn where the file writes it: the upper staff.
                if (l.grandStaff)
                    QCOMPARE(g.staff, Clef::Treble);
            }
            QCOMPARE(EngravingFaults(laid.layout, l.line, laid.notation), QStringList());
        }
        QCOMPARE(left, leftE4);
        QCOMPARE(right, rightE4);
    }

    // Small inconsistencies notation programs write and open: a backup or
    // forward past the bar by less than a 64th (480 divisions to the
    // quarter: 30), tuplet ratios of four digits, two <attributes> at a
    // bar's start. A row on either side of each limit.
    void smallInconsistenciesAreTolerated_data()
    {
        QTest::addColumn<QString>("bar"); // after <attributes><divisions>480</divisions>
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("beats");               // of the first bar's time signature
        QTest::addColumn<int>("lengthInQuarters100"); // the first bar's length, in hundredths of a quarter
        const QString whole = QStringLiteral("<note><pitch><step>C</step><octave>5</octave></pitch>"
                                             "<duration>1920</duration><type>whole</type></note>");
        const QString backup = QStringLiteral("<backup><duration>%1</duration></backup>") + whole;
        QTest::newRow("backup 29 past the start") << whole + backup.arg(1949) << true << 4 << 400;
        QTest::newRow("backup 30 past the start") << whole + backup.arg(1950) << false << 0 << 0;
        const QString forward = QStringLiteral("<forward><duration>%1</duration></forward>");
        QTest::newRow("forward 29 past the end") << whole + forward.arg(29) << true << 4 << 400;
        QTest::newRow("forward 30 past the end") << whole + forward.arg(30) << true << 4 << 406;
        const QString tuplet = QStringLiteral("<note><pitch><step>C</step><octave>5</octave></pitch><duration>1920"
                                              "</duration><type>whole</type><time-modification><actual-notes>%1"
                                              "</actual-notes><normal-notes>256</normal-notes></time-modification>"
                                              "</note>");
        QTest::newRow("tuplet 9999:256") << tuplet.arg(9999) << true << 4 << 400;
        QTest::newRow("tuplet 10000:256") << tuplet.arg(10000) << false << 0 << 0;
        QTest::newRow("a second <attributes> at the start")
            << QStringLiteral("<attributes><time><beats>3</beats><beat-type>4</beat-type></time></attributes>"
                              "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1440</duration>"
                              "<type>half</type><dot/></note>")
            << true << 3 << 300;
    }
    void smallInconsistenciesAreTolerated()
    {
        QFETCH(QString, bar);
        QFETCH(bool, opened);
        QFETCH(int, beats);
        QFETCH(int, lengthInQuarters100);
        const QByteArray xml =
            QStringLiteral("<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
                           "<measure number=\"1\"><attributes><divisions>480</divisions></attributes>%1</measure>"
                           "</part></score-partwise>")
                .arg(bar)
                .toUtf8();
        const ScoreLoad load = ReadMusicXml(xml, QStringLiteral("t"));
        QCOMPARE(load.score.has_value(), opened);
        if (!opened)
            return;
        const ScoreMeasure &m = load.score->parts[0].measures[0];
        QCOMPARE(m.time.beats, beats);
        QCOMPARE(int(m.length * 100 / kTicksPerQuarter), lengthInQuarters100);
    }

    // Every line of every test piece, every part and hand, keeps the rules.
    // A line holds as many bars as fit: two or more of eighths, one of
    // 16ths when two would crowd it; every line keeps the rules and stays
    // within its staff.
    void aCrowdedLineHoldsFewerBars_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("perBar");
        QTest::addColumn<int>("fewest"); // bars in each line at least
        QTest::addColumn<int>("most");
        QTest::newRow("eighths") << "eighth" << 8 << 2 << 4;
        QTest::newRow("16ths") << "16th" << 16 << 1 << 1;
    }
    void aCrowdedLineHoldsFewerBars()
    {
        QFETCH(QString, type);
        QFETCH(int, perBar);
        QFETCH(int, fewest);
        QFETCH(int, most);
        const char *steps[] = {"C", "D", "E", "F", "G", "A", "B"};
        QString bars;
        for (int b = 1; b <= 4; ++b) {
            if (b > 1)
                bars += Bar(b);
            for (int i = 0; i < perBar; ++i)
                bars += N(steps[(i + b) % 7], 5, 32 / perBar, qPrintable(type));
        }
        const Score score = Read(bars);
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        for (const ScoreLine &l : lines) {
            QVERIFY2(l.line.bars >= fewest && l.line.bars <= most, qPrintable(QString::number(l.line.bars)));
            const Laid laid = LayOut(l);
            QCOMPARE(EngravingFaults(laid.layout, l.line, laid.notation), QStringList());
        }
    }

    // MuseScore's own multi-bar rest (its <multiple-rest>4 at bar 3) read
    // and written as one bar on both staves.
    void aMultiBarRestAsMuseScoreWritesIt()
    {
        const ScoreLoad load = LoadScoreFile(QStringLiteral(QV_SCORE_PIECES "/study-rests.musicxml"));
        QVERIFY2(load.score, qPrintable(load.error));
        const ScorePart &part = load.score->parts[0];
        QCOMPARE(part.measures[2].multipleRest, 4);
        int found = 0;
        for (const ScoreLine &l : ScoreLines(part, {})) {
            const Laid laid = LayOut(l);
            for (const SightGlyph &g : laid.notation.glyphs)
                if (g.rest && g.restBars == 4)
                    ++found;
        }
        QCOMPARE(found, 2);
    }

    // The check finds each fault it names: a line laid out right, then one
    // thing of it spoilt.
    void theCheckFindsEachFault_data()
    {
        QTest::addColumn<QString>("spoilt");
        QTest::addColumn<QString>("fault"); // a word of the fault; empty: none
        QTest::newRow("as laid out") << ""
                                     << "";
        QTest::newRow("a tie to another pitch") << "tie"
                                                << "another pitch";
        QTest::newRow("a rest on a head") << "rest"
                                          << "overlaps";
        QTest::newRow("a head on the sign after it") << "sign"
                                                     << "overlaps a sign";
        QTest::newRow("a voice's note longer than its bar") << "long"
                                                            << "more than the bar";
        QTest::newRow("a note starting inside the one before") << "early"
                                                               << "before its voice's note";
        QTest::newRow("a head off its step") << "step"
                                             << "written step";
    }
    void theCheckFindsEachFault()
    {
        QFETCH(QString, spoilt);
        QFETCH(QString, fault);
        // G4 tied to G4, a rest, A#4, B4; a whole note in bar 2.
        const Score score =
            Read(N("G", 4, 8, "quarter", "<tie type=\"start\"/>") + N("G", 4, 8, "quarter", "<tie type=\"stop\"/>") +
                 QStringLiteral("<note><rest/><duration>8</duration><type>quarter</type></note>") +
                 Q("A", 4, 1, ">sharp", false) + Bar(2) + N("B", 4, 32, "whole"));
        std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        ScoreLine &l = lines[0];
        Laid laid = LayOut(l);
        std::vector<SightGlyph> &g = laid.notation.glyphs;
        const double sp = laid.layout.space();
        if (spoilt == u"tie")
            g[0].tieTo = 3;
        else if (spoilt == u"rest")
            g[2].centre = g[3].centre;
        else if (spoilt == u"sign") { // the column before's head moved onto A#4's sign
            const QPointF by(laid.layout.drawnNotes()[2].signCentre.x() - g[1].centre.x(), 0);
            g[1].centre += by;
        } else if (spoilt == u"long")
            l.line.events[3].exactTicks = 6; // a quarter and a half from beat four
        else if (spoilt == u"early")
            l.line.events[2].exactStart = 3.5, l.line.events[2].exactTicks = 4;
        else if (spoilt == u"step")
            g[4].centre.ry() -= sp / 2;
        const QStringList faults = EngravingFaults(laid.layout, l.line, laid.notation);
        if (fault.isEmpty())
            QCOMPARE(faults, QStringList());
        else
            QVERIFY2(faults.join(u';').contains(fault), qPrintable(faults.join(u';')));
    }

    // A chord's heads a second apart stand either side of the stem: going
    // out from the stem's foot, every second head of a run of seconds moves
    // across (right of a stem up, left of a stem down), and signs keep
    // clear of a head moved left. Per head from the lowest: moved or not.
    void secondsInAChordStandApart_data()
    {
        QTest::addColumn<QString>("chord"); // step, octave, alter per note, lowest first
        QTest::addColumn<bool>("up");
        QTest::addColumn<QList<int>>("moved"); // per head, lowest first: -1 left, 0, +1 right
        QTest::newRow("E4 F4, stem up") << "E4+0 F4+0" << true << QList<int>{0, 1};
        QTest::newRow("C5 D5, stem down") << "C5+0 D5+0" << false << QList<int>{-1, 0};
        QTest::newRow("C5 D5 E5: the middle one across") << "C5+0 D5+0 E5+0" << false << QList<int>{0, -1, 0};
        QTest::newRow("E4 G4: a third, none across") << "E4+0 G4+0" << true << QList<int>{0, 0};
        QTest::newRow("C#5 D5: the sign past the moved head") << "C5+1 D5+0" << false << QList<int>{-1, 0};
    }
    void secondsInAChordStandApart()
    {
        QFETCH(QString, chord);
        QFETCH(bool, up);
        QFETCH(QList<int>, moved);
        QString notes;
        bool first = true;
        for (const QString &n : chord.split(u' ')) {
            const int alter = n.mid(2).toInt();
            notes += Q(qPrintable(n.left(1)), n.mid(1, 1).toInt(), alter, alter > 0 ? ">sharp" : "", !first);
            first = false;
        }
        const Score score = Read(N("A", 4, 8, "quarter") + notes + N("C", 5, 16, "half"));
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        const Laid laid = LayOut(lines[0]);
        const SightGlyph &g = laid.notation.glyphs[1];
        QCOMPARE(g.stemUp, up);
        const double column = laid.layout.columnX(1);
        std::vector<QPointF> heads = g.moreHeads;
        heads.push_back(g.centre);
        std::sort(heads.begin(), heads.end(), [](QPointF a, QPointF b) { return a.y() > b.y(); });
        QList<int> found;
        for (const QPointF &h : heads)
            found << (std::abs(h.x() - column) < 0.01 ? 0 : (h.x() > column ? 1 : -1));
        QCOMPARE(found, moved);
        QVERIFY(NotDrawnInLine(lines[0].line, laid.notation).empty());
        QCOMPARE(EngravingFaults(laid.layout, lines[0].line, laid.notation), QStringList());
    }

    // What is not drawn as printed yet is counted: the file's marks by
    // name, and per line a beam across the staves and a chord with a
    // second. A row on either side of each.
    void whatIsNotDrawnYetIsCounted_data()
    {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("counted"); // name=count, by name
        const QString slur = N("C", 5, 8, "quarter", "<notations><slur type=\"start\"/></notations>");
        const QString staccato =
            N("C", 5, 8, "quarter", "<notations><articulations><staccato/></articulations></notations>");
        const QString tuplet = N("C", 5, 8, "quarter", "<notations><tuplet type=\"start\"/></notations>");
        const QString second = N("C", 5, 8, "quarter") + Q("D", 5, 0, "", true);
        const QString third = N("C", 5, 8, "quarter") + Q("E", 5, 0, "", true);
        const QString dynamics =
            QStringLiteral("<direction><direction-type><dynamics><p/></dynamics></direction-type></direction>");
        const QString rest = N("C", 5, 24, "half", "<dot/>");
        QTest::newRow("a slur") << slur + rest << "slur=1";
        QTest::newRow("staccato") << staccato + rest << "staccato=1";
        QTest::newRow("a tuplet's bracket: drawn") << tuplet + rest << "";
        QTest::newRow("dynamics") << dynamics + N("C", 5, 32, "whole") << "dynamics=1";
        QTest::newRow("a chord with a second: drawn apart") << second + rest << "";
        QTest::newRow("a chord with a third: drawn") << third + rest << "";
    }
    void whatIsNotDrawnYetIsCounted()
    {
        QFETCH(QString, bar);
        QFETCH(QString, counted);
        const Score score = Read(bar);
        std::map<QString, int> all = score.parts[0].notDrawn;
        for (const ScoreLine &l : ScoreLines(score.parts[0], {})) {
            const Laid laid = LayOut(l);
            for (const auto &[name, count] : NotDrawnInLine(l.line, laid.notation))
                all[name] += count;
        }
        QStringList found;
        for (const auto &[name, count] : all)
            found << QStringLiteral("%1=%2").arg(name).arg(count);
        QCOMPARE(found.join(u' '), counted);
    }

    // A beam the file writes across the grand staff's staves is one beam
    // between them, the upper note's stem down to it, the lower's up; for
    // one hand the same notes are on one staff under an ordinary beam.
    void aBeamAcrossTheStaves_data()
    {
        QTest::addColumn<int>("hands");
        QTest::newRow("两手: between the staves") << int(ScoreHands::Both);
        QTest::newRow("右手: on one staff") << int(ScoreHands::Right);
    }
    void aBeamAcrossTheStaves()
    {
        QFETCH(int, hands);
        const QString right = N("C", 5, 4, "eighth", "<beam number=\"1\">begin</beam><staff>1</staff>") +
                              N("G", 3, 4, "eighth", "<beam number=\"1\">end</beam><staff>2</staff>") +
                              N("D", 5, 24, "half", "<dot/><staff>1</staff>");
        const QString left = QStringLiteral("<backup><duration>32</duration></backup>") +
                             N("C", 3, 32, "whole", "<voice>5</voice><staff>2</staff>");
        const Score score = Read(right + left, QStringLiteral("<divisions>8</divisions><staves>2</staves>"));
        ScorePassage passage;
        passage.hands = ScoreHands(hands);
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], passage);
        QCOMPARE(lines.size(), std::size_t(1));
        const Laid laid = LayOut(lines[0]);
        const std::vector<SightGlyph> &g = laid.notation.glyphs;
        QCOMPARE(laid.notation.beams.size(), std::size_t(1));
        const SightBeam &b = laid.notation.beams[0];
        QCOMPARE(b.members.size(), std::size_t(2));
        const SightGlyph &c5 = g[std::size_t(b.members[0])], &g3 = g[std::size_t(b.members[1])];
        QCOMPARE(g3.staff, hands == int(ScoreHands::Both) ? Clef::Bass : Clef::Treble);
        if (hands == int(ScoreHands::Both)) {
            QVERIFY(!c5.stemUp && g3.stemUp);
            // Between the staves, every stem at least its shortest.
            QVERIFY(b.line.y1() > laid.layout.lineY(Clef::Treble, 0) && b.line.y1() < laid.layout.lineY(Clef::Bass, 4));
            for (const SightGlyph *x : {&c5, &g3})
                QVERIFY(x->stemLine.length() >= kShortestBeamedStem * laid.layout.space() - 0.01);
        }
        QVERIFY(NotDrawnInLine(lines[0].line, laid.notation).empty());
        QCOMPARE(EngravingFaults(laid.layout, lines[0].line, laid.notation), QStringList());
    }

    // The project's own pieces hold nothing the staff does not draw.
    void thePiecesHoldNothingNotDrawn()
    {
        const QDir dir(QStringLiteral(QV_SCORE_PIECES));
        for (const QString &piece : dir.entryList({QStringLiteral("*.musicxml"), QStringLiteral("*.mxl")})) {
            const ScoreLoad load = LoadScoreFile(dir.filePath(piece));
            QVERIFY(load.score);
            for (int p = 0; p < int(load.score->parts.size()); ++p) {
                const ScorePart &part = load.score->parts[std::size_t(p)];
                std::map<QString, int> all = part.notDrawn;
                for (ScoreHands hands : {ScoreHands::Right, ScoreHands::Left, ScoreHands::Both}) {
                    ScorePassage passage;
                    passage.part = p;
                    passage.hands = hands;
                    for (const ScoreLine &l : ScoreLines(part, passage))
                        for (const auto &[name, count] : NotDrawnInLine(l.line, LayOut(l).notation))
                            all[name] += count;
                }
                QStringList found;
                for (const auto &[name, count] : all)
                    found << QStringLiteral("%1=%2").arg(name).arg(count);
                QVERIFY2(found.isEmpty(), qPrintable(piece + QStringLiteral(": ") + found.join(u' ')));
            }
        }
    }

    void everyLineOfThePiecesKeepsTheRules()
    {
        const QDir dir(QStringLiteral(QV_SCORE_PIECES));
        const QStringList pieces = dir.entryList({QStringLiteral("*.musicxml"), QStringLiteral("*.mxl")});
        QVERIFY(pieces.size() >= 6);
        int checked = 0;
        for (const QString &piece : pieces) {
            const ScoreLoad load = LoadScoreFile(dir.filePath(piece));
            QVERIFY2(load.score, qPrintable(piece + QStringLiteral(": ") + load.error));
            for (int p = 0; p < int(load.score->parts.size()); ++p) {
                const ScorePart &part = load.score->parts[std::size_t(p)];
                for (ScoreHands hands : {ScoreHands::Right, ScoreHands::Left, ScoreHands::Both}) {
                    if (part.staves < 2 && hands != ScoreHands::Both)
                        continue;
                    ScorePassage passage;
                    passage.part = p;
                    passage.hands = hands;
                    for (const ScoreLine &l : ScoreLines(part, passage)) {
                        const Laid laid = LayOut(l);
                        const QStringList faults = EngravingFaults(laid.layout, l.line, laid.notation);
                        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 part %2 %3 bar %4: %5")
                                                                  .arg(piece)
                                                                  .arg(p)
                                                                  .arg(HandsName(hands), l.line.firstBar,
                                                                       faults.join(QStringLiteral("; ")))));
                        ++checked;
                    }
                }
            }
        }
        QVERIFY2(checked >= 20, qPrintable(QString::number(checked)));
    }
};

QTEST_GUILESS_MAIN(TestScoreEngraving)
#include "test_score_engraving.moc"
