// SPDX-License-Identifier: GPL-3.0-or-later
// When the audio output sleeps and how its buffer grows: the rules as tables.

#include "sound/audiooutput.h"

#include <QTest>

#include <algorithm>
#include <vector>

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

    // How long the rendered sound has been out of hearing: a sample at
    // -60 dBFS counts as heard, one just under it does not, on either side.
    void quietWatch_data()
    {
        QTest::addColumn<float>("left");
        QTest::addColumn<float>("right");
        QTest::addColumn<int>("at");
        QTest::addColumn<long long>("since");
        const long long before = 1000; // frames already quiet when the block comes
        QTest::newRow("silence adds the block") << 0.0f << 0.0f << -1 << before + 64;
        QTest::newRow("just under -60 dBFS still counts as quiet") << 0.00099f << -0.00099f << 10 << before + 64;
        QTest::newRow("-60 dBFS on the left is heard") << 0.001f << 0.0f << 10 << 53LL;
        QTest::newRow("a negative sample on the right is heard") << 0.0f << -0.002f << 10 << 53LL;
        QTest::newRow("heard in the block's last frame") << 0.5f << 0.5f << 63 << 0LL;
        QTest::newRow("heard in its first frame") << 0.5f << 0.5f << 0 << 63LL;
    }
    void quietWatch()
    {
        QFETCH(float, left);
        QFETCH(float, right);
        QFETCH(int, at);
        QFETCH(long long, since);
        QuietWatch watch;
        // Heard in the last frame of a block, then 1000 frames of silence.
        std::vector<float> block(2 * 1000, 0.0f);
        block[2 * 999 + 1] = 0.9f;
        watch.afterRender(block.data(), 1000);
        QCOMPARE(watch.framesSinceAudible(), 0LL);
        block[2 * 999 + 1] = 0.0f;
        watch.afterRender(block.data(), 1000);
        QCOMPARE(watch.framesSinceAudible(), 1000LL);

        if (at >= 0) {
            block[2 * at] = left;
            block[2 * at + 1] = right;
        }
        watch.afterRender(block.data(), 64);
        QCOMPARE(watch.framesSinceAudible(), since);
    }

    // A new note may drop what is queued only when all of it is out of
    // hearing: twice the buffer asked for, on both sides of it.
    void replaceQueued_data()
    {
        QTest::addColumn<long long>("quietFrames");
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("replace");
        QTest::newRow("just heard") << 0LL << 256 << false;
        QTest::newRow("one frame short of twice the buffer") << 511LL << 256 << false;
        QTest::newRow("twice the buffer") << 512LL << 256 << true;
        QTest::newRow("a grown buffer needs longer quiet") << 512LL << 1200 << false;
        QTest::newRow("quiet for twice the grown buffer") << 2400LL << 1200 << true;
        QTest::newRow("long silence") << 48000LL << 1200 << true;
    }
    void replaceQueued()
    {
        QFETCH(long long, quietFrames);
        QFETCH(int, target);
        QFETCH(bool, replace);
        QCOMPARE(MayReplaceQueued(quietFrames, target), replace);
    }

    // A note over a queue still heard: what stays ahead of it is the sink's
    // latency and the margin; the rest is rewritten once it is more than a
    // crossfade long. A queue that ran dry, or a sink that gave no latency,
    // changes nothing but the part kept.
    void queueRewrite_data()
    {
        QTest::addColumn<long long>("queued");
        QTest::addColumn<int>("sink");
        QTest::addColumn<int>("keep");
        QTest::addColumn<int>("replace");
        const int m = kRewriteMarginFrames, f = kRewriteFadeFrames;
        QTest::newRow("a full 14-ms buffer: most of it rewritten") << 560LL << 90 << 90 + m << 560 - 90 - m;
        QTest::newRow("exactly a crossfade past the part kept") << (90LL + m + f) << 90 << 90 + m << f;
        QTest::newRow("a frame short of it: behind the queue") << (90LL + m + f - 1) << 90 << 0 << 0;
        QTest::newRow("no sink latency known: the margin alone") << (0LL + m + f) << -1 << m << f;
        QTest::newRow("no sink latency known, a frame short") << (0LL + m + f - 1) << -1 << 0 << 0;
        QTest::newRow("a sink slower than what is queued") << 1100LL << 1100 << 0 << 0;
        QTest::newRow("the queue ran dry") << -300LL << 90 << 0 << 0;
    }
    void queueRewrite()
    {
        QFETCH(long long, queued);
        QFETCH(int, sink);
        QFETCH(int, keep);
        QFETCH(int, replace);
        const QueueRewrite r = RewriteFor(queued, sink);
        QCOMPARE(r.keepFrames, keep);
        QCOMPARE(r.replaceFrames, replace);
        QCOMPARE(r.fadeFrames, replace > 0 ? kRewriteFadeFrames : 0);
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

    // After a quiet stretch the buffer comes one step down, never below
    // where it started; a moment less than the stretch changes nothing.
    void bufferShrink_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<long long>("quietFrames");
        QTest::addColumn<int>("next");
        const BufferSteps s;
        const long long q = s.quietFramesPerStepDown;
        QTest::newRow("one step up, a frame short of the stretch: stays")
            << s.startFrames + s.stepFrames << q - 1 << s.startFrames + s.stepFrames;
        QTest::newRow("one step up, the stretch played: back to the start")
            << s.startFrames + s.stepFrames << q << s.startFrames;
        QTest::newRow("at the ceiling, the stretch played: one step down")
            << s.ceilingFrames << q << s.ceilingFrames - s.stepFrames;
        QTest::newRow("at the ceiling, far longer than the stretch: still one step")
            << s.ceilingFrames << 50 * q << s.ceilingFrames - s.stepFrames;
        QTest::newRow("less than a step above the start stops at it") << s.startFrames + 1 << q << s.startFrames;
        QTest::newRow("at the start it stays") << s.startFrames << 50 * q << s.startFrames;
        QTest::newRow("below the start (a device granted less) it stays")
            << s.startFrames / 2 << q << s.startFrames / 2;
    }
    void bufferShrink()
    {
        QFETCH(int, current);
        QFETCH(long long, quietFrames);
        QFETCH(int, next);
        QCOMPARE(TargetFramesAfterQuiet(current, quietFrames, BufferSteps{}), next);
    }

    // A machine that stalled enough to drive the buffer to its ceiling: once
    // it plays quietly again the buffer is back at the start within half a
    // minute, and an underrun on the way down costs one step, not the way.
    void bufferComesBackAfterStalls()
    {
        const BufferSteps s;
        int frames = s.ceilingFrames, stretches = 0;
        while (frames > s.startFrames && stretches < 100) {
            frames = TargetFramesAfterQuiet(frames, s.quietFramesPerStepDown, s);
            ++stretches;
            if (stretches == 3)
                frames = TargetFramesAfterUnderrun(frames, s);
        }
        QCOMPARE(frames, s.startFrames);
        QVERIFY2(double(stretches) * s.quietFramesPerStepDown / kOutputRate <= 30.0,
                 qPrintable(QString::number(stretches)));
    }

    // The numbers the program lives by: it starts large enough that a
    // request's worth less (two fifths) still holds the machine stalling for
    // a moment (a busy virtual machine wakes a real-time thread up to 14 ms
    // late now and then) and never grows past about 40 ms. A click need not
    // wait behind the start: a note rewrites the queue.
    void bufferBounds()
    {
        const BufferSteps s;
        QVERIFY(FramesToMs(s.startFrames) * 3 / 5 >= 13.0);
        QVERIFY(std::abs(FramesToMs(s.ceilingFrames) - 40.0) < 1.0);
        int frames = s.startFrames, underruns = 0;
        while (frames < s.ceilingFrames && underruns < 100) {
            frames = TargetFramesAfterUnderrun(frames, s);
            ++underruns;
        }
        QCOMPARE(frames, s.ceilingFrames);
        QVERIFY2(underruns <= 8, qPrintable(QString::number(underruns)));
    }

    // The clicking buffer only once the clicks have sounded alone for its
    // while, and never smaller than what the steps reached.
    void bufferWhileClicking_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("onlyClicks");
        QTest::addColumn<long long>("alone");
        QTest::addColumn<int>("frames");
        const ClickingBuffer c;
        const int start = BufferSteps{}.startFrames;
        QTest::newRow("something else sounds") << start << false << c.framesAlone << start;
        QTest::newRow("clicks alone a frame short of the while") << start << true << c.framesAlone - 1 << start;
        QTest::newRow("clicks alone for the while") << start << true << c.framesAlone << c.frames;
        QTest::newRow("steps larger than the clicking buffer")
            << c.frames + 128 << true << c.framesAlone << c.frames + 128;
    }
    void bufferWhileClicking()
    {
        QFETCH(int, steps);
        QFETCH(bool, onlyClicks);
        QFETCH(long long, alone);
        QFETCH(int, frames);
        QCOMPARE(StreamFramesFor(steps, onlyClicks, alone, ClickingBuffer{}), frames);
    }

    // The sink keeps a tenth of the steps' buffer whatever is asked for, so
    // the server's (tlength - 2 minreq) / 2 stays what a key waits for.
    void bufferRequest_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("sink");
        QTest::newRow("the start: two fifths") << 1056 << 1056 << 423 << 105;
        QTest::newRow("the ceiling of the steps") << 1920 << 1920 << 768 << 192;
        QTest::newRow("clicking over the start") << 5760 << 1056 << 2775 << 105;
        QTest::newRow("steps above what is asked count as it") << 1056 << 1920 << 423 << 105;
    }
    void bufferRequest()
    {
        QFETCH(int, frames);
        QFETCH(int, steps);
        QFETCH(int, request);
        QFETCH(int, sink);
        const BufferRequest r = RequestFor(frames, steps);
        QCOMPARE(r.targetFrames, frames);
        QCOMPARE(r.requestFrames, request);
        QCOMPARE((r.targetFrames - 2 * r.requestFrames) / 2, sink);
    }

    // With the clicking buffer a click is rendered only once it lies within
    // the steps' buffer of the listener; the queue stops short of it until then.
    void holdForClick_data()
    {
        QTest::addColumn<bool>("clicking");
        QTest::addColumn<long long>("toClick"); // -1: no click to come
        QTest::addColumn<long long>("queued");
        QTest::addColumn<long long>("render");
        QTest::addColumn<long long>("wakeIn");
        const int step = BufferSteps{}.startFrames;
        QTest::newRow("the steps' buffer: clicks as they come") << false << 0LL << 5000LL << -1LL << 0LL;
        QTest::newRow("no click to come") << true << -1LL << 5000LL << -1LL << 0LL;
        QTest::newRow("a click near enough: rendered through") << true << 56LL << (long long)step - 56 << -1LL << 0LL;
        QTest::newRow("a frame too far: rendered up to it") << true << 57LL << (long long)step - 56 << 57LL << 0LL;
        QTest::newRow("the click next and far: wait until it is near") << true << 0LL << 4000LL << 0LL << 4000LL - step;
        QTest::newRow("the click next, just within reach") << true << 0LL << (long long)step << -1LL << 0LL;
    }
    void holdForClick()
    {
        QFETCH(bool, clicking);
        QFETCH(long long, toClick);
        QFETCH(long long, queued);
        QFETCH(long long, render);
        QFETCH(long long, wakeIn);
        const ClickHold h = HoldForClick(clicking, toClick < 0 ? std::nullopt : std::optional<long long>(toClick),
                                         queued, BufferSteps{}.startFrames);
        QCOMPARE(h.renderFrames, render);
        QCOMPARE(h.wakeInFrames, wakeIn);
    }
};

QTEST_APPLESS_MAIN(AudioPolicyTest)
#include "test_audio_policy.moc"
