// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/pulsecapture.h"

#include <pulse/error.h>
#include <pulse/pulseaudio.h>

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace
{

struct FaultText {
    int code;
    const char *text;
};

// What the learner can do about each: a server that is not there or went
// away comes back by itself (the listener tries again); a device missing is
// plugged in.
const FaultText kFaultTexts[] = {
    {PA_ERR_CONNECTIONREFUSED, "声音服务器没有运行"},
    {PA_ERR_CONNECTIONTERMINATED, "声音服务器断开了"},
    {PA_ERR_TIMEOUT, "声音服务器没有回应"},
    {PA_ERR_NOENTITY, "找不到这个录音设备"},
    {PA_ERR_KILLED, "录音设备断开了"},
    {PA_ERR_ACCESS, "没有录音的权限"},
    {PA_ERR_INVALIDSERVER, "声音服务器的地址不对"},
    {PA_ERR_AUTHKEY, "声音服务器不让连接"},
    {PA_ERR_NOTSUPPORTED, "录音设备不支持这样录音"},
    {PA_ERR_BUSY, "录音设备正被别的程序占用"},
};

} // namespace

// Codes outside the table get the general sentence with PulseAudio's own message in it, so the
// result is never empty.
QString PulseFaultText(int code)
{
    const auto *found = std::find_if(std::begin(kFaultTexts), std::end(kFaultTexts),
                                     [code](const FaultText &f) { return f.code == code; });
    if (found != std::end(kFaultTexts))
        return QString::fromUtf8(found->text);
    return QStringLiteral("声音服务器出错（%1）").arg(QString::fromUtf8(pa_strerror(code)));
}

PulseCapture::~PulseCapture()
{
    close();
}

// Also the way out of each failed open(), so it copes with any part not yet made, and calling it
// twice does no harm. The stream belongs to the context and the context runs on the loop, hence
// the order.
void PulseCapture::close()
{
    if (stream_) {
        // The callbacks go first: disconnecting changes the state, and onStreamState() would
        // record that as an error.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_moved_callback(stream_, nullptr, nullptr);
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
    if (loop_) {
        pa_mainloop_free(loop_);
        loop_ = nullptr;
    }
}

// Called with the object as `self` on the thread that runs the loop, so the members need no lock.
// Only the first error is kept, since later ones tend to be its consequences.
void PulseCapture::onContextState(pa_context *c, void *self)
{
    auto *p = static_cast<PulseCapture *>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)) && !p->errorCode_)
        p->errorCode_ = pa_context_errno(c);
}

void PulseCapture::onStreamState(pa_stream *s, void *self)
{
    auto *p = static_cast<PulseCapture *>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)) && !p->errorCode_)
        p->errorCode_ = pa_context_errno(pa_stream_get_context(s));
}

// Appends everything the server has ready to `pending_`, from whose front read() takes its
// samples.
void PulseCapture::onRead(pa_stream *s, std::size_t, void *self)
{
    auto *p = static_cast<PulseCapture *>(self);
    const void *data = nullptr;
    std::size_t bytes = 0;
    // A peek has three outcomes: data, a hole (null data with a length), or an empty buffer
    // (length 0). The last must not be dropped, so it ends the loop.
    while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
        const std::size_t n = bytes / sizeof(float);
        if (data) {
            const auto *f = static_cast<const float *>(data);
            p->pending_.insert(p->pending_.end(), f, f + n);
        } else { // a hole: nothing was recorded there
            // Silence of the same length keeps the later samples at their right place in time.
            p->pending_.insert(p->pending_.end(), n, 0.0f);
        }
        // Without the drop, the next peek would return the same fragment again.
        pa_stream_drop(s);
        p->lastSamples_ = Clock::now();
    }
}

// The server moved the stream: the device it records now is told once its
// description is known.
void PulseCapture::onMoved(pa_stream *, void *self)
{
    static_cast<PulseCapture *>(self)->lookUpDevice();
}

// Only sends the question; the answer comes in a later iterate(). `asking_` carries the name until
// then, so that `name_` and `description_` change together.
void PulseCapture::lookUpDevice()
{
    asking_ = QString::fromUtf8(pa_stream_get_device_name(stream_));
    pa_operation *op = pa_context_get_source_info_by_index(
        context_, pa_stream_get_device_index(stream_),
        [](pa_context *, const pa_source_info *info, int eol, void *data) {
            auto *p = static_cast<PulseCapture *>(data);
            if (info) {
                p->name_ = p->asking_;
                p->description_ = QString::fromUtf8(info->description);
            }
            // `eol` is also set when the query fails, and then no `info` came before it. The name
            // serves as the description, so a wait for `name_` still ends.
            if (eol && p->name_ != p->asking_) { // no description to be had
                p->name_ = p->asking_;
                p->description_ = p->asking_;
            }
        },
        this);
    // Gives up only this reference; the request itself goes on and its callback is still called.
    if (op)
        pa_operation_unref(op);
}

