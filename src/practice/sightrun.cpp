// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/sightrun.h"

#include "notes/keys.h"
#include "practice/timesource.h"
#include "practice/twohandline.h"

#include <QStringList>

#include <algorithm>

GeneratedSightLines::GeneratedSightLines(RandomSource &random, const SightSettings &sight,
                                         const ReadingSettings &reading, Clef mainClef)
    : random_(random)
{
    set(sight, reading, mainClef);
}

void GeneratedSightLines::set(const SightSettings &sight, const ReadingSettings &reading, Clef mainClef)
{
    // Another option changed (提前读谱, a tempo): the clefs keep taking turns
    // where they were; another staff starts on its own clef.
    const Clef first = sight.clef.value_or(mainClef);
    if (!set_ || reading.staff != reading_.staff || first != firstClef_)
        nextClef_ = first;
    set_ = true;
    firstClef_ = first;
    sight_ = sight;
    reading_ = reading;
}

Question GeneratedSightLines::where() const
{
    Question q;
    q.grandStaff = reading_.staff == StaffChoice::Grand;
    q.clef = nextClef_;
    q.key = reading_.randomKey ? KeySignature() : reading_.key;
    return q;
}

std::optional<SightRunLine> GeneratedSightLines::next(SightMode)
{
    SightRunLine l;
    l.where = where();
    if (l.where.grandStaff) {
        // Two hands of eighths may not fit the staff (four bars under a key
        // of three signs or more): the left hand in quarters, else held.
        const LeftHand wanted = LeftHandFor(sight_.rhythm);
        for (LeftHand style : {LeftHand::BrokenEighths, LeftHand::BrokenQuarters, LeftHand::Held}) {
            if (style > wanted)
                continue;
            l.line =
                GenerateTwoHandLine(sight_, TwoHandRanges(reading_), l.where.key, sight_.hands, style, random_).line;
            if (style == LeftHand::Held ||
                LineFitsStaff(l.line, l.where, reading_.names != NameStyle::None, kLineWidth))
                break;
        }
    } else
        l.line = GenerateSightLine(sight_, RangeOnStaff(reading_, l.where.clef).range, l.where.key, random_);
    l.tempo = sight_.tempo;
    if (l.where.grandStaff) {
        // The hand not practised plays along on the piano.
        const int channel = kAccompanimentChannels[0];
        l.accompaniment = OtherHandNotes(l.line, channel);
        if (!l.accompaniment.empty())
            l.programs[channel] = 0;
    } else if (chords_) {
        const int channel = kAccompanimentChannels[1];
        l.accompaniment = HarmonyChords(l.line, channel);
        l.programs[channel] = 0;
    }
    if (reading_.staff == StaffChoice::Alternating)
        nextClef_ = nextClef_ == Clef::Treble ? Clef::Bass : Clef::Treble;
    return l;
}

QString SightLineText(const SightSession &line)
{
    const SightFigures f = line.figures();
    QString text;
    if (line.mode() == SightMode::Follow) {
        // Every note is one of these: 准, 早, 晚, 漏弹 or 错键.
        text = QStringLiteral("上一行：%1/%2 个音弹对（%3%），其中准 %4 个、早 %5 个、晚 %6 个；漏弹 %7 个，错键 %8 个")
                   .arg(f.right)
                   .arg(f.notes)
                   .arg(qRound(f.accuracy() * 100))
                   .arg(f.onTime)
                   .arg(f.early)
                   .arg(f.late)
                   .arg(f.missed)
                   .arg(f.wrongKeys);
        text += QStringLiteral("\n速度 每分钟 %1 拍，每分钟弹对 %2 个音")
                    .arg(line.tempo())
                    .arg(qRound(line.notesPerMinute()));
    } else {
        text = QStringLiteral("上一行：%1/%2 个音一次弹对（%3%），错键 %4 次")
                   .arg(f.right)
                   .arg(f.notes)
                   .arg(qRound(f.accuracy() * 100))
                   .arg(f.wrongKeys);
    }
    if (const int span = line.readAhead(); span > 0)
        text += QStringLiteral("\n提前读谱 %1 个音，约 %2 秒（职业演奏者约 4 个音、1 秒，业余约 2 个音）")
                    .arg(span)
                    .arg(line.readAheadSeconds(), 0, 'f', 1);
    return text;
}

