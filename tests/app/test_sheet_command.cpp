// SPDX-License-Identifier: GPL-3.0-or-later
// `quorvane --export-sheet OUT …`: each option read, each bad input and each
// target that must not be written refused with a sentence and exit 1 and
// nothing written; the real program writing a sheet with no display.

#include "app/commandline.h"
#include "app/sheetexport.h"
#include "practice/randomsource.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{

// Exercises sheet export at three depths: the command-line parser, the export command called in
// process through run(), and the built program started as a separate process. The in-process tests
// each make a fresh temporary folder, put the target inside it, run the command, and then judge
// the exit code, the messages and what is left on disk. Successful exports in process aim at SVG,
// whose markup can be counted and matched as text. The refusal tests list the folder afterwards,
// so a stray or half-written file shows up as well as a wrong message.
const QString kMinuet = QStringLiteral(QV_SCORE_PIECES "/minuet.musicxml"); // piano, two staves, 8 bars
const QString kViola = QStringLiteral(QV_SCORE_PIECES "/viola.musicxml");   // one staff, 4 bars

// Gives an empty array for a file that cannot be opened as well as for an empty one. Callers
// compare with non-empty text, so a missing file fails their checks instead of passing unnoticed.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// How often `text` holds `what`.
int count(const QByteArray &text, const char *what)
{
    // The needles passed in carry their closing quote, so counting class="staff" does not pick up
    // a class whose name merely begins with "staff".
    return int(text.count(what));
}

// Calls the export command directly, so `args` is what would follow --export-sheet, target first.
// Each call gets a new random source with the same seed and the same date, which keeps a row's
// sheet independent of the rows before it and of the day the test runs.
CommandLineOutcome run(const QStringList &args)
{
    SeededRandom random(11);
    return ExportSheetCommand(args, QDate(2027, 1, 4), random);
}

} // namespace

// Qt Test finds the private slots through the meta-object. A slot ending in _data fills a table
// first, and the slot of the same name then runs once for each row, with QFETCH reading that row's
// columns by name.
class SheetCommandTest : public QObject
{
    Q_OBJECT

