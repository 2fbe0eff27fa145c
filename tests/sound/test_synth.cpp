// SPDX-License-Identifier: GPL-3.0-or-later
// The real synthesizer with the real SoundFont, rendered offline: what a
// listener would hear when keys are pressed.

#include "notes/midimessage.h"
#include "notes/notetable.h"
#include "pitch.h"
#include "sound/fluidsynthport.h"
#include "sound/midiout.h"
#include "sound/soundfont.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <chrono>
#include <cmath>

namespace
{

constexpr int kRate = FluidSynthPort::kSampleRate;

std::vector<float> renderSeconds(FluidSynthPort &synth, double seconds)
{
    const int frames = int(seconds * kRate);
    std::vector<float> left(frames), right(frames);
    if (!synth.render(left.data(), right.data(), frames))
        return {};
    for (int i = 0; i < frames; ++i)
        left[i] = 0.5f * (left[i] + right[i]);
    return left;
}

float peak(const std::vector<float> &s, size_t from = 0)
{
    float p = 0;
    for (size_t i = from; i < s.size(); ++i)
        p = std::max(p, std::fabs(s[i]));
    return p;
}

double dbfs(float amplitude)
{
    return 20.0 * std::log10(std::max(amplitude, 1e-9f));
}

} // namespace

class SynthTest : public QObject
{
    Q_OBJECT
    NoteTable table;
    QString soundFont;

  private slots:
    void initTestCase()
    {
        table.BuildNoteTable();
        soundFont = FindSoundFont(QString());
        QVERIFY2(!soundFont.isEmpty(), "a General MIDI SoundFont must be installed (fluid-soundfont-gm)");
    }

