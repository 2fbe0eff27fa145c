// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakemidiinput.h"
#include "midiin/midiinhub.h"
#include "midiin/midiinports.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace
{

// Both names have the client part before the first colon, and that part is what the indicator
// shows: "Digital Piano:Digital Piano MIDI 1 20:0" becomes "Digital Piano". The tests below
// compare whole ports by value, so a changed name here must be matched in the expected indicator
// texts.
const MidiInPort kPiano = AlsaPort("Digital Piano:Digital Piano MIDI 1 20:0");
const MidiInPort kPads = AlsaPort("nanoKEY2:nanoKEY2 MIDI 1 24:0");

// Takes one argument from each recorded signal, in the order the signals came, so that a single
// comparison checks their number, order and values. For keyPressed, column 0 is the note and
// column 1 the velocity.
QList<int> ints(const QSignalSpy &spy, int column = 0)
{
    QList<int> values;
    for (const QList<QVariant> &call : spy)
        values.append(call.at(column).toInt());
    return values;
}

} // namespace

// Apart from the port name table, each test lets a hub work on an input that needs no MIDI
// hardware. Plugging, unplugging and refusing happen on the input and take effect in the hub at
// start() or poll(), which the tests call themselves instead of waiting for the timer. Played
// messages arrive at once, without a poll. The input is declared before the hub in each test, so
// it is destroyed after it and can still take the hub's closing calls.
class MidiInHubTest : public QObject
{
    Q_OBJECT
  private slots:
    void instrumentPorts_data()
    {
        QTest::addColumn<QString>("backEnd");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("working");
        QTest::addColumn<bool>("opened");
        // These are the back ends that work at the time. One JACK name can get both answers: a
        // bridged ALSA keyboard is refused while ALSA is read, as it would be opened twice, but
        // accepted when JACK is the sole way to it.
        const QStringList both{"ALSA", "JACK"};
        const QStringList jackOnly{"JACK"};
        QTest::newRow("a USB keyboard") << "ALSA"
                                        << "USB Keyboard:USB Keyboard MIDI 1 24:0" << both << true;
        QTest::newRow("the system's through port") << "ALSA"
                                                   << "Midi Through:Midi Through Port-0 14:0" << both << false;
        QTest::newRow("the program's own client") << "ALSA"
                                                  << "QuorVane:in 128:0" << both << false;
        // JACK appends "-01" to a further client of the same name, so a comparison with the bare
        // name would miss this one.
        QTest::newRow("the program's second JACK client") << "JACK"
                                                          << "QuorVane-01:in" << both << false;
        // The counterpart of the row above: a plain prefix test would wrongly refuse this foreign
        // client.
        QTest::newRow("a client that only starts with the name") << "JACK"
                                                                 << "QuorVaneX:out" << both << true;
        QTest::newRow("a JACK keyboard") << "JACK"
                                         << "jack-keyboard:midi_out" << both << true;
        // Refused even with JACK alone, unlike the bridged keyboards below, so this row fails if
        // through ports are recognised merely as ALSA duplicates.
        QTest::newRow("PipeWire's through port")
            << "JACK"
            << "Midi-Bridge:Midi Through:(capture_0) Midi Through Port-0" << jackOnly << false;
        QTest::newRow("a2j bridge while ALSA is read")
            << "JACK"
            << "a2j:USB Keyboard [24] (capture): USB Keyboard MIDI 1" << both << false;
        QTest::newRow("a2j bridge without ALSA")
            << "JACK"
            << "a2j:USB Keyboard [24] (capture): USB Keyboard MIDI 1" << jackOnly << true;
        QTest::newRow("PipeWire bridge while ALSA is read")
            << "JACK"
            << "Midi-Bridge:USB Keyboard 1:(capture_0) USB Keyboard MIDI 1" << both << false;
        QTest::newRow("jackd's ALSA MIDI while ALSA is read") << "JACK"
                                                              << "system:midi_capture_1" << both << false;
        QTest::newRow("jackd's ALSA MIDI without ALSA") << "JACK"
                                                        << "system:midi_capture_1" << jackOnly << true;
    }
    void instrumentPorts()
    {
        QFETCH(QString, backEnd);
        QFETCH(QString, name);
        QFETCH(QStringList, working);
        QFETCH(bool, opened);
        QCOMPARE(IsInstrumentPort({backEnd, name}, kOwnMidiClientName, working), opened);
    }

