// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/sheetsvg.h"

#include "sheets/sheetpaint.h"

#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace
{

// Hundredths of a millimetre to the device unit: fonts and pens see a fine
// device, and every coordinate is written back in millimetres.
constexpr double kUnitsPerMm = 100.0;

// Hands every path painted, in device units, with the colour it is filled with.
using InkSink = std::function<void(const QPainterPath &, const QColor &)>;

// Turns whatever the painter draws into filled outlines. Only paths and polygons are handled here:
// QPaintEngine's own versions of the rectangle, line, ellipse and text calls break those down into
// these two.
class RecordingEngine final : public QPaintEngine
{
  public:
    // With AllFeatures the painter emulates nothing and hands over shapes in its own coordinates,
    // so record() has to apply the transform itself.
    explicit RecordingEngine(InkSink sink) : QPaintEngine(QPaintEngine::AllFeatures), sink_(std::move(sink)) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // Nothing is copied on a state change, as record() reads transform, brush and pen from `state`
    // at the moment of each drawing.
    void updateState(const QPaintEngineState &) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}

    void drawPath(const QPainterPath &path) override { record(path, true); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        // A single point has no line or area to record, and points[0] below needs at least one
        // point.
        if (count < 2)
            return;
        QPainterPath path;
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i)
            path.lineTo(points[i]);
        // A polyline stays open and is only stroked. The other modes are closed, so that the pen
        // also draws the edge from the last point back to the first.
        if (mode != PolylineMode)
            path.closeSubpath();
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        record(path, mode != PolylineMode);
    }

  private:
    // Sends the fill first and the stroke second, so the outline lies on top of the fill as it
    // does on the screen. One shape can therefore reach the sink twice, each time with its own
    // colour.
    void record(const QPainterPath &path, bool fill)
    {
        const QTransform t = state->transform();
        if (fill && state->brush().style() != Qt::NoBrush)
            sink_(t.map(path), state->brush().color());
        const QPen pen = state->pen();
        if (pen.style() == Qt::NoPen)
            return;
        // The pen becomes an outline to be filled, so the sink never needs to know about widths,
        // caps, joins or dashes.
        QPainterPathStroker stroker(pen);
        if (pen.isCosmetic() || pen.widthF() <= 0) {
            // A cosmetic pen is as wide on any device: a tenth of a millimetre.
            stroker.setWidth(0.1 * kUnitsPerMm);
            sink_(stroker.createStroke(t.map(path)), pen.color());
        } else {
            // The outline is made in the painter's units and mapped afterwards, so the pen's width
            // scales with the drawing: 0.2 wide under a scale of 100 becomes 20 units, or 0.2 mm.
            // The cosmetic branch maps first, to keep its width out of the transform.
            sink_(t.map(stroker.createStroke(path)), pen.color());
        }
    }

    InkSink sink_;
};

// A page-sized surface with no pixels behind it. It exists to give QPainter the engine above and a
// resolution from which to size fonts.
class RecordingDevice final : public QPaintDevice
{
  public:
    RecordingDevice(QSizeF mm, InkSink sink) : size_(mm), engine_(std::move(sink)) {}
    QPaintEngine *paintEngine() const override { return &engine_; }

  protected:
    // The figures have to agree with each other: 100 units to the millimetre is 25.4 * 100 = 2540
    // dots per inch, and a page 210 mm wide is 21000 units. If the resolution alone changed, fonts
    // sized in points would come out at the wrong size against the rest.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return int(size_.width() * kUnitsPerMm);
        case PdmHeight:
            return int(size_.height() * kUnitsPerMm);
        case PdmWidthMM:
            return int(size_.width());
        case PdmHeightMM:
            return int(size_.height());
        case PdmNumColors:
            return 1 << 24;
        case PdmDepth:
            return 24;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return int(std::lround(25.4 * kUnitsPerMm));
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

  private:
    QSizeF size_;
    // Mutable because paintEngine() is const in QPaintDevice and yet has to return an engine that
    // can be written to.
    mutable RecordingEngine engine_;
};

