// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/pulseoutput.h"

#include <pulse/pulseaudio.h>

#include <unistd.h>

#include <algorithm>

namespace
{

constexpr std::size_t kFrameBytes = 2 * sizeof(float);
// How often a waiting connect() looks at its time limit and at abort().
constexpr pa_usec_t kWaitTickUs = 20000;
// A timing answer older than this is not trusted for a rewrite: it is asked
// again every tenth of a second while the stream plays.
constexpr pa_usec_t kTimingTrustedUs = 250000;

pa_buffer_attr bufferFor(const BufferRequest &request)
{
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(request.targetFrames * kFrameBytes);
    attr.prebuf = 0;
    attr.minreq = std::uint32_t(request.requestFrames * kFrameBytes);
    attr.fragsize = std::uint32_t(-1);
    return attr;
}

void forget(pa_operation *op)
{
    if (op)
        pa_operation_unref(op);
}

struct WaitTick {
    pa_threaded_mainloop *loop;
    pa_context *context;
};

void onTick(pa_mainloop_api *, pa_time_event *e, const struct timeval *, void *userdata)
{
    auto *tick = static_cast<WaitTick *>(userdata);
    pa_threaded_mainloop_signal(tick->loop, 0);
    pa_context_rttime_restart(tick->context, e, pa_rtclock_now() + kWaitTickUs);
}

} // namespace

PulseOutput::PulseOutput(AudioSource &source, BufferSteps steps, double tailSeconds, ClickingBuffer clicking)
    : source_(source), steps_(steps), clicking_(clicking), idle_(tailSeconds)
{
    figures_.driver = QStringLiteral("pulseaudio");
    figures_.targetFrames = steps_.startFrames;
    figures_.corked = true;
    figures_.realtime = QStringLiteral("normal");
    targetNow_ = steps_.startFrames;
    stepFrames_ = steps_.startFrames;
    coverNow_ = steps_.startFrames;
    framesSinceAudible_ = quiet_.framesSinceAudible();
}

PulseOutput::~PulseOutput()
{
    teardown();
}

void PulseOutput::onContextState(pa_context *c, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    const pa_context_state_t state = pa_context_get_state(c);
    if (state == PA_CONTEXT_READY)
        out->renderThread_ = gettid();
    if (!PA_CONTEXT_IS_GOOD(state)) {
        std::lock_guard lock(out->figuresMutex_);
        out->figures_.failed = true;
    }
    pa_threaded_mainloop_signal(out->loop_, 0);
}

void PulseOutput::onStreamState(pa_stream *s, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) {
        std::lock_guard lock(out->figuresMutex_);
        out->figures_.failed = true;
    }
    pa_threaded_mainloop_signal(out->loop_, 0);
}

bool PulseOutput::contextSettled() const
{
    return pa_context_get_state(context_) == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
}

bool PulseOutput::streamSettled() const
{
    return pa_stream_get_state(stream_) == PA_STREAM_READY || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
}

// With the loop's lock held: waits until `done`, the time limit or abort().
bool PulseOutput::waitUntil(bool (PulseOutput::*done)() const, std::chrono::steady_clock::time_point end)
{
    while (!(this->*done)()) {
        if (aborted_ || std::chrono::steady_clock::now() >= end)
            return false;
        pa_threaded_mainloop_wait(loop_);
    }
    return true;
}

bool PulseOutput::connect(const QString &server, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    loop_ = pa_threaded_mainloop_new();
    if (!loop_)
        return false;
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(loop_);
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "QuorVane");
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    context_ = pa_context_new_with_proplist(api, "QuorVane", props);
    pa_proplist_free(props);
    if (!context_)
        return false;
    pa_context_set_state_callback(context_, &PulseOutput::onContextState, this);
    if (pa_threaded_mainloop_start(loop_) < 0)
        return false;

    pa_threaded_mainloop_lock(loop_);
    WaitTick tick{loop_, context_};
    pa_time_event *ticking = pa_context_rttime_new(context_, pa_rtclock_now() + kWaitTickUs, &onTick, &tick);

    const QByteArray address = server.toUtf8();
    // A desktop program does not start a sound server of its own.
    bool ok = pa_context_connect(context_, server.isEmpty() ? nullptr : address.constData(), PA_CONTEXT_NOAUTOSPAWN,
                                 nullptr) >= 0 &&
              waitUntil(&PulseOutput::contextSettled, end) && pa_context_get_state(context_) == PA_CONTEXT_READY;
    if (ok) {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kOutputRate, 2};
        stream_ = pa_stream_new(context_, "QuorVane", &format, nullptr);
        ok = stream_ != nullptr;
    }
    if (ok) {
        pa_stream_set_state_callback(stream_, &PulseOutput::onStreamState, this);
        pa_stream_set_write_callback(stream_, &PulseOutput::onWrite, this);
        pa_stream_set_underflow_callback(stream_, &PulseOutput::onUnderflow, this);
        const pa_buffer_attr attr = bufferFor(RequestFor(steps_.startFrames, steps_.startFrames));
        // Asleep from the start: the first note wakes it.
        const auto flags =
            pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING);
        ok = pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) >= 0 &&
             waitUntil(&PulseOutput::streamSettled, end) && pa_stream_get_state(stream_) == PA_STREAM_READY;
    }
    if (ok) {
        std::lock_guard lock(figuresMutex_);
        if (const pa_buffer_attr *granted = pa_stream_get_buffer_attr(stream_))
            figures_.grantedFrames = int(granted->tlength / kFrameBytes);
    }
    if (ticking)
        api->time_free(ticking);
    pa_threaded_mainloop_unlock(loop_);
    if (!ok)
        teardown();
    return ok;
}

