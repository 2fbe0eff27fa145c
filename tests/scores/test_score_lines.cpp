// SPDX-License-Identifier: GPL-3.0-or-later
// A score cut into lines to read, and those lines played: chords over both
// hands answered together, ties held, tuplets in time, a pickup's short bar.

#include "practice/sightnotation.h"
#include "practice/sightsession.h"
#include "scores/musicxml.h"
#include "scores/scorefile.h"
#include "scores/scorelines.h"
#include "scores/scorerun.h"

#include <QtTest>

namespace
{

Score Load(const QString &piece)
{
    const ScoreLoad load = LoadScoreFile(QStringLiteral(QV_SCORE_PIECES "/") + piece);
    if (!load.score)
        qFatal("%s", qPrintable(load.error));
    return *load.score;
}

Score Read(const QString &measures, const QString &attributes)
{
    const QByteArray xml =
        QStringLiteral("<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
                       "<measure number=\"0\" implicit=\"yes\"><attributes>%1</attributes>%2</part></score-partwise>")
            .arg(attributes, measures)
            .toUtf8();
    const ScoreLoad load = ReadMusicXml(xml, QStringLiteral("t"));
    if (!load.score)
        qFatal("%s", qPrintable(load.error));
    return *load.score;
}

QString N(const char *step, int octave, int duration, const char *extra = "")
{
    return QStringLiteral("<note><pitch><step>%1</step><octave>%2</octave></pitch><duration>%3</duration>%4</note>")
        .arg(QLatin1String(step))
        .arg(octave)
        .arg(duration)
        .arg(QLatin1String(extra));
}

QStringList Names(const SightLine &line, const SightNote &n)
{
    QStringList out;
    for (int e : n.events)
        for (const StaffNote &h : line.events[std::size_t(e)].heads())
            out << h.name();
    return out;
}

} // namespace

