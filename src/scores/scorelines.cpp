// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/scorelines.h"

#include "practice/sightnotation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace
{

constexpr std::int64_t kSixteenthTicks = kTicksPerQuarter / 4;

bool Staffed(const ScorePart &part, ScoreHands hands, int staff)
{
    if (part.staves < 2)
        return staff == 1;
    switch (hands) {
    case ScoreHands::Right:
        return staff == 1;
    case ScoreHands::Left:
        return staff == 2;
    case ScoreHands::Both:
        return staff == 1 || staff == 2;
    }
    return false;
}

Sign SignOf(WrittenAccidental a)
{
    switch (a) {
    case WrittenAccidental::Sharp:
    case WrittenAccidental::DoubleSharp:
        return Sign::Sharp;
    case WrittenAccidental::Flat:
    case WrittenAccidental::DoubleFlat:
        return Sign::Flat;
    case WrittenAccidental::Natural:
        return Sign::Natural;
    case WrittenAccidental::None:
        break;
    }
    return Sign::None;
}

// The written value in sixteenths: what the head, flags and dots show (a
// 32nd and shorter count as a 16th here; `SightEvent::value` says them).
int WrittenTicks(const ScoreNote &n)
{
    if (n.type <= 0 || n.wholeBarRest) // unsaid: as long as it sounds
        return int(std::max<std::int64_t>(1, n.length / kSixteenthTicks));
    const int t = std::max(1, 16 / n.type);
    if (n.dots == 1 && t >= 2)
        return t * 3 / 2;
    if (n.dots >= 2 && t >= 4)
        return t * 7 / 4;
    return t;
}

// The notes of each bar, indexes into the part's notes in their order:
// built once, so cutting a piece into lines reads every note once.
std::vector<std::vector<std::size_t>> NotesByBar(const ScorePart &part)
{
    std::vector<std::vector<std::size_t>> byBar(part.measures.size());
    for (std::size_t i = 0; i < part.notes.size(); ++i) {
        const int m = part.notes[i].measure;
        if (m >= 0 && m < int(byBar.size()))
            byBar[std::size_t(m)].push_back(i);
    }
    return byBar;
}

// Each voice's own staff: the staff of its first printed note. A voice's
// notes belong to that staff's hand wherever they are written (a piano
// voice crossing to the other staff is still played by its own hand).
using HomeStaves = std::map<int, int>; // voice: staff
HomeStaves HomeStavesOf(const ScorePart &part)
{
    HomeStaves home;
    for (const ScoreNote &n : part.notes)
        if (n.printed && n.pitch && !n.grace)
            home.emplace(n.voice, n.staff);
    return home;
}

// Whether `n` is read in `hands`: on the grand staff every staff's notes;
// for one hand, the notes of the voices whose own staff is that hand's.
bool Read(const ScorePart &part, const HomeStaves &home, ScoreHands hands, const ScoreNote &n)
{
    if (part.staves < 2 || hands == ScoreHands::Both)
        return Staffed(part, hands, n.staff);
    const auto it = home.find(n.voice);
    return Staffed(part, hands, it != home.end() ? it->second : n.staff);
}

// The held ends of ties in a part: voice, pitch and start of each.
using HeldEnds = std::set<std::tuple<int, int, int, std::int64_t>>;
HeldEnds HeldEndsOf(const ScorePart &part)
{
    HeldEnds ends;
    for (const ScoreNote &n : part.notes)
        if (n.pitch && n.tieStop)
            ends.insert({n.voice, n.pitch->step, n.pitch->accidental, n.start});
    return ends;
}

struct Key {
    std::int64_t start;
    int staff;
    int voice;
    bool held;
    bool operator<(const Key &o) const
    {
        return std::tie(start, staff, voice, held) < std::tie(o.start, o.staff, o.voice, o.held);
    }
};

// The events of bars [first, last] of `part` on the staves `hands` reads.
// Each voice keeps its own events: notes of two voices starting together
// are two events (one column, two stems), and each voice's rests are its
// own. What the file does not print is neither written nor asked.
std::vector<SightEvent> EventsOf(const ScorePart &part, const std::vector<std::vector<std::size_t>> &byBar,
                                 const HeldEnds &held, const HomeStaves &home, ScoreHands hands, int first, int last,
                                 bool grand)
{
    const std::int64_t from = part.measures[std::size_t(first)].start;
    std::map<Key, std::vector<const ScoreNote *>> groups;
    std::vector<const ScoreNote *> graces;
    for (int bar = first; bar <= last; ++bar) {
        for (std::size_t index : byBar[std::size_t(bar)]) {
            const ScoreNote &n = part.notes[index];
            if (!n.printed || !Read(part, home, hands, n))
                continue;
            if (n.grace) {
                if (n.pitch)
                    graces.push_back(&n);
            } else {
                groups[{n.start, n.staff, n.voice, n.pitch && n.tieStop}].push_back(&n);
            }
        }
    }
    std::vector<SightEvent> events;
    for (const auto &[key, notes] : groups) {
        const ScoreNote &lead = *notes.front();
        SightEvent e;
        const std::int64_t at = key.start - from;
        e.start = int(at / kSixteenthTicks);
        e.ticks = WrittenTicks(lead);
        if (lead.type > 0 && !lead.wholeBarRest) {
            e.value = lead.type;
            e.dots = lead.dots;
        }
        e.voice = lead.voice;
        // A whole-bar rest, as the file says or as a bar-long rest without a value.
        const ScoreMeasure &bar = part.measures[std::size_t(std::clamp(lead.measure, first, last))];
        e.wholeBar = lead.rest() &&
                     (lead.wholeBarRest || (lead.type <= 0 && lead.start == bar.start && lead.length == bar.length));
        if (lead.tupletActual != lead.tupletNormal)
            e.tuplet = lead.tupletActual;
        if (at % kSixteenthTicks != 0 || lead.length % kSixteenthTicks != 0) {
            e.exactStart = double(at) / kSixteenthTicks;
            e.exactTicks = double(lead.length) / kSixteenthTicks;
        }
        if (grand)
            e.staff = key.staff == 1 ? Clef::Treble : Clef::Bass;
        if (!lead.rest()) {
            for (const ScoreNote *n : notes) {
                if (!n->pitch)
                    continue;
                if (!e.note)
                    e.note = n->pitch;
                else if (std::find(e.more.begin(), e.more.end(), *n->pitch) == e.more.end() && *e.note != *n->pitch)
                    e.more.push_back(*n->pitch);
                else
                    continue;
                e.signs.push_back(SignOf(n->accidental));
                // Only a tie with its held end is one: without, the next
                // note is struck again and no arc drawn.
                e.tiedToNext = e.tiedToNext ||
                               (n->tieStart &&
                                held.count({n->voice, n->pitch->step, n->pitch->accidental, n->start + n->length}) > 0);
            }
            e.continuesTie = key.held;
        }
        events.push_back(e);
    }
    // Grace notes, each in a small column of its own just before the note
    // they lead into (a chord of them as written together). Counted from
    // the last, so each knows how many follow it before the same note.
    std::map<std::pair<std::int64_t, int>, int> after; // (start, staff): graces counted so far
    std::vector<SightEvent> graceEvents;
    std::size_t end = graces.size();
    while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && graces[begin]->chord)
            --begin;
        const ScoreNote &lead = *graces[begin];
        int &before = after[{lead.start, lead.staff}];
        SightEvent e;
        const std::int64_t at = lead.start - from;
        e.start = int(at / kSixteenthTicks);
        e.ticks = std::max(1, 16 / std::max(lead.type, 1));
        e.value = lead.type > 0 ? lead.type : 8;
        e.dots = lead.dots;
        e.voice = lead.voice;
        e.graceSlash = lead.graceSlash;
        e.exactStart = double(at) / kSixteenthTicks - 0.01 * std::min(before + 1, 99); // after kUnsetStart
        e.exactTicks = 0;
        e.grace = true;
        if (grand)
            e.staff = lead.staff == 1 ? Clef::Treble : Clef::Bass;
        for (std::size_t k = begin; k < end; ++k) {
            if (!e.note)
                e.note = graces[k]->pitch;
            else
                e.more.push_back(*graces[k]->pitch);
            e.signs.push_back(SignOf(graces[k]->accidental));
        }
        graceEvents.push_back(e);
        ++before;
        end = begin;
    }
    events.insert(events.end(), graceEvents.rbegin(), graceEvents.rend());
    // In order of time; treble before bass; struck before held.
    std::stable_sort(events.begin(), events.end(),
                     [](const SightEvent &a, const SightEvent &b) { return a.soundStart() < b.soundStart(); });
    return events;
}