QString SightRunText(const SightRunSummary &all, SightMode mode)
{
    if (all.notes() == 0)
        return QStringLiteral("这次还没有弹完一个音。");
    QString text = QStringLiteral("本次共 %1 行、%2 个音，弹对 %3 个（%4%）")
                       .arg(all.lines())
                       .arg(all.notes())
                       .arg(all.right())
                       .arg(qRound(100.0 * all.right() / all.notes()));
    if (mode == SightMode::Follow)
        text += QStringLiteral("，准 %1 个").arg(all.onTime());
    const auto list = [](const std::vector<SightRunSummary::Count> &counts) {
        QStringList parts;
        for (const auto &c : counts)
            parts << QStringLiteral("%1（错 %2/%3）").arg(c.what).arg(c.missed).arg(c.played);
        return parts.join(QStringLiteral("、"));
    };
    if (all.furthestReadAhead() > 0)
        text += QStringLiteral("，提前读谱最远 %1 个音（约 %2 秒）")
                    .arg(all.furthestReadAhead())
                    .arg(all.furthestReadAheadSeconds(), 0, 'f', 1);
    const auto notes = all.mostMissedNotes(3);
    if (notes.empty())
        return text + QStringLiteral("\n没有错过的音，很好！");
    text += QStringLiteral("\n最常错的音：") + list(notes);
    text += QStringLiteral("\n最常错的位置：") + list(all.mostMissedPlaces(3));
    return text;
}

int NextTempoShare(int percent, int onTime, int notes, const AccelerandoRule &rule)
{
    if (notes <= 0)
        return percent;
    // Counted in whole notes, so that 9 of 10 is 90 % exactly.
    if (onTime * 1.0 >= rule.raiseFrom * notes - 1e-9)
        percent += rule.step;
    else if (onTime * 1.0 < rule.lowerBelow * notes - 1e-9)
        percent -= rule.step;
    return std::clamp(percent, rule.lowest, rule.highest);
}

SightRun::SightRun(const TimeSource &clock, Metronome *metronome, SightAnswers *answers)
    : clock_(clock), metronome_(metronome), answers_(answers)
{
}

SightRun::~SightRun()
{
    if (running() || begun_)
        stop();
}

SightRun::Events SightRun::start(SightLineSource &source, const Options &options)
{
    if (running())
        stop();
    source_ = &source;
    options_ = options;
    summary_ = SightRunSummary();
    paused_ = false;
    passOnTime_ = passNotes_ = 0;
    source.rewind();
    if (answers_ && !begun_) {
        answers_->begin();
        begun_ = true;
    }
    return takeLine(false);
}

void SightRun::setSource(SightLineSource &source)
{
    source_ = &source;
    source.rewind();
}

SightRun::Events SightRun::nextLine()
{
    if (!running())
        return {};
    if (listening_) // "开始" while the line is played: the learner plays it now
        return stopListening();
    paused_ = false;
    return takeLine(false);
}

QString SightRun::stop()
{
    leaveLine();
    const QString text = SightRunText(summary_, options_.mode);
    endGrid();
    if (begun_ && answers_)
        answers_->end();
    begun_ = false;
    summary_ = SightRunSummary();
    line_.reset();
    paused_ = false;
    return text;
}

// A line left before its end: what was decided of it is written and counted.
void SightRun::leaveLine()
{
    if (!session_)
        return;
    silence(); // what sounds with the line ends with it
    listening_ = false;
    recordDecided();
    const auto &notes = session_->notes();
    if (std::any_of(notes.begin(), notes.end(), [](const SightNote &n) { return n.decided(); }))
        summary_.add(*session_);
    session_.reset();
}

