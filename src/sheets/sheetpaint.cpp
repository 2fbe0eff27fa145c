// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/sheetpaint.h"

#include "widgets/fonts.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace
{

// Fonts are sized in whole pixels: text is drawn this many layout units to
// the millimetre so that its height can be any tenth of a millimetre.
constexpr double kTextUnitsPerMm = 10.0;

// Draws one text in a box given in millimetres. The painter is shrunk to a tenth and the box and
// font grow tenfold to match, so a height of 3.5 mm becomes a 35-pixel font. Empty text returns
// before a group is opened, so openText and closeText stay paired.
void paintText(QPainter &p, SheetGroups *groups, const QString &cls, const QRectF &mm, int flags, const QString &text,
               double heightMm, bool bold = false)
{
    if (text.isEmpty())
        return;
    if (groups)
        groups->openText(cls, text);
    p.save();
    p.scale(1 / kTextUnitsPerMm, 1 / kTextUnitsPerMm);
    p.setFont(TahomaFont(int(std::lround(heightMm * kTextUnitsPerMm)), bold));
    p.setPen(Qt::black);
    const QRectF box(mm.topLeft() * kTextUnitsPerMm, mm.size() * kTextUnitsPerMm);
    p.drawText(box, flags, text);
    p.restore();
    if (groups)
        groups->closeText();
}

QPageSize pageSizeOf(SheetPaper paper)
{
    return QPageSize(paper == SheetPaper::Letter ? QPageSize::Letter : QPageSize::A4);
}

} // namespace

// Expects a painter already scaled to millimetres with the page's corner at its origin. Without
// groups it paints the same page and only leaves out the grouping calls.
void PaintSheetPage(QPainter &p, const Sheet &sheet, int page, SheetGroups *groups)
{
    const QRectF content = sheet.content();
    if (page == 0) {
        paintText(p, groups, QStringLiteral("title"), QRectF(content.left(), content.top(), content.width(), 9),
                  Qt::AlignHCenter | Qt::AlignTop, sheet.title, 6.0, true);
        paintText(p, groups, QStringLiteral("subtitle"), QRectF(content.left(), content.top() + 10, content.width(), 6),
                  Qt::AlignRight | Qt::AlignTop, sheet.subtitle, 3.5);
    }
    // One box serves both texts at the foot: the page number is centred in it and the seed stands
    // at its right.
    const QRectF foot(content.left(), content.bottom() - 4, content.width(), 4);
    paintText(p, groups, QStringLiteral("page-number"), foot, Qt::AlignHCenter | Qt::AlignBottom, sheet.pageText(page),
              3.0);
    paintText(p, groups, QStringLiteral("seed"), foot, Qt::AlignRight | Qt::AlignBottom, sheet.seedText, 3.0);

    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < int(sheet.systems.size()); ++i) {
        const SheetSystem &s = sheet.systems[std::size_t(i)];
        if (s.page != page)
            continue;
        // The index counts through the whole sheet and does not start again on each page.
        if (groups)
            groups->beginSystem(i);
        p.save();
        // Moved first, then scaled, because the origin is in millimetres; this matches
        // SheetSystem::onPage. The other way round, a scale of 0.175 would shrink an origin of 20
        // mm to 3.5 mm.
        p.translate(s.origin);
        p.scale(s.scale, s.scale);
        PaintStaves(p, s.layout, groups);
        LineLook look;
        look.endsPiece = s.endsPiece;
        PaintSightLine(p, s.layout, s.notation, s.line, look, groups);
        p.restore();
        if (groups)
            groups->endSystem();
    }
}

bool PaintSheet(QPagedPaintDevice &device, const Sheet &sheet)
{
    // The device gets no margins of its own, since the sheet's positions already count from the
    // paper's corner.
    device.setPageLayout(QPageLayout(pageSizeOf(sheet.paper), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter p;
    if (!p.begin(&device))
        return false;
    // At 1200 dots per inch this is about 47.2 device units to the millimetre.
    const double perMm = device.logicalDpiX() / 25.4;
    for (int page = 0; page < sheet.pages; ++page) {
        // The device begins on its first page, so a new one is asked for only from the second on.
        if (page > 0)
            device.newPage();
        p.save();
        p.scale(perMm, device.logicalDpiY() / 25.4);
        PaintSheetPage(p, sheet, page);
        p.restore();
    }
    return p.end();
}

QByteArray SheetPdf(const Sheet &sheet)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the writer before the bytes are returned, while the buffer it
        // writes to still exists.
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        writer.setTitle(sheet.title);
        writer.setCreator(QStringLiteral("QuorVane"));
        if (!PaintSheet(writer, sheet))
            return QByteArray();
    }
    return bytes;
}
