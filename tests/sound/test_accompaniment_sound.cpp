// SPDX-License-Identifier: GPL-3.0-or-later
// The accompaniment inside the sound output: each note at its frame, on the
// metronome's grid or from the next block, rendered offline and played
// through a private PulseAudio server while keys are struck between.

#include "notes/midimessage.h"
#include "offlinerender.h"
#include "practice/accompaniment.h"
#include "pulseprobe.h"
#include "sound/fluidsynthport.h"
#include "sound/soundfont.h"

#include <QTest>

#include <cmath>

namespace
{

constexpr int kRate = FluidSynthPort::kSampleRate;
constexpr float kHeard = 0.005f; // -46 dBFS
constexpr int kChannel = 1;
constexpr int kXylophone = 13; // its notes die away within a beat

// Onsets: a frame above kHeard after at least `gap` frames below it.
std::vector<long long> onsets(const std::vector<float> &s, int gap)
{
    std::vector<long long> found;
    long long quietSince = -gap;
    for (long long i = 0; i < (long long)s.size(); ++i) {
        if (std::fabs(s[std::size_t(i)]) <= kHeard)
            continue;
        if (i - quietSince >= gap)
            found.push_back(i);
        quietSince = i + 1;
    }
    return found;
}

ShortMessage on(int key)
{
    return {std::uint8_t(0x90 | kChannel), std::uint8_t(key), 100};
}
ShortMessage off(int key)
{
    return {std::uint8_t(0x80 | kChannel), std::uint8_t(key), 0};
}

// Short notes on `beats`, a tenth of a beat each, all C5: the same attack.
std::vector<TimedMessage> notesOn(const std::vector<double> &beats)
{
    std::vector<TimedMessage> m;
    for (double beat : beats) {
        m.push_back({beat, on(72)});
        m.push_back({beat + 0.1, off(72)});
    }
    return m;
}

void quietRoom(FluidSynthPort &synth)
{
    synth.setProgram(kChannel, kXylophone);
    synth.send({std::uint8_t(0xB0 | kChannel), 91, 0}); // no room: each note dies away by itself
}

} // namespace

class AccompanimentSoundTest : public QObject
{
    Q_OBJECT
    QString soundFont;

  private slots:
    void initTestCase()
    {
        soundFont = FindSoundFont(QString());
        QVERIFY2(!soundFont.isEmpty(), "a General MIDI SoundFont must be installed (fluid-soundfont-gm)");
    }

    // Offline in blocks of an odd size: the notes on the grid of silent
    // clicks start on their frames (rounded to the synthesizer's 64-frame
    // grid, as the clicks are), whatever block they fall in; nothing sounds
    // of the clicks themselves.
    void onTheGridOffline()
    {
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::Offline);
        QCOMPARE(synth.open(), 0);
        quietRoom(synth);
        ClickPlan plan{500.0, 1000, 4, 100};
        plan.audible = false;
        QVERIFY(synth.start(plan));
        RenderMono(synth, 333, 333); // the plan is taken with the first block
        const std::vector<double> beats = {1, 2.5, 3.25, 5, 6.125};
        synth.playOnGrid(notesOn(beats));
        const std::vector<float> s = RenderMono(synth, 4 * kRate, 333);
        const std::vector<long long> heard = onsets(s, kRate / 20);
        QCOMPARE(int(heard.size()), int(beats.size()));
        // Each note's first audible frame lies the same few frames after
        // its frame, the xylophone's attack, within half a millisecond.
        const long long first = 4800 - 333; // the lead, from the frames already rendered
        std::optional<long long> rise;
        for (std::size_t i = 0; i < beats.size(); ++i) {
            const long long due = (first + 63) / 64 * 64 + std::llround(beats[i] * 24000 / 64) * 64;
            const QString where = QStringLiteral("note %1 at %2, due %3").arg(i).arg(heard[i]).arg(due);
            QVERIFY2(heard[i] >= due && heard[i] <= due + 144, qPrintable(where));
            if (!rise)
                rise = heard[i] - due;
            QVERIFY2(std::llabs(heard[i] - due - *rise) <= 24, qPrintable(where));
        }
        QVERIFY(synth.firstClickHeardUs()); // the grid's time is published all the same
    }

    // From the next block: each note its ms later; silence() drops what is
    // to come; notes placed on clicks that were replaced are dropped.
    void nowSilenceAndReplacedClicks()
    {
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::Offline);
        QCOMPARE(synth.open(), 0);
        quietRoom(synth);
        RenderMono(synth, 1000, 500);
        synth.playNow({{0, on(72)}, {50, off(72)}, {400, on(74)}, {450, off(74)}});
        std::vector<float> s = RenderMono(synth, kRate, 500);
        std::vector<long long> heard = onsets(s, kRate / 20);
        QCOMPARE(int(heard.size()), 2);
        QVERIFY(heard[0] < 200);
        QVERIFY(std::llabs(heard[1] - heard[0] - 19200) <= 64);
        // Dropped before it sounds.
        synth.playNow({{300, on(76)}, {350, off(76)}});
        RenderMono(synth, 4800, 500);
        synth.silence();
        s = RenderMono(synth, kRate, 500);
        QVERIFY(onsets(s, kRate / 20).empty());
        // Placed on a plan of clicks that another replaced before it came.
        ClickPlan plan{500.0, 100, 4, 0};
        plan.audible = false;
        QVERIFY(synth.start(plan));
        synth.playOnGrid(notesOn({1}));
        QVERIFY(synth.start(plan));
        s = RenderMono(synth, kRate, 500);
        QVERIFY(onsets(s, kRate / 20).empty());
    }

    // Through a private server, a passage of notes recorded from the null
    // sink's monitor keeps its beat to the millisecond, also with keys
    // struck between its notes (each rewriting the queue to sound at
    // once); those keys play on a channel turned all the way down.
    void aPassageThroughTheServer()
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
        quietRoom(synth);
        synth.send({0xB0, 7, 0});
        synth.send({0xB0, 91, 0});

        const long long from = ear.frames();
        ClickPlan plan{500.0, 1 << 20, 4, 250};
        plan.audible = false;
        QVERIFY(synth.start(plan));
        std::vector<double> beats;
        for (int b = 0; b < 12; ++b)
            beats.push_back(2 + b);
        synth.playOnGrid(notesOn(beats));
        QTRY_VERIFY_WITH_TIMEOUT(ear.frames() > from + kRate * 3 / 2, 10000);
        for (int key = 0; key < 8; ++key) {
            synth.send({0x90, std::uint8_t(60 + key), 100});
            QTest::qWait(330);
        }
        QTRY_VERIFY_WITH_TIMEOUT(ear.frames() > from + 8 * kRate, 10000);
        const std::vector<long long> notes = onsets(ear.samples(from, ear.frames()), kRate / 10);
        QCOMPARE(int(notes.size()), 12);
        for (std::size_t i = 1; i < notes.size(); ++i) {
            const long long beat = notes[i] - notes[i - 1];
            QVERIFY2(std::llabs(beat - 24000) <= 48,
                     qPrintable(QStringLiteral("note %1 came %2 frames after the one before").arg(i).arg(beat)));
        }
        synth.stop();
        synth.close();
        ear.stop();
        server.stop();
    }
};

QTEST_GUILESS_MAIN(AccompanimentSoundTest)
#include "test_accompaniment_sound.moc"
