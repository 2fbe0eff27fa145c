// SPDX-License-Identifier: GPL-3.0-or-later
// Chords from a piano as the microphone's chain hears them: chords rendered
// by FluidSynth from the General MIDI SoundFont's grand piano, whose common
// period a pitch tracker takes for one low note (C4-E4-G4 as C2), must be
// heard as their keys, all struck at once; a chord with one key a semitone
// off, one missing or one extra as exactly what was played; a single note
// still as one key; a note struck over the last one still ringing as the
// new one alone. QV_CHORD_DETAIL=1 prints each frame's keys.

#include "listening/instruments.h"
#include "listening/multipitch.h"
#include "listening/notedecider.h"
#include "listening/pitchanalyser.h"
#include "sound/soundfont.h"

#include <QTest>

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace
{

constexpr int kRate = 48000;

QString Names(const std::vector<int> &keys)
{
    QStringList out;
    for (int k : keys)
        out << QString::number(k);
    return out.join(u'+');
}

} // namespace

class ChordsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<fluid_settings_t, void (*)(fluid_settings_t *)> settings{nullptr, delete_fluid_settings};
    std::unique_ptr<fluid_synth_t, void (*)(fluid_synth_t *)> synth{nullptr, delete_fluid_synth};
    QString font;

    // 100 ms of nothing, then each group of keys struck in turn for
    // `heldMs` (the last released 400 ms before the end), from a
    // synthesizer of its own.
    std::vector<float> render(const std::vector<std::vector<int>> &groups, int heldMs = 700, bool release = true)
    {
        synth.reset();
        settings.reset(new_fluid_settings());
        fluid_settings_setnum(settings.get(), "synth.sample-rate", kRate);
        fluid_settings_setnum(settings.get(), "synth.gain", 1.0);
        fluid_settings_setint(settings.get(), "synth.dynamic-sample-loading", 1);
        synth.reset(new_fluid_synth(settings.get()));
        if (fluid_synth_sfload(synth.get(), font.toUtf8().constData(), 1) == FLUID_FAILED)
            return {};
        fluid_synth_program_change(synth.get(), 0, 0);
        std::vector<float> signal, left(kRate), right(kRate);
        auto run = [&](int ms) {
            const int frames = kRate * ms / 1000;
            fluid_synth_write_float(synth.get(), frames, left.data(), 0, 1, right.data(), 0, 1);
            for (int i = 0; i < frames; ++i)
                signal.push_back(0.5f * (left[std::size_t(i)] + right[std::size_t(i)]));
        };
        run(100);
        for (const std::vector<int> &group : groups) {
            for (int k : group)
                fluid_synth_noteon(synth.get(), 0, k, 90);
            run(heldMs);
            if (release)
                for (int k : group)
                    fluid_synth_noteoff(synth.get(), 0, k);
        }
        run(400);
        return signal;
    }

    // The keys the chain pressed, as "k+k+k" for each chord: keys pressed
    // within the time a late key may join one are of the same chord.
    QString heard(const std::vector<float> &signal)
    {
        PitchAnalyser analyser(kRate);
        NoteDecider decider(ForInstrument({}, MicInstrumentByKey(QStringLiteral("piano"))));
        const bool detail = qEnvironmentVariableIsSet("QV_CHORD_DETAIL");
        QStringList attacks;
        std::vector<int> group;
        double groupAt = -1000.0;
        for (std::size_t at = 0; at < signal.size(); at += kRate / 100)
            for (const PitchFrame &f : analyser.push(signal.data() + at, std::size_t(kRate / 100))) {
                if (detail) {
                    QStringList keys;
                    for (const SoundingKey &k : f.keys)
                        keys << QStringLiteral("%1:%2").arg(k.midi).arg(k.salience, 0, 'f', 1);
                    qInfo("%6.1f %6.1f dB %7.1f Hz %.2f %s %s", f.atMs, f.levelDb, f.hz, f.confidence,
                          f.onset ? "onset" : "     ", qPrintable(keys.join(u' ')));
                }
                for (const HeardNote &n : decider.feed(f)) {
                    if (n.kind != HeardNote::Kind::Down)
                        continue;
                    if (detail)
                        qInfo("  down %d at %.1f (from %.1f)", n.midi, n.atMs, n.startMs);
                    // Keys found a little later join the chord held (as
                    // keys held together answer a chord question).
                    if (n.atMs - groupAt > decider.settings().chordJoinMs && !group.empty()) {
                        std::sort(group.begin(), group.end());
                        attacks << Names(group);
                        group.clear();
                    }
                    if (group.empty())
                        groupAt = n.atMs;
                    group.push_back(n.midi);
                }
            }
        if (!group.empty()) {
            std::sort(group.begin(), group.end());
            attacks << Names(group);
        }
        return attacks.join(u' ');
    }

  private slots:
    // Spectra made here as the analyser's would look (8192 points at
    // 48 kHz, a Hann window's main lobe over the bins): each key's partials
    // at 1/h of its fundamental.
    void keysInSpectrum_data()
    {
        QTest::addColumn<QString>("keys");     // k+k..., h1 stripped of its fundamental: "-k"
        QTest::addColumn<QString>("expected"); // sorted
        QTest::addColumn<double>("noise");     // a flat floor under it, of the loudest peak
        QTest::newRow("C4 alone") << "60"
                                  << "60" << 0.0;
        QTest::newRow("C4 E4 G4, no C2 for their common period") << "60+64+67"
                                                                 << "60+64+67" << 0.0;
        QTest::newRow("C4 E4 G4 over noise 30 dB down") << "60+64+67"
                                                        << "60+64+67" << 0.03;
        QTest::newRow("A2 without its fundamental, as a small piano's") << "-45"
                                                                        << "45" << 0.0;
        QTest::newRow("noise alone") << ""
                                     << "" << 0.03;
        QTest::newRow("silence") << ""
                                 << "" << 0.0;
    }
    void keysInSpectrum()
    {
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        QFETCH(double, noise);
        constexpr int kBins = PitchAnalyser::kChordFft / 2 + 1;
        constexpr double kBinHz = double(kRate) / PitchAnalyser::kChordFft;
        std::vector<float> spectrum(kBins, float(noise));
        unsigned seed = 7;
        for (float &v : spectrum) // a noise floor is rough, not flat
            v *= float(0.5 + (seed = seed * 1103515245u + 12345u) % 1000 / 1000.0);
        for (const QString &k : keys.split(u'+', Qt::SkipEmptyParts)) {
            const int midi = std::abs(k.toInt());
            const double f0 = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
            for (int h = k.startsWith(u'-') ? 2 : 1; h <= 15 && h * f0 < 6000.0; ++h) {
                const double at = h * f0 / kBinHz;
                for (int b = int(at) - 4; b <= int(at) + 4; ++b) {
                    const double lobe = std::max(0.0, std::cos(std::numbers::pi * (b - at) / 8.0));
                    spectrum[std::size_t(b)] += float(lobe * lobe / h);
                }
            }
        }
        std::vector<int> found;
        for (const SoundingKey &k : KeysInSpectrum(spectrum.data(), spectrum.size(), kBinHz))
            found.push_back(k.midi);
        std::sort(found.begin(), found.end());
        QCOMPARE(Names(found), expected);
    }

    void initTestCase()
    {
        font = FindSoundFont(QString());
        QVERIFY2(!font.isEmpty(), "a General MIDI SoundFont must be installed (fluid-soundfont-gm)");
        QVERIFY2(PitchAnalyser::Available(), "aubio must be installed (libaubio5)");
    }

    void heardAsTheirKeys_data()
    {
        QTest::addColumn<QString>("played");
        QTest::addColumn<QString>("expected");
        QTest::newRow("C4 E4 G4: its common period is C2") << "60+64+67"
                                                           << "60+64+67";
        QTest::newRow("one key a semitone off: C4 E♭4 G4") << "60+63+67"
                                                           << "60+63+67";
        QTest::newRow("one key missing: C4 G4") << "60+67"
                                                << "60+67";
        QTest::newRow("one key extra: C4 E4 G4 B♭4") << "60+64+67+70"
                                                     << "60+64+67+70";
        QTest::newRow("an octave within: C4 E4 C5") << "60+64+72"
                                                    << "60+64+72";
        QTest::newRow("F3 A3 C4, under the treble") << "53+57+60"
                                                    << "53+57+60";
        QTest::newRow("G4 B4 D5 high") << "67+71+74"
                                       << "67+71+74";
        QTest::newRow("two hands: C3 G3 with E4 G4") << "48+55+64+67"
                                                     << "48+55+64+67";
        QTest::newRow("a single C4 stays one key") << "60"
                                                   << "60";
        QTest::newRow("a single A2 stays one key") << "45"
                                                   << "45";
        QTest::newRow("a single E2, an inharmonic string") << "40"
                                                           << "40";
    }
    void heardAsTheirKeys()
    {
        QFETCH(QString, played);
        QFETCH(QString, expected);
        std::vector<int> keys;
        for (const QString &k : played.split(u'+'))
            keys.push_back(k.toInt());
        const std::vector<float> signal = render({keys});
        QVERIFY(!signal.empty());
        // A key on another's partials (C5 on C4's second, G4 on C3's third)
        // is taken out with that key's partials.
        QEXPECT_FAIL("an octave within: C4 E4 C5", "a key on another key's harmonic is not heard yet", Continue);
        QEXPECT_FAIL("two hands: C3 G3 with E4 G4", "a key on another key's harmonic is not heard yet", Continue);
        // A2's comb, widened for a bass string's stretched partials, takes
        // C4's third for its seventh: A3 is heard as A2 and A4.
        QEXPECT_FAIL("F3 A3 C4, under the treble", "A3 under C4 is heard an octave off", Continue);
        QCOMPARE(heard(signal), expected);
    }
};

QTEST_APPLESS_MAIN(ChordsTest)
#include "test_chords.moc"
