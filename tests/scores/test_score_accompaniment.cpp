// SPDX-License-Identifier: GPL-3.0-or-later
// What sounds of a score while the learner plays one part or one hand, read
// from "trio" (violin and piano, exported by MuseScore 3): the voices and
// their instruments, the notes of a line's bars, ties held over bar lines,
// and the lines of the run carrying them.

#include "scores/scoreaccompaniment.h"
#include "scores/scorefile.h"
#include "scores/scorelines.h"
#include "scores/scorerun.h"

#include <QStringList>
#include <QtTest>

namespace
{

Score Trio()
{
    const ScoreLoad load = LoadScoreFile(QStringLiteral(QV_SCORE_PIECES "/trio.musicxml"));
    if (!load.score)
        qFatal("%s", qPrintable(load.error));
    return *load.score;
}

// "48@0+4": each note's key, start and length in sixteenths, by start.
QString Said(std::vector<AccompanimentNote> notes, int channel = -1)
{
    std::stable_sort(notes.begin(), notes.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    QStringList out;
    for (const AccompanimentNote &n : notes)
        if (channel < 0 || n.channel == channel)
            out << QStringLiteral("%1@%2+%3").arg(n.midi).arg(n.start).arg(n.length);
    return out.join(u' ');
}

} // namespace

class ScoreAccompanimentTest : public QObject
{
    Q_OBJECT
  private slots:
    // The file's <midi-program> gives each part its instrument; a name
    // alone, the instrument it names; nothing known, the piano.
    void theInstruments()
    {
        const Score trio = Trio();
        QCOMPARE(int(trio.parts.size()), 2);
        QCOMPARE(trio.parts[0].program, 0);  // Piano, program 1 in the file
        QCOMPARE(trio.parts[1].program, 40); // Violin, 41
    }
    void instrumentsByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("program");
        QTest::newRow("Flute") << "Flute" << 73;
        QTest::newRow("Alto Flute: the flute, not a voice") << "Alto Flute" << 73;
        QTest::newRow("Alto Saxophone") << "Alto Saxophone" << 65;
        QTest::newRow("English Horn: not the horn") << "English Horn" << 69;
        QTest::newRow("Horn in F") << "Horn in F" << 60;
        QTest::newRow("Violoncello") << "Violoncello" << 42;
        QTest::newRow("Contrabass") << "Contrabass" << 32;
        QTest::newRow("Electric Piano") << "Electric Piano" << 0;
        QTest::newRow("小提琴") << "小提琴" << 40;
        QTest::newRow("大提琴") << "大提琴" << 42;
        QTest::newRow("unknown") << "Theremin" << 0;
        QTest::newRow("none") << "" << 0;
    }
    void instrumentsByName()
    {
        QFETCH(QString, name);
        QFETCH(int, program);
        QCOMPARE(ProgramOfInstrument(name), program);
    }

    // Who plays with the learner, by what the learner plays: the other
    // hand first, then the other parts in the score's order.
    void theVoices_data()
    {
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("hands");
        QTest::addColumn<QString>("voices"); // part/staff name program
        QTest::newRow("the right hand: the violin and the left hand")
            << 0 << int(ScoreHands::Right) << "0/2 左手 0, 1/0 Violin 40";
        QTest::newRow("the left hand: the violin and the right hand")
            << 0 << int(ScoreHands::Left) << "0/1 右手 0, 1/0 Violin 40";
        QTest::newRow("both hands: the violin") << 0 << int(ScoreHands::Both) << "1/0 Violin 40";
        QTest::newRow("the violin: the whole piano") << 1 << int(ScoreHands::Both) << "0/0 Piano 0";
    }
    void theVoices()
    {
        QFETCH(int, part);
        QFETCH(int, hands);
        QFETCH(QString, voices);
        const Score trio = Trio();
        QStringList out;
        std::set<int> channels;
        for (const AccompanimentVoice &v : AccompanimentVoices(trio, {part, ScoreHands(hands)})) {
            out << QStringLiteral("%1/%2 %3 %4").arg(v.part).arg(v.staff).arg(v.name).arg(v.program);
            QVERIFY(v.on);
            QVERIFY(v.channel != 0 && v.channel != 9); // the learner's keys, the clicks
            channels.insert(v.channel);
        }
        QCOMPARE(out.join(QStringLiteral(", ")), voices);
        QCOMPARE(int(channels.size()), int(out.size()));
    }

