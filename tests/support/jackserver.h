#pragma once
// A JACK server of the test's own: a dummy driver (no sound card, no
// /dev/snd) under a private server name, so nothing else on the machine is
// touched; and a second JACK client that plays the instrument.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTest>

#include <RtMidi.h>
#include <jack/jack.h>

#include <cstdint>
#include <vector>

namespace jacktesting
{

inline const QString kInstrumentClient = QStringLiteral("qv-test-keyboard");

// How long to wait for the next poll or a played message before giving up.
// The checks themselves say "by the next poll", whatever time that takes on
// a busy machine; this only keeps a broken build from hanging.
inline constexpr int kPollWaitMs = 15000;

inline bool serverAnswers()
{
    jack_status_t status;
    jack_client_t *probe = jack_client_open("qv-test-probe", JackNoStartServer, &status);
    if (!probe)
        return false;
    jack_client_close(probe);
    return true;
}

// A keyboard that exists as long as the object does.
struct JackKeyboard {
    RtMidiOut out{RtMidi::UNIX_JACK, kInstrumentClient.toStdString()};
    JackKeyboard() { out.openVirtualPort("out"); }
    void play(unsigned char status, unsigned char data1, unsigned char data2)
    {
        const std::vector<unsigned char> bytes{status, data1, data2};
        out.sendMessage(&bytes);
    }
};

// The keyboard's mod wheel at rest: what the tests play to learn that a new
// connection carries messages. JACK applies a connection from a later cycle
// on, so a note played the moment the port was opened may go nowhere.
inline constexpr std::uint32_t kHandshake = 0x000001B0;

// Moves the mod wheel until `heard` says it came through.
template <class Heard> bool handshake(JackKeyboard &keyboard, Heard heard)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kPollWaitMs) {
        keyboard.play(0xB0, 1, 0);
        if (QTest::qWaitFor(heard, 200))
            return true;
    }
    return false;
}

// The server, started by start() (call it with QVERIFY from initTestCase) and
// ended with the object.
class PrivateJackServer
{
  public:
    ~PrivateJackServer() { stop(); }

    // Empty when it answers; else what went wrong.
    QString start()
    {
        const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
        if (jackd.isEmpty())
            return QStringLiteral("jackd not found: the test command installs jackd2");
        const QString serverName = QStringLiteral("quorvane-test-%1").arg(QCoreApplication::applicationPid());
        qputenv("JACK_DEFAULT_SERVER", serverName.toUtf8());
        jack_set_error_function([](const char *) {});
        jack_set_info_function([](const char *) {});
        server_.setProcessChannelMode(QProcess::MergedChannels);
        // A client late in its cycle by more than the timeout is thrown out of
        // the graph and hears nothing more; on a busy machine (a sanitizer
        // build beside other tests) half a second, the default, is too short.
        server_.start(jackd, {QStringLiteral("--name"), serverName, QStringLiteral("--no-realtime"),
                              QStringLiteral("--timeout"), QStringLiteral("10000"), QStringLiteral("-d"),
                              QStringLiteral("dummy"), QStringLiteral("-r"), QStringLiteral("48000"),
                              QStringLiteral("-p"), QStringLiteral("256")});
        if (!server_.waitForStarted(5000))
            return server_.errorString();
        QElapsedTimer waited;
        waited.start();
        while (!serverAnswers()) {
            if (server_.state() != QProcess::Running)
                return QString::fromLocal8Bit(server_.readAll());
            if (waited.elapsed() > 15000)
                return QStringLiteral("the JACK server did not come up");
            QTest::qWait(50);
        }
        return QString();
    }

    void stop()
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }

  private:
    QProcess server_;
};

} // namespace jacktesting
