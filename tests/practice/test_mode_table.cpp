// SPDX-License-Identifier: GPL-3.0-or-later
// The modes' table: every button finds its mode, every way of filing answers
// has exactly one row (a second would file or name answers twice), and a mode
// shown in a window of its own runs a session of the right kind there.

#include "practice/modes.h"
#include "practice/randomsource.h"
#include "practice/timesource.h"

#include <QTest>

class ModeTableTest : public QObject
{
    Q_OBJECT
  private slots:
    void everyHistoryModeHasOneRow_data()
    {
        QTest::addColumn<HistoryMode>("mode");
        QTest::addColumn<QString>("name");
        QTest::newRow("the drill") << HistoryMode::Drill << QStringLiteral("基础练习");
        QTest::newRow("listening practice") << HistoryMode::ListeningDrill << QStringLiteral("听音练习");
        QTest::newRow("training") << HistoryMode::Training << QStringLiteral("强化训练");
        QTest::newRow("the test") << HistoryMode::Test << QStringLiteral("综合测试");
        QTest::newRow("sight-reading") << HistoryMode::SightReading << QStringLiteral("视奏");
        QTest::newRow("today's practice") << HistoryMode::Daily << QStringLiteral("今日练习");
        QTest::newRow("a fluency set") << HistoryMode::Fluency << QStringLiteral("流利度测试");
    }
    void everyHistoryModeHasOneRow()
    {
        QFETCH(HistoryMode, mode);
        QFETCH(QString, name);
        const auto &modes = PracticeModes();
        QCOMPARE(std::count_if(modes.begin(), modes.end(), [mode](const ModeInfo &m) { return m.history == mode; }), 1);
        QCOMPARE(ModeOfHistory(mode).history, std::optional<HistoryMode>(mode));
        QCOMPARE(HistoryModeName(mode), name);
    }

    void buttons_data()
    {
        QTest::addColumn<PracticeMode>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<ModeWindow>("window");
        QTest::newRow("1") << PracticeMode::Drill << QStringLiteral("1. 基础练习") << true << ModeWindow::Main;
        QTest::newRow("2") << PracticeMode::Intensive << QStringLiteral("2. 强化训练") << true << ModeWindow::Training;
        QTest::newRow("3") << PracticeMode::FreePractice << QStringLiteral("3. 自由练习") << false << ModeWindow::Main;
        QTest::newRow("4") << PracticeMode::Test << QStringLiteral("4. 综合测试") << true << ModeWindow::Test;
        QTest::newRow("5") << PracticeMode::HelpHeld << QStringLiteral("5. 使用帮助") << false << ModeWindow::Main;
    }
    void buttons()
    {
        QFETCH(PracticeMode, button);
        QFETCH(QString, caption);
        QFETCH(bool, kept);
        QFETCH(ModeWindow, window);
        const ModeInfo *m = ModeOfButton(button);
        QVERIFY(m);
        QCOMPARE(QString::fromUtf8(m->caption), caption);
        QCOMPARE(m->history.has_value(), kept);
        QCOMPARE(m->window, window);
        // A window of its own runs a session; the main window runs its own.
        QCOMPARE(m->makeSession != nullptr, window != ModeWindow::Main);
    }

    void noRowForNoMode() { QVERIFY(!ModeOfButton(PracticeMode::None)); }

    // The training starts from the given weights; the test draws evenly and
    // never plays the question or shows the right keys.
    void sessionsOfTheirKind()
    {
        SeededRandom random(1);
        ManualTimeSource clock;
        MissWeights weights;
        const StaffNote e4 = StaffNote::of('E', 4);
        weights.record(e4, MissWeights::Outcome::Missed);
        const ModeInfo &training = *ModeOfButton(PracticeMode::Intensive);
        const auto session = training.makeSession(ExerciseSettings{}, random, clock, weights);
        auto *t = dynamic_cast<TrainingSession *>(session.get());
        QVERIFY(t);
        QCOMPARE(t->weights().multiplier(e4), weights.multiplier(e4));
        QVERIFY(training.startsFromHistory);

        const ModeInfo &test = *ModeOfButton(PracticeMode::Test);
        QVERIFY(dynamic_cast<TestSession *>(test.makeSession(ExerciseSettings{}, random, clock, weights).get()));
        QVERIFY(!test.playsQuestion);
        QVERIFY(!test.showsRightKeys);
        QVERIFY(!test.startsFromHistory);
    }
};

QTEST_MAIN(ModeTableTest)
#include "test_mode_table.moc"
