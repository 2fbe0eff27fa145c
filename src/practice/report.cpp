// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/report.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace
{

// A region is judged only when it was asked often enough to say something.
constexpr int kMinNotesForJudgement = 3;

// Takes the vector by value, since sorting must not reorder the caller's times. An even count
// averages the two middle values in whole milliseconds, so 1000 and 2001 give 1500; an empty list
// gives 0.
std::int64_t median(std::vector<std::int64_t> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The best and the worst of the regions asked often enough; -1 where none
// was. `contrast` when they differ in accuracy.
struct StrongAndWeak {
    int strongest = -1;
    int weakest = -1;
    bool contrast = false;
};

// Scans the areas once, in enum order. Both comparisons are strict, so among equals the earlier
// area stays, and when all judged areas are equal both indices name the same one and `contrast`
// stays false.
StrongAndWeak strongAndWeak(const Report &r)
{
    StrongAndWeak sw;
    for (int a = 0; a < Report::AreaCount; ++a) {
        const Tally &t = r.areas[a];
        // An area asked once or twice is left out: one lucky answer would otherwise make it the
        // strongest at 100 %.
        if (t.total < kMinNotesForJudgement)
            continue;
        if (sw.strongest < 0 || t.accuracy() > r.areas[sw.strongest].accuracy())
            sw.strongest = a;
        if (sw.weakest < 0 || t.accuracy() < r.areas[sw.weakest].accuracy())
            sw.weakest = a;
    }
    sw.contrast = sw.strongest >= 0 && sw.weakest >= 0 && sw.strongest != sw.weakest &&
                  r.areas[sw.strongest].accuracy() > r.areas[sw.weakest].accuracy();
    return sw;
}

// Reads the tallies, the accuracy, the median per note, `mostMissed` and `commonMistakes`, so
// BuildReport has to fill all of them before calling this.
QString evaluate(const Report &r)
{
    if (r.questions == 0)
        return QStringLiteral("本次测试没有作答，无法评估。");

    const auto [strongest, weakest, contrast] = strongAndWeak(r);
    QString s;
    if (contrast) {
        // The overload with several arguments fills the four places in one pass, so a percent sign
        // brought in by PercentText is never read as a place marker.
        s = QStringLiteral("最擅长%1（正确率%2），最薄弱的是%3（正确率%4）。")
                .arg(AreaName(Report::Area(strongest)), PercentText(r.areas[strongest].accuracy()),
                     AreaName(Report::Area(weakest)), PercentText(r.areas[weakest].accuracy()));
    } else if (strongest >= 0) {
        s = QStringLiteral("各部分水平相当，正确率都在%1左右。").arg(PercentText(r.areas[strongest].accuracy()));
    } else {
        s = QStringLiteral("本次题目较少，正确率%1。").arg(PercentText(r.accuracy));
    }

    // The notes named with the weakest region are notes missed there; the
    // others, when none was, are named apart.
    QStringList inFocus, missed;
    // The list comes most misses first, so each pick keeps the worst three. `inFocus` may reach
    // further down the list than `missed`, because it passes over notes not missed in the weakest
    // area.
    for (const MissedNote &m : r.mostMissed) {
        if (missed.size() < 3)
            missed << m.note.name();
        // `contrast` has to be tested first: without it `weakest` may be -1, which is no valid
        // shift.
        if (contrast && (m.missedIn & (1u << weakest)) && inFocus.size() < 3)
            inFocus << m.note.name();
    }
    // Tests the row of the rule itself and not `r.grade`, so five quick right answers get this
    // sentence although they are too few for a grade.
    if (Reaches(kExcellentStep, r.accuracy, r.medianMsPerNote)) {
        s += QStringLiteral("识谱又快又准，可以打开半调或和弦，或换用另一谱号继续提高。");
    } else if (contrast && !inFocus.isEmpty()) {
        s += QStringLiteral("建议接下来用“2. 强化训练”多练%1，尤其是 %2。")
                 .arg(AreaName(Report::Area(weakest)), inFocus.join(QStringLiteral("、")));
    } else if (contrast && !missed.isEmpty()) {
        s += QStringLiteral("建议接下来用“2. 强化训练”多练%1；另外常错的音是 %2。")
                 .arg(AreaName(Report::Area(weakest)), missed.join(QStringLiteral("、")));
    } else if (!missed.isEmpty()) {
        s +=
            QStringLiteral("建议接下来用“2. 强化训练”多练出错的音，尤其是 %1。").arg(missed.join(QStringLiteral("、")));
    } else {
        s += QStringLiteral("全部答对，接下来可以提高速度。");
    }
    // Slower than a good grade allows.
    if (r.medianMsPerNote > kGoodStep.maxMsPerNote)
        s += QStringLiteral("反应还不够快，熟练后争取每个音在两秒半内找到。");
    // CommonMistakes puts the most frequent kind first, so the front element is the one to name.
    if (!r.commonMistakes.empty()) {
        const auto &[kind, count] = r.commonMistakes.front();
        s += QStringLiteral("最常见的错误是“%1”（%2次）。").arg(MistakeName(kind)).arg(count);
    }
    return s;
}

} // namespace

// Walks the table from the best grade down and stops at the first row where both limits hold. With
// accuracy 0.96 and 2000 ms per note, 优秀 fails on speed and 良好 is returned; at 3000 ms it would be
// 中等, whose row has no speed limit.
Grade GradeFor(int questions, double accuracy, std::int64_t medianMsPerNote)
{
    if (questions < kMinGradedQuestions)
        return Grade::NotGraded;
    for (const GradeStep &step : kGradeRule)
        if (Reaches(step, accuracy, medianMsPerNote))
            return step.grade;
    return Grade::Fail;
}

QString GradeName(Grade grade)
{
    switch (grade) {
    case Grade::Excellent:
        return QStringLiteral("优秀");
    case Grade::Good:
        return QStringLiteral("良好");
    case Grade::Fair:
        return QStringLiteral("中等");
    case Grade::Pass:
        return QStringLiteral("及格");
    case Grade::Fail:
        return QStringLiteral("不及格");
    // Leaves the switch for the text below it, which a value outside the enum would get too.
    case Grade::NotGraded:
        break;
    }
    return QStringLiteral("题数不足，不评级");
}

QString AreaName(Report::Area area)
{
    switch (area) {
    case Report::OnStaff:
        return QStringLiteral("五线谱内的音");
    case Report::LedgerAbove:
        return QStringLiteral("上加线的音");
    case Report::LedgerBelow:
        return QStringLiteral("下加线的音");
    case Report::Accidentals:
        return QStringLiteral("升降号");
    case Report::Chords:
        return QStringLiteral("和弦");
    // Only the number of areas, not an area, so it gets the empty string at the end.
    case Report::AreaCount:
        break;
    }
    return QString();
}

namespace
{

// One asked note at its staff position: its region, its key, its accidental
// and its misses.
void countNote(Report &r, std::map<StaffNote, MissedNote> &byNote, const StaffNote &note, bool ok, int position,
               bool inChord)
{
    // Creates an entry with zero counts the first time a note is asked; later questions on the
    // same note add to it.
    MissedNote &m = byNote[note];
    // Tallies the note in one area and, on a miss, sets that area's bit, which evaluate later
    // tests to find notes missed in the weakest area.
    const auto count = [&](Report::Area area) {
        r.areas[area].add(ok);
        if (!ok)
            m.missedIn |= 1u << area;
    };
    switch (RegionOfPosition(position)) {
    case StaffRegion::OnStaff:
        count(Report::OnStaff);
        break;
    case StaffRegion::LedgerAbove:
        count(Report::LedgerAbove);
        break;
    case StaffRegion::LedgerBelow:
        count(Report::LedgerBelow);
        break;
    }
    m.note = note;
    ++m.asked;
    if (!ok) {
        ++m.missed;
        // Sets only the bit. The chord tally is left to BuildReport, which adds each chord once;
        // going through `count` here would add it once per note.
        if (inChord)
            m.missedIn |= 1u << Report::Chords;
    }
    // Tallied by MIDI number, so different spellings that sound on one key share a tally.
    r.keys[note.midi()].add(ok);
    // Comes on top of the staff region: a missed sharp inside the staff lowers both areas and sets
    // both bits, 1 and 8.
    if (note.accidental != 0)
        count(Report::Accidentals);
}

// Most misses first; among equals, the larger share of misses.
std::vector<MissedNote> mostMissed(const std::map<StaffNote, MissedNote> &byNote)
{
    std::vector<MissedNote> missed;
    for (const auto &[note, m] : byNote)
        if (m.missed > 0)
            missed.push_back(m);
    // Two misses out of three come before two out of five. `asked` is at least 1 here, because
    // countNote raises it with every miss, and notes still equal keep the map's order.
    std::stable_sort(missed.begin(), missed.end(), [](const MissedNote &a, const MissedNote &b) {
        if (a.missed != b.missed)
            return a.missed > b.missed;
        return double(a.missed) / a.asked > double(b.missed) / b.asked;
    });
    if (missed.size() > std::size_t(Report::kMostMissed))
        missed.resize(Report::kMostMissed);
    return missed;
}

} // namespace

// Kinds that never occurred are left out, and the stable sort keeps equal counts in enum order:
// counts of 0, 2, 5, 2 give the kinds 2, 1, 3.
std::vector<std::pair<Mistake, int>> CommonMistakes(const int (&counts)[kMistakeKinds])
{
    std::vector<std::pair<Mistake, int>> common;
    for (int k = 0; k < kMistakeKinds; ++k)
        if (counts[k] > 0)
            common.emplace_back(Mistake(k), counts[k]);
    std::stable_sort(common.begin(), common.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return common;
}

// One pass over the answers gathers the tallies and times, and the figures are derived afterwards.
// Their order matters: the grade needs the accuracy and the median per note, and the evaluation
// needs everything else.
Report BuildReport(const std::vector<QuestionResult> &results, std::int64_t elapsedMs)
{
    Report r;
    r.elapsedMs = elapsedMs;
    r.questions = int(results.size());
    std::vector<std::int64_t> times;
    std::vector<std::int64_t> perNote;
    std::map<StaffNote, MissedNote> byNote;
    int rightNotes = 0;
    for (const QuestionResult &q : results) {
        if (q.mistake)
            ++r.mistakes[int(q.mistake->kind)];
        if (q.right) {
            ++r.right;
            rightNotes += int(q.question.notes.size());
        }
        times.push_back(q.responseMs);
        // Sharing the time among the notes keeps chords comparable with single notes: 4000 ms for
        // three notes counts as 1333 ms. The lower bound of 1 prevents a division by zero for a
        // question without notes.
        perNote.push_back(q.responseMs / std::max<std::int64_t>(1, std::int64_t(q.question.notes.size())));
        if (q.question.isChord())
            r.areas[Report::Chords].add(q.right);
        for (const StaffNote &note : q.question.notes) {
            // A note of a chord answered wrong still counts as known when its
            // key went down; a single note is right only with the right answer.
            const bool ok = q.right || (q.question.isChord() && q.notePressed(note));
            countNote(r, byNote, note, ok, q.question.positionOf(note), q.question.isChord());
        }
    }
    r.wrong = r.questions - r.right;
    r.accuracy = r.questions ? double(r.right) / r.questions : 0.0;
    // Only notes of fully right answers count, so keys found in a chord answered wrong add
    // nothing. 30 such notes in 90000 ms make 20 per minute.
    r.notesPerMinute = elapsedMs > 0 ? rightNotes * 60000.0 / double(elapsedMs) : 0.0;
    r.medianMs = median(times);
    r.medianMsPerNote = median(perNote);
    r.grade = GradeFor(r.questions, r.accuracy, r.medianMsPerNote);

    r.mostMissed = mostMissed(byNote);
    r.commonMistakes = CommonMistakes(r.mistakes);
    r.evaluation = evaluate(r);
    return r;
}

// Rounds to the nearest whole percent for display only. The grade uses the unrounded share, so
// 0.846 reads as "85%" and still misses the 0.85 of 良好.
QString PercentText(double share)
{
    return QString::number(int(std::lround(share * 100))) + QLatin1Char('%');
}

QString ClockText(std::int64_t ms, SecondsRounding rounding, bool padMinutes)
{
    // Adding 999 before the division rounds any started second up: 61001 ms is 62 s, shown as
    // 1:02, against 1:01 when rounded down.
    const std::int64_t s = rounding == SecondsRounding::Up ? (ms + 999) / 1000 : ms / 1000;
    // Minutes are not carried into hours, so a full hour reads 60:00. The seconds always take two
    // digits.
    return QStringLiteral("%1:%2")
        .arg(s / 60, padMinutes ? 2 : 0, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}
