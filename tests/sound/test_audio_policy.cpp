// When the audio output sleeps and how its buffer grows: the rules as tables.

#include "sound/audiooutput.h"

#include <QTest>

class AudioPolicyTest : public QObject
{
    Q_OBJECT
  private slots:
    void streamState_data()
    {
        QTest::addColumn<int>("voices");
        QTest::addColumn<double>("sinceLastVoice");
        QTest::addColumn<double>("tail");
        QTest::addColumn<bool>("corked");
        QTest::newRow("a voice sounds") << 1 << 0.0 << 1.5 << false;
        QTest::newRow("a voice sounds long after the last one started") << 3 << 60.0 << 1.5 << false;
        QTest::newRow("silent, the tail still fading") << 0 << 1.49 << 1.5 << false;
        QTest::newRow("silent, the tail just over") << 0 << 1.5 << 1.5 << true;
        QTest::newRow("silent for long") << 0 << 600.0 << 1.5 << true;
        QTest::newRow("no tail: asleep as the last voice ends") << 0 << 0.0 << 0.0 << true;
    }
    void streamState()
    {
        QFETCH(int, voices);
        QFETCH(double, sinceLastVoice);
        QFETCH(double, tail);
        QFETCH(bool, corked);
        QCOMPARE(StreamStateFor(voices, sinceLastVoice, tail) == StreamState::Corked, corked);
    }

    // The watch counts rendered time, not the clock: a voice starts the count
    // again, and the stream sleeps only once a whole tail has been rendered
    // without one.
    void idleWatchCountsRenderedTime()
    {
        IdleWatch watch(0.1); // 4800 frames
        QCOMPARE(watch.afterRender(4800, 2), StreamState::Playing);
        QCOMPARE(watch.afterRender(4799, 0), StreamState::Playing);
        QCOMPARE(watch.afterRender(480, 1), StreamState::Playing); // a new note: the tail starts over
        QCOMPARE(watch.afterRender(4799, 0), StreamState::Playing);
        QCOMPARE(watch.afterRender(1, 0), StreamState::Corked);
        watch.restart();
        QCOMPARE(watch.afterRender(256, 0), StreamState::Playing);
    }

    void bufferGrowth_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("next");
        const BufferSteps s;
        QTest::newRow("first underrun: one step") << s.startFrames << s.startFrames + s.stepFrames;
        QTest::newRow("second underrun: another step")
            << s.startFrames + s.stepFrames << s.startFrames + 2 * s.stepFrames;
        QTest::newRow("a step below the ceiling reaches it") << s.ceilingFrames - s.stepFrames << s.ceilingFrames;
        QTest::newRow("less than a step below the ceiling stops at it") << s.ceilingFrames - 1 << s.ceilingFrames;
        QTest::newRow("at the ceiling it stays") << s.ceilingFrames << s.ceilingFrames;
        QTest::newRow("below the start (a device granted less) grows from the start")
            << s.startFrames / 2 << s.startFrames + s.stepFrames;
    }
    void bufferGrowth()
    {
        QFETCH(int, current);
        QFETCH(int, next);
        QCOMPARE(TargetFramesAfterUnderrun(current, BufferSteps{}), next);
    }

    // The numbers the program lives by: it starts small enough for a click to
    // sound within a few milliseconds and never grows past about 25 ms.
    void bufferBounds()
    {
        const BufferSteps s;
        QVERIFY(FramesToMs(s.startFrames) <= 6.0);
        QVERIFY(std::abs(FramesToMs(s.ceilingFrames) - 25.0) < 1.0);
        int frames = s.startFrames, underruns = 0;
        while (frames < s.ceilingFrames && underruns < 100) {
            frames = TargetFramesAfterUnderrun(frames, s);
            ++underruns;
        }
        QCOMPARE(frames, s.ceilingFrames);
        QVERIFY2(underruns <= 8, qPrintable(QString::number(underruns)));
    }
};

QTEST_APPLESS_MAIN(AudioPolicyTest)
#include "test_audio_policy.moc"
