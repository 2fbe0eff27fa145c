// The new-version check against a download page served on loopback.

#include "update/versioncheck.h"
#include "updateserver.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Ending = VersionCheck::Ending;
using Write = PageServer::Write;

Q_DECLARE_METATYPE(VersionCheck::Ending)
Q_DECLARE_METATYPE(PageServer::Mode)
Q_DECLARE_METATYPE(QList<PageServer::Write>)

namespace
{

const QByteArray kPage = "<html><body><h1>QuorVane</h1><p>QuorVane V2.0 ist da / is out / 已发布</p></body></html>";
// "<p>QuorVane V2.0</p>", gzip-compressed.
const QByteArray kGzippedMarker("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xb3\x29\xb0\x0b\x2c\xcd\x2f\x0a\x4b\xcc"
                                "\x4b\x55\x08\x33\xd2\x33\xb0\xd1\x2f\xb0\x03\x00\x8d\x2a\x63\xbb\x14\x00\x00\x00",
                                40);
const QByteArray kOldPage = "<html><body><h1>QuorVane</h1><p>QuorVane V1.0</p></body></html>";

// A port nothing listens on: taken from the system, then given back.
quint16 closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

class UpdateTest : public QObject
{
    Q_OBJECT

    // Runs one check and waits for its single report.
    static bool runCheck(VersionCheck &check, const QUrl &url, int waitMs = 15000)
    {
        QSignalSpy spy(&check, &VersionCheck::finished);
        check.start(url);
        if (!spy.wait(waitMs)) {
            qWarning("the check did not end");
            return false;
        }
        QTest::qWait(20);
        if (spy.size() != 1)
            qWarning("the check reported %d times", int(spy.size()));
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
        QTest::newRow("inside other text") << true << 200 << QByteArray("xxQuorVane V2.01yy") << true;
        QTest::newRow("other 2xx") << true << 203 << kPage << true;
        QTest::newRow("last 2xx") << true << 299 << kPage << true;
        QTest::newRow("no marker") << true << 200 << kOldPage << false;
        QTest::newRow("empty page") << true << 200 << QByteArray() << false;
        QTest::newRow("other case") << true << 200 << QByteArray("quorvane v2.0") << false;
        QTest::newRow("extra space") << true << 200 << QByteArray("QuorVane  V2.0") << false;
        QTest::newRow("marker in UTF-16")
            << true << 200 << QByteArray("Q\0u\0o\0r\0V\0a\0n\0e\0 \0V\0002\0.\0000\0", 26) << false;
        QTest::newRow("redirect") << true << 301 << kPage << false;
        QTest::newRow("not modified") << true << 304 << kPage << false;
        QTest::newRow("informational") << true << 199 << kPage << false;
        QTest::newRow("server error") << true << 500 << kPage << false;
        QTest::newRow("not found") << true << 404 << kPage << false;
        QTest::newRow("no status") << true << 0 << kPage << false;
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

    // What the page's server sees: the request line and our four header lines
    // first and in order, the raw encoding asked for, no body.
    void requestAsSent()
    {
        PageServer server;
        QVERIFY(server.listen());
        server.script({{PageServer::response(200, kOldPage)}});
        VersionCheck check;
        QVERIFY(!runCheck(check, server.url()));
        QCOMPARE(check.ending(), Ending::Complete);

        QCOMPARE(server.requests.size(), 1);
        const QByteArray head = server.requests.first();
        QVERIFY(head.endsWith("\r\n\r\n"));
        const QList<QByteArray> lines = head.chopped(4).split('\n');
        QList<QByteArray> trimmed;
        for (const QByteArray &l : lines)
            trimmed << l.trimmed();
        QVERIFY2(trimmed.size() >= 5, head.constData());
        QCOMPARE(trimmed[0], QByteArray("GET /download/ HTTP/1.1"));
        QCOMPARE(trimmed[1], QByteArray("Content-Type: text/html"));
        QCOMPARE(trimmed[2], "Host: 127.0.0.1:" + QByteArray::number(server.url().port()));
        QCOMPARE(trimmed[3], QByteArray("Accept: text/html, */*"));
        QCOMPARE(trimmed[4], QByteArray("User-Agent: Mozilla/3.0 (compatible; Indy Library)"));
        QVERIFY2(trimmed.contains("Accept-Encoding: identity"), head.constData());
        for (const QByteArray &l : trimmed) {
            const QByteArray name = l.left(l.indexOf(':')).toLower();
            QVERIFY2(name != "content-length" && name != "transfer-encoding", l.constData()); // no body
            QVERIFY2(name != "cookie" && name != "authorization", l.constData());
        }
        qInfo("request head as sent:\n%s", head.constData());
    }

    // Whole transfers over a real socket, each through the full client.
    void pages_data()
    {
        QTest::addColumn<QList<Write>>("writes");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<bool>("announces");
        QTest::addColumn<Ending>("ending");

        const QByteArray head200 = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: ";
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n";
        const QByteArray gzipHeader = "Content-Encoding: gzip\r\n";

        QTest::newRow("marker in a 200 page")
            << QList<Write>{{PageServer::response(200, kPage)}} << true << true << Ending::Complete;
        QTest::newRow("no marker") << QList<Write>{{PageServer::response(200, kOldPage)}} << true << false
                                   << Ending::Complete;
        const QByteArray split = "<p>QuorVane V2.0</p>";
        QTest::newRow("marker split across writes")
            << QList<Write>{{head200 + QByteArray::number(split.size()) + "\r\n\r\n<p>QuorVa"},
                            {"ne V", 100},
                            {"2.0</p>", 100}}
            << true << true << Ending::Complete;
        QTest::newRow("chunked, marker across chunks") << QList<Write>{{chunked + PageServer::chunk("<p>QuorVane V")},
                                                                       {PageServer::chunk("2.0</p>"), 50},
                                                                       {"0\r\n\r\n", 50}}
                                                       << true << true << Ending::Complete;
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
        QTest::newRow("marker, then the connection is cut")
            << QList<Write>{{head200 + "4096\r\n\r\n" + kPage}} << true << false << Ending::Failed;
        // Qt itself sometimes takes this close for the end of the page; the
        // announced length tells the truth.
        QTest::newRow("marker, a pause, then the connection is cut")
            << QList<Write>{{head200 + "4096\r\n\r\n" + kPage}, {"", 100}} << true << false << Ending::Failed;
        QTest::newRow("announced length over the limit")
            << QList<Write>{{head200 + "50000000\r\n\r\n" + kPage}} << false << false << Ending::TooLarge;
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
        check.setDeadline(5s);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runCheck(check, server.url()), announces);
        QCOMPARE(check.ending(), ending);
        QVERIFY(!check.isRunning());
        // A redirect is never followed. (Qt may repeat the same GET once when
        // the server closes early; that is its retry, not a second page.)
        QVERIFY(!server.requests.isEmpty());
        for (const QByteArray &request : std::as_const(server.requests))
            QVERIFY2(request.startsWith("GET /download/ HTTP/1.1\r\n"), request.constData());
        QVERIFY2(clock.elapsed() < 4000, "ended by the deadline instead of by the transfer");
    }