// Moved away from the device chosen: once a second, whether it is back.
void PulseCapture::lookForChosen()
{
    const Clock::time_point now = Clock::now();
    // An empty `chosen_` means the default device, which has nothing to go back to. `looking_`
    // keeps it to one question at a time, however slow the answer.
    if (chosen_.isEmpty() || name_ == chosen_ || looking_ || now - lastLook_ < kLookBackEvery)
        return;
    lastLook_ = now;
    looking_ = true;
    const QByteArray chosen = chosen_.toUtf8();
    // Asked by name, because a device plugged in again comes back with a new index.
    pa_operation *op = pa_context_get_source_info_by_name(
        context_, chosen.constData(),
        [](pa_context *c, const pa_source_info *info, int eol, void *data) {
            auto *p = static_cast<PulseCapture *>(data);
            // Only asks for the move. When the server has made it, onMoved() looks up the new
            // name, and once that equals `chosen_` the looking stops.
            if (info && p->stream_)
                if (pa_operation *move = pa_context_move_source_output_by_index(c, pa_stream_get_index(p->stream_),
                                                                                info->index, nullptr, nullptr))
                    pa_operation_unref(move);
            // Reached when the device is not there as well, so the next look can start.
            if (eol)
                p->looking_ = false;
        },
        this);
    if (op)
        pa_operation_unref(op);
    else
        looking_ = false;
}

// The timeout is in microseconds, so 50 ms becomes 50000. Returns as soon as something happens,
// and the callbacks above run inside the dispatch.
bool PulseCapture::iterate(int ms)
{
    return pa_mainloop_prepare(loop_, ms * 1000) >= 0 && pa_mainloop_poll(loop_) >= 0 &&
           pa_mainloop_dispatch(loop_) >= 0;
}

// The states are checked besides the code, since a connection can end without leaving an error
// number. A null `stream_` is no failure: open() waits for the context before there is one.
bool PulseCapture::failed() const
{
    return errorCode_ != 0 || !context_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) ||
           (stream_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)));
}

QString PulseCapture::failure() const
{
    return PulseFaultText(errorCode_ ? errorCode_ : PA_ERR_CONNECTIONTERMINATED);
}

bool PulseCapture::open(const QString &source, int rate, QString &error)
{
    close();
    errorCode_ = 0;
    chosen_ = source;
    loop_ = pa_mainloop_new();
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "QuorVane");
    pa_context_set_state_callback(context_, &PulseCapture::onContextState, this);
    const QByteArray server = server_.toUtf8();
    if (pa_context_connect(context_, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) <
        0) {
        // Read before close(), which frees the context that holds the error.
        error = PulseFaultText(pa_context_errno(context_));
        close();
        return false;
    }
    // One deadline for all the waits below together, not one for each.
    const Clock::time_point until = Clock::now() + kOpenLimit;
    const auto waitFor = [&](auto ready) {
        // The condition is tested before the failure and the time limit, so what is already there
        // counts even at the last moment. Each way out with false has filled `error`.
        while (!ready()) {
            if (failed()) {
                error = failure();
                return false;
            }
            if (Clock::now() >= until) {
                error = PulseFaultText(PA_ERR_TIMEOUT);
                return false;
            }
            if (!iterate(10)) {
                error = failure();
                return false;
            }
        }
        return true;
    };
    // A stream can be connected only on a context that is ready.
    if (!waitFor([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; })) {
        close();
        return false;
    }
    // One channel of 32-bit floats, which onRead() relies on when it divides the bytes by the size
    // of a float.
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, uint32_t(rate), 1};
    stream_ = pa_stream_new(context_, "麦克风", &format, nullptr);
    pa_stream_set_state_callback(stream_, &PulseCapture::onStreamState, this);
    pa_stream_set_read_callback(stream_, &PulseCapture::onRead, this);
    pa_stream_set_moved_callback(stream_, &PulseCapture::onMoved, this);
    pa_buffer_attr attr{};
    // The largest value leaves the buffer's limit to the server.
    attr.maxlength = uint32_t(-1);
    // At 48000 Hz this is 480 samples of 4 bytes, 1920 bytes; at 44100 Hz 441 samples, 1764 bytes.
    attr.fragsize = uint32_t(rate / 100 * sizeof(float)); // 10 ms
    const QByteArray device = source.toUtf8();
    if (pa_stream_connect_record(stream_, device.isEmpty() ? nullptr : device.constData(), &attr,
                                 PA_STREAM_ADJUST_LATENCY) < 0 ||
        !waitFor([this] { return pa_stream_get_state(stream_) == PA_STREAM_READY; })) {
        if (error.isEmpty())
            error = failure();
        close();
        return false;
    }
    lookUpDevice();
    if (!waitFor([this] { return !name_.isEmpty(); })) {
        close();
        return false;
    }
    // What was recorded while opening is thrown away, so the first read() starts with present
    // sound, and the silence clock starts from here too.
    pending_.clear();
    asked_ = false;
    lastSamples_ = Clock::now();
    lastLook_ = Clock::now();
    return true;
}

