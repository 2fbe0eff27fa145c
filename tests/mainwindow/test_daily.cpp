// SPDX-License-Identifier: GPL-3.0-or-later
// "今日练习" as a learner meets it over several days: reached by the link
// under "学习记录" and from the training's start page, the plan run in the
// training's window, notes mastered on the second day and due again on the
// next, the daily goal met, the streak, a fluency set's figures kept, and
// the key names fading with mastery.

#include "clicktargets.h"
#include "exercises/dailywindow.h"
#include "exercises/reportcard.h"
#include "exercises/testwindow.h"
#include "exercises/trainingwindow.h"
#include "formondisk.h"
#include "practice/readingsettings.h"
#include "widgets/pianokeyboard.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace
{

WrittenNote Treble(char letter, int octave)
{
    return {Clef::Treble, StaffNote::of(letter, octave)};
}

} // namespace

class DailyTest : public QObject
{
    Q_OBJECT
    FormOnDisk onDisk;
    std::unique_ptr<FormFixture> &fx = onDisk.fx;
    std::unique_ptr<StoreOnDisk> &disk = onDisk.disk;
    std::unique_ptr<TForm1> &form = onDisk.form;

    DailyWindow *openDaily()
    {
        ClickAsAPerson(form->findChild<QLabel *>(QStringLiteral("lbDaily")));
        auto *daily = form->findChild<DailyWindow *>();
        return daily && daily->isVisible() ? daily : nullptr;
    }

    // Answers `count` questions of the open exercise by clicking their keys,
    // right or (a step too high) wrong, and lets the pause pass.
    void answer(ExerciseWindow *w, int count, bool right = true)
    {
        for (int i = 0; i < count && !w->resultShown(); ++i) {
            for (int midi : w->session().question().keys())
                ClickAsAPerson(w->key(KeyNameOfMidi(right ? midi : midi + 2)));
            fx->clock.advance(2000);
            w->tick();
        }
    }

    // One day's practice of today's plan: `count` right answers.
    void practiseToday(DailyWindow *daily, int count)
    {
        ClickAsAPerson(daily->findChild<QPushButton *>(QStringLiteral("btnStartDaily")));
        auto *training = qobject_cast<TrainingWindow *>(daily->exercise());
        QVERIFY(training && training->isVisible());
        QCOMPARE(training->mode().history, std::optional<HistoryMode>(HistoryMode::Daily));
        QCOMPARE(training->session().settings().plan, daily->plan().notes());
        ClickAsAPerson(training->findChild<QPushButton *>(QStringLiteral("btnStart")));
        answer(training, count);
        ClickAsAPerson(training->findChild<QPushButton *>(QStringLiteral("btnFinish")));
        QVERIFY(training->resultShown());
        training->close();
        QTRY_VERIFY(!daily->exercise());
    }

    void closeDaily(DailyWindow *daily)
    {
        daily->close();
        QTRY_VERIFY(!form->findChild<DailyWindow *>());
    }

    void nextDay() { disk->clock.set(disk->clock.now().addDays(1)); }

