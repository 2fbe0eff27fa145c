#pragma once
// Recording through PulseAudio (or PipeWire's PulseAudio service): a record
// stream of mono float samples, the server converting whatever the device
// delivers to the rate asked for, with fragments of 10 ms.

#include "listening/audiocapture.h"

#include <QStringList>

#include <utility>
#include <vector>

struct pa_simple;

class PulseCapture final : public AudioCapture
{
  public:
    // `server`: the server's address; empty for the session's own.
    explicit PulseCapture(QString server = {}) : server_(std::move(server)) {}
    ~PulseCapture() override;
    bool open(const QString &source, int rate, QString &error) override;
    bool read(float *samples, std::size_t count, QString &error) override;

  private:
    QString server_;
    pa_simple *stream_ = nullptr;
};

// The recording devices the server offers, monitors of outputs left out.
// Empty when the server does not answer within `timeoutMs`.
std::vector<RecordingDevice> PulseRecordingDevices(const QString &server, int timeoutMs);
