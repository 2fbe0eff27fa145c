// SPDX-License-Identifier: GPL-3.0-or-later
// The real audio output against a private PulseAudio server with a null sink:
// what comes out of the sink is recorded from its monitor and listened to.

#include "notes/midimessage.h"
#include "pitch.h"
#include "pulseprobe.h"
#include "sound/fluidsynthport.h"
#include "sound/midiout.h"
#include "sound/soundfont.h"

#include <QElapsedTimer>
#include <QTest>

#include <cmath>

namespace
{

constexpr int kRate = MonitorRecorder::kRate;
constexpr int kA4 = 69;

std::uint32_t noteOn(int note)
{
    return NoteOnMessageForNote(note);
}

// The first frame from `from` on louder than -46 dBFS, waiting at most `ms`
// for the recording to bring it; -1 when none comes.
long long onsetAfter(const MonitorRecorder &ear, long long from, int ms)
{
    QElapsedTimer waited;
    waited.start();
    long long scanned = from;
    while (waited.elapsed() < ms) {
        const long long have = ear.frames();
        const std::vector<float> part = ear.samples(scanned, have);
        for (size_t i = 0; i < part.size(); ++i)
            if (std::fabs(part[i]) > 0.005f)
                return scanned + (long long)i;
        scanned = have;
        QTest::qWait(5);
    }
    return -1;
}

double pitchFrom(const MonitorRecorder &ear, long long onset)
{
    const long long from = onset + kRate / 10; // past the hammer
    for (int waited = 0; ear.frames() < from + 8192 && waited < 3000; waited += 10)
        QTest::qWait(10);
    // Too short a recording finds no pitch.
    return EstimatePitchYin(ear.samples(from, from + 8192), kRate);
}

} // namespace

class PulseOutputTest : public QObject
{
    Q_OBJECT
    PrivatePulseServer server;
    QString soundFont;

    AudioSettings settings(double tailSeconds = kReverbTailSeconds) const
    {
        AudioSettings s;
        s.pulseServer = server.address();
        s.alsaDevice = kNoAlsaDevice;
        s.tailSeconds = tailSeconds;
        return s;
    }

  private slots:
    void initTestCase()
    {
        soundFont = FindSoundFont(QString());
        QVERIFY2(!soundFont.isEmpty(), "a General MIDI SoundFont must be installed (fluid-soundfont-gm)");
    }

