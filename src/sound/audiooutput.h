// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own audio output for the embedded synthesizer: a stream that
// pulls rendered samples from an AudioSource, sleeps while nothing sounds and
// grows its buffer when it comes up short. PulseOutput (the sound server,
// PipeWire's included) and AlsaOutput (the fallback) stand behind it. The
// rules that decide when a stream sleeps and how its buffer grows are pure
// functions here, so they can be read and tested as tables.

#include <QString>

#include <cmath>
#include <cstdint>
#include <optional>

// What the output plays: the synthesizer.
class AudioSource
{
  public:
    virtual ~AudioSource() = default;
    // Renders `frames` interleaved stereo float frames into `stereo`.
    virtual void render(float *stereo, int frames) = 0;
    // Voices still sounding (a note's release included, the reverb not).
    virtual int activeVoices() = 0;
    // Whether something placed at exact frames (the metronome's clicks) is
    // to come: the stream then never drops queued sound for a new note, and
    // tells heardIn() before each block how far the listener is behind.
    virtual bool keepsTime() { return false; }
    // Microseconds from now until the block rendered next reaches the listener.
    virtual void heardIn(std::int64_t us) { (void)us; }
    // Whether the clicks placed in time are all that sounds or is about to:
    // no other voice, nothing waiting to start.
    virtual bool onlyClicks() { return false; }
    // The last `frames` rendered will not be heard: a rewrite of the queue
    // renders in their place. What is placed in time moves as many frames
    // later, so it keeps its time. Returns how many of them go: all, or fewer
    // to keep a grid; 0, and nothing moves, when that would be fewer than
    // `atLeast` or something placed in time lies among them.
    virtual int giveBack(int frames, int atLeast) { return keepsTime() || frames < atLeast ? 0 : frames; }
    // Frames from the next one rendered to the next click placed in time;
    // none when no click is to come.
    virtual std::optional<long long> framesToNextClick() { return std::nullopt; }
};

// What a running output has done so far, for the benchmark and the tests.
struct OutputFigures {
    QString driver;        // "pulseaudio" or "alsa"
    int targetFrames = 0;  // the buffer the stream asks for now
    int grantedFrames = 0; // what the server or device granted for it
    double latencyMs = 0;  // the server's own figure: buffer plus sink, when last asked
    int underruns = 0;     // times the stream ran dry
    int stepsDown = 0;     // times the buffer came a step down after a quiet stretch
    int corks = 0;         // times it went to sleep
    int replaced = 0;      // times a note took the place of a faded queue
    int rewritten = 0;     // times a note rewrote an audible queue past its first frames
    bool corked = false;   // asleep now
    bool failed = false;   // the server went away or the device failed
    QString realtime;      // how the render thread runs: "direct", "RealtimeKit" or "normal"
};

class AudioOutput
{
  public:
    virtual ~AudioOutput() = default;
    // A note has been started: the stream plays again at once if it slept.
    // Called on the window's thread.
    virtual void wake() = 0;
    virtual OutputFigures figures() const = 0;
};

constexpr int kOutputRate = 48000;

enum class StreamState { Playing, Corked };

// The stream sleeps once no voice has sounded for the reverberation's tail;
// until then the tail still has to reach the listener.
StreamState StreamStateFor(int activeVoices, double secondsSinceLastVoice, double tailSeconds);

// Counts the time rendered since a voice last sounded and says after each
// block whether the stream should go to sleep.
class IdleWatch
{
  public:
    explicit IdleWatch(double tailSeconds) : tailSeconds_(tailSeconds) {}
    StreamState afterRender(int frames, int activeVoices)
    {
        framesSinceVoice_ = activeVoices > 0 ? 0 : framesSinceVoice_ + frames;
        return StreamStateFor(activeVoices, double(framesSinceVoice_) / kOutputRate, tailSeconds_);
    }
    // The stream wakes with a new note: its tail starts again.
    void restart() { framesSinceVoice_ = 0; }

  private:
    double tailSeconds_;
    long long framesSinceVoice_ = 0;
};

// A stream that plays keeps a buffer's worth of rendered sound queued ahead of
// the listener, and a note struck now is rendered behind it. Once that queued
// sound is out of hearing (a finished note's last release, the room's faded
// tail), a new note may take its place and sound at once: what is dropped
// cannot be heard, and the jump it leaves lies under the new note's attack.
constexpr float kInaudiblePeak = 0.001f; // -60 dBFS

// Counts the frames rendered since the last one anybody could hear.
class QuietWatch
{
  public:
    void afterRender(const float *stereo, int frames)
    {
        for (int i = frames - 1; i >= 0; --i)
            if (std::fabs(stereo[2 * i]) >= kInaudiblePeak || std::fabs(stereo[2 * i + 1]) >= kInaudiblePeak) {
                framesSinceAudible_ = frames - 1 - i;
                return;
            }
        framesSinceAudible_ += frames;
    }
    long long framesSinceAudible() const { return framesSinceAudible_; }

