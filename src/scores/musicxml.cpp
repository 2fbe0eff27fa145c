// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/musicxml.h"

#include "scores/quoted.h"
#include "scores/xmlscan.h"

#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <set>

namespace
{

// What the reader accepts; beyond these a number is taken as a broken file.
constexpr int kMostDivisions = 1'000'000; // per quarter
constexpr int kMostTupletNotes = 9999;
// Measured in the file's divisions the limit is divisions * 4 * 64. At the most divisions allowed
// that is 256,000,000, so sums and the products in ticks() stay far inside 64 bits.
constexpr std::int64_t kLongestBar = 64; // whole notes: no bar or value longer
constexpr int kMostMeasures = 10'000;    // per part
constexpr int kMostStaves = 4;           // per part
constexpr int kMostBeats = 64;
constexpr double kSlowestTempoMark = 10.0; // quarters per minute; other marks are ignored
constexpr double kFastestTempoMark = 400.0;

// A multi-bar rest stands for at most every bar of a part.
constexpr int kMostRestBars = kMostMeasures;

// `measure` is the bar's number as the file prints it, or its count in the part when the file
// gives none; `what` names the element or quantity refused.
QString OutOfRange(const QString &measure, const QString &what)
{
    return QStringLiteral("乐谱第 %1 小节的 %2 超出了可以读的范围，无法打开。").arg(Quoted(measure), what);
}

// Gives the note value as the denominator of a whole note, 4 for a quarter. 0 means a breve and
// equally a name not in the table, so a caller cannot tell the two apart.
int TypeOfName(QStringView name)
{
    static const QHash<QString, int> types{
        {QStringLiteral("breve"), 0},   {QStringLiteral("whole"), 1},  {QStringLiteral("half"), 2},
        {QStringLiteral("quarter"), 4}, {QStringLiteral("eighth"), 8}, {QStringLiteral("16th"), 16},
        {QStringLiteral("32nd"), 32},   {QStringLiteral("64th"), 64},  {QStringLiteral("128th"), 128},
    };
    return types.value(name.toString(), 0);
}

// A name not listed here gives None, as if no accidental were written; it does not refuse the
// file.
WrittenAccidental AccidentalOfName(QStringView name)
{
    if (name == u"sharp")
        return WrittenAccidental::Sharp;
    if (name == u"flat")
        return WrittenAccidental::Flat;
    if (name == u"natural")
        return WrittenAccidental::Natural;
    if (name == u"double-sharp" || name == u"sharp-sharp")
        return WrittenAccidental::DoubleSharp;
    if (name == u"flat-flat")
        return WrittenAccidental::DoubleFlat;
    return WrittenAccidental::None;
}

// A clef as the file writes it: G, F or C on a line (each sign's usual
// line when the file gives none or one off the staff), an octave up or down
// by <clef-octave-change>. Percussion and tablature staves carry no notes
// to read on a staff; "none" and anything unknown read as treble.
struct ReadClef {
    // Filled with the treble clef even when `unreadable` is set, so the caller has a shape to
    // store until the staff is dropped.
    ClefShape shape;
    bool unreadable = false; // percussion or TAB
};
ReadClef ClefOfSign(QStringView sign, int line, int octaveChange)
{
    static const struct {
        const char16_t *sign;
        ClefSign clef;
        int usualLine;
    } kSigns[] = {{u"G", ClefSign::G, 2}, {u"F", ClefSign::F, 4}, {u"C", ClefSign::C, 3}};
    if (sign == u"percussion" || sign == u"TAB")
        return {kTrebleClef, true};
    for (const auto &row : kSigns)
        if (sign == row.sign)
            return {ClefShape{row.clef, line >= 1 && line <= 5 ? line : row.usualLine, std::clamp(octaveChange, -2, 2)},
                    false};
    return {kTrebleClef, false};
}

// Reads one document in a single pass, so an object serves for one run(). Each read method is
// entered with r_ on the start of its element and, on success, leaves it on that element's end; a
// branch that stops short or goes too far would make the caller's loop take the wrong element
// next. Attributes have to be taken before text() or skipCurrentElement() moves on.
class Reader
{
  public:
    explicit Reader(const QByteArray &xml) : r_(xml) {}

    ScoreLoad run(const QString &fallbackTitle);

  private:
    // What carries over from bar to bar within one part. Positions inside the bar are kept in the
    // file's divisions and turned into ticks only when stored, so rounding does not add up.
    struct PartState {
        // 0 until the file states it or a first note or duration settles on 1. ticks() divides by
        // it and must not be called before then.
        int divisions = 0;
        TimeSignature time;
        KeySignature key;
        // The sum of the lengths of the bars read so far, so it follows what the bars really hold,
        // a short first bar included.
        std::int64_t measureStart = 0; // ticks
        std::int64_t pos = 0;          // divisions from the bar's start
        std::int64_t longest = 0;      // the furthest any voice reached
        std::int64_t chordStart = 0;   // where the last note not in a chord began
        // The file's voice name to a number from 1, in order of first appearance in the part.
        QHash<QString, int> voices;
        std::set<int> unreadableStaves; // percussion or TAB, by number
        // Handed to the bar by readMeasure, which then sets it back to 0.
        int multipleRest = 0;           // <multiple-rest> of the bar being read
        TimeSymbol timeSymbol = TimeSymbol::Figures;
    };

