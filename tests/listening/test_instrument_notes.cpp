// SPDX-License-Identifier: GPL-3.0-or-later
// The synthesizer's own instruments as the microphone's chain hears them:
// notes rendered from the General MIDI SoundFont that once were named wrong,
// each for what makes it hard, must each be heard once, as themselves; the
// program's own metronome, its wood blocks, must name nothing.

#include "listening/instruments.h"
#include "listening/miclistener.h"
#include "listening/notedecider.h"
#include "listening/pitchanalyser.h"
#include "sound/fluidsynthport.h"
#include "sound/soundfont.h"

#include <QTest>

#include <fluidsynth.h>

#include <memory>

namespace
{

constexpr int kRate = 48000;

} // namespace

class InstrumentNotesTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<fluid_settings_t, void (*)(fluid_settings_t *)> settings{nullptr, delete_fluid_settings};
    std::unique_ptr<fluid_synth_t, void (*)(fluid_synth_t *)> synth{nullptr, delete_fluid_synth};

    QString font;

    // 100 ms of nothing, the note for 500 ms, 400 ms of its release, from a
    // synthesizer of its own (no echo of another note in it).
    std::vector<float> render(int program, int midi)
    {
        synth.reset(); // before the settings it was made with
        settings.reset(new_fluid_settings());
        fluid_settings_setnum(settings.get(), "synth.sample-rate", kRate);
        fluid_settings_setnum(settings.get(), "synth.gain", 1.0);
        fluid_settings_setint(settings.get(), "synth.dynamic-sample-loading", 1);
        synth.reset(new_fluid_synth(settings.get()));
        if (fluid_synth_sfload(synth.get(), font.toUtf8().constData(), 1) == FLUID_FAILED)
            return {};
        fluid_synth_program_change(synth.get(), 0, program);
        std::vector<float> signal, left(kRate), right(kRate);
        auto run = [&](int frames) {
            fluid_synth_write_float(synth.get(), frames, left.data(), 0, 1, right.data(), 0, 1);
            for (int i = 0; i < frames; ++i)
                signal.push_back(0.5f * (left[std::size_t(i)] + right[std::size_t(i)]));
        };
        run(kRate / 10);
        fluid_synth_noteon(synth.get(), 0, midi, 90);
        run(kRate / 2);
        fluid_synth_noteoff(synth.get(), 0, midi);
        run(kRate * 4 / 10);
        return signal;
    }

  private slots:
    void initTestCase()
    {
        font = FindSoundFont(QString());
        QVERIFY2(!font.isEmpty(), "a General MIDI SoundFont must be installed (fluid-soundfont-gm)");
        QVERIFY2(PitchAnalyser::Available(), "aubio must be installed (libaubio5)");
    }

    void heardOnceAsThemselves_data()
    {
        QTest::addColumn<int>("program");
        QTest::addColumn<QString>("instrument");
        QTest::addColumn<int>("midi");
        QTest::newRow("piano E2: an inharmonic low string") << 0 << "piano" << 40;
        QTest::newRow("piano F2") << 0 << "piano" << 41;
        QTest::newRow("piano F♯2") << 0 << "piano" << 42;
        QTest::newRow("piano C4") << 0 << "piano" << 60;
        QTest::newRow("flute G5: its attack an octave low") << 73 << "flute" << 79;
        QTest::newRow("flute F6: the room's echo after it") << 73 << "flute" << 89;
        QTest::newRow("violin C6: its attack an octave high") << 40 << "violin" << 84;
        QTest::newRow("clarinet C5: slips to three halves") << 71 << "piano" << 72;
        QTest::newRow("clarinet D5: five halves in its release") << 71 << "piano" << 74;
        QTest::newRow("choir C♯3: sliding into the note") << 52 << "voice" << 49;
        QTest::newRow("choir C4: octave slips while it settles") << 52 << "voice" << 60;
    }
    void heardOnceAsThemselves()
    {
        QFETCH(int, program);
        QFETCH(QString, instrument);
        QFETCH(int, midi);
        const std::vector<float> signal = render(program, midi);
        QVERIFY(!signal.empty());
        PitchAnalyser analyser(kRate);
        NoteDecider decider(ForInstrument({}, MicInstrumentByKey(instrument)));
        QStringList downs;
        for (std::size_t at = 0; at < signal.size(); at += kRate / 100)
            for (const PitchFrame &f : analyser.push(signal.data() + at, std::size_t(kRate / 100)))
                for (const HeardNote &n : decider.feed(f))
                    if (n.kind == HeardNote::Kind::Down)
                        downs << QString::number(n.midi);
        QCOMPARE(downs.join(u' '), QString::number(midi));
    }

    // Sixteen clicks, accented every fourth, as the metronome plays them,
    // heard with each instrument's settings.
    void theMetronomeNamesNothing_data()
    {
        QTest::addColumn<QString>("instrument");
        QTest::addColumn<double>("gateDb");
        for (const char *key : {"piano", "voice", "flute", "guitar"}) {
            QTest::addRow("%s", key) << QString::fromLatin1(key) << DeciderSettings{}.gateDb;
            // 校准 in a silent room sets the gate as low as it goes: the
            // clicks' ringing tails are heard in full.
            QTest::addRow("%s, 校准 in silence", key) << QString::fromLatin1(key) << MicListener::GateForRoom(-120.0);
        }
    }
    void theMetronomeNamesNothing()
    {
        QFETCH(QString, instrument);
        QFETCH(double, gateDb);
        FluidSynthPort metronome(font, FluidSynthPort::Output::Offline);
        QCOMPARE(metronome.open(), 0);
        QVERIFY(metronome.start({.beatMs = 500.0, .beats = 16, .accentEvery = 4, .leadMs = 0}));
        std::vector<float> left(std::size_t(kRate / 100)), right(left.size()), mono(left.size());
        PitchAnalyser analyser(kRate);
        DeciderSettings settings;
        settings.gateDb = gateDb;
        NoteDecider decider(ForInstrument(settings, MicInstrumentByKey(instrument)));
        QStringList downs;
        float loudest = 0.0f;
        for (int block = 0; block < 850; ++block) {
            QVERIFY(metronome.render(left.data(), right.data(), kRate / 100));
            for (std::size_t i = 0; i < mono.size(); ++i) {
                mono[i] = 0.5f * (left[i] + right[i]);
                loudest = std::max(loudest, std::abs(mono[i]));
            }
            for (const PitchFrame &f : analyser.push(mono.data(), mono.size()))
                for (const HeardNote &n : decider.feed(f))
                    if (n.kind == HeardNote::Kind::Down)
                        downs << QString::number(n.midi);
        }
        QVERIFY2(loudest > 0.1f, "the clicks sound");
        QCOMPARE(downs.join(u' '), QString());
    }
};

QTEST_APPLESS_MAIN(InstrumentNotesTest)
#include "test_instrument_notes.moc"
