// SPDX-License-Identifier: GPL-3.0-or-later
// The real RtMidi input against a JACK server of the test's own: a second
// JACK client of the test plays the instrument to the input.

#include "jackserver.h"
#include "midiin/midiinhub.h"
#include "midiin/rtmidiinput.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace jacktesting;

class MidiInJackTest : public QObject
{
    Q_OBJECT
  private slots:
    // start() hands back an error text that is empty on success. A failure here makes Qt Test skip
    // the test functions, which could do nothing without the server.
    void initTestCase()
    {
        const QString error = server_.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void noServerListsNothing()
    {
        // The variable names the server that JACK clients connect to. It is kept so that the later
        // tests reach the real one again.
        const QByteArray ours = qgetenv("JACK_DEFAULT_SERVER");
        qputenv("JACK_DEFAULT_SERVER", ours + "-absent");
        {
            // Input and hub live in an inner scope, so both are gone before the server's name is
            // put back.
            RtMidiInput input(kOwnMidiClientName, {QStringLiteral("JACK")});
            MidiInHub hub(input);
            hub.start();
            hub.poll();
            QVERIFY(hub.openPorts().empty());
            QCOMPARE(hub.indicatorText(), QStringLiteral("未连接 MIDI 设备"));
        }
        qputenv("JACK_DEFAULT_SERVER", ours);
    }

    void keyboardAppearsPlaysAndGoesAway()
    {
        RtMidiInput input(kOwnMidiClientName, {QStringLiteral("JACK")});
        QCOMPARE(input.backEnds(), QStringList{QStringLiteral("JACK")});
        MidiInHub hub(input);
        QSignalSpy polled(&hub, &MidiInHub::polled);
        QSignalSpy pressed(&hub, &MidiInHub::keyPressed);
        QSignalSpy released(&hub, &MidiInHub::keyReleased);
        QSignalSpy synth(&hub, &MidiInHub::synthesizerMessage);
        hub.start();
        QVERIFY(hub.openPorts().empty());
        QCOMPARE(hub.indicatorText(), QStringLiteral("未连接 MIDI 设备"));

        // Plugged in after start: a poll opens it (the next one, or the one
        // after when a poll was under way as the port appeared).
        auto keyboard = std::make_unique<JackKeyboard>();
        const MidiInPort port{QStringLiteral("JACK"), kInstrumentClient + QStringLiteral(":out")};
        QTRY_COMPARE_WITH_TIMEOUT(hub.openPorts(), std::vector<MidiInPort>{port}, kPollWaitMs);
        QCOMPARE(hub.indicatorText(), QStringLiteral("MIDI：qv-test-keyboard"));
        QVERIFY(handshake(*keyboard, [&] { return !synth.isEmpty(); }));

        keyboard->play(0xB0, 64, 127);
        keyboard->play(0x90, 60, 90);
        QVERIFY(pressed.wait(kPollWaitMs));
        QCOMPARE(pressed.first().at(0).toInt(), 60);
        QCOMPARE(pressed.first().at(1).toInt(), 90);
        std::vector<std::uint32_t> passed;
        for (const QList<QVariant> &signal : synth)
            if (signal.at(0).value<std::uint32_t>() != kHandshake)
                passed.push_back(signal.at(0).value<std::uint32_t>());
        // The pedal came first and is already through.
        QCOMPARE(passed, std::vector<std::uint32_t>{0x007F40B0u});

        keyboard->play(0x80, 60, 0);
        QVERIFY(released.wait(kPollWaitMs));
        QCOMPARE(released.first().at(0).toInt(), 60);

        // Unplugged while a key is down: the key lets go, the port closes.
        keyboard->play(0x90, 67, 70);
        QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 2, kPollWaitMs);
        released.clear();
        keyboard.reset();
        polled.clear();
        QVERIFY(polled.wait(kPollWaitMs));
        QVERIFY(hub.openPorts().empty());
        QCOMPARE(released.count(), 1);
        QCOMPARE(released.first().at(0).toInt(), 67);
        QCOMPARE(hub.indicatorText(), QStringLiteral("未连接 MIDI 设备"));

        // And back again, by the next poll or the one after.
        keyboard = std::make_unique<JackKeyboard>();
        QTRY_COMPARE_WITH_TIMEOUT(hub.openPorts(), std::vector<MidiInPort>{port}, kPollWaitMs);
    }

