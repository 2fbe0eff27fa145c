// SPDX-License-Identifier: GPL-3.0-or-later
// The history file on disk: an answer survives the program being killed (as
// it is given, while an older file is brought up to date, and while the side
// file is being written), a file held by another copy, damaged or unwritable
// never stops practice, and a file of the first version is brought up to
// date with nothing lost.

#include "history/historyschema.h"
#include "historytesting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <cstdio>
#include <future>
#include <iostream>
#include <string>

namespace
{

// An empty result means an empty file, a missing one, or a folder in its place, because a failed
// open is not told apart. The comparisons below expect non-empty contents, so a file that is not
// there still fails them.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held and creates its folder first, since a test may write here before
// a store has made that folder. A failed QVERIFY returns from this helper alone: the test is
// marked as failed, but its next lines still run.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The bytes may stay in the QFile's buffer until it is destroyed at the closing brace, so they
    // are on disk when the helper returns, before a caller starts a store or a child on the file.
    f.write(bytes);
}

// Runs this test program as another copy of the program (see main below).
struct Child {
    // Starting does not wait for the child to do anything. A test has to call said() with the word
    // the child prints once it is in place, and only then rely on the lock, the answers or the
    // stop it was started for.
    QProcess process;
    explicit Child(const QStringList &args) { process.start(QCoreApplication::applicationFilePath(), args); }
    // A failed QVERIFY leaves the test early, so the child is ended here too. Left running, it
    // would sit on its standard input and could go on holding the history file.
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Collects output until the word turns up. It gives false when the child ends, or stays silent
    // for ten seconds, without having said it. The limit counts from the last output, not from the
    // call, and output read here is not kept for a later call.
    bool said(const QByteArray &word)
    {
        QByteArray out;
        while (!out.contains(word) && process.waitForReadyRead(10000))
            out += process.readAllStandardOutput();
        return out.contains(word);
    }
};

// Divisible by 3 and by 10, so the expected figures come out whole: 800 right answers of 1200, and
// 120 in the last session. It must also be well above two batches, because tests stop after the
// second one and still expect records to be left.
constexpr int kManyWaiting = 1200;

// Notes of side files being written that are left in the history.
int waitingTakenRows(HistoryStore &store)
{
    // Uses the store's own connection by name, so the store has to be open when this is called.
    QSqlQuery q(QSqlDatabase::database(store.connectionName()));
    if (!q.exec(QStringLiteral("SELECT count(*) FROM waiting_taken")) || !q.next())
        return 0; // no side file was ever written there
    return q.value(0).toInt();
}

