// SPDX-License-Identifier: GPL-3.0-or-later
// Prints how long writing sheets to print takes: 32 generated lines of
// 中级 laid out and written as PDF and as SVG, and a 500-bar piano piece
// for both hands laid out whole with its first eight pages written as PDF
// and as SVG. Each the best of a few runs, with the bytes written.
// Figures, not verdicts (the aim: under a second each).

#include "scores/musicxml.h"
#include "sheets/sheet.h"
#include "sheets/sheetpaint.h"
#include "sheets/sheetsvg.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

namespace
{

constexpr int kRuns = 3;

// The best of kRuns, in ms, and the size of what the last run made.
std::pair<double, qsizetype> best(const std::function<QByteArray()> &make)
{
    double fastest = 1e18;
    qsizetype bytes = 0;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        bytes = make().size();
        fastest = std::min(fastest, double(t.nsecsElapsed()) / 1e6);
    }
    return {fastest, bytes};
}

void report(const char *what, const std::pair<double, qsizetype> &r)
{
    std::printf("  %-46s %8.1f ms  %9lld bytes\n", what, r.first, static_cast<long long>(r.second));
}

// A two-hand piano piece: eighths in the right hand, two-note chords in
// quarters in the left, a sharp now and then.
QByteArray pianoPiece(int bars)
{
    static const char *const steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    std::mt19937 random(20270104);
    const auto note = [](const char *step, int octave, int alter, int duration, const char *type, int staff, int voice,
                         bool chord) {
        return QByteArray("<note>") + (chord ? "<chord/>" : "") + "<pitch><step>" + step + "</step>" +
               (alter ? "<alter>1</alter>" : "") + "<octave>" + QByteArray::number(octave) +
               "</octave></pitch><duration>" + QByteArray::number(duration) + "</duration><voice>" +
               QByteArray::number(voice) + "</voice><type>" + type + "</type><staff>" + QByteArray::number(staff) +
               "</staff></note>";
    };
    QByteArray x = "<?xml version=\"1.0\"?><score-partwise version=\"4.0\"><work><work-title>Long Study</work-title>"
                   "</work><part-list><score-part id=\"P1\"><part-name>Piano</part-name></score-part></part-list>"
                   "<part id=\"P1\">";
    for (int bar = 1; bar <= bars; ++bar) {
        x += "<measure number=\"" + QByteArray::number(bar) + "\">";
        if (bar == 1)
            x += "<attributes><divisions>2</divisions><key><fifths>1</fifths></key><time><beats>4</beats>"
                 "<beat-type>4</beat-type></time><staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line>"
                 "</clef><clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>";
        for (int i = 0; i < 8; ++i)
            x += note(steps[random() % 7], 4 + int(random() % 2), random() % 9 == 0, 1, "eighth", 1, 1, false);
        x += "<backup><duration>8</duration></backup>";
        for (int i = 0; i < 4; ++i) {
            const int root = int(random() % 7);
            x += note(steps[root], 3, 0, 2, "quarter", 2, 5, false);
            x += note(steps[(root + 2) % 7], 3, 0, 2, "quarter", 2, 5, true);
        }
        x += "</measure>";
    }
    return x + "</part></score-partwise>";
}

// The sheet's first `pages` pages alone.
Sheet firstPages(Sheet sheet, int pages)
{
    sheet.systems.erase(std::remove_if(sheet.systems.begin(), sheet.systems.end(),
                                       [pages](const SheetSystem &s) { return s.page >= pages; }),
                        sheet.systems.end());
    sheet.pages = std::min(sheet.pages, pages);
    return sheet;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    std::printf("Sheets to print (best of %d):\n", kRuns);
    GeneratedSheetRequest lines;
    lines.level = SightLevel::Intermediate;
    lines.sight = SightLevelSettings(lines.level);
    lines.reading.range = SheetLevelRange(lines.level);
    lines.lines = 32;
    lines.seed = 7;
    lines.date = QDate(2027, 1, 4);
    const Sheet sheet = LayOutGeneratedSheet(lines);
    std::printf("  32 lines of 中级: %d pages\n", sheet.pages);
    report("32 lines laid out and written as PDF", best([&] { return SheetPdf(LayOutGeneratedSheet(lines)); }));
    report("32 lines laid out and written as SVG", best([&] { return SheetSvg(LayOutGeneratedSheet(lines)); }));

    const ScoreLoad load = ReadMusicXml(pianoPiece(500), QStringLiteral("long"));
    if (!load.score) {
        std::printf("  the 500-bar piece was not read: %s\n", qPrintable(load.error));
        return 1;
    }
    const Sheet whole = LayOutScoreSheet(*load.score, ScoreSheetRequest{});
    std::printf("  500 bars for both hands: %zu systems on %d pages\n", whole.systems.size(), whole.pages);
    report("500 bars laid out", best([&] {
               return QByteArray::number(int(LayOutScoreSheet(*load.score, ScoreSheetRequest{}).systems.size()));
           }));
    report("500 bars laid out, first 8 pages as PDF",
           best([&] { return SheetPdf(firstPages(LayOutScoreSheet(*load.score, ScoreSheetRequest{}), 8)); }));
    report("500 bars laid out, first 8 pages as SVG",
           best([&] { return SheetSvg(firstPages(LayOutScoreSheet(*load.score, ScoreSheetRequest{}), 8)); }));
    return 0;
}
