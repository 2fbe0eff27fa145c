// SPDX-License-Identifier: GPL-3.0-or-later
// The clefs a score writes, read from the layout: every G, F and C clef and
// the octave clefs placing heads, ledger lines and key signatures; changes
// of clef within a line on either staff drawn small in room of their own;
// a piano piece in two F clefs; percussion and TAB staves left out.

#include "practice/engravingcheck.h"
#include "practice/sightnotation.h"
#include "scores/musicxml.h"
#include "scores/scorefile.h"
#include "scores/scorelines.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QtTest>

#include <map>

namespace
{

QString ClefXml(const QString &sign, int line, int octave = 0, int number = 0)
{
    return QStringLiteral("<clef%1><sign>%2</sign>%3%4</clef>")
        .arg(number ? QStringLiteral(" number=\"%1\"").arg(number) : QString(), sign,
             line ? QStringLiteral("<line>%1</line>").arg(line) : QString(),
             octave ? QStringLiteral("<clef-octave-change>%1</clef-octave-change>").arg(octave) : QString());
}

// A note of `duration` divisions (1 to the quarter) as a quarter, on `staff` (0: unsaid).
QString N(const char *step, int octave, int staff = 0, const char *extra = "")
{
    return QStringLiteral("<note><pitch><step>%1</step><octave>%2</octave></pitch><duration>1</duration>"
                          "<voice>%3</voice><type>quarter</type>%4%5</note>")
        .arg(QLatin1String(step))
        .arg(octave)
        .arg(staff == 2 ? 5 : 1)
        .arg(staff ? QStringLiteral("<staff>%1</staff>").arg(staff) : QString(), QLatin1String(extra));
}

QString Backup(int quarters)
{
    return QStringLiteral("<backup><duration>%1</duration></backup>").arg(quarters);
}

// One part, its first bar's attributes `attributes` (divisions 1, 4/4), then `measures`.
ScoreLoad Load(const QString &attributes, const QString &measures, const QString &moreParts = QString())
{
    const QByteArray xml =
        QStringLiteral("<score-partwise><part-list><score-part id=\"P1\"/>%3</part-list><part id=\"P1\">"
                       "<measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats>"
                       "<beat-type>4</beat-type></time>%1</attributes>%2</measure></part>%4</score-partwise>")
            .arg(attributes, measures, moreParts.isEmpty() ? QString() : QStringLiteral("<score-part id=\"P2\"/>"),
                 moreParts)
            .toUtf8();
    return ReadMusicXml(xml, QStringLiteral("t"));
}

Score Read(const QString &attributes, const QString &measures)
{
    const ScoreLoad load = Load(attributes, measures);
    if (!load.score)
        qFatal("%s", qPrintable(load.error));
    return *load.score;
}

// The place of each head of the line on its staff, in half spaces above its
// bottom line, as the layout draws it.
int PositionOf(const LaidOutLine &laid, const SightGlyph &g)
{
    return int(std::lround((laid.layout.lineY(g.staff, 0) - g.centre.y()) / (laid.layout.space() / 2)));
}

// The ink of everything standing in `column`: heads and signs.
QRectF ColumnInk(const LaidOutLine &laid, int column)
{
    QRectF ink;
    for (const StaffLayout::DrawnNote &d : laid.layout.drawnNotes()) {
        if (d.column != column)
            continue;
        const double half = kHeadReach * laid.layout.space();
        ink |= QRectF(d.head.x() - half, d.head.y() - half, 2 * half, 2 * half);
        if (d.sign != Sign::None)
            ink |= StaffLayout::SignInk(d.sign, d.signCentre, laid.layout.space());
    }
    return ink;
}

// Where MuseScore put each head of a piece it exported: its default-y,
// tenths of a space from the top line of the part's first staff (the lower
// staff stands its <staff-distance> under the upper one's 40 tenths), as a
// position on its own staff, by (staff, bar number, pitch "F#4").
using Engraved = std::multimap<std::tuple<int, QString, QString>, int>;
Engraved EngravedHeads(const QString &path)
{
    Engraved heads;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("%s", qPrintable(path));
    QXmlStreamReader r(&f);
    QString bar;
    double lowerStaffTop = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.name() == u"staff-distance")
            lowerStaffTop = -40 - r.readElementText().toDouble();
        if (r.name() == u"measure")
            bar = r.attributes().value(QStringLiteral("number")).toString();
        if (r.name() != u"note" || !r.attributes().hasAttribute(QStringLiteral("default-y")))
            continue;
        const double y = r.attributes().value(QStringLiteral("default-y")).toDouble();
        QString step, alter, octave;
        int staff = 1;
        while (!(r.isEndElement() && r.name() == u"note") && !r.atEnd()) {
            r.readNext();
            if (!r.isStartElement())
                continue;
            if (r.name() == u"step")
                step = r.readElementText();
            else if (r.name() == u"alter")
                alter = r.readElementText();
            else if (r.name() == u"octave")
                octave = r.readElementText();
            else if (r.name() == u"staff")
                staff = r.readElementText().toInt();
        }
        if (step.isEmpty())
            continue; // a rest
        const QString sign = alter == u"1" ? QStringLiteral("#") : (alter == u"-1" ? QStringLiteral("b") : QString());
        const double top = staff == 2 ? lowerStaffTop : 0;
        heads.emplace(std::tuple{staff, bar, step + sign + octave}, 8 + int(std::lround((y - top) / 5)));
    }
    return heads;
}