// The clefs printed at the start of a line from `at`: a single staff's (as
// the staff it reads as) or the grand staff's two.
StaffClefs ClefsAt(const ScorePart &part, bool grand, int staff, std::int64_t at)
{
    StaffClefs clefs;
    if (grand) {
        clefs.upper = part.clefShapeAt(1, at);
        clefs.lower = part.clefShapeAt(2, at);
    } else {
        const ClefShape shape = part.clefShapeAt(staff, at);
        clefs.of(StaffOfClef(shape)) = shape;
    }
    return clefs;
}

// Each event is read in the clef in force on its staff when it starts; the
// first in a new clef shows the change. A single staff reads as the staff
// of its clef (a cello part going into the treble clef reads as treble);
// the grand staff's staves stay upper and lower whatever their clefs.
// `from` is the events' time 0; the staves start in the clefs in force at `before`.
void MarkClefs(std::vector<SightEvent> &events, const ScorePart &part, bool grand, int staff, std::int64_t from,
               std::int64_t before)
{
    const auto numberOf = [&](const SightEvent &e) { return grand ? (e.staff == Clef::Bass ? 2 : 1) : staff; };
    ClefShape last[2] = {part.clefShapeAt(grand ? 1 : staff, before), part.clefShapeAt(2, before)};
    const auto timeOf = [&](const SightEvent &e) {
        return from + std::int64_t(std::llround(std::max(0.0, e.soundStart()) * kSixteenthTicks));
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
        SightEvent &e = events[i];
        const int number = numberOf(e);
        // A grace note is written in the clef of the note it leads into (it
        // stands a little before it in time): a clef changing there stands
        // before the grace note.
        std::int64_t at = timeOf(e);
        for (std::size_t k = i + 1; e.grace && k < events.size(); ++k)
            if (!events[k].grace && numberOf(events[k]) == number) {
                at = timeOf(events[k]);
                break;
            }
        const ClefShape shape = part.clefShapeAt(number, at);
        ClefShape &before = last[grand && number == 2 ? 1 : 0];
        e.clef = shape;
        if (!grand)
            e.staff = StaffOfClef(shape);
        e.clefChange = !(before == shape);
        before = shape;
    }
}

