// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/notationglyphs.h"

#include "practice/sightnotation.h"
#include "practice/stafflayout.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{

const QColor kMarkRed(255, 0, 0);

// The font is read at this size, a hundred pixels a space (Bravura's em is
// four spaces), and its outlines scaled down: unhinted, so that a glyph's
// shape is the same at every staff size and on a page.
constexpr double kPixelsPerSpace = 100;

// The font, read once from the resource on the first glyph painted, and its
// outlines in spaces with the glyph's origin at 0, kept as they are asked
// for. Painting may happen on more than one thread (a page is drawn off the
// window's), so the font and the outlines are behind one lock.
struct MusicFont {
    std::mutex mutex;
    QRawFont font;
    bool tried = false;
    QHash<char16_t, QPainterPath> outlines;
};

MusicFont &musicFont()
{
    static MusicFont font;
    return font;
}

QPainterPath outlineOf(SmuflGlyph glyph)
{
    MusicFont &m = musicFont();
    const std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.tried) {
        m.tried = true;
        QFile file(QStringLiteral(":/fonts/bravura.otf"));
        if (file.open(QIODevice::ReadOnly))
            m.font.loadFromData(file.readAll(), 4 * kPixelsPerSpace, QFont::PreferNoHinting);
    }
    const char16_t code = char16_t(glyph);
    if (const auto it = m.outlines.constFind(code); it != m.outlines.constEnd())
        return *it;
    QPainterPath path;
    if (m.font.isValid()) {
        const QList<quint32> indexes = m.font.glyphIndexesForString(QString(QChar(code)));
        if (!indexes.isEmpty() && indexes.front() != 0)
            path = QTransform::fromScale(1 / kPixelsPerSpace, 1 / kPixelsPerSpace)
                       .map(m.font.pathForGlyph(indexes.front()));
    }
    m.outlines.insert(code, path);
    return path;
}

QColor inkOf(const QPainter &p)
{
    return p.brush().style() == Qt::NoBrush ? QColor(Qt::black) : p.brush().color();
}

// The outline is mapped to the page before it is filled: filling the
// outline in spaces through a scaled painter is five times slower (60
// glyphs 5.0 ms against 1.0 ms, bench/glyph_bench.cpp).
void fillGlyph(QPainter &p, SmuflGlyph glyph, QPointF origin, double space, const QColor &ink)
{
    p.fillPath(GlyphPath(glyph, origin, space), ink);
}

} // namespace

bool MusicFontLoaded()
{
    return !outlineOf(SmuflGlyph::NoteheadBlack).isEmpty();
}

QPainterPath GlyphPath(SmuflGlyph glyph, QPointF origin, double space, double scale)
{
    QTransform t;
    t.translate(origin.x(), origin.y());
    t.scale(space * scale, space * scale);
    return t.map(outlineOf(glyph));
}

void PaintGlyph(QPainter &p, SmuflGlyph glyph, QPointF origin, double space, double scale)
{
    p.fillPath(GlyphPath(glyph, origin, space, scale), inkOf(p));
}

void PaintClef(QPainter &p, Clef clef, QPointF o, double space)
{
    fillGlyph(p, ClefGlyph(clef), ClefGlyphOrigin(clef, o, space), space, Qt::black);
}

void PaintClefShape(QPainter &p, const ClefShape &shape, QPointF o, double space)
{
    fillGlyph(p, ClefShapeGlyph(shape), StaffLayout::ClefGlyphOriginOf(shape, o, space), space, Qt::black);
    if (ClefGlyphShowsOctave(shape))
        return;
    // An octave change the font has no clef for: its figure under or over the clef.
    p.save();
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setBold(true);
    font.setItalic(true);
    font.setPixelSize(std::max(1, int(std::lround(1.3 * space))));
    p.setFont(font);
    p.setPen(Qt::black);
    const QString figure = std::abs(shape.octave) > 1 ? QStringLiteral("15") : QStringLiteral("8");
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(figure);
    const QPointF c = StaffLayout::ClefOctaveCentre(shape, o, space);
    p.drawText(c - ink.center(), figure);
    p.restore();
}

void PaintSign(QPainter &p, Sign sign, QPointF c, double space)
{
    if (sign == Sign::None)
        return;
    PaintSignGlyph(p, SignGlyph(sign), c, space);
}

