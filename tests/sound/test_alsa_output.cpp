// SPDX-License-Identifier: GPL-3.0-or-later
// The ALSA fallback output on ALSA's "null" device, which takes samples as
// fast as they come: what the render thread does is seen in what it pulled
// from a stand-in synthesizer.

#include "sound/alsaoutput.h"

#include <QTest>

#include <atomic>

namespace
{

struct CountingSource final : AudioSource {
    std::atomic<long long> frames{0};
    std::atomic<int> voices{0};
    void render(float *stereo, int n) override
    {
        std::fill(stereo, stereo + 2 * n, 0.0f);
        frames += n;
    }
    int activeVoices() override { return voices; }
};

} // namespace

class AlsaOutputTest : public QObject
{
    Q_OBJECT
  private slots:
    // Asleep until a note; awake while a voice sounds and for the tail after
    // it; asleep again, pulling nothing; and woken by the next note.
    void sleepsAndWakes()
    {
        CountingSource source;
        const double tail = 0.1; // 4800 frames
        AlsaOutput out(source, BufferSteps{}, tail);
        QVERIFY(out.open(QStringLiteral("null")));
        QCOMPARE(out.figures().driver, QStringLiteral("alsa"));
        QTest::qWait(50);
        QCOMPARE(source.frames.load(), 0LL);
        QVERIFY(out.figures().corked);

        source.voices = 1;
        out.wake();
        QVERIFY(!out.figures().corked);
        QTRY_VERIFY(source.frames > 48000); // a second of sound while the voice lasts
        QVERIFY(!out.figures().corked);

        source.voices = 0;
        QTRY_VERIFY(out.figures().corked);
        QCOMPARE(out.figures().corks, 1);
        const long long asleep = source.frames;
        QTest::qWait(100);
        QCOMPARE(source.frames.load(), asleep);

        out.wake();
        QTRY_COMPARE(out.figures().corks, 2);
        const long long tailFrames = source.frames - asleep;
        QVERIFY2(tailFrames >= 4800 && tailFrames < 4800 + 4096, qPrintable(QString::number(tailFrames)));
        QVERIFY(!out.figures().failed);
    }

    void missingDeviceFails()
    {
        CountingSource source;
        AlsaOutput out(source);
        QVERIFY(!out.open(QStringLiteral("quorvane-test-no-such-device")));
    }
};

QTEST_MAIN(AlsaOutputTest)
#include "test_alsa_output.moc"