SightRun::Events SightRun::takeLine(bool playedThrough)
{
    leaveLine();
    Events events;
    std::optional<SightRunLine> next = source_ ? source_->next(options_.mode) : std::nullopt;
    if (!next) {
        events.passageDone = true;
        events.summary = QStringLiteral("选定的小节弹完了。") + stop();
        return events;
    }
    line_ = std::move(next);
    session_ = std::make_unique<SightSession>(line_->line, options_.mode, line_->tempo, options_.readAhead);
    sources_.clear();
    recorded_ = 0;
    resumedAt_ = 0;
    lineShownUs_ = clock_.nowUs();
    listening_ = false;
    plan_ = AccompanimentPlan(options_.accompaniment ? line_->accompaniment : std::vector<AccompanimentNote>{},
                              line_->line.ticks());
    if (accompanist_ && !plan_.empty())
        for (const auto &[channel, program] : line_->programs)
            accompanist_->setProgram(channel, program);
    if (options_.mode == SightMode::Follow) {
        placeOnGrid(playedThrough);
        accompanyFrom(0);
    } else {
        endGrid();
        accompanyWait(0, waitTick(0));
    }
    events.newLine = true;
    return events;
}

std::int64_t SightRun::beatsOf(const SightSession &line) const
{
    const int beat = std::max(1, line.line().time.beatTicks());
    return (line.line().ticks() + beat - 1) / beat;
}

// The line's first beat on the running grid: a bar after the line before
// ends (none with "连续"), or, when a line is left, a bar after the next
// bar line of the beat now. A new tempo or time signature starts a grid of
// its own, a bar counted in.
void SightRun::placeOnGrid(bool playedThrough)
{
    const std::int64_t beatMs = session_->beatMs();
    const int bar = std::max(1, session_->line().time.countedBeats());
    if (grid_ && grid_->beatMs == beatMs && grid_->accentEvery == bar && grid_->firstClickUs) {
        std::int64_t from = lineEndBeat_;
        if (!playedThrough) {
            const std::int64_t us = clock_.nowUs() - *grid_->firstClickUs;
            const std::int64_t beatUs = beatMs * 1000;
            from = us <= 0 ? 0 : (us + beatUs - 1) / beatUs;
        }
        std::int64_t start = (from + bar - 1) / bar * bar;
        if (!playedThrough || !options_.straightOn)
            start += bar;
        lineStartBeat_ = start;
    } else {
        startGrid(bar);
    }
    lineEndBeat_ = lineStartBeat_ + beatsOf(*session_);
}

void SightRun::startGrid(std::int64_t lineStartBeat)
{
    endGrid();
    Grid g;
    g.beatMs = session_->beatMs();
    g.accentEvery = std::max(1, session_->line().time.countedBeats());
    g.heard = metronome_ && metronome_->start({double(g.beatMs), kGridBeats, g.accentEvery, kLeadMs, options_.clicks});
    if (!g.heard) // no sound output: the beat is kept, not heard
        g.firstClickUs = clock_.nowUs() + std::int64_t(kLeadMs) * 1000;
    grid_ = g;
    lineStartBeat_ = lineStartBeat;
}

void SightRun::silence()
{
    onsetsOnGrid_.clear();
    if (accompanist_)
        accompanist_->silence();
}

void SightRun::endGrid()
{
    onsetsOnGrid_.clear(); // never to sound
    if (grid_ && metronome_)
        metronome_->stop();
    grid_.reset();
}

// 跟拍模式: the accompaniment from `fromTick` of the line on, on the grid.
void SightRun::accompanyFrom(double fromTick)
{
    if (!accompanist_ || !session_ || plan_.empty() || !grid_)
        return;
    const double beatTicks = std::max(1, session_->line().time.beatTicks());
    playOnGrid(plan_.onGrid(fromTick, double(lineStartBeat_), beatTicks, options_.accompanimentPercent));
}

