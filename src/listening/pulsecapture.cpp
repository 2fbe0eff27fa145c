#include "listening/pulsecapture.h"

#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <QByteArray>

#include <chrono>

namespace
{

QString PulseError(int code)
{
    return QString::fromUtf8(pa_strerror(code));
}

} // namespace

PulseCapture::~PulseCapture()
{
    if (stream_)
        pa_simple_free(stream_);
}

bool PulseCapture::open(const QString &source, int rate, QString &error)
{
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, uint32_t(rate), 1};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = uint32_t(rate / 100 * sizeof(float)); // 10 ms
    const QByteArray server = server_.toUtf8();
    const QByteArray device = source.toUtf8();
    int code = 0;
    stream_ = pa_simple_new(server.isEmpty() ? nullptr : server.constData(), "QuorVane", PA_STREAM_RECORD,
                            device.isEmpty() ? nullptr : device.constData(), "麦克风", &format, nullptr, &attr, &code);
    if (!stream_) {
        error = PulseError(code);
        return false;
    }
    return true;
}

bool PulseCapture::read(float *samples, std::size_t count, QString &error)
{
    int code = 0;
    if (!stream_ || pa_simple_read(stream_, samples, count * sizeof(float), &code) < 0) {
        error = stream_ ? PulseError(code) : QStringLiteral("not open");
        return false;
    }
    return true;
}

namespace
{

struct Listing {
    pa_mainloop *loop = nullptr;
    std::vector<RecordingDevice> devices;
    bool done = false;
    bool failed = false;
};

void OnSource(pa_context *, const pa_source_info *info, int eol, void *data)
{
    auto *l = static_cast<Listing *>(data);
    if (eol) {
        l->done = true;
        return;
    }
    if (info && info->monitor_of_sink == PA_INVALID_INDEX)
        l->devices.push_back({QString::fromUtf8(info->name), QString::fromUtf8(info->description)});
}

void OnState(pa_context *c, void *data)
{
    auto *l = static_cast<Listing *>(data);
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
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
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Ten milliseconds at a time, so a server that does not answer is
        // given up at the time limit.
        while (!l.done && !l.failed && std::chrono::steady_clock::now() < until)
            if (pa_mainloop_prepare(l.loop, 10000) < 0 || pa_mainloop_poll(l.loop) < 0 ||
                pa_mainloop_dispatch(l.loop) < 0)
                break;
        pa_context_disconnect(c);
    }
    pa_context_unref(c);
    pa_mainloop_free(l.loop);
    return l.done ? l.devices : std::vector<RecordingDevice>{};
}
