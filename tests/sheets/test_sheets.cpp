// SPDX-License-Identifier: GPL-3.0-or-later
// Sheets to print: generated lines and a score's passage laid out on pages
// (margins, stacking, page count, bar numbers, the seed), the SVG read back
// as another program would (every element's class and box, every note's
// pitch, step, value, voice and bar as written) and the PDF as Poppler
// reads it (pages, paper size, a page that renders).

#include "scores/musicxml.h"
#include "scores/scorefile.h"
#include "sheets/sheet.h"
#include "sheets/sheetpaint.h"
#include "sheets/sheetsvg.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <map>

namespace
{

// One <g> of the SVG as read back.
struct Element {
    QString cls;
    QMap<QString, QString> attributes;
    QRectF box; // data-bbox, mm on its page
    int page = 0;
    QStringList ancestors; // classes, outermost first
};

struct ReadSvg {
    int pages = 0;
    int pageGroups = 0;
    QSizeF pageSize;
    std::vector<Element> elements;
    QString error;

    std::vector<const Element *> of(const QString &cls) const
    {
        std::vector<const Element *> out;
        for (const Element &e : elements)
            if (e.cls == cls)
                out.push_back(&e);
        return out;
    }
};

QRectF boxOf(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return QRectF();
    return QRectF(parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble());
}

ReadSvg readSvg(const QByteArray &bytes)
{
    ReadSvg out;
    QXmlStreamReader r(bytes);
    QStringList stack; // classes of the open <g>s
    int page = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"svg") {
            out.pages = r.attributes().value(QStringLiteral("data-pages")).toInt();
        } else if (r.isStartElement() && r.name() == u"g") {
            Element e;
            e.cls = r.attributes().value(QStringLiteral("class")).toString();
            for (const QXmlStreamAttribute &a : r.attributes())
                e.attributes.insert(a.name().toString(), a.value().toString());
            e.box = boxOf(e.attributes.value(QStringLiteral("data-bbox")));
            if (e.cls == QLatin1String("page")) {
                page = e.attributes.value(QStringLiteral("data-page")).toInt();
                ++out.pageGroups;
                out.pageSize = e.box.size();
            }
            e.page = page;
            e.ancestors = stack;
            stack << e.cls;
            out.elements.push_back(std::move(e));
        } else if (r.isEndElement() && r.name() == u"g") {
            stack.removeLast();
        }
    }
    if (r.hasError())
        out.error = r.errorString();
    return out;
}

GeneratedSheetRequest generated(int lines, std::uint64_t seed, StaffChoice staff = StaffChoice::MainWindowClef,
                                SightLevel level = SightLevel::Intermediate)
{
    GeneratedSheetRequest r;
    r.level = level;
    r.sight = SightLevelSettings(level);
    r.reading.range = SheetLevelRange(level);
    r.reading.staff = staff;
    r.lines = lines;
    r.seed = seed;
    r.date = QDate(2027, 1, 4);
    return r;
}