// Writes the shortest form for the file: 12.5 goes from "12.500" to "12.5", and 100 from "100.000"
// to "100". The three fixed decimals guarantee a point in the string, so the loop stops there and
// can't eat the zeros of 100.
QString number(double mm)
{
    // Thousandths of a millimetre: finer than any printer.
    QString s = QString::number(std::round(mm * 1000) / 1000, 'f', 3);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    // A tiny negative such as -0.0004 rounds to minus zero, which prints as "-0.000" and is
    // trimmed to "-0".
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

// Quotes are escaped as well as angle brackets and ampersands, which the attribute values need
// because write() puts them between double quotes.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// A path in device units as SVG path data in millimetres.
QString pathData(const QPainterPath &path)
{
    QString d;
    const auto at = [](const QPainterPath::Element &e) {
        return number(e.x / kUnitsPerMm) + QLatin1Char(' ') + number(e.y / kUnitsPerMm);
    };
    // QPainterPath keeps a cubic curve as three elements in a row: the first control point, marked
    // as the curve, then the second control point and the end point. SVG's C takes the three
    // points in that same order, and the extra step of two keeps the data elements from being read
    // again.
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            d += QLatin1Char('M') + at(e);
        } else if (e.isLineTo()) {
            d += QLatin1Char('L') + at(e);
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            d += QLatin1Char('C') + at(e) + QLatin1Char(' ') + at(path.elementAt(i + 1)) + QLatin1Char(' ') +
                 at(path.elementAt(i + 2));
            i += 2;
        }
    }
    return d;
}

// One <g> in the making. Groups refer to each other by their key in SvgWriter::groups_, not by
// pointer, and a box that is still null means that neither the group nor its children have ink.
struct Group {
    QString cls;
    QString parent; // key of the enclosing group; empty: the page
    std::vector<std::pair<QString, QString>> attributes;
    std::vector<QString> paths; // this group's own ink
    QRectF box;                 // of its ink and its children's, device units
    std::vector<QString> children;
};

// Collects one page as a tree of groups and then writes it out. The painter's open and close calls
// move a stack of keys, and each path that arrives goes to the group on top. Groups are made when
// first named and a parent always before its child, so a mark may be painted before the note it
// belongs to. Each page runs from beginPage(), through the painting, to endPage().
class SvgWriter final : public SheetGroups
{
  public:
    explicit SvgWriter(const Sheet &sheet) : sheet_(sheet) {}

    // Ink that arrives while no system or text is open belongs to no group and is dropped.
    void ink(const QPainterPath &path, const QColor &colour)
    {
        if (path.isEmpty() || stack_.empty())
            return;
        Group &g = groups_[stack_.back()];
        QString element = QStringLiteral("<path d=\"%1\"").arg(pathData(path));
        // SVG fills by the nonzero rule and in black unless told otherwise, so the rule, the
        // colour and the opacity are written only where they differ from that.
        if (path.fillRule() == Qt::OddEvenFill)
            element += QStringLiteral(" fill-rule=\"evenodd\"");
        if (colour != QColor(Qt::black))
            element += QStringLiteral(" fill=\"%1\"").arg(colour.name());
        if (colour.alphaF() < 1)
            element += QStringLiteral(" fill-opacity=\"%1\"").arg(number(colour.alphaF()));
        g.paths.push_back(element + QStringLiteral("/>"));
        // boundingRect() follows the curve itself and not its control points, so `data-bbox` fits
        // the ink closely.
        grow(stack_.back(), path.boundingRect());
    }

    // Text keys such as "text:page-number" come back on every page. Without the clearing, a later
    // page would add its ink to an earlier page's group and keep that group's text.
    void beginPage(int page)
    {
        page_ = page;
        groups_.clear();
        order_.clear();
        stack_.clear();
    }
    // Path data and boxes stay relative to the page, and only the translate moves the page down:
    // with pages of 297 mm and a gap of 10, the second is shifted by 307.
    QString endPage(double offsetMm) const
    {
        const QSizeF size = sheet_.size;
        QString out = QStringLiteral("<g class=\"page\" data-page=\"%1\" data-bbox=\"0 0 %2 %3\" "
                                     "transform=\"translate(0 %4)\">\n")
                          .arg(page_ + 1)
                          .arg(number(size.width()), number(size.height()), number(offsetMm));
        out += QStringLiteral("<rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" fill=\"#ffffff\"/>\n")
                   .arg(number(size.width()), number(size.height()));
        // Starts only from the groups without a parent, since write() reaches the others through
        // their children; writing every key here would repeat them.
        for (const QString &key : order_)
            if (groups_.at(key).parent.isEmpty())
                write(out, key, 1);
        return out + QStringLiteral("</g>\n");
    }