// Delivers exactly `count` samples or none. What has arrived stays in `pending_` on Late, so the
// caller can simply read again.
CaptureRead PulseCapture::read(float *samples, std::size_t count, QString &error)
{
    if (!stream_) {
        error = PulseFaultText(PA_ERR_CONNECTIONTERMINATED);
        return CaptureRead::Gone;
    }
    // Errors are looked at only while samples are short, so what was received before a failure is
    // still handed out.
    while (pending_.size() < count) {
        if (failed()) {
            error = failure();
            return CaptureRead::Gone;
        }
        // A device the server has put to sleep (an idle output's monitor)
        // records silence, as it would if it were awake.
        if (pa_stream_is_suspended(stream_) == 1) {
            // The loop has to run here as well, or the news that the device woke up would never
            // arrive.
            if (!iterate(10)) {
                error = failure();
                return CaptureRead::Gone;
            }
            // Fills up with zeros and never shortens: with 100 samples waiting and 256 wanted, 156
            // are added.
            pending_.resize(std::max(pending_.size(), count), 0.0f);
            lastSamples_ = Clock::now();
            continue;
        }
        // No samples for a while: a device that delivers seldom (an idle
        // output's monitor sends two seconds at a time) or a server that
        // stopped. Only a server that does not answer either is Late.
        const Clock::time_point now = Clock::now();
        // With the last samples at 0 ms and a silent server, the question goes out at about 500 ms
        // and Late is returned at about 1000, then again every 500 ms or so.
        if (now - lastSamples_ >= kAskAfter) {
            if (!asked_) {
                asked_ = true;
                askedAt_ = now;
                if (pa_operation *op = pa_context_get_server_info(
                        context_,
                        [](pa_context *, const pa_server_info *, void *self) {
                            auto *p = static_cast<PulseCapture *>(self);
                            // An answer restarts the silence clock although no sample came, so a
                            // device that delivers seldom leads to another question 500 ms later
                            // and not to Late.
                            p->asked_ = false;
                            p->lastSamples_ = Clock::now();
                        },
                        this))
                    pa_operation_unref(op);
            } else if (now - askedAt_ >= kLateAfter - kAskAfter) {
                askedAt_ = now; // the next Late as long again from now
                return CaptureRead::Late;
            }
        }
        lookForChosen();
        // At most 50 ms at a time, so that the checks above are made again even if nothing
        // arrives.
        if (!iterate(50)) {
            error = failure();
            return CaptureRead::Gone;
        }
    }
    std::copy_n(pending_.begin(), count, samples);
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(count));
    return CaptureRead::Samples;
}

namespace
{

// Shared by the two callbacks and the loop that waits for them; it lives on the stack of
// PulseRecordingDevices(), which releases the context before it returns.
struct Listing {
    pa_mainloop *loop = nullptr;
    std::vector<RecordingDevice> devices;
    bool done = false;
    bool failed = false;
};

// Called once for each source and a last time with `eol` set, which carries no source.
void OnSource(pa_context *, const pa_source_info *info, int eol, void *data)
{
    auto *l = static_cast<Listing *>(data);
    if (eol) {
        l->done = true;
        return;
    }
    if (info)
        l->devices.push_back({QString::fromUtf8(info->name), QString::fromUtf8(info->description),
                              info->monitor_of_sink != PA_INVALID_INDEX});
}

void OnState(pa_context *c, void *data)
{
    auto *l = static_cast<Listing *>(data);
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
        // The list can be asked for only now that the context is ready, so the request starts from
        // the state callback.
        pa_operation_unref(pa_context_get_source_info_list(c, OnSource, l));
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        l->failed = true;
        break;
    default:
        break;
    }
}

} // namespace

std::vector<RecordingDevice> PulseRecordingDevices(const QString &server, int timeoutMs)
{
    Listing l;
    l.loop = pa_mainloop_new();
    pa_context *c = pa_context_new(pa_mainloop_get_api(l.loop), "QuorVane");
    pa_context_set_state_callback(c, OnState, &l);
    const QByteArray address = server.toUtf8();
    if (pa_context_connect(c, address.isEmpty() ? nullptr : address.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >=
        0) {
        // The limit covers connecting and listing together.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Ten milliseconds at a time, so a server that does not answer is
        // given up at the time limit.
        while (!l.done && !l.failed && std::chrono::steady_clock::now() < until)
            if (pa_mainloop_prepare(l.loop, 10000) < 0 || pa_mainloop_poll(l.loop) < 0 ||
                pa_mainloop_dispatch(l.loop) < 0)
                break;
        // This calls OnState() once more and sets `failed`, so the result below goes by `done`
        // alone.
        pa_context_disconnect(c);
    }
    pa_context_unref(c);
    pa_mainloop_free(l.loop);
    // A list cut short by the time limit is discarded, not returned in part.
    return l.done ? l.devices : std::vector<RecordingDevice>{};
}
