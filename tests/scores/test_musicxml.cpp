// SPDX-License-Identifier: GPL-3.0-or-later
// MusicXML read into notes in time: small hand-written scores, each showing
// one element, checked against the notes and times they must give.

#include "scores/musicxml.h"
#include "scores/quoted.h"
#include "scores/xmlscan.h"

#include <QtTest>

namespace
{

// Ticks in one quarter, the unit of the starts and lengths expected below. The tuplet test divides
// it in whole numbers, so its thirds and fifths are exact only while it is a multiple of both 3
// and 5.
constexpr std::int64_t Q = kTicksPerQuarter;

// A one-part score around `measures`.
QByteArray Partwise(const QString &measures, const QString &head = QString())
{
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="4.0">%1
  <part-list><score-part id="P1"><part-name>Flute</part-name></score-part></part-list>
  <part id="P1">%2</part>
</score-partwise>)")
        .arg(head, measures)
        .toUtf8();
}

// `duration` counts in the divisions set by the bar's attributes, not in ticks. `extra` follows
// the duration, so a <chord/> passed there stands behind the pitch instead of ahead of it; the
// tests that pass one need a reader that does not depend on that order.
QString Note(const QString &step, int octave, int duration, const QString &extra = QString())
{
    return QStringLiteral("<note><pitch><step>%1</step><octave>%2</octave></pitch><duration>%3</duration>%4</note>")
        .arg(step)
        .arg(octave)
        .arg(duration)
        .arg(extra);
}

// With divisions 2 a quarter has duration 2, a half 4 and a full bar 8; durations in the tests
// that use it are to be read that way. It belongs in the first bar, before the notes it measures.
const QString kFourFour =
    QStringLiteral("<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                   "<clef><sign>G</sign><line>2</line></clef></attributes>");

// Returns a copy, so callers can pass the temporary that ReadMusicXml gives them and keep the
// part.
ScorePart OnlyPart(const ScoreLoad &load)
{
    // QVERIFY leaves by a plain return and cannot be used in a function with a result. qFatal ends
    // the whole run instead, so tests that expect a refusal must look at the ScoreLoad themselves.
    if (!load.score)
        qFatal("not read: %s", qPrintable(load.error));
    return load.score->parts.at(0);
}

// The few facts of a note that most tests compare. The defaulted == lets whole vectors go through
// QCOMPARE, so an extra, lacking or misplaced note fails as well as a wrong one.
struct Heard {
    QString name;
    std::int64_t start;
    std::int64_t length;
    bool struck;
    bool operator==(const Heard &) const = default;
};

// Keeps the order of part.notes, which makes that order part of what each comparison checks.
std::vector<Heard> NotesOf(const ScorePart &part)
{
    std::vector<Heard> out;
    // A note without a pitch is a rest. It stays in the list with its own start and length, and
    // struck() is false for it.
    for (const ScoreNote &n : part.notes)
        out.push_back({n.pitch ? n.pitch->name() : QStringLiteral("rest"), n.start, n.length, n.struck()});
    return out;
}

} // namespace

namespace QTest
{
// QCOMPARE calls this to print both lists when they differ. It must be specialised before the
// first comparison that uses it, and the text must come from qstrdup, since QtTest releases it
// with delete[].
template <> char *toString(const std::vector<Heard> &notes)
{
    QString s;
    // With Q ticks to the quarter, a struck C4 of one quarter at the start prints as "C4@0+" and
    // the value of Q. "(held)" marks whatever is not struck, so rests and grace notes carry it
    // too.
    for (const Heard &h : notes)
        s += QStringLiteral("%1@%2+%3%4 ").arg(h.name).arg(h.start).arg(h.length).arg(h.struck ? "" : "(held)");
    return qstrdup(qPrintable(s));
}
} // namespace QTest

class TestMusicXml : public QObject
{
    Q_OBJECT
  private slots:
    // The tied D4 stays two notes, one in each bar, and is not merged into one of three quarters:
    // the first starts at 2Q and is struck, the second starts at 4Q and is not. Four notes are
    // listed, three count as struck.
    void tieAcrossTheBarIsHeldNotStruckAgain()
    {
        const ScorePart p = OnlyPart(ReadMusicXml(
            Partwise(QStringLiteral("<measure number=\"1\">%1%2%3</measure><measure number=\"2\">%4%5</measure>")
                         .arg(kFourFour, Note("C", 4, 4), Note("D", 4, 4, "<tie type=\"start\"/>"),
                              Note("D", 4, 2, "<tie type=\"stop\"/>"), Note("E", 4, 6))),
            "x"));
        const std::vector<Heard> want{
            {"C4", 0, 2 * Q, true}, {"D4", 2 * Q, 2 * Q, true}, {"D4", 4 * Q, Q, false}, {"E4", 5 * Q, 3 * Q, true}};
        QCOMPARE(NotesOf(p), want);
        QVERIFY(p.notes[1].tieStart);
        QCOMPARE(p.struckNotes(), 3);
    }