    // A page without end: the check stops at the body limit, and Qt is not
    // allowed to read far ahead of it (the kernel's socket buffers aside).
    void endlessBody()
    {
        EndlessPageServer server;
        const quint16 port = server.begin();
        QVERIFY(port != 0);
        VersionCheck check;
        check.setDeadline(20s);
        QVERIFY(!runCheck(check, QUrl(QStringLiteral("http://127.0.0.1:%1/download/").arg(port)), 25000));
        QCOMPARE(check.ending(), Ending::TooLarge);
        QTRY_VERIFY(server.finished);
        QVERIFY2(server.bodyBytesWritten < 48 * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 bytes taken in").arg(server.bodyBytesWritten)));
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
        server.mode = mode;
        VersionCheck check;
        check.setDeadline(800ms);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!runCheck(check, server.url()));
        QCOMPARE(check.ending(), Ending::TimedOut);
        QVERIFY(clock.elapsed() >= 700);
        QTRY_VERIFY(server.peerClosed); // the connection is given up, not left open
        if (mode == PageServer::Mode::Trickle)
            QVERIFY(server.bodyBytesWritten > 2); // it really was receiving when the deadline hit
    }

    void refusedPort()
    {
        const quint16 port = closedPort();
        QVERIFY(port != 0);
        VersionCheck check;
        QVERIFY(!runCheck(check, QUrl(QStringLiteral("http://127.0.0.1:%1/download/").arg(port))));
        QCOMPARE(check.ending(), Ending::Failed);
    }

    void ipv6Loopback()
    {
        PageServer server;
        if (!server.listen(QHostAddress::LocalHostIPv6))
            QSKIP("this machine has no IPv6 loopback");
        server.script({{PageServer::response(200, kPage)}});
        const QUrl url = server.url();
        QCOMPARE(url.host(), QStringLiteral("::1"));
        VersionCheck check;
        QVERIFY(runCheck(check, url));
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(server.requests.first().contains("\r\nHost: [::1]:" + QByteArray::number(url.port()) + "\r\n"));
    }

    // Only web addresses are fetched; anything else ends the check at once
    // without reading a thing.
    void onlyWebAddresses_data()
    {
        QTest::addColumn<QUrl>("url");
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
        server.script({{PageServer::response(200, kPage), 200}});
        VersionCheck check;
        QSignalSpy spy(&check, &VersionCheck::finished);
        check.start(server.url());
        QVERIFY(check.isRunning());
        check.start(server.url());
        QVERIFY(spy.wait(5000));
        QTest::qWait(300);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(spy.at(0).at(0).toBool());
    }

    // Deleting the check mid-transfer (the window closing) is quiet and safe.
    void destroyedWhileRunning()
    {
        PageServer server;
        QVERIFY(server.listen());
        server.mode = PageServer::Mode::Trickle;
        auto *check = new VersionCheck;
        check->start(server.url());
        QTRY_VERIFY(server.bodyBytesWritten > 0);
        delete check;
        QTRY_VERIFY(server.peerClosed);
    }
};

QTEST_MAIN(UpdateTest)
#include "test_update.moc"