QString PitchKey(const StaffNote &n)
{
    const QString sign = n.accidental > 0 ? QStringLiteral("#") : (n.accidental < 0 ? QStringLiteral("b") : QString());
    return QString(QLatin1Char(kNoteLetters[n.letter()])) + sign + QString::number(n.octave());
}

} // namespace

Q_DECLARE_METATYPE(ClefSign)

class TestScoreClefs : public QObject
{
    Q_OBJECT
  private slots:
    // Every clef a notation program writes, one row each: the head of one
    // note at its staff step, its ledger lines, the clef drawn on the staff
    // at its line, and the staff it reads as for the history.
    void everyClefPlacesItsNotes_data()
    {
        QTest::addColumn<QString>("sign");
        QTest::addColumn<int>("line"); // 0: the file gives none
        QTest::addColumn<int>("octave");
        QTest::addColumn<QString>("note"); // "C4"
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("ledgers"); // below the staff negative
        QTest::addColumn<ClefSign>("drawn");
        QTest::addColumn<int>("drawnLine");
        QTest::addColumn<bool>("readsAsTreble");
        QTest::newRow("treble G2") << "G" << 2 << 0 << "C4" << -2 << -1 << ClefSign::G << 2 << true;
        QTest::newRow("French violin G1") << "G" << 1 << 0 << "G4" << 0 << 0 << ClefSign::G << 1 << true;
        QTest::newRow("soprano C1") << "C" << 1 << 0 << "A3" << -2 << -1 << ClefSign::C << 1 << true;
        QTest::newRow("mezzo-soprano C2") << "C" << 2 << 0 << "C4" << 2 << 0 << ClefSign::C << 2 << true;
        QTest::newRow("alto C3") << "C" << 3 << 0 << "C4" << 4 << 0 << ClefSign::C << 3 << true;
        QTest::newRow("alto, no line given") << "C" << 0 << 0 << "C3" << -3 << -1 << ClefSign::C << 3 << true;
        QTest::newRow("tenor C4") << "C" << 4 << 0 << "C4" << 6 << 0 << ClefSign::C << 4 << false;
        QTest::newRow("baritone C5") << "C" << 5 << 0 << "C4" << 8 << 0 << ClefSign::C << 5 << false;
        QTest::newRow("baritone F3") << "F" << 3 << 0 << "C4" << 8 << 0 << ClefSign::F << 3 << false;
        QTest::newRow("bass F4") << "F" << 4 << 0 << "C4" << 10 << 1 << ClefSign::F << 4 << false;
        QTest::newRow("sub-bass F5") << "F" << 5 << 0 << "F3" << 8 << 0 << ClefSign::F << 5 << false;
        QTest::newRow("treble 8vb, tenor voice") << "G" << 2 << -1 << "C3" << -2 << -1 << ClefSign::G << 2 << true;
        QTest::newRow("treble 8vb, its middle C") << "G" << 2 << -1 << "C4" << 5 << 0 << ClefSign::G << 2 << true;
        QTest::newRow("treble 8va") << "G" << 2 << 1 << "E5" << 0 << 0 << ClefSign::G << 2 << true;
        QTest::newRow("bass 8vb") << "F" << 4 << -1 << "G1" << 0 << 0 << ClefSign::F << 4 << false;
        QTest::newRow("bass 8vb, E1 under the staff")
            << "F" << 4 << -1 << "E1" << -2 << -1 << ClefSign::F << 4 << false;
    }
    void everyClefPlacesItsNotes()
    {
        QFETCH(QString, sign);
        QFETCH(int, line);
        QFETCH(int, octave);
        QFETCH(QString, note);
        QFETCH(int, position);
        QFETCH(int, ledgers);
        QFETCH(ClefSign, drawn);
        QFETCH(int, drawnLine);
        QFETCH(bool, readsAsTreble);
        const QByteArray step = note.left(1).toLatin1();
        const Score score = Read(ClefXml(sign, line, octave), N(step.constData(), note.mid(1).toInt()) +
                                                                  "<note><rest/><duration>3</duration></note>");
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        QCOMPARE(lines.size(), std::size_t(1));
        const ScoreLine &l = lines[0];
        const Clef reads = readsAsTreble ? Clef::Treble : Clef::Bass;
        QCOMPARE(l.clef, reads);
        QCOMPARE(l.line.events[0].staff, std::optional<Clef>(reads));
        const LaidOutLine laid = LayOutScoreLine(l);
        QCOMPARE(PositionOf(laid, laid.notation.glyphs[0]), position);
        // Ledger lines one to every second position past the staff.
        const QList<double> ys = laid.layout.ledgerLineYs();
        QCOMPARE(int(ys.size()), std::abs(ledgers));
        for (double y : ys)
            QVERIFY(ledgers > 0 ? y < laid.layout.lineY(reads, 4) : y > laid.layout.lineY(reads, 0));
        // The clef printed is the file's, standing on the line it marks.
        const ClefShape shape = laid.layout.clefs().of(reads);
        QCOMPARE(shape.sign, drawn);
        QCOMPARE(shape.line, drawnLine);
        QCOMPARE(shape.octave, octave);
        QCOMPARE(laid.layout.clefOrigin(reads).y(), laid.layout.lineY(reads, drawnLine - 1));
        QCOMPARE(EngravingFaults(laid.layout, l.line, laid.notation), QStringList());
    }