  private:
    long long framesSinceAudible_ = 1LL << 40; // nothing rendered yet: long quiet
};

// Whether everything that can still be queued ahead of the listener is out of
// hearing. The server holds at most the buffer asked for (it grants less, and
// the device's part is within it); twice that leaves room for a fill that ran
// ahead of a request.
inline bool MayReplaceQueued(long long framesSinceAudible, int targetFrames)
{
    return framesSinceAudible >= 2LL * targetFrames;
}

// A note struck while something audible is queued need not wait behind all
// of it: the queue is rewritten from a little way past where the server
// reads, with the new note from there on, crossfaded out of what was queued
// so the held sound does not jump. The server's read position is an estimate
// that the sink may lead by up to its own latency (it takes its blocks ahead
// of time), so that much and a margin stay as queued. What a rewrite
// replaces, from the frames the server is estimated to hold; nothing when
// too little is queued past the part kept for it to be worth it.
struct QueueRewrite {
    int keepFrames = 0;    // left as queued, ahead of the rewrite
    int replaceFrames = 0; // rewritten from there on; 0: no rewrite
    int fadeFrames = 0;    // of those, the first crossfaded from the queued sound
};
constexpr int kRewriteMarginFrames = 72; // 1.5 ms: the estimate's error and the write's way to the server
constexpr int kRewriteFadeFrames = 96;   // 2 ms: short enough to lie under the new note's attack
QueueRewrite RewriteFor(long long queuedFrames, int sinkLatencyFrames);

// FluidSynth's room at its default size has faded below -100 dBFS about a
// second after the last voice; a little more is kept for safety.
constexpr double kReverbTailSeconds = 1.5;

// The output buffer: large enough from the start to hold a moment the
// machine stalls (a busy virtual machine wakes a real-time thread 6-14 ms
// late now and then; at 4 ms every held note had gaps, at 14 ms one in ten),
// since a note struck while the stream plays no longer waits behind it
// (RewriteFor). What a stall may take is the buffer less one request, half
// of it here. One step larger after each underrun, up to a ceiling of 40 ms;
// and one step smaller again after each stretch of two seconds played
// without one, back down to where it started.
struct BufferSteps {
    int startFrames = 1056;   // 22 ms, of which the sink takes a tenth: a note after silence is heard in 4 ms
    int stepFrames = 128;     // 2.7 ms
    int ceilingFrames = 1920; // 40 ms
    int quietFramesPerStepDown = 2 * kOutputRate;
};

// While the metronome clicks and nothing else sounds, a 跟拍模式 line
// between two keys, the stream asks for a buffer of 120 ms: the server then
// wakes it about 17 times a second rather than 110 (the CPU of the program
// and of the server fall with it), and a key struck meanwhile still sounds at
// once, as it rewrites the queue. Clicks alone for half a second first, so
// a passage played key after key keeps the small buffer.
struct ClickingBuffer {
    int frames = 5760;                       // 120 ms; a rewrite of all of it fits one block of the server's
    long long framesAlone = kOutputRate / 2; // clicks alone this long before the buffer grows
};
// The buffer the stream asks for: the clicking one while only clicks have
// sounded for its while, else what the steps say.
int StreamFramesFor(int stepFrames, bool onlyClicks, long long framesOnlyClicks, const ClickingBuffer &clicking);

// While the clicking buffer is asked for, a click is rendered only once it
// is within the steps' buffer of the listener: until then the queue stops
// short of it, so a key struck before the click finds none queued and
// rewrites all of the queue (a click already rendered would have sounded in
// the synthesizer's room, and a rewrite cannot take that back). What a fill
// may render now, given the frames to the next click and the frames queued
// ahead of the listener.
struct ClickHold {
    long long renderFrames = -1; // at most this many now; -1: as many as asked
    long long wakeInFrames = 0;  // with none to render: fill again once this many have played
};
ClickHold HoldForClick(bool clickingBuffer, std::optional<long long> framesToClick, long long queuedFrames,
                       int stepFrames);

// How the server is asked for a buffer of `frames` while the steps say
// `stepFrames`: the sink, which a rewrite cannot reach, gets a tenth of the
// steps' buffer (2.2 ms of the 22 ms at start, what a note after silence
// waits for) however large the whole is; the rest is queued, and the server
// asks for a refill each time half of that has played, so a larger buffer
// wakes the stream less often without a key waiting longer.
struct BufferRequest {
    int targetFrames = 0;  // the whole buffer (tlength)
    int requestFrames = 0; // what the server asks for at a time (minreq)
};
BufferRequest RequestFor(int frames, int stepFrames);

int TargetFramesAfterUnderrun(int currentFrames, const BufferSteps &steps);
// The buffer after `framesWithoutUnderrun` frames played since the last
// underrun or change of size: one step smaller once that reaches a quiet
// stretch, never below the start.
int TargetFramesAfterQuiet(int currentFrames, long long framesWithoutUnderrun, const BufferSteps &steps);

inline double FramesToMs(int frames)
{
    return 1000.0 * frames / kOutputRate;
}
