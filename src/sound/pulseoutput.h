// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Audio output through a PulseAudio server (PipeWire's PulseAudio service
// included), with libpulse's asynchronous API. The server asks for samples
// and the synthesizer renders them right in the stream's write callback, on
// libpulse's own thread, into the server's memory: no copy, no extra queue.
//
// The stream starts asleep (corked). A new note fills the buffer and wakes
// it; once nothing has sounded for the reverberation's tail it is corked
// again, and then neither this program nor the server does any work for it.
// The buffer asked for starts small and grows one step at each underrun.
// While it plays, a note takes the place of what is queued when all of that
// has faded out of hearing, and sounds at once, as it does on waking the
// stream; over a sound still heard it rewrites the queue from just past where
// the server reads (RewriteFor), so the buffer can hold a stalled moment of
// the machine without every note waiting behind it; while clicks are placed
// in time they move later by what was rewritten, and keep their time.
//
// Connecting never blocks the window: connect() is called from a starter
// thread and gives up after its time limit, so a server that is stopped or
// frozen costs that much and no more.

#include "sound/audiooutput.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;

class PulseOutput final : public AudioOutput
{
  public:
    PulseOutput(AudioSource &source, BufferSteps steps = {}, double tailSeconds = kReverbTailSeconds,
                ClickingBuffer clicking = {});
    ~PulseOutput() override;
    PulseOutput(const PulseOutput &) = delete;
    PulseOutput &operator=(const PulseOutput &) = delete;

    // Connects to `server` (empty: the session's default, as libpulse finds
    // it) and sets up the stream, waiting at most `limit`. Never starts a
    // server. Returns false on refusal, failure, time-out or abort().
    bool connect(const QString &server, std::chrono::milliseconds limit);
    // Makes a connect() in progress on another thread give up at once.
    void abort();
    // The thread that renders (libpulse's event thread), once connected.
    pid_t renderThread() const { return renderThread_; }
    void setRealtime(const QString &how);

    void wake() override;
    OutputFigures figures() const override;

  private:
    static void onContextState(pa_context *c, void *self);
    static void onStreamState(pa_stream *s, void *self);
    static void onWrite(pa_stream *s, size_t bytes, void *self);
    static void onUnderflow(pa_stream *s, void *self);
    static void onTiming(pa_stream *s, int success, void *self);
    bool waitUntil(bool (PulseOutput::*done)() const, std::chrono::steady_clock::time_point end);
    bool contextSettled() const;
    bool streamSettled() const;
    void fill(std::size_t bytes, bool replace = false);
    void setTarget(int frames);
    void askForBuffer();
    ClickHold holdForClick();
    void wakeIn(long long frames);
    void keepTimingFresh(int frames);
    void tellDelay();
    bool rewriteQueue();
    void remember(const float *stereo, int frames);
    void teardown();

    AudioSource &source_;
    BufferSteps steps_;
    ClickingBuffer clicking_;
    IdleWatch idle_;
    QuietWatch quiet_; // under the loop's lock
    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    pa_stream *stream_ = nullptr;
    pa_time_event *clickTimer_ = nullptr; // fills again before a click held back
    std::atomic<bool> aborted_{false};
    std::atomic<pid_t> renderThread_{0};
    std::atomic<bool> corkedNow_{true}; // written under the loop's lock
    // Copies for wake()'s look without the lock.
    std::atomic<long long> framesSinceAudible_{0};
    std::atomic<int> targetNow_{0};
    // What the server may still hold: the buffer asked for, or a larger one
    // asked for before until what was queued under it has played.
    std::atomic<int> coverNow_{0};
    int framesSinceTiming_ = 1 << 30;     // under the loop's lock
    int stepFrames_ = 0;                  // the steps' buffer; under the loop's lock
    long long framesOnlyClicks_ = 0;      // rendered with the clicks alone; under the loop's lock
    long long framesWithoutUnderrun_ = 0; // under the loop's lock
    long long framesSinceCoverSet_ = 0;   // under the loop's lock
    // The last frames written, up to the server's write position: what a
    // rewrite crossfades out of. Under the loop's lock.
    static constexpr int kHistoryFrames = 8192; // more than the clicking buffer
    std::vector<float> history_ = std::vector<float>(2 * kHistoryFrames, 0.0f);
    long long historyEnd_ = 0;

    // Read by figures() from any thread.
    mutable std::mutex figuresMutex_;
    OutputFigures figures_;
};
