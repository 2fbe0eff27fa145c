// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <jack/midiport.h>

#include "practice/timesource.h"

#include <atomic>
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

// A keyboard played from inside the JACK cycle: each message goes out in the
// first cycle that begins at or after its time on the steady clock, and the
// time that cycle began is noted. RtMidi's JACK output, fed from another
// thread, can lose a message sent right after another; this cannot.
class JackPlayer
{
  public:
    struct Event {
        std::int64_t atUs = 0; // steady clock (SteadyNowUs)
        unsigned char status = 0, data1 = 0, data2 = 0;
    };

    JackPlayer()
    {
        client_ = jack_client_open(kInstrumentClient.toUtf8().constData(), JackNoStartServer, nullptr);
        if (!client_)
            return;
        port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &JackPlayer::process, this);
        jack_activate(client_);
    }
    ~JackPlayer()
    {
        if (client_) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
    }
    JackPlayer(const JackPlayer &) = delete;
    JackPlayer &operator=(const JackPlayer &) = delete;

    bool ready() const { return client_ && port_; }
    // Plays `events` (in time order) from now on; call again only once done().
    void play(std::vector<Event> events)
    {
        events_ = std::move(events);
        sentUs_.assign(events_.size(), 0);
        next_.store(0, std::memory_order_relaxed);
        count_.store(events_.size(), std::memory_order_release);
    }
    bool done() const { return next_.load(std::memory_order_acquire) >= count_.load(std::memory_order_acquire); }
    // When the cycle that sent each event began; valid once done().
    const std::vector<std::int64_t> &sentUs() const { return sentUs_; }

  private:
    static int process(jack_nframes_t frames, void *self)
    {
        auto *p = static_cast<JackPlayer *>(self);
        void *buffer = jack_port_get_buffer(p->port_, frames);
        jack_midi_clear_buffer(buffer);
        const std::size_t count = p->count_.load(std::memory_order_acquire);
        std::size_t next = p->next_.load(std::memory_order_relaxed);
        const std::int64_t now = SteadyNowUs();
        for (; next < count && p->events_[next].atUs <= now; ++next) {
            const Event &e = p->events_[next];
            const unsigned char bytes[3] = {e.status, e.data1, e.data2};
            jack_midi_event_write(buffer, 0, bytes, 3);
            p->sentUs_[next] = now;
        }
        p->next_.store(next, std::memory_order_release);
        return 0;
    }

    jack_client_t *client_ = nullptr;
    jack_port_t *port_ = nullptr;
    std::vector<Event> events_;
    std::vector<std::int64_t> sentUs_;
    std::atomic<std::size_t> count_{0};
    std::atomic<std::size_t> next_{0};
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

    // Empty when it answers; else what went wrong. A short period makes
    // the time a message arrives follow the time it was played closely.
    QString start(int periodFrames = 256)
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
        // Synchronous: each cycle waits for every client, so a client the
        // machine was slow to wake still gets the messages of that cycle
        // (asynchronous, it would miss them).
        server_.start(jackd, {QStringLiteral("--name"), serverName, QStringLiteral("--no-realtime"),
                              QStringLiteral("--sync"), QStringLiteral("--timeout"), QStringLiteral("10000"),
                              QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"),
                              QStringLiteral("48000"), QStringLiteral("-p"), QString::number(periodFrames)});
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
