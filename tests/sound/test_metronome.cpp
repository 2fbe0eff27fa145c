// SPDX-License-Identifier: GPL-3.0-or-later
// The metronome: clicks placed at exact frames of the output stream, rendered
// offline and played through a private PulseAudio server.

#include "notes/midimessage.h"
#include "offlinerender.h"
#include "practice/timesource.h"
#include "pulseprobe.h"
#include "sound/fluidsynthport.h"
#include "sound/metronome.h"
#include "sound/soundfont.h"

#include <QTest>

#include <cmath>
#include <map>

namespace
{

constexpr int kRate = FluidSynthPort::kSampleRate;
constexpr float kHeard = 0.005f; // -46 dBFS

// The first frame at or after `from` louder than kHeard; -1 when none is.
long long firstHeard(const std::vector<float> &s, long long from, long long to)
{
    for (long long i = std::max(0LL, from); i < std::min<long long>(to, (long long)s.size()); ++i)
        if (std::fabs(s[std::size_t(i)]) > kHeard)
            return i;
    return -1;
}

float peakOf(const std::vector<float> &s, long long from, long long to)
{
    float p = 0;
    for (long long i = std::max(0LL, from); i < std::min<long long>(to, (long long)s.size()); ++i)
        p = std::max(p, std::fabs(s[std::size_t(i)]));
    return p;
}

// Onsets in a recording: a frame above kHeard after at least `gap` frames below it.
std::vector<long long> onsets(const std::vector<float> &s, int gap)
{
    std::vector<long long> found;
    long long quietSince = 0;
    for (long long i = 0; i < (long long)s.size(); ++i) {
        if (std::fabs(s[std::size_t(i)]) <= kHeard)
            continue;
        if (i - quietSince >= gap)
            found.push_back(i);
        quietSince = i + 1;
    }
    return found;
}

} // namespace

class MetronomeTest : public QObject
{
    Q_OBJECT
    QString soundFont;

  private slots:
    void initTestCase()
    {
        soundFont = FindSoundFont(QString());
        QVERIFY2(!soundFont.isEmpty(), "a General MIDI SoundFont must be installed (fluid-soundfont-gm)");
    }

    // Which clicks fall in a block: a click on the block's first frame is in
    // it, one on the frame after its last is in the next; beats of a
    // fractional length are each rounded from the exact beat, so a long run
    // does not drift.
    void clicksInBlocks_data()
    {
        QTest::addColumn<double>("framesPerBeat");
        QTest::addColumn<int>("beats");
        QTest::addColumn<qint64>("blockStart");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QList<int>>("clicks");
        // firstFrame is 1000 throughout.
        QTest::newRow("block ends just before the first") << 24000.0 << 4 << qint64(0) << 1000 << QList<int>{};
        QTest::newRow("block starts on the first") << 24000.0 << 4 << qint64(1000) << 256 << QList<int>{0};
        QTest::newRow("block ends just before the second") << 24000.0 << 4 << qint64(1001) << 23999 << QList<int>{};
        QTest::newRow("block ends on the second") << 24000.0 << 4 << qint64(1001) << 24000 << QList<int>{1};
        QTest::newRow("one block, every click") << 24000.0 << 4 << qint64(0) << 100000 << QList<int>{0, 1, 2, 3};
        QTest::newRow("past the last click") << 24000.0 << 4 << qint64(73001) << 100000 << QList<int>{};
        // 47 BPM: 61276.6 frames a beat; beat 100 at 1000 + 6127660.
        QTest::newRow("fractional beat, long run, before")
            << 61276.595744680850 << 200 << qint64(1000 + 6127659) << 1 << QList<int>{};
        QTest::newRow("fractional beat, long run, on it")
            << 61276.595744680850 << 200 << qint64(1000 + 6127660) << 1 << QList<int>{100};
        QTest::newRow("no beats") << 24000.0 << 0 << qint64(0) << 100000 << QList<int>{};
        // On a grid of 64 frames, 47 BPM's beat 100 rounds to 6127680.
        QTest::newRow("on the grid, before")
            << 61276.595744680850 << 200 << qint64(1000 + 6127679) << 1 << QList<int>{};
        QTest::newRow("on the grid, on it")
            << 61276.595744680850 << 200 << qint64(1000 + 6127680) << 1 << QList<int>{100};
    }
    void clicksInBlocks()
    {
        QFETCH(double, framesPerBeat);
        QFETCH(int, beats);
        QFETCH(qint64, blockStart);
        QFETCH(int, frames);
        QFETCH(QList<int>, clicks);
        const ClickFrames plan{1000, framesPerBeat, beats,
                               QByteArray(QTest::currentDataTag()).startsWith("on the grid") ? 64 : 1};
        const std::vector<int> got = plan.clicksIn(blockStart, frames);
        QCOMPARE(QList<int>(got.begin(), got.end()), clicks);
    }