void PulseOutput::abort()
{
    aborted_ = true;
}

void PulseOutput::setRealtime(const QString &how)
{
    std::lock_guard lock(figuresMutex_);
    figures_.realtime = how;
}

// Renders `bytes` worth of frames straight into the server's memory, then
// lets the idle rule decide whether the stream may sleep. With `replace`, the
// frames take the place of everything still queued, from the next one the
// server plays: in one write, so the stream never runs empty in between.
void PulseOutput::fill(std::size_t bytes, bool replace)
{
    if (replace)
        framesSinceCoverSet_ = 0; // the server holds what is written now, up to the cover
    StreamState state = StreamState::Playing;
    while (bytes >= kFrameBytes) {
        void *data = nullptr;
        std::size_t n = bytes;
        if (pa_stream_begin_write(stream_, &data, &n) < 0 || !data || n < kFrameBytes)
            return;
        int frames = int(n / kFrameBytes);
        if (const ClickHold hold = holdForClick(); hold.renderFrames == 0) {
            pa_stream_cancel_write(stream_);
            wakeIn(hold.wakeInFrames);
            return;
        } else if (hold.renderFrames > 0 && hold.renderFrames < frames) {
            frames = int(hold.renderFrames);
        }
        keepTimingFresh(frames);
        if (source_.keepsTime())
            tellDelay();
        source_.render(static_cast<float *>(data), frames);
        remember(static_cast<const float *>(data), frames);
        quiet_.afterRender(static_cast<const float *>(data), frames);
        framesSinceAudible_ = quiet_.framesSinceAudible();
        pa_stream_write(stream_, data, std::size_t(frames) * kFrameBytes, nullptr, 0,
                        replace ? PA_SEEK_RELATIVE_ON_READ : PA_SEEK_RELATIVE);
        replace = false;
        bytes -= std::min(bytes, std::size_t(frames) * kFrameBytes);
        state = idle_.afterRender(frames, source_.activeVoices());
        framesWithoutUnderrun_ += frames;
        framesSinceCoverSet_ += frames;
        framesOnlyClicks_ = source_.onlyClicks() ? framesOnlyClicks_ + frames : 0;
        if (framesSinceCoverSet_ >= coverNow_)
            coverNow_ = targetNow_.load(); // what a larger buffer held has played
        if (const int smaller = TargetFramesAfterQuiet(stepFrames_, framesWithoutUnderrun_, steps_);
            smaller != stepFrames_) {
            framesWithoutUnderrun_ = 0;
            {
                std::lock_guard lock(figuresMutex_);
                ++figures_.stepsDown;
            }
            stepFrames_ = smaller;
        }
        askForBuffer();
    }
    if (state != StreamState::Corked)
        return;
    // A note started on the window's thread just now either sees the stream
    // asleep and wakes it (wake() waits for this lock), or is seen here.
    corkedNow_ = true;
    if (source_.activeVoices() > 0) {
        corkedNow_ = false;
        idle_.restart();
        return;
    }
    forget(pa_stream_cork(stream_, 1, nullptr, nullptr));
    std::lock_guard lock(figuresMutex_);
    figures_.corked = true;
    ++figures_.corks;
}

// Under the loop's lock: how far the fill may render before the next click.
ClickHold PulseOutput::holdForClick()
{
    if (!source_.keepsTime() || targetNow_ <= stepFrames_)
        return {};
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &latency, &negative) != 0)
        return {}; // no timing answer yet: rendered as asked
    const long long queued = negative ? 0 : (long long)(latency * kOutputRate / 1000000);
    return HoldForClick(true, source_.framesToNextClick(), queued, stepFrames_);
}