    // The notes of a line's bars, on the line's clock. Bar 0 is the
    // pickup; the left hand's C3 is tied from bar 4 into bar 5, the
    // violin's D5 from bar 3 into bar 4.
    void theNotesOfALine_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("leftHand");
        QTest::addColumn<QString>("violin");
        QTest::newRow("the pickup: a rest in both") << 0 << 0 << ""
                                                    << "";
        QTest::newRow("bars 1–2") << 1 << 2 << "53@0+4 57@4+4 60@8+4 53@12+4 57@16+4 60@20+4"
                                  << "69@0+12 72@12+8 65@20+4";
        QTest::newRow("the ties held over the bar lines, struck once")
            << 3 << 5 << "55@0+4 58@4+4 62@8+4 48@12+16 52@28+4 55@32+4"
            << "74@0+16 72@16+4 70@20+4 69@24+12";
        QTest::newRow("a tie's end in a line of its own: struck there") << 5 << 5 << "48@0+4 52@4+4 55@8+4"
                                                                        << "69@0+12";
        QTest::newRow("a tie cut at the line's end") << 4 << 4 << "48@0+12"
                                                     << "74@0+4 72@4+4 70@8+4";
    }
    void theNotesOfALine()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, leftHand);
        QFETCH(QString, violin);
        const Score trio = Trio();
        const ScorePassage passage{0, ScoreHands::Right};
        const auto voices = AccompanimentVoices(trio, passage);
        const auto notes = ScoreAccompaniment(trio, passage, voices, first, last);
        QCOMPARE(Said(notes, voices[0].channel), leftHand);
        QCOMPARE(Said(notes, voices[1].channel), violin);
    }

    // A voice turned off is not heard.
    void aVoiceTurnedOff()
    {
        const Score trio = Trio();
        const ScorePassage passage{0, ScoreHands::Right};
        auto voices = AccompanimentVoices(trio, passage);
        voices[0].on = false;
        const auto notes = ScoreAccompaniment(trio, passage, voices, 1, 2);
        QVERIFY(!notes.empty());
        for (const AccompanimentNote &n : notes)
            QCOMPARE(n.channel, voices[1].channel);
    }

    // The run's lines carry their accompaniment and each channel's program.
    void theLinesCarryIt()
    {
        const Score trio = Trio();
        const ScorePassage passage{0, ScoreHands::Right, 0, -1};
        ScoreSightLines source(trio);
        source.set(passage, ScoreLines(trio.parts[0], passage));
        const auto voices = AccompanimentVoices(trio, passage);
        source.setVoices(voices);
        int lines = 0;
        bool last = false;
        while (const std::optional<SightRunLine> l = source.next(SightMode::Follow)) {
            ++lines;
            const ScoreLine &cut = source.lines()[std::size_t(l->scoreLine)];
            QCOMPARE(Said(l->accompaniment),
                     Said(ScoreAccompaniment(trio, passage, voices, cut.firstBar, cut.lastBar)));
            QCOMPARE(l->programs, (std::map<int, int>{{voices[0].channel, 0}, {voices[1].channel, 40}}));
            QVERIFY(l->ownChannel != voices[0].channel && l->ownChannel != voices[1].channel);
            last = source.lastOfPass();
        }
        QVERIFY(lines >= 2);
        QVERIFY(last);
    }
};

QTEST_GUILESS_MAIN(ScoreAccompanimentTest)
#include "test_score_accompaniment.moc"