// A piece of known content: a treble part of three bars with a pickup,
// sharps, flats, a double sharp, beams of eighths and 16ths, dots, a rest,
// two voices and a tie over a bar line.
QByteArray knownPiece()
{
    const auto note = [](const char *step, int alter, int octave, int duration, const char *type,
                         const char *extra = "") {
        const QString alterText = alter ? QStringLiteral("<alter>%1</alter>").arg(alter) : QString();
        return QStringLiteral("<note><pitch><step>%1</step>%2<octave>%3</octave></pitch><duration>%4</duration>"
                              "<voice>1</voice><type>%5</type>%6</note>")
            .arg(QLatin1String(step), alterText)
            .arg(octave)
            .arg(duration)
            .arg(QLatin1String(type), QLatin1String(extra));
    };
    QString xml = QStringLiteral("<?xml version=\"1.0\"?><score-partwise version=\"3.1\">"
                                 "<work><work-title>Known Piece</work-title></work>"
                                 "<identification><creator type=\"composer\">A. Teacher</creator></identification>"
                                 "<part-list><score-part id=\"P1\"><part-name>Piano</part-name></score-part>"
                                 "</part-list><part id=\"P1\">");
    // The pickup: one quarter, C#5.
    xml += QStringLiteral("<measure number=\"0\" implicit=\"yes\"><attributes><divisions>4</divisions>"
                          "<key><fifths>0</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time>"
                          "<clef><sign>G</sign><line>2</line></clef></attributes>");
    xml += note("C", 1, 5, 4, "quarter", "<accidental>sharp</accidental>");
    xml += QStringLiteral("</measure><measure number=\"1\">");
    // Bb4 eighth, Bb4 eighth (beamed), two 16ths D5 E5 and an eighth F##4 (beamed), a dotted quarter G4,
    // an eighth rest.
    xml += note("B", -1, 4, 2, "eighth", "<accidental>flat</accidental><beam number=\"1\">begin</beam>");
    xml += note("B", -1, 4, 2, "eighth", "<beam number=\"1\">end</beam>");
    xml += note("D", 0, 5, 1, "16th", "<beam number=\"1\">begin</beam><beam number=\"2\">begin</beam>");
    xml += note("E", 0, 5, 1, "16th", "<beam number=\"1\">continue</beam><beam number=\"2\">end</beam>");
    xml += note("F", 2, 4, 2, "eighth", "<accidental>double-sharp</accidental><beam number=\"1\">end</beam>");
    xml += note("G", 0, 4, 6, "quarter", "<dot/>");
    xml += QStringLiteral("<note><rest/><duration>2</duration><voice>1</voice><type>eighth</type></note>");
    xml += QStringLiteral("</measure><measure number=\"2\">");
    // A half Cb5 tied into the next bar's whole, a half A4.
    xml += note("C", -1, 5, 8, "half", "<tie type=\"start\"/><accidental>flat</accidental>");
    xml += note("A", 0, 4, 8, "half");
    xml += QStringLiteral("</measure><measure number=\"3\">");
    xml += note("E", 0, 4, 16, "whole");
    xml += QStringLiteral("</measure></part></score-partwise>");
    return xml.toUtf8();
}

struct Written {
    QString pitch;
    int step;
    QString value;
    int dots;
    QString bar;
};

QString findTool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

} // namespace

class SheetsTest : public QObject
{
    Q_OBJECT

