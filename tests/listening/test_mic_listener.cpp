// SPDX-License-Identifier: GPL-3.0-or-later
// Listening on a thread of its own: notes from samples made here reach the
// window's thread as signals, transposed for the instrument; 校准 sets the
// gate above the room; clipping is said; a device that cannot be opened or
// goes away is said and listening stops; a device that never answers holds
// neither start nor stop. Then the same through a private PulseAudio server:
// its recording devices listed, tones played into its null sink heard from
// a source over the sink's monitor, and a frozen server; then that server's
// faults while listening: the device unplugged and plugged back, the server
// frozen 15 s and thawed, killed and started again.

#include "listening/instruments.h"
#include "listening/miclistener.h"
#include "listening/pitchanalyser.h"
#include "listening/pulsecapture.h"
#include "pulseprobe.h"
#include "samplescapture.h"
#include "tones.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <pulse/simple.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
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

// Runs pactl against `server`; its output.
QString Pactl(const PrivatePulseServer &server, const QStringList &args)
{
    QProcess pactl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), server.address());
    pactl.setProcessEnvironment(env);
    pactl.start(QStringLiteral("pactl"), args);
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return QStringLiteral("failed");
    return QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
}

// A tone of `hz` played all the time into a sink of the server with 10 ms
// of latency, as a room sounds into a microphone (a sink's monitor delivers
// sound as late as the latency its streams ask for: two seconds when none
// asks). Played again when the server comes back after a kill.
class Hum
{
  public:
    Hum(QString address, QString sink, int hz)
        : thread_([this, address = std::move(address), sink = std::move(sink), hz] { run(address, sink, hz); })
    {
    }
    ~Hum()
    {
        stop_ = true;
        thread_.join();
    }

  private:
    void run(const QString &address, const QString &sink, int hz)
    {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, uint32_t(kRate), 1};
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.tlength = kRate / 100 * sizeof(float);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        std::vector<float> block(kRate / 100);
        long long at = 0;
        while (!stop_) {
            int code = 0;
            pa_simple *s = pa_simple_new(address.toUtf8().constData(), "hum", PA_STREAM_PLAYBACK,
                                         sink.toUtf8().constData(), "hum", &format, nullptr, &attr, &code);
            while (s && !stop_) {
                for (float &v : block)
                    v = float(0.2 * std::sin(2 * M_PI * hz * double(at++) / kRate));
                if (pa_simple_write(s, block.data(), block.size() * sizeof(float), &code) < 0)
                    break;
            }
            if (s)
                pa_simple_free(s);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the server is away
        }
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A microphone plugged in: a source over the null sink's monitor; the index
// of its module, "failed" when it could not be loaded.
QString PlugInMicrophone(const PrivatePulseServer &server)
{
    return Pactl(server, {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                          QStringLiteral("source_name=qvmic"), QStringLiteral("master=qvnull.monitor"),
                          QStringLiteral("source_properties=device.description=TestMicrophone")});
}

QStringList Texts(const QSignalSpy &spy, int column = 0)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(column).toString();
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

