// SPDX-License-Identifier: GPL-3.0-or-later
// The new-version check against a download page served on loopback.

#include "update/versioncheck.h"
#include "updateserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Ending = VersionCheck::Ending;
using Write = PageServer::Write;

// Runs version checks against a loopback PageServer and compares three things: the reported
// answer, the ending, and what the server recorded. Rows from a _data slot are fetched by the slot
// of the same base name, and some slots run a second time through a child process by calling the
// same body again. A server's answer is set before the check starts, because the server thread
// copies it as soon as a request head is complete. These declarations let Qt Test store the types
// in its data columns.
Q_DECLARE_METATYPE(VersionCheck::Ending)
Q_DECLARE_METATYPE(PageServer::Mode)
Q_DECLARE_METATYPE(QList<PageServer::Write>)

namespace
{

// Holds the marker between other text and non-ASCII bytes. It is also sent with bad statuses,
// broken headers and short transfers, so a false result there comes from the transfer and not from
// a missing marker.
const QByteArray kPage = "<html><body><h1>QuorVane</h1><p>QuorVane V2.0 ist da / is out / 已发布</p></body></html>";
// "<p>QuorVane V2.0</p>", gzip-compressed.
const QByteArray kGzippedMarker("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xb3\x29\xb0\x0b\x2c\xcd\x2f\x0a\x4b\xcc"
                                "\x4b\x55\x08\x33\xd2\x33\xb0\xd1\x2f\xb0\x03\x00\x8d\x2a\x63\xbb\x14\x00\x00\x00",
                                40);
// Differs from the marker in the version digit, so matching the product name alone would be
// caught.
const QByteArray kOldPage = "<html><body><h1>QuorVane</h1><p>QuorVane V1.0</p></body></html>";

// A port nothing listens on: taken from the system, then given back.
quint16 closedPort()
{
    // The port number is read before the probe's destructor joins its thread and closes the
    // listener. A result of 0 means that listening failed.
    PageServer probe;
    return probe.listen() ? probe.port() : 0;
}

// The process's memory: resident now and at its peak since the last reset.
struct Memory {
    // Both figures are in KiB, the unit the kernel prints as "kB".
    qint64 residentKiB = 0;
    qint64 peakKiB = 0;
};
Memory memoryNow()
{
    Memory m;
    QFile status(QStringLiteral("/proc/self/status"));
    // Without this file both figures stay 0, and the growth computed from them is 0 as well.
    if (!status.open(QIODevice::ReadOnly))
        return m;
    // Read in one go, since files under /proc report a size of 0 and a loop that relies on the
    // size would stop at once.
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   5120 kB", padded with tabs and spaces, becomes the three fields
        // "VmRSS:", "5120" and "kB", so the number is always field 1.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 2 && f[0] == "VmRSS:")
            m.residentKiB = f[1].toLongLong();
        else if (f.size() >= 2 && f[0] == "VmHWM:")
            m.peakKiB = f[1].toLongLong();
    }
    return m;
}
// Starts counting the peak afresh (Linux: "5" resets VmHWM to VmRSS).
void resetPeakMemory()
{
    // If the reset is not possible, the peak still covers earlier tests, which can overstate the
    // growth but not hide it. The byte is buffered and reaches the kernel when the file object
    // goes out of scope, before the caller takes its first reading.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Checks made while one lives run in a child of the program.
struct ChildProgram {
    // The program is set on the class, not on one check, so it holds for every check started
    // during this object's life.
    explicit ChildProgram(const QString &program) { VersionCheck::setChildProgram(program); }
    // Runs on an early return from a failed comparison too, so the setting does not leak into the
    // next slot.
    ~ChildProgram() { VersionCheck::setChildProgram(QString()); }
};

} // namespace

// Slots build their own server and check and share no members. What can carry over between them is
// process-wide: the child program and the proxy variables, both undone by the slot that sets them.
class UpdateTest : public QObject
{
    Q_OBJECT

