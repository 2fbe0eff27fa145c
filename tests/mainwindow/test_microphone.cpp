// SPDX-License-Identifier: GPL-3.0-or-later
// The microphone in the program: "输入设置" opens from a click on the MIDI
// indicator of the main window and of an exercise window; 麦克风 turned on
// there, a note heard answers the drill as the microphone, sounding nothing
// of the program's own; the question heard back is not taken, the learner's
// attack while it still rings is; the instrument transposes; a device that
// fails, and a server that stops answering, are said in the dialog and the
// status line, the meter falls, and listening comes back by itself; "没有找到
// 录音设备" only when nothing can record.

#include "clicktargets.h"
#include "exercises/trainingwindow.h"
#include "formfixture.h"
#include "listening/instruments.h"
#include "listening/miclistener.h"
#include "mainwindow/inputsettingsdialog.h"
#include "notes/keys.h"
#include "samplescapture.h"
#include "tones.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>

class MicrophoneTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    RecordingHistory history;
    std::unique_ptr<TForm1> form;
    std::vector<float> nextSignal; // what the next recording stream hears
    std::atomic<bool> deviceMissing = false;
    std::atomic<bool> serverStops = false; // the stream brings nothing after its signal
    std::atomic<float> hiss = 0.0f;        // what the stream brings after its signal
    std::vector<RecordingDevice> devices;
    std::shared_ptr<std::atomic<bool>> listed;
    QLabel *statusLine() const { return form->findChild<QLabel *>(QStringLiteral("st")); }

    InputSettingsDialog *openSettings(QWidget *window)
    {
        ClickAsAPerson(window->findChild<QLabel *>(QStringLiteral("lbMidi")));
        auto *dialog = form->inputSettings();
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

    int drillNote() const { return MidiOfKeyName(form->CurrentNote()).value_or(-1); }

  private slots:
    void init()
    {
        fx = std::make_unique<FormFixture>();
        history = RecordingHistory();
        fx->env.history = &history;
        deviceMissing = false;
        serverStops = false;
        hiss = 0.0f;
        fx->env.microphone = SamplesCaptures([this](SamplesCapture &c) {
            c.signal = nextSignal;
            c.failOpen = deviceMissing;
            c.openError = QStringLiteral("没有录音设备");
            c.lateAfterSignal = serverStops;
            c.hissAfterSignal = hiss;
        });
        devices = {{"usbmic", "USB 麦克风"}};
        listed = std::make_shared<std::atomic<bool>>(false);
        fx->env.recordingDevices = [d = &devices, l = listed] {
            *l = true;
            return *d;
        };
        form = std::make_unique<TForm1>(fx->env);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup()
    {
        form.reset();
        fx.reset();
    }

    void answersTheDrill_data()
    {
        QTest::addColumn<QString>("instrument");
        QTest::addColumn<int>("soundingOffset");  // what the instrument plays below the written note
        QTest::addColumn<int>("afterQuestionMs"); // when the learner plays, after the question sounded
        QTest::addColumn<bool>("answered");
        QTest::newRow("piano") << "piano" << 0 << 3000 << true;
        QTest::newRow("B♭ clarinet: a tone lower answers the written note") << "clarinet-bb" << 2 << 3000 << true;
        // The question itself heard back: it began as the program played it.
        QTest::newRow("as the question sounds: its own sound, not taken") << "piano" << 0 << 0 << false;
        QTest::newRow("100 ms after it: still the question") << "piano" << 0 << 100 << false;
        // The learner's own attack while the question still rings.
        QTest::newRow("400 ms after it, struck: taken") << "piano" << 0 << 400 << true;
    }
    void answersTheDrill()
    {
        QFETCH(QString, instrument);
        QFETCH(int, soundingOffset);
        QFETCH(int, afterQuestionMs);
        QFETCH(bool, answered);
        MicPreferences prefs;
        prefs.instrument = instrument;
        SaveMicPreferences(fx->readingSettings, prefs);

        ClickAsAPerson(ModeButton(*form, 1)); // the drill plays its first question aloud
        const int asked = drillNote();
        QVERIFY(asked > 0);
        fx->clock.advance(afterQuestionMs);
        nextSignal = Melody({asked - soundingOffset});
        const std::size_t sentBefore = fx->midi.sent.size();

        InputSettingsDialog *dialog = openSettings(form.get());
        QVERIFY(dialog);
        QCOMPARE(ControlsCovered(dialog), QStringList());
        QTRY_COMPARE(dialog->findChild<QComboBox *>(QStringLiteral("cbMicDevice"))->count(), 2);
        ClickAsAPerson(dialog->findChild<QCheckBox *>(QStringLiteral("cbMic")));
        QVERIFY(form->microphone()->listening());
        QVERIFY(LoadMicPreferences(fx->readingSettings).on);

        if (answered) {
            QTRY_COMPARE(int(history.answers.size()), 1);
            const AnswerRecord &a = history.answers.front().answer;
            QCOMPARE(a.source, AnswerSource::Microphone);
            QVERIFY(a.result.right);
            // The instrument was the sound: the program sent no Note On for it.
            for (std::size_t i = sentBefore; i < fx->midi.sent.size(); ++i)
                QVERIFY((fx->midi.sent[i] & 0xF0) != 0x90 || ((fx->midi.sent[i] >> 8) & 0x7F) != std::uint32_t(asked));
        } else {
            QTest::qWait(1200);
            QVERIFY(history.answers.empty());
        }
        dialog->accept();
    }

    // Turned off, nothing is recorded; the choice outlives the window.
    void offStopsListening()
    {
        MicPreferences on;
        on.on = true;
        on.a4Hz = 442;
        SaveMicPreferences(fx->readingSettings, on);
        form = std::make_unique<TForm1>(fx->env); // a new start: listening from the outset
        QVERIFY(form->microphone()->listening());
        InputSettingsDialog *dialog = openSettings(form.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->preferences().a4Hz, 442);
        ClickAsAPerson(dialog->findChild<QCheckBox *>(QStringLiteral("cbMic")));
        QVERIFY(!form->microphone()->listening());
        QVERIFY(!LoadMicPreferences(fx->readingSettings).on);
    }

    // Said in both places; listening goes on and hears once it is plugged in.
    void aMissingDeviceIsSaidUntilPluggedIn()
    {
        MicPreferences calibrated;
        calibrated.calibrated = true;
        SaveMicPreferences(fx->readingSettings, calibrated);
        deviceMissing = true;
        nextSignal = Noise(2, -50, false, 1);
        InputSettingsDialog *dialog = openSettings(form.get());
        QVERIFY(dialog);
        ClickAsAPerson(dialog->findChild<QCheckBox *>(QStringLiteral("cbMic")));
        QTRY_VERIFY(statusLine()->accessibleDescription().contains(QStringLiteral("麦克风断了：没有录音设备")));
        auto *status = dialog->findChild<QLabel *>(QStringLiteral("lbMicStatus"));
        QTRY_VERIFY(status->text().contains(QStringLiteral("麦克风不能用：没有录音设备")));
        QVERIFY(form->microphone()->listening());
        deviceMissing = false;
        QTRY_VERIFY_WITH_TIMEOUT(status->text().contains(QStringLiteral("又听得到了")), 3000);
        QTRY_VERIFY(statusLine()->accessibleDescription().contains(QStringLiteral("麦克风又听得到了")));
    }

    // A server frozen while A4 sounds: the meter falls and "听到 A4" goes.
    void aSilentServerClearsTheMeter()
    {
        serverStops = true;
        nextSignal.clear();
        AddSilence(nextSignal, 100);
        AddTone(nextSignal, 69, 1500, false);
        InputSettingsDialog *dialog = openSettings(form.get());
        QVERIFY(dialog);
        auto *heard = dialog->findChild<QLabel *>(QStringLiteral("lbMicHeard"));
        auto *meter = dialog->findChild<QProgressBar *>(QStringLiteral("pbMicLevel"));
        QSignalSpy levels(form->microphone(), &MicListener::level);
        ClickAsAPerson(dialog->findChild<QCheckBox *>(QStringLiteral("cbMic")));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QLabel *>(QStringLiteral("lbMicStatus"))
                                     ->text()
                                     .contains(QStringLiteral("麦克风不能用：声音服务器没有回应")),
                                 4000);
        // A4 was on the meter (the samples come faster than it is drawn).
        QVERIFY(std::any_of(levels.begin(), levels.end(), [](const QList<QVariant> &l) {
            return l.at(1).toInt() == 69 && l.at(0).toDouble() > -30;
        }));
        QCOMPARE(heard->text(), QStringLiteral("—"));
        QCOMPARE(meter->value(), meter->minimum());
        QVERIFY(statusLine()->accessibleDescription().contains(QStringLiteral("麦克风断了：声音服务器没有回应")));
    }

    // "没有找到录音设备" only when nothing at all can record.
    void noDeviceIsSaidOnlyWhenNothingRecords_data()
    {
        QTest::addColumn<std::vector<RecordingDevice>>("offered");
        QTest::addColumn<bool>("hearing");
        QTest::addColumn<QString>("said");
        QTest::newRow("nothing, nothing heard") << std::vector<RecordingDevice>{} << false << "没有找到录音设备";
        QTest::newRow("nothing listed, yet heard") << std::vector<RecordingDevice>{} << true << "";
        QTest::newRow("an output's monitor only")
            << std::vector<RecordingDevice>{{"out.monitor", "Monitor", true}} << false << "录的是电脑自己放出的声音";
        QTest::newRow("a microphone") << std::vector<RecordingDevice>{{"usbmic", "USB 麦克风"}} << false << "";
    }
    void noDeviceIsSaidOnlyWhenNothingRecords()
    {
        QFETCH(std::vector<RecordingDevice>, offered);
        QFETCH(bool, hearing);
        QFETCH(QString, said);
        devices = offered;
        hiss = hearing ? 1e-3f : 0.0f; // -60 dBFS
        MicPreferences on;
        on.on = hearing;
        SaveMicPreferences(fx->readingSettings, on);
        form = std::make_unique<TForm1>(fx->env);
        InputSettingsDialog *dialog = openSettings(form.get());
        QVERIFY(dialog);
        QTRY_VERIFY(*listed);
        if (hearing)
            QTRY_VERIFY(form->microphone()->listening());
        QTest::qWait(200); // the listing's answer and a few levels reach the dialog
        const QString text = dialog->findChild<QLabel *>(QStringLiteral("lbMicStatus"))->text();
        if (said.isEmpty())
            QVERIFY2(!text.contains(QStringLiteral("没有找到")), qPrintable(text));
        else
            QVERIFY2(text.contains(said), qPrintable(text));
    }

    // The first turning on asks for quiet and calibrates; later ones keep
    // the gate found.
    void theFirstTurningOnCalibrates_data()
    {
        QTest::addColumn<bool>("calibratedBefore");
        QTest::addColumn<double>("gate");
        QTest::newRow("the first time: 3 dB over the room at -50") << false << -47.0;
        QTest::newRow("calibrated before: the gate kept") << true << -60.0;
    }
    void theFirstTurningOnCalibrates()
    {
        QFETCH(bool, calibratedBefore);
        QFETCH(double, gate);
        MicPreferences prefs;
        prefs.calibrated = calibratedBefore;
        prefs.gateDb = -60.0;
        SaveMicPreferences(fx->readingSettings, prefs);
        nextSignal = Noise(3, -50, false, 4);
        InputSettingsDialog *dialog = openSettings(form.get());
        QVERIFY(dialog);
        auto *status = dialog->findChild<QLabel *>(QStringLiteral("lbMicStatus"));
        ClickAsAPerson(dialog->findChild<QCheckBox *>(QStringLiteral("cbMic")));
        if (!calibratedBefore) {
            QVERIFY(status->text().contains(QStringLiteral("请保持安静一秒钟")));
            QTRY_VERIFY2(status->text().startsWith(QStringLiteral("已校准")), qPrintable(status->text()));
            QVERIFY(LoadMicPreferences(fx->readingSettings).calibrated);
        } else {
            QTest::qWait(1500); // longer than a calibration would take
            QVERIFY(!status->text().contains(QStringLiteral("校准")));
        }
        QVERIFY2(std::abs(LoadMicPreferences(fx->readingSettings).gateDb - gate) < 1.0,
                 qPrintable(QString::number(LoadMicPreferences(fx->readingSettings).gateDb)));
    }

    // A note heard just over the gate is said to be too quiet to be sure of;
    // one well over it is not.
    void aQuietNoteIsSaid_data()
    {
        QTest::addColumn<double>("peak");
        QTest::addColumn<bool>("said");
        QTest::newRow("at -47 dBFS: 8 dB over the gate") << 0.010 << true;
        QTest::newRow("at -45 dBFS: 10 dB over it") << 0.0125 << false;
    }
    void aQuietNoteIsSaid()
    {
        QFETCH(double, peak);
        QFETCH(bool, said);
        MicPreferences prefs;
        prefs.calibrated = true;
        SaveMicPreferences(fx->readingSettings, prefs);
        nextSignal.clear();
        AddSilence(nextSignal, 100);
        AddTone(nextSignal, 69, 1500, false, peak);
        InputSettingsDialog *dialog = openSettings(form.get());
        QVERIFY(dialog);
        QSignalSpy levels(form->microphone(), &MicListener::level);
        ClickAsAPerson(dialog->findChild<QCheckBox *>(QStringLiteral("cbMic")));
        QTRY_VERIFY(
            std::any_of(levels.begin(), levels.end(), [](const QList<QVariant> &l) { return l.at(1).toInt() == 69; }));
        QTest::qWait(50);
        const QString text = dialog->findChild<QLabel *>(QStringLiteral("lbMicStatus"))->text();
        QVERIFY2(text.contains(QStringLiteral("声音很轻")) == said, qPrintable(text));
    }

    // What the server moved the recording to, said from the learner's choice.
    void deviceChangesAreSaid_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("said");
        QTest::newRow("default moved") << ""
                                       << "builtin"
                                       << "默认录音设备换成了“内置”。";
        QTest::newRow("chosen unplugged") << "usbmic"
                                          << "builtin"
                                          << "选的录音设备不在了，现在听的是“内置”；接回后会自动换回来。";
        QTest::newRow("chosen back") << "usbmic"
                                     << "usbmic"
                                     << "选的录音设备接回来了：现在听的是“内置”。";
    }
    void deviceChangesAreSaid()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, now);
        QFETCH(QString, said);
        QCOMPARE(DeviceChangeText(chosen, now, QStringLiteral("内置")), said);
    }

    // An exercise window's indicator opens it over that window.
    void fromAnExerciseWindow()
    {
        ClickAsAPerson(ModeButton(*form, 2));
        auto *training = form->findChild<TrainingWindow *>();
        QVERIFY(training);
        InputSettingsDialog *dialog = openSettings(training);
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), training);
    }
};

QTEST_MAIN(MicrophoneTest)
#include "test_microphone.moc"