    // Rendered in blocks of an odd size, every click starts on its own frame
    // (the wood block's attack is heard within a millisecond of it, never
    // before), the bar's first beat is accented, and the first click's time
    // is published only once it has been rendered.
    void offlineClicksOnTheirFrames()
    {
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::Offline);
        QCOMPARE(synth.open(), 0);
        const ClickPlan plan{500.0, 7, 3, 100};
        QVERIFY(synth.start(plan));
        QVERIFY(!synth.firstClickHeardUs());
        const std::int64_t before = SteadyNowUs();
        std::vector<float> s = RenderMono(synth, 4 * kRate, 333);
        const std::int64_t after = SteadyNowUs();
        QCOMPARE(int(s.size()), 4 * kRate);
        // The wood block takes about two milliseconds to rise above the
        // threshold: the same for every click of the same kind, whatever
        // block the click fell in.
        std::map<bool, long long> rise; // by accent
        for (int beat = 0; beat < plan.beats; ++beat) {
            const long long due = 4800 + beat * 24000LL;
            const long long onset = firstHeard(s, due - 480, due + 480);
            const QString where = QStringLiteral("click %1 heard at frame %2, due %3").arg(beat).arg(onset).arg(due);
            QVERIFY2(onset >= due && onset <= due + 144, qPrintable(where));
            const auto [first, added] = rise.try_emplace(beat % 3 == 0, onset - due);
            QVERIFY2(added || first->second == onset - due, qPrintable(where));
        }
        for (int beat : {1, 2, 4, 5})
            QVERIFY2(peakOf(s, 4800 + beat * 24000LL, 4800 + beat * 24000LL + 4800) <
                         peakOf(s, 4800 + (beat / 3) * 3 * 24000LL, 4800 + (beat / 3) * 3 * 24000LL + 4800),
                     "the bar's first beat is the loudest");
        // Offline, the block holding the first click is heard when rendered.
        const std::optional<std::int64_t> heard = synth.firstClickHeardUs();
        QVERIFY(heard);
        QVERIFY(*heard >= before && *heard <= after + 333 * 1000000LL / kRate);
        // After the last click's beat nothing more sounds.
        QVERIFY(firstHeard(s, 4800 + 7 * 24000LL + 24000, s.size()) < 0);
    }

    // stop() drops the clicks still to come; a new start() replaces them.
    void stopAndRestart()
    {
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::Offline);
        QCOMPARE(synth.open(), 0);
        QVERIFY(synth.start({250.0, 16, 4, 0}));
        std::vector<float> s = RenderMono(synth, kRate / 2 + 100, 512); // two clicks
        QVERIFY(firstHeard(s, 12000, 12100) >= 0);
        synth.stop();
        s = RenderMono(synth, 3 * kRate, 512);
        QVERIFY2(onsets(s, 2400).empty(), "no click after stop()");
        QVERIFY(synth.start({250.0, 2, 4, 50}));
        QVERIFY(!synth.firstClickHeardUs()); // the old plan's time is not this one's
        s = RenderMono(synth, kRate, 256);
        // The lead is counted from the frames rendered, up to the synthesizer's next block.
        const long long first = firstHeard(s, 0, kRate);
        QVERIFY2(first >= 2400 && first < 2400 + 64 + 144, qPrintable(QString::number(first)));
        QVERIFY(synth.firstClickHeardUs());
    }

    // Through a private sound server, the clicks recorded from the null
    // sink's monitor keep the beat to the millisecond once the stream's
    // buffer has settled (the bar counted in covers that), and the first
    // click's time is published.
    void clicksThroughTheServer()
    {
        PrivatePulseServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        AudioSettings audio;
        audio.pulseServer = server.address();
        audio.alsaDevice = kNoAlsaDevice;
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::AudioDevice, audio);
        QCOMPARE(synth.open(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(synth.outputSettled(), 5000);
        MonitorRecorder ear;
        QVERIFY2(ear.start(server.address(), QStringLiteral("qvnull.monitor"), &error), qPrintable(error));
        QTest::qWait(200);

        const long long from = ear.frames();
        QVERIFY(synth.start({500.0, 12, 4, 250}));
        QTRY_VERIFY_WITH_TIMEOUT(ear.frames() > from + 7 * kRate, 10000);
        QVERIFY(synth.firstClickHeardUs());
        const std::vector<float> heard = ear.samples(from, ear.frames());
        const std::vector<long long> clicks = onsets(heard, kRate / 10);
        QCOMPARE(int(clicks.size()), 12);
        for (std::size_t i = 3; i < clicks.size(); ++i) {
            const long long beat = clicks[i] - clicks[i - 1];
            QVERIFY2(std::llabs(beat - 24000) <= 48,
                     qPrintable(QStringLiteral("beat %1 lasted %2 frames").arg(i).arg(beat)));
        }
        // The stream slept again once the clicks were over.
        QTRY_VERIFY_WITH_TIMEOUT(synth.outputFigures().corked, 5000);
        synth.close();
        ear.stop();
        server.stop();
    }

    // Keys struck while the clicks run rewrite the queue to sound at once;
    // the clicks after each rewrite move by what it gave back and keep the
    // beat to the frame grid. The keys play on a channel turned all the way
    // down, so only the clicks are heard.
    void keysStruckBetweenClicksKeepTheBeat()
    {
        PrivatePulseServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        AudioSettings audio;
        audio.pulseServer = server.address();
        audio.alsaDevice = kNoAlsaDevice;
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::AudioDevice, audio);
        QCOMPARE(synth.open(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(synth.outputSettled(), 5000);
        MonitorRecorder ear;
        QVERIFY2(ear.start(server.address(), QStringLiteral("qvnull.monitor"), &error), qPrintable(error));
        QTest::qWait(200);
        synth.send(UnpackShortMessage(PackShortMessage(0xB0, 7, 0)));
        synth.send(UnpackShortMessage(PackShortMessage(0xB0, 91, 0)));

        const long long from = ear.frames();
        QVERIFY(synth.start({500.0, 12, 4, 250}));
        QTRY_VERIFY_WITH_TIMEOUT(ear.frames() > from + kRate * 3 / 2, 10000);
        for (int key = 0; key < 8; ++key) {
            synth.send(UnpackShortMessage(NoteOnMessageForNote(60 + key)));
            QTest::qWait(330);
        }
        QTRY_VERIFY_WITH_TIMEOUT(ear.frames() > from + 7 * kRate, 10000);
        QVERIFY(synth.outputFigures().rewritten >= 4);
        const std::vector<long long> clicks = onsets(ear.samples(from, ear.frames()), kRate / 10);
        QCOMPARE(int(clicks.size()), 12);
        for (std::size_t i = 3; i < clicks.size(); ++i) {
            const long long beat = clicks[i] - clicks[i - 1];
            QVERIFY2(std::llabs(beat - 24000) <= 48,
                     qPrintable(QStringLiteral("beat %1 lasted %2 frames").arg(i).arg(beat)));
        }
        synth.close();
        ear.stop();
        server.stop();
    }

    // While the clicks sound alone the stream holds up to 120 ms of them,
    // yet a click is queued only once it is near: a key struck 70 ms before
    // one still rewrites the queue, and the beat holds.
    void aKeyJustBeforeAClickRewritesTheQueue()
    {
        PrivatePulseServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        AudioSettings audio;
        audio.pulseServer = server.address();
        audio.alsaDevice = kNoAlsaDevice;
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::AudioDevice, audio);
        QCOMPARE(synth.open(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(synth.outputSettled(), 5000);
        MonitorRecorder ear;
        QVERIFY2(ear.start(server.address(), QStringLiteral("qvnull.monitor"), &error), qPrintable(error));
        QTest::qWait(200);
        synth.send(UnpackShortMessage(PackShortMessage(0xB0, 7, 0)));
        synth.send(UnpackShortMessage(PackShortMessage(0xB0, 91, 0)));

        const long long from = ear.frames();
        QVERIFY(synth.start({500.0, 14, 4, 250}));
        QTRY_VERIFY_WITH_TIMEOUT(synth.firstClickHeardUs().has_value(), 5000);
        const std::int64_t first = *synth.firstClickHeardUs();
        const int before = synth.outputFigures().rewritten;
        for (int key = 0; key < 3; ++key) {
            QTRY_COMPARE_WITH_TIMEOUT(synth.outputFigures().targetFrames, ClickingBuffer{}.frames, 5000);
            // A click at least 150 ms away, so that the one just heard is
            // not taken for it when the time told is a little off.
            const std::int64_t nextClick = first + ((SteadyNowUs() + 150000 - first) / 500000 + 1) * 500000;
            while (SteadyNowUs() < nextClick - 70000)
                QTest::qWait(1); // QTRY looks only every 50 ms
            synth.send(UnpackShortMessage(NoteOnMessageForNote(60 + key)));
            QCOMPARE(synth.outputFigures().targetFrames, BufferSteps{}.startFrames);
            synth.send(UnpackShortMessage(PackShortMessage(0xB0, 120, 0))); // the key's voice ends at once
        }
        QCOMPARE(synth.outputFigures().rewritten, before + 3);
        QTRY_VERIFY_WITH_TIMEOUT(ear.frames() > from + 8 * kRate, 10000);
        const std::vector<long long> clicks = onsets(ear.samples(from, ear.frames()), kRate / 10);
        QCOMPARE(int(clicks.size()), 14);
        for (std::size_t i = 3; i < clicks.size(); ++i) {
            const long long beat = clicks[i] - clicks[i - 1];
            QVERIFY2(std::llabs(beat - 24000) <= 48,
                     qPrintable(QStringLiteral("beat %1 lasted %2 frames").arg(i).arg(beat)));
        }
        synth.close();
        ear.stop();
        server.stop();
    }
};

QTEST_GUILESS_MAIN(MetronomeTest)
#include "test_metronome.moc"