    // `index` counts from 0 over the whole sheet, not over the page, while `data-system` counts
    // from 1.
    void beginSystem(int index) override
    {
        system_ = index;
        const QString key = systemKey();
        ensure(key, QStringLiteral("system"), QString(), {{QStringLiteral("data-system"), QString::number(index + 1)}});
        stack_.push_back(key);
        // Chords, rests and notes in the line's order, whatever is painted
        // first (ledger lines and accidentals are); those left without ink
        // are not written.
        const SheetSystem &s = sheet_.systems[std::size_t(index)];
        for (int gi = 0; gi < int(s.notation.glyphs.size()); ++gi) {
            const SightGlyph &g = s.notation.glyphs[std::size_t(gi)];
            if (g.rest) {
                create(s, NotationMark{NotationPart::Rest, gi}, sub(QStringLiteral("r%1").arg(gi)));
                continue;
            }
            // Head 0 is the glyph's centre and head h is moreHeads[h - 1], so a chord with two
            // further heads gives three notes, 0 to 2. The same numbering is used in the note keys
            // and ids.
            for (int h = 0; h <= int(g.moreHeads.size()); ++h)
                ensureNote(s, gi, h);
        }
    }
    // Empties the whole stack, so a mark left open can't take ink from whatever is painted after
    // the system.
    void endSystem() override
    {
        stack_.clear();
        system_ = -1;
    }
    // The key holds only the class. A second text of the same class on one page joins the first
    // group, and `data-text` stays that of the first.
    void openText(const QString &cls, const QString &text) override
    {
        const QString key = QStringLiteral("text:") + cls;
        ensure(key, cls, QString(), {{QStringLiteral("data-text"), text}});
        stack_.push_back(key);
    }
    void closeText() override
    {
        if (!stack_.empty())
            stack_.pop_back();
    }

    // Only valid between beginSystem() and endSystem(), as `system_` is -1 outside them and is
    // used as a subscript here. A mark opened a second time goes on filling the group it already
    // has.
    void open(const NotationMark &mark) override
    {
        const SheetSystem &s = sheet_.systems[std::size_t(system_)];
        const QString key = keyOf(s, mark);
        if (!groups_.count(key))
            create(s, mark, key);
        stack_.push_back(key);
    }
    void close() override
    {
        // The system's own key at the bottom stays until endSystem(), so ink painted between two
        // marks still lands in the system.
        if (stack_.size() > 1)
            stack_.pop_back();
    }

  private:
    QString systemKey() const { return QStringLiteral("s%1").arg(system_); }
    // The prefix keeps the systems of a page apart, as glyph numbers start from 0 in each. Head 1
    // of glyph 4 in system 2 has the key "s2:n4.1".
    QString sub(const QString &what) const { return systemKey() + QLatin1Char(':') + what; }

    QString noteKey(int glyph, int head) const { return sub(QStringLiteral("n%1.%2").arg(glyph).arg(head)); }
    // The id written to the file, by which beams and ties name their notes. It has to be unique in
    // the document, which holds because `system_` counts over the whole sheet: the note with the
    // key "s2:n4.1" has the id "n3-4-1".
    QString noteId(int glyph, int head) const
    {
        return QStringLiteral("n%1-%2-%3").arg(system_ + 1).arg(glyph).arg(head);
    }
    QString chordKey(int glyph) const { return sub(QStringLiteral("c%1").arg(glyph)); }

    // A head number outside the chord gives the glyph's centre instead of reading past moreHeads.
    static QPointF headAt(const SightGlyph &g, int head)
    {
        return head <= 0 || head > int(g.moreHeads.size()) ? g.centre : g.moreHeads[std::size_t(head - 1)];
    }
    // The note the layout wrote at a glyph's head: in its column, at its
    // height, the nearest (a second between voices moves one aside).
    static std::optional<StaffLayout::DrawnNote> drawnAt(const SheetSystem &s, const SightGlyph &g, QPointF head)
    {
        // Of two heads at the same height in the column, at x 10 and 11.2, a glyph's head at 11
        // takes the second, being 0.2 away and not 1. The result is empty when no drawn note lies
        // within 0.5 of the height.
        std::optional<StaffLayout::DrawnNote> best;
        for (const StaffLayout::DrawnNote &d : s.layout.drawnNotes())
            if (d.column == g.column && std::abs(d.head.y() - head.y()) < 0.5 &&
                (!best || std::abs(d.head.x() - head.x()) < std::abs(best->head.x() - head.x())))
                best = d;
        return best;
    }
    // Which glyph and head a drawn note (an accidental's) is.
    static std::optional<std::pair<int, int>> glyphOfDrawn(const SheetSystem &s, const StaffLayout::DrawnNote &d)
    {
        // The search of drawnAt() the other way round, with the same column and height limits, so
        // that both pair the same heads. On equal distances the earlier glyph is kept.
        std::optional<std::pair<int, int>> best;
        double nearest = 0;
        for (int gi = 0; gi < int(s.notation.glyphs.size()); ++gi) {
            const SightGlyph &g = s.notation.glyphs[std::size_t(gi)];
            if (g.rest || g.column != d.column)
                continue;
            for (int h = 0; h <= int(g.moreHeads.size()); ++h) {
                const QPointF at = headAt(g, h);
                if (std::abs(at.y() - d.head.y()) >= 0.5)
                    continue;
                const double off = std::abs(at.x() - d.head.x());
                if (!best || off < nearest)
                    best = std::pair(gi, h), nearest = off;
            }
        }
        return best;
    }