    // A <chord/> note takes the start of the note before it and does not move the time on. C4
    // takes 0 to Q, E4 and G4 start at 0 with it, and D4 follows at Q, not at 3Q.
    void chordNotesStartTogetherAndTheNextNoteFollowsTheChord()
    {
        const ScorePart p = OnlyPart(ReadMusicXml(
            Partwise(QStringLiteral("<measure number=\"1\">%1%2%3%4%5%6</measure>")
                         .arg(kFourFour, Note("C", 4, 2), Note("E", 4, 2, "<chord/>"), Note("G", 4, 2, "<chord/>"),
                              Note("D", 4, 2), "<note><rest/><duration>4</duration></note>")),
            "x"));
        const std::vector<Heard> want{{"C4", 0, Q, true},
                                      {"E4", 0, Q, true},
                                      {"G4", 0, Q, true},
                                      {"D4", Q, Q, true},
                                      {"rest", 2 * Q, 2 * Q, false}};
        QCOMPARE(NotesOf(p), want);
        // The flag marks the notes added to a chord; its first note looks like a single one and
        // has to be recognised by what follows it.
        QVERIFY(!p.notes[0].chord && p.notes[1].chord && p.notes[2].chord);
    }

    // Two halves bring the time to 8 divisions and the backup takes it to 0. C4 fills 0 to 2, the
    // forward skips to 4, and D4 starts there, at 2Q. The gap leaves no rest in the list.
    void voicesWithBackupAndForward()
    {
        // Voice 1: two halves; backup; voice 2: a quarter, forward a quarter, a half.
        const ScorePart p = OnlyPart(
            ReadMusicXml(Partwise(QStringLiteral("<measure number=\"1\">%1%2%3<backup><duration>8</duration></backup>%4"
                                                 "<forward><duration>2</duration></forward>%5</measure>"
                                                 "<measure number=\"2\">%6</measure>")
                                      .arg(kFourFour, Note("G", 4, 4, "<voice>1</voice>"),
                                           Note("A", 4, 4, "<voice>1</voice>"), Note("C", 4, 2, "<voice>2</voice>"),
                                           Note("D", 4, 4, "<voice>2</voice>"), Note("B", 4, 8, "<voice>1</voice>"))),
                         "x"));
        // Sorted by start, not in file order: C4 is written after A4 but comes before it. At an
        // equal start the note written first stays first, G4 before C4.
        const std::vector<Heard> want{{"G4", 0, 2 * Q, true},
                                      {"C4", 0, Q, true},
                                      {"A4", 2 * Q, 2 * Q, true},
                                      {"D4", 2 * Q, 2 * Q, true},
                                      {"B4", 4 * Q, 4 * Q, true}};
        QCOMPARE(NotesOf(p), want);
        QCOMPARE(p.notes[0].voice, 1);
        QCOMPARE(p.notes[1].voice, 2);
        QCOMPARE(p.measures.size(), std::size_t(2));
        // The backup must not shorten or lengthen the bar: both voices end at 8 divisions, so bar
        // 2 starts four quarters in.
        QCOMPARE(p.measures[1].start, 4 * Q);
    }