void SightRun::playOnGrid(std::vector<TimedMessage> messages)
{
    if (onsets_)
        for (const TimedMessage &m : messages)
            if (m.message.kind() == 0x90)
                onsetsOnGrid_.push_back({m.at, m.message.data1});
    accompanist_->playOnGrid(std::move(messages));
    tellOnsets();
}

// The notes placed on the grid, once its first click's time is known.
void SightRun::tellOnsets()
{
    if (!onsets_ || onsetsOnGrid_.empty() || !grid_ || !grid_->firstClickUs)
        return;
    for (const auto &[beat, midi] : onsetsOnGrid_)
        onsets_(midi, *grid_->firstClickUs + std::llround(beat * double(grid_->beatMs) * 1000));
    onsetsOnGrid_.clear();
}

// 等待模式: the accompaniment from one wait to the next, from now on (after
// what is left of the line before, which still sounds).
void SightRun::accompanyWait(double fromTick, double untilTick, bool strikeHeld)
{
    if (!accompanist_ || !session_ || plan_.empty())
        return;
    const double beatTicks = std::max(1, session_->line().time.beatTicks());
    const double msPerTick = double(session_->beatMs()) / beatTicks;
    std::vector<TimedMessage> messages =
        plan_.segment(fromTick, untilTick, msPerTick, options_.accompanimentPercent, strikeHeld);
    const std::int64_t now = clock_.nowUs();
    const double delayMs = fromTick <= 0 && waitTailEndsUs_ > now ? (waitTailEndsUs_ - now) / 1000.0 : 0.0;
    for (TimedMessage &m : messages)
        m.at += delayMs;
    if (untilTick >= session_->line().ticks())
        waitTailEndsUs_ = now + std::int64_t((delayMs + (untilTick - fromTick) * msPerTick) * 1000);
    if (onsets_)
        for (const TimedMessage &m : messages)
            if (m.message.kind() == 0x90)
                onsets_(m.message.data1, now + std::llround(m.at * 1000));
    if (!messages.empty())
        accompanist_->playNow(std::move(messages));
}

// Where the line waits for note `note` (the line's end past the last).
double SightRun::waitTick(int note) const
{
    const auto &notes = session_->notes();
    if (note < 0 || note >= int(notes.size()))
        return session_->line().ticks();
    return session_->line().events[std::size_t(notes[std::size_t(note)].event)].soundStart();
}

std::int64_t SightRun::msOnLine(std::int64_t us) const
{
    return us >= 0 ? (us + 500) / 1000 : -((-us + 500) / 1000);
}

std::optional<std::int64_t> SightRun::lineStartUs() const
{
    if (!session_ || !grid_ || !grid_->firstClickUs)
        return std::nullopt;
    return *grid_->firstClickUs + lineStartBeat_ * grid_->beatMs * 1000;
}

std::optional<std::int64_t> SightRun::lineNowMs() const
{
    const std::optional<std::int64_t> start = lineStartUs();
    if (!start)
        return std::nullopt;
    return msOnLine(clock_.nowUs() - *start);
}

std::optional<int> SightRun::silentCountIn() const
{
    if (!session_ || options_.mode != SightMode::Follow || !grid_ || grid_->heard)
        return std::nullopt;
    const std::optional<std::int64_t> now = lineNowMs();
    if (!now || *now >= 0)
        return std::nullopt;
    const std::int64_t beatMs = std::max<std::int64_t>(1, grid_->beatMs);
    const std::int64_t left = (-*now + beatMs - 1) / beatMs; // beats before the line
    if (left > grid_->accentEvery)
        return std::nullopt;
    return int(grid_->accentEvery - left + 1);
}

