// Listening on a thread of its own: notes from samples made here reach the
// window's thread as signals, transposed for the instrument; 校准 sets the
// gate above the room; clipping is said; a device that cannot be opened or
// goes away is said and listening stops; a device that never answers holds
// neither start nor stop. Then the same through a private PulseAudio server:
// its recording devices listed, tones played into its null sink heard from
// a source over the sink's monitor, and a frozen server.

#include "listening/instruments.h"
#include "listening/miclistener.h"
#include "listening/pitchanalyser.h"
#include "listening/pulsecapture.h"
#include "pulseprobe.h"
#include "samplescapture.h"
#include "tones.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <pulse/simple.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

namespace
{

constexpr int kRate = MicListener::kRate;

QList<int> Downs(const QSignalSpy &spy)
{
    QList<int> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toInt();
    return out;
}

} // namespace

class MicListenerTest : public QObject
{
    Q_OBJECT
  private slots:
    void notesReachTheWindowsThread_data()
    {
        QTest::addColumn<QString>("instrument");
        QTest::addColumn<int>("offset");
        QTest::newRow("piano") << "piano" << 0;
        QTest::newRow("B♭ clarinet, written a tone higher") << "clarinet-bb" << 2;
    }
    void notesReachTheWindowsThread()
    {
        QFETCH(QString, instrument);
        QFETCH(int, offset);
        const std::vector<int> played{60, 64, 67, 72, 67};
        MicListener listener(SamplesCaptures([&](SamplesCapture &c) { c.signal = Melody(played); }));
        QSignalSpy down(&listener, &MicListener::noteDown), up(&listener, &MicListener::noteUp),
            level(&listener, &MicListener::level);
        DeciderSettings settings;
        settings.writtenOffset = MicInstrumentByKey(instrument).writtenOffset;
        listener.start(QString(), settings);
        QVERIFY(listener.listening());
        QTRY_COMPARE(down.size(), int(played.size()));
        QList<int> wanted;
        for (int midi : played)
            wanted << midi + offset;
        QCOMPARE(Downs(down), wanted);
        QTRY_COMPARE(up.size(), int(played.size()));
        QVERIFY(down.front().at(2).toDouble() > 0); // the analysis' delay
        QTRY_VERIFY(!level.isEmpty());
        listener.stop();
        QVERIFY(!listener.listening());
    }

    // A second of room noise at −50 dBFS: the gate 10 dB over it.
    void calibration()
    {
        MicListener listener(SamplesCaptures([](SamplesCapture &c) { c.signal = Noise(3, -50, false, 3); }));
        QSignalSpy calibrated(&listener, &MicListener::calibrated), down(&listener, &MicListener::noteDown);
        listener.start(QString(), {});
        listener.calibrate();
        QTRY_COMPARE(calibrated.size(), 1);
        QVERIFY2(std::abs(calibrated.front().at(0).toDouble() + 40.0) < 1.0,
                 qPrintable(calibrated.front().at(0).toString()));
        QVERIFY(down.isEmpty());
    }

    void clippingIsSaidSamplesCaptures()
    {
        MicListener listener(SamplesCaptures([](SamplesCapture &c) {
            c.signal = Melody({69});
            for (std::size_t i = 8000; i < 9000; ++i)
                c.signal[i] = i % 2 ? 1.0f : -1.0f;
        }));
        QSignalSpy clipped(&listener, &MicListener::clipped);
        listener.start(QString(), {});
        QTRY_COMPARE(clipped.size(), 1);
        QTest::qWait(200);
        QCOMPARE(clipped.size(), 1);
    }