  private slots:
    // The main command line hands everything after --export-sheet on.
    void theCommandLineHandsTheSheetItsArguments()
    {
        // The --help at the end would open the help text if the main parser read it; here it must
        // arrive in the sheet's own list untouched.
        const CommandLineOutcome out =
            ParseCommandLine({"quorvane", "--export-sheet", "a.svg", "--lines", "4", "--help"});
        QVERIFY(!out.openWindow);
        QVERIFY(out.exportSheet);
        // A failed QVERIFY returns from the slot, so this dereference is reached only when there
        // is a list to look at.
        QCOMPARE(*out.exportSheet, (QStringList{"a.svg", "--lines", "4", "--help"}));
        // The "=" form must give the same kind of list, with the target as its first element.
        QCOMPARE(*ParseCommandLine({"quorvane", "--export-sheet=b.pdf"}).exportSheet, QStringList{"b.pdf"});
        const QString help = ParseCommandLine({"quorvane", "--help"}).standardOutput;
        // The option's name is passed as the failure message, since a bare failure in a loop would
        // not tell which one the help lacks.
        for (const char *option : {"--export-sheet", "--level", "--lines", "--seed", "--clef", "--key", "--time",
                                   "--part", "--hands", "--bars"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
    }

    // Each option changes the sheet as it says; the SVG shows it.
    void optionsShapeTheSheet_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("mustHold"); // a regular expression over the SVG
        QTest::addColumn<int>("systems");
        QTest::newRow("defaults: 8 中级 lines") << QStringList{} << "视奏练习 · 中级" << 8;
        QTest::newRow("--level 入门") << QStringList{"--level", "入门"} << "视奏练习 · 入门" << 8;
        QTest::newRow("--level=高级") << QStringList{"--level=高级"} << "视奏练习 · 高级" << 8;
        // An empty pattern matches any text, so this row rests on the count of systems alone.
        QTest::newRow("--lines 4, the fewest") << QStringList{"--lines", "4"} << "" << 4;
        // Checks the upper limit and the page breaks together: the systems of all pages are
        // counted in one file, and a third page has to exist.
        QTest::newRow("--lines 64, the most") << QStringList{"--lines", "64"} << "data-page=\"3\"" << 64;
        // This seed is larger than 32 bits can hold (4294967295 at most), so cutting it to an int
        // would print a different number on the sheet.
        QTest::newRow("--seed") << QStringList{"--seed", "123456789012"} << "种子 123456789012" << 8;
        QTest::newRow("--clef bass") << QStringList{"--clef", "bass"} << "data-sign=\"F\"" << 8;
        QTest::newRow("--clef grand") << QStringList{"--clef", "grand"} << "class=\"brace\"" << 8;
        // The value begins with a dash and must still be read as the option's value, not as
        // another option.
        QTest::newRow("--key -7") << QStringList{"--key", "-7"} << "data-fifths=\"-7\"" << 8;
        QTest::newRow("--key 7") << QStringList{"--key", "7"} << "data-fifths=\"7\"" << 8;
        // The pattern spans three attributes in a fixed order, so it matches only a signature that
        // belongs to the second staff. A signature on the upper staff alone would not satisfy it.
        QTest::newRow("--key 3 on the grand staff: both staves' signatures")
            << QStringList{"--key", "3", "--clef", "grand"} << "class=\"keysig\" data-fifths=\"3\" data-staff=\"2\""
            << 8;
        QTest::newRow("--time 6/8") << QStringList{"--time", "6/8"} << "data-time=\"6/8\"" << 8;
        QTest::newRow("--paper Letter") << QStringList{"--paper", "Letter"} << "data-paper=\"Letter\"" << 8;
    }
    void optionsShapeTheSheet()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, mustHold);
        QFETCH(int, systems);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("sheet.svg"));
        // The target comes first and the row's options follow; for the defaults row the target is
        // the whole list.
        const CommandLineOutcome out = run(QStringList{target} + args);
        QVERIFY2(out.exitCode == 0, qPrintable(out.standardError));
        QVERIFY(out.standardError.isEmpty());
        const QByteArray svg = contents(target);
        QCOMPARE(count(svg, "class=\"system\""), systems);
        // The file is decoded from UTF-8 before matching because several patterns hold Chinese
        // text.
        QVERIFY2(QString::fromUtf8(svg).contains(QRegularExpression(mustHold)), qPrintable(mustHold));
    }

    // A passage of a score: the part, the hands and the bars chosen.
    void aScorePassage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("firstBar");
        // Staff groups are systems times staves. The whole minuet gives 4, which is two systems of
        // two staves; one hand keeps the two systems and gives 2; bars 5-8 fill one system of two
        // staves, again 2.
        QTest::addColumn<int>("staves"); // staff groups in all
        QTest::addColumn<bool>("bothStaves");
        QTest::newRow("the whole piano part") << QStringList{kMinuet} << "1" << 4 << true;
        QTest::newRow("--hands right") << QStringList{kMinuet, "--hands", "right"} << "1" << 2 << false;
        QTest::newRow("--hands left, --part 1")
            << QStringList{kMinuet, "--part", "1", "--hands", "left"} << "1" << 2 << false;
        QTest::newRow("--bars 5-8") << QStringList{kMinuet, "--bars", "5-8"} << "5" << 2 << true;
        // The end is cut to the last bar, 8, but the start is not: a range beginning at 9 is
        // refused in badInputIsRefused.
        QTest::newRow("--bars past the end is cut to it") << QStringList{kMinuet, "--bars", "8-20"} << "8" << 2 << true;
        // The hand is passed over without an error, so the row expects success and the viola's
        // single staff.
        QTest::newRow("--hands ignored on one staff") << QStringList{kViola, "--hands", "left"} << "1" << 1 << false;
    }
    void aScorePassage()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, firstBar);
        QFETCH(int, staves);
        QFETCH(bool, bothStaves);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("passage.svg"));
        const CommandLineOutcome out = run(QStringList{target} + args);
        QVERIFY2(out.exitCode == 0, qPrintable(out.standardError));
        const QByteArray svg = contents(target);
        QCOMPARE(count(svg, "class=\"staff\""), staves);
        // The count alone cannot tell one hand over two systems from both hands over one, as both
        // give 2. The mark of a second staff separates them.
        QCOMPARE(svg.contains("data-staff=\"2\""), bothStaves);
        // The closing quote after the number keeps bar 1 from being satisfied by a bar 10 or 12.
        QVERIFY(svg.contains(QStringLiteral("class=\"barnumber\" data-bar=\"%1\"").arg(firstBar).toUtf8()));
        // A passage is taken from a score, not generated, so there is no seed to print.
        QVERIFY(!svg.contains("class=\"seed\""));
        // One passage: its systems read on into the next, the last ends it.
        QCOMPARE(count(svg, "data-kind=\"final\""), 1);
    }

    // Every bad input: a sentence on standard error, exit 1, no file.
    void badInputIsRefused_data()
    {
        // The rows are built before the temporary folder exists, so they carry placeholders: "@"
        // as a whole argument becomes the target, and "%" anywhere in an argument becomes the
        // folder's path.
        QTest::addColumn<QStringList>("args"); // after the target, "@" stands for it
        QTest::addColumn<QString>("says");
        QTest::newRow("an unknown level") << QStringList{"@", "--level", "专家"} << "--level";
        QTest::newRow("--lines 3, one too few") << QStringList{"@", "--lines", "3"} << "4 到 64";
        QTest::newRow("--lines 65, one too many") << QStringList{"@", "--lines", "65"} << "4 到 64";
        QTest::newRow("--lines not a number") << QStringList{"@", "--lines", "八"} << "--lines";
        QTest::newRow("--key 8") << QStringList{"@", "--key", "8"} << "-7 到 7";
        QTest::newRow("--key -8") << QStringList{"@", "--key", "-8"} << "-7 到 7";
        QTest::newRow("--time 5/4") << QStringList{"@", "--time", "5/4"} << "--time";
        QTest::newRow("--clef alto") << QStringList{"@", "--clef", "alto"} << "--clef";
        QTest::newRow("a negative seed") << QStringList{"@", "--seed", "-1"} << "--seed";
        QTest::newRow("--paper A3") << QStringList{"@", "--paper", "A3"} << "--paper";
        // --lines is the last argument, so nothing follows that could be taken as its value.
        QTest::newRow("an option without its value") << QStringList{"@", "--lines"} << "需要一个值";
        QTest::newRow("an unknown option") << QStringList{"@", "--colour", "red"} << "--colour";
        QTest::newRow("no target") << QStringList{} << "输出文件";
        QTest::newRow("a target neither PDF nor SVG") << QStringList{"%.png"} << ".pdf 或 .svg";
        // Options fall into two groups, and each is refused in the other's mode: --bars needs a
        // score, while --seed in the next row needs a generated sheet.
        QTest::newRow("a score option without a score") << QStringList{"@", "--bars", "1-2"} << "只用于乐谱";
        QTest::newRow("a generated option with a score")
            << QStringList{"@", kMinuet, "--seed", "3"} << "只用于生成的练习";
        QTest::newRow("one argument too many") << QStringList{"@", kMinuet, kViola} << "多余的参数";
        QTest::newRow("a score that is not there") << QStringList{"@", "%/none.musicxml"} << "无法读取乐谱";
        QTest::newRow("a score that is a folder") << QStringList{"@", "%"} << "无法读取乐谱";
        QTest::newRow("a score that is not MusicXML") << QStringList{"@", "%/garbage.xml"} << "无法读取乐谱";
        // The message has to state how many parts the score has, not just that the number is
        // wrong.
        QTest::newRow("--part 2 of a one-part score") << QStringList{"@", kMinuet, "--part", "2"} << "1 个声部";
        QTest::newRow("--part 0") << QStringList{"@", kMinuet, "--part", "0"} << "--part";
        QTest::newRow("--bars backwards") << QStringList{"@", kMinuet, "--bars", "4-2"} << "--bars";
        QTest::newRow("--bars from 0") << QStringList{"@", kMinuet, "--bars", "0-2"} << "--bars";
        QTest::newRow("--bars past the last") << QStringList{"@", kMinuet, "--bars", "9-12"} << "8 个小节";
    }
    void badInputIsRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        QTemporaryDir dir;
        // Written for every row, though a single row reads it, so that the folder listing expected
        // at the end is the same for all of them.
        QFile garbage(dir.filePath(QStringLiteral("garbage.xml")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("<html>not a score</html>");
        garbage.close();
        const QString target = dir.filePath(QStringLiteral("sheet.svg"));
        // `args` is this row's own copy, so changing it in place leaves the table alone. The
        // comparison with "@" comes first, and other arguments go through the replacement.
        for (QString &a : args)
            a = a == QLatin1String("@") ? target : a.replace(QLatin1Char('%'), dir.path());
        const CommandLineOutcome out = run(args);
        QCOMPARE(out.exitCode, 1);
        QVERIFY(!out.openWindow);
        QVERIFY2(out.standardError.startsWith(QStringLiteral("quorvane: ")), qPrintable(out.standardError));
        QVERIFY2(out.standardError.contains(says), qPrintable(out.standardError));
        QVERIFY(out.standardError.endsWith(QLatin1Char('\n')));
        QVERIFY(out.standardOutput.isEmpty());
        // Nothing written: only the score's stand-in is in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"garbage.xml"});
    }

    // Targets that must not be written are left as they are.
    void targetsThatMustNotBeWritten_data()
    {
        // Names the set-up branch below; "missingfolder" is the one that falls through to the
        // final else.
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a link to /dev/null") << "devnull";
        QTest::newRow("a link to a FIFO") << "fifolink";
        QTest::newRow("a read-only file") << "readonly";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("in a folder that is not there") << "missingfolder";
    }
    void targetsThatMustNotBeWritten()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        // Every kind keeps the file name sheet.pdf, even where the folder changes, because the
        // error message is searched for that name.
        QString target = dir.filePath(QStringLiteral("sheet.pdf"));
        const QByteArray before = "kept as it was";
        if (kind == QLatin1String("fifo")) {
            // Opening a FIFO for writing normally waits until something opens it for reading, so a
            // command that tried it would hang here instead of failing.
            QCOMPARE(mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        } else if (kind == QLatin1String("devnull")) {
            // Run as root, a fault here would put a file in /dev/null's
            // place for the whole machine: root links to a null device of
            // its own instead; anyone else cannot replace /dev/null.
            QString device = QStringLiteral("/dev/null");
            if (geteuid() == 0) {
                device = dir.filePath(QStringLiteral("null"));
                QCOMPARE(mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
            }
            // The first argument is what the link leads to and the second is the link itself, so
            // the target name is the symbolic link.
            QVERIFY(QFile::link(device, target));
        } else if (kind == QLatin1String("fifolink")) {
            const QString fifo = dir.filePath(QStringLiteral("pipe"));
            QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            QVERIFY(QFile::link(fifo, target));
        } else if (kind == QLatin1String("readonly")) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
            f.close();
            // The folder stays writable, so renaming a new file over this one could succeed in
            // spite of its mode. The comparison with `before` at the end catches that.
            QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sheet.pdf")));
        } else {
            // The missing folder must not be created either; it would appear as a new entry in the
            // listing below.
            target = dir.filePath(QStringLiteral("not-there/sheet.pdf"));
        }
        // Taken after the set-up and before the first run. QDir::System is needed because FIFOs
        // and device files are left out of a listing without it.
        const QStringList entries = QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
        // Both kinds of sheet are tried on the same target, one generated and one from a score.
        // The listing is compared after the second, so it covers what either run left behind.
        for (const QStringList &args : {QStringList{target, "--lines", "4"}, QStringList{target, kViola}}) {
            const CommandLineOutcome out = run(args);
            QCOMPARE(out.exitCode, 1);
            QVERIFY2(out.standardError.contains(QStringLiteral("sheet.pdf")), qPrintable(out.standardError));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System), entries);
        if (kind == QLatin1String("readonly"))
            QCOMPARE(contents(target), before);
        // A listing holds names only and would not show a link, or the thing it leads to, replaced
        // by a regular file of the same name. These checks do.
        if (kind == QLatin1String("devnull") || kind == QLatin1String("fifolink")) {
            QVERIFY(QFileInfo(target).isSymLink());
            QVERIFY(!QFileInfo(QFileInfo(target).symLinkTarget()).isFile());
        }
    }

    // A file there already is replaced whole and keeps its mode.
    void aWritableFileIsReplacedKeepingItsMode()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("sheet.svg"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        QCOMPARE(run({target, "--lines", "4"}).exitCode, 0);
        // Looking at both ends shows that none of the old text is left before the new document or
        // after it.
        QVERIFY(contents(target).startsWith("<?xml"));
        QVERIFY(contents(target).endsWith("</svg>\n"));
        // Only the bits for others are compared: read set, write clear. A replacement created for
        // its owner alone, as temporary files usually are, would lose the read bit and fail here.
        QCOMPARE(QFileInfo(target).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::ReadOther);
    }

    // The real program, with no display and no toolkit platform chosen:
    // a PDF and exit 0; a refusal on standard error and exit 1.
    void theProgramWritesASheetWithoutADisplay()
    {
        QTemporaryDir dir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // Wayland clients look for a default socket in this folder even when WAYLAND_DISPLAY is
        // unset, so it is pointed at one that holds none.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        // Returns exit code, standard output and standard error. A program that does not start or
        // does not finish within 30 seconds gives -1, which matches neither the 0 nor the 1
        // expected below.
        const auto quorvane = [&](const QStringList &args) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(QUORVANE_EXECUTABLE), args);
            if (!p.waitForFinished(30000))
                return std::tuple(-1, QString(), QString());
            return std::tuple(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                              QString::fromUtf8(p.readAllStandardError()));
        };
        const QString pdf = dir.filePath(QStringLiteral("lines.pdf"));
        const auto [code, out, err] = quorvane({"--export-sheet", pdf, "--level", "中级", "--lines", "4"});
        QVERIFY2(code == 0, qPrintable(err));
        QVERIFY(contents(pdf).startsWith("%PDF-"));
        QVERIFY(out.contains(QStringLiteral("种子")));
        // 99 is above the limit of 64. The target now exists from the first run, so the refusal is
        // for the option's value and not for a missing file.
        const auto [badCode, badOut, badErr] = quorvane({"--export-sheet", pdf, "--lines", "99"});
        QCOMPARE(badCode, 1);
        QVERIFY(badErr.contains(QStringLiteral("4 到 64")));
        QVERIFY(badOut.isEmpty());
    }
};

QTEST_MAIN(SheetCommandTest)
#include "test_sheet_command.moc"