    void keysSoundAtTheirPitch_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("C4") << "C4";
        QTest::newRow("A4") << "A4";
        QTest::newRow("C6") << "C6";
        QTest::newRow("#F3") << "#F3";
    }
    void keysSoundAtTheirPitch()
    {
        QFETCH(QString, key);
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::Offline);
        MidiOut out(synth);
        QCOMPARE(out.OpenMidiOut(), 0);
        out.SendShort(table.NoteOnMessage(key));
        const std::vector<float> sound = renderSeconds(synth, 0.6);
        QVERIFY(!sound.empty());
        // Skip the hammer's attack; judge the sustained tone.
        const std::vector<float> part(sound.begin() + kRate / 10, sound.begin() + kRate / 10 + 8192);
        const double hz = EstimatePitchYin(part, kRate);
        const double expected = MidiNoteHz(*table.MidiNoteOfKey(key));
        QVERIFY2(hz > 0, "no pitch found");
        const double cents = CentsBetween(hz, expected);
        QVERIFY2(std::fabs(cents) <= 50.0,
                 qPrintable(QStringLiteral("%1 Hz against %2 Hz (%3 cents)").arg(hz).arg(expected).arg(cents)));
    }

    // Loud enough to hear at a glance, with headroom for a ten-note cluster.
    void levels()
    {
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::Offline);
        QCOMPARE(synth.open(), 0);
        synth.send(UnpackShortMessage(table.NoteOnMessage(QStringLiteral("C4"))));
        const float single = peak(renderSeconds(synth, 0.5));
        QVERIFY2(dbfs(single) > -30.0, qPrintable(QString::number(dbfs(single))));
        synth.reset();
        for (const char *k : {"C3", "E3", "G3", "C4", "E4", "G4", "C5", "E5", "G5", "C6"})
            synth.send(UnpackShortMessage(table.NoteOnMessage(QString::fromLatin1(k))));
        const float cluster = peak(renderSeconds(synth, 0.5));
        QVERIFY2(cluster < 1.0f, qPrintable(QString::number(dbfs(cluster))));
    }

    // An organ sounds for as long as it is held; the reset cuts it off at
    // once, leaving only the room's reverberation to fade.
    void resetSilencesAtOnce()
    {
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::Offline);
        MidiOut out(synth);
        QCOMPARE(out.OpenMidiOut(), 0);
        out.SendShort(0xC0 | (19 << 8)); // church organ
        out.SendShort(table.NoteOnMessage(QStringLiteral("A4")));
        const std::vector<float> held = renderSeconds(synth, 0.4);
        const float level = peak(held, held.size() / 2);
        QVERIFY(level > 0.05f);
        out.ResetSynth();
        const std::vector<float> after = renderSeconds(synth, 0.3);
        const std::vector<float> first(after.begin(), after.begin() + kRate / 100);
        QVERIFY2(peak(first) < level / 2, qPrintable(QStringLiteral("%1 of %2").arg(peak(first)).arg(level)));
        QVERIFY2(peak(after, kRate / 5) < level / 10,
                 qPrintable(QStringLiteral("%1 of %2").arg(peak(after, kRate / 5)).arg(level)));
    }

    // When the output goes to sleep after the last voice, the room's
    // reverberation has faded: nothing audible is cut off.
    void reverbHasFadedWhenTheOutputSleeps()
    {
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::Offline);
        QCOMPARE(synth.open(), 0);
        synth.send(UnpackShortMessage(ProgramChangeMessage(19))); // the organ: loud until stopped
        for (const char *k : {"C4", "E4", "G4", "C5"})
            synth.send(UnpackShortMessage(table.NoteOnMessage(QString::fromLatin1(k))));
        const float held = peak(renderSeconds(synth, 0.5));
        synth.reset();
        const std::vector<float> tail = renderSeconds(synth, kReverbTailSeconds);
        const std::vector<float> after = renderSeconds(synth, 0.1);
        QVERIFY2(peak(tail) > held / 1000, "the reset left no reverberation to wait for");
        QVERIFY2(dbfs(peak(after)) < -90.0, qPrintable(QStringLiteral("%1 dBFS").arg(dbfs(peak(after)))));
    }

    // The SoundFont candidates are tried in order until one loads: a broken
    // first file does not hide a good one after it.
    void soundFontCandidates_data()
    {
        QTest::addColumn<QStringList>("files"); // good, broken or missing, in candidate order
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("loaded"); // index of the file that loads
        QTest::newRow("broken first, good second") << QStringList{"broken", "good"} << 0 << 1;
        QTest::newRow("missing, broken, good") << QStringList{"missing", "broken", "good"} << 0 << 2;
        QTest::newRow("good first wins over a broken one after it") << QStringList{"good", "broken"} << 0 << 0;
        QTest::newRow("only broken ones: unreadable")
            << QStringList{"broken", "missing", "broken"} << int(FluidSynthPort::SoundFontUnreadable) << -1;
        QTest::newRow("none exists: no SoundFont")
            << QStringList{"missing", "missing"} << int(FluidSynthPort::NoSoundFont) << -1;
    }
    void soundFontCandidates()
    {
        QFETCH(QStringList, files);
        QFETCH(int, result);
        QFETCH(int, loaded);
        QTemporaryDir dir;
        QFile real(soundFont);
        QVERIFY(real.open(QIODevice::ReadOnly));
        const QByteArray head = real.read(64 * 1024); // a download cut short
        QStringList candidates;
        for (int i = 0; i < files.size(); ++i) {
            const QString path = dir.filePath(QStringLiteral("%1-%2.sf2").arg(i).arg(files[i]));
            candidates << path;
            if (files[i] == QLatin1String("good")) {
                QVERIFY(QFile::link(soundFont, path));
            } else if (files[i] == QLatin1String("broken")) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(head);
            }
        }
        FluidSynthPort synth(candidates, FluidSynthPort::Output::Offline);
        QCOMPARE(synth.open(), result);
        if (loaded < 0) {
            QVERIFY(synth.soundFontPath().isEmpty());
            return;
        }
        QCOMPARE(synth.soundFontPath(), QFileInfo(candidates[loaded]).canonicalFilePath());
        synth.send(UnpackShortMessage(table.NoteOnMessage(QStringLiteral("A4"))));
        const std::vector<float> sound = renderSeconds(synth, 0.4);
        const std::vector<float> part(sound.begin() + kRate / 10, sound.begin() + kRate / 10 + 8192);
        QVERIFY2(std::fabs(CentsBetween(EstimatePitchYin(part, kRate), 440.0)) < 50, "the loaded font does not play");
    }

    void openFailures()
    {
        FluidSynthPort none(QString(), FluidSynthPort::Output::Offline);
        QCOMPARE(none.open(), int(FluidSynthPort::NoSoundFont));
        FluidSynthPort missing(QStringLiteral("/nonexistent/x.sf2"), FluidSynthPort::Output::Offline);
        QCOMPARE(missing.open(), int(FluidSynthPort::NoSoundFont));
        QTemporaryFile garbage;
        QVERIFY(garbage.open());
        garbage.write("this is not a SoundFont");
        garbage.flush();
        FluidSynthPort bad(garbage.fileName(), FluidSynthPort::Output::Offline);
        QCOMPARE(bad.open(), int(FluidSynthPort::SoundFontUnreadable));
        // Unopened ports take every call quietly.
        bad.send(UnpackShortMessage(0x00403C90));
        bad.reset();
        bad.close();
        float l[16], r[16];
        QVERIFY(!bad.render(l, r, 16));
    }

    // With an audio output the SoundFont is read on the output's thread:
    // open() returns before it is in. A SoundFont that is nowhere, or no
    // SoundFont from its first bytes, is said at once; one cut short later
    // on is said through the late failure.
    void openingForAnOutputDoesNotWaitForTheSoundFont()
    {
        AudioSettings nowhere;
        nowhere.pulseServer = QStringLiteral("unix:/nonexistent/pulse/native");
        nowhere.alsaDevice = QStringLiteral("null");
        nowhere.connectLimit = std::chrono::milliseconds(200);

        FluidSynthPort missing(QStringLiteral("/nonexistent/x.sf2"), FluidSynthPort::Output::AudioDevice, nowhere);
        QCOMPARE(missing.open(), int(FluidSynthPort::NoSoundFont));

        // Not a SoundFont from its first bytes: said at once as well.
        QTemporaryFile garbage;
        QVERIFY(garbage.open());
        garbage.write("this is not a SoundFont");
        garbage.flush();
        FluidSynthPort notOne(garbage.fileName(), FluidSynthPort::Output::AudioDevice, nowhere);
        QCOMPARE(notOne.open(), int(FluidSynthPort::SoundFontUnreadable));

        // A download cut short begins as a SoundFont: found out on loading.
        QFile real(soundFont);
        QVERIFY(real.open(QIODevice::ReadOnly));
        QTemporaryFile cut;
        QVERIFY(cut.open());
        cut.write(real.read(64 * 1024));
        cut.flush();
        FluidSynthPort bad(cut.fileName(), FluidSynthPort::Output::AudioDevice, nowhere);
        QList<int> late;
        bad.setLateFailureHandler([&late](int error) { late << error; });
        QCOMPARE(bad.open(), 0);
        QTRY_COMPARE(late, QList<int>{int(FluidSynthPort::SoundFontUnreadable)});
        QVERIFY(bad.outputSettled());
        bad.send(UnpackShortMessage(0x00403C90)); // taken quietly
        QVERIFY(bad.soundFontPath().isEmpty());

        // A program chosen before the SoundFont is in is the one played once
        // it is; the drum channel stays empty until the metronome needs it.
        FluidSynthPort good(soundFont, FluidSynthPort::Output::AudioDevice, nowhere);
        QCOMPARE(good.open(), 0);
        good.send(UnpackShortMessage(ProgramChangeMessage(40)));
        QTRY_COMPARE(good.soundFontPath(), QFileInfo(soundFont).canonicalFilePath());
        QCOMPARE(good.presetName(0), QStringLiteral("Violin"));
        QVERIFY(good.presetName(9).isEmpty());
        QVERIFY(good.presetName(1).isEmpty());
        good.send(UnpackShortMessage(ProgramChangeMessage(19)));
        QCOMPARE(good.presetName(0), QStringLiteral("Church Organ"));
    }
};

// An application object: late failures arrive as queued calls.
QTEST_GUILESS_MAIN(SynthTest)
#include "test_synth.moc"
