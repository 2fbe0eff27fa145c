// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/sightsession.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace
{
constexpr int kC4 = 60; // middle C: the grand staff's hands part here
} // namespace

// Returns the half-width in ms of the on-time window: an eighth of a beat, kept within 40 to 100.
// At 60 a beat is 1000 ms and its eighth, 125, is cut to 100; at 120 it is 500 / 8 = 62. Clamping
// the tempo first also keeps the division away from zero.
int OnTimeWindowMs(int tempo)
{
    const int beat = 60000 / std::clamp(tempo, kSlowestTempo, kFastestTempo);
    return std::clamp(beat / 8, 40, 100);
}

// Both edges of the window count as on time: with a window of 62, offsets of -62 and 62 pass and
// 63 is late.
Timing JudgeTiming(std::int64_t offsetMs, int windowMs)
{
    if (offsetMs < -windowMs)
        return Timing::Early;
    if (offsetMs > windowMs)
        return Timing::Late;
    return Timing::OnTime;
}

// An accuracy from 0.7 up to just under 0.9 leaves the span as it is, apart from clamping it into
// range.
int NextReadAhead(int span, double accuracy)
{
    if (accuracy >= 0.9)
        return std::min(span + 1, kMostReadAhead);
    if (accuracy < 0.7)
        return std::max(span - 1, 0);
    return std::clamp(span, 0, kMostReadAhead);
}

// Turns the struck events into notes to answer, each with its keys, due time and deadline. The
// tempo, span and latency are clamped first because the times below are computed from them.
SightSession::SightSession(SightLine line, SightMode mode, int tempo, int readAhead, int latencyMs)
    : line_(std::move(line)), mode_(mode), tempo_(std::clamp(tempo, kSlowestTempo, kFastestTempo)),
      readAhead_(std::clamp(readAhead, 0, kMostReadAhead)), latencyMs_(std::max(latencyMs, 0))
{
    const int window = OnTimeWindowMs(tempo_);
    for (int i : line_.struckEvents()) {
        const SightEvent &e = line_.events[std::size_t(i)];
        // Events that begin to sound together are one note, answered as a chord. Only the last
        // note is compared, so this relies on struck events coming in order of their sound. The
        // due time and deadline stay those of the chord's first event.
        if (!notes_.empty() && line_.events[std::size_t(notes_.back().event)].soundStart() == e.soundStart()) {
            SightNote &chord = notes_.back();
            chord.events.push_back(i);
            for (const StaffNote &h : e.heads())
                chord.keys.push_back(h.midi());
            // press() searches the keys by bisection and compares their count with the keys
            // played, so they must be sorted and free of duplicates. A pitch written in both hands
            // is asked once.
            std::sort(chord.keys.begin(), chord.keys.end());
            chord.keys.erase(std::unique(chord.keys.begin(), chord.keys.end()), chord.keys.end());
            continue;
        }
        SightNote n;
        n.event = i;
        n.events = {i};
        for (const StaffNote &h : e.heads())
            n.keys.push_back(h.midi());
        n.dueMs = std::llround(e.soundStart() * msPerTick());
        // Held through its tie, a note still sounds as one value.
        double ticks = e.soundTicks();
        for (std::size_t j = std::size_t(i);
             j + 1 < line_.events.size() && line_.events[j].tiedToNext && line_.events[j + 1].continuesTie; ++j)
            ticks += line_.events[j + 1].soundTicks();
        // The wait after the due time is half the note's sounding length, counted up to one beat,
        // but never shorter than the on-time window. At 60 with one-tick-per-quarter-second beats,
        // a note of one beat or longer waits 500 ms and a one-tick note 125 ms.
        const std::int64_t length = std::llround(std::min(ticks, double(line_.time.beatTicks())) * msPerTick());
        n.deadlineMs = n.dueMs + std::max<std::int64_t>(window, length / 2);
        notes_.push_back(n);
    }
}

double SightSession::msPerTick() const
{
    return 60000.0 / tempo_ / line_.time.beatTicks();
}

// Rounded by itself, so multiples of it can drift from lineMs(): at 70 a beat is 857 ms, and seven
// of them make 5999, not 6000.
std::int64_t SightSession::beatMs() const
{
    return std::llround(line_.time.beatTicks() * msPerTick());
}

std::int64_t SightSession::countInMs() const
{
    return std::llround(line_.time.barTicks() * msPerTick());
}

std::int64_t SightSession::lineMs() const
{
    return std::llround(line_.ticks() * msPerTick());
}