    void startPollsAtOnceAndEveryTwoSeconds()
    {
        FakeMidiInput input;
        input.plug(kPiano);
        MidiInHub hub(input);
        // Constructing the hub opens nothing; the port is opened inside start(), before any event
        // loop runs.
        QVERIFY(input.opened.empty());
        hub.start();
        QCOMPARE(input.opened, std::vector<MidiInPort>{kPiano});
        // The timer is found by its object name among the hub's children, so renaming it or giving
        // it another parent fails here.
        auto *timer = hub.findChild<QTimer *>(QStringLiteral("tmMidiIn"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 2000);
        QCOMPARE(hub.indicatorText(), QStringLiteral("MIDI：Digital Piano"));
    }

    void keyboardPluggedInLaterAndUnpluggedAgain()
    {
        FakeMidiInput input;
        MidiInHub hub(input);
        QSignalSpy changes(&hub, &MidiInHub::instrumentsChanged);
        QSignalSpy released(&hub, &MidiInHub::keyReleased);
        hub.start();
        QCOMPARE(hub.indicatorText(), QStringLiteral("未连接 MIDI 设备"));
        // Going from no instrument to no instrument is not a change, so start() sends no signal
        // although the indicator already has its text.
        QCOMPARE(changes.count(), 0);

        input.plug(kPiano);
        input.plug(AlsaPort("Midi Through:Midi Through Port-0 14:0"));
        // One poll sees two new ports and opens one: the through port is filtered out and does not
        // reach the indicator either.
        hub.poll();
        QCOMPARE(input.opened, std::vector<MidiInPort>{kPiano});
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.last().at(0).toString(), QStringLiteral("MIDI：Digital Piano"));

        // Held keys do not stay looking pressed when their instrument goes.
        input.play(kPiano, 0x90, 60, 90);
        input.play(kPiano, 0x90, 64, 90);
        input.unplug(kPiano);
        hub.poll();
        QVERIFY(input.opened.empty());
        QCOMPARE(input.closes, 1);
        // No Note Off came for these notes. The poll that misses the port lets both go, and each
        // gets its own signal.
        QCOMPARE(ints(released), (QList<int>{60, 64}));
        QCOMPARE(changes.last().at(0).toString(), QStringLiteral("未连接 MIDI 设备"));
        QVERIFY(hub.heldNotes().empty());

        // A message already on its way from the closed port does nothing.
        QSignalSpy pressed(&hub, &MidiInHub::keyPressed);
        input.play(kPiano, 0x90, 62, 90);
        QCOMPARE(pressed.count(), 0);
    }

    // Unplugged and plugged back between two polls, under the same name: the
    // lost connection is closed and the port opened again in the next poll,
    // its held keys let go; the indicator goes on naming it. A replugged port
    // that cannot be opened now is tried again after.
    void keyboardRepluggedBetweenTwoPollsIsOpenedAgain()
    {
        FakeMidiInput input;
        input.plug(kPiano);
        input.plug(kPads);
        MidiInHub hub(input);
        QSignalSpy changes(&hub, &MidiInHub::instrumentsChanged);
        QSignalSpy released(&hub, &MidiInHub::keyReleased);
        hub.start();
        QCOMPARE(changes.count(), 1);
        input.play(kPiano, 0x90, 60, 90);
        input.play(kPads, 0x90, 72, 90);

        // The port has the same name before and after, so comparing lists of names would show no
        // difference; the hub has to notice the lost connection itself.
        input.replug(kPiano);
        hub.poll();
        QCOMPARE(input.closes, 1);
        // The piano is still listed first although it was reopened after the pads, which keeps the
        // indicator text the same.
        QCOMPARE(hub.openPorts(), (std::vector<MidiInPort>{kPiano, kPads}));
        QVERIFY(input.stillConnected(kPiano));
        QCOMPARE(ints(released), QList<int>{60});
        // Held notes belong to the port they came from: losing the piano frees 60 and leaves 72,
        // held on the pads, alone.
        QCOMPARE(hub.heldNotes(), std::set<int>{72});
        // Still the one signal from start(), since the same instruments are named as before.
        QCOMPARE(changes.count(), 1);

        QSignalSpy pressed(&hub, &MidiInHub::keyPressed);
        input.play(kPiano, 0x90, 62, 90);
        QCOMPARE(ints(pressed), QList<int>{62});

        input.replug(kPads);
        // The old connection is lost and the new one refused, so the pads drop out of the open
        // ports and the indicator until a later poll succeeds.
        input.refused.push_back(kPads);
        hub.poll();
        QCOMPARE(hub.openPorts(), std::vector<MidiInPort>{kPiano});
        QCOMPARE(changes.last().at(0).toString(), QStringLiteral("MIDI：Digital Piano"));
        input.refused.clear();
        hub.poll();
        QCOMPARE(hub.openPorts(), (std::vector<MidiInPort>{kPiano, kPads}));
    }

    void portThatCannotBeOpenedIsTriedAgain()
    {
        FakeMidiInput input;
        input.plug(kPiano);
        input.refused.push_back(kPiano);
        MidiInHub hub(input);
        hub.start();
        QVERIFY(hub.openPorts().empty());
        QCOMPARE(hub.indicatorText(), QStringLiteral("未连接 MIDI 设备"));
        // Nothing is plugged in between the two polls. The retry therefore has to come from the
        // port not being open, not from its being new in the list.
        input.refused.clear();
        hub.poll();
        QCOMPARE(hub.openPorts(), std::vector<MidiInPort>{kPiano});
    }

