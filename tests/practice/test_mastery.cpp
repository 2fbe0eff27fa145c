// SPDX-License-Identifier: GPL-3.0-or-later
// How well a note is known: the mastery rule at its limits, the reviews
// spaced by days, today's plan, the goal and streak, the six fluency sets,
// the names that fade with mastery, and the training run over a plan.

#include "practice/exercisesession.h"
#include "practice/mastery.h"
#include "practice/randomsource.h"
#include "practice/settingsstore.h"
#include "practice/timesource.h"

#include <QTest>

#include <set>

Q_DECLARE_METATYPE(MasteryLevel)

namespace
{

constexpr int kDay = 2461000; // a Julian day number

// `count` answers on `day` (by default the day before), the first `right` of
// them right, each taking `ms`.
NoteMastery Answered(int count, int right, qint64 ms, int day = kDay - 1)
{
    NoteMastery m;
    for (int i = 0; i < count; ++i)
        m.add({i < right, ms, day});
    return m;
}

// A note mastered on `day` (its figures held on the day before and then).
NoteMastery MasteredOn(int day)
{
    NoteMastery m = Answered(20, 20, 900, day - 1);
    m.add({true, 900, day});
    return m;
}

WrittenNote Treble(char letter, int octave, int accidental = 0)
{
    return {Clef::Treble, StaffNote::of(letter, octave, accidental)};
}

} // namespace