// Picks the chord key nearest the wrong one among those not yet played. If none is left, the
// lowest key and the note's first event stand.
SightWrongKey SightSession::takenFor(const SightNote &n, int midi) const
{
    SightWrongKey w{midi, n.event, n.keys.empty() ? midi : n.keys.front()};
    int nearest = -1;
    for (int k : n.events)
        for (const StaffNote &h : line_.events[std::size_t(k)].heads()) {
            const int key = h.midi();
            if (std::find(n.playedKeys.begin(), n.playedKeys.end(), key) != n.playedKeys.end())
                continue;
            const int distance = std::abs(key - midi);
            // Halfway between two: the one on the struck key's side of middle C.
            const bool closer = nearest < 0 || distance < nearest ||
                                (distance == nearest && (midi < kC4 ? key < w.asked : key > w.asked));
            if (closer) {
                nearest = distance;
                w.event = k;
                w.asked = key;
            }
        }
    return w;
}

void SightSession::moveOn()
{
    while (cursor_ < int(notes_.size()) && notes_[std::size_t(cursor_)].decided())
        ++cursor_;
}

SightSession::Outcome SightSession::press(int midi, std::int64_t atMs)
{
    if (finished())
        return Outcome::Ignored;
    // Notes whose deadline passed before this key are missed first, so that the key is judged
    // against the note still open. That can finish the line, hence the second check before the
    // cursor is used as an index.
    if (mode_ == SightMode::Follow)
        advanceTo(atMs);
    if (finished())
        return Outcome::Ignored;
    SightNote &n = notes_[std::size_t(cursor_)];
    const bool asked = std::binary_search(n.keys.begin(), n.keys.end(), midi);
    const bool again = std::find(n.playedKeys.begin(), n.playedKeys.end(), midi) != n.playedKeys.end();
    // Here a wrong key is only noted and the cursor stays; playedKeys holds right keys alone, so
    // its size tells when the chord is complete.
    if (mode_ == SightMode::Wait) {
        if (!asked) {
            n.wrong.push_back(takenFor(n, midi));
            ++n.wrongKeys;
            n.wrongMidis.push_back(midi);
            return Outcome::Wrong;
        }
        if (again)
            return Outcome::Ignored;
        if (n.playedKeys.empty())
            n.answeredAtMs = atMs;
        n.playedKeys.push_back(midi);
        if (n.playedKeys.size() == n.keys.size()) { // a chord: every key of it, in any order
            n.playedMidi = n.playedKeys.front();
            n.right = true;
            moveOn();
        }
        return Outcome::Right;
    }
    // A key before the note's span belongs to no note.
    const std::int64_t opens =
        cursor_ == 0 ? n.dueMs - beatMs() / 2 : (notes_[std::size_t(cursor_ - 1)].dueMs + n.dueMs) / 2;
    if (atMs - latencyMs_ < opens)
        return Outcome::Ignored;
    if (asked && again)
        return Outcome::Ignored;
    if (n.playedKeys.empty()) { // the first key of it times it
        n.answeredAtMs = atMs;
        n.offsetMs = atMs - (n.dueMs + latencyMs_);
        n.timing = JudgeTiming(*n.offsetMs, OnTimeWindowMs(tempo_));
    }
    // takenFor() must run before the key joins playedKeys, since it skips the keys found there.
    if (!asked) {
        n.wrong.push_back(takenFor(n, midi));
        ++n.wrongKeys;
    }
    n.playedKeys.push_back(midi);
    // Unlike in the waiting mode, one wrong key decides the whole note, even a chord partly
    // played.
    if (!asked) {
        n.playedMidi = midi;
        n.right = false;
        moveOn();
        return Outcome::Wrong;
    }
    if (n.playedKeys.size() == n.keys.size()) {
        n.playedMidi = n.playedKeys.front();
        n.right = true;
        moveOn();
    }
    return Outcome::Right;
}

void SightSession::advanceTo(std::int64_t nowMs)
{
    if (mode_ != SightMode::Follow)
        return;
    // The comparison is strict, so a key exactly at the deadline plus latency still counts. A
    // chord with keys still lacking is missed too.
    while (!finished() && notes_[std::size_t(cursor_)].deadlineMs + latencyMs_ < nowMs) {
        notes_[std::size_t(cursor_)].missed = true;
        moveOn();
    }
}

// With the cursor on note 3 and a span of 2, notes 3 and 4 are hidden; a span of 0 hides nothing
// ahead.
bool SightSession::hidden(int note, bool hidePlayed) const
{
    if (note < cursor_)
        return hidePlayed;
    return note < cursor_ + readAhead_;
}

double SightSession::readAheadSeconds() const
{
    if (notes_.empty() || readAhead_ == 0)
        return 0.0;
    // Uses the line's average note length: 8 notes over 8 seconds with a span of 2 give 2 seconds.
    const double average = double(line_.ticks()) / double(notes_.size()) * msPerTick();
    return readAhead_ * average / 1000.0;
}

