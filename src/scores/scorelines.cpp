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

// A one-staff part is read whole whichever hand is asked for; `grand` and `staff` in ScoreLines
// follow the same rule and must change with it.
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
        return Sign::Sharp;
    case WrittenAccidental::DoubleSharp:
        return Sign::DoubleSharp;
    case WrittenAccidental::Flat:
        return Sign::Flat;
    case WrittenAccidental::DoubleFlat:
        return Sign::DoubleFlat;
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
        e.fileBeam = int(lead.beam); // made into beam numbers by NumberFileBeams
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
                e.parenthesised.push_back(n->accidentalParenthesised);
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
            e.parenthesised.push_back(graces[k]->accidentalParenthesised);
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

// The file's beams of a line, numbered: each begin opens one in its voice
// (on either staff: a beam may cross to the other), each continue and end
// joins the open one, an end closes it. A rest inside stands under it
// without joining. A continue or end without its begin (the begin is on
// the line before) is not beamed.
void NumberFileBeams(std::vector<SightEvent> &events)
{
    std::map<int, int> open; // voice: beam number
    int count = 0;
    for (SightEvent &e : events) {
        const auto beam = ScoreNote::Beam(e.fileBeam);
        e.fileBeam = 0;
        if (e.grace || beam == ScoreNote::Beam::None)
            continue;
        if (beam == ScoreNote::Beam::Begin)
            open[e.voice] = ++count;
        const auto it = open.find(e.voice);
        if (it == open.end())
            continue;
        e.fileBeam = it->second;
        if (beam == ScoreNote::Beam::End)
            open.erase(it);
    }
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

// Whether bar `bar` has nothing to read in `hands`: no printed note, struck
// or held, only rests (or nothing written at all).
bool EmptyBar(const ScorePart &part, const std::vector<std::vector<std::size_t>> &byBar, const HomeStaves &home,
              ScoreHands hands, int bar)
{
    const ScoreMeasure &m = part.measures[std::size_t(bar)];
    if (m.pickup || m.length != m.fullLength())
        return false;
    return std::none_of(byBar[std::size_t(bar)].begin(), byBar[std::size_t(bar)].end(), [&](std::size_t i) {
        const ScoreNote &n = part.notes[i];
        return n.pitch && n.printed && Read(part, home, hands, n);
    });
}

// The last bar of the multi-bar rest that starts at each bar of [first,
// last]; a bar that starts none is its own. A run of two or more empty bars
// in one time and key is one, as the file's <multiple-rest> is (which also
// starts a new one and ends after as many bars as it says).
std::vector<int> RestRunEnds(const ScorePart &part, const std::vector<std::vector<std::size_t>> &byBar,
                             const HomeStaves &home, ScoreHands hands, int first, int last)
{
    std::vector<int> ends(part.measures.size());
    for (int i = 0; i < int(ends.size()); ++i)
        ends[std::size_t(i)] = i;
    for (int i = first; i <= last;) {
        if (!EmptyBar(part, byBar, home, hands, i)) {
            ++i;
            continue;
        }
        const ScoreMeasure &head = part.measures[std::size_t(i)];
        const int limit = head.multipleRest > 0 ? std::min(last, i + head.multipleRest - 1) : last;
        int j = i;
        while (j + 1 <= limit) {
            const ScoreMeasure &next = part.measures[std::size_t(j + 1)];
            if (next.multipleRest > 0 || !(next.time == head.time) || !(next.key == head.key) ||
                !EmptyBar(part, byBar, home, hands, j + 1))
                break;
            ++j;
        }
        ends[std::size_t(i)] = j;
        i = j + 1;
    }
    return ends;
}

// Writes each multi-bar rest of the line's bars [first, last] as one bar:
// its bars' rests give way to one rest per staff standing for them all, and
// the bar lines inside it go. The line keeps its length: the bars are still
// counted through when it is played along.
void CollapseRestRuns(ScoreLine &l, const ScorePart &part, const std::vector<int> &runEnds, bool grand)
{
    const std::int64_t from = part.measures[std::size_t(l.firstBar)].start;
    std::set<int> gone; // bar lines inside a run, from the line's start
    for (int a = l.firstBar; a <= l.lastBar; a = runEnds[std::size_t(a)] + 1) {
        const int b = std::min(runEnds[std::size_t(a)], l.lastBar);
        if (b == a)
            continue;
        const ScoreMeasure &end = part.measures[std::size_t(b)];
        const int start = int((part.measures[std::size_t(a)].start - from) / kSixteenthTicks);
        const int stop = int((end.start + end.length - from) / kSixteenthTicks);
        std::vector<SightEvent> &events = l.line.events;
        const auto inside = [&](const SightEvent &e) { return e.soundStart() >= start && e.soundStart() < stop; };
        const auto at = events.erase(std::remove_if(events.begin(), events.end(), inside), events.end());
        std::vector<SightEvent> rests;
        for (const std::optional<Clef> staff : grand ? std::vector<std::optional<Clef>>{Clef::Treble, Clef::Bass}
                                                     : std::vector<std::optional<Clef>>{{}}) {
            SightEvent e = SightEvent::of(std::nullopt, start, stop - start);
            e.wholeBar = true;
            e.restBars = b - a + 1;
            e.staff = staff;
            rests.push_back(e);
        }
        const auto place =
            std::find_if(events.begin(), at, [&](const SightEvent &e) { return e.soundStart() >= stop; });
        events.insert(place, rests.begin(), rests.end());
        for (int k = a + 1; k <= b; ++k)
            gone.insert(int((part.measures[std::size_t(k)].start - from) / kSixteenthTicks));
    }
    std::vector<int> &lines = l.line.barLines;
    lines.erase(std::remove_if(lines.begin(), lines.end(), [&](int t) { return gone.count(t) > 0; }), lines.end());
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

    // A file that writes beams is beamed as it writes them (any grouping,
    // across rests and staves); one that writes none, by the beat.
    const bool fileBeams = std::any_of(part.notes.begin(), part.notes.end(),
                                       [](const ScoreNote &n) { return n.beam != ScoreNote::Beam::None; });
    // A multi-bar rest takes one bar's place in a line.
    const std::vector<int> runEnds = RestRunEnds(part, byBar, home, passage.hands, first, last);
    int bar = first;
    while (bar <= last) {
        const ScoreMeasure &head = part.measures[std::size_t(bar)];
        int end = runEnds[std::size_t(bar)];
        int written = 1; // bars as written: a multi-bar rest is one
        double used = roomOf(bar);
        // A change of clef is written where it comes, on either staff.
        while (end + 1 <= last && written < 4) {
            const ScoreMeasure &next = part.measures[std::size_t(end + 1)];
            if (!(next.time == head.time) || !(next.key == head.key))
                break;
            const double more = roomOf(end + 1);
            if (used + more > room) // fewer bars rather than a crowded line
                break;
            used += more;
            end = runEnds[std::size_t(end + 1)];
            ++written;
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
        CollapseRestRuns(l, part, runEnds, grand);
        NumberFileBeams(l.line.events);
        l.line.fileBeams = fileBeams;
        l.line.timeSymbol = head.timeSymbol;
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
    FitLineWidth(out.layout, context, SightColumns(l.line), l.line.clefs);
    out.notation = LayOutSightNotation(out.layout, l.line);
    return out;
}

int ScoreTempo(const Score &score, const TimeSignature &time, int fallback, int percent)
{
    // The mark counts quarters, the result beats: 120 quarters a minute with a beatTicks() of 6
    // make 80 beats, and 40 at 50 percent. The fallback is taken as beats already.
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