    // Divisions 15 give both tuplets whole durations: a triplet quarter is 15 × 2/3 = 10, a
    // quintuplet sixteenth 15/4 × 4/5 = 3. Three tens and five threes make 45, a full 3/4 bar.
    void tupletsComeOutExact()
    {
        // A quarter-note triplet and a quintuplet of sixteenths, divisions 15.
        const QString tri = QStringLiteral("<type>quarter</type><time-modification><actual-notes>3</actual-notes>"
                                           "<normal-notes>2</normal-notes></time-modification>");
        const QString quint = QStringLiteral("<type>16th</type><time-modification><actual-notes>5</actual-notes>"
                                             "<normal-notes>4</normal-notes></time-modification>");
        QString m = QStringLiteral("<attributes><divisions>15</divisions><time><beats>3</beats><beat-type>4</beat-type>"
                                   "</time></attributes>");
        for (const char *s : {"C", "D", "E"})
            m += Note(s, 5, 10, tri);
        for (const char *s : {"F", "G", "A", "B", "C"})
            m += Note(s, 5, 3, quint);
        const ScorePart p = OnlyPart(ReadMusicXml(Partwise("<measure number=\"1\">" + m + "</measure>"), "x"));
        QCOMPARE(p.notes.size(), std::size_t(8));
        QCOMPARE(p.notes[1].start, 2 * Q / 3);
        QCOMPARE(p.notes[2].start, 4 * Q / 3);
        QCOMPARE(p.notes[2].length, 2 * Q / 3);
        // Note 4 is the second of the quintuplet, one fifth past the two quarters of the triplet.
        // Note 7, the last, must end on 3Q exactly, with no rounding gathered on the way.
        QCOMPARE(p.notes[4].start, 2 * Q + Q / 5);
        QCOMPARE(p.notes[7].start, 2 * Q + 4 * Q / 5);
        QCOMPARE(p.notes[7].start + p.notes[7].length, 3 * Q);
        // The type is the written value as a fraction of a whole note, 4 for a quarter. The 3:2
        // ratio is kept beside it, and the shorter sounding time is in length alone.
        QCOMPARE(p.notes[0].type, 4);
        QCOMPARE(p.notes[0].tupletActual, 3);
        QCOMPARE(p.notes[0].tupletNormal, 2);
        QCOMPARE(p.measures[0].length, p.measures[0].fullLength());
    }

    // The bass clef comes after a half note, at 2Q. A change belongs to its own tick: 2Q - 1 still
    // gives treble, 2Q gives bass. The clef then lasts over the bar line, so 6Q, in the middle of
    // bar 2, is bass as well.
    void clefChangesWithinABar()
    {
        const ScorePart p = OnlyPart(ReadMusicXml(
            Partwise(QStringLiteral("<measure number=\"1\">%1%2<attributes><clef><sign>F</sign><line>4</line></clef>"
                                    "</attributes>%3</measure><measure number=\"2\">%4</measure>")
                         .arg(kFourFour, Note("C", 4, 4), Note("C", 3, 4), Note("D", 3, 8))),
            "x"));
        QCOMPARE(p.clefAt(1, 0), Clef::Treble);
        QCOMPARE(p.clefAt(1, 2 * Q - 1), Clef::Treble);
        QCOMPARE(p.clefAt(1, 2 * Q), Clef::Bass);
        QCOMPARE(p.clefAt(1, 6 * Q), Clef::Bass);
    }

    // <attributes> in the middle of a bar (a change of clef) leave the bar
    // the time and key in force before it.
    void aClefInTheMiddleOfABarKeepsItsTimeAndKey()
    {
        // The clef's own block names neither time nor key. A reader that started such a block from
        // defaults would lose 3/4 and two sharps in bar 1, and bar 2, which only inherits them,
        // would show the loss too.
        const QString attrs = QStringLiteral("<attributes><divisions>1</divisions><key><fifths>2</fifths></key>"
                                             "<time><beats>3</beats><beat-type>4</beat-type></time></attributes>");
        const QString clef = QStringLiteral("<attributes><clef><sign>F</sign><line>4</line></clef></attributes>");
        const ScorePart p = OnlyPart(ReadMusicXml(
            Partwise(QStringLiteral("<measure number=\"1\">%1%2%3</measure><measure number=\"2\">%2%3%4</measure>")
                         .arg(attrs, Note("D", 4, 1), clef, Note("D", 3, 2))),
            "x"));
        QCOMPARE(p.measures.size(), std::size_t(2));
        for (const ScoreMeasure &m : p.measures) {
            QCOMPARE(m.time, (TimeSignature{3, 4}));
            QCOMPARE(m.key, KeySignature(2));
        }
    }