    // The bottom line of each clef: the steps the positions count from.
    void theBottomLineOfAClef_data()
    {
        QTest::addColumn<int>("sign");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("octave");
        QTest::addColumn<QString>("bottom");
        QTest::newRow("G2") << int(ClefSign::G) << 2 << 0 << "E4";
        QTest::newRow("F4") << int(ClefSign::F) << 4 << 0 << "G2";
        QTest::newRow("C3") << int(ClefSign::C) << 3 << 0 << "F3";
        QTest::newRow("G2 8vb") << int(ClefSign::G) << 2 << -1 << "E3";
        QTest::newRow("G2 15ma") << int(ClefSign::G) << 2 << 2 << "E6";
        QTest::newRow("C4") << int(ClefSign::C) << 4 << 0 << "D3";
        QTest::newRow("C1") << int(ClefSign::C) << 1 << 0 << "C4";
        QTest::newRow("F5") << int(ClefSign::F) << 5 << 0 << "E2";
    }
    void theBottomLineOfAClef()
    {
        QFETCH(int, sign);
        QFETCH(int, line);
        QFETCH(int, octave);
        QFETCH(QString, bottom);
        const int step = BottomLineStep(ClefShape{ClefSign(sign), line, octave});
        QCOMPARE((StaffNote{step, 0}).name(), bottom);
        // The usual clefs keep the staff's old reckoning exactly.
        QCOMPARE(BottomLineStep(kTrebleClef), BottomLineStep(Clef::Treble));
        QCOMPARE(BottomLineStep(kBassClef), BottomLineStep(Clef::Bass));
    }