    // Unplugged and plugged back between two polls: the same name, a new
    // port. The next poll opens it again and it plays.
    void keyboardRepluggedBetweenTwoPollsPlaysAgain()
    {
        RtMidiInput input(kOwnMidiClientName, {QStringLiteral("JACK")});
        MidiInHub hub(input);
        QSignalSpy synth(&hub, &MidiInHub::synthesizerMessage);
        auto keyboard = std::make_unique<JackKeyboard>();
        hub.poll();
        const MidiInPort port{QStringLiteral("JACK"), kInstrumentClient + QStringLiteral(":out")};
        QCOMPARE(hub.openPorts(), std::vector<MidiInPort>{port});
        QVERIFY(handshake(*keyboard, [&] { return !synth.isEmpty(); }));
        QVERIFY(input.stillConnected(port));

        keyboard.reset();
        keyboard = std::make_unique<JackKeyboard>();
        QVERIFY(!input.stillConnected(port));
        hub.poll();
        QCOMPARE(hub.openPorts(), std::vector<MidiInPort>{port});
        QVERIFY(input.stillConnected(port));
        synth.clear();
        QVERIFY(handshake(*keyboard, [&] { return !synth.isEmpty(); }));

        // Unplugged, and the input's port closed by a poll, before the input
        // goes: closing it while the server still tells the clients of the
        // keyboard's leaving can crash libjack's notification thread (a race
        // in libjack 1.9 between a port's unregistering and that thread).
        keyboard.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!input.stillConnected(port), kPollWaitMs);
        hub.poll();
        QVERIFY(hub.openPorts().empty());
    }

    // The JACK server ends and starts again: within two polls of its return
    // the keyboard is open again and plays.
    void serverRestartedIsFoundAgain()
    {
        RtMidiInput input(kOwnMidiClientName, {QStringLiteral("JACK")});
        MidiInHub hub(input);
        QSignalSpy synth(&hub, &MidiInHub::synthesizerMessage);
        QSignalSpy released(&hub, &MidiInHub::keyReleased);
        auto keyboard = std::make_unique<JackKeyboard>();
        hub.poll();
        const MidiInPort port{QStringLiteral("JACK"), kInstrumentClient + QStringLiteral(":out")};
        QCOMPARE(hub.openPorts(), std::vector<MidiInPort>{port});
        QVERIFY(handshake(*keyboard, [&] { return !synth.isEmpty(); }));

        // The keyboard is a client of the server, so it is closed before the server ends.
        keyboard.reset();
        server_.stop();
        hub.poll();
        QVERIFY(hub.openPorts().empty());
        const QString error = server_.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        keyboard = std::make_unique<JackKeyboard>();
        hub.poll();
        // The first poll after the server's return may still find nothing. One more is allowed,
        // and then the port must be open.
        if (hub.openPorts().empty())
            hub.poll();
        QCOMPARE(hub.openPorts(), std::vector<MidiInPort>{port});
        synth.clear();
        QVERIFY(handshake(*keyboard, [&] { return !synth.isEmpty(); }));
    }

    // The program is a JACK client only while a JACK keyboard plays into it:
    // a client maps the server's whole shared segment into the program. A
    // listing finds a keyboard plugged in later without staying, and the
    // watch that notices a server's end lives as long as the keyboard's port.
    void jackClientOnlyWhileAKeyboardIsOpen()
    {
        JackProbe probe;
        QVERIFY(probe.client);
        RtMidiInput input(kOwnMidiClientName, {QStringLiteral("JACK")});
        MidiInHub hub(input);
        hub.poll();
        QCOMPARE(probe.clientsNamed(kOwnMidiClientName), 0);

        auto keyboard = std::make_unique<JackKeyboard>();
        const MidiInPort port{QStringLiteral("JACK"), kInstrumentClient + QStringLiteral(":out")};
        const std::vector<MidiInPort> listed = input.listPorts();
        QVERIFY(std::find(listed.begin(), listed.end(), port) != listed.end());
        QCOMPARE(probe.clientsNamed(kOwnMidiClientName), 0);

        hub.poll();
        QCOMPARE(hub.openPorts(), std::vector<MidiInPort>{port});
        QCOMPARE(probe.clientsNamed(kOwnMidiClientName), 2); // the watch and the keyboard's connection
        hub.poll();
        QCOMPARE(probe.clientsNamed(kOwnMidiClientName), 2);

        keyboard.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!input.stillConnected(port), kPollWaitMs);
        hub.poll();
        QVERIFY(hub.openPorts().empty());
        QCOMPARE(probe.clientsNamed(kOwnMidiClientName), 0);
    }

  private:
    // A client of the test's own that asks the server who is there.
    struct JackProbe {
        jack_client_t *client = jack_client_open("qv-test-probe", JackNoStartServer, nullptr);
        ~JackProbe()
        {
            if (client)
                jack_client_close(client);
        }
        // Clients called `name`, or by the names JACK gives further clients
        // of that name ("QuorVane-01").
        int clientsNamed(const QString &name) const
        {
            int found = 0;
            for (int n = 0; n < 10; ++n) {
                const QString each = n == 0 ? name : name + QStringLiteral("-%1").arg(n, 2, 10, QLatin1Char('0'));
                if (char *uuid = jack_get_uuid_for_client_name(client, each.toUtf8().constData())) {
                    ++found;
                    jack_free(uuid);
                }
            }
            return found;
        }
    };

    PrivateJackServer server_;
};

QTEST_MAIN(MidiInJackTest)
#include "test_midiin_jack.moc"