    void pickupBarIsShortAndTheNextBarFollowsIt()
    {
        // 3/4 with a one-beat pickup numbered 0, then a full bar.
        const QString attrs = QStringLiteral("<attributes><divisions>1</divisions><key><fifths>-1</fifths></key>"
                                             "<time><beats>3</beats><beat-type>4</beat-type></time></attributes>");
        // The pickup holds one quarter of its three, so its length is Q and bar 1 starts at Q, not
        // at 3Q. Bar 1 has no attributes of its own and must still show the flat.
        const ScorePart p =
            OnlyPart(ReadMusicXml(Partwise(QStringLiteral("<measure number=\"0\" implicit=\"yes\">%1%2</measure>"
                                                          "<measure number=\"1\">%3%4</measure>")
                                               .arg(attrs, Note("C", 5, 1), Note("F", 5, 2), Note("A", 5, 1))),
                                  "x"));
        QCOMPARE(p.measures.size(), std::size_t(2));
        QVERIFY(p.measures[0].pickup);
        QCOMPARE(p.measures[0].number, QStringLiteral("0"));
        QCOMPARE(p.measures[0].length, Q);
        QVERIFY(!p.measures[1].pickup);
        QCOMPARE(p.measures[1].start, Q);
        QCOMPARE(p.measures[1].length, 3 * Q);
        QCOMPARE(p.measures[1].key.fifths(), -1);
        QCOMPARE(p.notes[1].start, Q);
        QCOMPARE(p.notes[1].measure, 1);
    }

    // Bar 2 changes key and time but not the divisions, so duration 6 is still counted by 2 to the
    // quarter and gives 3Q, a full bar of six eighths.
    void keyTimeAndAccidentalsAsWritten()
    {
        const ScorePart p = OnlyPart(ReadMusicXml(
            Partwise(QStringLiteral("<measure number=\"1\">%1%2</measure><measure number=\"2\"><attributes><key>"
                                    "<fifths>3</fifths></key><time><beats>6</beats><beat-type>8</beat-type></time>"
                                    "</attributes>%3</measure>")
                         .arg(kFourFour,
                              "<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch><duration>8"
                              "</duration><type>whole</type><accidental>sharp</accidental></note>",
                              "<note><pitch><step>B</step><alter>-1</alter><octave>3</octave></pitch><duration>6"
                              "</duration><type>half</type><dot/><accidental>flat</accidental></note>")),
            "x"));
        QCOMPARE(p.notes[0].pitch->name(), QStringLiteral("F♯4"));
        QCOMPARE(p.notes[0].accidental, WrittenAccidental::Sharp);
        // The pitch comes from <alter>, whatever the key says: B3 is 59, one lower is 58. The
        // written sign is a field of its own, read from <accidental>.
        QCOMPARE(p.notes[1].pitch->midi(), 58);
        QCOMPARE(p.notes[1].dots, 1);
        QCOMPARE(p.measures[0].time, (TimeSignature{4, 4}));
        QCOMPARE(p.measures[1].time, (TimeSignature{6, 8}));
        QCOMPARE(p.measures[1].key.fifths(), 3);
        QCOMPARE(p.measures[1].length, 3 * Q);
    }

    // The grace note has no <duration>. It gets the start of the note it leans on and length 0,
    // stands ahead of that note in the list, and leaves C5 at 0.
    void graceNotesTakeNoTimeAndAreNotAsked()
    {
        const ScorePart p = OnlyPart(ReadMusicXml(
            Partwise(QStringLiteral("<measure number=\"1\">%1<note><grace/><pitch><step>D</step><octave>5</octave>"
                                    "</pitch><type>eighth</type></note>%2%3</measure>")
                         .arg(kFourFour, Note("C", 5, 4), Note("B", 4, 4))),
            "x"));
        const std::vector<Heard> want{{"D5", 0, 0, false}, {"C5", 0, 2 * Q, true}, {"B4", 2 * Q, 2 * Q, true}};
        QCOMPARE(NotesOf(p), want);
        QVERIFY(p.notes[0].grace);
    }

    // The clef's number attribute says which staff it is for. The backup of 4 quarters puts the
    // left hand's C3 under the E5 at 0, and <staff> alone tells the two apart.
    void grandStaffNotesKeepTheirStaff()
    {
        const QString attrs =
            QStringLiteral("<attributes><divisions>1</divisions><staves>2</staves><clef number=\"1\"><sign>G</sign>"
                           "<line>2</line></clef><clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>");
        const ScorePart p = OnlyPart(ReadMusicXml(
            Partwise(QStringLiteral("<measure number=\"1\">%1%2<backup><duration>4</duration></backup>%3</measure>")
                         .arg(attrs, Note("E", 5, 4, "<staff>1</staff>"), Note("C", 3, 4, "<staff>2</staff>"))),
            "x"));
        QCOMPARE(p.staves, 2);
        QCOMPARE(p.notes[0].staff, 1);
        QCOMPARE(p.notes[1].staff, 2);
        QCOMPARE(p.clefAt(2, 0), Clef::Bass);
    }