// Fills again once `frames` more have played, whether or not the server asks.
void PulseOutput::wakeIn(long long frames)
{
    const pa_usec_t at = pa_rtclock_now() + pa_usec_t(std::max(0LL, frames)) * 1000000 / kOutputRate;
    if (clickTimer_) {
        pa_context_rttime_restart(context_, clickTimer_, at);
        return;
    }
    clickTimer_ = pa_context_rttime_new(
        context_, at,
        [](pa_mainloop_api *api, pa_time_event *e, const struct timeval *, void *self) {
            auto *out = static_cast<PulseOutput *>(self);
            api->time_restart(e, nullptr); // once
            if (!out->corkedNow_ && out->stream_ && pa_stream_get_state(out->stream_) == PA_STREAM_READY)
                if (const std::size_t writable = pa_stream_writable_size(out->stream_); writable != std::size_t(-1))
                    out->fill(writable);
        },
        this);
}

// The timing answer is asked again every tenth of a second while the stream
// plays: what tellDelay() and a rewrite estimate from.
void PulseOutput::keepTimingFresh(int frames)
{
    framesSinceTiming_ += frames;
    if (framesSinceTiming_ >= kOutputRate / 10) {
        framesSinceTiming_ = 0;
        forget(pa_stream_update_timing_info(stream_, &PulseOutput::onTiming, this));
    }
}

// The delay before a frame written now is heard: what the server still holds
// ahead of it and the sink's own latency, interpolated from the last timing
// answer.
void PulseOutput::tellDelay()
{
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &latency, &negative) == 0)
        source_.heardIn(negative ? 0 : std::int64_t(latency));
    else // no timing answer yet: a full buffer is the best guess
        source_.heardIn(std::int64_t(targetNow_.load()) * 1000000 / kOutputRate);
}

void PulseOutput::remember(const float *stereo, int frames)
{
    for (int i = std::max(0, frames - kHistoryFrames); i < frames; ++i) {
        const std::size_t at = std::size_t(2 * ((historyEnd_ + i) % kHistoryFrames));
        history_[at] = stereo[2 * i];
        history_[at + 1] = stereo[2 * i + 1];
    }
    historyEnd_ += frames;
}

// Under the loop's lock, while the stream plays: rewrites the queue past the
// part the server may already have taken, the new note from there on. False
// when the timing answer is not good enough or too little is queued.
bool PulseOutput::rewriteQueue()
{
    const pa_timing_info *timing = pa_stream_get_timing_info(stream_);
    if (!timing || !timing->playing || timing->write_index_corrupt || timing->read_index_corrupt)
        return false;
    const pa_usec_t age = pa_timeval_age(&timing->timestamp);
    if (age > kTimingTrustedUs)
        return false;
    const long long queued = (timing->write_index - timing->read_index) / std::int64_t(kFrameBytes) -
                             std::int64_t(age) * kOutputRate / 1000000;
    QueueRewrite plan = RewriteFor(queued, int(timing->sink_usec * kOutputRate / 1000000));
    if (plan.replaceFrames == 0 || plan.replaceFrames > kHistoryFrames || plan.replaceFrames > historyEnd_)
        return false;
    void *data = nullptr;
    std::size_t n = std::size_t(plan.replaceFrames) * kFrameBytes;
    if (pa_stream_begin_write(stream_, &data, &n) < 0 || !data || n < std::size_t(plan.replaceFrames) * kFrameBytes) {
        if (data)
            pa_stream_cancel_write(stream_);
        return false;
    }
    // The clicks to come move later by what is given back, to keep their time.
    plan.replaceFrames = source_.giveBack(plan.replaceFrames, plan.fadeFrames);
    if (plan.replaceFrames == 0) {
        pa_stream_cancel_write(stream_);
        return false;
    }
    const std::size_t bytes = std::size_t(plan.replaceFrames) * kFrameBytes;
    auto *out = static_cast<float *>(data);
    source_.render(out, plan.replaceFrames);
    const long long from = historyEnd_ - plan.replaceFrames;
    for (int i = 0; i < plan.fadeFrames; ++i) {
        const float in = float(i + 1) / float(plan.fadeFrames + 1);
        const float *old = &history_[std::size_t(2 * ((from + i) % kHistoryFrames))];
        out[2 * i] = old[0] * (1 - in) + out[2 * i] * in;
        out[2 * i + 1] = old[1] * (1 - in) + out[2 * i + 1] * in;
    }
    historyEnd_ = from;
    remember(out, plan.replaceFrames);
    quiet_.afterRender(out, plan.replaceFrames);
    framesSinceAudible_ = quiet_.framesSinceAudible();
    idle_.restart();
    pa_stream_write(stream_, data, bytes, nullptr, -std::int64_t(bytes), PA_SEEK_RELATIVE);
    return true;
}