// The text is pasted after FROM as it stands, so callers also pass a WHERE clause or a JOIN with
// it. A query that fails gives -1, which cannot be mistaken for an expected count of 0.
int countRows(HistoryStore &store, const QString &table)
{
    QSqlQuery q(QSqlDatabase::database(store.connectionName()));
    if (!q.exec(QStringLiteral("SELECT count(*) FROM ") + table) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// A session of the drill opened at the store's current time.
HistoryStore::SessionHandle drill(HistoryStore &store)
{
    // The default settings are enough here, as these tests look at how answers are kept and not at
    // what was practised. The handle goes back to recordAnswer and finishSession, which ties later
    // answers to the same session.
    return store.beginSession(HistoryMode::Drill, ExerciseSettings{});
}

// The history at `path` as the version before wrote it, so that the next
// open brings it up to date.
bool makeOlder(const QString &path)
{
    // The store must be closed before this is called, since the statements below change tables it
    // would be using. False means that the file could not be opened or that a statement failed.
    bool ok = true;
    {
        // The block ends the query and the connection object before removeDatabase is called,
        // because Qt warns about a connection still in use and leaves its queries unable to work.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(path);
        QSqlQuery q(db);
        ok = db.open();
        // Takes away what the upgrade from version 6 has to bring back, the note_mastery table and
        // the fluency_set column, and sets the number last. After a failed statement the && skips
        // the rest, so a half-changed file does not get the older number.
        for (const char *sql : {"DROP TABLE note_mastery", "ALTER TABLE sessions DROP COLUMN fluency_set",
                                "UPDATE schema_version SET version = 6"})
            ok = ok && q.exec(QString::fromLatin1(sql));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    return ok;
}

// `answers` answers a second apart from TestNoon() in three sessions (the
// first spans the first two batches a store writes a side file in), and the
// last session's end with its card.
WaitingAnswers manyWaiting(int answers)
{
    WaitingAnswers w;
    for (HistoryMode mode : {HistoryMode::Drill, HistoryMode::Training, HistoryMode::Test}) {
        StoreSession s;
        s.mode = mode;
        // The size is read before the push, so it is this session's index: with 1200 answers the
        // sessions start at noon, 1200 seconds later and 2400 seconds later. Different starts keep
        // the three apart.
        s.startedAt = TestNoon().addSecs(qint64(w.sessions.size()) * answers);
        w.sessions.push_back(s);
    }
    Report card;
    // The card is not worked out from the answers below, a third of which are wrong. Its 120
    // questions for 1200 answers are a mark by which a test finds the row that received the card.
    card.questions = answers / 10;
    card.right = card.questions;
    card.accuracy = 1;
    card.elapsedMs = 60000;
    w.sessions[2].report = card;
    // One and a half batches, so the first batch ends in the middle of session 0. A kill at that
    // point shows whether the second batch goes on in the same row or begins another for the
    // session.
    const int first = HistoryStore::kWaitingBatch * 3 / 2;
    for (int i = 0; i < answers; ++i) {
        // With 1200 answers, those from index `first` to 1079 go to session 1 and the last 120,
        // from 1080 to 1199, to session 2. For session 1 to get any, one and a half batches must
        // be fewer than 1080.
        const int session = i < first ? 0 : i < answers - answers / 10 ? 1 : 2;
        // Each third answer, beginning with the first, is wrong, which makes 400 wrong and 800
        // right out of 1200.
        w.ops.push_back({session, Answer(QStringLiteral("C4"), {60}, i % 3 != 0, 900), TestNoon().addSecs(i)});
    }
    // An entry without an answer is the end of its session. It makes 1201 records out of 1200
    // answers, a difference the batch counts in takingASideFileSurvivesAKill_data depend on.
    w.ops.push_back({2, std::nullopt, TestNoon().addSecs(answers)});
    return w;
}

} // namespace

// Qt Test runs the private slots in order and calls a slot once for each row of its _data partner.
// The tests make their own temporary history, so none relies on what another left behind. The
// clock mostly stands at TestNoon(), which is why names with 2026-03-10 can be expected word for
// word.
class HistoryStoreTest : public QObject
{
    Q_OBJECT

  private slots:
    void anAnswerIsOnDiskWhenTheProgramIsKilledRightAfterIt()
    {
        StoreOnDisk d;
        Child child({QStringLiteral("--answer-and-wait"), d.path});
        QVERIFY(child.said("written"));
        // Killed while the answer is still in the journal, not yet merged
        // into the main file.
        QVERIFY(QFileInfo(d.path + QStringLiteral("-wal")).size() > 0);
        // A kill runs no destructors, so the child's store gets no chance to close its file or
        // merge the journal. What the next store finds is what recordAnswer itself had put on
        // disk.
        child.process.kill();
        QVERIFY(child.process.waitForFinished());
        // Shows that the child was really cut down. An ordinary exit would have closed the store
        // first and proved nothing about a kill.
        QCOMPARE(child.process.exitStatus(), QProcess::CrashExit);

        // Opening the file again makes SQLite read the journal left beside it, and the answer
        // comes from there. The figures are keyed by the MIDI number of the note asked, so 60 is
        // the C4 the child recorded.
        HistoryStore &store = d.reopen();
        QCOMPARE(store.state(), HistoryStore::State::Ready);
        const auto keys = store.figures()->keys(HistoryPeriod::All);
        QCOMPARE(keys.size(), std::size_t(1));
        QCOMPARE(keys.at(60).total, 1);
        QCOMPARE(keys.at(60).right, 1);
    }

    void aFileHeldByAnotherCopyKeepsPracticeGoing_data()
    {
        QTest::addColumn<QString>("hold");
        QTest::addColumn<bool>("openFirst");
        // The two holds differ in strength. A writer in the middle of a transaction stops other
        // writers, though SQLite's write-ahead journal still lets them read. The exclusive hold
        // keeps others from the file altogether, and so is set up before the store's first open.
        QTest::newRow("the other copy is in the middle of writing") << "writer" << true;
        QTest::newRow("the other copy keeps the file to itself from before the start") << "exclusive" << false;
    }

    void aFileHeldByAnotherCopyKeepsPracticeGoing()
    {
        QFETCH(QString, hold);
        QFETCH(bool, openFirst);
        StoreOnDisk d;
        HistoryStore &store = *d.store;
        if (openFirst) {
            store.open();
            QCOMPARE(store.state(), HistoryStore::State::Ready);
        } else {
            // The child opens the file before the store has ever run. SQLite creates a missing
            // file but not a missing folder.
            QDir().mkpath(QFileInfo(d.path).absolutePath());
        }
        Child other({QStringLiteral("--hold"), d.path, hold});
        QVERIFY(other.said("holding"));
        if (!openFirst)
            store.open();

        // Beginning a session and answering work as usual while the file is held, and the answer
        // waits in the store. The user is told once, which is why the second answer below adds no
        // note although it waits too. takeNotes() also empties the list it returns.
        const auto session = drill(store);
        store.recordAnswer(session, Answer(QStringLiteral("C4"), {60}, true, 900));
        QCOMPARE(store.state(), HistoryStore::State::Busy);
        const QStringList notes = store.takeNotes();
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().contains(QStringLiteral("另一个 QuorVane 占用")), qPrintable(notes.first()));
        store.recordAnswer(session, Answer(QStringLiteral("D4"), {62}, true, 900));
        QVERIFY(store.takeNotes().isEmpty());
        QCOMPARE(store.waitingAnswers(), 2);

        // Waiting for the exit makes sure the lock is gone before the next answer. Exit code 0
        // means the child came through all its steps, with its own change rolled back.
        other.process.write("release\n");
        QVERIFY(other.process.waitForFinished());
        QCOMPARE(other.process.exitCode(), 0);
        // This answer is what sets off the next try: it is written together with the two that
        // waited, and the count drops from 2 to 0 without the store being opened again.
        store.recordAnswer(session, Answer(QStringLiteral("E4"), {64}, false, 900));
        QCOMPARE(store.state(), HistoryStore::State::Ready);
        QCOMPARE(store.waitingAnswers(), 0);
        // What was said is past: the line says so.
        QCOMPARE(store.takeNotes(), QStringList{QStringLiteral("学习记录已可写入，等待的答题都已记下。")});

        // A fresh store reads the file from disk, so the three keys show that the answers given
        // during the hold were really written. The last was wrong, so key 64 is listed with 0
        // right.
        const auto keys = d.reopen().figures()->keys(HistoryPeriod::All);
        QCOMPARE(keys.size(), std::size_t(3));
        QCOMPARE(keys.at(62).right, 1);
        QCOMPARE(keys.at(64).right, 0);
    }

    void aBadFileIsMovedAsideAndANewOneBegun_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("text instead of a database") << "text";
        QTest::newRow("the first page overwritten") << "pages";
        QTest::newRow("a folder in its place") << "folder";
        QTest::newRow("text with a journal beside it") << "journal";
        QTest::newRow("another program's database") << "foreign";
    }

    void aBadFileIsMovedAsideAndANewOneBegun()
    {
        QFETCH(QString, damage);
        StoreOnDisk d;
        // The name to expect is the file's own name with the clock's day added.
        const QString bad = d.path + QStringLiteral(".bad-2026-03-10");
        QByteArray original;
        if (damage == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(d.path));
            writeFile(d.path + QStringLiteral("/inside.txt"), "kept");
        } else if (damage == QLatin1String("pages")) {
            // A real history is made first and the store let go, so that the main file is complete
            // and no longer open when its bytes are changed.
            d.store->open();
            d.store->recordAnswer(drill(*d.store), Answer(QStringLiteral("C4"), {60}, true, 900));
            d.store.reset();
            original = readAll(d.path);
            QVERIFY(original.size() > 4096);
            // SQLite's file header takes the first 100 bytes and is left whole, so the file still
            // passes for a database at first sight. The other 3996 bytes of the 4096-byte first
            // page, where the list of tables starts, are overwritten.
            original.replace(100, 3996, QByteArray(3996, '\xAB'));
            writeFile(d.path, original);
        } else if (damage == QLatin1String("foreign")) {
            {
                // A sound SQLite file that holds none of the history's tables. It has to be moved
                // aside like a damaged one, because creating the history's tables inside it would
                // change another program's data.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
                db.setDatabaseName(d.path);
                QVERIFY(QDir().mkpath(QFileInfo(d.path).absolutePath()));
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.exec(QStringLiteral("CREATE TABLE contacts (name TEXT)")));
                QVERIFY(q.exec(QStringLiteral("INSERT INTO contacts VALUES ('张三')")));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
            original = readAll(d.path);
            QVERIFY(!original.isEmpty());
        } else {
            // With "journal", a -wal file lies beside the text as well, under the name SQLite
            // looks for when it opens the history.
            original = QByteArray("时间,模式\n").repeated(200);
            writeFile(d.path, original);
            if (damage == QLatin1String("journal"))
                writeFile(d.path + QStringLiteral("-wal"), "old journal");
        }

        HistoryStore &store = d.reopen();
        QCOMPARE(store.state(), HistoryStore::State::Ready);
        const QStringList notes = store.takeNotes();
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().contains(QStringLiteral("history.sqlite.bad-2026-03-10")), qPrintable(notes.first()));
        // A folder is moved with what is in it, and a file byte for byte. Whatever the user had
        // there can still be found under the new name.
        if (damage == QLatin1String("folder"))
            QCOMPARE(readAll(bad + QStringLiteral("/inside.txt")), QByteArray("kept"));
        else
            QCOMPARE(readAll(bad), original);
        // The journal gets the same new name with its -wal ending. If it stayed behind, it would
        // lie next to the new history as though it belonged to that.
        if (damage == QLatin1String("journal"))
            QCOMPARE(readAll(bad + QStringLiteral("-wal")), QByteArray("old journal"));

        // The new file takes answers at once and says nothing more. A single key after reopening
        // shows that nothing from the bad file was carried over, not even the C4 of the "pages"
        // row.
        store.recordAnswer(drill(store), Answer(QStringLiteral("G4"), {67}, true, 900));
        QVERIFY(store.takeNotes().isEmpty());
        const auto keys = d.reopen().figures()->keys(HistoryPeriod::All);
        QCOMPARE(keys.size(), std::size_t(1));
        QCOMPARE(keys.at(67).total, 1);
    }

    void aSecondBadFileOnTheSameDayGetsItsOwnName()
    {
        StoreOnDisk d;
        writeFile(d.path, "first");
        d.reopen();
        // The first reopen left a good new history under the usual name. It is closed before being
        // overwritten, so that the second text is a new bad file and not a change under an open
        // store.
        d.store.reset();
        writeFile(d.path, "second");
        d.reopen();
        QCOMPARE(readAll(d.path + QStringLiteral(".bad-2026-03-10")), QByteArray("first"));
        // The day's name is already taken, so the second file gets -2 after it and the first one
        // is not overwritten. The note must give the name really used, or the user would look in
        // the wrong file.
        QCOMPARE(readAll(d.path + QStringLiteral(".bad-2026-03-10-2")), QByteArray("second"));
        QVERIFY(d.store->takeNotes().first().contains(QStringLiteral("history.sqlite.bad-2026-03-10-2")));
    }

    void damageFoundOnlyWhenWritingMovesTheFileAsideAndKeepsTheAnswer()
    {
        StoreOnDisk d;
        d.store->open();
        d.store->recordAnswer(drill(*d.store), Answer(QStringLiteral("C4"), {60}, true, 900));
        int answersPage = 0;
        {
            QSqlQuery q(QSqlDatabase::database(d.store->connectionName()));
            // SQLite notes for each table the page its tree starts on, which saves the test from
            // guessing where the answers lie in the file.
            QVERIFY(q.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'answers'")) && q.next());
            answersPage = q.value(0).toInt();
        }
        d.store.reset();
        // The answers' page is damaged on disk; starting reads only the
        // first pages and finds nothing wrong.
        QByteArray bytes = readAll(d.path);
        QVERIFY(bytes.size() >= answersPage * 4096);
        // SQLite counts pages from 1, so page n begins at byte (n - 1) * 4096: page 5, for
        // example, fills bytes 16384 to 20479. The page size of 4096 is taken for granted here and
        // in the size check above.
        bytes.replace((answersPage - 1) * 4096, 4096, QByteArray(4096, '\xAB'));
        writeFile(d.path, bytes);
        HistoryStore &store = d.reopen();
        // No note yet: opening succeeded and the damage is still unnoticed. Without this check the
        // test could pass through the path for files found bad at the start.
        QVERIFY(store.takeNotes().isEmpty());

        // Writing the answer reaches the broken page. The store moves the file aside, begins a new
        // one and writes the same answer there, so recordAnswer comes back with the state Ready.
        store.recordAnswer(drill(store), Answer(QStringLiteral("D4"), {62}, true, 900));
        QCOMPARE(store.state(), HistoryStore::State::Ready);
        // The moved file equals the damaged bytes exactly, so the failed write left no trace in
        // it.
        QCOMPARE(readAll(d.path + QStringLiteral(".bad-2026-03-10")), bytes);
        QCOMPARE(store.takeNotes().size(), 1);
        const auto keys = d.reopen().figures()->keys(HistoryPeriod::All);
        // The earlier C4 stays in the moved file. The new history holds just the D4 whose writing
        // brought the damage to light.
        QCOMPARE(keys.size(), std::size_t(1));
        QCOMPARE(keys.at(62).total, 1);
    }

    void whenNothingCanBeWrittenPracticeGoesOnUnrecorded_data()
    {
        QTest::addColumn<QString>("cause");
        // Tests run as root in CI, where permissions stop nothing: a file
        // standing where the data folder should be cannot be got round.
        QTest::newRow("a file where the data folder should be") << "file for folder";
        QTest::newRow("the disk fills up") << "full";
    }

    void whenNothingCanBeWrittenPracticeGoesOnUnrecorded()
    {
        QFETCH(QString, cause);
        // Declared before the store, so it is destroyed after it: the store has closed its file by
        // the time the folder is deleted.
        QTemporaryDir dir;
        ManualWallClock clock(TestNoon());
        QString path = dir.filePath(QStringLiteral("QuorVane/history.sqlite"));
        if (cause == QLatin1String("file for folder")) {
            // The plain file takes the name of a folder on the way to the history. The data folder
            // below it cannot be created, and SQLite has nowhere to put its file.
            writeFile(dir.filePath(QStringLiteral("QuorVane")), "a file");
            path = dir.filePath(QStringLiteral("QuorVane/data/history.sqlite"));
        }
        HistoryStore store(path, clock);
        store.open();
        if (cause == QLatin1String("full")) {
            QCOMPARE(store.state(), HistoryStore::State::Ready);
            QSqlQuery q(QSqlDatabase::database(store.connectionName()));
            QVERIFY(q.exec(QStringLiteral("PRAGMA page_count")) && q.next());
            const int pages = q.value(0).toInt();
            // Stands in for a full disk: with the limit at the present size, the first write that
            // needs another page fails. SQLite keeps this limit for the connection and not in the
            // file, so it has to be set through the store's own connection.
            QVERIFY(q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
        }
        const auto session = drill(store);
        // Pages already in the file still have free room, so some answers fit before it must grow.
        // The loop goes on until the store gives up, and the bound of 500 keeps a store that never
        // does from running for ever.
        for (int i = 0; i < 500 && store.state() != HistoryStore::State::NotKept; ++i)
            store.recordAnswer(session, Answer(QStringLiteral("C4"), {60}, true, 900));
        QCOMPARE(store.state(), HistoryStore::State::NotKept);
        const QStringList notes = store.takeNotes();
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().contains(QStringLiteral("不会记下")), qPrintable(notes.first()));

        // Once the store has given up, answers are dropped and not held back: no new note, nothing
        // waiting, and finishing the session does no harm. The starting weights can still be asked
        // for, with D4 at the plain multiplier of 1.
        store.recordAnswer(session, Answer(QStringLiteral("D4"), {62}, true, 900));
        store.finishSession(session);
        QVERIFY(store.takeNotes().isEmpty());
        QCOMPARE(store.waitingAnswers(), 0);
        QCOMPARE(store.startingWeights(Clef::Treble).multiplier(StaffNote::of('D', 4)), 1);
        if (cause == QLatin1String("file for folder")) {
            // The figures can be asked for even though no history was ever opened. They come back
            // empty, so screens that show them need no special case.
            QVERIFY(store.figures()->isEmpty());
            QVERIFY(store.figures()->days(30).empty());
            QCOMPARE(readAll(dir.filePath(QStringLiteral("QuorVane"))), QByteArray("a file"));
        } else {
            // The D4 answered after the failure was not written, and as nothing was waiting it
            // will not turn up later either.
            QVERIFY(!store.figures()->keys(HistoryPeriod::All).contains(62));
            // Room again: the next answer is written, and the line says so;
            // a new failure is said again.
            QSqlQuery q(QSqlDatabase::database(store.connectionName()));
            QVERIFY(q.exec(QStringLiteral("PRAGMA max_page_count = 100000")));
            // The next answer is itself the new try. It succeeds without the store being opened
            // again, and the note speaks of answers from now on, since those given in between are
            // gone.
            store.recordAnswer(drill(store), Answer(QStringLiteral("E4"), {64}, true, 900));
            QCOMPARE(store.state(), HistoryStore::State::Ready);
            QCOMPARE(store.takeNotes(), QStringList{QStringLiteral("学习记录又能写入了，之后的答题都会记下。")});
            QVERIFY(store.figures()->keys(HistoryPeriod::All).contains(64));
            QVERIFY(q.exec(QStringLiteral("PRAGMA page_count")) && q.next());
            // The limit goes back to the present size for a second failure. One more note is
            // expected, which shows that getting better also resets the rule of saying a failure
            // once.
            QVERIFY(q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(q.value(0).toInt())));
            for (int i = 0; i < 500 && store.state() != HistoryStore::State::NotKept; ++i)
                store.recordAnswer(drill(store), Answer(QStringLiteral("C4"), {60}, true, 900));
            QCOMPARE(store.takeNotes().size(), 1);
        }
    }

    void aFileOfANewerProgramIsLeftAsItIs()
    {
        StoreOnDisk d;
        {
            // The query lives in a block of its own, so it is gone before reopen() closes the
            // connection it uses.
            d.store->open();
            QSqlQuery q(QSqlDatabase::database(d.store->connectionName()));
            QVERIFY(q.exec(QStringLiteral("UPDATE schema_version SET version = 9")));
        }
        HistoryStore &store = d.reopen();
        // A higher version number is not damage. The store keeps nothing for this run and leaves
        // the file under its own name, so that the newer program finds it again.
        QCOMPARE(store.state(), HistoryStore::State::NotKept);
        store.recordAnswer(drill(store), Answer(QStringLiteral("C4"), {60}, true, 900));
        QVERIFY(!QFileInfo::exists(d.path + QStringLiteral(".bad-2026-03-10")));
        d.store.reset();
        // The file is read through a separate connection after the store is closed, to see what is
        // on disk and not what the store says of it. Version 9 and no answers mean that nothing
        // was written.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(d.path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT version FROM schema_version")) && q.next());
        QCOMPARE(q.value(0).toInt(), 9);
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM answers")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        // The query and then the connection object are emptied, because removeDatabase needs both
        // to have let go of the connection.
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    void mistakesAndRegionsAreKept();

    void answersWaitingAtCloseAreKeptForTheNextStart_data()
    {
        QTest::addColumn<QString>("release");
        QTest::newRow("the other copy lets go while closing waits") << "during the wait";
        QTest::newRow("the other copy holds the file past the wait") << "after closing";
        QTest::newRow("the other copy still holds it at the next start") << "after the next run";
    }

    // Two answers written, then the file is held by another copy, two more
    // answered: all four end up in the file, in the session they were given in.
    void answersWaitingAtCloseAreKeptForTheNextStart()
    {
        QFETCH(QString, release);
        StoreOnDisk d;
        d.store->open();
        const auto session = drill(*d.store);
        d.store->recordAnswer(session, Answer(QStringLiteral("C4"), {60}, true, 900));
        d.store->recordAnswer(session, Answer(QStringLiteral("D4"), {62}, true, 900));
        // Kept behind a pointer so that the test can end the child at a chosen moment, before the
        // last store is opened.
        auto other = std::make_unique<Child>(QStringList{QStringLiteral("--hold"), d.path, QStringLiteral("writer")});
        QVERIFY(other->said("holding"));
        d.store->recordAnswer(session, Answer(QStringLiteral("E4"), {64}, true, 900));
        d.store->recordAnswer(session, Answer(QStringLiteral("F4"), {65}, false, 900));
        d.store->finishSession(session);
        // Counts answers only. The end of the session waits as well but is not part of the 2; the
        // check for finished = 1 further down shows that it was not lost.
        QCOMPARE(d.store->waitingAnswers(), 2);
        const QString side = d.path + QStringLiteral(".waiting");
        // For the cases where the hold must be over before the next step. The other case sends the
        // same line without waiting for the child to exit, because there the store has to do the
        // waiting.
        const auto letGo = [&] {
            other->process.write("release\n");
            QVERIFY(other->process.waitForFinished());
        };

        if (release == QLatin1String("during the wait")) {
            other->process.write("release\n");
            QVERIFY(other->process.waitForBytesWritten());
            // close() waits up to the given milliseconds for the file and returns how many answers
            // it could keep nowhere. The child lets go well within the minute, so the answers go
            // into the history and no side file is needed.
            QCOMPARE(d.store->close(60000), 0);
            QVERIFY(!QFileInfo::exists(side));
        } else {
            // A tenth of a second is not enough, as the child still holds the file. The answers go
            // to the side file, and 0 is returned because that counts as kept.
            QCOMPARE(d.store->close(100), 0);
            QVERIFY(QFileInfo::exists(side));
            int answers = 2;
            if (release == QLatin1String("after the next run")) {
                // The file is still held at this start. The store takes the two answers from the
                // side file into its waiting list, adds a third, and on closing must put all three
                // back: writing just its own would lose the first two.
                HistoryStore &held = d.reopen();
                QCOMPARE(held.state(), HistoryStore::State::Busy);
                QCOMPARE(held.waitingAnswers(), 2);
                held.recordAnswer(drill(held), Answer(QStringLiteral("G4"), {67}, true, 900));
                QCOMPARE(held.close(100), 0);
                answers = 3;
            }
            letGo();
            // The first start with the file free writes what waited, says how many that was and
            // removes the side file. The number is 2, or 3 when a run in between added its own.
            HistoryStore &store = d.reopen();
            QCOMPARE(store.waitingAnswers(), 0);
            QCOMPARE(store.takeNotes(),
                     QStringList{QStringLiteral("上次关闭时未能写入的 %1 道答题已记入学习记录。").arg(answers)});
            QVERIFY(!QFileInfo::exists(side));
        }
        other.reset();

        HistoryStore &store = d.reopen();
        // The note was given by the run that did the writing. Repeating it at this start would
        // tell the user of answers written a second time.
        QVERIFY(store.takeNotes().isEmpty());
        const auto keys = store.figures()->keys(HistoryPeriod::All);
        QCOMPARE((std::pair{keys.at(65).right, keys.at(65).total}), (std::pair{0, 1}));
        QCOMPARE(keys.at(60).total + keys.at(62).total + keys.at(64).total, 3);
        // All four answers are in row 1, though two were written directly and two came by way of
        // the side file. The side file must therefore name the row that a session already has.
        QCOMPARE(countRows(store, QStringLiteral("answers WHERE session_id = 1")), 4);
        QCOMPARE(countRows(store, QStringLiteral("sessions WHERE id = 1 AND finished = 1")), 1);
        // The G4 of the run in between was given in a session of its own, which makes a second
        // row. In the other cases a second row would mean that the first session had been split.
        const int expectedSessions = release == QLatin1String("after the next run") ? 2 : 1;
        QCOMPARE(countRows(store, QStringLiteral("sessions")), expectedSessions);
    }

    void answersThatCanBeKeptNowhereAreCounted_data()
    {
        QTest::addColumn<QString>("inTheWay");
        QTest::newRow("a folder where the side file goes") << "folder";
        QTest::newRow("another run's side file that cannot be read") << "unreadable";
    }

    void answersThatCanBeKeptNowhereAreCounted()
    {
        QFETCH(QString, inTheWay);
        StoreOnDisk d;
        d.store->open();
        const QString side = d.path + QStringLiteral(".waiting");
        // With the history held by the child and something already in the side file's place, both
        // ways of keeping the answers are shut.
        if (inTheWay == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(side));
        else
            writeFile(side, "{\"format\": 1, \"sessions\": [");
        Child other({QStringLiteral("--hold"), d.path, QStringLiteral("writer")});
        QVERIFY(other.said("holding"));
        const auto session = drill(*d.store);
        d.store->recordAnswer(session, Answer(QStringLiteral("C4"), {60}, true, 900));
        d.store->recordAnswer(session, Answer(QStringLiteral("D4"), {62}, true, 900));
        // The result is the number of answers lost, here both. The waiting list is empty
        // afterwards, so they are reported once and not counted again.
        QCOMPARE(d.store->close(100), 2);
        QCOMPARE(d.store->waitingAnswers(), 0);
        if (inTheWay == QLatin1String("unreadable"))
            QCOMPARE(readAll(side), QByteArray("{\"format\": 1, \"sessions\": ["));
        else
            QVERIFY(QFileInfo(side).isDir());
        QVERIFY(LostAnswersSentence(2).contains(QStringLiteral("2 道答题未能记录")));
    }

    void aSideFileIsTakenWholeOrSetAside_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("written");
        const QByteArray session = R"({"mode":3,"clef":0,"chords":false,"halfTones":false,"testSeconds":60,)"
                                   R"("startedAt":1773140400000,"id":0,"finished":false})";
        // Builds a whole side file in the older form, one JSON object, with a single answer that
        // names its session by its place in the list. Empty `sessions` text leaves index 0
        // pointing at nothing.
        const auto file = [&](const QByteArray &sessions, const QByteArray &answer) {
            return R"({"format":1,"sessions":[)" + sessions + R"(],"waiting":[{"session":0,"at":1773140460000,)" +
                   R"("answer":)" + answer + "}]}";
        };
        const auto answer = [](const QByteArray &notes, const QByteArray &struck = "[[60,900]]") {
            return R"({"notes":)" + notes + R"(,"questionClef":0,"grandStaff":false,"middleCOnTreble":true,)" +
                   R"("key":0,"right":true,"timedOut":false,"responseMs":900,"struck":)" + struck +
                   R"(,"limitMs":0,"clef":0,"source":0})";
        };
        QTest::newRow("a whole answer") << file(session, answer("[[28,0]]")) << 1;
        QTest::newRow("not JSON") << QByteArray("学习记录") << 0;
        // Cuts off the closing brackets and nothing else. The answer itself is complete, but the
        // text no longer parses, and a part of such a file must not be taken.
        QTest::newRow("cut off") << file(session, answer("[[28,0]]")).chopped(3) << 0;
        QTest::newRow("a newer format") << file(session, answer("[[28,0]]")).replace("\"format\":1", "\"format\":2")
                                        << 0;
        QTest::newRow("an answer for a session not in the file") << file("", answer("[[28,0]]")) << 0;
        QTest::newRow("MIDI's top note") << file(session, answer("[[67,0]]", "[[127,900]]")) << 1;
        // Raising the second number of the pair from 0 to 1 asks for a note one key above 127. The
        // struck key is still in range, so this row tests the check on the asked note alone.
        QTest::newRow("a note above MIDI's top") << file(session, answer("[[67,1]]", "[[127,900]]")) << 0;
        QTest::newRow("a key above MIDI's top") << file(session, answer("[[67,0]]", "[[128,900]]")) << 0;
        QTest::newRow("a key below any") << file(session, answer("[[28,0]]", "[[-1,900]]")) << 0;
        // Times are whole milliseconds. The file is refused, and not rounded to 900 or 901.
        QTest::newRow("a fractional time") << file(session, answer("[[28,0]]", "[[60,900.5]]")) << 0;
        QTest::newRow("no notes") << file(session, answer("[]")) << 0;
        // A key signature is seven flats to seven sharps; a clef, on the
        // answer, its question and its session, the treble (0) or the bass (1).
        const auto with = [&](const char *from, const char *to, const char *where = "answer") {
            QByteArray s = session, a = answer("[[28,0]]");
            (QByteArrayView(where) == "session" ? s : a).replace(from, to);
            return file(s, a);
        };
        QTest::newRow("key -8") << with("\"key\":0", "\"key\":-8") << 0;
        QTest::newRow("key -7") << with("\"key\":0", "\"key\":-7") << 1;
        QTest::newRow("key 7") << with("\"key\":0", "\"key\":7") << 1;
        QTest::newRow("key 8") << with("\"key\":0", "\"key\":8") << 0;
        for (const char *field : {"clef", "questionClef"}) {
            const QByteArray from = QByteArray("\"") + field + "\":0";
            // For either field, -1 and 2 lie just outside the two clefs and must sink the whole
            // file, while 1 is the bass and must be written.
            for (const auto &[clef, written] : {std::pair{-1, 0}, std::pair{1, 1}, std::pair{2, 0}})
                QTest::addRow("the answer's %s %d", field, clef)
                    << with(from, QByteArray("\"") + field + "\":" + QByteArray::number(clef)) << written;
        }
        QTest::newRow("the session's clef -1") << with("\"clef\":0", "\"clef\":-1", "session") << 0;
        QTest::newRow("the session's clef 1") << with("\"clef\":0", "\"clef\":1", "session") << 1;
        QTest::newRow("the session's clef 2") << with("\"clef\":0", "\"clef\":2", "session") << 0;
    }

    void aSideFileIsTakenWholeOrSetAside()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, written);
        StoreOnDisk d;
        const QString side = d.path + QStringLiteral(".waiting");
        writeFile(side, text);
        HistoryStore &store = d.reopen();
        QCOMPARE(countRows(store, QStringLiteral("answers")), written);
        // The side file is gone in both outcomes, written or set aside, so the next start does not
        // meet it again.
        QVERIFY(!QFileInfo::exists(side));
        const QStringList notes = store.takeNotes();
        QCOMPARE(notes.size(), 1);
        if (written) {
            QCOMPARE(notes.first(), QStringLiteral("上次关闭时未能写入的 1 道答题已记入学习记录。"));
        } else {
            // The name has the time of day as well as the date, here 120000 for the test clock's
            // noon. The note names this file, and its text is exactly what was found.
            const QString aside = side + QStringLiteral(".bad-2026-03-10-120000");
            QVERIFY2(notes.first().contains(QFileInfo(aside).fileName()), qPrintable(notes.first()));
            QCOMPARE(readAll(aside), text);
        }
    }

    // Everything an answer and a test's card carry comes back from the side file.
    void aSideFileKeepsEverythingTheFileWrites()
    {
        // The values differ from one another and, where it matters, from what an empty record
        // would hold, so that a field left out or swapped on the way through the text shows up
        // below.
        WaitingAnswers w;
        StoreSession test;
        test.mode = HistoryMode::Test;
        test.settings.clef = Clef::Bass;
        test.settings.chords = true;
        test.settings.halfTones = true;
        test.settings.testSeconds = 120;
        test.startedAt = TestNoon();
        test.id = 17;
        Report card;
        card.questions = 9;
        card.right = 7;
        // A fraction with no short decimal form. The tuples below are compared exactly, so it must
        // come back from the text as the very same double.
        card.accuracy = 7.0 / 9;
        card.notesPerMinute = 31.5;
        card.medianMs = 1400;
        card.medianMsPerNote = 700;
        card.elapsedMs = 120000;
        card.grade = Grade::Good;
        test.report = card;
        test.finished = true;
        StoreSession fluency;
        fluency.mode = HistoryMode::Fluency;
        fluency.settings.fluencySet = 4;
        fluency.startedAt = TestNoon();
        w.sessions = {StoreSession{}, test, fluency};
        w.sessions[0].startedAt = TestNoon();
        AnswerRecord a =
            Answer(QStringLiteral("B♭2-D4"), {46, 61}, false, 2100, 5000, Clef::Bass, AnswerSource::MidiKeyboard);
        a.result.question.grandStaff = true;
        a.result.question.middleCOnTreble = false;
        a.result.question.key = KeySignature(-3);
        a.result.struck = {{46, 800}, {61, 2100}};
        a.result.mistake = Finding{.kind = Mistake::StepSlip, .asked = StaffNote::of('D', 4), .answeredMidi = 61};
        AnswerRecord read = Answer(QStringLiteral("E4"), {64}, true, 400);
        // A negative offset and a bar named 12a: a reader that took offsets as unsigned or bars as
        // numbers would fail on this answer.
        read.sight = SightAnswer{.tempo = 96,
                                 .readAhead = 3,
                                 .followed = true,
                                 .offsetMs = -37,
                                 .onTime = true,
                                 .piece = QStringLiteral("小步舞曲"),
                                 .bar = QStringLiteral("12a")};
        // A note that was missed has no offset at all, which is not the same as an offset of 0.
        // The absent value must come back absent, along with the empty piece and bar.
        AnswerRecord missed = Answer(QStringLiteral("F4"), {}, false, 700);
        missed.sight = SightAnswer{
            .tempo = 60, .readAhead = 0, .followed = true, .offsetMs = {}, .onTime = false, .piece = {}, .bar = {}};
        // The entries go from session 1 to its end and then back to session 0. Their order is part
        // of what is kept, so they must not come back grouped by session.
        w.ops = {{1, a, TestNoon().addSecs(5)},
                 {1, std::nullopt, TestNoon().addSecs(6)},
                 {0, read, TestNoon().addSecs(7)},
                 {0, missed, TestNoon().addSecs(8)}};

        WaitingAnswers back;
        QVERIFY(DecodeWaiting(EncodeWaiting(w), back));
        QCOMPARE(back.sessions.size(), std::size_t(3));
        // A fluency set keeps its number; other sessions have none.
        QCOMPARE((std::pair{back.sessions[2].mode, back.sessions[2].settings.fluencySet}),
                 (std::pair{HistoryMode::Fluency, 4}));
        QCOMPARE(back.sessions[1].settings.fluencySet, 0);
        const StoreSession &s = back.sessions[1];
        // A session that comes back with a row id also has checkId set. Between two runs the row
        // may have been deleted, so the id must not be used unchecked;
        // aWaitingAnswerWhoseSessionRowIsGoneGetsANewOne shows that case.
        QCOMPARE(
            (std::tuple{s.mode, s.settings.clef, s.settings.chords, s.settings.halfTones, s.settings.testSeconds,
                        s.startedAt, s.id, s.checkId, s.finished}),
            (std::tuple{HistoryMode::Test, Clef::Bass, true, true, 120, TestNoon(), std::int64_t(17), true, true}));
        QVERIFY(s.report);
        QCOMPARE((std::tuple{s.report->questions, s.report->right, s.report->accuracy, s.report->notesPerMinute,
                             s.report->medianMs, s.report->medianMsPerNote, s.report->elapsedMs, s.report->grade}),
                 (std::tuple{9, 7, card.accuracy, 31.5, std::int64_t(1400), std::int64_t(700), std::int64_t(120000),
                             Grade::Good}));
        QVERIFY(!back.sessions[0].report);
        QCOMPARE(back.ops.size(), std::size_t(4));
        // Four entries but three answers, because the end of the session is an entry without one.
        QCOMPARE(back.answers(), 3);
        QVERIFY(!back.ops[0].answer->sight);
        QCOMPARE(back.ops[2].answer->sight, read.sight);
        QCOMPARE(back.ops[3].answer->sight, missed.sight);
        QVERIFY(!back.ops[1].answer);
        // The end of a session has its own time, a second after the answer before it, and does not
        // borrow that answer's.
        QCOMPARE(back.ops[1].at, TestNoon().addSecs(6));
        const AnswerRecord &b = *back.ops[0].answer;
        QCOMPARE(b.result.question.notes, a.result.question.notes);
        QCOMPARE(
            (std::tuple{b.result.question.grandStaff, b.result.question.middleCOnTreble, b.result.question.key.fifths(),
                        b.result.right, b.result.timedOut, b.result.responseMs, b.result.limitMs, b.clef, b.source}),
            (std::tuple{true, false, -3, false, false, std::int64_t(2100), 5000, Clef::Bass,
                        AnswerSource::MidiKeyboard}));
        QCOMPARE(b.result.struck, a.result.struck);
        QVERIFY(b.result.mistake);
        QCOMPARE((std::tuple{b.result.mistake->kind, b.result.mistake->asked, b.result.mistake->answeredMidi}),
                 (std::tuple{Mistake::StepSlip, StaffNote::of('D', 4), 61}));
    }

    // Notes read in lines are kept with their tempo, span and offset, and
    // "视奏" gives them by day: accuracy, the share "准" of those played in
    // time (等待模式's notes have no timing), the mean tempo and span. Other
    // answers of the same day are not among them.
    void sightReadingByDay()
    {
        StoreOnDisk d;
        HistoryStore &store = *d.store;
        store.open();
        // Builds one sight-read note. When `right` is false no key is struck, so a wrong note here
        // is a missed one.
        const auto sight = [](const QString &note, bool right, bool followed, std::optional<int> offset, bool onTime,
                              int tempo, int span) {
            AnswerRecord a = Answer(note, right ? std::set<int>{60} : std::set<int>{}, right, 500);
            a.sight = SightAnswer{.tempo = tempo,
                                  .readAhead = span,
                                  .followed = followed,
                                  .offsetMs = offset,
                                  .onTime = onTime,
                                  .piece = {},
                                  .bar = {}};
            return a;
        };
        // The clock is moved before the session begins, since the day an answer counts for comes
        // from the store's clock.
        d.clock.set(TestNoon().addDays(-1));
        auto session = store.beginSession(HistoryMode::SightReading, ExerciseSettings{});
        // Neither note was played along with a beat, so the day has two notes but none that are
        // timed. The spans 0 and 2 give a mean of 1.
        store.recordAnswer(session, sight(QStringLiteral("C4"), true, false, {}, false, 60, 0));
        store.recordAnswer(session, sight(QStringLiteral("C4"), false, false, {}, false, 60, 2));
        store.finishSession(session);
        d.clock.set(TestNoon());
        session = store.beginSession(HistoryMode::SightReading, ExerciseSettings{});
        // All three notes count as timed, including the missed one with no offset, and one was on
        // time. The spans 1, 1 and 4 give a mean of 2, and the tempos 100, 100 and 120 add up to
        // 320.
        store.recordAnswer(session, sight(QStringLiteral("C4"), true, true, 10, true, 100, 1));
        store.recordAnswer(session, sight(QStringLiteral("C4"), true, true, 120, false, 100, 1));
        store.recordAnswer(session, sight(QStringLiteral("C4"), false, true, {}, false, 120, 4));
        store.finishSession(session);
        // An ordinary answer on the same day. If it were counted, the day would show four notes
        // and not three.
        const auto drill = store.beginSession(HistoryMode::Drill, ExerciseSettings{});
        store.recordAnswer(drill, Answer(QStringLiteral("C4"), {60}, true, 900));
        store.close(2000);

        HistoryStore &again = d.reopen();
        const std::vector<SightDay> days = again.figures()->sightDays(30);
        QCOMPARE(days.size(), std::size_t(2));
        QCOMPARE((std::tuple{days[0].day, days[0].notes, days[0].right, days[0].timed, days[0].onTime}),
                 (std::tuple{TestNoon().date().addDays(-1), 2, 1, 0, 0}));
        // With no timed notes the share on time is 0, and not the result of dividing by zero.
        QCOMPARE((std::tuple{days[0].tempo, days[0].readAhead, days[0].onTimeShare()}), (std::tuple{60.0, 1.0, 0.0}));
        QCOMPARE((std::tuple{days[1].day, days[1].notes, days[1].right, days[1].timed, days[1].onTime}),
                 (std::tuple{TestNoon().date(), 3, 2, 3, 1}));
        QCOMPARE(days[1].readAhead, 2.0);
        // The mean tempo is 320 / 3, which has no exact double. Multiplying by 3 and rounding
        // avoids comparing the fraction itself.
        QCOMPARE(qRound(days[1].tempo * 3), 320);
        // Yesterday is out of a one-day look.
        QCOMPARE(again.figures()->sightDays(1).size(), std::size_t(1));
    }

    // Notes read from scores are kept with the piece and the bar; "乐曲"
    // lists each piece once, the one practised last first, with its best
    // session's share right and its fastest tempo. Generated lines are not
    // pieces.
    void piecesPractised()
    {
        StoreOnDisk d;
        HistoryStore &store = *d.store;
        store.open();
        const auto note = [](bool right, int tempo, const QString &piece, const QString &bar) {
            AnswerRecord a = Answer(QStringLiteral("C4"), right ? std::set<int>{60} : std::set<int>{}, right, 500);
            a.sight = SightAnswer{.tempo = tempo,
                                  .readAhead = 0,
                                  .followed = false,
                                  .offsetMs = {},
                                  .onTime = false,
                                  .piece = piece,
                                  .bar = bar};
            return a;
        };
        const QString minuet = QStringLiteral("小步舞曲"), ode = QStringLiteral("欢乐颂");
        d.clock.set(TestNoon().addDays(-2));
        auto s = store.beginSession(HistoryMode::SightReading, ExerciseSettings{});
        // Two of four right at tempo 80, while the next day brings three of four at 60. The best
        // share and the fastest tempo thus belong to different sessions and have to be found
        // separately.
        for (bool right : {true, false, false, true}) // 50 %
            store.recordAnswer(s, note(right, 80, minuet, QStringLiteral("1")));
        store.finishSession(s);
        d.clock.set(TestNoon().addDays(-1));
        s = store.beginSession(HistoryMode::SightReading, ExerciseSettings{});
        for (bool right : {true, true, true, false}) // 75 %, slower
            store.recordAnswer(s, note(right, 60, minuet, QStringLiteral("2")));
        store.recordAnswer(s, note(true, 60, QString(), QString())); // a generated line
        store.finishSession(s);
        d.clock.set(TestNoon());
        s = store.beginSession(HistoryMode::SightReading, ExerciseSettings{});
        store.recordAnswer(s, note(true, 100, ode, QStringLiteral("0")));
        store.finishSession(s);
        store.close(2000);

        HistoryStore &again = d.reopen();
        const std::vector<PieceFigures> pieces = again.figures()->pieces();
        QCOMPARE(pieces.size(), std::size_t(2));
        QCOMPARE((std::tuple{pieces[0].piece, pieces[0].sessions, pieces[0].notes, pieces[0].fastestTempo}),
                 (std::tuple{ode, 1, 1, 100}));
        QCOMPARE(pieces[0].lastDay, TestNoon().date());
        // Eight notes and not nine: the generated line of the second session has no piece name and
        // is left out, though it was played in the same session.
        QCOMPARE((std::tuple{pieces[1].piece, pieces[1].sessions, pieces[1].notes, pieces[1].fastestTempo}),
                 (std::tuple{minuet, 2, 8, 80}));
        // The best session's share, 3 of 4. Taking both sessions together would give 5 of 8, or
        // 0.625.
        QCOMPARE(pieces[1].bestAccuracy, 0.75);
        QCOMPARE(pieces[1].lastDay, TestNoon().date().addDays(-1));
    }

    // Answers given while an older file is brought up to date go into the
    // side file as they come: killed before the upgrade ends, the next start
    // writes every one of them, after what a run before left there. A last
    // line cut off by a kill is not a record, and lines added after it start
    // on a line of their own.
    void answersGivenDuringAnUpgradeSurviveAKill_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("fromBefore");
        QTest::newRow("no side file before") << QByteArray() << 0;
        WaitingAnswers two;
        // Two A4 answers from the day before. No other answer in this test asks for key 69, so its
        // count shows how many came out of the old side file.
        two.sessions.push_back(StoreSession{});
        two.sessions.back().startedAt = TestNoon().addDays(-1);
        for (int i = 0; i < 2; ++i)
            two.ops.push_back({0, Answer(QStringLiteral("A4"), {69}, true, 900), TestNoon().addDays(-1).addSecs(i)});
        QTest::newRow("a side file of the program before") << EncodeWaiting(two) << 2;
        // Two whole answers in the form of one record a line, then a third line without its last 9
        // bytes. That piece must not be counted, and the child's own lines must not be joined to
        // it.
        QTest::newRow("a side file whose last line a kill cut off")
            << WaitingLines(two, QStringLiteral("cut")) + WaitingOpLine(two.ops.back()).chopped(9) << 2;
    }
    void answersGivenDuringAnUpgradeSurviveAKill()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, fromBefore);
        StoreOnDisk d;
        d.store->open();
        d.clock.set(TestNoon().addDays(-2));
        // One answer is in the history before it is made older. It shows afterwards that the
        // interrupted upgrade did not cost what the file already held.
        d.store->recordAnswer(drill(*d.store), Answer(QStringLiteral("E5"), {76}, true, 900));
        d.store.reset();
        QVERIFY(makeOlder(d.path));
        const QString side = d.path + QStringLiteral(".waiting");
        if (!before.isEmpty())
            writeFile(side, before);

        // The child is told how many answers lie in the side file, so that it can check for those
        // plus its own eight before it says "answered".
        Child child({QStringLiteral("--answer-while-upgrading"), d.path, QString::number(fromBefore)});
        QVERIFY(child.said("answered"));
        child.process.kill();
        QVERIFY(child.process.waitForFinished());
        QCOMPARE(child.process.exitStatus(), QProcess::CrashExit);

        // This start finds a history that is still old and a side file with the answers. It has to
        // finish the upgrade first and then write them, and it is Ready with the side file gone
        // when open returns.
        HistoryStore &store = d.reopen();
        QCOMPARE(store.state(), HistoryStore::State::Ready);
        QVERIFY(!QFileInfo::exists(side));
        const auto keys = store.figures()->keys(HistoryPeriod::All);
        const auto tally = [&](int midi) {
            // A key nobody was asked has no entry, and at() would throw. The count for A4 is 0
            // when there was no side file before, so the missing key is read as 0 of 0.
            return keys.count(midi) ? std::pair{keys.at(midi).right, keys.at(midi).total} : std::pair{0, 0};
        };
        QCOMPARE(tally(76), (std::pair{1, 1})); // the old answer
        // The child answers wrong at i = 0, 3 and 6 and right at the other five. The wrong answers
        // struck 62 but are counted under 60, the key that was asked.
        QCOMPARE(tally(60), (std::pair{5, 8})); // the child's
        QCOMPARE(tally(69).second, fromBefore);
        // The child's eight answers and its end in the one session it began.
        QCOMPARE(countRows(store, QStringLiteral("sessions WHERE mode = 3 AND finished = 1")), 1);
        QCOMPARE(countRows(store, QStringLiteral("answers a JOIN sessions s ON s.id = a.session_id WHERE s.mode = 3")),
                 8);
        QCOMPARE(countRows(store, QStringLiteral("answers")), 1 + 8 + fromBefore);
    }

    // A side file is written in batches, each noting in the history how far
    // it got: killed anywhere while taking it, the next start writes every
    // answer once, each session in one row.
    void takingASideFileSurvivesAKill_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("written");
        QTest::addColumn<bool>("oldFormat");
        // The batch steps count records, and the session's end is one of them, so the last batch
        // ends at 1201. The step after the file's removal is given the number of answers, 1200.
        const int batch = HistoryStore::kWaitingBatch, all = kManyWaiting + 1;
        using Step = HistoryStore::TakeStep;
        // Killed inside the transaction: SQLite drops the uncommitted batch, and the next start
        // must write it again from the beginning.
        QTest::newRow("the first batch written, not committed") << int(Step::BatchWritten) << batch << false;
        QTest::newRow("after the first batch") << int(Step::BatchCommitted) << batch << false;
        QTest::newRow("after the second batch") << int(Step::BatchCommitted) << 2 * batch << false;
        QTest::newRow("the last batch written, not committed") << int(Step::BatchWritten) << all << false;
        // Everything is in the history, but the side file is still there. The next start can tell
        // only from the note of how far the file was taken that nothing is left to write.
        QTest::newRow("after the last batch, before the file is removed") << int(Step::BatchCommitted) << all << false;
        QTest::newRow("after the file is removed") << int(Step::FileRemoved) << kManyWaiting << false;
        QTest::newRow("a file of the program before, after the first batch")
            << int(Step::BatchCommitted) << batch << true;
    }
    void takingASideFileSurvivesAKill()
    {
        QFETCH(int, step);
        QFETCH(int, written);
        QFETCH(bool, oldFormat);
        StoreOnDisk d;
        const QString side = d.path + QStringLiteral(".waiting");
        const WaitingAnswers w = manyWaiting(kManyWaiting);
        writeFile(side, oldFormat ? EncodeWaiting(w) : WaitingLines(w, QStringLiteral("many")));

        Child child({QStringLiteral("--take"), d.path, QString::number(step), QString::number(written)});
        // The child prints this from inside the store's own step and then stays there, so the kill
        // falls exactly at that point of the work.
        QVERIFY(child.said("stopped"));
        child.process.kill();
        QVERIFY(child.process.waitForFinished());
        QCOMPARE(child.process.exitStatus(), QProcess::CrashExit);

        HistoryStore &store = d.reopen();
        QCOMPARE(store.state(), HistoryStore::State::Ready);
        QVERIFY(!QFileInfo::exists(side));
        // A batch taken twice would give more than 1200 and a skipped one fewer. The right answers
        // are checked as well: 1200 * 2 / 3 is 800.
        QCOMPARE(countRows(store, QStringLiteral("answers")), kManyWaiting);
        QCOMPARE(store.figures()->keys(HistoryPeriod::All).at(60).right, kManyWaiting * 2 / 3);
        QCOMPARE(countRows(store, QStringLiteral("sessions")), 3);
        // The card travels with the last record of all, the end of the third session. Finding it
        // in one row shows that taking the file went on to its very end.
        QCOMPARE(countRows(store, QStringLiteral("sessions WHERE finished = 1 AND questions = 120")), 1);
        // One session for each of the three modes. An answer's own mode must match that of its
        // session, which would fail if answers were tied to the wrong row after a restart.
        for (int mode : {1, 3, 4})
            QVERIFY2(countRows(store, QStringLiteral("answers a JOIN sessions s ON s.id = a.session_id "
                                                     "WHERE s.mode = %1 AND a.mode = %1")
                                          .arg(mode)) > 0,
                     qPrintable(QString::number(mode)));
        // The note of how far a file was taken is cleared after the file is removed. A kill
        // between the two leaves the note, and with no file left to take, the next start does not
        // come to clear it.
        QCOMPARE(waitingTakenRows(store), step == int(HistoryStore::TakeStep::FileRemoved) ? 1 : 0);
        QCOMPARE(store.waitingAnswers(), 0);
    }

    // The program's window takes a side file a batch a step, each step asked
    // for through its event loop; an answer given meanwhile joins the file
    // behind the others, and closing takes the rest at once.
    void theWindowTakesASideFileAStepAtATime_data()
    {
        QTest::addColumn<bool>("closeMidway");
        QTest::newRow("every step through the event loop") << false;
        QTest::newRow("closed after the first step") << true;
    }
    void theWindowTakesASideFileAStepAtATime()
    {
        QFETCH(bool, closeMidway);
        StoreOnDisk d;
        const QString side = d.path + QStringLiteral(".waiting");
        writeFile(side, WaitingLines(manyWaiting(kManyWaiting), QStringLiteral("steps")));
        // Set before open(), because it decides how open() deals with the side file: in steps, not
        // all at once.
        d.store->setUpgradeOnThread(true);
        d.store->open();
        QCOMPARE(d.store->state(), HistoryStore::State::Ready);
        // open() itself takes the first batch. The others wait for the event loop, which does not
        // run in this test until events are sent by hand.
        QCOMPARE(countRows(*d.store, QStringLiteral("answers")), HistoryStore::kWaitingBatch);
        d.clock.set(TestNoon().addDays(1));
        d.store->recordAnswer(drill(*d.store), Answer(QStringLiteral("G5"), {79}, true, 900));
        // The new answer must not overtake those in the file, so the history has not grown. The
        // waiting count takes in the whole file and this answer, including the batch already
        // written, until the taking is finished.
        QCOMPARE(countRows(*d.store, QStringLiteral("answers")), HistoryStore::kWaitingBatch);
        QCOMPARE(d.store->waitingAnswers(), kManyWaiting + 1);
        if (closeMidway) {
            // A wait of 0 ms is for a file held by somebody else. With the file free, closing
            // still writes the rest and loses nothing.
            QCOMPARE(d.store->close(0), 0);
        } else {
            std::vector<int> written;
            // Each pass delivers the queued step, which takes one batch and asks for the next. The
            // limit of ten passes ends the loop if the steps should stop coming.
            while (d.store->waitingAnswers() > 0 && written.size() < 10) {
                QCoreApplication::sendPostedEvents();
                written.push_back(countRows(*d.store, QStringLiteral("answers")));
            }
            // A batch a step, the answer given meanwhile with the last.
            std::vector<int> batches;
            // The list starts at two batches because open() took the first. Were a batch 500
            // records, it would be 1000 and then 1201, the last step taking the rest of the file
            // and the new answer.
            for (int n = 2 * HistoryStore::kWaitingBatch; n < kManyWaiting; n += HistoryStore::kWaitingBatch)
                batches.push_back(n);
            batches.push_back(kManyWaiting + 1);
            QCOMPARE(written, batches);
            // The note counts what an earlier run had left, so the answer given in this run is not
            // in the number.
            QCOMPARE(d.store->takeNotes(),
                     QStringList{QStringLiteral("上次关闭时未能写入的 %1 道答题已记入学习记录。").arg(kManyWaiting)});
        }
        QVERIFY(!QFileInfo::exists(side));
        HistoryStore &store = d.reopen();
        QCOMPARE(countRows(store, QStringLiteral("answers")), kManyWaiting + 1);
        QCOMPARE(countRows(store, QStringLiteral("sessions")), 4);
        // The answer given meanwhile came last, in a session of its own.
        QSqlQuery q(QSqlDatabase::database(store.connectionName()));
        // Rows are numbered in the order of writing, so the highest id shows which answer was
        // written last.
        QVERIFY(q.exec(QStringLiteral("SELECT spelling, session_id FROM answers ORDER BY id DESC LIMIT 1")) &&
                q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("G5"));
        QCOMPARE(countRows(store, QStringLiteral("answers WHERE session_id = %1").arg(q.value(1).toInt())), 1);
    }

    // The side file a line a record: whole lines are written, a last one a
    // kill cut off is not a record, any other line that is not one sets the
    // whole file aside as it came.
    void aSideFileOfLinesIsTakenToItsLastWholeLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("written");
        WaitingAnswers w;
        w.sessions.push_back(StoreSession{});
        w.sessions.back().startedAt = TestNoon();
        for (int i = 0; i < 3; ++i)
            w.ops.push_back({0, Answer(QStringLiteral("C4"), {60}, true, 900), TestNoon().addSecs(i)});
        const QByteArray whole = WaitingLines(w, QStringLiteral("t"));
        QList<QByteArray> lines = whole.split('\n');
        // The text ends with a line feed, so split() gives an empty piece at the end, which is
        // dropped. What is left is the header at 0, the session at 1 and the answers from 2 on.
        lines.removeLast();
        QTest::newRow("whole") << whole << 3;
        QTest::newRow("the last line cut off") << whole.chopped(5) << 2;
        // The record is complete as text but lacks its line feed, and that is the mark of a line
        // written to its end. It is treated like any other line cut short.
        QTest::newRow("only the line feed of the last line missing") << whole.chopped(1) << 2;
        // Three outcomes are told apart: above 0 answers were written, 0 means the file was sound
        // but empty and goes without a word, and -1 means it was set aside with a note.
        QTest::newRow("a header alone") << WaitingHeaderLine(QStringLiteral("t")) << 0;
        QTest::newRow("a header cut off") << WaitingHeaderLine(QStringLiteral("t")).chopped(2) << -1;
        QTest::newRow("a bad line in the middle") << QByteArray(whole).replace(lines[2], "{\"op\":{}}") << -1;
        // An answer may name only a session that stands above it, since the file is read from top
        // to bottom.
        QTest::newRow("an answer before its session")
            << lines[0] + '\n' + lines[2] + '\n' + lines[1] + '\n' + lines[3] + '\n'
            << -1;
        // Blanks before a record are allowed in JSON, so nothing but the length is wrong with this
        // line.
        QTest::newRow("a line longer than any record")
            << lines[0] + '\n' + lines[1] + '\n' + QByteArray(WaitingReader::kLongestLine + 10, ' ') + lines[2] + '\n'
            << -1;
        QTest::newRow("a record of no kind") << lines[0] + '\n' + lines[1] + "\n{\"what\":1}\n" << -1;
    }
    void aSideFileOfLinesIsTakenToItsLastWholeLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, written);
        StoreOnDisk d;
        const QString side = d.path + QStringLiteral(".waiting");
        writeFile(side, text);
        HistoryStore &store = d.reopen();
        QVERIFY(!QFileInfo::exists(side));
        // A file set aside is marked -1 but must leave no answers behind, not even those from good
        // lines above the bad one.
        QCOMPARE(countRows(store, QStringLiteral("answers")), std::max(written, 0));
        const QStringList notes = store.takeNotes();
        if (written > 0) {
            QCOMPARE(notes, QStringList{QStringLiteral("上次关闭时未能写入的 %1 道答题已记入学习记录。").arg(written)});
        } else if (written == 0) {
            QVERIFY(notes.isEmpty());
        } else {
            QCOMPARE(notes.size(), 1);
            QCOMPARE(readAll(side + QStringLiteral(".bad-2026-03-10-120000")), text);
        }
    }

    // The side file names the session's row; when that row is gone by the
    // next start (the history was cleared meanwhile), a new one is begun.
    void aWaitingAnswerWhoseSessionRowIsGoneGetsANewOne()
    {
        StoreOnDisk d;
        d.store->open();
        const auto session = drill(*d.store);
        d.store->recordAnswer(session, Answer(QStringLiteral("C4"), {60}, true, 900));
        {
            // The block limits the hold to one answer and the closing. The D4 therefore goes to
            // the side file, together with the number of the row that C4 was written to.
            Child other({QStringLiteral("--hold"), d.path, QStringLiteral("writer")});
            QVERIFY(other.said("holding"));
            d.store->recordAnswer(session, Answer(QStringLiteral("D4"), {62}, true, 900));
            QCOMPARE(d.store->close(100), 0);
            other.process.write("release\n");
            QVERIFY(other.process.waitForFinished());
        }
        d.store.reset();
        QVERIFY(QFileInfo::exists(d.path + QStringLiteral(".waiting")));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("clear"));
            db.setDatabaseName(d.path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Does what clearing the history does, while the side file still names the deleted
            // session.
            QVERIFY(q.exec(QStringLiteral("DELETE FROM answers")) && q.exec(QStringLiteral("DELETE FROM sessions")));
            q = QSqlQuery();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("clear"));
        HistoryStore &store = d.reopen();
        // One row again, made for the waiting answer. The join shows that the answer points to a
        // row that exists, and the deleted C4 has not come back.
        QCOMPARE(countRows(store, QStringLiteral("sessions")), 1);
        QCOMPARE(countRows(store, QStringLiteral("answers a JOIN sessions s ON s.id = a.session_id")), 1);
        QCOMPARE(store.figures()->keys(HistoryPeriod::All).at(62).total, 1);
    }

    void aFirstVersionFileIsUpgradedWithEveryAnswerKept()
    {
        StoreOnDisk d;
        QDir().mkpath(QFileInfo(d.path).absolutePath());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
            db.setDatabaseName(d.path);
            QVERIFY(db.open());
            QSqlError error;
            // Builds the tables of the first version, so the upgrade runs through every step from
            // there to the present version.
            QVERIFY2(CreateFirstSchema(db, error), qPrintable(error.text()));
            QSqlQuery q(db);
            const qint64 at = TestNoon().addDays(-1).toMSecsSinceEpoch();
            // The day is kept as a Julian day number beside the time in milliseconds. Both are set
            // to yesterday, so that the answer recorded after the upgrade falls on another day.
            const int day = int(TestNoon().date().addDays(-1).toJulianDay());
            QVERIFY(q.exec(QStringLiteral("INSERT INTO sessions (id, mode, started_at, last_at, day, clef, chords, "
                                          "half_tones, test_seconds) VALUES (1, 3, %1, %2, %3, 0, 1, 0, 60)")
                               .arg(at)
                               .arg(at + 60000)
                               .arg(day)));
            // A chord answered wrong with two of its keys down, then a note missed.
            for (const QString &row :
                 {QStringLiteral("'C4-E4-G4', '60,64,67', 3, '60,64,69', 0, 3000"),
                  QStringLiteral("'A4', '69', 1, '71', 0, 2000"), QStringLiteral("'C4', '60', 1, '60', 1, 500")})
                QVERIFY2(q.exec(QStringLiteral("INSERT INTO answers (session_id, at, day, mode, clef, spelling, "
                                               "notes, note_count, pressed, correct, response_ms, timed_out, "
                                               "limit_ms, source) VALUES (1, %1, %2, 3, 0, %3, 0, 5000, 0)")
                                    .arg(at)
                                    .arg(day)
                                    .arg(row)),
                         qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("v1"));

        HistoryStore &store = d.reopen();
        QCOMPARE(store.state(), HistoryStore::State::Ready);
        QVERIFY(store.takeNotes().isEmpty());
        {
            QSqlDatabase db = QSqlDatabase::database(store.connectionName());
            QSqlError error;
            // Checks that the upgrade reached the present version, as the figures alone might come
            // out right from a half-finished one.
            QCOMPARE(ReadSchemaVersion(db, error), kHistorySchemaVersion);
        }
        auto keys = store.figures()->keys(HistoryPeriod::Week);
        // The keys asked for were 60, 64, 67 and 69. The 71 that was struck by mistake has no
        // entry, because the figures go by the note asked.
        QCOMPARE(keys.size(), std::size_t(4));
        // A chord is counted note by note. Key 60 was down in the wrong chord and right by itself,
        // so it has 2 of 2, while 67, the chord's missing note, has 0 of 1. The 69 struck in its
        // place adds nothing to A4.
        QCOMPARE((std::pair{keys.at(60).right, keys.at(60).total}), (std::pair{2, 2}));
        QCOMPARE((std::pair{keys.at(64).right, keys.at(64).total}), (std::pair{1, 1}));
        QCOMPARE((std::pair{keys.at(67).right, keys.at(67).total}), (std::pair{0, 1}));
        QCOMPARE((std::pair{keys.at(69).right, keys.at(69).total}), (std::pair{0, 1}));
        const auto weakest = store.figures()->weakestNotes(HistoryPeriod::All);
        QCOMPARE(weakest.front().note, StaffNote::of('A', 4));
        QCOMPARE(weakest.front().averageMs(), 2000);
        // The wrong answers kept before kinds were are diagnosed from their
        // keys: A4 for the chord's missing G4, B4 for A4, each a step off.
        const std::vector<std::pair<Mistake, int>> kinds{{Mistake::StepSlip, 2}};
        QCOMPARE(store.figures()->readingFigures(HistoryPeriod::All).commonMistakes(), kinds);

        store.recordAnswer(drill(store), Answer(QStringLiteral("G4"), {67}, true, 900));
        keys = d.reopen().figures()->keys(HistoryPeriod::All);
        // The new answer is added to the old figure, from 0 of 1 to 1 of 2, so old and new rows
        // are counted together.
        QCOMPARE((std::pair{keys.at(67).right, keys.at(67).total}), (std::pair{1, 2}));
        QCOMPARE(d.store->figures()->days(2).size(), std::size_t(2));
    }
};

