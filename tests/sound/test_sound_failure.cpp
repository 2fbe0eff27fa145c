// SPDX-License-Identifier: GPL-3.0-or-later
// The second line of the sound-failure box, for each of FluidSynthPort's
// failures and for numbers it never gives.

#include "sound/fluidsynthport.h"
#include "sound/soundfailure.h"

#include <QTest>

class SoundFailureTest : public QObject
{
    Q_OBJECT
  private slots:
    void explanation_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says"); // a part of the line; empty: no line
        QTest::newRow("none below the first") << 0 << QString();
        QTest::newRow("no SoundFont") << int(FluidSynthPort::NoSoundFont) << "fluid-soundfont-gm";
        QTest::newRow("unreadable SoundFont") << int(FluidSynthPort::SoundFontUnreadable) << "读不出来";
        QTest::newRow("no audio output") << int(FluidSynthPort::NoAudioOutput) << "PulseAudio 或 PipeWire";
        QTest::newRow("no synthesizer") << int(FluidSynthPort::NoSynth) << "合成器";
        QTest::newRow("none above the last") << 5 << QString();
        QTest::newRow("negative") << -3 << QString();
    }
    void explanation()
    {
        QFETCH(int, code);
        QFETCH(QString, says);
        const QString line = SoundFailureExplanation(code);
        if (says.isEmpty()) {
            QVERIFY2(line.isEmpty(), qPrintable(line));
            return;
        }
        QVERIFY2(line.contains(says), qPrintable(line));
        QVERIFY(!line.contains(QLatin1Char('\n'))); // one line under the number
    }

    // The line for a missing output names both ways sound is tried, so that
    // a learner on a machine with neither knows what to install or start.
    void noOutputNamesBothWays()
    {
        const QString line = SoundFailureExplanation(FluidSynthPort::NoAudioOutput);
        QVERIFY(line.contains(QStringLiteral("ALSA")));
        QVERIFY(line.contains(QStringLiteral("PulseAudio")));
    }
};

QTEST_GUILESS_MAIN(SoundFailureTest)
#include "test_sound_failure.moc"