// The room the bar's columns take, in spaces, as the staff will lay them
// out: the fixed room of heads, signs, dots and flags, and their shares by
// value at no less than kSpacesPerShare each.
constexpr double kSpacesPerShare = 0.55;
double RoomOfBar(std::vector<SightEvent> events)
{
    SightLine bar;
    bar.events = std::move(events);
    double room = 0;
    for (const StaffColumn &c : SightColumns(bar))
        room += c.lead + c.trail + c.room * kSpacesPerShare;
    return room;
}

} // namespace

QString HandsName(ScoreHands hands)
{
    switch (hands) {
    case ScoreHands::Right:
        return QStringLiteral("右手");
    case ScoreHands::Left:
        return QStringLiteral("左手");
    case ScoreHands::Both:
        break;
    }
    return QStringLiteral("两手");
}

std::vector<ScoreLine> ScoreLines(const ScorePart &part, const ScorePassage &passage, double room)
{
    std::vector<ScoreLine> lines;
    const int count = int(part.measures.size());
    if (count == 0)
        return lines;
    const int first = std::clamp(passage.fromBar, 0, count - 1);
    const int last = passage.toBar < 0 ? count - 1 : std::clamp(passage.toBar, first, count - 1);
    const bool grand = part.staves >= 2 && passage.hands == ScoreHands::Both;
    const int staff = part.staves >= 2 && passage.hands == ScoreHands::Left ? 2 : 1;
    const std::vector<std::vector<std::size_t>> byBar = NotesByBar(part);
    const HeldEnds held = HeldEndsOf(part);
    const HomeStaves home = HomeStavesOf(part);
    // Each bar's room, measured once: a bar that does not fit one line heads the next.
    std::vector<double> rooms(std::size_t(count), -1.0);
    const auto roomOf = [&](int bar) {
        double &r = rooms[std::size_t(bar)];
        if (r < 0) {
            // With the small clefs of its changes, a change at its start included.
            std::vector<SightEvent> events = EventsOf(part, byBar, held, home, passage.hands, bar, bar, grand);
            const std::int64_t start = part.measures[std::size_t(bar)].start;
            MarkClefs(events, part, grand, staff, start, bar > 0 ? start - 1 : start);
            r = RoomOfBar(std::move(events));
        }
        return r;
    };

    int bar = first;
    while (bar <= last) {
        const ScoreMeasure &head = part.measures[std::size_t(bar)];
        int end = bar;
        double used = roomOf(bar);
        // A change of clef is written where it comes, on either staff.
        while (end + 1 <= last && end - bar + 1 < 4) {
            const ScoreMeasure &next = part.measures[std::size_t(end + 1)];
            if (!(next.time == head.time) || !(next.key == head.key))
                break;
            const double more = roomOf(end + 1);
            if (end - bar + 1 >= 2 && used + more > room)
                break;
            used += more;
            ++end;
        }
        ScoreLine l;
        l.firstBar = bar;
        l.lastBar = end;
        l.grandStaff = grand;
        l.clef = part.clefAt(staff, head.start);
        l.line.time = head.time;
        l.line.key = head.key;
        l.line.bars = end - bar + 1;
        l.line.firstBar = head.number;
        l.line.events = EventsOf(part, byBar, held, home, passage.hands, bar, end, grand);
        l.line.clefs = ClefsAt(part, grand, staff, head.start);
        MarkClefs(l.line.events, part, grand, staff, head.start, head.start);
        std::int64_t length = 0;
        for (int b = bar; b <= end; ++b) {
            if (b > bar)
                l.line.barLines.push_back(int(length / kSixteenthTicks));
            length += part.measures[std::size_t(b)].length;
        }
        l.line.length = int(length / kSixteenthTicks);
        lines.push_back(std::move(l));
        bar = end + 1;
    }
    return lines;
}