  private slots:
    void init()
    {
        onDisk.open();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup() { onDisk.close(); }

    void severalDays()
    {
        // Day 1: nothing learnt yet; the middle line and its neighbours.
        DailyWindow *daily = openDaily();
        QVERIFY(daily);
        QCOMPARE(ControlsCovered(daily), QStringList());
        QCOMPARE(daily->findChild<QLabel *>(QStringLiteral("lbStreak"))->text(),
                 QStringLiteral("今天开始，每天练一点"));
        const std::vector<WrittenNote> first{Treble('B', 4), Treble('A', 4), Treble('C', 5)};
        QCOMPARE(daily->plan().fresh, first);
        practiseToday(daily, 90);
        // Learnt today, not mastered on one day; no more new notes today.
        QCOMPARE(daily->plan().learning.size(), std::size_t(3));
        QVERIFY(daily->plan().fresh.empty());
        QCOMPARE(daily->findChild<QLabel *>(QStringLiteral("lbStreak"))->text(), QStringLiteral("连续练习 1 天"));
        for (const WrittenNote &n : first)
            QCOMPARE(disk->store->figures()->mastery().at(n).level(), MasteryLevel::Learning);
        closeDaily(daily);

        // Day 2: the three again and three new next to them; the first three mastered.
        nextDay();
        daily = openDaily();
        QVERIFY(daily);
        QCOMPARE(daily->plan().learning.size(), std::size_t(3));
        QCOMPARE(daily->plan().fresh, (std::vector<WrittenNote>{Treble('G', 4), Treble('D', 5), Treble('F', 4)}));
        practiseToday(daily, 60);
        const int today = int(disk->clock.now().date().toJulianDay());
        for (const WrittenNote &n : first) {
            const NoteMastery m = disk->store->figures()->mastery().at(n);
            QCOMPARE(m.level(), MasteryLevel::Mastered);
            QCOMPARE(m.dueDay, today + 1);
        }
        QCOMPARE(daily->findChild<QLabel *>(QStringLiteral("lbStreak"))->text(), QStringLiteral("连续练习 2 天"));
        closeDaily(daily);

        // Day 3: they are due, first of all.
        nextDay();
        daily = openDaily();
        QVERIFY(daily);
        QCOMPARE(std::set<WrittenNote>(daily->plan().due.begin(), daily->plan().due.end()),
                 std::set<WrittenNote>(first.begin(), first.end()));
        const std::vector<WrittenNote> asked = daily->plan().notes();
        QCOMPARE(std::vector<WrittenNote>(asked.begin(), asked.begin() + 3), daily->plan().due);
        QVERIFY(
            daily->findChild<QLabel *>(QStringLiteral("lbPlan"))->text().startsWith(QStringLiteral("到期复习（3）")));
        QCOMPARE(daily->findChild<QLabel *>(QStringLiteral("lbStreak"))->text(), QStringLiteral("连续练习 2 天"));
        closeDaily(daily);

        // A day missed ends the streak.
        nextDay();
        nextDay();
        daily = openDaily();
        QCOMPARE(daily->findChild<QLabel *>(QStringLiteral("lbStreak"))->text(),
                 QStringLiteral("今天开始，每天练一点"));
    }

    // A goal of answers, changed in the window and kept: met once today's
    // answers reach it, and said so.
    void goalMet()
    {
        DailyWindow *daily = openDaily();
        QVERIFY(daily);
        auto *kind = daily->findChild<QComboBox *>(QStringLiteral("cbGoalKind"));
        auto *amount = daily->findChild<QSpinBox *>(QStringLiteral("spGoalAmount"));
        kind->setCurrentIndex(1);
        QCOMPARE(amount->value(), DailyGoal::kDefaultAnswers);
        amount->setValue(40);
        QCOMPARE(LoadDailyGoal(fx->readingSettings).amount, 40);
        QCOMPARE(LoadDailyGoal(fx->readingSettings).kind, DailyGoal::Kind::Answers);
        auto *label = daily->findChild<QLabel *>(QStringLiteral("lbGoal"));
        auto *bar = daily->findChild<QProgressBar *>(QStringLiteral("pbGoal"));
        QVERIFY(!label->text().contains(QStringLiteral("已完成")));

        practiseToday(daily, 39);
        QCOMPARE(bar->value(), 975);
        QVERIFY(!label->text().contains(QStringLiteral("已完成")));
        practiseToday(daily, 1);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(label->text().startsWith(QStringLiteral("今日目标已完成")));
    }

    // A fluency set runs as the test does, under its own title and fixed
    // notes, and its figures show in the window afterwards.
    void fluencySet()
    {
        DailyWindow *daily = openDaily();
        QVERIFY(daily);
        auto *figures = daily->findChild<QLabel *>(QStringLiteral("lbFluency2"));
        QCOMPARE(figures->text(), QStringLiteral("还没有测过"));
        ClickAsAPerson(daily->findChild<QPushButton *>(QStringLiteral("btnFluency2")));
        auto *test = qobject_cast<TestWindow *>(daily->exercise());
        QVERIFY(test && test->isVisible());
        QCOMPARE(test->windowTitle(), QStringLiteral("流利度测试 · 高音谱表 加线"));
        // Its notes are the set's, whatever the learner chose in 练习设置.
        QVERIFY(!test->findChild<QPushButton *>(QStringLiteral("btnReadingSettings"))->isVisible());
        ClickAsAPerson(test->findChild<QPushButton *>(QStringLiteral("btnStart")));
        for (int i = 0; i < 12; ++i) {
            const StaffNote n = test->session().question().notes.front();
            QVERIFY2(n.step <= StaffNote::of('C', 4).step || n.step >= StaffNote::of('G', 5).step,
                     qPrintable(n.name()));
            answer(test, 1, i % 4 != 3);
        }
        fx->clock.advance(60000);
        test->tick();
        QVERIFY(test->resultShown());
        // Its card names the set, not the comprehensive test's settings.
        const QString heading = test->reportCard()->titleLine().text;
        QVERIFY2(heading.startsWith(QStringLiteral("流利度测试 · 高音谱表 加线 · 1分钟 · ")), qPrintable(heading));
        test->close();
        QTRY_VERIFY(!daily->exercise());
        QVERIFY2(figures->text().startsWith(QStringLiteral("最近 ")), qPrintable(figures->text()));
        QVERIFY2(figures->text().contains(QStringLiteral("75%")), qPrintable(figures->text()));
        const std::vector<FluencyRun> runs = disk->store->figures()->fluencyRuns();
        QCOMPARE(int(runs.size()), 1);
        QCOMPARE(runs.front().set, 2);
        QCOMPARE(runs.front().right, 9);
    }

    // With "唱名随掌握渐隐" and the key names shown, each white key's name is
    // as strong as its note is known on the staff asked: gone for a
    // mastered note, half for one being learnt, full for a new one, and
    // back in full once a mastered note is missed.
    void namesFadeWithMastery()
    {
        for (int back : {2, 1}) {
            disk->clock.set(TestNoon().addDays(-back));
            const auto h = disk->store->beginSession(HistoryMode::Training, ExerciseSettings{});
            for (int i = 0; i < 20; ++i)
                disk->store->recordAnswer(h, Answer(QStringLiteral("G4"), {67}, true, 900));
            // A4: two misses long ago, then right answers: being learnt.
            for (int i = 0; i < 10; ++i)
                disk->store->recordAnswer(h, Answer(QStringLiteral("A4"), {69}, i > 1 || back == 1, 900));
        }
        disk->clock.set(TestNoon());
        ReadingSettings reading;
        reading.fadeNames = true;
        SaveReadingSettings(fx->readingSettings, reading);
        ClickAsAPerson(form->findChild<QWidget *>(QStringLiteral("cbShowKey")));
        // The main window's keys too, for the drill on the treble staff.
        QCOMPARE(KeyNamed(*form, QStringLiteral("G4"))->fontColor(), QColor(255, 255, 255));
        QCOMPARE(KeyNamed(*form, QStringLiteral("B4"))->fontColor(), QColor(100, 100, 100));

        ClickAsAPerson(ModeButton(*form, 2));
        auto *training = form->findChild<TrainingWindow *>();
        QVERIFY(training);
        PianoKeyboard &keys = training->keyboard();
        QVERIFY(keys.namesShown());
        const QColor full(100, 100, 100), gone(255, 255, 255);
        QCOMPARE(keys.nameColour(67), gone);
        QCOMPARE(keys.nameColour(69), QColor(178, 178, 178));
        QCOMPARE(keys.nameColour(71), full);
        QCOMPARE(training->key(QStringLiteral("G4"))->fontColor(), gone);

        // The learner misses G4 somewhere: by the next question its name is back.
        const auto h = disk->store->beginSession(HistoryMode::Drill, ExerciseSettings{});
        disk->store->recordAnswer(h, Answer(QStringLiteral("G4"), {69}, false, 900));
        ClickAsAPerson(training->findChild<QPushButton *>(QStringLiteral("btnStart")));
        QCOMPARE(keys.nameColour(67), full);

        // Without the option every name is written in full.
        training->close();
        QTRY_VERIFY(!form->findChild<TrainingWindow *>());
        reading.fadeNames = false;
        SaveReadingSettings(fx->readingSettings, reading);
        ClickAsAPerson(ModeButton(*form, 2));
        training = form->findChild<TrainingWindow *>();
        QVERIFY(training);
        QCOMPARE(training->keyboard().nameColour(69), full);
    }

    // The training's start page leads to 今日练习 in its place, by a click on
    // the link as a person makes it; once the run starts the links go.
    void fromTheTrainingsStartPage()
    {
        ClickAsAPerson(ModeButton(*form, 2));
        auto *training = form->findChild<TrainingWindow *>();
        QVERIFY(training && training->isVisible());
        QLabel *links = training->dailyLinks();
        QVERIFY(links && links->isVisible());
        QCOMPARE(ControlsCovered(training), QStringList());
        ClickWindowAt(training, links->mapTo(training, QPoint(links->width() / 5, links->height() / 2)));
        QTRY_VERIFY(form->findChild<DailyWindow *>());
        QTRY_VERIFY(!form->findChild<TrainingWindow *>());

        closeDaily(form->findChild<DailyWindow *>());
        ClickAsAPerson(ModeButton(*form, 2));
        training = form->findChild<TrainingWindow *>();
        QVERIFY(training);
        ClickAsAPerson(training->findChild<QPushButton *>(QStringLiteral("btnStart")));
        QVERIFY(!training->dailyLinks()->isVisible());
    }
};

QTEST_MAIN(DailyTest)
#include "test_daily.moc"
