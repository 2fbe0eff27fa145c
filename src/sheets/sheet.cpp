// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/sheet.h"

#include "practice/randomsource.h"
#include "practice/sightrun.h"

#include <algorithm>
#include <array>

namespace
{

struct LevelRow {
    SightLevel level;
    const char16_t *name;
    RangePreset range;
};
constexpr std::array kLevels{
    LevelRow{SightLevel::Entry, u"入门", RangePreset::Beginner},
    LevelRow{SightLevel::Elementary, u"初级", RangePreset::Elementary},
    LevelRow{SightLevel::Intermediate, u"中级", RangePreset::Intermediate},
    LevelRow{SightLevel::Advanced, u"高级", RangePreset::Advanced},
};

// Where a line is laid out before it is placed on the page: far enough
// down that nothing it draws goes above the layout's top.
constexpr double kLayoutBottomY = 400;

// The ink of a laid-out line, in its layout's units: everything it draws
// and the staves themselves from end to end.
QRectF inkOf(const StaffLayout &l, const SightNotation &n, const SightLine &line)
{
    QRectF ink;
    for (const QRectF &r : SightInk(l, n, line, false))
        ink = ink.isNull() ? r : ink.united(r);
    const double top = l.lineY(l.staves().front(), 4);
    const double bottom = l.lineY(l.staves().back(), 0);
    // The staff's pen (1.4 units, square ends) reaches half its width past its lines.
    constexpr double kHalfPen = 0.7;
    ink = ink.united(QRectF(QPointF(l.staffLeft(), top), QPointF(l.staffRight(), bottom))
                         .adjusted(-kHalfPen, -kHalfPen, kHalfPen, kHalfPen));
    // The brace reaches about a space and a half left of its right end.
    if (const auto brace = l.brace())
        ink = ink.united(QRectF(QPointF(brace->x - 1.6 * l.space(), brace->top), QPointF(brace->x, brace->bottom)));
    return ink;
}

// One line laid out at the sheet's spacing, its ink from the left margin
// (the grand staff's brace included) and its staff's right end on the
// right margin, `contentWidth` mm apart.
SheetSystem layOutLine(const SightLine &line, const ExerciseSettings &staff, const Question &context,
                       double contentWidth)
{
    SheetSystem s;
    s.line = line;
    s.scale = kSheetSpaceMm / kSheetSpaceUnits;
    StaffLayout &l = s.layout;
    l.prepare(staff);
    l.place(kSheetSpaceUnits, kLayoutBottomY);
    l.setLeadIn(kTimeSignatureRoom);
    // What stands left and right of the line does not move with its
    // width: laid out once to measure it, then at the width whose ink
    // spans the page between its margins.
    double width = contentWidth / s.scale + l.staffLeft() + (StaffLayout::kWidth - StaffLayout::kStaffRight);
    for (int pass = 0; pass < 2; ++pass) {
        l.setWidth(width);
        l.setLine(context, SightColumns(line), line.clefs);
        s.notation = LayOutSightNotation(l, line);
        s.ink = inkOf(l, s.notation, line); // in layout units until placed
        width -= s.ink.width() - contentWidth / s.scale;
    }
    const double inkLeft = s.ink.left();
    s.origin = QPointF(kSheetMargin - inkLeft * s.scale, 0);
    return s;
}

// Stacks the systems down the pages: each at least kSystemGapMm below the
// one before, a new page where it would cross the foot's line.
void stack(Sheet &sheet)
{
    const QRectF content = sheet.content();
    const double firstTop = content.top() + kTitleBlockMm;
    const double bottom = content.bottom() - kFooterMm;
    int page = 0;
    double y = firstTop;
    for (SheetSystem &s : sheet.systems) {
        const double height = s.ink.height() * s.scale;
        if (y > (page == 0 ? firstTop : content.top()) && y + height > bottom) {
            ++page;
            y = content.top();
        }
        s.page = page;
        s.origin.setY(y - s.ink.top() * s.scale);
        s.ink = s.onPage(s.ink);
        y = s.ink.bottom() + kSystemGapMm;
    }
    sheet.pages = sheet.systems.empty() ? 0 : page + 1;
}

} // namespace

QSizeF PaperSizeMm(SheetPaper paper)
{
    return paper == SheetPaper::Letter ? QSizeF(215.9, 279.4) : QSizeF(210, 297);
}

QString Sheet::pageText(int page) const
{
    return QStringLiteral("第 %1 页，共 %2 页").arg(page + 1).arg(pages);
}

