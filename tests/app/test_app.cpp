// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point: what the command line answers, that the toolkit never sees
// an option, and the icon the running program shows.

#include "app/appidentity.h"
#include "app/commandline.h"
#include "app/displaycheck.h"
#include "buildconfig.h"
#include "formfixture.h"
#include "mainwindow/form1.h"
#include "updateserver.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace
{

// A display number nobody serves on this machine.
QByteArray unusedX11Display()
{
    // Tries :4242 to :4299 and takes the first number without a socket file under /tmp/.X11-unix,
    // so a test never picks a display that a running X server has claimed there. With every number
    // taken, the result is an empty array, which x11Probe() checks for.
    for (int n = 4242; n < 4300; ++n) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            return ':' + QByteArray::number(n);
    }
    return {};
}

// A listening Unix socket at `path` (as a compositor's would be); -1 on failure.
int listenAt(const QByteArray &path)
{
    // Zero-initialised, so the path copied below without its terminator still ends in a NUL when
    // bind() is given the whole structure.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison is >= and not >, because a path that filled sun_path exactly would leave no
    // room for that closing NUL.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The && chain stops at the first failing step. On success the caller owns the descriptor and
    // has to close it; the socket file stays on disk after that.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0)
        return fd;
    // Reached when socket() worked but bind() or listen() did not, for instance because the path
    // already exists; the descriptor is released here since the caller gets just -1.
    if (fd >= 0)
        ::close(fd);
    return -1;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data fills the table
// for the slot of the same name, which then runs once per row. Some slots call the parser and the
// probes in-process; others start the built program, because exit status, environment and
// redirections can be observed only from outside.
class AppTest : public QObject
{
    Q_OBJECT

  private slots:
    // Each row gives the arguments without the program name, which commandLine() puts in front.
    // The two text columns hold fragments to look for, not the complete output.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("openWindow");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("inStdout"); // empty: nothing may be printed there
        QTest::addColumn<QString>("inStderr");

        // The opening of the usage line. The help text carries it on stdout and a refused command
        // line carries it on stderr, so the same fragment serves both columns.
        const QString usage = QStringLiteral("用法: quorvane");
        const QString version = QStringLiteral("QuorVane " QUORVANE_VERSION "\n");
        QTest::newRow("no arguments") << QStringList{} << true << 0 << QString() << QString();
        QTest::newRow("--help") << QStringList{"--help"} << false << 0 << usage << QString();
        QTest::newRow("-h") << QStringList{"-h"} << false << 0 << usage << QString();
        QTest::newRow("--version") << QStringList{"--version"} << false << 0 << version << QString();
        QTest::newRow("-v") << QStringList{"-v"} << false << 0 << version << QString();
        // The arguments are judged from left to right and the first one that decides ends the
        // matter. This row and the next two pin that: "--help --bogus" answers with code 0, while
        // "--bogus --help" is refused with code 2.
        QTest::newRow("first answer wins") << QStringList{"--version", "--help"} << false << 0 << version << QString();
        QTest::newRow("help before a bad option")
            << QStringList{"--help", "--bogus"} << false << 0 << usage << QString();
        QTest::newRow("bad option before help")
            << QStringList{"--bogus", "--help"} << false << 2 << QString() << QStringLiteral("“--bogus”");
        QTest::newRow("unknown long option") << QStringList{"--fullscreen"} << false << 2 << QString()
                                             << QStringLiteral("无法识别的选项 “--fullscreen”");
        // A known option with a value attached is refused, and the message quotes the argument
        // whole, not just the part before the equals sign.
        QTest::newRow("option with a value")
            << QStringList{"--help=all"} << false << 2 << QString() << QStringLiteral("“--help=all”");
        // The toolkit would accept this option and the two below if it were handed them. The
        // parser must refuse them itself with code 2, as it does any unknown option.
        QTest::newRow("toolkit: -platform")
            << QStringList{"-platform", "offscreen"} << false << 2 << QString() << QStringLiteral("“-platform”");
        QTest::newRow("toolkit: -style") << QStringList{"-style=fusion"} << false << 2 << QString()
                                         << QStringLiteral("“-style=fusion”");
        QTest::newRow("toolkit: -reverse") << QStringList{"-reverse"} << false << 2 << QString() << usage;
        QTest::newRow("a score") << QStringList{"欢乐颂.musicxml"} << true << 0 << QString() << QString();
        // The first file is accepted, so the message has to name the second one as the surplus
        // argument.
        QTest::newRow("two files") << QStringList{"欢乐颂.musicxml", "使用说明.txt"} << false << 2 << QString()
                                   << QStringLiteral("多余的参数 “使用说明.txt”");
        QTest::newRow("lone dash") << QStringList{"-"} << false << 2 << QString() << QStringLiteral("“-”");
        // There is no text to quote here, so the row looks for the usage line instead. Leaving the
        // last column empty would demand a silent stderr.
        QTest::newRow("empty argument") << QStringList{""} << false << 2 << QString() << usage;
        // A bare "--" ends the options and names no file, so the outcome equals that of no
        // arguments at all.
        QTest::newRow("end of options") << QStringList{"--"} << true << 0 << QString() << QString();
        // Control characters reach the terminal written out, never raw.
        QTest::newRow("escape sequence in an option") << QStringList{QStringLiteral("--x\x1b[31mRED\x1b[0m")} << false
                                                      << 2 << QString() << QStringLiteral("“--x\\x1b[31mRED\\x1b[0m”");
        // "a.mxl" takes the place of the one permitted file, which makes the second argument the
        // one that is quoted. Its line break becomes \x0a and its bell \x07, so the message cannot
        // be split by an argument.
        QTest::newRow("line break and bell in an argument") << QStringList{"a.mxl", QStringLiteral("a\nb\x07")} << false
                                                            << 2 << QString() << QStringLiteral("“a\\x0ab\\x07”");
        QTest::newRow("C1 control in an argument") << QStringList{"a.mxl", QStringLiteral("x\u009b2Jy\u007f")} << false
                                                   << 2 << QString() << QStringLiteral("“x\\u009b2Jy\\x7f”");
        // These characters sit right beside the escaped ranges: space (0x20) follows 0x1f, "~"
        // (0x7e) precedes DEL, and U+00A0 follows 0x9f. A range check that is off by one would
        // write one of them out as an escape.
        QTest::newRow("printable neighbours stay")
            << QStringList{QStringLiteral("-~ \u00a0é")} << false << 2 << QString() << QStringLiteral("“-~ \u00a0é”");
        // Once "--" has been seen, "--help" is an ordinary file name; with a.mxl already taken it
        // is one file too many, and no help is printed.
        QTest::newRow("help after end of options is a second file")
            << QStringList{"--", "a.mxl", "--help"} << false << 2 << QString() << QStringLiteral("多余的参数 “--help”");
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, openWindow);
        QFETCH(int, exitCode);
        QFETCH(QString, inStdout);
        QFETCH(QString, inStderr);

        // Started by its full path, the program names itself by its file name.
        const CommandLineOutcome out = ParseCommandLine(QStringList{"/usr/local/bin/quorvane"} + args);
        QCOMPARE(out.openWindow, openWindow);
        QCOMPARE(out.exitCode, exitCode);
        // The empty case needs its own exact comparison, because contains() with an empty string
        // is true for whatever was printed.
        if (inStdout.isEmpty())
            QCOMPARE(out.standardOutput, QString());
        else
            QVERIFY2(out.standardOutput.contains(inStdout), qPrintable(out.standardOutput));
        if (inStderr.isEmpty())
            QCOMPARE(out.standardError, QString());
        else
            QVERIFY2(out.standardError.contains(inStderr), qPrintable(out.standardError));
        // Applies to every row, not just those with control characters: apart from the line break,
        // nothing below 0x20, no DEL and nothing from 0x80 to 0x9f may appear. A raw line break
        // taken from an argument would pass here; the "a\nb" row catches it through its expected
        // text.
        for (const QString &text : {out.standardOutput, out.standardError}) {
            for (const QChar c : text) {
                const char16_t u = c.unicode();
                QVERIFY2(u == '\n' || (u >= 0x20 && u != 0x7f && !(u >= 0x80 && u <= 0x9f)), qPrintable(text));
            }
        }
        // The program was started by a full path, so finding the folder in either text would mean
        // that the name was not cut down to its last part.
        QVERIFY(!out.standardOutput.contains(QLatin1String("/usr/local/bin")));
        QVERIFY(!out.standardError.contains(QLatin1String("/usr/local/bin")));
    }

    // One score opens with the window; after "--" a name may start with "-".
    void scoreFileOnTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("score");
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("a score") << QStringList{"欢乐颂.musicxml"} << QStringLiteral("欢乐颂.musicxml");
        // Without the "--" in front, a name starting with "-" would be read as an option and
        // refused.
        QTest::newRow("after end of options") << QStringList{"--", "-曲.mxl"} << QStringLiteral("-曲.mxl");
        // The lone dash is refused with code 2 in commandLine(); this row adds that it is not left
        // behind in scoreFile either.
        QTest::newRow("a dash is no file") << QStringList{"-"} << QString();
    }
    void scoreFileOnTheCommandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, score);
        QCOMPARE(ParseCommandLine(QStringList{"quorvane"} + args).scoreFile, score);
    }

    void helpNamesEveryOption()
    {
        const QString text = ParseCommandLine({"quorvane", "--help"}).standardOutput;
        // The commas tie the short names to their place in the option list. A search for plain
        // "-h" would already be satisfied by the "-h" inside "--help".
        for (const char *option : {"-h,", "--help", "-v,", "--version"})
            QVERIFY2(text.contains(QLatin1String(option)), option);
        QVERIFY(text.endsWith(QLatin1Char('\n')));
    }

    void usageLineNamesEveryOptionOfTheHelp()
    {
        // The usage line is all a refused command line shows, so an option the
        // help lists below it must be on it too.
        const QString help = ParseCommandLine({"quorvane", "--help"}).standardOutput;
        // Any unknown option will do here; it is used to get the text of a refusal.
        const QString refusal = ParseCommandLine({"quorvane", "--bogus"}).standardError;
        // The first line of the help is the usage line. It is searched for below together with its
        // line break, so the refusal has to show it complete and not merely a beginning of it.
        const QString usage = help.section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(refusal.contains(usage + QLatin1Char('\n')), qPrintable(refusal));
        QStringList listed;
        // Matches a help line indented by two spaces: the first name up to a space or comma, then
        // optionally a long name after ", ". From "  -h, --help" it captures "-h" and "--help".
        // MultilineOption lets ^ match at every line, not just at the start of the text.
        static const QRegularExpression option(QStringLiteral("^  (-[^ ,]+)(?:, (--[^ ]+))?"),
                                               QRegularExpression::MultilineOption);
        // Scanning starts after the options heading, so indented lines above it cannot be mistaken
        // for options.
        for (auto it = option.globalMatch(help.section(QStringLiteral("选项:"), 1)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            listed << m.captured(1);
            // A line that lists one name leaves the second group without a capture; adding it
            // anyway would put an empty string in the list, which the usage line always
            // "contains".
            if (m.hasCaptured(2))
                listed << m.captured(2);
        }
        // Guards the loop below: if the layout of the help changed and the expression matched
        // nothing, an empty list would pass without checking a single name.
        QVERIFY2(listed.contains(QStringLiteral("--export-history")), qPrintable(listed.join(' ')));
        for (const QString &name : listed)
            QVERIFY2(usage.contains(name), qPrintable(name + QStringLiteral(" missing from: ") + usage));
    }

    void startedWithoutAName()
    {
        // execve() allows an empty argv; the usage then names the program plainly.
        const CommandLineOutcome out = ParseCommandLine({});
        // No arguments and not even a name is treated like a plain start: the window opens.
        QVERIFY(out.openWindow);
        // An argv with argc 0 still ends in a null pointer, and the conversion must give an empty
        // list rather than read an entry.
        char *none[] = {nullptr};
        QCOMPARE(ArgumentsFromArgv(0, none), QStringList());
        // The name is present but null in this case, and the messages fall back to "quorvane".
        QVERIFY(ParseCommandLine({QString(), "-x"}).standardError.startsWith(QLatin1String("quorvane: ")));
    }

    void programNameShownSafely()
    {
        // Whoever starts a program chooses its argv[0], so it needs the same escaping as other
        // arguments. ESC ]0; up to the bell is the sequence that sets a terminal's title. The
        // folder is dropped first, then "q" and the rest are written out as \x1b and \x07.
        const QString err = ParseCommandLine({QStringLiteral("/tmp/q\x1b]0;x\x07"), "-x"}).standardError;
        QVERIFY2(err.startsWith(QStringLiteral("q\\x1b]0;x\\x07: ")), qPrintable(err));
        QVERIFY(!err.contains(QChar(0x1b)));
    }

    void versionMatchesWindowTitle()
    {
        const QString printed = ParseCommandLine({"quorvane", "--version"}).standardOutput.trimmed();
        // Accepts two or three numeric parts, such as "QuorVane 2.0" or "QuorVane 2.0.1", and
        // nothing after them. trimmed() above has removed the line break that ends the output.
        QVERIFY2(QRegularExpression(QStringLiteral("^QuorVane \\d+\\.\\d+(\\.\\d+)?$")).match(printed).hasMatch(),
                 qPrintable(printed));
        // Declared before the form that is built from its env, so it is destroyed after it.
        FormFixture fx;
        TForm1 form(fx.env);
        // section(' ', 1) keeps what follows the first space: "QuorVane 2.0" gives "2.0", and the
        // title has to read "QuorVane V2.0".
        QCOMPARE(form.windowTitle(), QStringLiteral("QuorVane V") + printed.section(QLatin1Char(' '), 1));
    }

    // Which surroundings let the window be shown. The fake X server answers
    // on ":0" only, the fake compositor at /run/user/7/wayland-1 only.
    void displayProblem_data()
    {
        // The first four columns stand for the requested platform, the X display, the Wayland
        // display and the runtime folder, in the order in which displayProblem() passes them on.
        // An empty array means that the setting is absent.
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("x11");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QByteArray>("runtimeDir");
        QTest::addColumn<QString>("problem"); // empty: none

        const QByteArray run = "/run/user/7";
        // The start shared by all the refusals; the rows append the reason, which names either the
        // unset variables or the displays that were tried.
        const QString lead = QStringLiteral("QuorVane 需要图形桌面：无法连接显示器");
        QTest::newRow("offscreen, nothing set")
            << QByteArray("offscreen") << QByteArray() << QByteArray() << QByteArray() << QString();
        QTest::newRow("minimal") << QByteArray("minimal") << QByteArray() << QByteArray() << QByteArray() << QString();
        // What follows the colon is the platform's own options and must not keep "offscreen" from
        // being recognised.
        QTest::newRow("offscreen with options")
            << QByteArray("offscreen:fontengine=freetype") << QByteArray() << QByteArray() << QByteArray() << QString();
        // A platform that is neither xcb nor wayland gets no verdict here, even with no display
        // set, so no problem is reported.
        QTest::newRow("a platform left to the toolkit")
            << QByteArray("vnc") << QByteArray() << QByteArray() << QByteArray() << QString();
        // With no platform requested both kinds of display count, hence a message that names both
        // variables.
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << run
                                     << lead + QStringLiteral("（DISPLAY 和 WAYLAND_DISPLAY 均未设置）。");
        QTest::newRow("X answers") << QByteArray() << QByteArray(":0") << QByteArray() << run << QString();
        QTest::newRow("X does not answer")
            << QByteArray() << QByteArray(":99") << QByteArray() << run << lead + QStringLiteral(" “:99”。");
        // One answering display is enough. The X display fails, but "wayland-1" joined to the
        // runtime folder gives /run/user/7/wayland-1, where the fake compositor answers.
        QTest::newRow("only Wayland answers")
            << QByteArray() << QByteArray(":99") << QByteArray("wayland-1") << run << QString();
        // An absolute path is used as it stands, so the missing runtime folder does not matter.
        QTest::newRow("Wayland at an absolute path")
            << QByteArray() << QByteArray() << QByteArray("/run/user/7/wayland-1") << QByteArray() << QString();
        // The same display as a bare name cannot be turned into a path without a runtime folder.
        // It counts as not answering, and the message quotes the name as it was set.
        QTest::newRow("Wayland without a runtime folder") << QByteArray() << QByteArray() << QByteArray("wayland-1")
                                                          << QByteArray() << lead + QStringLiteral(" “wayland-1”。");
        QTest::newRow("neither answers") << QByteArray() << QByteArray(":99") << QByteArray("wayland-2") << run
                                         << lead + QStringLiteral(" “:99”或“wayland-2”。");
        // The compositor would answer here, but asking for xcb restricts the check to X, so the
        // message speaks of DISPLAY alone. The next row is the mirror image for wayland.
        QTest::newRow("xcb asked, only Wayland there") << QByteArray("xcb") << QByteArray() << QByteArray("wayland-1")
                                                       << run << lead + QStringLiteral("（DISPLAY 未设置）。");
        QTest::newRow("wayland asked, only X there")
            << QByteArray("wayland") << QByteArray(":0") << QByteArray() << QByteArray("/nowhere")
            << lead + QStringLiteral("（WAYLAND_DISPLAY 未设置）。");
        // The platform may be a list separated by semicolons. Wayland is not set up, but the
        // second entry finds :0 answering, and that settles it.
        QTest::newRow("a list falling back to xcb")
            << QByteArray("wayland;xcb") << QByteArray(":0") << QByteArray() << run << QString();
    }
    void displayProblem()
    {
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, x11);
        QFETCH(QByteArray, wayland);
        QFETCH(QByteArray, runtimeDir);
        QFETCH(QString, problem);
        // Stand in for the real connection attempts, so the table gives the same result on a
        // machine with or without a desktop. The second one compares a full path, which also
        // checks how folder and name were joined.
        const DisplayProbes probes{[](const QByteArray &d) { return d == ":0"; },
                                   [](const QByteArray &path) { return path == "/run/user/7/wayland-1"; }};
        const QString shown = DisplayProblem({platform, x11, wayland, runtimeDir}, probes);
        QCOMPARE(shown, problem);
        QVERIFY(!shown.contains(QLatin1Char('\n')));
    }

    // The real probes against a compositor's socket and a private X server.
    void waylandProbe()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("wayland-9")));
        // No socket file exists yet; the probe has to say no instead of failing in some other way.
        QVERIFY(!WaylandSocketAnswers(path));
        const int fd = listenAt(path);
        QVERIFY(fd >= 0);
        // Nobody calls accept() in this test. The kernel completes a connection as soon as it fits
        // the listen queue, so the probe must be content with connecting and not wait for a reply.
        QVERIFY(WaylandSocketAnswers(path));
        ::close(fd);
        QVERIFY(!WaylandSocketAnswers(path)); // the file is left, nobody listens
    }
    void x11Probe()
    {
        const QByteArray unused = unusedX11Display();
        QVERIFY(!unused.isEmpty());
        QVERIFY(!X11DisplayAnswers(unused));

        // The negative check above needs no server and runs everywhere; the positive one below
        // depends on Xvfb and is skipped without it.
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed");
        QProcess server;
        // With -displayfd the server picks a free display itself and writes its number and a line
        // break to the given descriptor, here stdout, once it is ready. That avoids both a fixed
        // number and a guess at the startup time.
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("640x480x24")});
        QVERIFY(server.waitForStarted());
        QByteArray number;
        // The number may arrive in pieces, so reading goes on until the line break. The wait ends
        // the loop if nothing comes for ten seconds or the server exits.
        while (!number.contains('\n') && server.waitForReadyRead(10000))
            number += server.readAllStandardOutput();
        QVERIFY2(number.contains('\n'), "Xvfb did not say which display it serves");
        const QByteArray display = ':' + number.trimmed();
        // The answer is kept and checked last: a failing QVERIFY returns from the test at once,
        // and the server should be stopped by then.
        const bool answered = X11DisplayAnswers(display);
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
        QVERIFY2(answered, display.constData());
    }

    // The window's version check runs as the real program's child: with the
    // hidden option and no display at all, it fetches the page and prints
    // its one line; wrong values are refused without fetching anything.
    void checksTheVersionAsAChild_data()
    {
        // The values follow the address on the command line: first the deadline, then the largest
        // page size accepted.
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("requests");
        QTest::newRow("a new version") << QStringList{QStringLiteral("5000"), QStringLiteral("262144")} << 0
                                       << QByteArray("complete 1\n") << 1;
        // The served page is 20 bytes long, over the limit of 10. The exit code is still 0, since
        // the printed line carries the result; code 2 is kept for wrong values.
        QTest::newRow("page over the limit")
            << QStringList{QStringLiteral("5000"), QStringLiteral("10")} << 0 << QByteArray("toolarge 0\n") << 1;
        QTest::newRow("no deadline") << QStringList{QStringLiteral("0"), QStringLiteral("262144")} << 2 << QByteArray()
                                     << 0;
        QTest::newRow("a value missing") << QStringList{QStringLiteral("5000")} << 2 << QByteArray() << 0;
    }
    void checksTheVersionAsAChild()
    {
        QFETCH(QStringList, values);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QFETCH(int, requests);
        PageServer server;
        QVERIFY(server.listen());
        // One reply is scripted; the rows with wrong values must leave it unused, which the
        // request count at the end shows.
        server.script({{PageServer::response(200, "<p>QuorVane V2.0</p>")}});
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variables are taken out of a copy of this test's environment, so a desktop or an
        // offscreen setting around the test cannot reach the child.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUORVANE_EXECUTABLE),
                QStringList{QStringLiteral("--check-version"), server.url().toString()} + values);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        // Compared in full, not with contains(): the line is the child's whole answer, and nothing
        // else may reach stdout.
        QCOMPARE(p.readAllStandardOutput(), output);
        QCOMPARE(server.requests().size(), requests);
    }

    // The real program with no display: one clear line and exit status 1,
    // before the toolkit could abort.
    void startedWithoutDisplay_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("named");
        // An empty display makes startedWithoutDisplay() leave DISPLAY unset, so the message must
        // say that neither variable is set.
        QTest::newRow("nothing set") << QString() << QStringLiteral("均未设置");
        const QString unused = QString::fromLatin1(unusedX11Display());
        QTest::newRow("a display that does not answer") << unused << QStringLiteral("“%1”").arg(unused);
    }
    void startedWithoutDisplay()
    {
        QFETCH(QString, display);
        QFETCH(QString, named);
        QTemporaryDir runtime; // no compositor's socket in it
        QVERIFY(runtime.isValid());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The tests themselves may run with this set to offscreen. Inherited, it would tell the
        // child that no display is needed, and the refusal under test would not come.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUORVANE_EXECUTABLE), QStringList());
        QVERIFY(p.waitForFinished(30000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // An abort inside the toolkit ends the process by a signal, which QProcess reports as
        // CrashExit. NormalExit with code 1 therefore shows that the program stopped by itself.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(p.readAllStandardOutput(), QByteArray());
        QVERIFY2(err.startsWith(QStringLiteral("QuorVane 需要图形桌面：无法连接显示器")), qPrintable(err));
        QVERIFY2(err.contains(named), qPrintable(err));
        // One line break in all, and the next check but one puts it at the end: together they
        // allow exactly one line.
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
        QVERIFY(err.endsWith(QLatin1Char('\n')));
    }

    // The real program: with a platform plugin that does not exist, creating
    // the toolkit's application object would abort, so a clean exit shows that
    // answering never reaches the window or the sound.
    // The answer could not be written: a full disk or a closed stdout is an
    // error, said on stderr, not a silent success.
    void answerNotWritten_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("err");
        // /dev/full opens normally but fails each write for lack of space. With buffered output
        // that failure may show up only at the flush, so the program has to check that as well.
        QTest::newRow("--help into a full device")
            << QStringLiteral("exec \"$0\" --help >/dev/full") << QStringLiteral("无法写出到标准输出");
        QTest::newRow("--version into a full device")
            << QStringLiteral("exec \"$0\" --version >/dev/full") << QStringLiteral("无法写出到标准输出");
        // ">&-" closes descriptor 1 before the program starts, so there is no stdout to write to
        // from the beginning.
        QTest::newRow("--help with stdout closed")
            << QStringLiteral("exec \"$0\" --help >&-") << QStringLiteral("无法写出到标准输出");
        QTest::newRow("--version with stdout closed")
            << QStringLiteral("exec \"$0\" -v >&-") << QStringLiteral("无法写出到标准输出");
    }
    void answerNotWritten()
    {
        QFETCH(QString, script);
        QFETCH(QString, err);
        QProcess p;
        // The argument after the script becomes $0 in the shell, so the program's path needs no
        // quoting inside the script text. Because of exec the program replaces the shell, and the
        // exit code read below is its own.
        p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral(QUORVANE_EXECUTABLE)});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QString stderrText = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(stderrText.contains(err), qPrintable(stderrText));
        QCOMPARE(stderrText.count(QLatin1Char('\n')), 1);
    }

    void executable_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QStringLiteral("用法: quorvane") << QString();
        QTest::newRow("--version") << QStringList{"--version"} << 0 << QStringLiteral("QuorVane " QUORVANE_VERSION "\n")
                                   << QString();
        QTest::newRow("toolkit option") << QStringList{"-platform", "offscreen"} << 2 << QString()
                                        << QStringLiteral("无法识别的选项 “-platform”");
        QTest::newRow("unknown option") << QStringList{"--nosound"} << 2 << QString()
                                        << QStringLiteral("用法: quorvane");
    }

    void executable()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);

        QTemporaryDir home; // started from the desktop menu: the working directory is the home folder
        QVERIFY(home.isValid());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Has the answer been given before the application object is created? If not, the abort
        // shows up below as CrashExit.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        p.start(QStringLiteral(QUORVANE_EXECUTABLE), args);
        QVERIFY(p.waitForFinished(30000));
        const QString stdoutText = QString::fromUtf8(p.readAllStandardOutput());
        const QString stderrText = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        if (out.isEmpty())
            QCOMPARE(stdoutText, QString());
        else
            QVERIFY2(stdoutText.contains(out), qPrintable(stdoutText));
        if (err.isEmpty())
            QCOMPARE(stderrText, QString());
        else
            QVERIFY2(stderrText.contains(err), qPrintable(stderrText));
        // Even refused command lines must leave no file or folder behind in the working directory.
        QVERIFY(QDir(home.path()).isEmpty()); // nothing written where it was started
    }

    void iconAtEverySize()
    {
        // availableSizes() is checked first because pixmap() can scale a larger image down; its
        // result alone would not show that an image of this size is present.
        const QList<QSize> sizes = ApplicationIcon().availableSizes();
        for (int s : {QUORVANE_ICON_SIZE_LIST}) {
            QVERIFY2(sizes.contains(QSize(s, s)), qPrintable(QString::number(s)));
            // The ratio of 1.0 asks for s device pixels whatever the screen's scaling, so the size
            // comparison holds on any display.
            const QPixmap pm = ApplicationIcon().pixmap(QSize(s, s), 1.0);
            QCOMPARE(pm.size(), QSize(s, s));
            // Transparent corners, an opaque middle: the artwork, not an empty or failed image.
            const QImage img = pm.toImage();
            QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(img.pixel(s / 2, s / 2)), 255);
        }
    }

    void windowShowsTheIcon()
    {
        // Has to come before the form is built, as it sets the identity that the window is
        // expected to show.
        ApplyApplicationIdentity();
        FormFixture fx;
        TForm1 form(fx.env);
        const QImage shown = form.windowIcon().pixmap(QSize(48, 48), 1.0).toImage();
        // Compares the rendered pixels, since two QIcon objects cannot be compared for equality.
        QCOMPARE(shown, ApplicationIcon().pixmap(QSize(48, 48), 1.0).toImage());
    }
};

// Forms and pixmaps need a GUI application object, which this macro creates before it runs the
// slots.
QTEST_MAIN(AppTest)
#include "test_app.moc"