// The kind of each wrong answer is kept with it and read back by period and
// in a past test's report card; the grand staff puts each note of a chord on
// its own staff when the answers are counted by region.
void HistoryStoreTest::mistakesAndRegionsAreKept()
{
    StoreOnDisk d;
    d.store->open();
    HistoryStore &store = *d.store;
    const auto test = store.beginSession(HistoryMode::Test, ExerciseSettings{});
    // Key 65 is the F without its sharp. The kind is given with this answer, while the E4 below
    // carries none and has to be worked out from 76, which is 12 keys above the 64 asked.
    AnswerRecord forgotten = Answer(QStringLiteral("F♯4"), {65}, false, 1500);
    forgotten.result.mistake =
        Finding{.kind = Mistake::KeyForgotten, .asked = StaffNote::of('F', 4, 1), .answeredMidi = 65};
    store.recordAnswer(test, forgotten);
    store.recordAnswer(test, Answer(QStringLiteral("E4"), {76}, false, 1500)); // found from its keys: an octave off
    store.recordAnswer(test, Answer(QStringLiteral("G4"), {}, false, 5000));   // out of time: no kind
    // The answer's clef is the bass, where C5 would lie above the staff. With the grand staff set,
    // C3 belongs to the bass staff and C5 to the treble staff, and both count as on the staff.
    AnswerRecord grand = Answer(QStringLiteral("C3-C5"), {48, 72}, true, 2000, 0, Clef::Bass);
    grand.result.question.grandStaff = true;
    store.recordAnswer(test, grand);
    store.recordAnswer(test, Answer(QStringLiteral("C4"), {60}, true, 800)); // a ledger line below the treble staff
    // The card is built from the first answer alone. The reopened report further down still shows
    // the whole test, so its mistakes and regions must come from the stored answers and not from
    // this card.
    const Report card = BuildReport({forgotten.result}, 60000);
    store.finishSession(test, &card);

    const ReadingFigures figures = d.reopen().figures()->readingFigures(HistoryPeriod::Week);
    const std::vector<std::pair<Mistake, int>> kinds{{Mistake::KeyForgotten, 1}, {Mistake::OctaveError, 1}};
    QCOMPARE(figures.commonMistakes(), kinds);
    // F♯4, E4, G4, C3 and C5 on their staves; C4 under the treble staff.
    QCOMPARE((std::pair{figures.areas[Report::OnStaff].right, figures.areas[Report::OnStaff].total}),
             (std::pair{2, 5}));
    QCOMPARE(figures.areas[Report::LedgerAbove].total, 0);
    QCOMPARE((std::pair{figures.areas[Report::LedgerBelow].right, figures.areas[Report::LedgerBelow].total}),
             (std::pair{1, 1}));

    const auto tests = d.store->figures()->pastTests();
    QCOMPARE(tests.size(), std::size_t(1));
    const std::optional<Report> again = d.store->figures()->testReport(tests.front().sessionId);
    QVERIFY(again);
    // Both kinds are listed although the card handed over knew of one mistake, and below the
    // regions count five notes although it covered one.
    QCOMPARE(again->commonMistakes, kinds);
    QCOMPARE(again->areas[Report::OnStaff].total, 5);
}

