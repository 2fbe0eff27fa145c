// The real RtMidi input against a JACK server of the test's own: a dummy
// driver (no sound card, no /dev/snd) under a private server name, so nothing
// else on the machine is touched. A second JACK client of the test plays the
// instrument, first to the input alone, then to the main window.

#include "formfixture.h"
#include "mainwindow/form1.h"
#include "midiin/midiinhub.h"
#include "midiin/rtmidiinput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <RtMidi.h>
#include <jack/jack.h>

#include <algorithm>
#include <iterator>
#include <memory>

namespace
{

const QString kInstrumentClient = QStringLiteral("qv-test-keyboard");

// How long to wait for the next poll or a played message before giving up.
// The checks themselves say "by the next poll", whatever time that takes on
// a busy machine; this only keeps a broken build from hanging.
constexpr int kPollWaitMs = 15000;

bool serverAnswers()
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
constexpr std::uint32_t kHandshake = 0x000001B0;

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

} // namespace

class MidiInJackTest : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase()
    {
        const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
        QVERIFY2(!jackd.isEmpty(), "jackd not found: the test command installs jackd2");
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
        QVERIFY2(server_.waitForStarted(5000), qPrintable(server_.errorString()));
        QElapsedTimer waited;
        waited.start();
        while (!serverAnswers()) {
            QVERIFY2(server_.state() == QProcess::Running, server_.readAll().constData());
            QVERIFY2(waited.elapsed() < 15000, "the JACK server did not come up");
            QTest::qWait(50);
        }
    }

    void cleanupTestCase()
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }

    void noServerListsNothing()
    {
        const QByteArray ours = qgetenv("JACK_DEFAULT_SERVER");
        qputenv("JACK_DEFAULT_SERVER", ours + "-absent");
        {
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

        // Plugged in after start: the very next poll opens it.
        auto keyboard = std::make_unique<JackKeyboard>();
        polled.clear();
        QVERIFY(polled.wait(kPollWaitMs));
        const MidiInPort port{QStringLiteral("JACK"), kInstrumentClient + QStringLiteral(":out")};
        QCOMPARE(hub.openPorts(), std::vector<MidiInPort>{port});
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

        // And back again.
        keyboard = std::make_unique<JackKeyboard>();
        polled.clear();
        QVERIFY(polled.wait(kPollWaitMs));
        QCOMPARE(hub.openPorts(), std::vector<MidiInPort>{port});
    }

    void freePracticeFromAJackKeyboard()
    {
        FormFixture fx;
        RtMidiInput input(kOwnMidiClientName, {QStringLiteral("JACK")});
        fx.env.midiIn = &input;
        TForm1 form(fx.env);
        form.show();
        auto *indicator = form.findChild<QLabel *>("lbMidi");
        QCOMPARE(indicator->text(), QStringLiteral("未连接 MIDI 设备"));
        QTest::mouseClick(ModeButton(form, 3), Qt::LeftButton); // "3. 自由练习"
        fx.midi.sent.clear();

        QSignalSpy polled(&form.midiHub(), &MidiInHub::polled);
        auto keyboard = std::make_unique<JackKeyboard>();
        QVERIFY(polled.wait(kPollWaitMs));
        QCOMPARE(indicator->text(), QStringLiteral("MIDI：qv-test-keyboard"));
        QVERIFY(handshake(*keyboard, [&] { return !fx.midi.sent.empty(); }));

        keyboard->play(0x90, 60, 90);
        const auto played = [&] {
            std::vector<std::uint32_t> sent;
            std::copy_if(fx.midi.sent.begin(), fx.midi.sent.end(), std::back_inserter(sent),
                         [](std::uint32_t m) { return m != kHandshake; });
            return sent;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!played().empty(), kPollWaitMs);
        QCOMPARE(played(), std::vector<std::uint32_t>{0x005A3C90}); // Note On 60 as played
        QWidget *staff = form.findChild<QWidget *>("panWord");
        QWidget *head = staff->findChild<QWidget *>("lbS");
        QVERIFY(!head->isHidden());
        QCOMPARE(head->y(), 86); // C4, on the ledger line below the staff
        QVERIFY(!staff->findChild<QWidget *>("spd1")->isHidden());
        QCOMPARE(KeyNamed(form, QStringLiteral("C4"))->bevel(), BevelPanel::Bevel::Lowered);

        keyboard.reset(); // unplugged with the key down
        polled.clear();
        QVERIFY(polled.wait(kPollWaitMs));
        QCOMPARE(indicator->text(), QStringLiteral("未连接 MIDI 设备"));
        QCOMPARE(KeyNamed(form, QStringLiteral("C4"))->bevel(), BevelPanel::Bevel::Raised);
        QVERIFY(fx.dialogs.errors.isEmpty());
    }

  private:
    QProcess server_;
};

QTEST_MAIN(MidiInJackTest)
#include "test_midiin_jack.moc"
