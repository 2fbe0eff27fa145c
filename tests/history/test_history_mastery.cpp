// SPDX-License-Identifier: GPL-3.0-or-later
// Each written note's mastery as the history keeps it: built answer by
// answer over the learner's local days (across a change to summer time),
// on the staff each note was written on, the same when an older file is
// brought up to date (on the caller's thread or one of its own), and the
// days practised and fluency sets read back.

#include "historytesting.h"

#include "history/historyschema.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <future>
#include <thread>

namespace
{

WrittenNote Treble(const char *name)
{
    std::vector<StaffNote> notes;
    ParseSpelling(QString::fromUtf8(name), notes);
    return {Clef::Treble, notes.front()};
}

// `count` right answers to `spelling` at `ms` each, a second apart.
void Practise(StoreOnDisk &e, HistoryMode mode, const QString &spelling, int midi, int count, bool right = true,
              qint64 ms = 900)
{
    ExerciseSettings settings;
    const auto session = e.store->beginSession(mode, settings);
    for (int i = 0; i < count; ++i) {
        e.store->recordAnswer(session, Answer(spelling, {right ? midi : midi + 2}, right, ms));
        e.clock.advanceMs(1000);
    }
    e.store->finishSession(session);
}

int Today(const StoreOnDisk &e)
{
    return int(e.clock.now().date().toJulianDay());
}

} // namespace

class HistoryMasteryTest : public QObject
{
    Q_OBJECT
  private slots:
    // Twenty quick right answers on the Saturday before summer time begins,
    // one more late on the Sunday it begins: mastered on that Sunday, due
    // on Monday, which begins an hour after Sunday's 23:30 by the local
    // clock, though 23 hours after Sunday's start.
    void masteredAndDueByLocalDaysAcrossSummerTime()
    {
        StoreOnDisk e;
        e.store->open();
        e.clock.set(QDateTime(QDate(2026, 3, 28), QTime(23, 0)));
        Practise(e, HistoryMode::Training, QStringLiteral("G4"), 67, 20);
        QCOMPARE(e.store->figures()->mastery().at(Treble("G4")).level(), MasteryLevel::Learning);

        e.clock.set(QDateTime(QDate(2026, 3, 29), QTime(23, 30)));
        Practise(e, HistoryMode::Drill, QStringLiteral("G4"), 67, 1);
        NoteMastery m = e.store->figures()->mastery().at(Treble("G4"));
        QCOMPARE(m.level(), MasteryLevel::Mastered);
        QVERIFY(!m.dueOn(Today(e)));

        e.clock.set(QDateTime(QDate(2026, 3, 30), QTime(0, 30)));
        QVERIFY(m.dueOn(Today(e)));
        // The review answered right and quickly: due again in three days.
        Practise(e, HistoryMode::Daily, QStringLiteral("G4"), 67, 1);
        m = e.store->figures()->mastery().at(Treble("G4"));
        QCOMPARE(m.dueDay, Today(e) + 3);
        QVERIFY(!m.dueOn(Today(e) + 2));

        // Kept over a restart.
        QCOMPARE(e.reopen().figures()->mastery().at(Treble("G4")), m);

        // A miss on a later day: learning again, and no longer due.
        e.clock.set(QDateTime(QDate(2026, 4, 2), QTime(8, 0)));
        Practise(e, HistoryMode::Test, QStringLiteral("G4"), 67, 1, false);
        m = e.store->figures()->mastery().at(Treble("G4"));
        QCOMPARE(m.level(), MasteryLevel::Learning);
        QVERIFY(!m.dueOn(Today(e) + 30));
    }