// Stand-ins for another copy of the program, run as child processes.
static int childMain(const QStringList &args)
{
    // The program's own name is at 0, the task at 1 and the path at 2. value() gives an empty
    // string for an argument that is not there, where at() would stop the program.
    const QString path = args.value(2);
    if (args.value(1) == QLatin1String("--answer-and-wait")) {
        SystemWallClock clock;
        HistoryStore store(path, clock);
        store.open();
        store.recordAnswer(drill(store), Answer(QStringLiteral("C4"), {60}, true, 900));
        // Says "written" only if the answer went straight into the file. After any other word the
        // parent's said() does not find what it waits for, and the test fails there.
        std::fputs(store.state() == HistoryStore::State::Ready ? "written\n" : "failed\n", stdout);
        // Output to a pipe is buffered, and a kill throws the buffer away. Without the flush the
        // parent would wait for a word that is still inside this process.
        std::fflush(stdout);
        std::string line;
        // Keeps the store open and idle until the kill. Should the parent go away first, the input
        // ends, the read returns and the child does not stay behind.
        std::getline(std::cin, line); // killed before this returns
        return 0;
    }
    if (args.value(1) == QLatin1String("--answer-while-upgrading")) {
        // An upgrade that never ends: the answers wait for it.
        SystemWallClock clock;
        HistoryStore store(path, clock);
        // The promise is never kept, so the wait on its future does not end. The lambda holds a
        // copy of the shared future, which lets the function object be copied and stay valid on
        // the upgrade's thread.
        std::promise<void> never;
        std::shared_future<void> ends = never.get_future().share();
        store.setUpgradeOnThread(true, [ends] { ends.wait(); });
        store.open();
        const auto session = store.beginSession(HistoryMode::Training, ExerciseSettings{});
        // Wrong at 0, 3 and 6, where 62 is struck for the 60 asked: eight answers, five of them
        // right, as the parent counts later.
        for (int i = 0; i < 8; ++i)
            store.recordAnswer(session, Answer(QStringLiteral("C4"), {i % 3 ? 60 : 62}, i % 3 != 0, 900));
        store.finishSession(session);
        // With those a run before left in the side file.
        const bool waiting =
            store.state() == HistoryStore::State::Upgrading && store.waitingAnswers() == 8 + args.value(3).toInt();
        // Says "answered" only while the upgrade is still going on and all the answers wait.
        // Otherwise they might already be in the history, and the kill would not test the side
        // file.
        std::fputs(waiting ? "answered\n" : "failed\n", stdout);
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line); // killed before this returns
        return 0;
    }
    if (args.value(1) == QLatin1String("--take")) {
        // --take PATH STEP WRITTEN: stops taking the side file there.
        ManualWallClock clock(TestNoon());
        HistoryStore store(path, clock);
        const int step = args.value(3).toInt(), written = args.value(4).toInt();
        // Set before open(), which is what takes the side file and calls this at each step. Both
        // the step and the count must match, as the same step comes round again with every batch.
        store.setTakeStep([&](HistoryStore::TakeStep at, int done) {
            if (int(at) != step || done != written)
                return;
            std::fputs("stopped\n", stdout);
            std::fflush(stdout);
            std::string line;
            // Blocks inside the store's call, with the transaction open or just committed, or the
            // file just removed. Nothing further happens on disk before the kill.
            std::getline(std::cin, line); // killed before this returns
        });
        store.open();
        std::fputs("not stopped\n", stdout);
        return 0;
    }
    // --hold PATH writer|exclusive: keeps the file until a line comes in.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(path);
    // Each failure has its own exit code: 3 for opening, 4 for the locking mode, 5 for the
    // transaction. The child then ends without saying "holding", and the parent's said() returns
    // false.
    if (!db.open())
        return 3;
    QSqlQuery q(db);
    const bool exclusive = args.value(3) == QLatin1String("exclusive");
    // Set before the journal mode: SQLite then takes the file for this connection alone as soon as
    // it uses the journal, and keeps it beyond the end of a transaction.
    if (exclusive && !q.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")))
        return 4;
    // BEGIN IMMEDIATE takes the write lock at once, not at the first change, so the file is really
    // held when "holding" is printed. Creating the table makes it a true write in progress.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) ||
        !q.exec(exclusive ? QStringLiteral("BEGIN EXCLUSIVE") : QStringLiteral("BEGIN IMMEDIATE")) ||
        !q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS held (x)")))
        return 5;
    std::fputs("holding\n", stdout);
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    // Undoes the table, so the history is left as it was found. The exclusive lock outlasts the
    // rollback and ends with the process, which is why the parent waits for the exit.
    q.exec(QStringLiteral("ROLLBACK"));
    return 0;
}

int main(int argc, char *argv[])
{
    // Needed by the children too: Qt loads its SQLite driver and finds the program's own path
    // through the application object.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Children are sent off before the tests start, or each would run the whole suite and start
    // children of its own. The prefix covers both tasks that begin with --answer, and the size
    // check makes sure that a path was given.
    if (args.size() > 2 && (args.at(1).startsWith(QLatin1String("--answer")) || args.at(1) == QLatin1String("--take")))
        return childMain(args);
    if (args.size() > 3 && args.at(1) == QLatin1String("--hold"))
        return childMain(args);
    HistoryStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_history_store.moc"