    // Keeps the first sentence given, and raises an error in r_ so that the readNextStartElement()
    // loops further out end as well. The result is false in every case, which lets callers write
    // `return fail(...)`.
    bool fail(const QString &sentence)
    {
        if (error_.isEmpty())
            error_ = sentence;
        r_.raiseError(sentence);
        return false;
    }
    // The text of the current element, trimmed; the reader stands on its end.
    QString text() { return r_.readElementText(QXmlStreamReader::SkipChildElements).trimmed(); }
    // Both bounds are inclusive. `out` is left untouched on failure, so a default set before the
    // call survives.
    bool intOf(const QString &text, int low, int high, int &out)
    {
        bool ok = false;
        const int v = text.toInt(&ok);
        if (!ok || v < low || v > high)
            return false;
        out = v;
        return true;
    }
    // Turns a place in the bar into ticks from the part's start, rounded to the nearest. With 3
    // divisions to the quarter, the third triplet eighth ends at (3 * kTicksPerQuarter + 1) / 3,
    // exactly one quarter, though the first two ends may have been rounded. Needs s.divisions
    // above 0.
    std::int64_t ticks(const PartState &s, std::int64_t divisions) const
    {
        return s.measureStart + (divisions * kTicksPerQuarter + s.divisions / 2) / s.divisions;
    }

    bool readPartList();
    bool readPart(ScorePart &part);
    bool readMeasure(ScorePart &part, PartState &s);
    bool readAttributes(ScorePart &part, PartState &s, const QString &measure);
    bool readNote(ScorePart &part, PartState &s, const QString &measure);
    bool readDuration(PartState &s, const QString &measure, std::int64_t &out);
    static void setStaves(ScorePart &part, int staves);
    static void dropStaves(ScorePart &part, const std::set<int> &staves);
    void readTempo();