    void failuresAreSaidAndListeningStops_data()
    {
        QTest::addColumn<bool>("atOpen");
        QTest::addColumn<QString>("why");
        QTest::newRow("no recording device") << true << "no such device";
        QTest::newRow("the device goes away") << false << "device gone";
    }
    void failuresAreSaidAndListeningStops()
    {
        QFETCH(bool, atOpen);
        QFETCH(QString, why);
        MicListener listener(SamplesCaptures([&](SamplesCapture &c) {
            c.failOpen = atOpen;
            c.goneAfterSignal = true;
            c.signal = Melody({60});
        }));
        QSignalSpy failed(&listener, &MicListener::failed), down(&listener, &MicListener::noteDown);
        listener.start(QString(), {});
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.front().at(0).toString(), why);
        QVERIFY(!listener.listening());
        QCOMPARE(down.size(), atOpen ? 0 : 1);
    }

    // The device never answers: start and stop return at once, and what the
    // thread does once it is let go reaches nobody.
    void aDeviceThatNeverAnswersHoldsNothing()
    {
        std::promise<void> let;
        std::shared_future<void> letGo = let.get_future().share();
        auto listener = std::make_unique<MicListener>(SamplesCaptures([&](SamplesCapture &c) {
            c.openWhen = letGo;
            c.failOpen = true;
        }));
        QSignalSpy failed(listener.get(), &MicListener::failed);
        const auto before = std::chrono::steady_clock::now();
        listener->start(QString(), {});
        listener->stop();
        listener.reset();
        QVERIFY(std::chrono::steady_clock::now() - before < std::chrono::seconds(1));
        let.set_value();
        QTest::qWait(100);
        QVERIFY(failed.isEmpty());
    }

    // Through a private server: its one recording device is a source over
    // the null sink's monitor, and tones played into the sink are heard.
    void throughAPrivatePulseAudioServer()
    {
        PrivatePulseServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QProcess pactl;
        pactl.setProcessEnvironment([&] {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("PULSE_SERVER"), server.address());
            return env;
        }());
        pactl.start(QStringLiteral("pactl"),
                    {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                     QStringLiteral("source_name=qvmic"), QStringLiteral("master=qvnull.monitor"),
                     QStringLiteral("source_properties=device.description=TestMicrophone")});
        QVERIFY(pactl.waitForFinished(5000));
        QCOMPARE(pactl.exitCode(), 0);

        const std::vector<RecordingDevice> devices = PulseRecordingDevices(server.address(), 2000);
        QCOMPARE(int(devices.size()), 1); // the monitor is not a recording device
        QCOMPARE(devices.front().name, QStringLiteral("qvmic"));
        QCOMPARE(devices.front().description, QStringLiteral("TestMicrophone"));

        const QString address = server.address();
        MicListener listener([address] { return std::unique_ptr<AudioCapture>(new PulseCapture(address)); });
        QSignalSpy down(&listener, &MicListener::noteDown), failed(&listener, &MicListener::failed);
        listener.start(QStringLiteral("qvmic"), {});
        QTest::qWait(300); // the stream is up before the first note
        const std::vector<int> played{48, 57, 64, 71, 79};
        std::thread player([address, signal = Melody(played)] {
            const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, uint32_t(kRate), 1};
            int code = 0;
            pa_simple *s = pa_simple_new(address.toUtf8().constData(), "test", PA_STREAM_PLAYBACK,
                                         PrivatePulseServer::kSinkName, "tones", &format, nullptr, nullptr, &code);
            if (!s)
                return;
            pa_simple_write(s, signal.data(), signal.size() * sizeof(float), &code);
            pa_simple_drain(s, &code);
            pa_simple_free(s);
        });
        QTRY_COMPARE_WITH_TIMEOUT(down.size(), int(played.size()), 10000);
        player.join();
        QCOMPARE(Downs(down), QList<int>(played.begin(), played.end()));
        QVERIFY(failed.isEmpty());
        listener.stop();

        // A frozen server: the window's thread is never held.
        server.freeze();
        const auto before = std::chrono::steady_clock::now();
        listener.start(QStringLiteral("qvmic"), {});
        listener.stop();
        QVERIFY(std::chrono::steady_clock::now() - before < std::chrono::milliseconds(500));
        server.thaw();
    }
};

QTEST_GUILESS_MAIN(MicListenerTest)
#include "test_mic_listener.moc"