class TestScoreLines : public QObject
{
    Q_OBJECT
  private slots:
    // The passage as a run's source: four bars to play, then four bars of
    // rests. 等待模式 passes over the line with nothing to play (it would
    // wait for ever), 跟拍模式 counts its rests; "循环" starts again, the
    // end of the passage gives no line; each line carries its printed bars
    // and the tempo asked.
    void aPassageAsTheRunsSource_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<QList<int>>("lines"); // the score lines handed out, in order, until none
        QTest::newRow("等待模式, once") << int(SightMode::Wait) << false << QList<int>{0};
        QTest::newRow("等待模式, 循环") << int(SightMode::Wait) << true << QList<int>{0, 0, 0};
        QTest::newRow("跟拍模式, once") << int(SightMode::Follow) << false << QList<int>{0, 1};
        QTest::newRow("跟拍模式, 循环") << int(SightMode::Follow) << true << QList<int>{0, 1, 0};
    }
    void aPassageAsTheRunsSource()
    {
        QFETCH(int, mode);
        QFETCH(bool, loop);
        QFETCH(QList<int>, lines);
        QString bars;
        for (int b = 1; b <= 8; ++b) {
            bars += QStringLiteral("<measure number=\"%1\">").arg(b);
            for (int q = 0; q < 4; ++q)
                bars += b <= 4 ? N("C", 5, 1) : QStringLiteral("<note><rest/><duration>1</duration></note>");
            bars += QStringLiteral("</measure>");
        }
        bars.replace(0, bars.indexOf(u'>') + 1, QString()); // the first bar is opened by Read()
        const Score score =
            Read(bars, QStringLiteral("<divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                                      "<clef><sign>G</sign><line>2</line></clef>"));
        const ScorePassage passage{0, ScoreHands::Both, 0, 7};
        std::vector<ScoreLine> cut = ScoreLines(score.parts[0], passage);
        QCOMPARE(int(cut.size()), 2);
        QCOMPARE(cut[0].lastBar, 3);
        ScoreSightLines source(score);
        source.set(passage, cut);
        source.setLoop(loop);
        source.setTempo(90, 50);
        for (int expected : lines) {
            const std::optional<SightRunLine> line = source.next(SightMode(mode));
            QVERIFY(line);
            QCOMPARE(line->scoreLine, expected);
            QCOMPARE(line->tempo, 45);
            const ScoreLine &l = cut[std::size_t(expected)];
            QCOMPARE(line->bars.front(), score.parts[0].measures[std::size_t(l.firstBar)].number);
            QCOMPARE(line->bars.back(), score.parts[0].measures[std::size_t(l.lastBar)].number);
            QCOMPARE(int(line->bars.size()), l.lastBar - l.firstBar + 1);
        }
        if (!loop)
            QVERIFY(!source.next(SightMode(mode)));
        // A new run starts at the passage's first line again.
        source.rewind();
        QCOMPARE(source.next(SightMode(mode))->scoreLine, 0);
    }

    void minuetInLinesOfTwoToFourBars_data()
    {
        QTest::addColumn<int>("hands");
        QTest::addColumn<bool>("grand");
        QTest::addColumn<int>("clef");
        QTest::addColumn<QStringList>("firstThings"); // the first three things to play
        QTest::newRow("两手") << int(ScoreHands::Both) << true << int(Clef::Treble)
                              << QStringList{"D5 G3 B3", "G4", "A4"};
        QTest::newRow("右手") << int(ScoreHands::Right) << false << int(Clef::Treble) << QStringList{"D5", "G4", "A4"};
        QTest::newRow("左手") << int(ScoreHands::Left) << false << int(Clef::Bass) << QStringList{"G3 B3", "A3", "B3"};
    }
    void minuetInLinesOfTwoToFourBars()
    {
        QFETCH(int, hands);
        QFETCH(bool, grand);
        QFETCH(int, clef);
        QFETCH(QStringList, firstThings);
        const Score score = Load(QStringLiteral("minuet.musicxml"));
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {0, ScoreHands(hands), 0, -1});
        QVERIFY(lines.size() >= 2);
        int next = 0;
        for (const ScoreLine &l : lines) {
            QCOMPARE(l.firstBar, next);
            QVERIFY(l.lastBar - l.firstBar + 1 <= 4);
            QVERIFY(l.lastBar - l.firstBar + 1 >= 2 || l.lastBar == 7);
            QCOMPARE(l.line.firstBar, QString::number(l.firstBar + 1));
            QCOMPARE(l.grandStaff, grand);
            QCOMPARE(int(l.clef), clef);
            QCOMPARE(l.line.ticks(), l.line.bars * 12);
            next = l.lastBar + 1;
        }
        QCOMPARE(next, 8);
        const SightSession s(lines[0].line, SightMode::Wait, 60);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(Names(lines[0].line, s.notes()[std::size_t(i)]).join(' '), firstThings[i]);
    }

    void barsFromToAndTheirNumbers()
    {
        const Score score = Load(QStringLiteral("ode.mxl"));
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {0, ScoreHands::Both, 2, 4});
        QCOMPARE(lines.front().firstBar, 2);
        QCOMPARE(lines.front().line.firstBar, QStringLiteral("3"));
        QCOMPARE(lines.back().lastBar, 4);
        int bars = 0;
        for (const ScoreLine &l : lines)
            bars += l.line.bars;
        QCOMPARE(bars, 3);
    }

    void aChordOverBothHandsIsAnsweredByAllItsKeys_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("等待模式") << int(SightMode::Wait);
        QTest::newRow("跟拍模式") << int(SightMode::Follow);
    }
    void aChordOverBothHandsIsAnsweredByAllItsKeys()
    {
        QFETCH(int, mode);
        const Score score = Load(QStringLiteral("minuet.mxl"));
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        SightSession s(lines[0].line, SightMode(mode), 60);
        QCOMPARE(s.notes()[0].keys, (std::vector<int>{55, 59, 74}));
        QCOMPARE(s.press(59, 0), SightSession::Outcome::Right);
        QCOMPARE(s.cursor(), 0);                                  // still waiting for the rest of the chord
        QCOMPARE(s.press(59, 5), SightSession::Outcome::Ignored); // struck again: nothing
        QCOMPARE(s.press(74, 10), SightSession::Outcome::Right);
        QCOMPARE(s.press(55, 20), SightSession::Outcome::Right);
        QCOMPARE(s.cursor(), 1);
        QVERIFY(s.notes()[0].right);
        if (SightMode(mode) == SightMode::Follow)
            QCOMPARE(s.notes()[0].offsetMs, std::optional<std::int64_t>(0)); // timed by its first key
        // A wrong key: in 等待模式 counted and waited on, in 跟拍模式 the chord is wrong.
        QCOMPARE(s.press(60, 1000), SightSession::Outcome::Wrong);
        QCOMPARE(s.cursor(), SightMode(mode) == SightMode::Wait ? 1 : 2);
    }

    void tiesTupletsAndAPickup()
    {
        // 2/4, divisions 6: a pickup of one eighth; then a triplet of
        // eighths and a quarter tied over the bar; then a quarter.
        const char *tri = "<type>eighth</type><time-modification><actual-notes>3</actual-notes>"
                          "<normal-notes>2</normal-notes></time-modification>";
        const Score score =
            Read(N("G", 4, 3, "<type>eighth</type>") + "</measure><measure number=\"1\">" + N("C", 5, 2, tri) +
                     N("D", 5, 2, tri) + N("E", 5, 2, tri) + N("F", 5, 6, "<type>quarter</type><tie type=\"start\"/>") +
                     "</measure><measure number=\"2\">" + N("F", 5, 6, "<type>quarter</type><tie type=\"stop\"/>") +
                     N("G", 5, 6, "<type>quarter</type>") + "</measure>",
                 "<divisions>6</divisions><time><beats>2</beats><beat-type>4</beat-type></time>");
        const ScorePart &part = score.parts[0];
        QVERIFY(part.measures[0].pickup);
        const std::vector<ScoreLine> lines = ScoreLines(part, {});
        QCOMPARE(lines.size(), std::size_t(1));
        const SightLine &line = lines[0].line;
        QCOMPARE(line.firstBar, QStringLiteral("0"));
        // The pickup's eighth, then two bars of 2/4.
        QCOMPARE(line.barLines, (std::vector<int>{2, 10}));
        QCOMPARE(line.ticks(), 18);
        SightSession s(line, SightMode::Follow, 60);             // a quarter a second
        QCOMPARE(s.notes().size(), std::size_t(6));              // G C D E F G: the tied F is struck once
        QCOMPARE(s.notes()[2].dueMs - s.notes()[1].dueMs, 333);  // triplet eighths
        QCOMPARE(s.notes()[5].dueMs - s.notes()[4].dueMs, 2000); // F held through its tie
        QVERIFY(line.events[std::size_t(s.notes()[4].event)].tiedToNext);
        QCOMPARE(s.lineMs(), 500 + 4000);
        // The pickup's eighth is the end of a bar of 2/4: its second beat's second half.
        QCOMPARE(line.inBar(0), 6);
        QCOMPARE(PlaceInBar(line.time, line.inBar(0)), QStringLiteral("第2拍后半"));
        QCOMPARE((std::pair{line.barOf(2), line.inBar(2)}), (std::pair{1, 0}));
        QCOMPARE((std::pair{line.barOf(12), line.inBar(12)}), (std::pair{2, 2}));
        // The triplet is numbered once, over its beam.
        StaffLayout layout;
        layout.prepare(ExerciseSettings{});
        layout.setLeadIn(kTimeSignatureRoom);
        layout.setLine(Question{}, SightColumns(line));
        const SightNotation n = LayOutSightNotation(layout, line);
        QCOMPARE(n.tuplets.size(), std::size_t(1));
        QCOMPARE(n.tuplets[0].number, 3);
        QCOMPARE(n.tuplets[0].centre.x(), n.glyphs[2].centre.x()); // over the middle of C D E
        QVERIFY(n.glyphs[1].beam >= 0 && n.glyphs[1].beam == n.glyphs[3].beam);
    }

    // Three notes tied in a chain over the bar line, each encoding a file
    // may use for the middle one, which both ends a tie and starts one.
    void aChainOfThreeTiedNotesIsStruckOnce_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("last");
        QTest::newRow("tie and tied, stop then start (as MuseScore writes)")
            << "<tie type=\"start\"/><notations><tied type=\"start\"/></notations>"
            << "<tie type=\"stop\"/><tie type=\"start\"/><notations><tied type=\"stop\"/><tied type=\"start\"/>"
               "</notations>"
            << "<tie type=\"stop\"/><notations><tied type=\"stop\"/></notations>";
        QTest::newRow("start written before stop") << "<tie type=\"start\"/>"
                                                   << "<tie type=\"start\"/><tie type=\"stop\"/>"
                                                   << "<tie type=\"stop\"/>";
        QTest::newRow("tie elements only") << "<tie type=\"start\"/>"
                                           << "<tie type=\"stop\"/><tie type=\"start\"/>"
                                           << "<tie type=\"stop\"/>";
        QTest::newRow("tied only, stop then start")
            << "<notations><tied type=\"start\"/></notations>"
            << "<notations><tied type=\"stop\"/><tied type=\"start\"/></notations>"
            << "<notations><tied type=\"stop\"/></notations>";
        QTest::newRow("tied only, continue") << "<notations><tied type=\"start\"/></notations>"
                                             << "<notations><tied type=\"continue\"/></notations>"
                                             << "<notations><tied type=\"stop\"/></notations>";
    }
    void aChainOfThreeTiedNotesIsStruckOnce()
    {
        QFETCH(QString, first);
        QFETCH(QString, middle);
        QFETCH(QString, last);
        // 2/4, a sixteenth to the division: C5 D5 E5 and F5 tied over the bar
        // to two sixteenths more, then G5: F5 sounds three sixteenths.
        const auto n = [](const char *step, int duration, const char *type, const QString &ties = QString()) {
            return N(step, 5, duration, (QStringLiteral("<type>%1</type>").arg(QLatin1String(type)) + ties).toLatin1());
        };
        const Score score =
            Read(n("C", 4, "quarter") + n("D", 2, "eighth") + n("E", 1, "16th") + n("F", 1, "16th", first) +
                     "</measure><measure number=\"1\">" + n("F", 1, "16th", middle) + n("F", 1, "16th", last) +
                     n("G", 2, "eighth") + "<note><rest/><duration>4</duration><type>quarter</type></note></measure>",
                 "<divisions>4</divisions><time><beats>2</beats><beat-type>4</beat-type></time>");
        const ScorePart &part = score.parts[0];
        QCOMPARE(part.notes.size(), std::size_t(8));
        QCOMPARE((std::vector<bool>{part.notes[3].struck(), part.notes[4].struck(), part.notes[5].struck()}),
                 (std::vector<bool>{true, false, false}));
        QCOMPARE(part.struckNotes(), 5); // C D E F G

        const std::vector<ScoreLine> lines = ScoreLines(part, {});
        QCOMPARE(lines.size(), std::size_t(1));
        const SightLine &line = lines[0].line;
        // The three F5s are written, tied one to the next.
        QCOMPARE(line.events.size(), std::size_t(8));
        const auto tie = [&](int i) { return std::pair{line.events[i].tiedToNext, line.events[i].continuesTie}; };
        QCOMPARE(tie(3), (std::pair{true, false}));
        QCOMPARE(tie(4), (std::pair{true, true}));
        QCOMPARE(tie(5), (std::pair{false, true}));
        QCOMPARE(tie(6), (std::pair{false, false}));
        // Played: F5 once, held through both ties, and G5 after it.
        const SightSession s(line, SightMode::Follow, 60); // a quarter a second
        QCOMPARE(s.notes().size(), std::size_t(5));
        const SightNote &f = s.notes()[3];
        QCOMPARE(f.keys, std::vector<int>{77});
        QCOMPARE(f.dueMs, 1750);
        // Missed at half its 750 ms: held for one sixteenth less it would be
        // 250 ms, struck alone 100 ms (the on-time window).
        QCOMPARE(f.deadlineMs - f.dueMs, 375);
        QCOMPARE(s.notes()[4].keys, std::vector<int>{79});
        QCOMPARE(s.notes()[4].dueMs, 2500);
    }

    // A grace note stands small in a column of its own before its note and
    // is never asked; the note after it still falls on its beat.
    void graceNotesAreWrittenSmallAndNotAsked()
    {
        const Score score = Read(N("C", 5, 2, "<type>quarter</type>") +
                                     "<note><grace/><pitch><step>E</step><octave>5</octave></pitch><type>eighth</type>"
                                     "</note>" +
                                     N("D", 5, 2, "<type>quarter</type>") + "</measure>",
                                 "<divisions>2</divisions><time><beats>2</beats><beat-type>4</beat-type></time>");
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        const SightLine &line = lines.at(0).line;
        QCOMPARE(line.events.size(), std::size_t(3));
        QVERIFY(line.events[1].grace);
        QVERIFY(!line.events[1].struck());
        QCOMPARE(line.events[1].note->name(), QStringLiteral("E5"));
        const SightSession s(line, SightMode::Follow, 60);
        QCOMPARE(s.notes().size(), std::size_t(2));
        QCOMPARE(s.notes()[1].dueMs, 1000);
        QCOMPARE(SightColumnOfEvents(line), (std::vector<int>{0, 1, 2}));
        const std::vector<StaffColumn> columns = SightColumns(line);
        QVERIFY(columns[1].room < columns[2].room);
        StaffLayout layout;
        layout.prepare(ExerciseSettings{});
        layout.setLeadIn(kTimeSignatureRoom);
        layout.setLine(Question{}, columns);
        const SightNotation n = LayOutSightNotation(layout, line);
        QVERIFY(n.glyphs[1].small && !n.glyphs[0].small && !n.glyphs[2].small);
        QVERIFY(n.glyphs[1].stemUp);
        QCOMPARE(n.glyphs[1].flags, 1);
        QVERIFY(n.glyphs[0].centre.x() < n.glyphs[1].centre.x() && n.glyphs[1].centre.x() < n.glyphs[2].centre.x());
        // Its stem is shorter than a note's.
        QVERIFY(n.glyphs[1].stemLine.length() < n.glyphs[2].stemLine.length());
    }

    // A cello part going into the treble clef in the middle of a bar: each
    // note is written in the clef in force, a small clef stands before the
    // first in the new one, and the line goes on.
    void aChangeOfClefIsWrittenWhereItComes()
    {
        const Score score = Read(N("C", 3, 2, "<type>half</type>") +
                                     "<attributes><clef><sign>G</sign><line>2</line></clef></attributes>" +
                                     N("C", 5, 2, "<type>half</type>") + "</measure><measure number=\"1\">" +
                                     N("D", 5, 4, "<type>whole</type>") + "</measure>",
                                 "<divisions>1</divisions><time><beats>2</beats><beat-type>2</beat-type></time>"
                                 "<clef><sign>F</sign><line>4</line></clef>");
        const std::vector<ScoreLine> lines = ScoreLines(score.parts[0], {});
        QCOMPARE(lines.size(), std::size_t(1));
        const ScoreLine &l = lines[0];
        QCOMPARE(l.clef, Clef::Bass);
        QCOMPARE(l.line.events.size(), std::size_t(3));
        QCOMPARE(l.line.events[0].staff, std::optional<Clef>(Clef::Bass));
        QCOMPARE(l.line.events[1].staff, std::optional<Clef>(Clef::Treble));
        QVERIFY(!l.line.events[0].clefChange && l.line.events[1].clefChange && !l.line.events[2].clefChange);
        StaffLayout layout;
        ExerciseSettings settings;
        settings.clef = Clef::Bass;
        layout.prepare(settings);
        layout.setLeadIn(kTimeSignatureRoom);
        Question context;
        context.clef = Clef::Bass;
        layout.setLine(context, SightColumns(l.line));
        const SightNotation n = LayOutSightNotation(layout, l.line);
        // C3 in the second space of the bass staff, C5 in the third space of the treble.
        QCOMPARE(n.glyphs[0].centre.y(), layout.yOf(Clef::Bass, 3));
        QCOMPARE(n.glyphs[1].centre.y(), layout.yOf(Clef::Bass, 5));
        QCOMPARE(n.clefChanges.size(), std::size_t(1));
        QCOMPARE(n.clefChanges[0].clef, Clef::Treble);
        QVERIFY(n.clefChanges[0].origin.x() < n.glyphs[1].centre.x());
        QVERIFY(n.clefChanges[0].origin.x() > n.glyphs[0].centre.x());
        QVERIFY(layout.ledgerLines().isEmpty()); // C5 read in treble needs none
    }

    void tempoFromTheScoreOrTheSetting_data()
    {
        QTest::addColumn<double>("mark"); // 0: none
        QTest::addColumn<TimeSignature>("time");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("tempo");
        QTest::newRow("the mark") << 96.0 << TimeSignature{4, 4} << 100 << 96;
        QTest::newRow("half of it") << 96.0 << TimeSignature{4, 4} << 50 << 48;
        QTest::newRow("below 50 % is 50 %") << 96.0 << TimeSignature{4, 4} << 49 << 48;
        QTest::newRow("120 %") << 100.0 << TimeSignature{4, 4} << 120 << 120;
        QTest::newRow("above 120 % is 120 %") << 100.0 << TimeSignature{4, 4} << 121 << 120;
        QTest::newRow("6/8 counts dotted quarters") << 90.0 << TimeSignature{6, 8} << 100 << 60;
        QTest::newRow("no mark: the setting") << 0.0 << TimeSignature{3, 4} << 100 << 72;
    }
    void tempoFromTheScoreOrTheSetting()
    {
        QFETCH(double, mark);
        QFETCH(TimeSignature, time);
        QFETCH(int, percent);
        QFETCH(int, tempo);
        Score score;
        if (mark > 0)
            score.tempo = mark;
        QCOMPARE(ScoreTempo(score, time, 72, percent), tempo);
    }
};

QTEST_GUILESS_MAIN(TestScoreLines)
#include "test_score_lines.moc"