SightFigures SightSession::figures() const
{
    SightFigures f;
    for (const SightNote &n : notes_) {
        ++f.notes;
        f.right += n.right ? 1 : 0;
        f.onTime += n.right && n.timing == Timing::OnTime ? 1 : 0;
        f.early += n.right && n.timing == Timing::Early ? 1 : 0;
        f.late += n.right && n.timing == Timing::Late ? 1 : 0;
        f.missed += n.missed ? 1 : 0;
        f.wrongKeys += n.wrongKeys;
    }
    if (mode_ == SightMode::Wait) // a note answered only after wrong keys was not read right
        f.right = int(std::count_if(notes_.begin(), notes_.end(),
                                    [](const SightNote &n) { return n.right && n.wrongKeys == 0; }));
    return f;
}

// Measured over the line's nominal length at its tempo, not the time the learner took.
double SightSession::notesPerMinute() const
{
    const std::int64_t ms = lineMs();
    return ms > 0 ? figures().right * 60000.0 / double(ms) : 0.0;
}

bool SightSession::readRight(int note) const
{
    const SightNote &n = notes_[std::size_t(note)];
    return n.right && (mode_ == SightMode::Follow || n.wrongKeys == 0);
}

// With four-tick simple beats, tick 6 is the second half of beat 2. With six-tick compound beats,
// tick 10 is beat 2, 4 ticks in: its third eighth. Odd ticks are named by sixteenths.
QString PlaceInBar(const TimeSignature &time, int start)
{
    const int inBar = start % time.barTicks();
    const int beat = inBar / time.beatTicks() + 1;
    const int within = inBar % time.beatTicks();
    if (within == 0)
        return QStringLiteral("第%1拍").arg(beat);
    if (!time.compound() && time.beatTicks() == 4 && within == 2)
        return QStringLiteral("第%1拍后半").arg(beat);
    if (time.compound() && within % 2 == 0)
        return QStringLiteral("第%1拍第%2个八分音符").arg(beat).arg(within / 2 + 1);
    return QStringLiteral("第%1拍第%2个十六分音符").arg(beat).arg(within + 1);
}

// Adds a zero count when the name is new. The reference holds only until the same list grows
// again.
SightRunSummary::Count &SightRunSummary::entry(std::vector<Count> &all, const QString &what)
{
    const auto it = std::find_if(all.begin(), all.end(), [&](const Count &c) { return c.what == what; });
    if (it != all.end())
        return *it;
    all.push_back({what, 0, 0});
    return all.back();
}

void SightRunSummary::add(const SightSession &line)
{
    ++lines_;
    // A line left before its end counts the notes decided so far, no more.
    for (int i = 0; i < int(line.notes().size()); ++i) {
        const SightNote &n = line.notes()[std::size_t(i)];
        if (!n.decided())
            continue;
        ++notes_;
        right_ += line.readRight(i) ? 1 : 0;
        onTime_ += n.right && n.timing == Timing::OnTime ? 1 : 0;
    }
    // The longest span wins; between equal spans, the one that covers more seconds.
    if (line.readAhead() > furthestReadAhead_ ||
        (line.readAhead() == furthestReadAhead_ && line.readAheadSeconds() > furthestReadAheadSeconds_)) {
        furthestReadAhead_ = line.readAhead();
        furthestReadAheadSeconds_ = line.readAheadSeconds();
    }
    for (int i = 0; i < int(line.notes().size()); ++i) {
        const SightNote &n = line.notes()[std::size_t(i)];
        if (!n.decided())
            continue;
        const SightEvent &e = line.line().events[std::size_t(n.event)];
        QStringList names; // a chord by all its notes
        for (int k : n.events)
            for (const StaffNote &h : line.line().events[std::size_t(k)].heads())
                names << h.name();
        const bool missed = !line.readRight(i);
        // Taking both addresses at once is sound because each entry() call can grow only its own
        // list.
        for (Count *c : {&entry(byNote_, names.join(u'+')),
                         &entry(byPlace_, PlaceInBar(line.line().time, line.line().inBar(e.start)))}) {
            ++c->played;
            c->missed += missed ? 1 : 0;
        }
    }
}

std::vector<SightRunSummary::Count> SightRunSummary::top(const std::vector<Count> &all, int count)
{
    std::vector<Count> missed;
    std::copy_if(all.begin(), all.end(), std::back_inserter(missed), [](const Count &c) { return c.missed > 0; });
    // The stable sort leaves equal counts in the order they were first met. A negative count gives
    // an empty list.
    std::stable_sort(missed.begin(), missed.end(), [](const Count &a, const Count &b) { return a.missed > b.missed; });
    if (int(missed.size()) > count)
        missed.resize(std::size_t(std::max(count, 0)));
    return missed;
}

std::vector<SightRunSummary::Count> SightRunSummary::mostMissedNotes(int count) const
{
    return top(byNote_, count);
}

std::vector<SightRunSummary::Count> SightRunSummary::mostMissedPlaces(int count) const
{
    return top(byPlace_, count);
}