    QXmlStreamReader r_;
    QString error_;
    QString title_;
    QString movementTitle_;
    QString composer_;
    // The three tables are keyed by the id of <score-part> and looked up by the id of <part>, so
    // the part list has to come before the parts. An id not found gives an empty name.
    QHash<QString, QString> partNames_;
    QHash<QString, int> partPrograms_;        // General MIDI, from 0
    QHash<QString, QString> instrumentNames_; // where no program is given
    // The first mark inside the limits, in reading order over the whole file; later ones do not
    // replace it.
    std::optional<double> tempo_;
    // Only chooses the sentence shown when no part is left to play.
    int unreadableParts_ = 0; // percussion or TAB only
};

// Walks the children of the root. Each branch consumes its element whole, so the loop does not
// meet nested elements. Parts are kept as they are read, and the outcome is settled after the
// loop, from the most particular error to the most general.
ScoreLoad Reader::run(const QString &fallbackTitle)
{
    Score score;
    bool rootSeen = false;
    while (!r_.atEnd() && !r_.hasError()) {
        const QXmlStreamReader::TokenType token = r_.readNext();
        if (token == QXmlStreamReader::DTD) {
            // The raised error ends the loop at its next test; the `continue` does not go on
            // reading the file.
            if (!r_.entityDeclarations().isEmpty())
                fail(QStringLiteral("乐谱文件的 DOCTYPE 里声明了实体（ENTITY），为安全起见不打开。"));
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // The first start element is the root. It is not skipped, so the next tokens are its
        // children.
        if (!rootSeen) {
            rootSeen = true;
            if (r_.name() == u"score-timewise") {
                fail(QStringLiteral("这是按时间排列的 MusicXML（score-timewise），只能打开按声部排列的"
                                    "（score-partwise）。请在记谱软件里重新导出。"));
                break;
            }
            if (r_.name() != u"score-partwise") {
                fail(QStringLiteral("这个文件不是 MusicXML 乐谱。"));
                break;
            }
            continue;
        }
        if (r_.name() == u"work") {
            while (r_.readNextStartElement()) {
                if (r_.name() == u"work-title")
                    title_ = Quoted(text(), kLongestKept);
                else
                    r_.skipCurrentElement();
            }
        } else if (r_.name() == u"movement-title") {
            movementTitle_ = Quoted(text(), kLongestKept);
        } else if (r_.name() == u"identification") {
            while (r_.readNextStartElement()) {
                if (r_.name() == u"creator" && r_.attributes().value(QStringLiteral("type")) == u"composer" &&
                    composer_.isEmpty())
                    composer_ = Quoted(text(), kLongestKept);
                else
                    r_.skipCurrentElement();
            }
        } else if (r_.name() == u"part-list") {
            readPartList();
        } else if (r_.name() == u"part") {
            ScorePart part;
            part.id = r_.attributes().value(QStringLiteral("id")).toString();
            // The reason is already in error_ or in r_, and is turned into a sentence after the
            // loop.
            if (!readPart(part))
                break;
            part.name = partNames_.value(part.id);
            // A program stated in the file wins; the instrument's name is only asked when there is
            // none.
            part.program = partPrograms_.contains(part.id) ? partPrograms_.value(part.id)
                                                           : ProgramOfInstrument(instrumentNames_.value(part.id));
            // Counts the parts kept so far, not those in the file: if the first part was dropped
            // for having no notes, the next unnamed one is still number 1.
            if (part.name.isEmpty())
                part.name = QStringLiteral("声部 %1").arg(score.parts.size() + 1);
            // A part with nothing struck is left out, which is also how a part emptied by readPart
            // for its percussion or TAB staves disappears.
            if (part.struckNotes() > 0)
                score.parts.push_back(std::move(part));
        } else {
            r_.skipCurrentElement();
        }
    }
    // Must come before the test of r_: fail() raises an error there too, and the reader would be
    // told of a malformed line instead of the real reason.
    if (!error_.isEmpty())
        return {std::nullopt, error_};
    if (r_.hasError()) {
        // An empty file ends before any element; saying it is not a score helps more than a line
        // and column.
        if (r_.error() == QXmlStreamReader::PrematureEndOfDocumentError && !rootSeen)
            return {std::nullopt, QStringLiteral("这个文件不是 MusicXML 乐谱。")};
        return {std::nullopt,
                QStringLiteral("乐谱文件格式有误：第 %1 行第 %2 列。").arg(r_.lineNumber()).arg(r_.columnNumber())};
    }
    if (!rootSeen)
        return {std::nullopt, QStringLiteral("这个文件不是 MusicXML 乐谱。")};
    if (score.parts.empty() && unreadableParts_ > 0)
        return {std::nullopt, QStringLiteral("这份乐谱只有打击乐谱或六线谱（TAB），没有写在五线谱上、可以读的音高。")};
    if (score.parts.empty())
        return {std::nullopt, QStringLiteral("乐谱里没有可以弹的音符。")};
    // The work's title comes first, then the movement's, then the name the caller supplied.
    score.title = !title_.isEmpty() ? title_ : (!movementTitle_.isEmpty() ? movementTitle_ : fallbackTitle);
    score.composer = composer_;
    score.tempo = tempo_;
    return {std::move(score), QString()};
}

// Collects names and programs only; nothing here creates a part. False means that the XML broke
// off inside the list.
bool Reader::readPartList()
{
    while (r_.readNextStartElement()) {
        if (r_.name() != u"score-part") {
            r_.skipCurrentElement();
            continue;
        }
        const QString id = r_.attributes().value(QStringLiteral("id")).toString();
        while (r_.readNextStartElement()) {
            if (r_.name() == u"part-name") {
                partNames_.insert(id, Quoted(text(), kLongestKept));
            } else if (r_.name() == u"score-instrument") {
                while (r_.readNextStartElement()) {
                    // With several instruments the last name read stays, since insert() replaces.
                    // Once a program is known the name is not needed and is skipped.
                    if (r_.name() == u"instrument-name" && !partPrograms_.contains(id))
                        instrumentNames_.insert(id, text());
                    else
                        r_.skipCurrentElement();
                }
            } else if (r_.name() == u"midi-instrument") {
                // The first instrument's program (1..128 in the file) is the part's.
                while (r_.readNextStartElement()) {
                    if (r_.name() != u"midi-program") {
                        r_.skipCurrentElement();
                        continue;
                    }
                    bool ok = false;
                    const int program = text().toInt(&ok);
                    // Stored from 0: program 1 in the file becomes 0, and 128 becomes 127.
                    // Anything outside is passed over, leaving the instrument's name to decide.
                    if (ok && program >= 1 && program <= 128 && !partPrograms_.contains(id))
                        partPrograms_.insert(id, program - 1);
                }
            } else {
                r_.skipCurrentElement();
            }
        }
    }
    return !r_.hasError();
}

// Reads the bars in file order, then sorts notes and clefs by time and removes the staves that
// cannot be read. Staves are removed last because a TAB or percussion clef may turn up in any bar.
bool Reader::readPart(ScorePart &part)
{
    PartState s;
    // Staff 1 has a treble clef from tick 0 until the file says otherwise. A clef read at tick 0
    // overwrites this entry instead of adding a second one.
    part.clefs.push_back({0, 1, Clef::Treble, kTrebleClef});
    while (r_.readNextStartElement()) {
        if (r_.name() != u"measure") {
            r_.skipCurrentElement();
            continue;
        }
        // Tested before the bar is read, so a file with exactly the limit still opens.
        if (int(part.measures.size()) >= kMostMeasures)
            return fail(QStringLiteral("乐谱的一个声部超过 %1 小节，无法打开。").arg(kMostMeasures));
        if (!readMeasure(part, s))
            return false;
    }
    if (r_.hasError())
        return false;
    // After a <backup> the next voice starts again from an earlier time, so file order is not time
    // order. The sort is stable: notes with the same start and staff, such as those of a chord,
    // keep the order of the file.
    std::stable_sort(part.notes.begin(), part.notes.end(), [](const ScoreNote &a, const ScoreNote &b) {
        return a.start != b.start ? a.start < b.start : a.staff < b.staff;
    });
    std::stable_sort(part.clefs.begin(), part.clefs.end(),
                     [](const ClefChange &a, const ClefChange &b) { return a.at < b.at; });
    // A guitar's TAB under its staff is left out and the staff read alone;
    // a part of percussion or TAB only is not offered.
    if (!s.unreadableStaves.empty()) {
        if (int(s.unreadableStaves.size()) >= part.staves) {
            ++unreadableParts_;
            part.notes.clear();
        } else {
            dropStaves(part, s.unreadableStaves);
        }
    }
    return true;
}

// Takes the given staves out and closes the gaps. With three staves and the second dropped,
// `number` is 0, 1, 0, 2: staff 3 becomes staff 2 and two are kept.
void Reader::dropStaves(ScorePart &part, const std::set<int> &staves)
{
    std::vector<int> number(std::size_t(part.staves) + 1, 0); // old number: new one, 0 dropped
    int kept = 0;
    for (int staff = 1; staff <= part.staves; ++staff)
        if (!staves.count(staff))
            number[std::size_t(staff)] = ++kept;
    // The range is tested first because the staff number is then used as an index.
    const auto dropped = [&](int staff) { return staff < 1 || staff > part.staves || number[std::size_t(staff)] == 0; };
    // Removal has to precede renumbering: a dropped staff maps to 0, which is no staff.
    part.notes.erase(
        std::remove_if(part.notes.begin(), part.notes.end(), [&](const ScoreNote &n) { return dropped(n.staff); }),
        part.notes.end());
    part.clefs.erase(
        std::remove_if(part.clefs.begin(), part.clefs.end(), [&](const ClefChange &c) { return dropped(c.staff); }),
        part.clefs.end());
    for (ScoreNote &n : part.notes)
        n.staff = number[std::size_t(n.staff)];
    for (ClefChange &c : part.clefs)
        c.staff = number[std::size_t(c.staff)];
    part.staves = kept;
}

// A cursor, s.pos, runs through the bar: notes and <forward> move it on, <backup> moves it back
// for the next voice. s.longest remembers the furthest point reached and gives the bar its length,
// from which the next bar's start follows.
bool Reader::readMeasure(ScorePart &part, PartState &s)
{
    ScoreMeasure m;
    m.number = Quoted(r_.attributes().value(QStringLiteral("number")));
    if (m.number.isEmpty())
        m.number = QString::number(part.measures.size() + 1);
    const bool implicit = r_.attributes().value(QStringLiteral("implicit")) == u"yes";
    // The bar keeps the time and key in force before it unless its start
    // changes them: a clef changing in its middle (in <attributes> of its
    // own) leaves them as they are.
    m.time = s.time;
    m.key = s.key;
    s.pos = 0;
    s.longest = 0;
    s.chordStart = 0;
    bool attributesSeen = false;
    while (r_.readNextStartElement()) {
        const QStringView name = r_.name();
        if (name == u"attributes") {
            if (!readAttributes(part, s, m.number))
                return false;
            // Also true after a <backup> to the bar's start. Attributes met further into the bar
            // change only `s`, so a new time or key there counts from the next bar.
            if (s.pos == 0) { // what a bar starts with is in force in it, every <attributes> of it
                m.time = s.time;
                m.key = s.key;
                m.timeSymbol = s.timeSymbol;
            }
            attributesSeen = true;
        } else if (name == u"note") {
            if (!readNote(part, s, m.number))
                return false;
        } else if (name == u"backup" || name == u"forward") {
            const bool back = name == u"backup";
            std::int64_t d = 0;
            while (r_.readNextStartElement()) {
                if (r_.name() == u"duration") {
                    if (!readDuration(s, m.number, d))
                        return false;
                } else {
                    r_.skipCurrentElement();
                }
            }
            // A <backup> or <forward> without a duration leaves d at 0 and the cursor where it is.
            s.pos += back ? -d : d;
            // Notation programs round tuplets' durations: a backup a few
            // divisions past the bar's start (after an 11-tuplet) is the
            // bar's start. Less than a 64th is rounding; more is a fault.
            if (s.pos < 0 && -s.pos * 16 < std::int64_t(std::max(s.divisions, 1)))
                s.pos = 0;
            if (s.pos < 0)
                return fail(OutOfRange(m.number, QStringLiteral("backup")));
            // Each single step is already limited by readDuration; this limits their sum.
            if (s.pos > std::int64_t(s.divisions) * 4 * kLongestBar)
                return fail(OutOfRange(m.number, QStringLiteral("forward")));
            // Matters for <forward>: a bar that holds nothing else still has its time counted.
            s.longest = std::max(s.longest, s.pos);
        } else if (name == u"direction") {
            while (r_.readNextStartElement()) {
                if (r_.name() == u"sound") {
                    // readTempo only looks at the attributes and stays on the start of <sound>, so
                    // the element still has to be skipped.
                    readTempo();
                    r_.skipCurrentElement();
                } else if (r_.name() == u"direction-type") {
                    while (r_.readNextStartElement()) {
                        if (r_.name() != u"metronome") {
                            // Dynamics, words, wedges and the like are counted under their own
                            // element name, so the score can tell what it leaves undrawn.
                            ++part.notDrawn[r_.name().toString()];
                            r_.skipCurrentElement();
                            continue;
                        }
                        int unit = 0;
                        int dots = 0;
                        double perMinute = 0;
                        while (r_.readNextStartElement()) {
                            if (r_.name() == u"beat-unit")
                                unit = TypeOfName(text());
                            else if (r_.name() == u"beat-unit-dot")
                                ++dots, r_.skipCurrentElement();
                            else if (r_.name() == u"per-minute")
                                perMinute = text().toDouble();
                            else
                                r_.skipCurrentElement();
                        }
                        // Brings the mark to quarters per minute: a half at 60 is 60 * 4 / 2 =
                        // 120, and a dotted quarter at 80 is 80 * 1.5 = 120. More than one dot
                        // counts as one. A unit of 0, or a figure that is not a number, ends at 0
                        // and falls below the slowest mark accepted.
                        const double quarters = unit > 0 ? perMinute * 4.0 / unit * (dots ? 1.5 : 1.0) : 0;
                        if (!tempo_ && quarters >= kSlowestTempoMark && quarters <= kFastestTempoMark)
                            tempo_ = quarters;
                    }
                } else {
                    r_.skipCurrentElement();
                }
            }
        } else if (name == u"sound") {
            readTempo();
            r_.skipCurrentElement();
        } else if (name == u"barline") {
            // Repeats and endings are not written yet; the bar line's style is.
            while (r_.readNextStartElement()) {
                // Only the bar line's direct children are looked at, and each is skipped after
                // counting.
                if (r_.name() == u"repeat" || r_.name() == u"ending" || r_.name() == u"fermata")
                    ++part.notDrawn[r_.name().toString()];
                r_.skipCurrentElement();
            }
        } else {
            if (name == u"harmony" || name == u"figured-bass")
                ++part.notDrawn[name.toString()];
            r_.skipCurrentElement();
        }
    }
    if (r_.hasError())
        return false;
    // Time and key were already copied at the top; it is the time symbol that has to be carried
    // into a bar without attributes of its own.
    if (!attributesSeen) {
        m.time = s.time;
        m.key = s.key;
        m.timeSymbol = s.timeSymbol;
    }
    // Cleared at once, or the following bars would claim the same multi-bar rest.
    m.multipleRest = s.multipleRest;
    s.multipleRest = 0;
    m.start = s.measureStart;
    // The length in ticks up to the furthest voice. Without divisions no duration has been read,
    // so nothing was played and ticks() would divide by zero.
    const std::int64_t played = s.divisions > 0 ? ticks(s, s.longest) - s.measureStart : 0;
    // A bar without any duration takes the full length of its time signature, so the bars after it
    // do not move up.
    m.length = played > 0 ? played : m.fullLength();
    // A forward that overshoots the bar by less than a 64th is rounding.
    if (m.length > m.fullLength() && (m.length - m.fullLength()) * 16 < kTicksPerQuarter)
        m.length = m.fullLength();
    // Only the part's first bar can be a pickup, and only when it is shorter than its time
    // signature: one quarter in 4/4 is, a full bar is not.
    if (part.measures.empty() && (implicit || m.length < m.fullLength()) && m.length < m.fullLength())
        m.pickup = true;
    // Moves on by the real length, not the nominal one, so the bar after a pickup starts right
    // where the pickup ends.
    s.measureStart += m.length;
    part.measures.push_back(m);
    return true;
}

// Writes time, key, divisions and multi-bar rest into `s`, and staves and clefs straight into
// `part`. Whether the current bar takes over the new time and key is decided by readMeasure.
bool Reader::readAttributes(ScorePart &part, PartState &s, const QString &measure)
{
    while (r_.readNextStartElement()) {
        const QStringView name = r_.name();
        if (name == u"divisions") {
            // Starts from 1, so a stated value can never make ticks() divide by zero.
            if (!intOf(text(), 1, kMostDivisions, s.divisions))
                return fail(OutOfRange(measure, QStringLiteral("divisions")));
        } else if (name == u"key") {
            while (r_.readNextStartElement()) {
                int fifths = 0;
                if (r_.name() == u"fifths") {
                    if (!intOf(text(), -KeySignature::kMostAccidentals, KeySignature::kMostAccidentals, fifths))
                        return fail(OutOfRange(measure, QStringLiteral("key")));
                    // One key serves the whole part: where <key> is given per staff, the last one
                    // read stands. A key written without <fifths> leaves the previous one in
                    // force.
                    s.key = KeySignature(fifths);
                } else {
                    r_.skipCurrentElement();
                }
            }
        } else if (name == u"time") {
            const auto symbol = r_.attributes().value(QStringLiteral("symbol"));
            s.timeSymbol = symbol == u"common" ? TimeSymbol::Common
                           : symbol == u"cut"  ? TimeSymbol::Cut
                                               : TimeSymbol::Figures;
            int beats = 0;
            int unit = 0;
            bool free = false;
            while (r_.readNextStartElement()) {
                if (r_.name() == u"beats") {
                    // "3+2": the beats of a compound signature add up.
                    int sum = 0;
                    // "3+2" over 8 gives a sum of 5 and becomes 5/8; how the beats are grouped is
                    // not kept.
                    for (const QString &p : text().split(u'+')) {
                        int b = 0;
                        if (!intOf(p.trimmed(), 1, kMostBeats, b))
                            return fail(OutOfRange(measure, QStringLiteral("time")));
                        sum += b;
                    }
                    beats += sum;
                } else if (r_.name() == u"beat-type") {
                    // A power of two has a single bit set: 8 & 7 is 0 and passes, 6 & 5 is 4 and
                    // is refused.
                    if (!intOf(text(), 1, 16, unit) || (unit & (unit - 1)) != 0)
                        return fail(OutOfRange(measure, QStringLiteral("time")));
                } else if (r_.name() == u"senza-misura") {
                    free = true;
                    r_.skipCurrentElement();
                } else {
                    r_.skipCurrentElement();
                }
            }
            // Music without a metre keeps the time signature that was in force before it.
            if (!free) {
                // The total is tested again because single figures within the limit can add up
                // past it: 40+40 is refused.
                if (beats < 1 || beats > kMostBeats || unit == 0)
                    return fail(OutOfRange(measure, QStringLiteral("time")));
                s.time = TimeSignature{beats, unit};
            }
        } else if (name == u"measure-style") {
            // A multi-bar rest starting at this bar: how many bars it stands for.
            while (r_.readNextStartElement()) {
                int bars = 0;
                // intOf(text()) consumes <multiple-rest> whether or not the number is accepted, so
                // the second branch must not skip it again: that would run on to the end of
                // <measure-style>. A bad count is ignored and the file still opens.
                if (r_.name() == u"multiple-rest" && intOf(text(), 2, kMostRestBars, bars))
                    s.multipleRest = bars;
                else if (r_.name() != u"multiple-rest")
                    r_.skipCurrentElement();
            }
        } else if (name == u"staves") {
            int staves = 1;
            if (!intOf(text(), 1, kMostStaves, staves))
                return fail(OutOfRange(measure, QStringLiteral("staves")));
            setStaves(part, staves);
        } else if (name == u"clef") {
            // A clef without a number belongs to staff 1.
            int staff = 1;
            const QString number = r_.attributes().value(QStringLiteral("number")).toString();
            if (!number.isEmpty() && !intOf(number, 1, kMostStaves, staff))
                return fail(OutOfRange(measure, QStringLiteral("clef")));
            QString sign;
            int line = 0;
            int octaveChange = 0;
            while (r_.readNextStartElement()) {
                if (r_.name() == u"sign")
                    sign = text();
                else if (r_.name() == u"line")
                    line = text().toInt();
                else if (r_.name() == u"clef-octave-change")
                    octaveChange = text().toInt();
                else
                    r_.skipCurrentElement();
            }
            const ReadClef read = ClefOfSign(sign, line, octaveChange);
            // Holds for the whole part: a later readable clef on the same staff does not take it
            // off the list.
            if (read.unreadable)
                s.unreadableStaves.insert(staff);
            const ClefChange change{0, staff, StaffOfClef(read.shape), read.shape};
            // The clef takes effect at the cursor, so one in the middle of a bar gets its own
            // tick. While divisions are unknown the cursor is still at the bar's start.
            const std::int64_t at = s.divisions > 0 ? ticks(s, s.pos) : s.measureStart;
            // One staff has at most one clef at one tick; a later one replaces it. This is how the
            // file's first clef takes the place of the treble or bass entered by default at tick
            // 0.
            auto same = std::find_if(part.clefs.begin(), part.clefs.end(),
                                     [&](const ClefChange &c) { return c.staff == staff && c.at == at; });
            if (same != part.clefs.end())
                same->clef = change.clef, same->shape = change.shape;
            else
                part.clefs.push_back({at, staff, change.clef, change.shape});
        } else {
            r_.skipCurrentElement();
        }
    }
    return !r_.hasError();
}

// Called for <staves> and again when a note names a staff beyond the known ones. Staff 1 is left
// out of the loop since readPart has given it a clef, and staves that already have one keep it, so
// calling it again adds no duplicates.
void Reader::setStaves(ScorePart &part, int staves)
{
    part.staves = staves;
    // A staff the file gives no clef: treble on top, bass below.
    for (int staff = 2; staff <= staves; ++staff)
        if (std::none_of(part.clefs.begin(), part.clefs.end(), [&](const ClefChange &c) { return c.staff == staff; }))
            part.clefs.push_back({0, staff, Clef::Bass, kBassClef});
}

// Shared by notes, <backup> and <forward>. The result is in divisions and never negative.
bool Reader::readDuration(PartState &s, const QString &measure, std::int64_t &out)
{
    // Has to be set before the limit below is worked out; with 0 no duration above 0 would pass.
    if (s.divisions == 0)
        s.divisions = 1; // a file that never says: one division to the quarter
    bool ok = false;
    const QString t = text();
    const double d = t.toDouble(&ok);
    // Some programs write "480.0": a whole number is a whole number.
    if (!ok || d < 0 || d > double(s.divisions) * 4 * kLongestBar || std::floor(d) != d)
        return fail(OutOfRange(measure, QStringLiteral("duration")));
    out = std::int64_t(d);
    return true;
}

// Gathers the element's children first and works out pitch and place afterwards, because grace,
// cue, chord and duration together decide how the cursor moves. A rest goes the same way and is
// stored as a note without a pitch.
bool Reader::readNote(ScorePart &part, PartState &s, const QString &measure)
{
    ScoreNote n;
    // The bar's index from 0: the bar itself is added to the part only after its notes are read.
    n.measure = int(part.measures.size());
    std::int64_t duration = 0;
    QString voice = QStringLiteral("1");
    bool pitched = false;
    bool cue = false;
    QString step;
    int octave = 4;
    // Kept as a fraction until the pitch is built, since MusicXML writes quarter tones as 0.5.
    double alter = 0;
    n.printed = r_.attributes().value(QStringLiteral("print-object")) != u"no";
    while (r_.readNextStartElement()) {
        const QStringView name = r_.name();
        if (name == u"grace") {
            n.grace = true;
            n.graceSlash = r_.attributes().value(QStringLiteral("slash")) == u"yes";
            r_.skipCurrentElement();
        } else if (name == u"cue") {
            cue = true;
            r_.skipCurrentElement();
        } else if (name == u"chord") {
            n.chord = true;
            r_.skipCurrentElement();
        } else if (name == u"pitch") {
            pitched = true;
            while (r_.readNextStartElement()) {
                if (r_.name() == u"step") {
                    step = text();
                } else if (r_.name() == u"alter") {
                    bool ok = false;
                    alter = text().toDouble(&ok);
                    if (!ok || !std::isfinite(alter) || alter < -2 || alter > 2) // "nan" reads as a number
                        return fail(OutOfRange(measure, QStringLiteral("alter")));
                } else if (r_.name() == u"octave") {
                    if (!intOf(text(), 0, 9, octave))
                        return fail(OutOfRange(measure, QStringLiteral("octave")));
                } else {
                    r_.skipCurrentElement();
                }
            }
        } else if (name == u"rest") {
            n.wholeBarRest = r_.attributes().value(QStringLiteral("measure")) == u"yes";
            r_.skipCurrentElement();
        } else if (name == u"duration") {
            if (!readDuration(s, measure, duration))
                return false;
        } else if (name == u"tie") {
            const auto type = r_.attributes().value(QStringLiteral("type"));
            // A tie can be told by <tie>, by <tied> or by both, so the flags are only ever added
            // to. A note in the middle of a tied chain has both set.
            n.tieStart |= type == u"start";
            n.tieStop |= type == u"stop";
            r_.skipCurrentElement();
        } else if (name == u"voice") {
            voice = text();
        } else if (name == u"type") {
            n.type = TypeOfName(text());
        } else if (name == u"dot") {
            n.dots = std::min(n.dots + 1, 3);
            r_.skipCurrentElement();
        } else if (name == u"accidental") {
            const auto parentheses = r_.attributes().value(QStringLiteral("parentheses"));
            // An explicit parentheses="no" wins over cautionary="yes"; without it a cautionary
            // accidental is put in parentheses.
            n.accidentalParenthesised =
                parentheses == u"yes" ||
                (parentheses != u"no" && r_.attributes().value(QStringLiteral("cautionary")) == u"yes");
            n.accidental = AccidentalOfName(text());
        } else if (name == u"time-modification") {
            while (r_.readNextStartElement()) {
                int v = 0;
                if (r_.name() == u"actual-notes" || r_.name() == u"normal-notes") {
                    const bool actual = r_.name() == u"actual-notes";
                    // Nested triplets make 6561:256; the time comes from
                    // <duration> anyway, so four digits are taken.
                    if (!intOf(text(), 1, kMostTupletNotes, v))
                        return fail(OutOfRange(measure, QStringLiteral("time-modification")));
                    (actual ? n.tupletActual : n.tupletNormal) = v;
                } else {
                    r_.skipCurrentElement();
                }
            }
        } else if (name == u"beam") {
            // The outer beam (number 1) as the file groups it.
            const auto number = r_.attributes().value(QStringLiteral("number"));
            const QString what = text();
            // A beam without a number counts as the outer one. Other words, such as the hooks,
            // leave the value as it was.
            if (number.isEmpty() || number == u"1")
                n.beam = what == u"begin"      ? ScoreNote::Beam::Begin
                         : what == u"continue" ? ScoreNote::Beam::Continue
                         : what == u"end"      ? ScoreNote::Beam::End
                                               : n.beam;
        } else if (name == u"staff") {
            if (!intOf(text(), 1, kMostStaves, n.staff))
                return fail(OutOfRange(measure, QStringLiteral("staff")));
        } else if (name == u"notations") {
            while (r_.readNextStartElement()) {
                if (r_.name() == u"tied") {
                    const auto type = r_.attributes().value(QStringLiteral("type"));
                    // "continue" both ends one tie and starts the next.
                    n.tieStart |= type == u"start" || type == u"continue";
                    n.tieStop |= type == u"stop" || type == u"continue";
                } else if (r_.name() == u"ornaments" || r_.name() == u"articulations" || r_.name() == u"technical") {
                    // Not drawn yet, counted by each mark's own name (a
                    // trill, a tremolo, staccato, a fingering).
                    while (r_.readNextStartElement()) {
                        ++part.notDrawn[r_.name().toString()];
                        r_.skipCurrentElement();
                    }
                    // The inner loop has already reached the end of this container; the skip below
                    // would swallow the rest of <notations>.
                    continue;
                } else if (r_.name() != u"tuplet") {
                    ++part.notDrawn[r_.name().toString()]; // a slur, a fermata, an arpeggio …
                }
                r_.skipCurrentElement();
            }
        } else {
            if (name == u"lyric")
                ++part.notDrawn[QStringLiteral("lyric")];
            r_.skipCurrentElement();
        }
    }
    if (r_.hasError())
        return false;
    if (pitched) {
        static const QString letters = QStringLiteral("CDEFGAB");
        // Accepts one letter in either case. Its place in "CDEFGAB" is the step inside the octave;
        // an empty, longer or unknown step gives -1 and is refused.
        const int letter = step.size() == 1 ? int(letters.indexOf(step.at(0).toUpper())) : -1;
        if (letter < 0)
            return fail(OutOfRange(measure, QStringLiteral("step")));
        // Steps count seven to the octave: A in octave 4 is 4 * 7 + 5 = 33. lround takes halves
        // away from zero, so an alter of 0.5 is played as a full sharp and -0.5 as a full flat.
        StaffNote note{octave * 7 + letter, int(std::lround(alter))};
        // The octave test alone is not enough: the top steps of octave 9 lie above MIDI 127.
        if (note.midi() < 0 || note.midi() > 127)
            return fail(OutOfRange(measure, QStringLiteral("pitch")));
        if (!cue) // a cue note shows another part: nothing to play
            n.pitch = note;
    }
    // A cue note shows another part: it takes its time, but is neither
    // written (it would read as a rest) nor asked.
    if (cue)
        n.printed = false;
    // A grace note takes no time of its own: it is placed at the cursor with length 0 and the next
    // note starts at the same place.
    if (n.grace)
        duration = 0;
    // Voices are numbered once for the part, so voice names "1" and "5" become 1 and 2 and stay so
    // in later bars.
    if (!s.voices.contains(voice))
        s.voices.insert(voice, int(s.voices.size()) + 1);
    n.voice = s.voices.value(voice);
    // The cursor has already passed the chord's first note, so the others go back to where that
    // one began. With 2 divisions, a quarter at 0 moves the cursor to 2; its chord note starts at
    // 0 and leaves the cursor at 2.
    const std::int64_t startDiv = n.chord ? s.chordStart : s.pos;
    if (!n.chord) {
        s.chordStart = s.pos;
        s.pos += duration;
    }
    // Reached with 0 when a note has no <duration> and the file has stated no divisions yet, as
    // with a grace note at the very start.
    if (s.divisions == 0)
        s.divisions = 1;
    n.start = ticks(s, startDiv);
    // The difference of two rounded places, not a rounded duration, so a note ends exactly where
    // the next one starts.
    n.length = ticks(s, startDiv + duration) - n.start;
    // The note's own end is included because a chord note may be longer than the first, which
    // alone moves the cursor.
    s.longest = std::max({s.longest, s.pos, startDiv + duration});
    // Each duration is within the limit by itself; this stops many of them from adding up past it
    // in one bar.
    if (s.pos > std::int64_t(s.divisions) * 4 * kLongestBar)
        return fail(OutOfRange(measure, QStringLiteral("duration")));
    // A file may put a note on staff 2 without having declared <staves>; the staff is then added
    // with its default clef.
    if (n.staff > part.staves)
        setStaves(part, n.staff);
    part.notes.push_back(n);
    return true;
}

// Takes the tempo attribute of <sound>, in quarters per minute as MusicXML defines it. A missing,
// unreadable or out-of-range value is ignored, as is any value once a tempo is known. The reader
// stays on the element's start, and the caller moves it on.
void Reader::readTempo()
{
    const QString t = r_.attributes().value(QStringLiteral("tempo")).toString();
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok && !tempo_ && v >= kSlowestTempoMark && v <= kFastestTempoMark)
        tempo_ = v;
}

} // namespace

// The single entry point: returns either a score or a sentence for the user saying why there is
// none. `fallbackTitle` is used only when the file names neither a work nor a movement.
ScoreLoad ReadMusicXml(const QByteArray &xml, const QString &fallbackTitle)
{
    // Done on the raw bytes before the XML reader is created, so a file refused here is not parsed
    // at all.
    if (const auto crowded = FirstCrowdedElement(xml))
        return {std::nullopt, QStringLiteral("乐谱文件第 %1 行的一个元素带了 %2 个属性；MusicXML 的元素最多二十几个，"
                                             "超过 %3 个就不像是一份乐谱，没有打开。")
                                  .arg(crowded->line)
                                  .arg(crowded->attributes)
                                  .arg(kMostAttributes)};
    return Reader(xml).run(fallbackTitle);
}