    void titleTempoAndPartName_data()
    {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("tempo"); // 0: none
        // A dotted quarter at 60 is one and a half quarters, so the tempo in quarters a minute is
        // 60 × 1.5 = 90.
        const QString metronome = QStringLiteral("<direction><direction-type><metronome><beat-unit>quarter</beat-unit>"
                                                 "<beat-unit-dot/><per-minute>60</per-minute></metronome>"
                                                 "</direction-type></direction>");
        // Both titles are given here, and the work title must win over the movement title. With
        // neither, as in the rows below, the name passed to ReadMusicXml is the title.
        QTest::newRow("work title first") << "<work><work-title>欢乐颂</work-title></work><movement-title>II"
                                             "</movement-title>"
                                          << "<direction><sound tempo=\"96\"/></direction>"
                                          << "欢乐颂" << 96.0;
        QTest::newRow("movement title") << "<movement-title>Minuet</movement-title>" << metronome << "Minuet" << 90.0;
        QTest::newRow("file name") << ""
                                   << ""
                                   << "fallback" << 0.0;
        // A tempo outside 10 to 400 is passed over and the file still opens; both ends of the
        // range are themselves taken.
        QTest::newRow("tempo too slow to be one") << ""
                                                  << "<sound tempo=\"5\"/>"
                                                  << "fallback" << 0.0;
        QTest::newRow("tempo slowest taken") << ""
                                             << "<sound tempo=\"10\"/>"
                                             << "fallback" << 10.0;
        QTest::newRow("tempo fastest taken") << ""
                                             << "<sound tempo=\"400\"/>"
                                             << "fallback" << 400.0;
        QTest::newRow("tempo too fast") << ""
                                        << "<sound tempo=\"401\"/>"
                                        << "fallback" << 0.0;
    }
    void titleTempoAndPartName()
    {
        QFETCH(QString, head);
        QFETCH(QString, direction);
        QFETCH(QString, title);
        QFETCH(double, tempo);
        // A mark of 120 follows the note in every row. A valid mark ahead of it must win, 96 over
        // 120, while a row with none or with 5 must come out as 120.
        const ScoreLoad load =
            ReadMusicXml(Partwise(QStringLiteral("<measure number=\"1\">%1%2%3<sound tempo=\"120\"/></measure>")
                                      .arg(kFourFour, direction, Note("C", 5, 8)),
                                  head),
                         "fallback");
        QVERIFY2(load.score, qPrintable(load.error));
        QCOMPARE(load.score->title, title);
        QCOMPARE(load.score->parts[0].name, QStringLiteral("Flute"));
        if (tempo == 0.0)
            QCOMPARE(load.score->tempo, std::optional<double>(120.0)); // the later mark is the first valid one
        else
            QCOMPARE(load.score->tempo, std::optional<double>(tempo));
    }
    // A number that is no number is refused as a number out of range is;
    // "nan" reads as a double and fails every comparison.
    void alterOnlyFromMinusTwoToTwo_data()
    {
        // C4 is 60, so an alter of 2 gives 62 and of -2 gives 58. The rows at 2.01 and -2.01 fail
        // if the value is rounded before its range is checked.
        QTest::addColumn<QString>("alter");
        QTest::addColumn<int>("midi"); // -1: refused
        QTest::newRow("2, the top") << "2" << 62;
        QTest::newRow("just over 2") << "2.01" << -1;
        QTest::newRow("-2, the bottom") << "-2" << 58;
        QTest::newRow("just under -2") << "-2.01" << -1;
        QTest::newRow("nan") << "nan" << -1;
        QTest::newRow("NaN") << "NaN" << -1;
        QTest::newRow("-nan") << "-nan" << -1;
        QTest::newRow("inf") << "inf" << -1;
        QTest::newRow("-inf") << "-inf" << -1;
        QTest::newRow("not a number at all") << "sharp" << -1;
    }
    void alterOnlyFromMinusTwoToTwo()
    {
        QFETCH(QString, alter);
        QFETCH(int, midi);
        // The bar is numbered 7 so that the refusal can be seen to quote the file's own number and
        // not the bar's place, which is 1.
        const ScoreLoad load = ReadMusicXml(
            Partwise(QStringLiteral("<measure number=\"7\">%1<note><pitch><step>C</step><alter>%2</alter><octave>4"
                                    "</octave></pitch><duration>8</duration></note></measure>")
                         .arg(kFourFour, alter)),
            "fallback");
        if (midi < 0) {
            // One bad alter refuses the whole file: there is no score with the note left out or
            // its alter taken as 0.
            QVERIFY(!load.score);
            QCOMPARE(load.error, QStringLiteral("乐谱第 7 小节的 alter 超出了可以读的范围，无法打开。"));
        } else {
            QCOMPARE(OnlyPart(load).notes.at(0).pitch->midi(), midi);
        }
    }

