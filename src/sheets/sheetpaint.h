// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paints a Sheet's pages with the painter the staff panel uses
// (widgets/notationpainter.h), on any QPainter whose units are the page's
// millimetres: the title block on the first page, each system of the page
// as PaintStaves and PaintSightLine draw it on the screen, the page number
// and a generated sheet's seed at the foot. The same calls write a PDF
// (QPdfWriter), go to a printer (QPrinter) and record the SVG
// (sheets/sheetsvg.h), so what each shows is what the others show.

#include "sheets/sheet.h"
#include "widgets/notationpainter.h"

#include <QByteArray>

class QPagedPaintDevice;
class QPainter;

// A sink that groups the ink of a page by what it is: the notation's
// elements (NotationGroups) within each system, and the page's own texts.
class SheetGroups : public NotationGroups
{
  public:
    // The system `index` of the sheet is painted until endSystem().
    virtual void beginSystem(int index) = 0;
    virtual void endSystem() = 0;
    // A text of the page ("title", "subtitle", "page-number", "seed") until closeText().
    virtual void openText(const QString &cls, const QString &text) = 0;
    virtual void closeText() = 0;
};

// Page `page` of `sheet`, the painter's units being millimetres from the
// paper's top left corner.
void PaintSheetPage(QPainter &p, const Sheet &sheet, int page, SheetGroups *groups = nullptr);

// Every page on `device`, its page size set to the sheet's paper with no
// margins (the sheet keeps its own). False when the device cannot be
// painted on.
bool PaintSheet(QPagedPaintDevice &device, const Sheet &sheet);

// The sheet as a PDF document.
QByteArray SheetPdf(const Sheet &sheet);