void PaintSignGlyph(QPainter &p, SmuflGlyph sign, QPointF centre, double space)
{
    fillGlyph(p, sign, CentredGlyphOrigin(sign, centre, space), space, Qt::black);
}

void PaintCourtesySign(QPainter &p, SmuflGlyph sign, QPointF centre, double space)
{
    PaintSignGlyph(p, sign, centre, space);
    const QRectF ink = CourtesySignInk(sign, centre, space);
    const GlyphBox &left = MetricsOf(SmuflGlyph::AccidentalParensLeft).box;
    fillGlyph(p, SmuflGlyph::AccidentalParensLeft, QPointF(ink.left() - left.left * space, centre.y()), space,
              Qt::black);
    const GlyphBox &right = MetricsOf(SmuflGlyph::AccidentalParensRight).box;
    fillGlyph(p, SmuflGlyph::AccidentalParensRight, QPointF(ink.right() - right.right * space, centre.y()), space,
              Qt::black);
}

void PaintDoubleSign(QPainter &p, Sign sign, QPointF c, double space)
{
    if (sign == Sign::DoubleSharp || sign == Sign::DoubleFlat)
        PaintSignGlyph(p, SignGlyph(sign), c, space);
}

void PaintAccidental(QPainter &p, Sign sign, bool parenthesised, QPointF c, double space)
{
    if (sign == Sign::None)
        return;
    if (parenthesised)
        PaintCourtesySign(p, SignGlyph(sign), c, space);
    else
        PaintSign(p, sign, c, space);
}

void PaintBrace(QPainter &p, double x, double top, double bottom)
{
    // The brace glyph is one staff high (four spaces at its em), scaled to
    // the staves whole: at 11 spaces a grand staff's brace is 0.9 spaces
    // wide, as bold as MuseScore's beside it (narrower, it reads as a line).
    const GlyphBox &b = MetricsOf(SmuflGlyph::Brace).box;
    const double yScale = (bottom - top) / (b.bottom - b.top);
    const double xScale = yScale;
    QTransform t;
    t.translate(x - b.right * xScale, bottom);
    t.scale(xScale, yScale);
    p.fillPath(t.map(outlineOf(SmuflGlyph::Brace)), inkOf(p));
}

void PaintWholeNote(QPainter &p, QPointF centre, double space)
{
    fillGlyph(p, SmuflGlyph::NoteheadWhole, CentredGlyphOrigin(SmuflGlyph::NoteheadWhole, centre, space), space,
              inkOf(p));
}

