// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/miclistener.h"

#include "listening/pitchanalyser.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// What the listening thread shares with the listener: the settings it takes
// up at its next block, the flag that stops it, the reports waiting for the
// window's thread and the listener they go to (cleared, under the lock, when
// it lets go). The reports are handed over under this lock, not inside the
// toolkit's event queue, so the hand-over is one the thread checker sees.
struct MicListener::State {
    std::mutex lock;
    DeciderSettings settings;
    bool settingsChanged = false;
    bool calibrate = false;
    std::atomic<bool> stop{false};
    std::condition_variable stopped; // wakes the thread resting between tries
    QObject *target = nullptr;       // the listener, while it listens
    std::vector<std::function<void()>> reports;

    // Runs `report` on the window's thread, if the listener is still there.
    template <class F> void post(F &&report)
    {
        const std::lock_guard<std::mutex> held(lock);
        if (!target)
            return;
        reports.emplace_back(std::forward<F>(report));
        if (reports.size() == 1) // the first since the last hand-over: wake the window's thread
            QMetaObject::invokeMethod(target, "takeReports", Qt::QueuedConnection);
    }
};

namespace
{

// Samples until the next level report: 50 ms.
constexpr int kLevelEvery = MicListener::kRate / 20;

// One stream heard until it is gone (its failure returned) or listening
// stops (empty). `said`: the interruption said last, cleared once heard.
QString Hear(MicListener::State &state, AudioCapture &capture, MicListener *listener, QString &said)
{
    const auto settingsNow = [&state] {
        const std::lock_guard<std::mutex> held(state.lock);
        state.settingsChanged = false;
        return state.settings;
    };
    auto analyser = std::make_unique<PitchAnalyser>(MicListener::kRate);
    NoteDecider decider(settingsNow());
    QString device = capture.deviceName();
    const auto resume = [&] {
        if (said.isEmpty())
            return;
        said.clear();
        state.post([listener, d = capture.deviceDescription()] { emit listener->resumed(d); });
    };
    // What was down comes up and the meter falls: nothing stale stays shown
    // while nothing is heard.
    PitchFrame last;
    const auto letGo = [&] {
        for (const HeardNote &n : decider.stop(analyser->elapsedMs()))
            state.post([listener, n] { emit listener->noteUp(n.midi); });
        decider = NoteDecider(decider.settings());
        analyser = std::make_unique<PitchAnalyser>(MicListener::kRate);
        last = PitchFrame{};
        state.post([listener] { emit listener->level(-120.0, -1, 0.0); });
    };
    std::vector<float> block(MicListener::kBlock);
    bool saidClipped = false;
    int sinceLevel = 0;
    double calibrationSum = 0.0;
    int calibrationBlocks = -1; // counting while >= 0
    resume();
    while (!state.stop) {
        QString error;
        const CaptureRead got = capture.read(block.data(), block.size(), error);
        if (state.stop)
            break;
        if (got == CaptureRead::Gone) {
            letGo();
            return error;
        }
        if (got == CaptureRead::Late) {
            if (said.isEmpty()) {
                letGo();
                said = QString::fromUtf8(MicListener::kServerSilent);
                state.post([listener, why = said] { emit listener->interrupted(why); });
            }
            continue;
        }
        resume();
        if (capture.deviceName() != device) {
            device = capture.deviceName();
            state.post(
                [listener, device, d = capture.deviceDescription()] { emit listener->deviceChanged(device, d); });
        }
        {
            const std::lock_guard<std::mutex> held(state.lock);
            if (state.settingsChanged) {
                decider.setSettings(state.settings);
                state.settingsChanged = false;
            }
            if (std::exchange(state.calibrate, false))
                calibrationBlocks = 0, calibrationSum = 0.0;
        }
        if (!saidClipped &&
            std::any_of(block.begin(), block.end(), [](float s) { return std::abs(s) >= MicListener::kClip; })) {
            saidClipped = true;
            state.post([listener] { emit listener->clipped(); });
        }
        if (calibrationBlocks >= 0) {
            const double db = LevelDb(block.data(), block.size());
            calibrationSum += std::pow(10.0, db / 10.0);
            if (++calibrationBlocks * 10 >= MicListener::kCalibrationMs) {
                const double room = 10.0 * std::log10(std::max(calibrationSum / calibrationBlocks, 1e-12));
                const double gate = MicListener::GateForRoom(room);
                calibrationBlocks = -1;
                state.post([listener, gate] { emit listener->calibrated(gate); });
            }
        }
        for (const PitchFrame &f : analyser->push(block.data(), block.size())) {
            last = f;
            for (const HeardNote &n : decider.feed(f)) {
                if (n.kind == HeardNote::Kind::Down) {
                    // From the note's start to now: what the decision took,
                    // and half the window the pitch was found in.
                    const double delay = n.atMs - n.startMs + PitchAnalyser::kQuickWindow * 500.0 / MicListener::kRate;
                    state.post([listener, n, delay] { emit listener->noteDown(n.midi, n.cents, delay, n.attacked); });
                } else {
                    state.post([listener, n] { emit listener->noteUp(n.midi); });
                }
            }
        }
        sinceLevel += int(block.size());
        if (sinceLevel >= kLevelEvery) {
            sinceLevel = 0;
            double cents = 0.0;
            const std::optional<int> heard =
                last.confidence >= decider.settings().minConfidence && last.levelDb >= decider.gateDb()
                    ? NoteDecider::NearestMidi(last.hz, decider.settings().a4Hz, &cents)
                    : std::nullopt;
            const int shown = heard ? *heard + decider.settings().writtenOffset : -1;
            const double db = last.levelDb;
            state.post([listener, db, shown, cents] { emit listener->level(db, shown, cents); });
        }
    }
    // Stopped: a note still down comes up.
    for (const HeardNote &n : decider.stop(analyser->elapsedMs()))
        state.post([listener, n] { emit listener->noteUp(n.midi); });
    return {};
}

// Opens the device, hears it while it lasts, and when it cannot be opened
// or is lost says so (once for the same reason) and tries again with a new
// stream after a rest, until listening stops.
void Listen(std::shared_ptr<MicListener::State> state, std::unique_ptr<AudioCapture> capture,
            AudioCaptureFactory makeCapture, QString source, MicListener *listener)
{
    if (!PitchAnalyser::Available()) {
        const QString why = QStringLiteral("缺少音高分析库 aubio（libaubio5）");
        state->post([listener, why] { emit listener->failed(why); });
        return;
    }
    QString said;
    const auto interrupt = [&](const QString &why) {
        if (why == said || state->stop)
            return;
        said = why;
        state->post([listener, why] { emit listener->interrupted(why); });
    };
    for (bool first = true; !state->stop; first = false) {
        if (!first) {
            std::unique_lock<std::mutex> held(state->lock);
            if (state->stopped.wait_for(held, std::chrono::milliseconds(MicListener::kRetryMs),
                                        [&] { return state->stop.load(); }))
                return;
            held.unlock();
            capture = makeCapture ? makeCapture() : nullptr;
        }
        QString error;
        if (!capture) {
            interrupt(QStringLiteral("没有录音设备"));
            continue;
        }
        if (!capture->open(source, MicListener::kRate, error)) {
            interrupt(error);
            continue;
        }
        const QString lost = Hear(*state, *capture, listener, said);
        capture.reset();
        if (!lost.isEmpty())
            interrupt(lost);
    }
}

} // namespace