SightRun::Events SightRun::press(int midi, std::int64_t atUs, AnswerSource source)
{
    if (!session_ || session_->finished())
        return {};
    if (listening_) // a key stops "听一遍"; the learner plays from the start
        return stopListening();
    if (session_->mode() == SightMode::Follow) {
        const std::optional<std::int64_t> start = lineStartUs();
        if (paused_ || !start)
            return {}; // the count-in has not begun yet
        const std::int64_t atMs = msOnLine((atUs > 0 ? atUs : clock_.nowUs()) - *start);
        session_->advanceTo(atMs);
        const int note = session_->cursor();
        const SightSession::Outcome outcome = session_->press(midi, atMs);
        if (outcome != SightSession::Outcome::Ignored)
            sources_[note] = source;
        recordDecided();
        Events events; // the line ends on its last beat (tick)
        if (outcome == SightSession::Outcome::Wrong)
            events.wrongKey = SightWrongKeyText(*session_, session_->notes()[std::size_t(note)].wrong.back());
        return events;
    }
    if (paused_)
        resume();
    const int note = session_->cursor();
    sources_[note] = source;
    const SightSession::Outcome outcome = session_->press(midi, (clock_.nowUs() - lineShownUs_) / 1000);
    // The right key: the accompaniment goes on to the next note waited on.
    if (session_->finished())
        accompanyWait(waitTick(note), session_->line().ticks());
    else if (session_->cursor() != note)
        accompanyWait(waitTick(note), waitTick(session_->cursor()));
    recordDecided();
    if (outcome == SightSession::Outcome::Wrong) {
        Events events;
        events.wrongKey = SightWrongKeyText(*session_, session_->notes()[std::size_t(note)].wrong.back());
        return events;
    }
    return session_->finished() ? lineDone() : Events{};
}

SightRun::Events SightRun::tick()
{
    if (!session_ || (session_->mode() != SightMode::Follow && !listening_) || paused_)
        return {};
    if (grid_ && !grid_->firstClickUs && metronome_)
        grid_->firstClickUs = metronome_->firstClickHeardUs();
    tellOnsets();
    const std::optional<std::int64_t> now = lineNowMs();
    if (!now)
        return {};
    if (listening_) // nothing is judged while the line is played to the learner
        return *now >= session_->lineMs() ? stopListening() : Events{};
    // A key that arrived in time may still wait behind work the window was
    // busy with; a note counts as missed only once that much more has passed.
    session_->advanceTo(*now - kLateKeyGraceMs);
    recordDecided();
    // The line ends with its last beat, after its last note was decided.
    // With "连续" the next line's first notes fall on that very beat: it is
    // taken a little before, so what plays along with them is handed over
    // before the sound output has rendered past their frames (taken on the
    // beat, the first of them came 5.3 ms late, 7.9 ms under two busy loops).
    const std::int64_t ahead = options_.straightOn ? kStraightOnAheadMs : 0;
    if (session_->finished() && *now >= session_->lineMs() - ahead)
        return lineDone();
    return {};
}

// The line's figures stay in view while the next line takes its place.
SightRun::Events SightRun::lineDone()
{
    ++linesPlayed_;
    recordDecided();
    summary_.add(*session_);
    QString text = SightLineText(*session_);
    std::optional<int> readAhead;
    const int span = session_->readAhead();
    if (options_.adaptReadAhead) {
        const int next = NextReadAhead(span, session_->figures().accuracy());
        if (next != span) {
            options_.readAhead = next;
            readAhead = next;
            text += next > span ? QStringLiteral("，下一行多遮一个") : QStringLiteral("，下一行少遮一个");
        }
    }
    std::optional<int> tempoNow;
    if (options_.mode == SightMode::Follow) {
        const SightFigures f = session_->figures();
        passOnTime_ += f.onTime;
        passNotes_ += f.notes;
        if (options_.accelerando && source_ && source_->lastOfPass() && line_) {
            // The line's tempo is the source's share of the score's.
            const int before = source_->tempoPercent();
            const int after = NextTempoShare(before, passOnTime_, passNotes_, options_.accelerandoRule);
            text += QStringLiteral("\n渐快：这一遍准 %1%，下一遍速度 %2%（每分钟 %3 拍）")
                        .arg(qRound(100.0 * passOnTime_ / std::max(1, passNotes_)))
                        .arg(after)
                        .arg(qRound(double(line_->tempo) * after / std::max(1, before)));
            source_->setTempoPercent(after);
            tempoNow = after;
        }
        if (source_ && source_->lastOfPass())
            passOnTime_ = passNotes_ = 0;
    }
    if (source_)
        source_->linePlayed();
    session_.reset(); // counted already
    Events events = takeLine(true);
    events.tempoPercentNow = tempoNow;
    events.lineDone = true;
    events.lineText = text;
    events.readAheadNow = readAhead;
    return events;
}

