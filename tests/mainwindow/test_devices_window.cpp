// SPDX-License-Identifier: GPL-3.0-or-later
// The main window against real devices of the test's own: a frozen PulseAudio
// server (the window must not wait for it) and a JACK server whose second
// client plays the instrument to the window.

#include "formfixture.h"
#include "jackserver.h"
#include "mainwindow/form1.h"
#include "midiin/midiinhub.h"
#include "midiin/rtmidiinput.h"
#include "pulseprobe.h"
#include "sound/fluidsynthport.h"
#include "sound/soundfont.h"

#include <QLabel>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <memory>

using namespace jacktesting;

class DevicesWindowTest : public QObject
{
    Q_OBJECT
    PrivatePulseServer server;
    PrivateJackServer jack;
    QString soundFont;

    AudioSettings settings() const
    {
        AudioSettings s;
        s.pulseServer = server.address();
        s.alsaDevice = kNoAlsaDevice;
        return s;
    }

  private slots:
    void initTestCase()
    {
        soundFont = FindSoundFont(QString());
        QVERIFY2(!soundFont.isEmpty(), "a General MIDI SoundFont must be installed (fluid-soundfont-gm)");
    }

    // A stopped (frozen) server: the window comes up and answers a click
    // while the server is still being tried; then the output gives the server
    // up, finds no other, and the one error box says so.
    void frozenServerDoesNotHoldTheWindow()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        server.freeze();
        AudioSettings audio = settings();
        QCOMPARE(audio.connectLimit, std::chrono::milliseconds(2000)); // what the program gives a server
        audio.connectLimit = std::chrono::milliseconds(3000); // room for a slow sanitizer build to load the font
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::AudioDevice, audio);
        FormFixture fx;
        TForm1 form(fx.envThrough(synth));
        const RecordingDialogs &dialogs = fx.dialogs;
        form.show();
        QTest::mouseClick(KeyNamed(form, QStringLiteral("A4")), Qt::LeftButton, {}, QPoint(10, 140));
        QVERIFY2(!synth.outputSettled(), "the window waited for the frozen server");
        QVERIFY(dialogs.errors.isEmpty());

        // Given time enough on a machine running the whole suite at once.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.errors.size(), 1, 20000);
        QCOMPARE(dialogs.errors.first().caption, QStringLiteral("错误"));
        QCOMPARE(dialogs.errors.first().text, QStringLiteral("初始化声卡失败，错误号:3\n"
                                                             "没有可以发声的地方：既没有运行中的 PulseAudio 或 "
                                                             "PipeWire 声音服务，也没有可用的 ALSA 声卡。"));
        QVERIFY(synth.audioDriver().isEmpty());
        QTest::mouseClick(KeyNamed(form, QStringLiteral("C4")), Qt::LeftButton, {}, QPoint(10, 140));
        QTest::qWait(100);
        QCOMPARE(dialogs.errors.size(), 1);
        server.thaw();
        server.stop();
    }

    void freePracticeFromAJackKeyboard()
    {
        const QString error = jack.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        FormFixture fx;
        RtMidiInput input(kOwnMidiClientName, {QStringLiteral("JACK")});
        fx.env.midiIn = &input;
        TForm1 form(fx.env);
        form.show();
        auto *indicator = form.findChild<QLabel *>("lbMidi");
        QCOMPARE(indicator->text(), QStringLiteral("未连接 MIDI 设备"));
        QTest::mouseClick(ModeButton(form, 3), Qt::LeftButton); // "3. 自由练习"
        fx.midi.sent.clear();

        // Plugged in: the next poll opens it, or the one after when a poll
        // (a listing of the server's ports) was under way as it appeared.
        auto keyboard = std::make_unique<JackKeyboard>();
        QTRY_COMPARE_WITH_TIMEOUT(indicator->text(), QStringLiteral("MIDI：qv-test-keyboard"), kPollWaitMs);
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

        keyboard.reset(); // unplugged with the key down, gone by the next poll or the one after
        QTRY_COMPARE_WITH_TIMEOUT(indicator->text(), QStringLiteral("未连接 MIDI 设备"), kPollWaitMs);
        QCOMPARE(KeyNamed(form, QStringLiteral("C4"))->bevel(), BevelPanel::Bevel::Raised);
        QVERIFY(fx.dialogs.errors.isEmpty());
    }
};

QTEST_MAIN(DevicesWindowTest)
#include "test_devices_window.moc"