ExerciseSettings ScoreLineStaff(const ScoreLine &l, ExerciseSettings s)
{
    s.clef = l.clef;
    s.clefs = l.line.clefs;
    s.reading.staff = l.grandStaff ? StaffChoice::Grand : StaffChoice::MainWindowClef;
    s.reading.randomKey = false;
    s.reading.key = l.line.key;
    int lowest = StaffNote::of('C', 4).step, highest = lowest;
    for (const SightEvent &e : l.line.events)
        for (const StaffNote &h : e.heads())
            lowest = std::min(lowest, h.step), highest = std::max(highest, h.step);
    s.reading.range = RangePreset::Custom;
    s.reading.custom = NoteRange{lowest, highest};
    return s;
}

LaidOutLine LayOutScoreLine(const ScoreLine &l, double width)
{
    LaidOutLine out;
    out.layout.prepare(ScoreLineStaff(l));
    out.layout.setWidth(width);
    out.layout.setLeadIn(kTimeSignatureRoom);
    Question context;
    context.clef = l.clef;
    context.grandStaff = l.grandStaff;
    context.key = l.line.key;
    out.layout.setLine(context, SightColumns(l.line), l.line.clefs);
    out.notation = LayOutSightNotation(out.layout, l.line);
    return out;
}

int ScoreTempo(const Score &score, const TimeSignature &time, int fallback, int percent)
{
    const double beats = score.tempo ? *score.tempo * 4.0 / time.beatTicks() : double(fallback);
    return int(std::lround(beats * std::clamp(percent, 50, 120) / 100.0));
}

std::vector<bool> NotesReadIn(const ScorePart &part, ScoreHands hands)
{
    const HomeStaves home = HomeStavesOf(part);
    std::vector<bool> read(part.notes.size());
    for (std::size_t i = 0; i < part.notes.size(); ++i)
        read[i] = Read(part, home, hands, part.notes[i]);
    return read;
}