    // What the file names is quoted short in a refusal, and kept within
    // bounds and on one line in the score.
    void textFromTheFileKeptShort()
    {
        // Staff 9 makes the file refused in a bar whose number has ten million digits. The message
        // may carry kMostQuoted of them and an ellipsis, no more.
        const QString digits = QString(10'000'000, u'9');
        const ScoreLoad refused =
            ReadMusicXml(Partwise(QStringLiteral("<measure number=\"%1\">%2%3</measure>")
                                      .arg(digits, kFourFour, Note("C", 4, 8, QStringLiteral("<staff>9</staff>")))),
                         "fallback");
        QVERIFY(!refused.score);
        QCOMPARE(
            refused.error,
            QStringLiteral("乐谱第 %1… 小节的 staff 超出了可以读的范围，无法打开。").arg(QString(kMostQuoted, u'9')));

        // One character over the limit: kLongestKept times "t" and then an "x". The x is dropped
        // and the ellipsis stands in its place, so a cut title is one character longer than
        // kLongestKept.
        const QString longTitle = QString(kLongestKept, u't');
        // The same long number in a sound file is cut too, to kMostQuoted and not to the longer
        // bound of titles. The part name's line break and spaces become one space, and the blanks
        // around "12a" go. The replace() needs the part name exactly as Partwise writes it.
        const ScoreLoad read = ReadMusicXml(
            Partwise(QStringLiteral("<measure number=\"%1\">%2%3</measure><measure number=\" 12a \">%3</measure>")
                         .arg(digits, kFourFour, Note("C", 4, 8)),
                     QStringLiteral("<work><work-title>%1x</work-title></work>").arg(longTitle))
                .replace("<part-name>Flute</part-name>", "<part-name>Flute\n  1</part-name>"),
            "fallback");
        QVERIFY2(read.score, qPrintable(read.error));
        QCOMPARE(read.score->title, longTitle + u'…');
        const ScorePart &part = read.score->parts.at(0);
        QCOMPARE(part.name, QStringLiteral("Flute 1"));
        QCOMPARE(part.measures.at(0).number, QString(kMostQuoted, u'9') + u'…');
        QCOMPARE(part.measures.at(1).number, QStringLiteral("12a"));
    }

    // Qt's reader takes an element's attributes in a time that grows with
    // their square: the file is refused before it reads one so crowded.
    void elementsWithTooManyAttributesAreRefused_data()
    {
        // The first two rows stand on either side of the limit: kMostAttributes are read, one more
        // is refused.
        QTest::addColumn<int>("attributes");
        QTest::addColumn<bool>("read");
        QTest::newRow("as many as allowed") << kMostAttributes << true;
        QTest::newRow("one more") << kMostAttributes + 1 << false;
        QTest::newRow("100,000 (10 s in the reader)") << 100'000 << false;
    }
    void elementsWithTooManyAttributesAreRefused()
    {
        QFETCH(int, attributes);
        QFETCH(bool, read);
        QString many;
        // Each attribute gets its own name, a0, a1 and so on, since XML forbids a name twice in
        // one element and the file would then be refused for another reason.
        for (int i = 0; i < attributes; ++i)
            many += QStringLiteral(" a%1=\"%1\"").arg(i);
        const QByteArray xml =
            Partwise(QStringLiteral("<measure number=\"1\">%1%2</measure>")
                         .arg(kFourFour, Note("C", 4, 8).replace(QStringLiteral("<note>"), "<note" + many + '>')));
        const ScoreLoad load = ReadMusicXml(xml, "fallback");
        QCOMPARE(bool(load.score), read);
        // The message gives the real count, even for 100,000 attributes. Its limit of 100 is
        // written out here and not taken from kMostAttributes, so the text does not follow a
        // change of that constant.
        if (!read)
            QCOMPARE(load.error, QStringLiteral("乐谱文件第 4 行的一个元素带了 %1 个属性；MusicXML 的元素最多二十几个，"
                                                "超过 100 个就不像是一份乐谱，没有打开。")
                                     .arg(attributes));
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMusicXml)
#include "test_musicxml.moc"
