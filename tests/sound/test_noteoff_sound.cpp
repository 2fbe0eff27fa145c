// SPDX-License-Identifier: GPL-3.0-or-later
// The Note Off heard through the real synthesizer and SoundFont, rendered
// offline on a clock that follows the samples: a church organ stops once its
// note is let go instead of sounding on until the next reset.

#include "notes/midimessage.h"
#include "sound/fluidsynthport.h"
#include "sound/midiout.h"
#include "sound/notesounder.h"
#include "sound/soundfont.h"

#include <QTest>

#include <cmath>

namespace
{

constexpr int kRate = FluidSynthPort::kSampleRate;
constexpr int kChurchOrgan = 19;

// Renders in 10 ms steps, the clock moving with the samples and the sounder's
// timer fired whenever it would have been due. Returns the mono signal.
struct Session {
    FluidSynthPort synth{FindSoundFont(QString()), FluidSynthPort::Output::Offline};
    MidiOut midi{synth};
    std::int64_t nowMs = 0;
    NoteSounder sounder{midi, [this] { return nowMs; }};
    std::vector<float> signal;

    void renderUntil(std::int64_t untilMs)
    {
        constexpr int kStepMs = 10;
        std::vector<float> l(kRate * kStepMs / 1000), r(l.size());
        while (nowMs < untilMs) {
            const std::optional<std::int64_t> due = sounder.schedule().nextDueMs();
            if (due && *due <= nowMs)
                sounder.releaseDue();
            QVERIFY(synth.render(l.data(), r.data(), int(l.size())));
            for (size_t i = 0; i < l.size(); ++i)
                signal.push_back(0.5f * (l[i] + r[i]));
            nowMs += kStepMs;
        }
    }

    // Loudest sample between two moments, in dBFS.
    double peakDb(std::int64_t fromMs, std::int64_t toMs) const
    {
        float p = 0;
        for (size_t i = size_t(fromMs) * kRate / 1000; i < size_t(toMs) * kRate / 1000 && i < signal.size(); ++i)
            p = std::max(p, std::fabs(signal[i]));
        return 20.0 * std::log10(std::max(p, 1e-9f));
    }
};

} // namespace

class NoteOffSoundTest : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase()
    {
        QVERIFY2(!FindSoundFont(QString()).isEmpty(),
                 "a General MIDI SoundFont must be installed (fluid-soundfont-gm)");
    }

    // A quick click on an organ key: it rings its 1.5 s, then fades within
    // half a second, where before it sounded on at full strength.
    void organClickStopsAfterItsRing()
    {
        Session s;
        QCOMPARE(s.midi.OpenMidiOut(), 0);
        s.midi.SendShort(ProgramChangeMessage(kChurchOrgan));
        s.sounder.keyDown(60);
        s.renderUntil(100);
        s.sounder.keyUp(60);
        s.renderUntil(3000);
        const double ringing = s.peakDb(1000, 1500);
        const double after = s.peakDb(2500, 3000);
        qInfo("organ C4: %.1f dBFS at 1.0-1.5 s, %.1f dBFS at 2.5-3.0 s", ringing, after);
        QVERIFY2(ringing > -40, qPrintable(QString::number(ringing)));
        QVERIFY2(after < ringing - 40, qPrintable(QStringLiteral("%1 then %2").arg(ringing).arg(after)));
    }

    // Six drill questions two seconds apart on the organ: each ends before the
    // next comes, so they no longer pile up.
    void drillQuestionsDoNotPileUp()
    {
        Session s;
        QCOMPARE(s.midi.OpenMidiOut(), 0);
        s.midi.SendShort(ProgramChangeMessage(kChurchOrgan));
        const int notes[] = {67, 72, 64, 77, 62, 69};
        double firstAlone = 0;
        for (int i = 0; i < 6; ++i) {
            s.sounder.play(notes[i]);
            s.renderUntil((i + 1) * 2000);
            if (i == 0)
                firstAlone = s.peakDb(500, 1500);
        }
        const double lastQuestion = s.peakDb(10500, 11500);
        qInfo("drill on the organ: first question %.1f dBFS, sixth %.1f dBFS", firstAlone, lastQuestion);
        QVERIFY2(lastQuestion < firstAlone + 3,
                 qPrintable(QStringLiteral("%1 vs %2").arg(lastQuestion).arg(firstAlone)));
        QVERIFY(s.sounder.schedule().nextDueMs() == std::nullopt);
    }
};

QTEST_GUILESS_MAIN(NoteOffSoundTest)
#include "test_noteoff_sound.moc"