class MasteryTest : public QObject
{
    Q_OBJECT
  private slots:
    // The level of a note from its last answers, a row each side of every
    // limit. Mastered needs a full window and two days, so the figures are
    // checked through figuresMastered() first.
    void levels_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("ms");
        QTest::addColumn<bool>("figuresMastered");
        QTest::addColumn<MasteryLevel>("level");
        QTest::newRow("no answer") << 0 << 0 << 0 << false << MasteryLevel::New;
        QTest::newRow("19 of 20 right at 1.5 s") << 20 << 19 << 1500 << true << MasteryLevel::Learning;
        QTest::newRow("18 of 20 right") << 20 << 18 << 1000 << false << MasteryLevel::Learning;
        QTest::newRow("median just over 1.5 s") << 20 << 20 << 1501 << false << MasteryLevel::Learning;
        QTest::newRow("19 answers, all right") << 19 << 19 << 900 << false << MasteryLevel::Learning;
        QTest::newRow("80 % right") << 20 << 16 << 1000 << false << MasteryLevel::Learning;
        QTest::newRow("75 % right") << 20 << 15 << 1000 << false << MasteryLevel::Weak;
        QTest::newRow("median at 3 s") << 20 << 20 << 3000 << false << MasteryLevel::Learning;
        QTest::newRow("median just over 3 s") << 20 << 20 << 3001 << false << MasteryLevel::Weak;
        QTest::newRow("one miss of one") << 1 << 0 << 800 << false << MasteryLevel::Weak;
    }
    void levels()
    {
        QFETCH(int, count);
        QFETCH(int, right);
        QFETCH(int, ms);
        QFETCH(bool, figuresMastered);
        QFETCH(MasteryLevel, level);
        const NoteMastery m = Answered(count, right, ms);
        QCOMPARE(m.figuresMastered(), figuresMastered);
        // All on one day: never mastered yet, whatever the figures.
        QCOMPARE(m.level(), level);
    }

    // Only the last 20 answers count: old misses drop out.
    void windowForgetsOldAnswers()
    {
        NoteMastery m = Answered(10, 0, 900);
        QCOMPARE(m.level(), MasteryLevel::Weak);
        for (int i = 0; i < 20; ++i)
            m.add({true, 900, kDay});
        QCOMPARE(int(m.recent.size()), MasteryRule::kWindow);
        QCOMPARE(m.share(), 1.0);
        QCOMPARE(m.answers, 30);
    }

    // The figures must hold on two different days, one after the other
    // without falling below them in between.
    void masteredOnTheSecondDay()
    {
        NoteMastery m = Answered(20, 20, 900, kDay);
        QVERIFY(m.figuresMastered());
        m.add({true, 900, kDay});
        QCOMPARE(m.level(), MasteryLevel::Learning); // the same day twice is one day
        m.add({true, 900, kDay + 3});
        QCOMPARE(m.level(), MasteryLevel::Mastered);
        QCOMPARE(m.dueDay, kDay + 4);

        // A second miss in the window between the two days starts the count again.
        NoteMastery broken = Answered(20, 20, 900, kDay);
        broken.add({false, 900, kDay + 1});
        broken.add({false, 900, kDay + 1});
        QVERIFY(!broken.figuresMastered());
        QCOMPARE(broken.metDays, 0);
        for (int i = 0; i < 20; ++i)
            broken.add({true, 900, kDay + 2});
        QCOMPARE(broken.level(), MasteryLevel::Learning);
        broken.add({true, 900, kDay + 3});
        QCOMPARE(broken.level(), MasteryLevel::Mastered);
    }

    // Reviews after 1, 3, 7, 14 and then every 30 days, each answered right
    // and quickly on its day; answers before the day move nothing.
    void reviewSchedule()
    {
        NoteMastery m = MasteredOn(kDay);
        int day = kDay;
        for (int interval : {1, 3, 7, 14, 30}) {
            QCOMPARE(m.dueDay, day + interval);
            QVERIFY(!m.dueOn(day + interval - 1));
            m.add({true, 800, day + interval - 1}); // the day before: practice, not the review
            QCOMPARE(m.dueDay, day + interval);
            day += interval;
            QVERIFY(m.dueOn(day));
            const int stepsTaken = m.reviewStep;
            m.add({true, 800, day});
            if (interval < 30)
                QCOMPARE(m.reviewStep, stepsTaken + 1);
        }
        // After the last step it stays at 30 days.
        QCOMPARE(m.dueDay, day + 30);
        QCOMPARE(m.level(), MasteryLevel::Mastered);

        // A review answered a week late still counts as the review.
        NoteMastery late = MasteredOn(kDay);
        late.add({true, 800, kDay + 8});
        QCOMPARE(late.dueDay, kDay + 8 + 3);
    }

    void reviewAnsweredSlowlyOrMissed()
    {
        NoteMastery slow = MasteredOn(kDay);
        slow.add({true, 1501, kDay + 1});
        QCOMPARE(slow.reviewStep, 0);
        QCOMPARE(slow.dueDay, kDay + 2);
        QCOMPARE(slow.level(), MasteryLevel::Mastered);
        slow.add({true, 1500, kDay + 2});
        QCOMPARE(slow.dueDay, kDay + 2 + 3);

        NoteMastery missed = MasteredOn(kDay);
        missed.add({false, 800, kDay + 1});
        QCOMPARE(missed.level(), MasteryLevel::Learning);
        QVERIFY(!missed.dueOn(kDay + 100));
        // Back only after its figures held on two more days.
        missed.add({true, 800, kDay + 2});
        QCOMPARE(missed.level(), MasteryLevel::Learning);
        missed.add({true, 800, kDay + 3});
        QCOMPARE(missed.level(), MasteryLevel::Mastered);
    }

    void encodedAndBack()
    {
        NoteMastery m = MasteredOn(kDay);
        m.add({false, 2345, kDay + 1});
        m.add({true, 700, kDay + 2});
        NoteMastery back;
        QVERIFY(DecodeMastery(EncodeMastery(m), back));
        QCOMPARE(back, m);
        QVERIFY(DecodeMastery(EncodeMastery(NoteMastery{}), back));
        QCOMPARE(back, NoteMastery{});

        const NoteMastery before = back;
        for (const char *bad :
             {"", "garbage", "1 2 3|", "1 0 0 0 0 0 0|", "1 0 0 2 0 0 0 0|", "1 0 0 0 9 0 0 0|", "1 0 0 0 0 0 0 0|1,5",
              "1 0 0 0 0 0 0 0|3,5,6", "1 0 0 0 0 0 0 0|1,-5,6", "-1 0 0 0 0 0 0 0|"})
            QVERIFY2(!DecodeMastery(QString::fromLatin1(bad), back), bad);
        QCOMPARE(back, before);
    }

    // Today's plan from a small hand-made history on the treble staff:
    // due reviews (the longest overdue first), then weak before learning,
    // then at most three new notes next to answered ones, nearest the
    // middle line first.
    void planOrder()
    {
        MasteryMap map;
        map[Treble('B', 4)] = MasteredOn(kDay - 5); // due since kDay - 4
        map[Treble('C', 5)] = MasteredOn(kDay - 1); // due today
        map[Treble('A', 4)] = MasteredOn(kDay);     // due tomorrow
        map[Treble('D', 5)] = Answered(20, 18, 1000);
        map[Treble('G', 4)] = Answered(20, 10, 1000); // weak
        ExerciseSettings settings;
        settings.reading.range = RangePreset::Elementary; // D4..G5
        const DailyPlan plan = BuildDailyPlan(map, PlanCandidates(settings), kDay);
        QCOMPARE(plan.due, (std::vector<WrittenNote>{Treble('B', 4), Treble('C', 5)}));
        QCOMPARE(plan.learning, (std::vector<WrittenNote>{Treble('G', 4), Treble('D', 5)}));
        // Next to G4..D5: F4 and E5, both two steps from B4, then E4 next to F4.
        QCOMPARE(plan.fresh, (std::vector<WrittenNote>{Treble('F', 4), Treble('E', 5), Treble('E', 4)}));
        QCOMPARE(plan.notes().size(), std::size_t(7));
    }

    void planGrowsFromTheMiddle()
    {
        ExerciseSettings settings;
        settings.reading.range = RangePreset::Advanced;
        // Nothing answered: the middle line first, then its neighbours.
        const DailyPlan first = BuildDailyPlan({}, PlanCandidates(settings), kDay);
        QCOMPARE(first.notes(), (std::vector<WrittenNote>{Treble('B', 4), Treble('A', 4), Treble('C', 5)}));

        // A range without the middle line starts nearest to it.
        settings.reading.range = RangePreset::Beginner; // C4..G4
        QCOMPARE(BuildDailyPlan({}, PlanCandidates(settings), kDay).notes(),
                 (std::vector<WrittenNote>{Treble('G', 4), Treble('F', 4), Treble('E', 4)}));

        // The grand staff begins each staff at its middle line.
        settings.reading.staff = StaffChoice::Grand;
        settings.reading.range = RangePreset::Intermediate;
        QCOMPARE(BuildDailyPlan({}, PlanCandidates(settings), kDay).notes(),
                 (std::vector<WrittenNote>{Treble('B', 4), {Clef::Bass, StaffNote::of('D', 3)}, Treble('A', 4)}));

        // Many notes being learnt leave room for the three new ones.
        MasteryMap map;
        settings.reading.staff = StaffChoice::MainWindowClef;
        settings.reading.range = RangePreset::Advanced;
        for (int step = StaffNote::of('C', 4).step; step <= StaffNote::of('C', 6).step; ++step)
            map[{Clef::Treble, StaffNote{step, 0}}] = Answered(20, 17, 1000);
        const DailyPlan full = BuildDailyPlan(map, PlanCandidates(settings), kDay);
        QCOMPARE(int(full.learning.size()), DailyPlan::kPlanSize - DailyPlan::kNewNotes);
        // B3 is seven steps from the middle line, D6 nine: the lower side grows first.
        QCOMPARE(full.fresh, (std::vector<WrittenNote>{Treble('B', 3), Treble('A', 3), Treble('G', 3)}));
    }

    // New notes begun earlier today count against today's three.
    void newNotesAreThreeADay()
    {
        ExerciseSettings settings;
        MasteryMap map;
        map[Treble('B', 4)] = Answered(2, 0, 1000, kDay - 1);
        map[Treble('A', 4)] = Answered(2, 0, 1000, kDay);
        map[Treble('C', 5)] = Answered(2, 0, 1000, kDay);
        QCOMPARE(BuildDailyPlan(map, PlanCandidates(settings), kDay).fresh, (std::vector<WrittenNote>{Treble('G', 4)}));
        map[Treble('G', 4)] = Answered(1, 1, 1000, kDay);
        QVERIFY(BuildDailyPlan(map, PlanCandidates(settings), kDay).fresh.empty());
        // The next day brings three again.
        QCOMPARE(int(BuildDailyPlan(map, PlanCandidates(settings), kDay + 1).fresh.size()), DailyPlan::kNewNotes);
    }

    void planOfManyDueReviews()
    {
        MasteryMap map;
        for (int step = StaffNote::of('C', 4).step; step <= StaffNote::of('C', 6).step; ++step)
            map[{Clef::Treble, StaffNote{step, 0}}] = MasteredOn(kDay - 1);
        ExerciseSettings settings;
        const DailyPlan plan = BuildDailyPlan(map, PlanCandidates(settings), kDay);
        QCOMPARE(int(plan.due.size()), DailyPlan::kPlanSize);
        QVERIFY(plan.fresh.empty());
    }

    void streak_data()
    {
        QTest::addColumn<std::vector<int>>("days");
        QTest::addColumn<int>("streak");
        QTest::newRow("nothing") << std::vector<int>{} << 0;
        QTest::newRow("today") << std::vector<int>{kDay} << 1;
        QTest::newRow("yesterday, not yet today") << std::vector<int>{kDay - 1, kDay - 2} << 2;
        QTest::newRow("the day before yesterday") << std::vector<int>{kDay - 2} << 0;
        QTest::newRow("a gap") << std::vector<int>{kDay - 3, kDay - 1, kDay} << 2;
        QTest::newRow("unsorted, repeated") << std::vector<int>{kDay, kDay - 2, kDay - 1, kDay} << 3;
    }
    void streak()
    {
        QFETCH(std::vector<int>, days);
        QFETCH(int, streak);
        QCOMPARE(PracticeStreak(days, kDay), streak);
    }

    void longestStreak()
    {
        QCOMPARE(LongestStreak({}), 0);
        QCOMPARE(LongestStreak({kDay}), 1);
        QCOMPARE(LongestStreak({kDay - 9, kDay - 8, kDay - 7, kDay - 3, kDay - 2, kDay}), 3);
        QCOMPARE(LongestStreak({kDay, kDay - 1, kDay, kDay - 2}), 3);
    }

    // The map's keys: a key shows the least known of its spellings on that
    // staff, and whether any of them is due; other staves and new notes
    // leave it out.
    void keysByMastery()
    {
        MasteryMap map;
        map[Treble('F', 4, 1)] = MasteredOn(kDay - 1); // due today
        map[Treble('G', 4, -1)] = Answered(20, 17, 1000);
        map[Treble('C', 5)] = MasteredOn(kDay);
        map[Treble('D', 5)] = Answered(20, 10, 1000);
        map[{Clef::Bass, StaffNote::of('C', 5)}] = Answered(20, 10, 1000);
        map[Treble('E', 5)] = NoteMastery{};
        const std::map<int, KeyMastery> keys = KeysByMastery(map, Clef::Treble, kDay);
        QCOMPARE(keys, (std::map<int, KeyMastery>{{66, {MasteryLevel::Learning, true}},
                                                  {72, {MasteryLevel::Mastered, false}},
                                                  {74, {MasteryLevel::Weak, false}}}));
    }

    void goal_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("amount");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<int>("answers");
        QTest::addColumn<bool>("met");
        QTest::newRow("9:59 of 10 minutes") << 0 << 10 << qint64(599999) << 500 << false;
        QTest::newRow("10 minutes") << 0 << 10 << qint64(600000) << 0 << true;
        QTest::newRow("149 of 150 answers") << 1 << 150 << qint64(3600000) << 149 << false;
        QTest::newRow("150 answers") << 1 << 150 << qint64(0) << 150 << true;
    }
    void goal()
    {
        QFETCH(int, kind);
        QFETCH(int, amount);
        QFETCH(qint64, ms);
        QFETCH(int, answers);
        QFETCH(bool, met);
        const DailyGoal goal{DailyGoal::Kind(kind), amount};
        QCOMPARE(goal.met(ms, answers), met);
        QVERIFY(goal.progress(ms, answers) <= 1.0);
    }

    void goalKept()
    {
        MemorySettingsStore store;
        QCOMPARE(LoadDailyGoal(store).amount, DailyGoal::kDefaultMinutes);
        SaveDailyGoal(store, {DailyGoal::Kind::Answers, 200});
        const DailyGoal back = LoadDailyGoal(store);
        QCOMPARE(back.kind, DailyGoal::Kind::Answers);
        QCOMPARE(back.amount, 200);
        store.setValue(QStringLiteral("daily/goalAmount"), QStringLiteral("-4"));
        QCOMPARE(LoadDailyGoal(store).amount, DailyGoal::kDefaultAnswers);
        QCOMPARE(back.text(), QStringLiteral("200 题"));
    }

    // Each fixed set asks exactly its notes: the generator's candidates over
    // many questions.
    void fluencySets_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("treble within") << 1 << QStringList{"E4", "F4", "G4", "A4", "B4", "C5", "D5", "E5", "F5"};
        QTest::newRow("treble ledger") << 2 << QStringList{"A3", "B3", "C4", "G5", "A5", "B5", "C6"};
        QTest::newRow("bass within") << 3 << QStringList{"G2", "A2", "B2", "C3", "D3", "E3", "F3", "G3", "A3"};
        QTest::newRow("bass ledger") << 4 << QStringList{"C2", "D2", "E2", "B3", "C4", "D4", "E4"};
    }
    void fluencySets()
    {
        QFETCH(int, id);
        QFETCH(QStringList, notes);
        const FluencySet *set = FluencySetById(id);
        QVERIFY(set);
        QCOMPARE(set->settings.testSeconds, kFluencySeconds);
        QCOMPARE(set->settings.fluencySet, id);
        SeededRandom random(7);
        QuestionGenerator generator(set->settings, random);
        std::set<QString> asked;
        for (int i = 0; i < 400; ++i)
            for (const StaffNote &n : generator.next().notes)
                asked.insert(n.name());
        QStringList expected = notes;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(QStringList(asked.begin(), asked.end()), expected);
    }

    void fluencySetsAreSix()
    {
        QCOMPARE(int(FluencySets().size()), 6);
        std::set<int> ids;
        for (const FluencySet &s : FluencySets())
            ids.insert(s.id);
        QCOMPARE(ids, (std::set<int>{1, 2, 3, 4, 5, 6}));
        QCOMPARE(FluencySetById(5)->settings.reading.staff, StaffChoice::Grand);
        QVERIFY(FluencySetById(6)->settings.reading.randomKey);
        QVERIFY(!FluencySetById(0));
        QVERIFY(!FluencySetById(7));
    }

    void nameOpacity()
    {
        QCOMPARE(NameOpacity(nullptr), 1.0);
        NoteMastery weak = Answered(10, 0, 1000);
        NoteMastery learning = Answered(2, 0, 1000);
        for (int i = 0; i < 18; ++i)
            learning.add({true, 1000, kDay});
        weak.add({true, 1000, kDay}); // 1 right of 11: weak, though the last was right
        QCOMPARE(NameOpacity(&weak), 1.0);
        QCOMPARE(NameOpacity(&learning), 0.5);
        const NoteMastery mastered = MasteredOn(kDay);
        QCOMPARE(NameOpacity(&mastered), 0.0);
        NoteMastery missed = Answered(20, 19, 1000);
        missed.add({false, 900, kDay});
        QCOMPARE(NameOpacity(&missed), 1.0); // a miss brings the name back at once
    }

    // The training over a plan: its notes in order once, then never one
    // twice in a row, a missed one more often than the rest.
    void trainingOverAPlan()
    {
        ExerciseSettings settings;
        settings.plan = {Treble('B', 4), {Clef::Bass, StaffNote::of('D', 3)}, Treble('F', 4, 1)};
        SeededRandom random(3);
        ManualTimeSource clock;
        TrainingSession session(settings, random, clock);
        QCOMPARE(session.start(), ExerciseSession::Event::NewQuestion);
        std::map<StaffNote, int> counts;
        std::vector<WrittenNote> asked;
        for (int i = 0; i < 300; ++i) {
            const Question q = session.question();
            QCOMPARE(int(q.notes.size()), 1);
            asked.push_back({q.clef, q.notes.front()});
            ++counts[q.notes.front()];
            // D3 is always missed, the others answered at once.
            const int key = q.notes.front() == StaffNote::of('D', 3) ? 30 : q.notes.front().midi();
            session.press(key);
            clock.advance(2000);
            session.poll();
        }
        QCOMPARE(std::vector<WrittenNote>(asked.begin(), asked.begin() + 3), settings.plan);
        for (std::size_t i = 1; i < asked.size(); ++i)
            QVERIFY(asked[i] != asked[i - 1]);
        QVERIFY(counts[StaffNote::of('D', 3)] > counts[StaffNote::of('B', 4)]);
        QVERIFY(counts[StaffNote::of('F', 4, 1)] > 0);
    }
};

QTEST_MAIN(MasteryTest)
#include "test_mastery.moc"
