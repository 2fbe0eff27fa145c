// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/mastery.h"

#include "practice/settingsstore.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <set>

// The switch has no default, so a compiler can warn when a new level is left out; a value outside
// the enum gives a null string. EncodeMastery does not store the level, so these labels can change
// without touching saved data.
QString MasteryLevelName(MasteryLevel level)
{
    switch (level) {
    case MasteryLevel::New:
        return QStringLiteral("新");
    case MasteryLevel::Learning:
        return QStringLiteral("学习中");
    case MasteryLevel::Mastered:
        return QStringLiteral("掌握");
    case MasteryLevel::Weak:
        return QStringLiteral("薄弱");
    }
    return {};
}

double NoteMastery::share() const
{
    // An empty window would divide zero by zero. The 0.0 does not make an unanswered note weak,
    // because level() tests for emptiness first.
    if (recent.empty())
        return 0.0;
    const auto right = std::count_if(recent.begin(), recent.end(), [](const MasteryAnswer &a) { return a.right; });
    return double(right) / double(recent.size());
}

std::int64_t NoteMastery::medianMs() const
{
    if (recent.empty())
        return 0;
    // The times are copied because nth_element reorders its input, while `recent` has to stay in
    // the order of answering. Wrong answers' times count too.
    std::vector<std::int64_t> times;
    times.reserve(recent.size());
    for (const MasteryAnswer &a : recent)
        times.push_back(a.responseMs);
    // With an even count this is the upper of the two middle values: of 800, 1200, 2000 and 3000
    // ms, index 4 / 2 = 2 gives 2000.
    const auto middle = times.begin() + std::ptrdiff_t(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    return *middle;
}

bool NoteMastery::figuresMastered() const
{
    // The window must be full first, so a few quick right answers on a new note are not enough.
    // This judges only the current window; add() counts the days on which it holds.
    return int(recent.size()) >= MasteryRule::kWindow && share() >= MasteryRule::kMasteredShare &&
           medianMs() <= MasteryRule::kMasteredMedianMs;
}

MasteryLevel NoteMastery::level() const
{
    if (recent.empty())
        return MasteryLevel::New;
    // The stored flag comes before the figures, so a mastered note stays mastered when slow
    // answers raise its median. Only a wrong answer, in add(), takes the flag away.
    if (mastered)
        return MasteryLevel::Mastered;
    // Either figure alone is enough to make a note weak, and the window need not be full.
    if (share() < MasteryRule::kWeakShare || medianMs() > MasteryRule::kWeakMedianMs)
        return MasteryLevel::Weak;
    return MasteryLevel::Learning;
}

// Answers are expected in the order they were given: the window, lastDay and the count of days all
// take the newest call as the latest answer. A mastered note only moves along its review schedule
// here, any other note only towards mastery.
void NoteMastery::add(const MasteryAnswer &answer)
{
    recent.push_back(answer);
    // One answer is added per call, so dropping one from the front keeps the window at its size
    // and leaves the latest answer at the back, where NameOpacity looks for it.
    if (int(recent.size()) > MasteryRule::kWindow)
        recent.erase(recent.begin());
    // This has to run before the count goes up, or the first day would never be recorded.
    // BuildDailyPlan uses it to tell how many notes were begun today.
    if (answers == 0)
        firstDay = answer.day;
    ++answers;
    lastDay = answer.day;

    if (mastered) {
        if (!answer.right) {
            // Back to learning: mastery has to be shown again on two days.
            mastered = false;
            metDays = 0;
            // Clearing this lets the current day count again if the figures recover before it
            // ends; otherwise the comparison with lastMetDay below would skip it.
            lastMetDay = 0;
            reviewStep = 0;
            dueDay = 0;
        } else if (answer.day >= dueDay) {
            if (answer.responseMs <= MasteryRule::kMasteredMedianMs) {
                // The next interval runs from the day of the answer, not from the day it was due:
                // a review due on day 100 and answered on day 103 is next due at 103 plus the new
                // step's days. At the last step the index stays put, so that interval repeats.
                // Right answers before the due day leave the schedule alone.
                reviewStep = std::min(reviewStep + 1, MasteryRule::kReviewSteps - 1);
                dueDay = answer.day + MasteryRule::kReviewDays[reviewStep];
            } else {
                dueDay = answer.day + 1; // right but slow: the same step again tomorrow
            }
        }
        return;
    }

    // One answer that leaves the figures short wipes out the days gathered so far. The days that
    // count need not be adjacent: days 10 and 14 make two if no answer between them failed the
    // test.
    if (!figuresMastered()) {
        metDays = 0;
        lastMetDay = 0;
        return;
    }
    // Further answers on a day already counted do not add to metDays.
    if (answer.day != lastMetDay) {
        ++metDays;
        lastMetDay = answer.day;
    }
    if (metDays >= MasteryRule::kMasteredDays) {
        mastered = true;
        reviewStep = 0;
        dueDay = answer.day + MasteryRule::kReviewDays[0];
    }
}

// "answers metDays lastMetDay mastered reviewStep dueDay lastDay firstDay|r,ms,day;r,ms,day;..."
QString EncodeMastery(const NoteMastery &m)
{
    // DecodeMastery reads these eight fields by position, so a change of order must be made in
    // both. A note first answered on day 18 and missed on day 20 could read "2 0 0 0 0 0 20
    // 18|1,900,18;0,2400,20".
    QString text = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8|")
                       .arg(m.answers)
                       .arg(m.metDays)
                       .arg(m.lastMetDay)
                       .arg(int(m.mastered))
                       .arg(m.reviewStep)
                       .arg(m.dueDay)
                       .arg(m.lastDay)
                       .arg(m.firstDay);
    for (std::size_t i = 0; i < m.recent.size(); ++i) {
        const MasteryAnswer &a = m.recent[i];
        // The separator goes before every item but the first; a trailing one would give
        // DecodeMastery an empty item, and it would refuse the whole text.
        if (i)
            text += QLatin1Char(';');
        text += QStringLiteral("%1,%2,%3").arg(int(a.right)).arg(a.responseMs).arg(a.day);
    }
    return text;
}

// The record is built in a local and moved to `out` only at the end, so on false the caller's
// object is unchanged.
bool DecodeMastery(const QString &text, NoteMastery &out)
{
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return false;
    const QStringList head = text.left(bar).split(QLatin1Char(' '));
    constexpr int kFields = 8;
    if (head.size() != kFields)
        return false;
    int v[kFields];
    for (int i = 0; i < kFields; ++i) {
        bool ok = false;
        v[i] = head[i].toInt(&ok);
        if (!ok || v[i] < 0)
            return false;
    }
    // add() uses the review step to index kReviewDays, so a step past the table must not get in.
    if (v[3] > 1 || v[4] >= MasteryRule::kReviewSteps)
        return false;
    NoteMastery m;
    m.answers = v[0];
    m.metDays = v[1];
    m.lastMetDay = v[2];
    m.mastered = v[3] == 1;
    m.reviewStep = v[4];
    m.dueDay = v[5];
    m.lastDay = v[6];
    m.firstDay = v[7];
    const QString tail = text.mid(bar + 1);
    // No text after the bar is valid and means an empty window. It is tested apart because
    // splitting an empty string gives one empty item, which would fail the three-field check.
    if (!tail.isEmpty()) {
        const QStringList items = tail.split(QLatin1Char(';'));
        // add() drops only one answer per call, so a longer window loaded here would never shrink
        // to size.
        if (items.size() > MasteryRule::kWindow)
            return false;
        for (const QString &item : items) {
            const QStringList f = item.split(QLatin1Char(','));
            bool ok1 = false, ok2 = false, ok3 = false;
            if (f.size() != 3)
                return false;
            const int right = f[0].toInt(&ok1);
            const qint64 ms = f[1].toLongLong(&ok2);
            const int day = f[2].toInt(&ok3);
            if (!ok1 || !ok2 || !ok3 || right < 0 || right > 1 || ms < 0)
                return false;
            m.recent.push_back({right == 1, ms, day});
        }
    }
    out = std::move(m);
    return true;
}

std::vector<WrittenNote> PlanCandidates(const ExerciseSettings &settings)
{
    // Steps are listed upwards for each clef, treble before bass where both are used.
    // BuildDailyPlan keeps the first of two equally near notes, so this order settles its ties.
    std::vector<WrittenNote> out;
    const ReadingSettings &reading = settings.reading;
    auto naturals = [&](Clef clef, const NoteRange &range, auto keep) {
        for (int step = range.lowest; step <= range.highest; ++step)
            if (keep(StaffNote{step, 0}))
                out.push_back({clef, StaffNote{step, 0}});
    };
    const auto all = [](const StaffNote &) { return true; };
    switch (reading.staff) {
    case StaffChoice::MainWindowClef:
        naturals(settings.clef, RangeOnStaff(reading, settings.clef).range, all);
        break;
    case StaffChoice::Alternating:
        naturals(Clef::Treble, RangeOnStaff(reading, Clef::Treble).range, all);
        naturals(Clef::Bass, RangeOnStaff(reading, Clef::Bass).range, all);
        break;
    case StaffChoice::Grand: {
        // The same range is walked once for each staff, and GrandStaffClef decides which staff
        // keeps a step, so no step is listed on both.
        const NoteRange range = RangeOnGrandStaff(reading);
        naturals(Clef::Treble, range, [](const StaffNote &n) { return GrandStaffClef(n, true) == Clef::Treble; });
        naturals(Clef::Bass, range, [](const StaffNote &n) { return GrandStaffClef(n, true) == Clef::Bass; });
        break;
    }
    }
    return out;
}

std::vector<WrittenNote> DailyPlan::notes() const
{
    std::vector<WrittenNote> all = due;
    all.insert(all.end(), learning.begin(), learning.end());
    all.insert(all.end(), fresh.begin(), fresh.end());
    return all;
}

namespace
{

// The middle line of each staff: B4 on the treble staff, D3 on the bass staff.
int MiddleStep(Clef clef)
{
    // Steps count lines and spaces alike, so the third line is four above the first: E4, F4, G4,
    // A4, B4.
    return BottomLineStep(clef) + 4;
}

} // namespace

DailyPlan BuildDailyPlan(const MasteryMap &mastery, const std::vector<WrittenNote> &candidates, int today)
{
    DailyPlan plan;
    // All three lists share the one limit. The size is worked out anew at each call, so it follows
    // every note just added.
    auto room = [&] { return DailyPlan::kPlanSize - int(plan.notes().size()); };

    // Due reviews: every mastered note answered at all, wherever it stands.
    std::vector<std::pair<WrittenNote, const NoteMastery *>> due;
    std::vector<std::pair<WrittenNote, const NoteMastery *>> learning;
    // A note goes into at most one list. Mastered notes not yet due go into neither. The pointers
    // refer to entries of `mastery`, which does not change during the call.
    for (const auto &[note, m] : mastery) {
        if (m.dueOn(today))
            due.emplace_back(note, &m);
        else if (!m.mastered && !m.recent.empty())
            learning.emplace_back(note, &m);
    }
    std::stable_sort(due.begin(), due.end(), [](const auto &a, const auto &b) {
        return a.second->dueDay < b.second->dueDay; // the longest overdue first
    });
    // Due notes may fill the whole plan, leaving no room for notes being learnt or new ones; those
    // that do not fit are left out.
    for (const auto &[note, m] : due)
        if (room() > 0)
            plan.due.push_back(note);

    // Notes being learnt, weak ones first, then by share right, then by time.
    std::stable_sort(learning.begin(), learning.end(), [](const auto &a, const auto &b) {
        const bool weakA = a.second->level() == MasteryLevel::Weak;
        const bool weakB = b.second->level() == MasteryLevel::Weak;
        if (weakA != weakB)
            return weakA;
        if (a.second->share() != b.second->share())
            return a.second->share() < b.second->share();
        // At equal shares the slower note comes first: 2500 ms before 1800 ms.
        return a.second->medianMs() > b.second->medianMs();
    });
    // Keep room for the new notes, so something new comes every day.
    for (const auto &[note, m] : learning)
        if (room() > DailyPlan::kNewNotes)
            plan.learning.push_back(note);

    // New notes grow outward from what is known: each next to a note already
    // answered or chosen just before it, nearest to the middle line first; a
    // staff not begun opens with its note nearest to its middle line.
    auto answered = [&](const WrittenNote &n) {
        // This asks about the exact spelling, whereas `known` below holds only the clef and step.
        // An answered F sharp thus makes E and G reachable, while F natural still counts as
        // unanswered.
        const auto it = mastery.find(n);
        return it != mastery.end() && !it->second.recent.empty();
    };
    auto distance = [](const WrittenNote &n) { return std::abs(n.note.step - MiddleStep(n.clef)); };
    std::set<std::pair<Clef, int>> known; // lines and spaces with any spelling answered
    std::set<Clef> begun;
    for (const auto &[note, m] : mastery)
        if (!m.recent.empty()) {
            known.insert({note.clef, note.note.step});
            begun.insert(note.clef);
        }
    // Looking up a clef here inserts a null pointer, which is why the first candidate of a staff
    // is accepted without a comparison. The pointers lead into `candidates`, so the loop below can
    // recognise an opening note by its address.
    std::map<Clef, const WrittenNote *> opening; // per staff not begun
    for (const WrittenNote &c : candidates)
        if (!begun.count(c.clef) && (!opening[c.clef] || distance(c) < distance(*opening[c.clef])))
            opening[c.clef] = &c;
    auto chosen = [&](const WrittenNote &n) {
        return std::find(plan.fresh.begin(), plan.fresh.end(), n) != plan.fresh.end();
    };
    // Notes begun earlier today use up the daily allowance, so building the plan again on the same
    // day does not hand out a second set. If more were begun than allowed, the limit turns
    // negative and the loop does not run.
    const int newToday = int(std::count_if(mastery.begin(), mastery.end(), [today](const auto &entry) {
        return !entry.second.recent.empty() && entry.second.firstDay == today;
    }));
    // Each turn takes one note and marks its step as known, so the next can grow from it. With
    // nothing answered and treble candidates E4 to F5, the first is B4 at distance 0, then A4,
    // which precedes C5 at the same distance 1, then C5, as far as the limits allow.
    while (int(plan.fresh.size()) < DailyPlan::kNewNotes - newToday && room() > 0) {
        const WrittenNote *best = nullptr;
        for (const WrittenNote &c : candidates) {
            if (answered(c) || chosen(c))
                continue;
            const bool reachable = known.count({c.clef, c.note.step - 1}) || known.count({c.clef, c.note.step + 1});
            const bool opens = !begun.count(c.clef) && opening[c.clef] == &c;
            if ((reachable || opens) && (!best || distance(c) < distance(*best)))
                best = &c;
        }
        // Nothing is left that is unanswered and next to a known step, so the day gets fewer new
        // notes.
        if (!best)
            break;
        plan.fresh.push_back(*best);
        known.insert({best->clef, best->note.step});
        begun.insert(best->clef);
    }
    return plan;
}

std::map<int, KeyMastery> KeysByMastery(const MasteryMap &mastery, Clef clef, int today)
{
    // From the least known up: a key shows the weakest of its spellings.
    const auto rank = [](MasteryLevel level) {
        // A lower rank is a weaker level. New ranks above Mastered, so it could never replace
        // another level.
        switch (level) {
        case MasteryLevel::Weak:
            return 0;
        case MasteryLevel::Learning:
            return 1;
        case MasteryLevel::Mastered:
            return 2;
        case MasteryLevel::New:
            break;
        }
        return 3;
    };
    std::map<int, KeyMastery> keys;
    for (const auto &[note, m] : mastery) {
        if (note.clef != clef || m.recent.empty())
            continue;
        // Spellings that sound the same share a key: F sharp 4 and G flat 4 are both MIDI 66, so
        // if one is mastered and the other weak, the key shows weak. One due spelling is enough to
        // mark the key due.
        const auto [it, added] = keys.try_emplace(note.note.midi(), KeyMastery{m.level(), false});
        if (!added && rank(m.level()) < rank(it->second.level))
            it->second.level = m.level();
        it->second.due = it->second.due || m.dueOn(today);
    }
    return keys;
}

double DailyGoal::progress(std::int64_t practiceMs, int answers) const
{
    // A goal of nothing counts as met, which also avoids dividing by zero. Otherwise 450000 ms
    // towards 15 minutes is 7.5 / 15 = 0.5.
    if (amount <= 0)
        return 1.0;
    const double done = kind == Kind::Minutes ? double(practiceMs) / 60000.0 : double(answers);
    return std::clamp(done / amount, 0.0, 1.0);
}

QString DailyGoal::text() const
{
    return kind == Kind::Minutes ? QStringLiteral("%1 分钟").arg(amount) : QStringLiteral("%1 题").arg(amount);
}

namespace
{
const QString kGoalKindKey = QStringLiteral("daily/goalKind");
const QString kGoalAmountKey = QStringLiteral("daily/goalAmount");
constexpr int kMostMinutes = 240;
constexpr int kMostAnswers = 2000;
} // namespace

DailyGoal LoadDailyGoal(const SettingsStore &store)
{
    DailyGoal goal;
    const QString kind = store.value(kGoalKindKey);
    if (kind == QLatin1String("answers"))
        goal = {DailyGoal::Kind::Answers, DailyGoal::kDefaultAnswers};
    bool ok = false;
    const int amount = store.value(kGoalAmountKey).toInt(&ok);
    const int most = goal.kind == DailyGoal::Kind::Minutes ? kMostMinutes : kMostAnswers;
    // The limit depends on the kind, so the kind has to be read first: 500 is accepted as answers
    // but not as minutes. A missing, unreadable or out-of-range amount leaves the kind's default.
    if (ok && amount >= 1 && amount <= most)
        goal.amount = amount;
    return goal;
}

void SaveDailyGoal(SettingsStore &store, const DailyGoal &goal)
{
    store.setValue(kGoalKindKey,
                   goal.kind == DailyGoal::Kind::Minutes ? QStringLiteral("minutes") : QStringLiteral("answers"));
    store.setValue(kGoalAmountKey, QString::number(goal.amount));
}

int PracticeStreak(const std::vector<int> &days, int today)
{
    const std::set<int> practised(days.begin(), days.end());
    // A day without practice so far does not break the streak: with days 5, 6 and 7 practised, day
    // 8 still gives 3, and day 9 gives 0.
    int day = practised.count(today) ? today : today - 1;
    int streak = 0;
    while (practised.count(day)) {
        ++streak;
        --day;
    }
    return streak;
}

int LongestStreak(const std::vector<int> &days)
{
    // The set sorts the days and drops repeats; a repeated day would otherwise restart the run at
    // 1. Days 1, 2, 3, 7 and 8 give 3.
    const std::set<int> practised(days.begin(), days.end());
    int longest = 0;
    int run = 0;
    int previous = 0;
    for (int day : practised) {
        run = run > 0 && day == previous + 1 ? run + 1 : 1;
        longest = std::max(longest, run);
        previous = day;
    }
    return longest;
}

namespace
{

ExerciseSettings FluencySettings(Clef clef, std::vector<NoteRange> within,
                                 StaffChoice staff = StaffChoice::MainWindowClef, bool randomKey = false)
{
    ExerciseSettings s;
    s.clef = clef;
    s.chords = false;
    s.halfTones = false;
    s.testSeconds = kFluencySeconds;
    s.reading.range = RangePreset::Custom;
    // `within` must hold at least one range, lowest first, because the custom range stretches from
    // the first one's bottom to the last one's top. For A3 to C4 with G5 to C6 that is A3 to C6,
    // and `within` keeps the gap out. This must be read before the vector is moved away below.
    s.reading.custom = NoteRange{within.front().lowest, within.back().highest};
    s.reading.staff = staff;
    s.reading.randomKey = randomKey;
    s.reading.names = NameStyle::Letters;
    s.within = std::move(within);
    return s;
}

NoteRange Span(char fromLetter, int fromOctave, char toLetter, int toOctave)
{
    return NoteRange{StaffNote::of(fromLetter, fromOctave).step, StaffNote::of(toLetter, toOctave).step};
}

} // namespace

const std::vector<FluencySet> &FluencySets()
{
    // The list is built once, on the first call, and never changed, so references to it and the
    // pointers from FluencySetById stay valid.
    static const std::vector<FluencySet> sets = [] {
        std::vector<FluencySet> s;
        s.push_back({1, "高音谱表 谱内", FluencySettings(Clef::Treble, {Span('E', 4, 'F', 5)})});
        s.push_back({2, "高音谱表 加线", FluencySettings(Clef::Treble, {Span('A', 3, 'C', 4), Span('G', 5, 'C', 6)})});
        s.push_back({3, "低音谱表 谱内", FluencySettings(Clef::Bass, {Span('G', 2, 'A', 3)})});
        s.push_back({4, "低音谱表 加线", FluencySettings(Clef::Bass, {Span('C', 2, 'E', 2), Span('B', 3, 'E', 4)})});
        s.push_back({5, "大谱表", FluencySettings(Clef::Treble, {Span('C', 2, 'C', 6)}, StaffChoice::Grand)});
        s.push_back({6, "高音谱表 随机调号",
                     FluencySettings(Clef::Treble, {Span('E', 4, 'F', 5)}, StaffChoice::MainWindowClef, true)});
        for (FluencySet &set : s)
            set.settings.fluencySet = set.id;
        return s;
    }();
    return sets;
}

const FluencySet *FluencySetById(int id)
{
    for (const FluencySet &s : FluencySets())
        if (s.id == id)
            return &s;
    return nullptr;
}

std::map<WrittenNote, double> NameStrengths(const MasteryMap &mastery)
{
    std::map<WrittenNote, double> out;
    for (const auto &[note, m] : mastery)
        out[note] = NameOpacity(&m);
    return out;
}

double NameOpacity(const NoteMastery *mastery)
{
    // After a wrong latest answer the name shows in full, even where the level alone would give
    // 0.5. A null pointer stands for a note without a record.
    if (!mastery || mastery->recent.empty() || !mastery->recent.back().right)
        return 1.0;
    switch (mastery->level()) {
    case MasteryLevel::Mastered:
        return 0.0;
    case MasteryLevel::Learning:
        return 0.5;
    case MasteryLevel::New:
    case MasteryLevel::Weak:
        return 1.0;
    }
    return 1.0;
}