    // Staves are numbered from the top. The bass staff is 2 only below another in a grand staff;
    // alone in its system it is 1.
    int staffNumber(const SheetSystem &s, Clef staff) const
    {
        return s.layout.grandStaff() && staff == Clef::Bass ? 2 : 1;
    }
    // Goes from the event's start to the bar's position in the line and from there to the number
    // printed for it. A bar without an entry in barNumbers gives an empty string.
    QString barOf(const SheetSystem &s, int event) const
    {
        const int bar = s.line.barOf(s.line.events[std::size_t(event)].start);
        return bar >= 0 && bar < int(s.barNumbers.size()) ? s.barNumbers[std::size_t(bar)] : QString();
    }

    // Two marks share a group exactly when they get the same key. The keys for chords, rests and
    // notes have to stay the same as those beginSystem() and the ensure functions use, or open()
    // would miss the groups made in advance and make new ones.
    QString keyOf(const SheetSystem &s, const NotationMark &m) const
    {
        switch (m.part) {
        case NotationPart::Staff:
            return sub(QStringLiteral("st%1").arg(m.index));
        case NotationPart::Clef:
            return m.index >= 0 ? sub(QStringLiteral("cl%1").arg(m.index)) : sub(QStringLiteral("cc%1").arg(m.sub));
        // The index names a single sign, but the key uses only its staff, so that all the sharps
        // or flats of a staff gather in one `keysig` group.
        case NotationPart::KeySignature: {
            const QList<StaffLayout::SignatureSign> signs = s.layout.signature();
            const Clef staff = m.index >= 0 && m.index < signs.size() ? signs[m.index].staff : Clef::Treble;
            return sub(QStringLiteral("ks%1").arg(int(staff)));
        }
        case NotationPart::TimeSignature:
            return sub(QStringLiteral("ts%1").arg(m.index));
        case NotationPart::BarLine:
            return sub(QStringLiteral("bl%1.%2").arg(m.index).arg(m.sub));
        case NotationPart::Chord:
            return chordKey(m.glyph);
        case NotationPart::Rest:
            return sub(QStringLiteral("r%1").arg(m.glyph));
        case NotationPart::Note:
            return noteKey(m.glyph, m.index);
        case NotationPart::Head:
            return sub(QStringLiteral("h%1.%2").arg(m.glyph).arg(m.index));
        case NotationPart::Accidental:
            return sub(QStringLiteral("a%1").arg(m.index));
        case NotationPart::Dot:
            return sub(QStringLiteral("d%1").arg(m.glyph));
        case NotationPart::Stem:
            return sub(QStringLiteral("sm%1").arg(m.glyph));
        case NotationPart::Flag:
            return sub(QStringLiteral("f%1").arg(m.glyph));
        case NotationPart::Beam:
            return sub(QStringLiteral("b%1.%2").arg(m.index).arg(m.sub));
        case NotationPart::Tie:
            return sub(QStringLiteral("t%1.%2").arg(m.glyph).arg(m.index));
        case NotationPart::Ledger:
            return sub(QStringLiteral("l%1").arg(m.index));
        case NotationPart::Tuplet:
            return sub(QStringLiteral("tu%1").arg(m.index));
        case NotationPart::Brace:
            return sub(QStringLiteral("br"));
        case NotationPart::BarNumber:
            return sub(QStringLiteral("bn"));
        }
        return sub(QStringLiteral("other"));
    }

    // The chord of `glyph`, inside its grace group for a grace note.
    QString ensureChord(const SheetSystem &s, int glyph)
    {
        const QString key = chordKey(glyph);
        if (groups_.count(key))
            return key;
        const SightGlyph &g = s.notation.glyphs[std::size_t(glyph)];
        QString parent = systemKey();
        // The grace group has to be made before the chord, because ensure() links a child only to
        // a parent that already exists.
        if (g.small) {
            parent = sub(QStringLiteral("g%1").arg(glyph));
            ensure(parent, QStringLiteral("grace"), systemKey(), {});
        }
        ensure(key, QStringLiteral("chord"), parent,
               {{QStringLiteral("data-voice"), QString::number(g.voice)},
                {QStringLiteral("data-staff"), QString::number(staffNumber(s, g.staff))},
                {QStringLiteral("data-bar"), barOf(s, g.event)}});
        return key;
    }