    // A second of room noise at −50 dBFS: the gate 3 dB over it.
    void calibration()
    {
        MicListener listener(SamplesCaptures([](SamplesCapture &c) { c.signal = Noise(3, -50, false, 3); }));
        QSignalSpy calibrated(&listener, &MicListener::calibrated), down(&listener, &MicListener::noteDown);
        listener.start(QString(), {});
        listener.calibrate();
        QTRY_COMPARE(calibrated.size(), 1);
        QVERIFY2(std::abs(calibrated.front().at(0).toDouble() + 47.0) < 1.0,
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

    void failuresAreSaidAndRetried_data()
    {
        QTest::addColumn<bool>("atOpen");
        QTest::addColumn<QString>("why");
        QTest::newRow("no recording device") << true << "no such device";
        QTest::newRow("the device goes away") << false << "device gone";
    }
    // Said once, the notes up and the meter down; listening goes on, trying
    // with a new stream each second.
    void failuresAreSaidAndRetried()
    {
        QFETCH(bool, atOpen);
        QFETCH(QString, why);
        auto opened = std::make_shared<std::atomic<int>>(0);
        MicListener listener(SamplesCaptures([atOpen, opened](SamplesCapture &c) {
            ++*opened;
            c.failOpen = atOpen;
            c.goneAfterSignal = true;
            c.signal = Melody({60});
        }));
        QSignalSpy interrupted(&listener, &MicListener::interrupted), down(&listener, &MicListener::noteDown),
            up(&listener, &MicListener::noteUp), level(&listener, &MicListener::level),
            resumed(&listener, &MicListener::resumed);
        listener.start(QString(), {});
        QTRY_COMPARE(interrupted.size(), 1);
        QCOMPARE(interrupted.front().at(0).toString(), why);
        QVERIFY(listener.listening());
        QCOMPARE(down.size(), atOpen ? 0 : 1);
        QCOMPARE(up.size(), down.size());
        if (!atOpen) {
            QCOMPARE(level.back().at(0).toDouble(), -120.0);
            QCOMPARE(level.back().at(1).toInt(), -1);
            // The next stream heard the note again: heard again is said,
            // and its going away again.
            QTRY_COMPARE_WITH_TIMEOUT(down.size(), 2, 3000);
            QCOMPARE(resumed.size(), 1);
            QTRY_COMPARE(interrupted.size(), 2);
        } else {
            // Tried once a second; the same reason is not said again.
            QTRY_VERIFY_WITH_TIMEOUT(*opened >= 3, 4000);
            QCOMPARE(interrupted.size(), 1);
            QVERIFY(resumed.isEmpty());
        }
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

        // The source and the null sink's monitor, marked as one.
        std::vector<RecordingDevice> devices = PulseRecordingDevices(server.address(), 2000);
        QCOMPARE(int(devices.size()), 2);
        std::sort(devices.begin(), devices.end(), [](const auto &a, const auto &b) { return a.monitor < b.monitor; });
        QCOMPARE(devices.front().name, QStringLiteral("qvmic"));
        QCOMPARE(devices.front().description, QStringLiteral("TestMicrophone"));
        QVERIFY(!devices.front().monitor);
        QCOMPARE(devices.back().name, QStringLiteral("qvnull.monitor"));
        QVERIFY(devices.back().monitor);

        const QString address = server.address();
        MicListener listener([address] { return std::unique_ptr<AudioCapture>(new PulseCapture(address)); });
        QSignalSpy down(&listener, &MicListener::noteDown), failed(&listener, &MicListener::failed),
            interrupted(&listener, &MicListener::interrupted);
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
        // The idle sink's monitor sent its first sound two seconds at a
        // time: a server that answers is not taken for one that stopped.
        QVERIFY2(interrupted.isEmpty(), qPrintable(Texts(interrupted).join(QLatin1Char('|'))));
        listener.stop();

        // A frozen server: the window's thread is never held.
        server.freeze();
        const auto before = std::chrono::steady_clock::now();
        listener.start(QStringLiteral("qvmic"), {});
        listener.stop();
        QVERIFY(std::chrono::steady_clock::now() - before < std::chrono::milliseconds(500));
        server.thaw();
    }

    // The learner's microphone hears A4 and the computer's own, the default,
    // A3: what is heard tells which device is recorded.
    void serverFaultsAreSaidAndHealed()
    {
        PrivatePulseServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // The computer's own input: another sink's monitor, A3 playing into it.
        QVERIFY(Pactl(server, {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                               QStringLiteral("sink_name=qvbuiltin")}) != QStringLiteral("failed"));
        const QString address = server.address();
        Hum builtin(address, QStringLiteral("qvbuiltin"), 220), microphone(address, PrivatePulseServer::kSinkName, 440);
        QCOMPARE(Pactl(server, {QStringLiteral("set-default-source"), QStringLiteral("qvbuiltin.monitor")}), QString());
        const QString module = PlugInMicrophone(server);
        QVERIFY(module != QStringLiteral("failed"));
        MicListener listener([address] { return std::unique_ptr<AudioCapture>(new PulseCapture(address)); });
        QSignalSpy down(&listener, &MicListener::noteDown), up(&listener, &MicListener::noteUp),
            level(&listener, &MicListener::level), interrupted(&listener, &MicListener::interrupted),
            resumed(&listener, &MicListener::resumed), moved(&listener, &MicListener::deviceChanged);
        listener.start(QStringLiteral("qvmic"), {});
        QTRY_COMPARE_WITH_TIMEOUT(Downs(down), QList<int>{69}, 5000);
        QVERIFY2(interrupted.isEmpty(), qPrintable(Texts(interrupted).join(QLatin1Char('|'))));

        // Unplugged: the server moves the stream to the default device.
        QCOMPARE(Pactl(server, {QStringLiteral("unload-module"), module}), QString());
        QTRY_COMPARE_WITH_TIMEOUT(moved.size(), 1, 3000);
        QCOMPARE(moved.at(0).at(0).toString(), QStringLiteral("qvbuiltin.monitor"));
        QVERIFY(!moved.at(0).at(1).toString().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(Downs(down).last(), 57, 3000);
        // Plugged back: the stream goes back to it within a second or two.
        QVERIFY(PlugInMicrophone(server) != QStringLiteral("failed"));
        QTRY_COMPARE_WITH_TIMEOUT(moved.size(), 2, 4000);
        QCOMPARE(moved.at(1).at(1).toString(), QStringLiteral("TestMicrophone"));
        QCOMPARE(moved.at(1).at(0).toString(), QStringLiteral("qvmic"));
        QTRY_COMPARE_WITH_TIMEOUT(Downs(down).last(), 69, 3000);
        QVERIFY2(interrupted.isEmpty(), qPrintable(Texts(interrupted).join(QLatin1Char('|'))));

        // Frozen while A4 sounds: said within two seconds, the note up and
        // the meter down; heard again once thawed.
        QTRY_VERIFY(!level.isEmpty() && level.back().at(1).toInt() == 69);
        const int upsBefore = int(up.size());
        server.freeze();
        const auto frozenAt = std::chrono::steady_clock::now();
        QTRY_COMPARE_WITH_TIMEOUT(interrupted.size(), 1, 3000);
        QVERIFY(std::chrono::steady_clock::now() - frozenAt < std::chrono::milliseconds(2500));
        QCOMPARE(interrupted.front().at(0).toString(), QString::fromUtf8(MicListener::kServerSilent));
        QCOMPARE(int(up.size()), upsBefore + 1);
        QCOMPARE(level.back().at(1).toInt(), -1);
        QCOMPARE(level.back().at(0).toDouble(), -120.0);
        const int levelsFrozen = int(level.size());
        QTest::qWait(1500);
        QCOMPARE(interrupted.size(), 1);           // said once while it stays frozen
        QCOMPARE(int(level.size()), levelsFrozen); // and the meter stays down
        server.thaw();
        QTRY_COMPARE_WITH_TIMEOUT(resumed.size(), 1, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(level.back().at(1).toInt(), 69, 3000);

        // Killed: said in the learner's words; started again, heard again.
        kill(server.pid(), SIGKILL);
        QTRY_COMPARE_WITH_TIMEOUT(interrupted.size(), 2, 3000);
        QCOMPARE(interrupted.at(1).at(0).toString(), QStringLiteral("声音服务器断开了"));
        QCOMPARE(level.back().at(1).toInt(), -1);
        QVERIFY(server.restart(&error));
        QVERIFY(PlugInMicrophone(server) != QStringLiteral("failed"));
        const int downsBefore = int(down.size());
        QTRY_COMPARE_WITH_TIMEOUT(resumed.size(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(int(down.size()), downsBefore + 1, 3000);
        QCOMPARE(Downs(down).last(), 69);
        for (const QString &why : Texts(interrupted))
            QVERIFY2(!why.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(why));
        listener.stop();
    }
};

QTEST_GUILESS_MAIN(MicListenerTest)
#include "test_mic_listener.moc"