    // Key signatures by the standard places of each clef, read from the
    // layout: the first and the last sign of a key of five and of seven.
    void keySignaturesStandWhereEachClefPutsThem_data()
    {
        QTest::addColumn<QString>("clef"); // "C4"
        QTest::addColumn<int>("fifths");
        QTest::addColumn<QList<int>>("positions");
        QTest::newRow("treble, E major") << "G2" << 4 << QList<int>{8, 5, 9, 6};
        QTest::newRow("bass, A flat major") << "F4" << -4 << QList<int>{2, 5, 1, 4};
        QTest::newRow("alto, D major") << "C3" << 2 << QList<int>{7, 4};
        QTest::newRow("alto, C flat major ends on the bottom line") << "C3" << -7 << QList<int>{3, 6, 2, 5, 1, 4, 0};
        QTest::newRow("tenor, sharps begin low") << "C4" << 7 << QList<int>{2, 6, 3, 7, 4, 8, 5};
        QTest::newRow("tenor, flats") << "C4" << -3 << QList<int>{5, 8, 4};
        QTest::newRow("soprano, sharps") << "C1" << 3 << QList<int>{3, 7, 4};
        QTest::newRow("mezzo-soprano, flats") << "C2" << -2 << QList<int>{8, 4};
        QTest::newRow("baritone C5, sharps") << "C5" << 2 << QList<int>{4, 8};
        QTest::newRow("French violin, sharps as the bass clef") << "G1" << 1 << QList<int>{6};
        QTest::newRow("treble 8vb as the treble") << "G2-1" << 3 << QList<int>{8, 5, 9};
    }
    void keySignaturesStandWhereEachClefPutsThem()
    {
        QFETCH(QString, clef);
        QFETCH(int, fifths);
        QFETCH(QList<int>, positions);
        const int octave = clef.endsWith(QStringLiteral("-1")) ? -1 : 0;
        const Score score = Read(QStringLiteral("<key><fifths>%1</fifths></key>").arg(fifths) +
                                     ClefXml(clef.left(1), clef.mid(1, 1).toInt(), octave),
                                 N("C", 4) + "<note><rest/><duration>3</duration></note>");
        const LaidOutLine laid = LayOutScoreLine(ScoreLines(score.parts[0], {})[0]);
        QList<int> got;
        for (const StaffLayout::SignatureSign &s : laid.layout.signature())
            got << s.position;
        QCOMPARE(got, positions);
        // Clear of the clef, whichever it is.
        QVERIFY(laid.layout.signature().front().centre.x() - 0.45 * laid.layout.space() >
                laid.layout.clefRight(laid.layout.staves().front()));
    }