    QString ensureNote(const SheetSystem &s, int glyph, int head)
    {
        const QString key = noteKey(glyph, head);
        if (groups_.count(key))
            return key;
        const QString chord = ensureChord(s, glyph);
        const SightGlyph &g = s.notation.glyphs[std::size_t(glyph)];
        const QPointF at = headAt(g, head);
        std::vector<std::pair<QString, QString>> a{{QStringLiteral("id"), noteId(glyph, head)}};
        if (const auto d = drawnAt(s, g, at)) {
            const int step = int(std::lround((s.layout.lineY(d->staff, 0) - at.y()) / (s.layout.space() / 2)));
            a.push_back({QStringLiteral("data-pitch"), WrittenPitchText(d->note)});
            a.push_back({QStringLiteral("data-staff-step"), QString::number(step)});
            a.push_back({QStringLiteral("data-staff"), QString::number(staffNumber(s, d->staff))});
        } else {
            // With no drawn note to match, pitch and step are left out and the staff comes from
            // the glyph.
            a.push_back({QStringLiteral("data-staff"), QString::number(staffNumber(s, g.staff))});
        }
        a.push_back({QStringLiteral("data-value"), WrittenValueText(g.value)});
        a.push_back({QStringLiteral("data-dots"), QString::number(g.dots)});
        a.push_back({QStringLiteral("data-voice"), QString::number(g.voice)});
        a.push_back({QStringLiteral("data-bar"), barOf(s, g.event)});
        ensure(key, QStringLiteral("note"), chord, std::move(a));
        return key;
    }