    // Runs one check and waits for its single report.
    static bool runCheck(VersionCheck &check, const QUrl &url, int waitMs = 15000)
    {
        // Attached before the start, so that no report can slip by. This helper stands above the
        // private slots section, which keeps Qt Test from running it as a test.
        QSignalSpy spy(&check, &VersionCheck::finished);
        check.start(url);
        // Waiting runs the event loop the check depends on. The default of 15 s lies well above
        // the deadlines set in this class, so running into it means that the check's own deadline
        // did not work.
        if (!spy.wait(waitMs)) {
            qWarning("the check did not end");
            return false;
        }
        // Gives a wrong second report time to arrive before the count is taken.
        QTest::qWait(20);
        if (spy.size() != 1)
            qWarning("the check reported %d times", int(spy.size()));
        // False has several meanings: nothing announced, no end in time, or more than one report.
        // Callers that expect false therefore compare ending() as well.
        return spy.size() == 1 && spy.at(0).at(0).toBool();
    }

  private slots:
    void decision_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("announces");
        QTest::newRow("marker in a 200 page") << true << 200 << kPage << true;
        QTest::newRow("marker alone") << true << 200 << QByteArray("QuorVane V2.0") << true;
        // The marker is searched as a plain run of bytes, without word or version boundaries:
        // "V2.01" contains "V2.0" and so counts.
        QTest::newRow("inside other text") << true << 200 << QByteArray("xxQuorVane V2.01yy") << true;
        QTest::newRow("other 2xx") << true << 203 << kPage << true;
        // Together with 203 above and 199 and 301 below, this pins the accepted statuses to the
        // 200s rather than to 200 alone.
        QTest::newRow("last 2xx") << true << 299 << kPage << true;
        QTest::newRow("no marker") << true << 200 << kOldPage << false;
        QTest::newRow("empty page") << true << 200 << QByteArray() << false;
        QTest::newRow("other case") << true << 200 << QByteArray("quorvane v2.0") << false;
        QTest::newRow("extra space") << true << 200 << QByteArray("QuorVane  V2.0") << false;
        // Thirteen characters of two bytes each make 26. The length must be given, since the
        // constructor would otherwise stop at the first zero byte. "\000" is written in full
        // before a digit, because "\02" would be read as a single octal escape.
        QTest::newRow("marker in UTF-16")
            << true << 200 << QByteArray("Q\0u\0o\0r\0V\0a\0n\0e\0 \0V\0002\0.\0000\0", 26) << false;
        QTest::newRow("redirect") << true << 301 << kPage << false;
        QTest::newRow("not modified") << true << 304 << kPage << false;
        QTest::newRow("informational") << true << 199 << kPage << false;
        QTest::newRow("server error") << true << 500 << kPage << false;
        QTest::newRow("not found") << true << 404 << kPage << false;
        // A status of 0 is refused even though the transfer counts as complete.
        QTest::newRow("no status") << true << 0 << kPage << false;
        // An incomplete transfer announces nothing, even with status 200 and the marker in the
        // part that arrived.
        QTest::newRow("cut off") << false << 200 << kPage << false;
    }
    void decision()
    {
        QFETCH(bool, complete);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, announces);
        QCOMPARE(AnnouncesNewVersion(complete, status, body), announces);
    }

    // What the page's server sees, byte for byte: the request line and our
    // five header lines in order, nothing else: no body, no cookie, no
    // credentials (even when the address carries some), and no detour through
    // a proxy named in the environment.
    void requestAsSent()
    {
        PageServer server;
        QVERIFY(server.listen());
        server.script({{PageServer::response(200, kOldPage)}});
        // The proxy named below points to a port where nobody answers. A check that obeyed it
        // would end as Failed and the server would see no request, so the comparisons further down
        // would notice.
        const quint16 nowhere = closedPort();
        qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(nowhere) + "/");
        qputenv("HTTP_PROXY", "http://127.0.0.1:" + QByteArray::number(nowhere) + "/");
        QUrl url = server.url();
        // Credentials in the address would normally turn into an Authorization line; the exact
        // comparison of the head below shows that none is sent.
        url.setUserInfo(QStringLiteral("user:secret"));
        VersionCheck check;
        const bool announced = runCheck(check, url);
        // Cleared before the first comparison, because a failing QVERIFY returns from the slot and
        // would leave the variables set for the tests that follow.
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");
        QVERIFY(!announced);
        // Tells a page that was read in full and held no marker from a transfer that failed, since
        // both give false above.
        QCOMPARE(check.ending(), Ending::Complete);

        QCOMPARE(server.requests().size(), 1);
        const QByteArray head = server.requests().first();
        qInfo("request head as sent:\n%s", head.constData());
        // The whole head is compared, up to and including its blank line, so an added, missing or
        // reordered line fails. The server's port appears in Host because it is not the default
        // one for http.
        QCOMPARE(head, "GET /download/ HTTP/1.1\r\n"
                       "Content-Type: text/html\r\n"
                       "Host: 127.0.0.1:" +
                           QByteArray::number(server.port()) +
                           "\r\n"
                           "Accept: text/html, */*\r\n"
                           "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                           "Accept-Encoding: identity\r\n"
                           "\r\n");
    }

    // Whole transfers over a real socket, each through the full client.
    void pages_data()
    {
        // Each inner brace is one Write: bytes, and optionally a pause in milliseconds before
        // them. With closeAfter false the server holds the connection open after the last write.
        QTest::addColumn<QList<Write>>("writes");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<bool>("announces");
        QTest::addColumn<Ending>("ending");

        // Ends right after "Content-Length: ", so a row supplies the value, the remaining header
        // lines, the blank line and the body.
        const QByteArray head200 = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: ";
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n";
        const QByteArray gzipHeader = "Content-Encoding: gzip\r\n";

        QTest::newRow("marker in a 200 page")
            << QList<Write>{{PageServer::response(200, kPage)}} << true << true << Ending::Complete;
        QTest::newRow("no marker") << QList<Write>{{PageServer::response(200, kOldPage)}} << true << false
                                   << Ending::Complete;
        // Twenty bytes, sent below as 9, 4 and 7. The pauses make the pieces likely to arrive in
        // separate reads, so a search that looks at each read on its own would miss the marker.
        const QByteArray split = "<p>QuorVane V2.0</p>";
        QTest::newRow("marker split across writes")
            << QList<Write>{{head200 + QByteArray::number(split.size()) + "\r\n\r\n<p>QuorVa"},
                            {"ne V", 100},
                            {"2.0</p>", 100}}
            << true << true << Ending::Complete;
        // The first chunk holds 13 bytes (size line "d") and the second 7. On the wire "\r\n7\r\n"
        // lies between the marker's halves, so it is found only once the chunk framing has been
        // removed.
        QTest::newRow("chunked, marker across chunks") << QList<Write>{{chunked + PageServer::chunk("<p>QuorVane V")},
                                                                       {PageServer::chunk("2.0</p>"), 50},
                                                                       {"0\r\n\r\n", 50}}
                                                       << true << true << Ending::Complete;
        // Here the close is what ends the body, so this row needs closeAfter to be true.
        QTest::newRow("body until close, no length")
            << QList<Write>{{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + kPage}} << true << true
            << Ending::Complete;
        QTest::newRow("marker in a redirect") << QList<Write>{{PageServer::response(302, kPage, "Location: /v2/\r\n")}}
                                              << true << false << Ending::Failed;
        QTest::newRow("marker in a moved page")
            << QList<Write>{{PageServer::response(301, kPage, "Location: http://127.0.0.1:9/\r\n")}} << true << false
            << Ending::Failed;
        QTest::newRow("marker in an error page")
            << QList<Write>{{PageServer::response(500, kPage)}} << true << false << Ending::Failed;
        // Far fewer than the announced 4096 bytes arrive before the close. The marker is among
        // them, but a page that is cut short must not announce anything.
        QTest::newRow("marker, then the connection is cut")
            << QList<Write>{{head200 + "4096\r\n\r\n" + kPage}} << true << false << Ending::Failed;
        // Qt itself sometimes takes this close for the end of the page; the
        // announced length tells the truth.
        QTest::newRow("marker, a pause, then the connection is cut")
            << QList<Write>{{head200 + "4096\r\n\r\n" + kPage}, {"", 100}} << true << false << Ending::Failed;
        // The server keeps this connection open and sends nothing more, so the check has to give
        // up on the announced length alone, without waiting for the body.
        QTest::newRow("announced length over the limit")
            << QList<Write>{{head200 + "50000000\r\n\r\n" + kPage}} << false << false << Ending::TooLarge;
        // Only a well-formed HTTP/1.x answer counts.
        QTest::newRow("HTTP/1.0") << QList<Write>{{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + kPage}}
                                  << true << true << Ending::Complete;
        QTest::newRow("no reason phrase")
            << QList<Write>{{"HTTP/1.1 200\r\nContent-Length: " + QByteArray::number(kPage.size()) + "\r\n\r\n" +
                             kPage}}
            << true << true << Ending::Complete;
        QTest::newRow("HTTP/9.9") << QList<Write>{{"HTTP/9.9 200 OK\r\nContent-Type: text/html\r\n\r\n" + kPage}}
                                  << true << false << Ending::Failed;
        // Accepted versions are 1.0 and 1.1; a higher minor number is refused like an unknown
        // major one.
        QTest::newRow("HTTP/1.2") << QList<Write>{{"HTTP/1.2 200 OK\r\nContent-Type: text/html\r\n\r\n" + kPage}}
                                  << true << false << Ending::Failed;
        QTest::newRow("HTTP/2 on a plain connection")
            << QList<Write>{{"HTTP/2 200\r\ncontent-type: text/html\r\n\r\n" + kPage}} << true << false
            << Ending::Failed;
        // A status needs three digits, even where the rest of the line is well formed.
        QTest::newRow("two-digit status") << QList<Write>{{"HTTP/1.1 20 OK\r\nContent-Type: text/html\r\n\r\n" + kPage}}
                                          << true << false << Ending::Failed;
        // The marker stands in the very first line, yet without a valid status line nothing that
        // arrives is treated as a page.
        QTest::newRow("garbage instead of an answer")
            << QList<Write>{{"QuorVane V2.0 garbage\r\n\r\n" + kPage}} << true << false << Ending::Failed;
        QTest::newRow("garbage, then nothing")
            << QList<Write>{{"\x16\x03\x01\x02\x00garbage"}} << true << false << Ending::Failed;
        // One length, digits only: two of them (even agreeing) or anything
        // else leaves the end of the page in doubt.
        const QByteArray length = QByteArray::number(kPage.size());
        QTest::newRow("Content-Length twice, same value")
            << QList<Write>{{head200 + length + "\r\nContent-Length: " + length + "\r\n\r\n" + kPage}} << true << false
            << Ending::Failed;
        QTest::newRow("Content-Length twice, different values")
            << QList<Write>{{head200 + "10\r\nContent-Length: " + length + "\r\n\r\n" + kPage}} << true << false
            << Ending::Failed;
        QTest::newRow("Content-Length as a list")
            << QList<Write>{{head200 + length + ", " + length + "\r\n\r\n" + kPage}} << true << false << Ending::Failed;
        QTest::newRow("Content-Length not a number")
            << QList<Write>{{head200 + length + "abc\r\n\r\n" + kPage}} << true << false << Ending::Failed;
        QTest::newRow("Content-Length negative")
            << QList<Write>{{head200 + "-1\r\n\r\n" + kPage}} << true << false << Ending::Failed;
        // A number parser that tolerates a leading plus would accept this value, so digits have to
        // be checked apart from the conversion.
        QTest::newRow("Content-Length with a sign")
            << QList<Write>{{head200 + "+" + length + "\r\n\r\n" + kPage}} << true << false << Ending::Failed;
        // Blanks around the value are no part of it; they are dropped before the digits are
        // checked.
        QTest::newRow("Content-Length with spaces around")
            << QList<Write>{{head200 + "  " + length + " \r\n\r\n" + kPage}} << true << true << Ending::Complete;
        // Each header line (and the status line) may be 16 KiB with its line
        // end, not a byte more.
        const QByteArray okHead = "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n";
        // "X-Long: " takes 8 bytes and the line end 2, hence the 10. For a total of 16384 the
        // filler is 16374 bytes long.
        const auto longLine = [](qsizetype total) { return "X-Long: " + QByteArray(total - 10, 'l') + "\r\n"; };
        QTest::newRow("header line of 16 KiB")
            << QList<Write>{{okHead + longLine(16 * 1024) + "\r\n" + kPage}} << true << true << Ending::Complete;
        QTest::newRow("header line a byte over 16 KiB")
            << QList<Write>{{okHead + longLine(16 * 1024 + 1) + "\r\n" + kPage}} << true << false << Ending::Failed;
        // "HTTP/1.1 200 " is 13 bytes and the line end 2, so 16384 - 15 = 16369 filler bytes bring
        // the line exactly to the limit. The next row has one more.
        QTest::newRow("status line of 16 KiB") << QList<Write>{{"HTTP/1.1 200 " + QByteArray(16 * 1024 - 15, 'K') +
                                                                "\r\nContent-Length: " + length + "\r\n\r\n" + kPage}}
                                               << true << true << Ending::Complete;
        QTest::newRow("status line a byte over 16 KiB")
            << QList<Write>{{"HTTP/1.1 200 " + QByteArray(16 * 1024 - 14, 'K') + "\r\nContent-Length: " + length +
                             "\r\n\r\n" + kPage}}
            << true << false << Ending::Failed;
        // Tests the limit on the header lines together: each line stays far below 16 KiB, so the
        // limit for a single line cannot be what ends the check.
        QList<Write> manyLines{{okHead}};
        // 60 lines of 8 + 1000 + 2 bytes make 60600, which with the status and length lines is
        // still below 65536.
        for (int i = 0; i < 60; ++i)
            manyLines.append({"X-Line: " + QByteArray(1000, 'm') + "\r\n"});
        manyLines.append({"\r\n" + kPage});
        QTest::newRow("60 KB of header lines") << manyLines << true << true << Ending::Complete;
        // Adds 6010 bytes, for a total above 66610, past 64 KiB. The line goes in behind the first
        // write, so it still precedes the blank line. The row above keeps its own copy of the list
        // and is not changed by this.
        manyLines.insert(1, {"X-More: " + QByteArray(6000, 'm') + "\r\n"});
        QTest::newRow("over 64 KiB of header lines") << manyLines << true << false << Ending::Failed;
        // Asked for identity, sent gzip anyway: the bytes are searched as they
        // came, so a compressed marker is not seen (and nothing is inflated).
        QTest::newRow("compressed against our wish")
            << QList<Write>{{PageServer::response(200, kGzippedMarker, gzipHeader)}} << true << false
            << Ending::Complete;
    }
    void pages()
    {
        QFETCH(QList<Write>, writes);
        QFETCH(bool, closeAfter);
        QFETCH(bool, announces);
        QFETCH(Ending, ending);

        PageServer server;
        QVERIFY(server.listen());
        server.script(writes, closeAfter);
        VersionCheck check;
        // Short enough to keep a hanging row from holding up the run, and a second above the time
        // limit tested at the end of this slot.
        check.setDeadline(5s);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runCheck(check, server.url()), announces);
        // Separates refusals that look alike from outside: a row can give false as Complete,
        // Failed or TooLarge.
        QCOMPARE(check.ending(), ending);
        QVERIFY(!check.isRunning());
        // Exactly one GET: a redirect is never followed, nothing is retried.
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(server.requests().first().startsWith("GET /download/ HTTP/1.1\r\n"));
        // An ending at the 5 s deadline would show up here, so every row has to finish because of
        // what the server sent or did.
        QVERIFY2(clock.elapsed() < 4000, "ended by the deadline instead of by the transfer");
    }

    // The window's checks run in a child of the program: every page ends the
    // same way there, and what the child prints is all the window learns.
    void pagesThroughChild_data() { pages_data(); }
    // Calling pages() directly works because QFETCH reads the row of the test now running, and
    // pagesThroughChild_data() filled that table with the same columns.
    void pagesThroughChild()
    {
        // QV_CHECK_CHILD has to expand to a string literal with the path of the child program. The
        // object lives until pages() has returned, so it covers the whole check.
        const ChildProgram child(QStringLiteral(QV_CHECK_CHILD));
        pages();
    }
    void deadlineThroughChild_data() { deadline_data(); }
    void deadlineThroughChild()
    {
        const ChildProgram child(QStringLiteral(QV_CHECK_CHILD));
        deadline();
    }

    // A child that cannot run, dies or says something else is a failed
    // check, quietly, never a new version.
    void childThatCannotTell_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/quorvane");
        // Exits with success but prints nothing, so a good exit code alone must not count as an
        // answer.
        QTest::newRow("not the program") << QStringLiteral("/bin/true");
        // Prints its own arguments and exits with success, so there is output to read, but not the
        // expected line.
        QTest::newRow("prints something else") << QStringLiteral("/bin/echo");
        QTest::newRow("ends in error") << QStringLiteral("/bin/false");
    }
    void childThatCannotTell()
    {
        QFETCH(QString, program);
        PageServer server;
        QVERIFY(server.listen());
        // The page does hold the marker. A check that fell back to fetching it in this process
        // would announce a new version and fail the test.
        server.script({{PageServer::response(200, kPage)}});
        const ChildProgram child(program);
        VersionCheck check;
        QVERIFY(!runCheck(check, server.url()));
        QCOMPARE(check.ending(), Ending::Failed);
        QVERIFY(!check.isRunning());
    }

    // What the window reads of the child's line: the line as the child
    // writes it, and anything less is a failure.
    void childReport_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("exitedNormally");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("announces");
        // This row and the next four take their input from the function that writes the line, so
        // writer and reader are held to the same format. The later rows spell out their bytes.
        QTest::newRow("new version") << VersionCheckChildReport(Ending::Complete, true) << true << Ending::Complete
                                     << true;
        QTest::newRow("no new version") << VersionCheckChildReport(Ending::Complete, false) << true << Ending::Complete
                                        << false;
        QTest::newRow("timed out") << VersionCheckChildReport(Ending::TimedOut, false) << true << Ending::TimedOut
                                   << false;
        QTest::newRow("too large") << VersionCheckChildReport(Ending::TooLarge, false) << true << Ending::TooLarge
                                   << false;
        QTest::newRow("failed") << VersionCheckChildReport(Ending::Failed, false) << true << Ending::Failed << false;
        // The line itself is perfect; how the process ended overrides it.
        QTest::newRow("crashed after a good line") << QByteArray("complete 1\n") << false << Ending::Failed << false;
        // The ending is taken over as reported, but the 1 is ignored, since an announcement needs
        // a complete page.
        QTest::newRow("only a cut page announces nothing")
            << QByteArray("timedout 1\n") << true << Ending::TimedOut << false;
        // The line end proves that the line was written out in full, so its absence makes the
        // whole report a failure.
        QTest::newRow("no line end") << QByteArray("complete 1") << true << Ending::Failed << false;
        QTest::newRow("two lines") << QByteArray("complete 1\ncomplete 1\n") << true << Ending::Failed << false;
        QTest::newRow("other word") << QByteArray("done 1\n") << true << Ending::Failed << false;
        QTest::newRow("other answer") << QByteArray("complete yes\n") << true << Ending::Failed << false;
        QTest::newRow("nothing") << QByteArray() << true << Ending::Failed << false;
    }
    void childReport()
    {
        QFETCH(QByteArray, output);
        QFETCH(bool, exitedNormally);
        QFETCH(Ending, ending);
        QFETCH(bool, announces);
        // No process or server takes part here: the function works on bytes and a flag, which
        // allows for cases a real child would hardly produce on demand.
        const VersionCheckChildOutcome outcome = ReadVersionCheckChildReport(output, exitedNormally);
        QCOMPARE(outcome.ending, ending);
        QCOMPARE(outcome.newVersion, announces);
    }

    // The window closing mid-check ends the child, and with it the connection.
    void destroyedWhileChildRuns()
    {
        PageServer server;
        QVERIFY(server.listen());
        server.setMode(PageServer::Mode::Trickle);
        const ChildProgram child(QStringLiteral(QV_CHECK_CHILD));
        // On the heap, so that the moment of destruction can be chosen and timed.
        auto *check = new VersionCheck;
        check->start(server.url());
        // The server counts just the body bytes of the trickle, not its header, so a count above 0
        // means that the child is in the middle of a transfer.
        QTRY_VERIFY(server.bytesWritten() > 0);
        QElapsedTimer clock;
        clock.start();
        delete check;
        QVERIFY2(clock.elapsed() < 1000, "closing waited for the child");
        // The trickle writes again every 50 ms and notices the closed connection by that. The
        // macro keeps polling, as the server thread learns of it a little later.
        QTRY_VERIFY(server.peerClosed());
    }

    // Servers that never stop sending: each is given up within the deadline
    // (most much sooner, at a limit), and what the check holds meanwhile stays
    // small however much arrives. The figures go to the log.
    void endlessStreams_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<Ending>("ending");
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        // No length is announced, so the limit can act only on the bytes received.
        QTest::newRow("body without end") << ok + "Content-Type: text/html\r\n\r\n"
                                          << QByteArray("x") << Ending::TooLarge;
        // Stopped by the limit for a single line, as is the next row; the stream never contains a
        // line end.
        QTest::newRow("status line without end") << QByteArray("HTTP/1.1 200 ") << QByteArray("O") << Ending::Failed;
        QTest::newRow("one header line without end") << ok + "X-Endless: " << QByteArray("e") << Ending::Failed;
        // These lines are short and complete, so it is the limit on all header lines together that
        // stops them.
        QTest::newRow("header lines without end")
            << ok << QByteArray("X-Endless: eeeeeeeeeeeeeeee\r\n") << Ending::Failed;
        // The size line of the first chunk never ends, so no body byte ever arrives for the size
        // limit to count. This row is ended by the deadline.
        QTest::newRow("chunk extension without end")
            << ok + "Transfer-Encoding: chunked\r\n\r\n10;ext=" << QByteArray("e") << Ending::TimedOut;
    }
    void endlessStreams()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, piece);
        QFETCH(Ending, ending);
        PageServer server;
        QVERIFY(server.listen());
        // The server repeats the piece in blocks of at least 64 KiB as fast as they are taken, and
        // stops by itself after 4 GiB.
        server.endless(prefix, piece);
        const auto deadline = 3s;
        // No ChildProgram is set here: the check must run in this process for its memory to show
        // in /proc/self.
        VersionCheck check;
        check.setDeadline(deadline);
        resetPeakMemory();
        // Taken after the reset and before the start. The server's own block of repeated bytes
        // lives in this process too and counts toward the growth.
        const Memory before = memoryNow();
        QElapsedTimer clock;
        clock.start();
        QSignalSpy spy(&check, &VersionCheck::finished);
        check.start(server.url());
        // Allows 3000 + 2000 = 5000 ms, so that an ending right at the deadline still arrives in
        // time on a busy machine.
        QVERIFY2(spy.wait(int(std::chrono::milliseconds(deadline).count()) + 2000), "not ended by the deadline");
        const qint64 elapsed = clock.elapsed();
        const Memory after = memoryNow();
        qInfo("ended after %lld ms; server sent %lld KiB; resident %lld KiB before, peak %lld KiB (+%lld KiB)", elapsed,
              server.bytesWritten() / 1024, before.residentKiB, after.peakKiB, after.peakKiB - before.residentKiB);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        QCOMPARE(check.ending(), ending);
        QTRY_VERIFY(server.peerClosed());
        QCOMPARE(server.requests().size(), 1);
        // Holding what arrives would show as tens of MB here.
        QVERIFY2(after.peakKiB - before.residentKiB < 32 * 1024, "memory grew with the stream");
    }

    // A server that never answers, and one that trickles a byte at a time,
    // are both ended by the overall deadline.
    void deadline_data()
    {
        QTest::addColumn<PageServer::Mode>("mode");
        QTest::newRow("never answers") << PageServer::Mode::Silent;
        QTest::newRow("trickles") << PageServer::Mode::Trickle;
    }
    void deadline()
    {
        QFETCH(PageServer::Mode, mode);
        PageServer server;
        QVERIFY(server.listen());
        server.setMode(mode);
        VersionCheck check;
        // Short, since both rows must run into it: neither server mode ever completes a page.
        check.setDeadline(800ms);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!runCheck(check, server.url()));
        QCOMPARE(check.ending(), Ending::TimedOut);
        // Shows that the check really waited and did not fail at once. The 100 ms below the
        // deadline leave room for a timer that fires slightly early.
        QVERIFY(clock.elapsed() >= 700);
        QTRY_VERIFY(server.peerClosed()); // the connection is given up, not left open
        // At one byte per 50 ms, 800 ms allow for about 16 bytes; asking for more than 2 leaves
        // time for connecting and for starting a child.
        if (mode == PageServer::Mode::Trickle)
            QVERIFY(server.bytesWritten() > 2); // it really was receiving when the deadline hit
    }

    // The connection is closed when the check ends, even when the server
    // would keep it open for another request.
    void connectionClosedAfterwards()
    {
        PageServer server;
        QVERIFY(server.listen());
        // Written out by hand because PageServer::response() adds "Connection: close", which would
        // give the client a reason to hang up. The false below keeps the server from closing
        // first.
        server.script({{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(kPage.size()) +
                        "\r\nKeep-Alive: timeout=120\r\n\r\n" + kPage}},
                      false);
        VersionCheck check;
        QVERIFY(runCheck(check, server.url()));
        QCOMPARE(check.ending(), Ending::Complete);
        // The check object still exists here, so the connection was closed by the end of the check
        // and not by its destructor.
        QTRY_VERIFY(server.peerClosed());
    }

    void refusedPort()
    {
        const quint16 port = closedPort();
        // 0 is how closedPort() reports that it could not listen, and would make the address below
        // meaningless.
        QVERIFY(port != 0);
        VersionCheck check;
        QVERIFY(!runCheck(check, QUrl(QStringLiteral("http://127.0.0.1:%1/download/").arg(port))));
        // Failed rather than TimedOut: a refused connection ends the check by itself, without the
        // deadline.
        QCOMPARE(check.ending(), Ending::Failed);
    }

    void ipv6Loopback()
    {
        PageServer server;
        // Binding to ::1 fails where IPv6 is turned off; that says nothing about the check, so the
        // test is skipped.
        if (!server.listen(true))
            QSKIP("this machine has no IPv6 loopback");
        server.script({{PageServer::response(200, kPage)}});
        const QUrl url = server.url();
        // QUrl gives the host without brackets, while the Host line compared below must carry them
        // to set the address apart from the port.
        QCOMPARE(url.host(), QStringLiteral("::1"));
        VersionCheck check;
        QVERIFY(runCheck(check, url));
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(server.requests().first().contains("\r\nHost: [::1]:" + QByteArray::number(url.port()) + "\r\n"));
    }

    // Only web addresses are fetched; anything else ends the check at once
    // without reading a thing.
    void onlyWebAddresses_data()
    {
        QTest::addColumn<QUrl>("url");
        // This source file contains the marker itself, so reading it would find the text; the data
        // address in the next row carries it too.
        QTest::newRow("local file") << QUrl::fromLocalFile(QFINDTESTDATA("test_update.cpp"));
        QTest::newRow("data address") << QUrl(QStringLiteral("data:text/html,QuorVane V2.0"));
        QTest::newRow("empty") << QUrl();
    }
    void onlyWebAddresses()
    {
        QFETCH(QUrl, url);
        VersionCheck check;
        QSignalSpy spy(&check, &VersionCheck::finished);
        check.start(url);
        // A caller can rely on start() returning before the signal comes, even for an address that
        // is refused outright. The report follows from the event loop.
        QCOMPARE(spy.size(), 0); // never reported from inside start()
        QVERIFY(spy.wait(1000));
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        QCOMPARE(check.ending(), Ending::Failed);
    }

    // One check at a time: a second start while the first runs changes nothing.
    void oneCheckAtATime()
    {
        PageServer server;
        QVERIFY(server.listen());
        // The 200 ms before the answer keep the first check running while the second start is
        // made.
        server.script({{PageServer::response(200, kPage), 200}});
        VersionCheck check;
        QSignalSpy spy(&check, &VersionCheck::finished);
        check.start(server.url());
        QVERIFY(check.isRunning());
        check.start(server.url());
        QVERIFY(spy.wait(5000));
        // Longer than the server's 200 ms pause, so a second check started by mistake would have
        // time to show up in the counts below.
        QTest::qWait(300);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(server.requests().size(), 1);
        // The first check also keeps its result: the ignored start neither cancels nor resets it.
        QVERIFY(spy.at(0).at(0).toBool());
    }

    // Deleting the check mid-transfer (the window closing) is quiet and safe.
    void destroyedWhileRunning()
    {
        PageServer server;
        QVERIFY(server.listen());
        server.setMode(PageServer::Mode::Trickle);
        auto *check = new VersionCheck;
        check->start(server.url());
        // Waits for body bytes, so that the deletion hits a transfer in progress and not the
        // connection setup.
        QTRY_VERIFY(server.bytesWritten() > 0);
        delete check;
        QTRY_VERIFY(server.peerClosed());
    }

    // The window closing while a flood arrives: the check lets go at once
    // instead of finishing what it was reading.
    void destroyedDuringAFlood_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        // Neither prefix ever lets the client finish the line it is reading, so the flood lands in
        // the middle of parsing.
        QTest::newRow("header line") << QByteArray("HTTP/1.1 200 OK\r\nX-Endless: ");
        QTest::newRow("chunk extension") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10;ext=");
    }
    void destroyedDuringAFlood()
    {
        QFETCH(QByteArray, prefix);
        PageServer server;
        QVERIFY(server.listen());
        server.endless(prefix, "e");
        auto *check = new VersionCheck;
        check->start(server.url());
        // The prefix is not counted, so this many bytes mean that the repeated piece is already
        // streaming in.
        QTRY_VERIFY(server.bytesWritten() > 1024);
        QElapsedTimer clock;
        clock.start();
        delete check;
        const qint64 took = clock.elapsed();
        qInfo("deleting the running check took %lld ms", took);
        // The flood would go on for up to 4 GiB, so a destructor that first read what was arriving
        // would take far longer than this second.
        QVERIFY2(took < 1000, "closing waited for the transfer");
        QTRY_VERIFY(server.peerClosed());
    }
};

// Creates the application object whose event loop the signal spies, the timers and the network
// code need.
QTEST_MAIN(UpdateTest)
#include "test_update.moc"