    // A change of clef in the middle of a bar, on the upper and on the lower
    // staff of a piano piece: the line goes on, a small clef stands in the
    // room left for it right of the note before and left of the note's
    // sign, and the notes each side are read in the clef in force.
    void aClefChangesWithinALineOnEitherStaff_data()
    {
        QTest::addColumn<int>("staff");
        QTest::newRow("upper staff, into the bass clef") << 1;
        QTest::newRow("lower staff, into the treble clef") << 2;
    }
    void aClefChangesWithinALineOnEitherStaff()
    {
        QFETCH(int, staff);
        const bool upper = staff == 1;
        // Upper: C4 E4 in treble, then the bass clef: A3 and F♯3; lower:
        // C3 E3 in bass, then the treble clef: A4 and F♯4. The other staff
        // holds a whole note.
        const QString changing =
            upper ? N("C", 4, 1) + N("E", 4, 1) + "<attributes>" + ClefXml("F", 4, 0, 1) + "</attributes>" +
                        N("A", 3, 1) + N("F", 3, 1, "<accidental>sharp</accidental>")
                  : N("C", 3, 2) + N("E", 3, 2) + "<attributes>" + ClefXml("G", 2, 0, 2) + "</attributes>" +
                        N("A", 4, 2) + N("F", 4, 2, "<accidental>sharp</accidental>");
        const QString other =
            QStringLiteral("<note><pitch><step>G</step><octave>%1</octave></pitch><duration>4</duration>"
                           "<voice>%2</voice><type>whole</type><staff>%3</staff></note>")
                .arg(upper ? 2 : 5)
                .arg(upper ? 5 : 1)
                .arg(upper ? 2 : 1);
        const QString bar = changing + Backup(4) + other;
        const QString next = QStringLiteral("</measure><measure number=\"2\">") +
                             N(upper ? "B" : "D", upper ? 3 : 5, staff) + "<note><rest/><duration>3</duration><staff>" +
                             QString::number(staff) + "</staff></note>";
        const Score score =
            Read(QStringLiteral("<staves>2</staves>") + ClefXml("G", 2, 0, 1) + ClefXml("F", 4, 0, 2), bar + next);
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        QCOMPARE(lines.size(), std::size_t(1)); // the change does not end the line
        const ScoreLine &l = lines[0];
        QVERIFY(l.grandStaff);
        const LaidOutLine laid = LayOutScoreLine(l);
        const SightNotation &n = laid.notation;
        const Clef on = upper ? Clef::Treble : Clef::Bass;
        // The events of the changing staff, in order: two before, two after, one in the next bar.
        std::vector<int> mine;
        for (int i = 0; i < int(l.line.events.size()); ++i)
            if (l.line.events[std::size_t(i)].staff == on && !l.line.events[std::size_t(i)].isRest())
                mine.push_back(i);
        QCOMPARE(mine.size(), std::size_t(5));
        const std::vector<int> want = upper ? std::vector<int>{-2, 0, 8, 6, 9} : std::vector<int>{3, 5, 3, 1, 6};
        for (std::size_t k = 0; k < mine.size(); ++k)
            QCOMPARE(PositionOf(laid, n.glyphs[std::size_t(mine[k])]), want[k]);
        // The staff's identity stays what it is on the grand staff.
        for (int i : mine)
            QCOMPARE(n.glyphs[std::size_t(i)].staff, on);
        QCOMPARE(n.clefChanges.size(), std::size_t(1));
        const SightNotation::ClefMark &mark = n.clefChanges[0];
        QCOMPARE(mark.staff, on);
        QCOMPARE(mark.shape, upper ? kBassClef : kTrebleClef);
        QCOMPARE(mark.origin.y(), laid.layout.lineY(on, upper ? 3 : 1));
        // Between the note before and the changed note's sign, touching neither.
        const QRectF ink = StaffLayout::ClefInk(mark.shape, mark.origin, laid.layout.space() * kClefChangeScale);
        const QRectF before = ColumnInk(laid, n.glyphs[std::size_t(mine[1])].column);
        const QRectF after = ColumnInk(laid, n.glyphs[std::size_t(mine[2])].column);
        QVERIFY2(ink.left() > before.right(), qPrintable(QStringLiteral("%1 %2").arg(ink.left()).arg(before.right())));
        QVERIFY2(ink.right() < after.left(), qPrintable(QStringLiteral("%1 %2").arg(ink.right()).arg(after.left())));
        // The next bar's note is in the new clef with no second mark.
        QVERIFY(!l.line.events[std::size_t(mine[4])].clefChange);
        QCOMPARE(EngravingFaults(laid.layout, l.line, laid.notation), QStringList());
    }