// Every note of the line decided so far goes to the learning history, once,
// in order, as soon as it is decided.
void SightRun::recordDecided()
{
    if (!session_ || !answers_ || !begun_ || !line_)
        return;
    const auto &notes = session_->notes();
    for (int i = recorded_; i < int(notes.size()); ++i) {
        if (!SightNoteDecided(*session_, i))
            break;
        std::optional<SightPlace> place;
        if (!line_->piece.isEmpty() || !line_->bars.empty()) {
            place = SightPlace{line_->piece, QString()};
            if (!line_->bars.empty()) {
                const int start = session_->line().events[std::size_t(notes[std::size_t(i)].event)].start;
                const auto &barLines = session_->line().barLines;
                const auto within = std::count_if(barLines.begin(), barLines.end(), [&](int b) { return b <= start; });
                place->bar = line_->bars[std::size_t(std::min<std::ptrdiff_t>(within, line_->bars.size() - 1))];
            }
        }
        const auto source = sources_.find(i);
        answers_->record(SightNoteAnswer(*session_, i, line_->where,
                                         source != sources_.end() ? source->second : AnswerSource::Mouse, place));
        recorded_ = i + 1;
    }
}

void SightRun::setReadAhead(int span)
{
    options_.readAhead = span;
    if (session_)
        session_->setReadAhead(span);
}

void SightRun::pause()
{
    if (!session_ || paused_)
        return;
    if (listening_)
        stopListening();
    silence();
    paused_ = true;
    pausedAtUs_ = clock_.nowUs();
    if (session_->mode() == SightMode::Follow)
        endGrid();
}

void SightRun::resume()
{
    if (!paused_)
        return;
    paused_ = false;
    if (!session_)
        return;
    if (session_->mode() == SightMode::Wait) {
        // The time away is not the learner's: answer times run from now.
        lineShownUs_ += clock_.nowUs() - pausedAtUs_;
        waitTailEndsUs_ = 0;
        const double at = waitTick(session_->cursor());
        accompanyWait(at, at, true); // what was held at the wait sounds again
        return;
    }
    // A bar counted in, then the line again from the start of the bar the
    // cursor waits in (a line played to its last note ends on resuming).
    const int bar = std::max(1, session_->line().time.countedBeats());
    const int beatTicks = std::max(1, session_->line().time.beatTicks());
    int fromTick = session_->line().ticks();
    resumedAt_ = session_->cursor();
    if (!session_->finished()) {
        const SightNote &n = session_->notes()[std::size_t(session_->cursor())];
        const int at = session_->line().events[std::size_t(n.event)].start;
        fromTick = std::max(0, at - session_->line().inBar(at));
    }
    startGrid(bar - fromTick / beatTicks);
    lineEndBeat_ = lineStartBeat_ + beatsOf(*session_);
    accompanyFrom(fromTick);
}

void SightRun::setAccompaniment(bool on, int percent)
{
    options_.accompaniment = on;
    options_.accompanimentPercent = std::clamp(percent, 0, 100);
}