    void init()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
    }

    void cleanup() { server.stop(); }

    // A key sounds at its pitch on the server's output; once nothing has
    // sounded for the tail the stream sleeps, and the next note wakes it at
    // once, at its own pitch, not behind what was left in the buffer.
    void playsSleepsAndWakes()
    {
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::AudioDevice, settings(0.3));
        MidiOut out(synth);
        QCOMPARE(out.OpenMidiOut(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(synth.outputSettled(), 5000);
        QCOMPARE(synth.audioDriver(), QStringLiteral("pulseaudio"));
        QVERIFY2(synth.outputFigures().corked, "the stream sleeps until the first note");

        MonitorRecorder ear;
        QString error;
        QVERIFY2(ear.start(server.address(), QStringLiteral("qvnull.monitor"), &error), qPrintable(error));
        QTest::qWait(200);

        long long from = ear.frames();
        out.SendShort(noteOn(kA4));
        QVERIFY(!synth.outputFigures().corked);
        long long onset = onsetAfter(ear, from, 3000);
        QVERIFY2(onset >= 0, "the note was not heard on the sink");
        double hz = pitchFrom(ear, onset);
        QVERIFY2(std::fabs(CentsBetween(hz, MidiNoteHz(kA4))) < 50, qPrintable(QString::number(hz)));

        // Silenced: after the tail the stream sleeps.
        out.ResetSynth();
        QTRY_VERIFY_WITH_TIMEOUT(synth.outputFigures().corked, 5000);
        QCOMPARE(synth.outputFigures().corks, 1);
        QVERIFY2(!synth.outputFigures().failed, "the stream must stay connected while it sleeps");

        // Woken by C5: its onset follows the press by about the buffer, not by
        // the seconds of an old tail or a reconnect.
        QTest::qWait(300);
        from = ear.frames();
        out.SendShort(noteOn(72));
        QVERIFY(!synth.outputFigures().corked);
        onset = onsetAfter(ear, from, 3000);
        QVERIFY2(onset >= 0, "the note after the sleep was not heard");
        QVERIFY2(onset - from < kRate / 4,
                 qPrintable(QStringLiteral("onset %1 frames after the press").arg(onset - from)));
        hz = pitchFrom(ear, onset);
        QVERIFY2(std::fabs(CentsBetween(hz, MidiNoteHz(72))) < 50, qPrintable(QString::number(hz)));
        out.CloseMidiOut();
    }

    // While the stream still plays, a note struck after the last one has
    // faded out of hearing takes the place of the queued near-silence and is
    // heard at its pitch; over a note that still sounds, the next one
    // rewrites the queue past its first frames instead of dropping all of it,
    // and the note held goes on without a moment of silence.
    void aNoteReplacesOnlyAFadedQueue()
    {
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::AudioDevice, settings(30.0)); // never asleep here
        MidiOut out(synth);
        QCOMPARE(out.OpenMidiOut(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(synth.outputSettled(), 5000);
        MonitorRecorder ear;
        QString error;
        QVERIFY2(ear.start(server.address(), QStringLiteral("qvnull.monitor"), &error), qPrintable(error));
        QTest::qWait(200);
        out.SendShort(noteOn(kA4));
        QVERIFY2(onsetAfter(ear, ear.frames() - kRate / 10, 3000) >= 0, "the first note was not heard");

        // The render thread may start the note in the instant between its
        // message and the look at the queue; then it simply queues, so a
        // few tries are allowed.
        long long from = -1;
        for (int attempt = 0; attempt < 3 && synth.outputFigures().replaced == 0; ++attempt) {
            out.ResetSynth();
            QTest::qWait(1500); // the room's tail fades out of hearing
            QVERIFY(!synth.outputFigures().corked);
            from = ear.frames();
            out.SendShort(noteOn(72));
        }
        QCOMPARE(synth.outputFigures().replaced, 1);
        const long long onset = onsetAfter(ear, from, 3000);
        QVERIFY2(onset >= 0, "the note that replaced the queue was not heard");
        const double hz = pitchFrom(ear, onset);
        QVERIFY2(std::fabs(CentsBetween(hz, MidiNoteHz(72))) < 50, qPrintable(QString::number(hz)));

        // A note struck just as the queue runs low is rendered behind the
        // little there is: a few notes are allowed.
        const long long before76 = ear.frames();
        for (int note = 76; note < 79 && synth.outputFigures().rewritten == 0; ++note) {
            out.SendShort(noteOn(note));
            QTest::qWait(100);
        }
        QTest::qWait(200);
        QCOMPARE(synth.outputFigures().replaced, 1);
        QVERIFY(synth.outputFigures().rewritten >= 1);
        QVERIFY(!synth.outputFigures().failed);
        int silent = 0, longest = 0;
        for (float x : ear.samples(before76, ear.frames())) {
            silent = std::fabs(x) < 1e-6f ? silent + 1 : 0;
            longest = std::max(longest, silent);
        }
        QVERIFY2(longest < kRate / 1000, qPrintable(QString::number(longest)));
        out.CloseMidiOut();
    }

    void soundReturnsWithTheServer_data()
    {
        QTest::addColumn<bool>("serverFirst");
        QTest::newRow("the server restarts twice while the program runs") << true;
        QTest::newRow("the server starts after the program") << false;
    }

    // Sound comes back by itself once a server answers at the address again,
    // at the note's pitch; a server missing at the start is said once, and
    // trying again is never said.
    void soundReturnsWithTheServer()
    {
        QFETCH(bool, serverFirst);
        if (!serverFirst)
            server.stop();
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::AudioDevice, settings());
        int failures = 0;
        MidiOut out(synth);
        QCOMPARE(out.OpenMidiOut([&failures](int) { ++failures; }), 0);
        QTRY_VERIFY_WITH_TIMEOUT(synth.outputSettled(), 5000);
        if (!serverFirst) {
            QTRY_COMPARE_WITH_TIMEOUT(failures, 1, 5000);
            QVERIFY(synth.audioDriver().isEmpty());
            QTest::qWait(2500); // the keeper has tried again meanwhile
        }
        const int restarts = serverFirst ? 2 : 1;
        for (int round = 0; round < restarts; ++round) {
            QString error;
            if (serverFirst) {
                QTRY_COMPARE_WITH_TIMEOUT(synth.audioDriver(), QStringLiteral("pulseaudio"), 5000);
                out.SendShort(noteOn(kA4));
                QTest::qWait(200);
                server.stop();
                QTRY_VERIFY_WITH_TIMEOUT(synth.outputFigures().failed || synth.audioDriver().isEmpty(), 5000);
                out.SendShort(NoteOffMessageForNote(kA4));
                out.SendShort(noteOn(62)); // while no server answers: goes nowhere, never hangs
                out.SendShort(NoteOffMessageForNote(62));
            }
            QVERIFY2(server.restart(&error), qPrintable(error));
            QTRY_VERIFY_WITH_TIMEOUT(
                synth.audioDriver() == QStringLiteral("pulseaudio") && !synth.outputFigures().failed, 10000);
            MonitorRecorder ear;
            QVERIFY2(ear.start(server.address(), QStringLiteral("qvnull.monitor"), &error), qPrintable(error));
            QTest::qWait(200);
            const long long from = ear.frames();
            const int note = 72 + round;
            out.SendShort(noteOn(note));
            const long long onset = onsetAfter(ear, from, 3000);
            QVERIFY2(onset >= 0, "no sound after the server came back");
            const double hz = pitchFrom(ear, onset);
            QVERIFY2(std::fabs(CentsBetween(hz, MidiNoteHz(note))) < 50, qPrintable(QString::number(hz)));
            out.SendShort(NoteOffMessageForNote(note));
        }
        QCOMPARE(failures, serverFirst ? 0 : 1);
        out.CloseMidiOut();
    }

    // The server ends while an organ note plays: the output notices and goes
    // quiet; later notes, the reset and the close go on without a hang.
    void serverGoesAwayWhilePlaying()
    {
        FluidSynthPort synth(soundFont, FluidSynthPort::Output::AudioDevice, settings());
        MidiOut out(synth);
        QCOMPARE(out.OpenMidiOut(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(synth.outputSettled(), 5000);
        out.SendShort(ProgramChangeMessage(19));
        out.SendShort(noteOn(kA4));
        QTest::qWait(300);
        QVERIFY(!synth.outputFigures().failed);

        server.stop();
        QTRY_VERIFY_WITH_TIMEOUT(synth.outputFigures().failed, 5000);
        out.SendShort(noteOn(60));
        out.ResetSynth();
        out.CloseMidiOut();
        QVERIFY(!out.isOpen());
    }
};

QTEST_MAIN(PulseOutputTest)
#include "test_pulse_output.moc"
