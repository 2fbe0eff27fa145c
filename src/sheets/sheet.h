// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sheet to print, without widgets: generated sight-reading lines or a
// passage of a score laid out as systems on A4 or Letter pages. Each system
// is one line exactly as 视奏练习 lays it out (the same StaffLayout and
// SightNotation), spread over the page's width between its margins (a
// passage's last system, when shorter than the others, at their spacing) and
// stacked down the page; a system that would cross the bottom margin starts
// the next page, so nothing is cut at a page's edge. The first page carries
// the title (the level and the date, or the piece's title and composer);
// every system its first bar's number; every page its number; a generated
// sheet its seed, so that the same seed prints the same sheet again.
//
// Positions are in the page's millimetres from its top left corner; a
// system's notation stays in its layout's units and is mapped onto the page
// by `origin` and `scale`.

#include "practice/readingsettings.h"
#include "practice/sightline.h"
#include "practice/sightnotation.h"
#include "practice/stafflayout.h"
#include "scores/scorelines.h"

#include <QDate>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <vector>

enum class SheetPaper { A4, Letter };
// The paper's size in millimetres, portrait.
QSizeF PaperSizeMm(SheetPaper paper);

// Margins, in millimetres: the systems stay within them.
constexpr double kSheetMargin = 15.0;
// The distance between two staff lines on paper: a 7-mm staff, the size of
// most printed piano and study music.
constexpr double kSheetSpaceMm = 1.75;
// The layout's space in its own units: text and pens are sized for the
// screen, where a line is read at about this spacing.
constexpr double kSheetSpaceUnits = 10.0;
// The least room between one system's ink and the next one's.
constexpr double kSystemGapMm = 9.0;
// The title's block on the first page and the page number's line at the foot.
constexpr double kTitleBlockMm = 22.0;
constexpr double kFooterMm = 8.0;

// The fewest and most generated lines a sheet holds.
constexpr int kFewestSheetLines = 4;
constexpr int kMostSheetLines = 64;

struct GeneratedSheetRequest {
    SightLevel level = SightLevel::Intermediate;
    SightSettings sight = SightLevelSettings(SightLevel::Intermediate);
    ReadingSettings reading;  // range, key and staff; "交替" alternates line by line
    Clef clef = Clef::Treble; // the single staff's clef (the first line's, alternating)
    int lines = 8;
    std::uint64_t seed = 1;
    QDate date;
    SheetPaper paper = SheetPaper::A4;
};

struct ScoreSheetRequest {
    ScorePassage passage;
    SheetPaper paper = SheetPaper::A4;
};

struct SheetSystem {
    SightLine line;
    StaffLayout layout;
    SightNotation notation;
    int page = 0;
    QPointF origin;                  // where the layout's (0, 0) stands on the page, mm
    double scale = 1;                // millimetres per layout unit
    QRectF ink;                      // the system's ink on the page, mm
    std::vector<QString> barNumbers; // the printed number of each bar of the line, in order
    bool endsPiece = true;           // a final double bar: each generated line, a passage's last system

    // A point of the layout on the page.
    QPointF onPage(QPointF p) const { return origin + p * scale; }
    QRectF onPage(const QRectF &r) const { return QRectF(onPage(r.topLeft()), r.size() * scale); }
};

struct Sheet {
    SheetPaper paper = SheetPaper::A4;
    QSizeF size; // mm
    QString title;
    QString subtitle; // the date, or the composer
    QString seedText; // a generated sheet's seed, printed at each page's foot
    std::vector<SheetSystem> systems;
    int pages = 0;
    // What could not be laid out, for the one who asked (no lines, an
    // empty passage); empty when the sheet has systems.
    QString problem;

    QRectF content() const
    {
        return QRectF(kSheetMargin, kSheetMargin, size.width() - 2 * kSheetMargin, size.height() - 2 * kSheetMargin);
    }
    // "第 2 页，共 3 页".
    QString pageText(int page) const;
};

// "入门" … "高级", and back; none for another text.
QString SheetLevelName(SightLevel level);
std::optional<SightLevel> SheetLevelOf(const QString &name);
// The range of notes a level's sheet reads from (the level's namesake).
RangePreset SheetLevelRange(SightLevel level);

Sheet LayOutGeneratedSheet(const GeneratedSheetRequest &request);
Sheet LayOutScoreSheet(const Score &score, const ScoreSheetRequest &request);

// How many bars a system of a score sheet holds: the page's width in spaces
// between the margins, less the clef, key and time signature.
double ScoreSystemRoom(SheetPaper paper);