void PulseOutput::onWrite(pa_stream *, size_t bytes, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    if (!out->corkedNow_)
        out->fill(bytes);
}

void PulseOutput::onUnderflow(pa_stream *, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    {
        std::lock_guard lock(out->figuresMutex_);
        ++out->figures_.underruns;
    }
    out->framesWithoutUnderrun_ = 0;
    out->stepFrames_ = TargetFramesAfterUnderrun(out->stepFrames_, out->steps_);
    out->askForBuffer();
}

// The buffer the steps and the clicks call for, asked for if it is new.
// Under the loop's lock.
void PulseOutput::askForBuffer()
{
    setTarget(StreamFramesFor(stepFrames_, framesOnlyClicks_ > 0, framesOnlyClicks_, clicking_));
}

// Asks the server for a buffer of `frames`; it answers with what it grants.
// Under the loop's lock.
void PulseOutput::setTarget(int frames)
{
    {
        std::lock_guard lock(figuresMutex_);
        if (frames == figures_.targetFrames)
            return;
        figures_.targetFrames = frames;
    }
    if (frames > coverNow_ || framesSinceCoverSet_ >= coverNow_)
        coverNow_ = frames;
    else
        framesSinceCoverSet_ = 0; // smaller: what the larger buffer queued plays out first
    targetNow_ = frames;
    const pa_buffer_attr attr = bufferFor(RequestFor(frames, stepFrames_));
    forget(pa_stream_set_buffer_attr(
        stream_, &attr,
        [](pa_stream *s, int success, void *self) {
            auto *out = static_cast<PulseOutput *>(self);
            const pa_buffer_attr *granted = pa_stream_get_buffer_attr(s);
            if (success && granted) {
                std::lock_guard lock(out->figuresMutex_);
                out->figures_.grantedFrames = int(granted->tlength / kFrameBytes);
            }
        },
        this));
}

void PulseOutput::onTiming(pa_stream *s, int success, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    pa_usec_t latency = 0;
    int negative = 0;
    if (success && pa_stream_get_latency(s, &latency, &negative) == 0 && !negative) {
        std::lock_guard lock(out->figuresMutex_);
        out->figures_.latencyMs = double(latency) / 1000.0;
    }
}

void PulseOutput::wake()
{
    if (!loop_)
        return;
    pa_threaded_mainloop_lock(loop_);
    const bool asleep = corkedNow_;
    const bool keepsTime = source_.keepsTime();
    // Looked at again under the lock: the render thread may have started the
    // note in the meantime, and then it is queued already.
    const bool replace = asleep || (!keepsTime && MayReplaceQueued(quiet_.framesSinceAudible(), coverNow_));
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY && replace) {
        // What is queued has faded out of hearing (or is the tail's end left
        // when the stream slept): the new note takes its place and is the
        // next thing the server plays. The server never holds more than the
        // buffer asked for, so a full buffer covers all of it.
        idle_.restart();
        corkedNow_ = false;
        {
            std::lock_guard lock(figuresMutex_);
            if (asleep)
                figures_.corked = false;
            else
                ++figures_.replaced;
        }
        fill(std::size_t(coverNow_.load()) * kFrameBytes, true);
        if (asleep)
            forget(pa_stream_cork(stream_, 0, nullptr, nullptr));
        forget(pa_stream_update_timing_info(stream_, &PulseOutput::onTiming, this));
    } else if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY && !asleep && rewriteQueue()) {
        // Over a sound still heard, or while clicks keep time: the queue is
        // rewritten past what the server may have taken, the clicks to come
        // moved to keep their time (a faded queue is not dropped whole then,
        // as that would move them by an amount not known).
        std::lock_guard lock(figuresMutex_);
        ++figures_.rewritten;
    }
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) {
        // A key: the clicks no longer sound alone, and the buffer of the
        // steps comes back (what the larger one queued plays out first).
        framesOnlyClicks_ = 0;
        askForBuffer();
    }
    pa_threaded_mainloop_unlock(loop_);
}

OutputFigures PulseOutput::figures() const
{
    std::lock_guard lock(figuresMutex_);
    return figures_;
}

void PulseOutput::teardown()
{
    if (!loop_)
        return;
    // The event thread ends first; after it nothing calls back into this object.
    pa_threaded_mainloop_stop(loop_);
    if (clickTimer_) {
        pa_threaded_mainloop_get_api(loop_)->time_free(clickTimer_);
        clickTimer_ = nullptr;
    }
    if (stream_) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}