    // Gives the group for a mark its class, parent and attributes. `key` must be what keyOf()
    // returns for the same mark. A case that returns is finished; one that breaks, because its
    // index is out of range, ends in the plain `other` group at the bottom, so its ink is still
    // written.
    void create(const SheetSystem &s, const NotationMark &m, const QString &key)
    {
        const QString system = systemKey();
        const auto &glyphs = s.notation.glyphs;
        const auto glyphOk = [&](int gi) { return gi >= 0 && gi < int(glyphs.size()); };
        switch (m.part) {
        case NotationPart::Staff:
            ensure(key, QStringLiteral("staff"), system,
                   {{QStringLiteral("data-staff"), QString::number(m.index + 1)}});
            return;
        case NotationPart::Clef: {
            const QList<Clef> staves = s.layout.staves();
            ClefShape shape = kTrebleClef;
            int staff = 1;
            // A valid index is the clef at the head of that staff; otherwise `sub` may name a
            // change of clef within the line. If neither fits, the treble clef on staff 1 set
            // above is written.
            if (m.index >= 0 && m.index < staves.size()) {
                shape = s.layout.clefs().of(staves[m.index]);
                staff = staffNumber(s, staves[m.index]);
            } else if (m.sub >= 0 && m.sub < int(s.notation.clefChanges.size())) {
                const SightNotation::ClefMark &c = s.notation.clefChanges[std::size_t(m.sub)];
                shape = c.shape;
                staff = staffNumber(s, c.staff);
            }
            // The sign, the line it names (from the bottom) and its octaves.
            static const QString kSigns[] = {QStringLiteral("G"), QStringLiteral("F"), QStringLiteral("C")};
            // kSigns is subscripted with the sign's enum value, so its order has to follow that
            // enum.
            ensure(key, QStringLiteral("clef"), system,
                   {{QStringLiteral("data-sign"), kSigns[int(shape.sign)]},
                    {QStringLiteral("data-line"), QString::number(shape.line)},
                    {QStringLiteral("data-octave"), QString::number(shape.octave)},
                    {QStringLiteral("data-staff"), QString::number(staff)}});
            return;
        }
        case NotationPart::KeySignature: {
            const QList<StaffLayout::SignatureSign> signs = s.layout.signature();
            // The same choice of staff as in keyOf(), so that the attribute agrees with the key.
            const Clef staff = m.index >= 0 && m.index < signs.size() ? signs[m.index].staff : Clef::Treble;
            ensure(key, QStringLiteral("keysig"), system,
                   {{QStringLiteral("data-fifths"), QString::number(s.line.key.fifths())},
                    {QStringLiteral("data-staff"), QString::number(staffNumber(s, staff))}});
            return;
        }
        case NotationPart::TimeSignature:
            ensure(key, QStringLiteral("timesig"), system, {{QStringLiteral("data-time"), s.line.time.text()}});
            return;
        case NotationPart::BarLine:
            ensure(key, QStringLiteral("barline"), system,
                   {{QStringLiteral("data-kind"), m.index == -3 ? QStringLiteral("final") : QStringLiteral("single")}});
            return;
        case NotationPart::Chord:
            if (glyphOk(m.glyph))
                ensureChord(s, m.glyph);
            return;
        case NotationPart::Rest: {
            if (!glyphOk(m.glyph))
                break;
            const SightGlyph &g = glyphs[std::size_t(m.glyph)];
            ensure(key, QStringLiteral("rest"), system,
                   {{QStringLiteral("data-value"), WrittenValueText(g.value)},
                    {QStringLiteral("data-dots"), QString::number(g.dots)},
                    {QStringLiteral("data-voice"), QString::number(g.voice)},
                    {QStringLiteral("data-staff"), QString::number(staffNumber(s, g.staff))},
                    {QStringLiteral("data-bar"), barOf(s, g.event)}});
            return;
        }
        case NotationPart::Note:
            if (glyphOk(m.glyph))
                ensureNote(s, m.glyph, m.index);
            return;
        case NotationPart::Head:
            // ensureNote() runs before ensure() is entered, so note, chord and grace group all
            // exist by the time the head is linked to them.
            if (glyphOk(m.glyph))
                ensure(key, QStringLiteral("head"), ensureNote(s, m.glyph, m.index), {});
            return;
        case NotationPart::Accidental: {
            const QList<StaffLayout::DrawnNote> drawn = s.layout.drawnNotes();
            QString parent = system;
            // An accidental's index counts the layout's drawn notes, not the glyphs, so the glyph
            // and head have to be looked up. Accidentals can be painted before their note, which
            // is why the note is made here if needed. One that matches no head stays directly in
            // the system.
            if (m.index >= 0 && m.index < drawn.size())
                if (const auto at = glyphOfDrawn(s, drawn[m.index]))
                    parent = ensureNote(s, at->first, at->second);
            const Sign sign = m.index >= 0 && m.index < drawn.size() ? drawn[m.index].sign : Sign::None;
            ensure(key, QStringLiteral("accidental"), parent,
                   {{QStringLiteral("data-sign"), sign == Sign::Sharp  ? QStringLiteral("sharp")
                                                  : sign == Sign::Flat ? QStringLiteral("flat")
                                                                       : QStringLiteral("natural")}});
            return;
        }
        case NotationPart::Dot: {
            if (!glyphOk(m.glyph))
                break;
            const SightGlyph &g = glyphs[std::size_t(m.glyph)];
            // All the dots of a glyph share one group, under its rest or, for a chord, under head
            // 0. `data-count` gives their number.
            const QString parent = g.rest ? sub(QStringLiteral("r%1").arg(m.glyph)) : ensureNote(s, m.glyph, 0);
            ensure(key, QStringLiteral("dot"), parent, {{QStringLiteral("data-count"), QString::number(g.dots)}});
            return;
        }
        case NotationPart::Stem:
            // Stems and flags serve all heads of a chord, so they belong to the chord and not to
            // one of its notes.
            if (glyphOk(m.glyph))
                ensure(key, QStringLiteral("stem"), ensureChord(s, m.glyph), {});
            return;
        case NotationPart::Flag:
            if (glyphOk(m.glyph))
                ensure(key, QStringLiteral("flag"), ensureChord(s, m.glyph),
                       {{QStringLiteral("data-count"), QString::number(glyphs[std::size_t(m.glyph)].flags)}});
            return;
        case NotationPart::Beam: {
            if (m.index < 0 || m.index >= int(s.notation.beams.size()))
                break;
            const SightBeam &b = s.notation.beams[std::size_t(m.index)];
            int level = 1;
            // Limits this wide let every member through, so a beam mark without a valid part names
            // all the notes of the beam, at level 1.
            double left = -1e9, right = 1e9;
            if (m.sub >= 0 && m.sub < int(b.parts.size())) {
                const SightBeam::Part &part = b.parts[std::size_t(m.sub)];
                level = part.level;
                left = std::min(part.line.x1(), part.line.x2());
                right = std::max(part.line.x1(), part.line.x2());
            }
            // A part names only the members whose stems it reaches, with a little room for stems
            // just beyond its ends. With a space of 2 the slack is 0.6: a part from 10 to 20 takes
            // stems at 9.5 and 20, but not one at 30. Head 0 stands for the whole chord.
            const double slack = 0.3 * s.layout.space();
            QStringList ids;
            for (int k : b.members) {
                const SightGlyph &g = glyphs[std::size_t(k)];
                const double x = g.stemLine.x1();
                if (!g.rest && x >= left - slack && x <= right + slack)
                    ids << noteId(k, 0);
            }
            ensure(key, QStringLiteral("beam"), system,
                   {{QStringLiteral("data-level"), QString::number(level)},
                    {QStringLiteral("data-notes"), ids.join(QLatin1Char(' '))}});
            return;
        }
        case NotationPart::Tie: {
            if (!glyphOk(m.glyph))
                break;
            const SightGlyph &g = glyphs[std::size_t(m.glyph)];
            QString from = noteId(m.glyph, 0), to;
            // Index 0 is a tie with both ends, if the glyph it leads to exists. Index 2 has only
            // its end here: exchange moves this note's id from `from` to `to` and leaves `from`
            // empty. With any other index `to` stays empty.
            if (m.index == 0 && glyphOk(g.tieTo))
                to = noteId(g.tieTo, 0);
            if (m.index == 2)
                to = std::exchange(from, QString());
            ensure(key, QStringLiteral("tie"), system,
                   {{QStringLiteral("data-from"), from}, {QStringLiteral("data-to"), to}});
            return;
        }
        case NotationPart::Ledger: {
            const QList<StaffLayout::LedgerLine> ledgers = s.layout.ledgerLines();
            QString parent = system;
            if (m.index >= 0 && m.index < ledgers.size()) {
                const StaffLayout::LedgerLine &l = ledgers[m.index];
                for (int gi = 0; gi < int(glyphs.size()); ++gi) {
                    const SightGlyph &g = glyphs[std::size_t(gi)];
                    // The ledger line goes to the first chord, in the line's order, whose centre
                    // lies between its ends. Rests are passed over, and a line that matches
                    // nothing stays in the system.
                    if (!g.rest && g.centre.x() > l.left && g.centre.x() < l.right) {
                        parent = ensureChord(s, gi);
                        break;
                    }
                }
            }
            ensure(key, QStringLiteral("ledger"), parent, {});
            return;
        }
        case NotationPart::Tuplet: {
            // This local hides the function number() within the case. It is 0 when the index names
            // no tuplet.
            const int number = m.index >= 0 && m.index < int(s.notation.tuplets.size())
                                   ? s.notation.tuplets[std::size_t(m.index)].number
                                   : 0;
            ensure(key, QStringLiteral("tuplet"), system, {{QStringLiteral("data-number"), QString::number(number)}});
            return;
        }
        case NotationPart::Brace:
            ensure(key, QStringLiteral("brace"), system, {});
            return;
        case NotationPart::BarNumber:
            ensure(key, QStringLiteral("barnumber"), system,
                   {{QStringLiteral("data-bar"), s.barNumbers.empty() ? QString() : s.barNumbers.front()}});
            return;
        }
        ensure(key, QStringLiteral("other"), system, {});
    }