    // Listening practice is about hearing and leaves mastery alone; a chord
    // counts for each of its notes, and a note of the grand staff counts on
    // the staff it is written on.
    void whatCounts()
    {
        StoreOnDisk e;
        e.store->open();
        Practise(e, HistoryMode::ListeningDrill, QStringLiteral("A4"), 69, 5);
        QVERIFY(e.store->figures()->mastery().empty());

        const auto session = e.store->beginSession(HistoryMode::Training, ExerciseSettings{});
        AnswerRecord chord = Answer(QStringLiteral("C4-E4-G4"), {60, 64, 69}, false, 3000);
        e.store->recordAnswer(session, chord);
        AnswerRecord grand = Answer(QStringLiteral("C3-E4"), {48, 64}, true, 1000);
        grand.result.question.grandStaff = true;
        e.store->recordAnswer(session, grand);
        e.store->finishSession(session);

        const MasteryMap map = e.store->figures()->mastery();
        QCOMPARE(int(map.size()), 4);
        // The chord's two keys down are known, the third is not; each takes a third of its time.
        QCOMPARE(map.at(Treble("C4")).recent, (std::vector<MasteryAnswer>{{true, 1000, Today(e)}}));
        QCOMPARE(map.at(Treble("G4")).recent, (std::vector<MasteryAnswer>{{false, 1000, Today(e)}}));
        QCOMPARE(map.at(Treble("E4")).answers, 2);
        QVERIFY(map.count({Clef::Bass, StaffNote::of('C', 3)}));
        QVERIFY(!map.count(Treble("C3")));
    }

    // A file of the version before is brought up to date by replaying its
    // answers in the order given: the same mastery as kept answer by answer.
    void olderFileReplayed()
    {
        StoreOnDisk e;
        e.store->open();
        e.clock.set(TestNoon().addDays(-3));
        Practise(e, HistoryMode::Training, QStringLiteral("E5"), 76, 20);
        Practise(e, HistoryMode::Training, QStringLiteral("D5"), 74, 3, false, 2500);
        e.clock.set(TestNoon().addDays(-2));
        Practise(e, HistoryMode::Drill, QStringLiteral("E5"), 76, 2);
        Practise(e, HistoryMode::ListeningDrill, QStringLiteral("D5"), 74, 4);
        const MasteryMap live = e.store->figures()->mastery();
        QCOMPARE(live.at(Treble("E5")).level(), MasteryLevel::Mastered);
        QCOMPARE(live.at(Treble("D5")).level(), MasteryLevel::Weak);
        const QString connection = e.store->connectionName();
        {
            QSqlDatabase db = QSqlDatabase::database(connection);
            QSqlQuery q(db);
            for (const char *sql : {"DROP TABLE note_mastery", "ALTER TABLE sessions DROP COLUMN fluency_set",
                                    "UPDATE schema_version SET version = 6"})
                QVERIFY2(q.exec(QString::fromLatin1(sql)), sql);
        }
        HistoryStore &store = e.reopen();
        QCOMPARE(store.state(), HistoryStore::State::Ready);
        QCOMPARE(store.figures()->mastery(), live);
    }