  private slots:
    // Systems stay inside the margins, one under the other without
    // touching, each wholly on its page; bars are numbered through the
    // sheet; the title heads the first page.
    void generatedSheetsStackWithinTheMargins_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("staff");
        QTest::newRow("4 treble lines, A4") << 4 << int(SheetPaper::A4) << int(StaffChoice::MainWindowClef);
        QTest::newRow("32 lines alternating, Letter") << 32 << int(SheetPaper::Letter) << int(StaffChoice::Alternating);
        QTest::newRow("64 grand-staff lines, A4") << 64 << int(SheetPaper::A4) << int(StaffChoice::Grand);
    }
    void generatedSheetsStackWithinTheMargins()
    {
        QFETCH(int, lines);
        QFETCH(int, paper);
        QFETCH(int, staff);
        GeneratedSheetRequest r = generated(lines, 42, StaffChoice(staff));
        r.paper = SheetPaper(paper);
        const Sheet sheet = LayOutGeneratedSheet(r);
        QCOMPARE(int(sheet.systems.size()), lines);
        QCOMPARE(sheet.size, PaperSizeMm(SheetPaper(paper)));
        QVERIFY(sheet.title.contains(QStringLiteral("中级")));
        QCOMPARE(sheet.subtitle, QStringLiteral("2027-01-04"));
        QVERIFY(sheet.seedText.contains(QStringLiteral("42")));
        const QRectF content = sheet.content();
        int bar = 1;
        for (std::size_t i = 0; i < sheet.systems.size(); ++i) {
            const SheetSystem &s = sheet.systems[i];
            QVERIFY2(content.contains(s.ink), qPrintable(QStringLiteral("system %1 leaves the margins").arg(i)));
            // Justified: from the left margin to the staff's end on the right one.
            QVERIFY(std::abs(s.ink.left() - content.left()) < 0.01);
            QVERIFY(std::abs(s.ink.right() - content.right()) < 0.01);
            QVERIFY(std::abs(s.onPage(QPointF(s.layout.staffRight(), 0)).x() - content.right()) < 0.2);
            QCOMPARE(s.line.firstBar, QString::number(bar));
            QCOMPARE(s.barNumbers.front(), QString::number(bar));
            bar += s.line.bars;
            if (i == 0)
                QVERIFY(s.ink.top() >= content.top() + kTitleBlockMm);
            if (i > 0 && sheet.systems[i - 1].page == s.page)
                QVERIFY(s.ink.top() >= sheet.systems[i - 1].ink.bottom() + kSystemGapMm - 0.01);
            if (i > 0 && sheet.systems[i - 1].page != s.page) {
                // A new page only where this system would cross the foot's line.
                QCOMPARE(s.page, sheet.systems[i - 1].page + 1);
                QVERIFY(sheet.systems[i - 1].ink.bottom() + kSystemGapMm + s.ink.height() >
                        content.bottom() - kFooterMm);
            }
            QVERIFY(s.ink.bottom() <= content.bottom() - kFooterMm);
        }
        QCOMPARE(sheet.pages, sheet.systems.back().page + 1);
    }

    // The same seed gives the same sheet, to the byte; another seed another.
    void theSeedPrintsTheSameSheetAgain()
    {
        const QByteArray first = SheetSvg(LayOutGeneratedSheet(generated(8, 2027)));
        QCOMPARE(SheetSvg(LayOutGeneratedSheet(generated(8, 2027))), first);
        QVERIFY(SheetSvg(LayOutGeneratedSheet(generated(8, 2028))) != first);
        QVERIFY(first.contains("data-text=\"种子 2027\""));
    }

    // Every note of a generated sheet is in the SVG with its attributes,
    // its pitch the line's note, in the line's order; boxes on the page,
    // heads apart, systems within the margins, one page group per page.
    void generatedSvgSaysWhatItDraws_data()
    {
        QTest::addColumn<int>("staff");
        QTest::newRow("treble") << int(StaffChoice::MainWindowClef);
        QTest::newRow("grand staff") << int(StaffChoice::Grand);
    }
    void generatedSvgSaysWhatItDraws()
    {
        QFETCH(int, staff);
        const Sheet sheet = LayOutGeneratedSheet(generated(20, 5, StaffChoice(staff), SightLevel::Advanced));
        const ReadSvg svg = readSvg(SheetSvg(sheet));
        QVERIFY2(svg.error.isEmpty(), qPrintable(svg.error));
        QCOMPARE(svg.pages, sheet.pages);
        QCOMPARE(svg.pageGroups, sheet.pages);
        QVERIFY(sheet.pages >= 2);
        QCOMPARE(svg.pageSize, sheet.size);

        // The notes the lines hold, in order, as written.
        QStringList expected;
        for (const SheetSystem &s : sheet.systems)
            for (const SightEvent &e : s.line.events)
                for (const StaffNote &h : e.heads())
                    expected << WrittenPitchText(h);
        QStringList found;
        QSet<QString> ids;
        for (const Element *n : svg.of(QStringLiteral("note"))) {
            for (const char *a : {"id", "data-pitch", "data-staff-step", "data-value", "data-dots", "data-voice",
                                  "data-staff", "data-bar"})
                QVERIFY2(n->attributes.contains(QLatin1String(a)), a);
            QVERIFY(n->ancestors.endsWith(QStringLiteral("chord")));
            QVERIFY(!ids.contains(n->attributes.value(QStringLiteral("id"))));
            ids.insert(n->attributes.value(QStringLiteral("id")));
            found << n->attributes.value(QStringLiteral("data-pitch"));
            if (staff != int(StaffChoice::Grand))
                QCOMPARE(n->attributes.value(QStringLiteral("data-staff")), QStringLiteral("1"));
        }
        QCOMPARE(found, expected);

        const QRectF page(QPointF(0, 0), sheet.size);
        std::map<int, std::vector<QRectF>> headsBySystemPage;
        for (const Element &e : svg.elements) {
            if (e.cls == QLatin1String("page"))
                continue;
            QVERIFY2(!e.box.isNull(), qPrintable(e.cls));
            QVERIFY2(page.contains(e.box), qPrintable(e.cls));
            if (e.cls == QLatin1String("system"))
                QVERIFY(sheet.content().adjusted(-0.01, -0.01, 0.01, 0.01).contains(e.box));
            if (e.cls == QLatin1String("head"))
                headsBySystemPage[e.page].push_back(e.box);
        }
        for (const auto &[pageNumber, heads] : headsBySystemPage)
            for (std::size_t i = 0; i < heads.size(); ++i)
                for (std::size_t j = i + 1; j < heads.size(); ++j)
                    QVERIFY2(!heads[i].intersects(heads[j]),
                             qPrintable(QStringLiteral("heads overlap on page %1").arg(pageNumber)));
        // Beams name notes that are there.
        for (const Element *b : svg.of(QStringLiteral("beam"))) {
            const QStringList joined =
                b->attributes.value(QStringLiteral("data-notes")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QVERIFY(!joined.isEmpty());
            for (const QString &id : joined)
                QVERIFY(ids.contains(id));
        }
    }

    // A small piece of known content, note by note as the file writes it.
    void scoreSvgWritesEachNoteAsTheFileDoes()
    {
        const ScoreLoad load = ReadMusicXml(knownPiece(), QStringLiteral("known"));
        QVERIFY2(load.score, qPrintable(load.error));
        const Sheet sheet = LayOutScoreSheet(*load.score, ScoreSheetRequest{});
        QCOMPARE(sheet.title, QStringLiteral("Known Piece"));
        QCOMPARE(sheet.subtitle, QStringLiteral("A. Teacher"));
        QVERIFY(sheet.seedText.isEmpty());
        QCOMPARE(sheet.pages, 1);
        const ReadSvg svg = readSvg(SheetSvg(sheet));
        QVERIFY2(svg.error.isEmpty(), qPrintable(svg.error));

        // Treble staff: step 0 is E4 on the bottom line.
        const std::vector<Written> expected{
            {"C#5", 5, "quarter", 0, "0"}, {"Bb4", 4, "eighth", 0, "1"}, {"Bb4", 4, "eighth", 0, "1"},
            {"D5", 6, "16th", 0, "1"},     {"E5", 7, "16th", 0, "1"},    {"F##4", 1, "eighth", 0, "1"},
            {"G4", 2, "quarter", 1, "1"},  {"Cb5", 5, "half", 0, "2"},   {"A4", 3, "half", 0, "2"},
            {"E4", 0, "whole", 0, "3"},
        };
        const auto notes = svg.of(QStringLiteral("note"));
        QCOMPARE(notes.size(), expected.size());
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const auto &a = notes[i]->attributes;
            const Written &w = expected[i];
            const QString where = QStringLiteral("note %1 (%2)").arg(i).arg(w.pitch);
            QVERIFY2(a.value(QStringLiteral("data-pitch")) == w.pitch, qPrintable(where));
            QVERIFY2(a.value(QStringLiteral("data-staff-step")).toInt() == w.step, qPrintable(where));
            QVERIFY2(a.value(QStringLiteral("data-value")) == w.value, qPrintable(where));
            QVERIFY2(a.value(QStringLiteral("data-dots")).toInt() == w.dots, qPrintable(where));
            QVERIFY2(a.value(QStringLiteral("data-voice")) == QStringLiteral("1"), qPrintable(where));
            QVERIFY2(a.value(QStringLiteral("data-bar")) == w.bar, qPrintable(where));
        }
        // Accidentals inside their notes: the first B flat's, not the second's.
        QStringList signed_;
        for (const Element *acc : svg.of(QStringLiteral("accidental")))
            signed_ << acc->ancestors.join(QLatin1Char('/'));
        QCOMPARE(signed_.size(), 4); // C#5, the first Bb4, F##4, Cb5
        for (const QString &path : signed_)
            QVERIFY(path.endsWith(QStringLiteral("chord/note")));
        // The dotted quarter's dot inside its note, the rest with its value and bar.
        QCOMPARE(svg.of(QStringLiteral("dot")).size(), std::size_t(1));
        QVERIFY(svg.of(QStringLiteral("dot")).front()->ancestors.endsWith(QStringLiteral("note")));
        const auto rests = svg.of(QStringLiteral("rest"));
        QCOMPARE(rests.size(), std::size_t(1));
        QCOMPARE(rests.front()->attributes.value(QStringLiteral("data-value")), QStringLiteral("eighth"));
        QCOMPARE(rests.front()->attributes.value(QStringLiteral("data-bar")), QStringLiteral("1"));
        // Beams by level: two eighths, the eighths' beam over D5 E5 F##4,
        // and the 16ths' beam over D5 and E5 alone.
        QMap<int, QStringList> beams;
        for (const Element *b : svg.of(QStringLiteral("beam"))) {
            QStringList pitches;
            for (const QString &id : b->attributes.value(QStringLiteral("data-notes")).split(QLatin1Char(' ')))
                for (const Element *n : notes)
                    if (n->attributes.value(QStringLiteral("id")) == id)
                        pitches << n->attributes.value(QStringLiteral("data-pitch"));
            beams[b->attributes.value(QStringLiteral("data-level")).toInt()] << pitches.join(QLatin1Char(','));
        }
        QCOMPARE(beams.value(1), (QStringList{"Bb4,Bb4", "D5,E5,F##4"}));
        QCOMPARE(beams.value(2), (QStringList{"D5,E5"}));
        // The Cb5's tie has no stop and no Cb5 follows: however it is
        // drawn, a tie names only notes that are there.
        for (const Element *t : svg.of(QStringLiteral("tie")))
            for (const char *end : {"data-from", "data-to"}) {
                const QString id = t->attributes.value(QLatin1String(end));
                QVERIFY(id.isEmpty() || std::any_of(notes.begin(), notes.end(), [&](const Element *n) {
                            return n->attributes.value(QStringLiteral("id")) == id;
                        }));
            }
        // The clef says what it is; every class the painter names is one of the list.
        const auto clefs = svg.of(QStringLiteral("clef"));
        QCOMPARE(clefs.size(), std::size_t(1));
        QCOMPARE(clefs.front()->attributes.value(QStringLiteral("data-sign")), QStringLiteral("G"));
        QCOMPARE(clefs.front()->attributes.value(QStringLiteral("data-line")), QStringLiteral("2"));
        QCOMPARE(clefs.front()->attributes.value(QStringLiteral("data-staff")), QStringLiteral("1"));
        const QSet<QString> known{"page",      "system", "staff",    "clef",        "keysig", "timesig", "barline",
                                  "chord",     "note",   "head",     "stem",        "flag",   "beam",    "accidental",
                                  "dot",       "tie",    "ledger",   "rest",        "grace",  "tuplet",  "brace",
                                  "barnumber", "title",  "subtitle", "page-number", "seed"};
        for (const Element &e : svg.elements)
            QVERIFY2(known.contains(e.cls), qPrintable(e.cls));
        QCOMPARE(svg.of(QStringLiteral("timesig")).size(), std::size_t(1));
        QCOMPARE(svg.of(QStringLiteral("barnumber")).front()->attributes.value(QStringLiteral("data-bar")),
                 QStringLiteral("0"));
    }

    // A passage's systems span the page, all but a last one holding
    // fewer bars, which keeps about their spacing; only the last ends in a
    // double bar.
    void aPassageSpansThePageButItsShortLastSystem()
    {
        const ScoreLoad load = LoadScoreFile(QStringLiteral(QV_SCORE_PIECES "/etude.musicxml")); // 4 + 2 bars
        QVERIFY2(load.score, qPrintable(load.error));
        const Sheet sheet = LayOutScoreSheet(*load.score, ScoreSheetRequest{});
        QCOMPARE(sheet.systems.size(), std::size_t(2));
        const SheetSystem &full = sheet.systems.front(), &last = sheet.systems.back();
        QCOMPARE(full.barNumbers.size(), std::size_t(4));
        QCOMPARE(last.barNumbers.size(), std::size_t(2));
        QVERIFY(std::abs(full.ink.right() - sheet.content().right()) < 0.01);
        QVERIFY(std::abs(last.ink.left() - sheet.content().left()) < 0.01);
        QVERIFY2(std::abs(last.ink.width() - sheet.content().width() / 2) < 0.01,
                 qPrintable(QString::number(last.ink.width())));
        QVERIFY(!full.endsPiece);
        QVERIFY(last.endsPiece);
    }

    // Each system starts in the clefs the file prints there: a viola's alto
    // clef, a piano piece's two F clefs, a staff changed back to its own clef.
    void systemsStartInTheFilesClefs_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("upper"); // the first clef: sign, line, octave
        QTest::addColumn<int>("lowerSign");
        QTest::newRow("viola, alto clef") << "viola.musicxml"
                                          << "C 3 0" << int(ClefSign::F);
        QTest::newRow("tenor, treble 8vb") << "tenor.musicxml"
                                           << "G 2 -1" << int(ClefSign::F);
        QTest::newRow("two F clefs") << "clefs.musicxml"
                                     << "F 4 0" << int(ClefSign::F);
        QTest::newRow("treble and bass") << "duet.musicxml"
                                         << "G 2 0" << int(ClefSign::F);
    }
    void systemsStartInTheFilesClefs()
    {
        QFETCH(QString, piece);
        QFETCH(QString, upper);
        QFETCH(int, lowerSign);
        const ScoreLoad load = LoadScoreFile(QStringLiteral(QV_SCORE_PIECES "/") + piece);
        QVERIFY2(load.score, qPrintable(load.error));
        const Sheet sheet = LayOutScoreSheet(*load.score, ScoreSheetRequest{});
        QVERIFY(!sheet.systems.empty());
        const SheetSystem &first = sheet.systems.front();
        QCOMPARE(first.layout.clefs(), first.line.clefs);
        if (first.layout.grandStaff())
            QCOMPARE(int(first.layout.clefs().lower.sign), lowerSign);
        // The SVG names the clef it draws.
        const ReadSvg svg = readSvg(SheetSvg(sheet));
        QVERIFY2(svg.error.isEmpty(), qPrintable(svg.error));
        const std::vector<const Element *> clefs = svg.of(QStringLiteral("clef"));
        QVERIFY(!clefs.empty());
        const auto &a = clefs.front()->attributes;
        QCOMPARE(a.value(QStringLiteral("data-sign")) + u' ' + a.value(QStringLiteral("data-line")) + u' ' +
                     a.value(QStringLiteral("data-octave")),
                 upper);
    }

    // Grace notes are notes inside a grace group, and a second voice is
    // written as its own: as many of each as the lines hold.
    void graceNotesAndVoicesAsTheLinesHoldThem_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::newRow("a song with grace notes") << "song.musicxml";
        QTest::newRow("a piano duet in two voices") << "duet.musicxml";
    }
    void graceNotesAndVoicesAsTheLinesHoldThem()
    {
        QFETCH(QString, piece);
        const ScoreLoad load = LoadScoreFile(QStringLiteral(QV_SCORE_PIECES "/") + piece);
        QVERIFY2(load.score, qPrintable(load.error));
        const Sheet sheet = LayOutScoreSheet(*load.score, ScoreSheetRequest{});
        int graces = 0, graceHeads = 0;
        QMap<int, int> headsByVoice;
        for (const SheetSystem &s : sheet.systems)
            for (const SightEvent &e : s.line.events) {
                graces += e.grace;
                if (e.grace)
                    graceHeads += int(e.heads().size());
                else
                    headsByVoice[e.voice] += int(e.heads().size());
            }
        QVERIFY(graces > 0 || headsByVoice.size() > 1); // what each piece is here for
        const ReadSvg svg = readSvg(SheetSvg(sheet));
        QCOMPARE(int(svg.of(QStringLiteral("grace")).size()), graces);
        int inGrace = 0;
        QMap<int, int> notesByVoice;
        for (const Element *n : svg.of(QStringLiteral("note"))) {
            if (n->ancestors.contains(QStringLiteral("grace"))) {
                QVERIFY(n->ancestors.endsWith(QStringLiteral("chord")));
                ++inGrace;
            } else {
                ++notesByVoice[n->attributes.value(QStringLiteral("data-voice")).toInt()];
            }
        }
        QCOMPARE(inGrace, graceHeads);
        QCOMPARE(notesByVoice, headsByVoice);
    }

    // What is not printed is not written: a generated treble line has no
    // brace, and a line without accidentals no accidental group.
    void nothingUnprintedIsWritten()
    {
        GeneratedSheetRequest r = generated(4, 9, StaffChoice::MainWindowClef, SightLevel::Entry);
        const ReadSvg svg = readSvg(SheetSvg(LayOutGeneratedSheet(r)));
        QVERIFY(svg.of(QStringLiteral("brace")).empty());
        QVERIFY(svg.of(QStringLiteral("accidental")).empty()); // C major, 入门: no signs
        QVERIFY(svg.of(QStringLiteral("keysig")).empty());
        r.reading.staff = StaffChoice::Grand;
        QCOMPARE(readSvg(SheetSvg(LayOutGeneratedSheet(r))).of(QStringLiteral("brace")).size(), std::size_t(4));
    }

    // The PDF as Poppler reads it: its pages and paper, and a first page
    // with ink where the first staff stands.
    void pdfOpensWithItsPages_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<QString>("size");
        QTest::newRow("A4") << int(SheetPaper::A4) << "595 x 842 pts (A4)";
        QTest::newRow("Letter") << int(SheetPaper::Letter) << "612 x 792 pts (letter)";
    }
    void pdfOpensWithItsPages()
    {
        QFETCH(int, paper);
        QFETCH(QString, size);
        const QString pdfinfo = findTool("pdfinfo"), pdftoppm = findTool("pdftoppm");
        QVERIFY2(!pdfinfo.isEmpty() && !pdftoppm.isEmpty(), "Poppler's pdfinfo and pdftoppm (Debian: poppler-utils)");
        GeneratedSheetRequest r = generated(24, 3);
        r.paper = SheetPaper(paper);
        const Sheet sheet = LayOutGeneratedSheet(r);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sheet.pdf"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(SheetPdf(sheet));
        }
        QProcess info;
        info.start(pdfinfo, {file});
        QVERIFY(info.waitForFinished(20000));
        QCOMPARE(info.exitCode(), 0);
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(sheet.pages))),
                 qPrintable(text));
        QVERIFY2(text.contains(size), qPrintable(text));
        QVERIFY(sheet.pages >= 2);

        QProcess render;
        render.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-f"), QStringLiteral("1"),
                                QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), file,
                                dir.filePath(QStringLiteral("page"))});
        QVERIFY(render.waitForFinished(20000));
        QCOMPARE(render.exitCode(), 0);
        const QStringList pngs = QDir(dir.path()).entryList({QStringLiteral("page*.png")});
        QCOMPARE(pngs.size(), 1);
        const QImage image(dir.filePath(pngs.first()));
        QVERIFY(!image.isNull());
        // The first system's middle line, in pixels at 50 dpi: dark there,
        // white in the margin beside it.
        const SheetSystem &s = sheet.systems.front();
        const double perMm = 50 / 25.4;
        const int y = int(s.onPage(QPointF(0, s.layout.lineY(s.layout.staves().front(), 2))).y() * perMm);
        int dark = 0;
        for (int x = int(sheet.content().left() * perMm); x < int(sheet.content().right() * perMm); ++x)
            for (int dy = -1; dy <= 1; ++dy)
                dark += qGray(image.pixel(x, y + dy)) < 128;
        QVERIFY2(dark > int(sheet.content().width() * perMm) / 2, qPrintable(QString::number(dark)));
        for (int x = 0; x < int(sheet.content().left() * perMm) - 8; ++x)
            QVERIFY(qGray(image.pixel(x, y)) > 200);
    }
};

QTEST_MAIN(SheetsTest)
#include "test_sheets.moc"