    // The first call for a key decides: later ones change neither parent nor attributes. A parent
    // has to be registered before its children, since a child whose parent is unknown is linked
    // nowhere and endPage() would not reach it.
    void ensure(const QString &key, const QString &cls, const QString &parent,
                std::vector<std::pair<QString, QString>> attributes)
    {
        if (groups_.count(key))
            return;
        Group g;
        g.cls = cls;
        g.parent = parent;
        g.attributes = std::move(attributes);
        groups_.emplace(key, std::move(g));
        order_.push_back(key);
        if (!parent.isEmpty() && groups_.count(parent))
            groups_.at(parent).children.push_back(key);
    }

    // Widens the group's box and those of all its ancestors, up to the group without a parent.
    // This is what lets write() judge a whole branch by its top box alone.
    void grow(const QString &key, const QRectF &box)
    {
        for (QString k = key; !k.isEmpty() && groups_.count(k); k = groups_.at(k).parent) {
            Group &g = groups_.at(k);
            g.box = g.box.isNull() ? box : g.box.united(box);
        }
    }

    // Writes a group's own ink, then its children in the order they were made. SVG paints later
    // elements over earlier ones, so that order also decides what lies on top, not the order of
    // painting.
    void write(QString &out, const QString &key, int depth) const
    {
        const Group &g = groups_.at(key);
        // Leaving out the children as well loses nothing, because any ink of theirs would have
        // grown this box.
        if (g.box.isNull())
            return; // nothing printed, nothing written
        const QRectF mm(g.box.topLeft() / kUnitsPerMm, g.box.size() / kUnitsPerMm);
        const QString indent(depth, QLatin1Char(' '));
        out += indent + QStringLiteral("<g class=\"%1\"").arg(g.cls);
        for (const auto &[name, value] : g.attributes)
            out += QStringLiteral(" %1=\"%2\"").arg(name, escaped(value));
        out += QStringLiteral(" data-bbox=\"%1 %2 %3 %4\">\n")
                   .arg(number(mm.x()), number(mm.y()), number(mm.width()), number(mm.height()));
        for (const QString &path : g.paths)
            out += indent + QLatin1Char(' ') + path + QLatin1Char('\n');
        for (const QString &child : g.children)
            write(out, child, depth + 1);
        out += indent + QStringLiteral("</g>\n");
    }