    // A small clef keeps its room however tight the line: four bars of
    // eighths in 2/4 with a change in each bar.
    void aSmallClefKeepsItsRoomInATightLine()
    {
        QString bars;
        for (int bar = 0; bar < 4; ++bar) {
            if (bar > 0)
                bars += QStringLiteral("</measure><measure number=\"%1\">").arg(bar + 1);
            for (int k = 0; k < 4; ++k) {
                if (k == 2)
                    bars += QStringLiteral("<attributes>") + (bar % 2 ? ClefXml("G", 2) : ClefXml("C", 3)) +
                            QStringLiteral("</attributes>");
                bars += QStringLiteral("<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration>"
                                       "<type>eighth</type></note>");
            }
        }
        const Score score =
            Read(QStringLiteral("<divisions>2</divisions><time><beats>2</beats><beat-type>4</beat-type></time>") +
                     ClefXml("G", 2),
                 bars);
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {}, 1000);
        // Each bar keeps its 2/4 past the <attributes> in its middle.
        for (const ScoreMeasure &m : score.parts[0].measures)
            QCOMPARE(m.time, (TimeSignature{2, 4}));
        QCOMPARE(lines.size(), std::size_t(1));
        const LaidOutLine laid = LayOutScoreLine(lines[0]);
        const SightNotation &n = laid.notation;
        QCOMPARE(n.clefChanges.size(), std::size_t(4));
        for (const SightNotation::ClefMark &mark : n.clefChanges) {
            const QRectF ink = StaffLayout::ClefInk(mark.shape, mark.origin, laid.layout.space() * kClefChangeScale);
            for (const SightGlyph &g : n.glyphs)
                QVERIFY(std::abs(g.centre.x() - ink.center().x()) > ink.width() / 2 + kHeadReach * laid.layout.space());
            for (double x : laid.layout.barLineXs())
                QVERIFY(x < ink.left() || x > ink.right());
        }
        // C4 on the middle line in the alto clef, under the treble staff in the treble clef.
        QCOMPARE(PositionOf(laid, n.glyphs[2]), 4);
        QCOMPARE(PositionOf(laid, n.glyphs[4]), 4);
        QCOMPARE(PositionOf(laid, n.glyphs[6]), -2);
    }

    // The staff is set up for a line in its own clefs: shown before the
    // line starts, with room for its notes as that clef places them (a
    // viola from C3 to A5 reaches four ledger lines over the alto clef,
    // where the treble clef would need five under it).
    void theStaffIsSetUpInTheLinesClefs()
    {
        const Score score = Read(ClefXml("C", 3), N("C", 3) + N("G", 3) + N("E", 5) + N("A", 5));
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        const ScoreLine &l = lines[0];
        const LaidOutLine laid = LayOutScoreLine(l);
        for (const QRectF &ink : SightInk(laid.layout, laid.notation, l.line, false))
            QVERIFY2(ink.top() >= 0 && ink.bottom() <= StaffLayout::kHeight,
                     qPrintable(QStringLiteral("%1..%2").arg(ink.top()).arg(ink.bottom())));
        QCOMPARE(PositionOf(laid, laid.notation.glyphs[3]), 16);
        StaffLayout layout;
        layout.prepare(ScoreLineStaff(l));
        QCOMPARE(layout.clefs().of(Clef::Treble), kAltoClef);
    }

    // A grace note after a change of clef is written in the new clef, the
    // small clef before it (it leads into the note after it).
    void aGraceNoteAfterAChangeOfClefIsInTheNewClef()
    {
        const Score score =
            Read(ClefXml("F", 4), N("C", 3) + N("D", 3) + "<attributes>" + ClefXml("G", 2) + "</attributes>" +
                                      "<note><grace slash=\"yes\"/><pitch><step>A</step><octave>4</octave></pitch>"
                                      "<voice>1</voice><type>eighth</type></note>" +
                                      N("B", 4) + N("C", 5));
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        const ScoreLine &l = lines[0];
        QCOMPARE(l.line.events.size(), std::size_t(5));
        const SightEvent &grace = l.line.events[2];
        QVERIFY(grace.grace);
        QVERIFY(grace.clefChange && !l.line.events[3].clefChange);
        QCOMPARE(grace.clef, std::optional<ClefShape>(kTrebleClef));
        const LaidOutLine laid = LayOutScoreLine(l);
        QCOMPARE(PositionOf(laid, laid.notation.glyphs[2]), 3); // A4 in the treble clef
        QCOMPARE(PositionOf(laid, laid.notation.glyphs[3]), 4);
        QCOMPARE(laid.notation.clefChanges.size(), std::size_t(1));
        const QRectF ink = StaffLayout::ClefInk(laid.notation.clefChanges[0].shape, laid.notation.clefChanges[0].origin,
                                                laid.layout.space() * kClefChangeScale);
        QVERIFY(ink.right() < laid.notation.glyphs[2].centre.x());
        QVERIFY(ink.left() > laid.notation.glyphs[1].centre.x());
    }

    // A piano piece whose right hand starts low in the bass clef: two F
    // clefs drawn, the upper staff's notes and key signature in the bass
    // clef's places; its notes still belong to the upper staff (the right
    // hand, for the history).
    void aPianoPieceInTwoFClefs()
    {
        const Score score =
            Read(QStringLiteral("<key><fifths>-2</fifths></key><staves>2</staves>") + ClefXml("F", 4, 0, 1) +
                     ClefXml("F", 4, 0, 2),
                 N("D", 3, 1) + N("F", 3, 1) + N("A", 3, 1) + N("G", 3, 1) + Backup(4) +
                     "<note><pitch><step>G</step><octave>2</octave></pitch><duration>4</duration><voice>5</voice>"
                     "<type>whole</type><staff>2</staff></note>");
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        QCOMPARE(lines.size(), std::size_t(1));
        const LaidOutLine laid = LayOutScoreLine(lines[0]);
        QCOMPARE(laid.layout.clefs().upper, kBassClef);
        QCOMPARE(laid.layout.clefs().lower, kBassClef);
        QCOMPARE(laid.layout.clefOrigin(Clef::Treble).y(), laid.layout.lineY(Clef::Treble, 3));
        std::vector<int> upper;
        for (const SightGlyph &g : laid.notation.glyphs)
            if (g.staff == Clef::Treble)
                upper.push_back(PositionOf(laid, g));
        QCOMPARE(upper, (std::vector<int>{4, 6, 8, 7}));
        QVERIFY(laid.layout.ledgerLines().isEmpty());
        QList<int> signs;
        for (const StaffLayout::SignatureSign &s : laid.layout.signature())
            if (s.staff == Clef::Treble)
                signs << s.position;
        QCOMPARE(signs, (QList<int>{2, 5})); // B♭2 and E♭3, as on the lower staff
        QCOMPARE(lines[0].line.events[0].staff, std::optional<Clef>(Clef::Treble));
        QCOMPARE(EngravingFaults(laid.layout, lines[0].line, laid.notation), QStringList());
    }

    // The pieces MuseScore 3 exported (a viola in the alto clef going into
    // the treble clef and back, a tenor in the treble clef an octave down,
    // a piano piece in two F clefs with a change on each staff): every head
    // stands at the staff step where MuseScore engraved it.
    void everyHeadWhereMuseScoreEngravedIt_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<int>("heads");
        QTest::newRow("viola") << "viola" << 16;
        QTest::newRow("tenor") << "tenor" << 13;
        QTest::newRow("clefs") << "clefs" << 22;
    }
    void everyHeadWhereMuseScoreEngravedIt()
    {
        QFETCH(QString, piece);
        QFETCH(int, heads);
        const QString path = QStringLiteral(QV_SCORE_PIECES "/") + piece + QStringLiteral(".musicxml");
        const Engraved engraved = EngravedHeads(path);
        QCOMPARE(int(engraved.size()), heads);
        const ScoreLoad load = LoadScoreFile(path);
        QVERIFY2(load.score, qPrintable(load.error));
        const ScorePart &part = load.score->parts[0];
        int compared = 0;
        for (const ScoreLine &l : ScoreLines(part, {})) {
            const LaidOutLine laid = LayOutScoreLine(l);
            for (const SightGlyph &g : laid.notation.glyphs) {
                const SightEvent &e = l.line.events[std::size_t(g.event)];
                if (e.isRest())
                    continue;
                const int staff = l.grandStaff && g.staff == Clef::Bass ? 2 : 1;
                const QString bar = part.measures[std::size_t(l.firstBar + l.line.barOf(e.start))].number;
                // Each head of a chord somewhere among the glyph's heads.
                std::vector<int> drawn{PositionOf(laid, g)};
                for (const QPointF &h : g.moreHeads)
                    drawn.push_back(
                        int(std::lround((laid.layout.lineY(g.staff, 0) - h.y()) / (laid.layout.space() / 2))));
                for (const StaffNote &h : e.heads()) {
                    const auto [from, to] = engraved.equal_range({staff, bar, PitchKey(h)});
                    QVERIFY2(from != to, qPrintable(bar + u' ' + PitchKey(h)));
                    QVERIFY2(std::find(drawn.begin(), drawn.end(), from->second) != drawn.end(),
                             qPrintable(QStringLiteral("%1 %2 at %3").arg(bar, PitchKey(h)).arg(from->second)));
                    ++compared;
                }
            }
        }
        QCOMPARE(compared, heads);
    }

    // Percussion and TAB staves have no pitches to read on a staff: a score
    // of only those says why it does not open; beside a part to read, they
    // are left out; a guitar's TAB under its staff leaves the staff alone.
    void percussionAndTabAreLeftOut()
    {
        const QString drum = QStringLiteral("<note><unpitched><display-step>C</display-step><display-octave>5"
                                            "</display-octave></unpitched><duration>4</duration><type>whole</type>"
                                            "</note>");
        const QString sentence =
            QStringLiteral("这份乐谱只有打击乐谱或六线谱（TAB），没有写在五线谱上、可以读的音高。");
        const ScoreLoad drums = Load(ClefXml("percussion", 0), drum);
        QVERIFY(!drums.score);
        QCOMPARE(drums.error, sentence);
        const ScoreLoad tab = Load(ClefXml("TAB", 5), N("E", 2) + N("A", 2) + N("D", 3) + N("G", 3));
        QVERIFY(!tab.score);
        QCOMPARE(tab.error, sentence);
        // A piano part after the drums: the only part offered.
        const QString piano = QStringLiteral("<part id=\"P2\"><measure number=\"1\"><attributes><divisions>1"
                                             "</divisions></attributes>") +
                              N("C", 4) + N("D", 4) + N("E", 4) + N("F", 4) + "</measure></part>";
        const ScoreLoad both = Load(ClefXml("percussion", 0), drum, piano);
        QVERIFY2(both.score, qPrintable(both.error));
        QCOMPARE(both.score->parts.size(), std::size_t(1));
        QCOMPARE(both.score->parts[0].id, QStringLiteral("P2"));
        // A guitar: staff 1 in treble 8vb, staff 2 its TAB.
        const ScoreLoad guitar =
            Load(QStringLiteral("<staves>2</staves>") + ClefXml("G", 2, -1, 1) + ClefXml("TAB", 5, 0, 2),
                 N("E", 3, 1) + N("G", 3, 1) + N("B", 3, 1) + N("E", 4, 1) + Backup(4) + N("E", 3, 2) + N("G", 3, 2) +
                     N("B", 3, 2) + N("E", 4, 2));
        QVERIFY2(guitar.score, qPrintable(guitar.error));
        const ScorePart &part = guitar.score->parts[0];
        QCOMPARE(part.staves, 1);
        QCOMPARE(part.struckNotes(), 4);
        QCOMPARE(part.clefShapeAt(1, 0), (ClefShape{ClefSign::G, 2, -1}));
        const std::vector<ScoreLine> lines = ScoreLines(part, {});
        QVERIFY(!lines[0].grandStaff);
        const LaidOutLine laid = LayOutScoreLine(lines[0]);
        QCOMPARE(PositionOf(laid, laid.notation.glyphs[0]), 0); // E3 on the bottom line
    }
};

QTEST_GUILESS_MAIN(TestScoreClefs)
#include "test_score_clefs.moc"