    // The program brings an older file up to date on a thread of its own:
    // open() returns at once, the answers given meanwhile wait (nothing is
    // said of a busy file) and go into the file once it is up to date,
    // replayed after the old ones; closing meanwhile waits for it, and the
    // end the thread still hands over afterwards changes nothing.
    void upgradeOnAThread_data()
    {
        QTest::addColumn<bool>("closeDuringIt");
        QTest::newRow("ends while the program runs") << false;
        QTest::newRow("the program closes during it") << true;
    }
    void upgradeOnAThread()
    {
        QFETCH(bool, closeDuringIt);
        StoreOnDisk e;
        e.store->open();
        e.clock.set(TestNoon().addDays(-1));
        Practise(e, HistoryMode::Training, QStringLiteral("E5"), 76, 20);
        {
            QSqlDatabase db = QSqlDatabase::database(e.store->connectionName());
            QSqlQuery q(db);
            for (const char *sql : {"DROP TABLE note_mastery", "ALTER TABLE sessions DROP COLUMN fluency_set",
                                    "UPDATE schema_version SET version = 6"})
                QVERIFY2(q.exec(QString::fromLatin1(sql)), sql);
        }
        e.store.reset();

        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        e.store = std::make_unique<HistoryStore>(e.path, e.clock);
        e.store->setUpgradeOnThread(true, [released] { released.wait(); });
        e.store->open();
        QCOMPARE(e.store->state(), HistoryStore::State::Upgrading);
        QCOMPARE(e.store->takeNotes(),
                 QStringList{QStringLiteral("正在整理较早的学习记录，稍后即可查看；答题照常记下。")});
        e.clock.set(TestNoon());
        Practise(e, HistoryMode::Drill, QStringLiteral("E5"), 76, 1);
        QCOMPARE(e.store->waitingAnswers(), 1);
        QVERIFY(e.store->figures()->mastery().empty()); // nothing to show until it is done
        QVERIFY(e.store->figures()->preparing());
        QVERIFY(!e.store->upgradeFinished());
        QCOMPARE(e.store->state(), HistoryStore::State::Upgrading);

        release.set_value();
        if (closeDuringIt) {
            QCOMPARE(e.store->close(0), 0);
            QCOMPARE(e.store->takeNotes(), QStringList{QStringLiteral("学习记录已整理好。")});
            QCoreApplication::sendPostedEvents();
            QCOMPARE(e.store->state(), HistoryStore::State::Ready);
            QVERIFY(e.store->takeNotes().isEmpty());
        } else {
            QStringList came;
            e.store->setNotesCame([&] { came = e.store->takeNotes(); });
            // Posted calls only, no timers: the upgrade's thread itself tells
            // the store that it has ended.
            QDeadlineTimer patience(20000);
            while (e.store->state() == HistoryStore::State::Upgrading && !patience.hasExpired()) {
                QCoreApplication::sendPostedEvents();
                std::this_thread::yield();
            }
            QCOMPARE(e.store->state(), HistoryStore::State::Ready);
            QCOMPARE(e.store->waitingAnswers(), 0);
            // The window is told at once, not at the next answer.
            QCOMPARE(came, QStringList{QStringLiteral("学习记录已整理好。")});
        }
        QVERIFY(!e.store->figures()->preparing());
        const NoteMastery m = e.reopen().figures()->mastery().at(Treble("E5"));
        QCOMPARE(m.answers, 21);
        QCOMPARE(m.level(), MasteryLevel::Mastered); // the old day and today
        QCOMPARE(e.store->figures()->days(1).front().answers, 1);
    }