    // Only a reference, so the sheet has to outlive the writer and stay unchanged while its pages
    // are written.
    const Sheet &sheet_;
    int page_ = 0;
    // Counts from 0 over the sheet; -1 while no system is open.
    int system_ = -1;
    std::map<QString, Group> groups_;
    // The keys in the order they were made, which the map, sorted by key, doesn't keep.
    std::vector<QString> order_;
    std::vector<QString> stack_;
};

} // namespace

QString WrittenPitchText(const StaffNote &note)
{
    // Letters count from C = 0 to B = 6. The accidental's sign picks the character and its size
    // how many, so letter 6 with accidental -2 in octave 4 gives "Bbb4", and 0 adds nothing.
    static constexpr std::array kLetters{'C', 'D', 'E', 'F', 'G', 'A', 'B'};
    QString text(QLatin1Char(kLetters[std::size_t(note.letter())]));
    text += QString(std::abs(note.accidental), note.accidental > 0 ? QLatin1Char('#') : QLatin1Char('b'));
    return text + QString::number(note.octave());
}

QString WrittenValueText(int value)
{
    static constexpr struct {
        int value;
        const char *name;
    } kValues[] = {{0, "breve"}, {1, "whole"}, {2, "half"},  {4, "quarter"}, {8, "eighth"},
                   {16, "16th"}, {32, "32nd"}, {64, "64th"}, {128, "128th"}};
    // A value is the denominator of the note's length, with 0 for the breve. One that isn't in the
    // table is written as its number, so 256 gives "256".
    for (const auto &row : kValues)
        if (row.value == value)
            return QString::fromLatin1(row.name);
    return QString::number(value);
}

QByteArray SheetSvg(const Sheet &sheet)
{
    const double pageHeight = sheet.size.height();
    // There is one gap fewer than there are pages: three pages of 297 mm take 891 + 20 = 911 mm.
    // The max keeps a sheet without pages from getting a negative height.
    const double total = sheet.pages * pageHeight + std::max(0, sheet.pages - 1) * kSvgPageGapMm;
    // The viewBox has the same numbers as the size in millimetres, which makes one SVG unit one
    // millimetre. The paths and boxes rely on that.
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%1mm\" "
                                 "height=\"%2mm\" viewBox=\"0 0 %1 %2\" data-pages=\"%3\" data-paper=\"%4\">\n")
                      .arg(number(sheet.size.width()), number(total))
                      .arg(sheet.pages)
                      .arg(sheet.paper == SheetPaper::Letter ? QStringLiteral("Letter") : QStringLiteral("A4"));
    out += QStringLiteral("<title>%1</title>\n").arg(escaped(sheet.title));
    SvgWriter writer(sheet);
    // The device's sink holds a reference to `writer`, so `writer` has to be declared first and
    // thereby destroyed last.
    RecordingDevice device(sheet.size,
                           [&writer](const QPainterPath &path, const QColor &colour) { writer.ink(path, colour); });
    for (int page = 0; page < sheet.pages; ++page) {
        writer.beginPage(page);
        // A new painter for each page, so no pen, font or transform carries over from the one
        // before. The scale lets PaintSheetPage() work in millimetres while the engine receives
        // hundredths.
        QPainter p(&device);
        p.scale(kUnitsPerMm, kUnitsPerMm);
        PaintSheetPage(p, sheet, page, &writer);
        // Painting has to be finished before endPage(), which writes only the ink that has arrived
        // by then.
        p.end();
        out += writer.endPage(page * (pageHeight + kSvgPageGapMm));
    }
    out += QStringLiteral("</svg>\n");
    return out.toUtf8();
}
