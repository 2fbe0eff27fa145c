// The microphone in the program: "输入设置" opens from a click on the MIDI
// indicator of the main window and of an exercise window; 麦克风 turned on
// there, a note heard answers the drill as the microphone, sounding nothing
// of the program's own; the question heard back is not taken, the learner's
// attack while it still rings is; the instrument transposes; a device that
// fails is said in the status line.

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
#include <QPushButton>
#include <QTest>

class MicrophoneTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    RecordingHistory history;
    std::unique_ptr<TForm1> form;
    std::vector<float> nextSignal; // what the next recording stream hears
    bool deviceMissing = false;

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
        fx->env.microphone = SamplesCaptures([this](SamplesCapture &c) {
            c.signal = nextSignal;
            c.failOpen = deviceMissing;
            c.openError = QStringLiteral("没有录音设备");
        });
        fx->env.recordingDevices = [] { return std::vector<RecordingDevice>{{"usbmic", "USB 麦克风"}}; };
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

    void aMissingDeviceIsSaid()
    {
        deviceMissing = true;
        InputSettingsDialog *dialog = openSettings(form.get());
        QVERIFY(dialog);
        ClickAsAPerson(dialog->findChild<QCheckBox *>(QStringLiteral("cbMic")));
        QTRY_VERIFY(form->findChild<QLabel *>(QStringLiteral("st"))
                        ->accessibleDescription()
                        .contains(QStringLiteral("麦克风停了：没有录音设备")));
        QTRY_VERIFY(dialog->findChild<QLabel *>(QStringLiteral("lbMicStatus"))
                        ->text()
                        .contains(QStringLiteral("没有录音设备")));
        QVERIFY(!form->microphone()->listening());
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