    void noBackEndAtAll()
    {
        NoMidiInput input;
        MidiInHub hub(input);
        QSignalSpy changes(&hub, &MidiInHub::instrumentsChanged);
        hub.start();
        hub.poll();
        QCOMPARE(changes.count(), 0);
        QCOMPARE(hub.indicatorText(), QStringLiteral("未连接 MIDI 设备"));
    }

    void playedMessagesBecomeKeysSoundAndStatus()
    {
        FakeMidiInput input;
        input.plug(kPiano);
        MidiInHub hub(input);
        hub.start();
        QSignalSpy pressed(&hub, &MidiInHub::keyPressed);
        QSignalSpy released(&hub, &MidiInHub::keyReleased);
        QSignalSpy synth(&hub, &MidiInHub::synthesizerMessage);
        QSignalSpy status(&hub, &MidiInHub::statusText);

        input.play(kPiano, 0xB0, 64, 127); // pedal down
        input.play(kPiano, 0x90, 60, 100);
        input.play(kPiano, 0x90, 35, 100); // below the keyboard
        // Releasing a note outside the keyboard is silent: it gives neither a keyReleased nor a
        // status text.
        input.play(kPiano, 0x80, 35, 0);
        input.play(kPiano, 0x90, 35, 70); // the same note again
        // A Note On with velocity 0 counts as a release, so it shows up in released and not as a
        // second press.
        input.play(kPiano, 0x90, 60, 0);
        input.play(kPiano, 0x90, 97, 70); // another one above it

        QCOMPARE(ints(pressed), QList<int>{60});
        QCOMPARE(ints(pressed, 1), QList<int>{100});
        QCOMPARE(ints(released), QList<int>{60});
        QCOMPARE(synth.count(), 1);
        // The message is packed with the status in the lowest byte: 0xB0, then 64 as 0x40, then
        // 127 as 0x7F. The struck keys are absent here, as they leave through keyPressed.
        QCOMPARE(synth.first().at(0).value<std::uint32_t>(), 0x007F40B0u);
        // Four messages lie outside the keyboard, but the release says nothing and the second
        // strike of 35 has already been told, which leaves one text for 35 and one for 97.
        QCOMPARE(status.count(), 2);
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("超出键盘范围：B1"));
        QCOMPARE(status.at(1).at(0).toString(), QStringLiteral("超出键盘范围：#C7"));
    }

    void chordHeldTogether()
    {
        FakeMidiInput input;
        input.plug(kPiano);
        MidiInHub hub(input);
        hub.start();
        QSignalSpy released(&hub, &MidiInHub::keyReleased);
        for (int note : {60, 64, 67})
            input.play(kPiano, 0x90, std::uint8_t(note), 80);
        QCOMPARE(hub.heldNotes(), (std::set<int>{60, 64, 67}));
        input.play(kPiano, 0x80, 64, 0);
        QCOMPARE(hub.heldNotes(), (std::set<int>{60, 67}));
        QCOMPARE(ints(released), QList<int>{64});
        // A release of a key that was never struck here is not news.
        input.play(kPiano, 0x80, 72, 0);
        // The count stays at the one release of 64, because 72 was not among the held notes.
        QCOMPARE(released.count(), 1);
    }

    void keyHeldOnTwoInstrumentsStaysDownUntilBothLetGo()
    {
        FakeMidiInput input;
        input.plug(kPiano);
        input.plug(kPads);
        MidiInHub hub(input);
        hub.start();
        QCOMPARE(hub.indicatorText(), QStringLiteral("MIDI：Digital Piano、nanoKEY2"));
        QSignalSpy pressed(&hub, &MidiInHub::keyPressed);
        QSignalSpy released(&hub, &MidiInHub::keyReleased);
        input.play(kPiano, 0x90, 60, 80);
        input.play(kPads, 0x90, 60, 80);
        QCOMPARE(pressed.count(), 2); // each strike sounds and answers
        input.play(kPiano, 0x80, 60, 0);
        // The pads still hold 60, so the piano's Note Off must not lift the key.
        QCOMPARE(released.count(), 0);
        // Unplugging removes the last hold on 60, and the release follows from the poll without a
        // Note Off from the pads.
        input.unplug(kPads);
        hub.poll();
        QCOMPARE(ints(released), QList<int>{60});
        QCOMPARE(hub.indicatorText(), QStringLiteral("MIDI：Digital Piano"));
    }

    void closesItsPortsWhenDestroyed()
    {
        FakeMidiInput input;
        input.plug(kPiano);
        input.plug(kPads);
        {
            // The inner scope ends the hub while the input lives on, so the input can be examined
            // afterwards.
            MidiInHub hub(input);
            hub.start();
            QCOMPARE(input.opened.size(), std::size_t(2));
        }
        QVERIFY(input.opened.empty());
        // The input outlives the hub, so a handler left in place would call into a destroyed
        // object with the next message.
        QVERIFY(!input.handler);
    }
};

// The hub's timer needs an application object, but no test here needs a GUI.
QTEST_GUILESS_MAIN(MidiInHubTest)
#include "test_midiin_hub.moc"
