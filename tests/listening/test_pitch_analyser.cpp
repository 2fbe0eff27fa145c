// SPDX-License-Identifier: GPL-3.0-or-later
// The microphone's chain without a device: tones made here (a string of
// harmonics, struck and fading like a piano or held like a flute) through
// aubio and the note decider. Every key from C2 to C7 in steps is named
// right and soon enough, a repeated note is heard twice, and noise at
// −40 dBFS names nothing.

#include "listening/notedecider.h"
#include "listening/pitchanalyser.h"
#include "tones.h"

#include <QTest>

#include <cmath>

namespace
{

constexpr int kRate = kToneRate;

struct Heard {
    std::vector<HeardNote> notes;
};

// Runs `signal` through the chain in blocks of 10 ms, as a device delivers it.
Heard Listen(const std::vector<float> &signal)
{
    PitchAnalyser analyser(kRate);
    NoteDecider decider;
    Heard h;
    constexpr std::size_t kBlock = kRate / 100;
    for (std::size_t at = 0; at < signal.size(); at += kBlock) {
        const std::size_t n = std::min(kBlock, signal.size() - at);
        for (const PitchFrame &f : analyser.push(signal.data() + at, n))
            for (const HeardNote &note : decider.feed(f))
                if (note.kind == HeardNote::Kind::Down)
                    h.notes.push_back(note);
    }
    return h;
}

} // namespace

class PitchAnalyserTest : public QObject
{
    Q_OBJECT
  private slots:
    void levels()
    {
        std::vector<float> full(480, 1.0f), quiet(480, 0.01f), none(480, 0.0f);
        QCOMPARE(LevelDb(full.data(), full.size()), 0.0);
        QVERIFY(std::abs(LevelDb(quiet.data(), quiet.size()) + 40.0) < 0.01);
        QCOMPARE(LevelDb(none.data(), none.size()), -120.0);
        QCOMPARE(LevelDb(nullptr, 0), -120.0);
    }

    // Notes across the keyboard, each heard once as itself; from its start
    // to the report at most 60 ms from C3 up and 120 ms below.
    void notesAcrossTheKeyboard_data()
    {
        QTest::addColumn<bool>("struck");
        QTest::newRow("struck and fading (a piano)") << true;
        QTest::newRow("held (a flute)") << false;
    }
    void notesAcrossTheKeyboard()
    {
        QFETCH(bool, struck);
        const std::vector<int> notes{36, 38, 41, 45, 47, 48, 52, 55, 57, 60, 64,
                                     67, 69, 71, 72, 76, 79, 84, 88, 91, 93, 96};
        std::vector<float> signal;
        std::vector<double> starts;
        AddSilence(signal, 100);
        for (int midi : notes) {
            starts.push_back(signal.size() * 1000.0 / kRate);
            AddTone(signal, midi, 400, struck);
            AddSilence(signal, 150);
        }
        const Heard h = Listen(signal);
        QStringList heard, wanted;
        for (const HeardNote &n : h.notes)
            heard << QString::number(n.midi);
        for (int midi : notes)
            wanted << QString::number(midi);
        QCOMPARE(heard, wanted);
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const double latency = h.notes[i].atMs - starts[i];
            const double limit = notes[i] >= 48 ? 60.0 : 120.0;
            QVERIFY2(latency >= 0 && latency <= limit,
                     qPrintable(QStringLiteral("MIDI %1 after %2 ms").arg(notes[i]).arg(latency)));
        }
    }

    // The same note struck again before the first has died away.
    void aRepeatedNoteIsHeardTwice()
    {
        std::vector<float> signal;
        AddSilence(signal, 100);
        AddTone(signal, 67, 300, true);
        AddTone(signal, 67, 300, true);
        AddSilence(signal, 100);
        const Heard h = Listen(signal);
        QCOMPARE(int(h.notes.size()), 2);
        QCOMPARE(h.notes[0].midi, 67);
        QCOMPARE(h.notes[1].midi, 67);
    }

    // Ten seconds of pink noise at −40 dBFS: no note.
    void noiseNamesNothing()
    {
        const std::vector<float> signal = Noise(10, -40, true, 7);
        QVERIFY(std::abs(LevelDb(signal.data(), signal.size()) + 40.0) < 0.1);
        QCOMPARE(int(Listen(signal).notes.size()), 0);
    }
};

QTEST_APPLESS_MAIN(PitchAnalyserTest)
#include "test_pitch_analyser.moc"