QString SheetLevelName(SightLevel level)
{
    for (const LevelRow &r : kLevels)
        if (r.level == level)
            return QString::fromUtf16(r.name);
    return QString();
}

std::optional<SightLevel> SheetLevelOf(const QString &name)
{
    for (const LevelRow &r : kLevels)
        if (name == QString::fromUtf16(r.name))
            return r.level;
    return std::nullopt;
}

RangePreset SheetLevelRange(SightLevel level)
{
    for (const LevelRow &r : kLevels)
        if (r.level == level)
            return r.range;
    return RangePreset::Intermediate;
}

double ScoreSystemRoom(SheetPaper paper)
{
    // The clef, a key of up to seven signs and the time signature take
    // about fourteen spaces of the line.
    return (PaperSizeMm(paper).width() - 2 * kSheetMargin) / kSheetSpaceMm - 14;
}

Sheet LayOutGeneratedSheet(const GeneratedSheetRequest &request)
{
    Sheet sheet;
    sheet.paper = request.paper;
    sheet.size = PaperSizeMm(request.paper);
    sheet.title = QStringLiteral("视奏练习 · %1").arg(SheetLevelName(request.level));
    sheet.subtitle = request.date.isValid() ? request.date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    sheet.seedText = QStringLiteral("种子 %1").arg(request.seed);
    const int lines = std::clamp(request.lines, kFewestSheetLines, kMostSheetLines);
    SeededRandom random(request.seed);
    GeneratedSightLines source(random, request.sight, request.reading, request.clef);
    int bar = 1;
    for (int i = 0; i < lines; ++i) {
        const Question where = source.where();
        std::optional<SightRunLine> next = source.next(SightMode::Wait);
        if (!next)
            break;
        SightLine line = next->line;
        // Bars are counted through the sheet, so a teacher can say which.
        line.firstBar = QString::number(bar);
        ExerciseSettings staff;
        staff.clef = where.clef;
        staff.reading = request.reading;
        staff.reading.randomKey = false;
        staff.reading.key = where.key;
        SheetSystem s = layOutLine(line, staff, where, sheet.content().width());
        for (int b = 0; b < line.bars; ++b)
            s.barNumbers.push_back(QString::number(bar + b));
        bar += line.bars;
        sheet.systems.push_back(std::move(s));
        source.linePlayed();
    }
    stack(sheet);
    return sheet;
}

Sheet LayOutScoreSheet(const Score &score, const ScoreSheetRequest &request)
{
    Sheet sheet;
    sheet.paper = request.paper;
    sheet.size = PaperSizeMm(request.paper);
    sheet.title = score.title;
    sheet.subtitle = score.composer;
    const ScorePassage &passage = request.passage;
    if (passage.part < 0 || passage.part >= int(score.parts.size())) {
        sheet.problem =
            QStringLiteral("乐谱里没有第 %1 个声部（共 %2 个）").arg(passage.part + 1).arg(score.parts.size());
        return sheet;
    }
    const ScorePart &part = score.parts[std::size_t(passage.part)];
    const std::vector<ScoreLine> lines = ScoreLines(part, passage, ScoreSystemRoom(request.paper));
    int mostBars = 1;
    for (const ScoreLine &l : lines)
        mostBars = std::max(mostBars, l.lastBar - l.firstBar + 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ScoreLine &l = lines[i];
        Question context;
        context.clef = l.clef;
        context.grandStaff = l.grandStaff;
        context.key = l.line.key;
        // The last system, when it holds fewer bars than the others, keeps
        // their spacing rather than being stretched over the page.
        double width = sheet.content().width();
        const int bars = l.lastBar - l.firstBar + 1;
        if (i + 1 == lines.size() && i > 0 && bars < mostBars)
            width *= std::max(0.4, double(bars) / mostBars);
        SheetSystem s = layOutLine(l.line, ScoreLineStaff(l), context, width);
        for (int b = l.firstBar; b <= l.lastBar && b < int(part.measures.size()); ++b)
            s.barNumbers.push_back(part.measures[std::size_t(b)].number);
        sheet.systems.push_back(std::move(s));
    }
    // The passage's systems read on one into the next: only the last ends with a double bar.
    for (std::size_t i = 0; i + 1 < sheet.systems.size(); ++i)
        sheet.systems[i].endsPiece = false;
    if (sheet.systems.empty())
        sheet.problem = QStringLiteral("所选的小节里没有可以印出的音符");
    stack(sheet);
    return sheet;
}
