// SPDX-License-Identifier: GPL-3.0-or-later
// Prints how long opening a large score takes and what it costs in memory: a
// 500-bar piano piece for both hands, written the way notation programs
// export MusicXML (positions, stems, beams and all), plain and packed. For
// each: reading the file into notes, cutting the passage into lines, laying
// out the first line's notation, and the resident memory it adds. Then
// what refusing a file made to keep the reader busy takes, and cutting a
// 10,000-bar piece of the same kind into lines, as the score row does on
// opening it and on each change of its bars. Last, the engraving
// check over a folder of scores (the project's test pieces, or the folder
// given): per file, the lines laid out, the faults EngravingFaults finds,
// and each element met but not drawn yet with its count, so the share of
// part and hand choices that read as printed is a figure.
// Figures, not verdicts.

#include "practice/engravingcheck.h"
#include "practice/sightnotation.h"
#include "practice/stafflayout.h"
#include "scores/musicxml.h"
#include "scores/scorefile.h"
#include "scores/scorelines.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

namespace
{

// Generates MusicXML text from a seeded random generator, times the score reader, the line cutter
// and the staff layout on it, and prints each figure to standard output. The main function writes
// one piece as a plain and as a zipped file and opens each five times through openOnce, whose Run
// records are reduced to medians. It then times refusals, cuts a longer piece held in memory, and
// hands over to corpus, whose result becomes the exit status. Memory is a difference of two
// resident-set readings in this one process, so the order of the openings affects it.
constexpr int kBars = 500;
// Each bar gets eight right-hand notes and eight left-hand ones, so this length writes 160,000
// notes against 8,000 for the shorter piece.
constexpr int kLongBars = 10000;

// Reading does not stop the timer, so a caller timing several steps has to restart it between
// them.
double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The resident set from /proc, in MiB.
double residentMiB()
{
    // When the file cannot be opened the result is 0, which a caller cannot tell from a real
    // reading.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The line reads like "VmRSS:   20480 kB": dropping the six characters of the label, trimming,
    // and taking the text up to the next space leaves 20480, which divided by 1024 gives 20.0.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// Builds one note element as text. A chord note shares the start of the note before it and does
// not move the time on, so it has to be written straight after its root. The x value goes into
// default-x alone; time comes from the duration.
QByteArray note(const char *step, int octave, int alter, int duration, const char *type, int staff, int voice,
                bool chord, int x)
{
    QByteArray n = "      <note default-x=\"" + QByteArray::number(x) + "\" default-y=\"-10.00\">\n";
    if (chord)
        n += "        <chord/>\n";
    n += "        <pitch>\n          <step>" + QByteArray(step) + "</step>\n";
    // A natural note carries no alter element at all, the usual form in MusicXML.
    if (alter)
        n += "          <alter>" + QByteArray::number(alter) + "</alter>\n";
    n += "          <octave>" + QByteArray::number(octave) + "</octave>\n        </pitch>\n";
    n += "        <duration>" + QByteArray::number(duration) + "</duration>\n";
    n += "        <voice>" + QByteArray::number(voice) + "</voice>\n";
    n += "        <type>" + QByteArray(type) + "</type>\n";
    n += "        <stem>up</stem>\n";
    if (QByteArray(type) == "eighth")
        n += "        <beam number=\"1\">continue</beam>\n";
    n += "        <staff>" + QByteArray::number(staff) + "</staff>\n      </note>\n";
    return n;
}

// Right hand: eighths; left hand: two-note chords in quarters.
QByteArray pianoScore(int bars = kBars)
{
    static const char *const steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    // The fixed seed makes each run of a build time the same music. As the generator is made
    // afresh on each call, the first 500 bars of the long piece match the short one.
    std::mt19937 random(20261215);
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
                   "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
                   "<score-partwise version=\"4.0\">\n  <work><work-title>Long Study</work-title></work>\n"
                   "  <part-list>\n    <score-part id=\"P1\"><part-name>Piano</part-name></score-part>\n"
                   "  </part-list>\n  <part id=\"P1\">\n";
    for (int bar = 1; bar <= bars; ++bar) {
        x += "    <measure number=\"" + QByteArray::number(bar) + "\" width=\"300\">\n";
        // Key, time, staves and clefs are stated once and stay in force for the later bars. With
        // 480 divisions to a quarter, a 4/4 bar lasts 1920, which the durations below must add up
        // to.
        if (bar == 1)
            x += "      <attributes><divisions>480</divisions><key><fifths>1</fifths></key><time><beats>4</beats>"
                 "<beat-type>4</beat-type></time><staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line>"
                 "</clef><clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>\n"
                 "      <direction placement=\"above\"><direction-type><metronome><beat-unit>quarter</beat-unit>"
                 "<per-minute>96</per-minute></metronome></direction-type><sound tempo=\"96\"/></direction>\n";
        // Eight eighths of 240 fill the 1920 of the bar. Octaves are 4 or 5, and about one note in
        // nine is raised by a semitone.
        for (int i = 0; i < 8; ++i)
            x += note(steps[random() % 7], 4 + int(random() % 2), random() % 9 == 0 ? 1 : 0, 240, "eighth", 1, 1, false,
                      20 + 30 * i);
        // Moves the writing position back by the whole bar, so the left hand starts together with
        // the right. Without it the chords would come after the eighths and the bar would last
        // twice as long.
        x += "      <backup><duration>1920</duration></backup>\n";
        for (int i = 0; i < 4; ++i) {
            // Drawn once because both notes of the chord depend on it. The second note is two
            // letters on, wrapping within octave 3: C3 gets E3 above it, while A3 (index 5) gets
            // index 0, C3, which lies below.
            const int root = int(random() % 7);
            x += note(steps[root], 3, 0, 480, "quarter", 2, 5, false, 20 + 60 * i);
            x += note(steps[(root + 2) % 7], 3, 0, 480, "quarter", 2, 5, true, 20 + 60 * i);
        }
        x += "    </measure>\n";
    }
    x += "  </part>\n</score-partwise>\n";
    return x;
}

// Zips the score through a file in the given folder and returns the archive's bytes. The container
// entry names score.musicxml as the root file, which is how a reader of packed MusicXML finds the
// music.
QByteArray packed(const QByteArray &xml, const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/packed.zip"));
    int err = 0;
    zip_t *z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    const QByteArray container = "<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\"score.musicxml\" "
                                 "media-type=\"application/vnd.recordare.musicxml+xml\"/></rootfiles></container>";
    // The last 0 given to zip_source_buffer leaves the buffer with the caller. libzip reads it
    // when the archive is closed, so both container and xml have to live until then.
    zip_file_add(z, "META-INF/container.xml",
                 zip_source_buffer(z, container.constData(), zip_uint64_t(container.size()), 0), 0);
    zip_file_add(z, "score.musicxml", zip_source_buffer(z, xml.constData(), zip_uint64_t(xml.size()), 0), 0);
    // Closing is what compresses the entries and writes the file, so it has to come before the
    // file is read back.
    zip_close(z);
    QFile f(QString::fromLocal8Bit(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The figures of one opening. After a failed read the time of the read is filled in and the rest
// stay 0, and main still counts them in its medians.
struct Run {
    double readMs = 0;
    double linesMs = 0;
    double layoutMs = 0;
    double addedMiB = 0;
};

// Opens the file once and times three steps in turn, restarting one timer between them. The first
// memory reading comes before the load and the last one while all the results are still local
// variables, so the difference covers what they hold.
Run openOnce(const QString &path)
{
    Run r;
    const double before = residentMiB();
    QElapsedTimer t;
    t.start();
    ScoreLoad load = LoadScoreFile(path);
    r.readMs = ms(t);
    if (!load.score) {
        std::printf("  not read: %s\n", qPrintable(load.error));
        return r;
    }
    t.restart();
    const std::vector<ScoreLine> lines = ScoreLines(load.score->parts.front(), {});
    r.linesMs = ms(t);
    t.restart();
    // The time from here takes in building the settings and the layout as well as placing the
    // notation, and concerns the first line alone, however many lines were cut.
    StaffLayout layout;
    ExerciseSettings settings;
    settings.reading.staff = StaffChoice::Grand;
    layout.prepare(settings);
    layout.setLeadIn(kTimeSignatureRoom);
    Question context;
    context.grandStaff = true;
    context.key = lines.front().line.key;
    layout.setLine(context, SightColumns(lines.front().line));
    const SightNotation notation = LayOutSightNotation(layout, lines.front().line);
    r.layoutMs = ms(t);
    r.addedMiB = residentMiB() - before; // while the score and its lines are held
    // Checks that the timed work produced something: 500 bars should give at least 125 lines, as
    // fewer would mean more than four bars a line on average. It prints a notice and still returns
    // the figures.
    if (notation.glyphs.empty() || lines.size() < std::size_t(kBars / 4))
        std::printf("  unexpected: %zu glyphs, %zu lines\n", notation.glyphs.size(), lines.size());
    return r;
}

// Sorts its own copy, so the caller's vector keeps the order of the runs, which main needs to show
// the first memory figure. Five values give index 2, the middle one; an even count gives the upper
// of the two middle values. The vector must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Files made to keep the reader busy, refused: what refusing each takes.
void hostileFiles()
{
    // Both files share this opening, which leaves the part element open; each then adds its one
    // bar and closes the part and the score.
    const QByteArray head = "<?xml version=\"1.0\"?>\n<score-partwise version=\"4.0\"><part-list><score-part "
                            "id=\"P1\"><part-name>P</part-name></score-part></part-list><part id=\"P1\">";
    // The attributes run from a0 to a99999, each name different, since XML forbids repeating one
    // on an element and a repeat would be a reason of its own to refuse the file.
    QByteArray attributes = head + "<measure number=\"1\"><note";
    for (int i = 0; i < 100'000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"1\"";
    attributes += "><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration></note></measure>"
                  "</part></score-partwise>";
    const QByteArray bar = head + "<measure number=\"" + QByteArray(10'000'000, '9') +
                           "\"><note><pitch><step>C</step><octave>4</octave></pitch><duration>-1</duration>"
                           "</note></measure></part></score-partwise>";
    std::printf("Refusing a file made to keep the reader busy (median of 5)\n");
    for (const auto &[name, xml] : {std::pair{"100,000 attributes on one <note>", attributes},
                                    std::pair{"a bar number of 10 MB of digits", bar}}) {
        std::vector<double> took;
        // Length of the error text from the last run, or -1 if the file was read after all. A
        // message quoting the long bar number in full would show up here as some ten million
        // characters.
        qsizetype said = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            const ScoreLoad load = ReadScoreBytes(xml, QStringLiteral("hostile.musicxml"));
            took.push_back(ms(t));
            said = load.score ? -1 : load.error.size();
        }
        std::printf("  %-34s %7.0f KB file: refused in %6.1f ms, its sentence %lld characters\n", name,
                    double(xml.size()) / 1024.0, median(took), qlonglong(said));
    }
}

// What a learner reads that the staff does not draw as printed yet: a
// choice of part and hands holding any of these is not counted as
// practisable. Slurs, dynamics, articulations and other marks the reader
// also counts are printed, but they do not change which note is read when.
bool ChangesTheReading(const QString &element)
{
    // Names are compared exactly. "third staff" is a name that corpus makes up itself, so its
    // spelling there and here must stay the same, or parts with a third staff would no longer be
    // ruled out.
    static const QStringList kReading = {
        QStringLiteral("octave-shift"), QStringLiteral("tremolo"),     QStringLiteral("cross-staff beam"),
        QStringLiteral("chord second"), QStringLiteral("third staff"), QStringLiteral("trill-mark"),
        QStringLiteral("arpeggiate"),   QStringLiteral("repeat"),      QStringLiteral("ending")};
    return kReading.contains(element);
}

// Walks file, part, choice of hands and line, and adds up at each level. It returns 0 whatever it
// finds, so faults are printed but do not change the exit status.
int corpus(const QString &folder)
{
    const QDir dir(folder);
    // Subfolders are not searched. A folder with no matching file gives an empty list, and the
    // totals below then read 0 of 0.
    const QStringList files =
        dir.entryList({QStringLiteral("*.musicxml"), QStringLiteral("*.mxl"), QStringLiteral("*.xml")}, QDir::Files);
    std::printf("Engraving check over %s (%lld files)\n", qPrintable(folder), qsizetype(files.size()));
    int choices = 0, clean = 0;
    std::map<QString, int> everywhere;
    for (const QString &file : files) {
        const ScoreLoad load = LoadScoreFile(dir.filePath(file));
        // A file that cannot be opened is reported and left out of the totals, so it does not
        // lower the share of practisable choices.
        if (!load.score) {
            std::printf("  %-28s not opened: %s\n", qPrintable(file), qPrintable(load.error.left(80)));
            continue;
        }
        int lines = 0, faults = 0;
        QString first;
        std::map<QString, int> notDrawn; // this file's, by element
        for (const ScorePart &part : load.score->parts) {
            // A copy, because the loaded part is const here and the notes on a third or higher
            // staff are added to its counts, one for each printed note.
            std::map<QString, int> ofPart = part.notDrawn;
            for (const ScoreNote &n : part.notes)
                if (n.printed && n.staff > 2)
                    ++ofPart[QStringLiteral("third staff")];
            // Judged once for the part: a single marked element anywhere in it rules out all of
            // its hand choices, even when the element belongs to one hand.
            bool partReads = true;
            for (const auto &[name, count] : ofPart)
                partReads = partReads && !ChangesTheReading(name);
            for (const auto &[name, count] : ofPart)
                notDrawn[name] += count;
            // A part with one staff has no hands to separate and counts as one choice; a part with
            // two or more counts as three.
            for (ScoreHands hands : {ScoreHands::Both, ScoreHands::Right, ScoreHands::Left}) {
                if (part.staves < 2 && hands != ScoreHands::Both)
                    continue;
                ScorePassage passage;
                passage.hands = hands;
                int choiceFaults = 0;
                bool choiceReads = partReads;
                for (const ScoreLine &l : ScoreLines(part, passage)) {
                    const LaidOutLine laid = LayOutScoreLine(l);
                    const QStringList f = EngravingFaults(laid.layout, l.line, laid.notation);
                    // Keeps the first fault met in the file, across its parts and hands, as the
                    // example printed at the end of its row.
                    if (first.isEmpty() && !f.isEmpty())
                        first = QStringLiteral("bar %1: %2").arg(l.line.firstBar, f.front());
                    choiceFaults += int(f.size());
                    // These counts are added for each choice of hands, so an element laid out for
                    // both hands and again for the right alone counts twice, while the part's own
                    // counts above went in once. The line total grows in the same way.
                    for (const auto &[name, count] : NotDrawnInLine(l.line, laid.notation)) {
                        notDrawn[name] += count;
                        choiceReads = choiceReads && !ChangesTheReading(name);
                    }
                    ++lines;
                }
                faults += choiceFaults;
                ++choices;
                // The && binds before the ?:, so a choice adds 1 when it has no fault and also
                // holds nothing that changes the reading.
                clean += choiceFaults == 0 && choiceReads ? 1 : 0;
            }
        }
        QStringList met;
        for (const auto &[name, count] : notDrawn) {
            // Count first, then name, then a star for an element that changes the reading, as in
            // "3 trill-mark*".
            met << QStringLiteral("%1 %2%3").arg(count).arg(name, ChangesTheReading(name) ? QStringLiteral("*") : "");
            everywhere[name] += count;
        }
        std::printf("  %-28s %4d lines, %3d faults; not drawn yet: %s%s%s\n", qPrintable(file), lines, faults,
                    met.isEmpty() ? "no unsupported element" : qPrintable(met.join(QStringLiteral(", "))),
                    first.isEmpty() ? "" : "; first fault: ", qPrintable(first.left(100)));
    }
    QStringList total;
    for (const auto &[name, count] : everywhere)
        total << QStringLiteral("%1 %2").arg(count).arg(name);
    std::printf("  not drawn, all files (* changes what is read): %s\n",
                total.isEmpty() ? "nothing" : qPrintable(total.join(QStringLiteral(", "))));
    // With 9 of 12 choices this prints 75 %; the test on choices avoids dividing by zero when no
    // file was opened.
    std::printf("  practisable part and hand choices (no fault, nothing marked *): %d of %d (%.0f %%)\n", clean,
                choices, choices > 0 ? 100.0 * clean / choices : 0.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Holds the two scores and the intermediate zip, and deletes them when main returns.
    QTemporaryDir dir;
    const QByteArray xml = pianoScore();
    const QString plain = dir.filePath(QStringLiteral("study.musicxml"));
    const QString zipped = dir.filePath(QStringLiteral("study.mxl"));
    {
        // The inner block closes both files at its end, which writes out what QFile still buffers,
        // before anything opens them for reading.
        QFile f(plain);
        f.open(QIODevice::WriteOnly);
        f.write(xml);
        QFile g(zipped);
        g.open(QIODevice::WriteOnly);
        g.write(packed(xml, dir.path()));
    }
    std::printf("Opening a %d-bar piano score for both hands (median of 5; memory added while it is open)\n", kBars);
    for (const auto &[name, path] : {std::pair{"plain .musicxml", plain}, std::pair{"packed .mxl", zipped}}) {
        std::vector<double> read, cut, layout, total, mib;
        for (int i = 0; i < 5; ++i) {
            const Run r = openOnce(path);
            read.push_back(r.readMs);
            cut.push_back(r.linesMs);
            layout.push_back(r.layoutMs);
            // Summed for each run, so the printed total is a median of sums and need not equal the
            // sum of the medians: reads of 1, 2, 3 with cuts of 9, 1, 2 total 10, 3, 5, whose
            // median is 5, not 2 + 2.
            total.push_back(r.readMs + r.linesMs + r.layoutMs);
            mib.push_back(r.addedMiB);
        }
        // The first memory figure is shown apart because later openings can reuse pages the
        // process already has. For the packed file even the first comes after five openings of the
        // plain one.
        std::printf("  %-16s %7.0f KB file: read %6.1f ms, lines %5.1f ms, first line laid out %5.2f ms, "
                    "open to first line %6.1f ms (goal 300); memory +%.1f MiB first time, +%.1f MiB median "
                    "(goal 20)\n",
                    name, double(QFileInfo(path).size()) / 1024.0, median(read), median(cut), median(layout),
                    median(total), mib.front(), median(mib));
    }
    hostileFiles();
    {
        // Read from memory: the file would pass the 20 MB a score file may take.
        const ScoreLoad load = ReadMusicXml(pianoScore(kLongBars), QStringLiteral("long"));
        // Ends the program with status 1, so the check over the folder of scores is then not run.
        if (!load.score) {
            std::printf("  long piece not read: %s\n", qPrintable(load.error));
            return 1;
        }
        // Refers into load, which therefore has to stay in scope through both rounds below.
        const ScorePart &part = load.score->parts.front();
        std::printf("Cutting a %d-bar piano score (%zu notes) into lines (median of 5; goal 100 ms)\n", kLongBars,
                    part.notes.size());
        for (ScoreHands hands : {ScoreHands::Both, ScoreHands::Right}) {
            std::vector<double> cut;
            std::size_t count = 0;
            for (int i = 0; i < 5; ++i) {
                QElapsedTimer t;
                t.start();
                ScorePassage passage;
                passage.hands = hands;
                // The vector is a temporary destroyed at the end of this statement, so the time
                // includes freeing the lines, unlike in openOnce, where they are kept.
                count = ScoreLines(part, passage).size();
                cut.push_back(ms(t));
            }
            std::printf("  %s: %zu lines in %6.1f ms\n", qPrintable(HandsName(hands)), count, median(cut));
        }
    }
    // The first argument replaces the default folder. QV_SCORE_PIECES has to be defined as a
    // string literal by the build, since QStringLiteral accepts nothing else.
    return corpus(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QV_SCORE_PIECES));
}