// Sizes are in pixels and do not follow any staff spacing. The tick reaches from 18 left to 20
// right of `c`, and the cross 16 each way, before the pen's width is added.
void PaintMark(QPainter &p, QPointF c, bool right)
{
    p.save();
    p.setPen(QPen(kMarkRed, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (right) {
        QPainterPath tick(c + QPointF(-18, 0));
        tick.lineTo(c + QPointF(-5, 14));
        tick.lineTo(c + QPointF(20, -20));
        p.drawPath(tick);
    } else {
        p.drawLine(c + QPointF(-16, -16), c + QPointF(16, 16));
        p.drawLine(c + QPointF(16, -16), c + QPointF(-16, 16));
    }
    p.restore();
}

void PaintNoteHead(QPainter &p, QPointF centre, double space, bool filled)
{
    PaintHead(p, filled ? 4 : 2, centre, space);
}

void PaintHead(QPainter &p, int value, QPointF centre, double space)
{
    const SmuflGlyph head = HeadGlyph(value);
    fillGlyph(p, head, CentredGlyphOrigin(head, centre, space), space, inkOf(p));
}

void PaintFlag(QPainter &p, QPointF end, bool stemUp, double space)
{
    PaintFlagOfValue(p, end, stemUp, 8, space);
}

void PaintFlagOfValue(QPainter &p, QPointF stemEnd, bool stemUp, int value, double space)
{
    const SmuflGlyph flag = FlagGlyph(value, stemUp);
    fillGlyph(p, flag, FlagGlyphOrigin(flag, stemEnd, stemUp, space), space, inkOf(p));
}

void PaintRest(QPainter &p, QPointF c, int ticks, double space)
{
    PaintRestOfValue(p, c, RestValueOfTicks(ticks), space);
}

void PaintRestOfValue(QPainter &p, QPointF centre, int value, double space)
{
    const SmuflGlyph rest = RestGlyph(value);
    fillGlyph(p, rest, RestGlyphOrigin(rest, centre, space), space, inkOf(p));
}

void PaintMultiBarRest(QPainter &p, double left, double right, double middleY, double topLineY, int bars, double space)
{
    const QColor ink = inkOf(p);
    // The H: a thick bar on the middle line and an upright at each end, the
    // font's own end pieces (their bar is as thick as the middle's).
    const GlyphBox &l = MetricsOf(SmuflGlyph::RestHBarLeft).box;
    const GlyphBox &r = MetricsOf(SmuflGlyph::RestHBarRight).box;
    const GlyphBox &m = MetricsOf(SmuflGlyph::RestHBarMiddle).box;
    fillGlyph(p, SmuflGlyph::RestHBarLeft, QPointF(left - l.left * space, middleY), space, ink);
    fillGlyph(p, SmuflGlyph::RestHBarRight, QPointF(right - r.right * space, middleY), space, ink);
    const double from = left + (l.right - l.left) * space, to = right - (r.right - r.left) * space;
    if (to > from)
        p.fillRect(QRectF(QPointF(from - 0.05 * space, middleY + m.top * space),
                          QPointF(to + 0.05 * space, middleY + m.bottom * space)),
                   ink);
    // The number of bars over the staff, in the time signature's figures.
    PaintTimeFigure(p, QPointF((left + right) / 2, topLineY - 1.5 * space), bars, space);
}

void PaintMultiBarRest(QPainter &p, const QLineF &bar, QPointF number, int bars, double space)
{
    p.save();
    const QColor ink = p.brush().style() == Qt::NoBrush ? QColor(Qt::black) : p.brush().color();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // The bar fills most of the space either side of the middle line; its
    // ends stand from the line above to the line below.
    p.drawRect(QRectF(QPointF(bar.x1(), bar.y1() - 0.35 * space), QPointF(bar.x2(), bar.y1() + 0.35 * space)));
    p.setPen(QPen(ink, 0.16 * space));
    for (double x : {bar.x1(), bar.x2()})
        p.drawLine(QPointF(x, bar.y1() - space), QPointF(x, bar.y1() + space));
    p.restore();
    const QString digits = QString::number(bars);
    const double width = 1.2 * space;
    for (int i = 0; i < digits.size(); ++i)
        PaintTimeFigure(p, number + QPointF((i - (digits.size() - 1) / 2.0) * width, 0), digits[i].digitValue(), space);
}

void PaintTimeFigure(QPainter &p, QPointF centre, int figure, double space)
{
    const QColor ink = inkOf(p);
    for (const auto &[glyph, origin] : TimeFigureDigits(figure, centre, space))
        fillGlyph(p, glyph, origin, space, ink);
}

void PaintTimeSymbol(QPainter &p, QPointF centre, bool cut, double space)
{
    const SmuflGlyph glyph = cut ? SmuflGlyph::TimeSigCutCommon : SmuflGlyph::TimeSigCommon;
    fillGlyph(p, glyph, CentredGlyphOrigin(glyph, centre, space), space, inkOf(p));
}

void PaintGraceSlash(QPainter &p, QPointF stemEnd, bool stemUp, double space)
{
    fillGlyph(p, GraceSlashGlyph(stemUp), GraceSlashOrigin(stemEnd, stemUp, space), space, inkOf(p));
}

void PaintAugmentationDot(QPainter &p, QPointF centre, double space)
{
    fillGlyph(p, SmuflGlyph::AugmentationDot, CentredGlyphOrigin(SmuflGlyph::AugmentationDot, centre, space), space,
              inkOf(p));
}

void PaintTie(QPainter &p, QPointF from, QPointF to, bool above, double space)
{
    p.save();
    const QColor ink = p.brush().style() == Qt::NoBrush ? QColor(Qt::black) : p.brush().color();
    const double d = above ? -1.0 : 1.0;
    const QPointF a = from + QPointF(0.5 * space, d * 0.6 * space);
    const QPointF b = to + QPointF(-0.5 * space, d * 0.6 * space);
    // The arch's height is taken from the first head's end, which suits two heads on the same line
    // or space.
    const QPointF mid((a.x() + b.x()) / 2, a.y() + d * 0.9 * space);
    QPainterPath tie(a);
    tie.quadTo(mid, b);
    tie.quadTo(mid + QPointF(0, -d * 0.25 * space), a);
    p.setPen(QPen(ink, 0.8));
    p.setBrush(ink);
    p.drawPath(tie);
    p.restore();
}
