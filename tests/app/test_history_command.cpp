// SPDX-License-Identifier: GPL-3.0-or-later
// `quorvane --export-history FILE.csv`: the history of the user's data folder
// written without a window; a clear message and exit code 1 when the file
// cannot be written.

#include "../history/historytesting.h"
#include "app/commandline.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

namespace
{

// An exitCode of -1 means that the program did not finish in time or crashed. The program's own
// codes are not negative, so such a run fails every comparison in the tests below.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The real program with its data folder in `dataHome`. A window it opened by
// mistake would find no display platform and end at once, before the version
// check, so nothing leaves the machine.
Run quorvane(const QString &dataHome, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the program at the test's own folder, so the history of whoever runs the tests is
    // neither read nor changed.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dataHome);
    p.start(QStringLiteral(QUORVANE_EXECUTABLE), args);
    Run r;
    // Both texts stay empty in this case. A program that is still running is killed when p is
    // destroyed on return.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Splits at CR LF, the line ending expected of the export. The last line ends with one too, and
// SkipEmptyParts drops the empty piece behind it, so the size is the number of rows with the
// header. An unreadable file gives an empty list.
QStringList lines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

class HistoryCommandTest : public QObject
{
    Q_OBJECT

  private slots:
    void parsing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("exportTo");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("file as the next argument") << QStringList{"--export-history", "a.csv"} << "a.csv" << 0;
        QTest::newRow("file after an equals sign") << QStringList{"--export-history=记录.csv"} << "记录.csv" << 0;
        // The argument after --export-history is taken as the file name whatever it looks like;
        // the help is not printed.
        QTest::newRow("a file named like an option") << QStringList{"--export-history", "--help"} << "--help" << 0;
        QTest::newRow("no file") << QStringList{"--export-history"} << "" << 2;
        // An equals sign with nothing after it counts as a missing name, with the same code 2 and
        // message as the row above.
        QTest::newRow("empty file name") << QStringList{"--export-history="} << "" << 2;
    }

    void parsing()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, exportTo);
        QFETCH(int, exitCode);
        const CommandLineOutcome out = ParseCommandLine(QStringList{"quorvane"} + args);
        // Holds for the refused rows as well: asking for an export never opens the window, not
        // even when the file name is missing.
        QVERIFY(!out.openWindow);
        QCOMPARE(out.exportHistoryTo, exportTo);
        QCOMPARE(out.exitCode, exitCode);
        if (exitCode)
            QVERIFY(out.standardError.contains(QStringLiteral("需要一个文件名")));
    }

    void exportsTheDataFolderHistory()
    {
        QTemporaryDir home;
        // The place where the program looks once XDG_DATA_HOME is the temporary folder, so the
        // child finds what is recorded here.
        const QString historyPath = home.filePath(QStringLiteral("QuorVane/history.sqlite"));
        {
            // The inner scope destroys the store before the child is started, so the two do not
            // hold the same database at once. The clock is declared first and thus outlives the
            // store that was given it.
            ManualWallClock clock(TestNoon());
            HistoryStore store(historyPath, clock);
            store.open();
            const auto h = store.beginSession(HistoryMode::Drill, ExerciseSettings{});
            store.recordAnswer(h, Answer(QStringLiteral("C4"), {60}, true, 900));
            // The wrong answer: D4 was asked, but key 64, which is E4, was played. It becomes the
            // third line of the export.
            store.recordAnswer(h, Answer(QStringLiteral("D4"), {64}, false, 1100));
        }
        const QString csv = home.filePath(QStringLiteral("给老师.csv"));
        const Run r = quorvane(home.path(), {QStringLiteral("--export-history"), csv});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(QStringLiteral("给老师.csv")), qPrintable(r.out));
        QCOMPARE(r.err, QString());
        const QStringList rows = lines(csv);
        // The header and one row for each of the two recorded answers.
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows[0].startsWith(QStringLiteral("时间,模式")));
        // Reads the second answer back: D4 with its number 62, then E4 with 64 as played, the mark
        // for wrong and the time of 1100. The part before the first comma is left out of the
        // comparison, as it holds the time.
        QVERIFY2(rows[2].contains(QStringLiteral(",基础练习,1,高音谱号,D4,62,E4,64,错,否,1100,鼠标")),
                 qPrintable(rows[2]));
    }

    void noHistoryYetGivesTheHeaderAndCreatesNothing()
    {
        QTemporaryDir home;
        const QString csv = home.filePath(QStringLiteral("out.csv"));
        const Run r = quorvane(home.path(), {QStringLiteral("--export-history=") + csv});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(lines(csv).size(), 1);
        // Reading a history that does not exist must not create the QuorVane folder or an empty
        // database; the exported file is the single entry.
        QCOMPARE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"out.csv"});
    }

    void aFileThatCannotBeWrittenIsRefused()
    {
        QTemporaryDir home;
        // A plain file stands where the target's folder would have to be, so out.csv cannot be
        // created. Unlike a folder without write permission, this also stops a user with root
        // rights.
        QFile blocker(home.filePath(QStringLiteral("report")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString csv = home.filePath(QStringLiteral("report/out.csv"));
        const Run r = quorvane(home.path(), {QStringLiteral("--export-history"), csv});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains(QStringLiteral("无法导出学习记录到 “%1”").arg(csv)), qPrintable(r.err));
    }

    // A pipe or a read-only file is never replaced, and the command says it failed.
    void aTargetThatMustNotBeReplacedIsRefused()
    {
        QTemporaryDir home;
        const QString pipe = home.filePath(QStringLiteral("pipe.csv"));
        // Opening a pipe for writing can block until somebody reads from it. A program that did so
        // would run into the time limit in quorvane() and give -1 instead of 1.
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        const QString readOnly = home.filePath(QStringLiteral("read-only.csv"));
        QFile f(readOnly);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mine");
        f.close();
        // The folder itself stays writable, so a new file renamed over this one would succeed
        // despite the permissions; the content is compared at the end for that reason.
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        for (const QString &target : {pipe, readOnly}) {
            const Run r = quorvane(home.path(), {QStringLiteral("--export-history"), target});
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains(QStringLiteral("无法导出学习记录到")), qPrintable(r.err));
        }
        // Were the pipe replaced by an export, a regular file would now stand at its path.
        QVERIFY(!QFileInfo(pipe).isFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("mine"));
    }
};

// No GUI application object is created, so this test needs no display; the program runs as a
// separate process.
QTEST_GUILESS_MAIN(HistoryCommandTest)
#include "test_history_command.moc"