    // A row that is not one of ours counts as a new note and is written
    // afresh by the next answer, which is kept.
    void unreadableRowStartsTheNoteAfresh()
    {
        StoreOnDisk e;
        e.store->open();
        Practise(e, HistoryMode::Training, QStringLiteral("F4"), 65, 3);
        {
            QSqlDatabase db = QSqlDatabase::database(e.store->connectionName());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("UPDATE note_mastery SET state = 'nonsense'")));
        }
        QVERIFY(e.store->figures()->mastery().empty());
        Practise(e, HistoryMode::Training, QStringLiteral("F4"), 65, 1);
        QCOMPARE(e.store->figures()->mastery().at(Treble("F4")).answers, 1);
        QCOMPARE(e.store->figures()->days(1).front().answers, 4);
    }

    // A row for a note no key plays (another program's, or damaged) is read
    // as no row at all, like an unreadable one: today's practice would ask
    // it. The keyboard's ends are C2 and C7 as they sound, whatever the
    // spelling.
    void rowsOutsideTheKeyboardAreNotRead_data()
    {
        QTest::addColumn<int>("clef");
        QTest::addColumn<QVariant>("step");
        QTest::addColumn<int>("accidental");
        QTest::addColumn<bool>("read");
        const int treble = int(Clef::Treble), bass = int(Clef::Bass);
        QTest::newRow("C2, the lowest key") << bass << QVariant(2 * 7) << 0 << true;
        QTest::newRow("B1, below it") << bass << QVariant(1 * 7 + 6) << 0 << false;
        QTest::newRow("C♭2 sounds B1") << bass << QVariant(2 * 7) << -1 << false;
        QTest::newRow("B♯1 sounds C2") << bass << QVariant(1 * 7 + 6) << 1 << true;
        QTest::newRow("C7, the highest key") << treble << QVariant(7 * 7) << 0 << true;
        QTest::newRow("C♯7, above it") << treble << QVariant(7 * 7) << 1 << false;
        QTest::newRow("B♯6 sounds C7") << treble << QVariant(6 * 7 + 6) << 1 << true;
        QTest::newRow("C♯10") << treble << QVariant(10 * 7) << 1 << false;
        QTest::newRow("a step far beyond any octave") << treble << QVariant(1 << 30) << 0 << false;
        QTest::newRow("a negative step") << treble << QVariant(-3) << 0 << false;
        QTest::newRow("a triple sharp") << treble << QVariant(4 * 7) << 3 << false;
        QTest::newRow("a step that is text") << treble << QVariant(QStringLiteral("E5")) << 0 << false;
        QTest::newRow("a clef of no staff") << 7 << QVariant(4 * 7 + 2) << 0 << false;
    }
    void rowsOutsideTheKeyboardAreNotRead()
    {
        QFETCH(int, clef);
        QFETCH(QVariant, step);
        QFETCH(int, accidental);
        QFETCH(bool, read);
        StoreOnDisk e;
        e.store->open();
        Practise(e, HistoryMode::Training, QStringLiteral("E5"), 76, 20);
        {
            QSqlDatabase db = QSqlDatabase::database(e.store->connectionName());
            QSqlQuery q(db);
            // The row of E5, whose state is a whole one of ours, moved to the note of the row.
            QVERIFY(q.prepare(QStringLiteral("UPDATE note_mastery SET clef = ?, step = ?, accidental = ?")));
            q.addBindValue(clef);
            q.addBindValue(step);
            q.addBindValue(accidental);
            QVERIFY(q.exec());
            QCOMPARE(q.numRowsAffected(), 1);
        }
        const MasteryMap map = e.store->figures()->mastery();
        QCOMPARE(int(map.size()), read ? 1 : 0);
        if (read) {
            QCOMPARE(map.begin()->first.note, (StaffNote{step.toInt(), accidental}));
            QCOMPARE(map.begin()->second.answers, 20);
        }
    }

    void practiceDaysAndFluencyRuns()
    {
        StoreOnDisk e;
        e.store->open();
        for (int back : {9, 3, 1, 0}) {
            e.clock.set(TestNoon().addDays(-back));
            Practise(e, HistoryMode::Drill, QStringLiteral("C4"), 60, 1);
        }
        const int today = Today(e);
        QCOMPARE(e.store->figures()->practiceDays(7), (std::vector<int>{today - 3, today - 1, today}));
        QCOMPARE(PracticeStreak(e.store->figures()->practiceDays(400), today), 2);

        // A fluency set's card is kept with its set; a test's is not a fluency run.
        for (int set : {2, 5}) {
            ExerciseSettings settings = FluencySetById(set)->settings;
            const auto session = e.store->beginSession(HistoryMode::Fluency, settings);
            e.store->recordAnswer(session, Answer(QStringLiteral("C4"), {60}, true, 800));
            Report card;
            card.questions = 40;
            card.right = 38;
            card.accuracy = 0.95;
            card.notesPerMinute = 38.0 + set;
            card.elapsedMs = 60000;
            e.store->finishSession(session, &card);
            e.clock.advanceMs(120000);
        }
        const auto test = e.store->beginSession(HistoryMode::Test, ExerciseSettings{});
        e.store->recordAnswer(test, Answer(QStringLiteral("C4"), {60}, true, 800));
        Report card;
        card.questions = 1;
        card.right = 1;
        e.store->finishSession(test, &card);

        const std::vector<FluencyRun> runs = e.reopen().figures()->fluencyRuns();
        QCOMPARE(int(runs.size()), 2);
        QCOMPARE(runs[0].set, 2);
        QCOMPARE(runs[0].notesPerMinute, 40.0);
        QCOMPARE(runs[1].set, 5);
        QCOMPARE(runs[1].right, 38);
        QCOMPARE(runs[1].accuracy, 0.95);
        QVERIFY(runs[0].startedAt < runs[1].startedAt);

        QVERIFY(e.store->figures()->clear());
        QVERIFY(e.store->figures()->mastery().empty());
        QVERIFY(e.store->figures()->fluencyRuns().empty());
        QVERIFY(e.store->figures()->practiceDays(30).empty());
    }
};

QTEST_GUILESS_MAIN(HistoryMasteryTest)
#include "test_history_mastery.moc"