bool SightRun::listen()
{
    if (!session_ || !accompanist_ || listening_ || session_->notes().empty())
        return false;
    if (paused_)
        resume();
    silence();
    // On a grid of its own, a bar counted in, the learner's part as loud as
    // their own keys and the rest at the accompaniment's volume.
    const SightLine &line = session_->line();
    const int bar = std::max(1, line.time.countedBeats());
    const double beatTicks = std::max(1, line.time.beatTicks());
    startGrid(bar);
    lineEndBeat_ = lineStartBeat_ + beatsOf(*session_);
    listening_ = true;
    accompanist_->setProgram(line_->ownChannel, line_->ownProgram);
    std::vector<TimedMessage> messages =
        AccompanimentPlan(LineNotes(line, line_->ownChannel), line.ticks()).onGrid(0, double(bar), beatTicks, 100);
    if (options_.accompaniment) {
        const auto rest = plan_.onGrid(0, double(bar), beatTicks, options_.accompanimentPercent);
        messages.insert(messages.end(), rest.begin(), rest.end());
    }
    playOnGrid(std::move(messages));
    return true;
}

// "听一遍" is over (played through, a key, "开始"): the learner plays the
// line, 跟拍模式 after a bar counted in.
SightRun::Events SightRun::stopListening()
{
    if (!listening_)
        return {};
    listening_ = false;
    silence();
    Events events;
    events.listened = true;
    if (!session_)
        return events;
    lineShownUs_ = clock_.nowUs();
    waitTailEndsUs_ = 0;
    if (session_->mode() == SightMode::Follow) {
        placeOnGrid(false);
        accompanyFrom(0);
    } else {
        endGrid();
        accompanyWait(0, waitTick(0));
    }
    return events;
}

std::optional<int> SightRun::cursorEvent() const
{
    if (!session_ || session_->finished())
        return std::nullopt;
    const auto &notes = session_->notes();
    if (listening_) { // on the note sounding now
        const std::optional<std::int64_t> now = lineNowMs();
        int at = 0;
        for (int i = 0; i < int(notes.size()); ++i)
            if (now && notes[std::size_t(i)].dueMs <= *now)
                at = i;
        return notes[std::size_t(at)].event;
    }
    if (session_->mode() == SightMode::Wait)
        return notes[std::size_t(session_->cursor())].event;
    // The cursor keeps the beat: on the note due now, the first during the
    // count-in (after a pause, the one the line is taken up from).
    const std::optional<std::int64_t> now = lineNowMs();
    int at = resumedAt_;
    for (int i = at; i < int(notes.size()); ++i)
        if (now && notes[std::size_t(i)].dueMs <= *now)
            at = i;
    return notes[std::size_t(at)].event;
}

// Red: the note of a chord each wrong key was taken for, and every note of
// a chord decided wrong or missed whose key never came; the hand that played
// its note right keeps it black.
std::set<int> SightRun::wrongEvents() const
{
    std::set<int> wrong;
    if (!session_)
        return wrong;
    const SightLine &line = session_->line();
    for (const SightNote &n : session_->notes()) {
        for (const SightWrongKey &w : n.wrong)
            wrong.insert(w.event);
        if (!n.decided() || n.right)
            continue;
        for (int k : n.events)
            for (const StaffNote &h : line.events[std::size_t(k)].heads())
                if (std::find(n.playedKeys.begin(), n.playedKeys.end(), h.midi()) == n.playedKeys.end())
                    wrong.insert(k);
    }
    return wrong;
}

QString SightWrongKeyText(const SightSession &line, const SightWrongKey &wrong)
{
    QString asked = KeyNameOfMidi(wrong.asked);
    for (const StaffNote &h : line.line().events[std::size_t(wrong.event)].heads())
        if (h.midi() == wrong.asked)
            asked = h.name();
    return QStringLiteral("按了 %1，红色的音是 %2").arg(KeyNameOfMidi(wrong.midi), asked);
}

std::set<int> SightRun::hiddenEvents(bool hidePlayed) const
{
    std::set<int> hidden;
    if (session_)
        for (int i = 0; i < int(session_->notes().size()); ++i)
            if (session_->hidden(i, hidePlayed))
                hidden.insert(session_->notes()[std::size_t(i)].event);
    return hidden;
}