double MicListener::GateForRoom(double roomDb)
{
    return std::clamp(roomDb + kGateOverRoomDb, -80.0, -10.0);
}

MicListener::MicListener(AudioCaptureFactory capture, QObject *parent) : QObject(parent), capture_(std::move(capture))
{
    // The thread has returned by the time its failure is said.
    connect(this, &MicListener::failed, this, &MicListener::stop);
}

MicListener::~MicListener()
{
    stop();
}

void MicListener::start(const QString &source, const DeciderSettings &settings)
{
    if (state_ && source == source_) {
        setSettings(settings);
        return;
    }
    stop();
    state_ = std::make_shared<State>();
    state_->settings = settings;
    state_->target = this;
    source_ = source;
    // Detached: a device or server that does not answer holds only this
    // thread, which lets go of everything it shares once it returns.
    std::thread(Listen, state_, capture_ ? capture_() : nullptr, capture_, source, this).detach();
}

void MicListener::takeReports()
{
    if (!state_)
        return;
    std::vector<std::function<void()>> reports;
    {
        const std::lock_guard<std::mutex> held(state_->lock);
        reports.swap(state_->reports);
    }
    // A report may stop listening (a failure): the rest go on regardless.
    for (const std::function<void()> &report : reports)
        report();
}

void MicListener::stop()
{
    if (!state_)
        return;
    {
        const std::lock_guard<std::mutex> held(state_->lock);
        state_->target = nullptr;
        state_->stop = true;
    }
    state_->stopped.notify_all();
    state_.reset();
}

void MicListener::setSettings(const DeciderSettings &settings)
{
    if (!state_)
        return;
    const std::lock_guard<std::mutex> held(state_->lock);
    state_->settings = settings;
    state_->settingsChanged = true;
}

void MicListener::calibrate()
{
    if (!state_)
        return;
    const std::lock_guard<std::mutex> held(state_->lock);
    state_->calibrate = true;
}
