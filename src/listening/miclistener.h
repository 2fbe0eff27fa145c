// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Listening to the microphone while 麦克风 is on: a recording stream read on
// a thread of its own, its pitch and onsets analysed and decided into notes
// there, and the notes, the level and any failure handed to the window's
// thread as signals. Nothing is recorded, and no thread runs, while it is
// off. The window never waits for the device: opening it, and a sound
// server that stops answering, only delay what the thread reports. A device
// or server lost is said, the notes it held come up and the meter falls;
// listening goes on trying once a second and says when it hears again, as
// the sound output comes back with its server.

#include "listening/audiocapture.h"
#include "listening/notedecider.h"

#include <QObject>

#include <memory>
#include <optional>

class MicListener : public QObject
{
    Q_OBJECT
  public:
    static constexpr int kRate = 48000;
    static constexpr int kBlock = kRate / 100; // 10 ms a read
    // Samples at or above this are clipped (said once a start).
    static constexpr float kClip = 0.99f;
    static constexpr int kCalibrationMs = 1000;
    // The gate stands this far above the room's level measured by 校准.
    static constexpr double kGateOverRoomDb = 3.0;
    // How long the thread rests after a device that could not be opened or
    // went away, before it tries again.
    static constexpr int kRetryMs = 1000;
    // What a stream that brings no samples for a second is said to be.
    static constexpr const char *kServerSilent = "声音服务器没有回应";

    // The gate 校准 sets for a room whose sound, over a second, is `roomDb`.
    static double GateForRoom(double roomDb);

    explicit MicListener(AudioCaptureFactory capture, QObject *parent = nullptr);
    ~MicListener() override;

    // Starts listening to `source` (empty: the default device), or goes on
    // with new settings when it listens already to it.
    void start(const QString &source, const DeciderSettings &settings);
    void stop();
    bool listening() const { return bool(state_); }
    // Changes the tuning, the instrument or the gate while listening.
    void setSettings(const DeciderSettings &settings);
    // "校准": the next second's level is the room's; the gate is set above it
    // (reported by calibrated()).
    void calibrate();

  signals:
    // A written note went down or came up; `delayMs` is how long before the
    // signal it began (the analysis' delay); `attacked`: it began with an
    // attack, not by a pitch changing or coming back in a sound going on.
    void noteDown(int midi, double cents, double delayMs, bool attacked);
    void noteUp(int midi);
    // About twenty times a second: the level and the pitch heard (-1: none).
    void level(double db, int midi, double cents);
    void clipped();
    void calibrated(double gateDb);
    // Listening cannot go on at all (the analysis library is missing);
    // listening has stopped.
    void failed(const QString &why);
    // The device could not be opened, went away or stopped delivering
    // (`why` in the learner's words): the notes it held came up, the level
    // fell to nothing, and listening tries again until it hears.
    void interrupted(const QString &why);
    // Hearing again after interrupted(), from the device described.
    void resumed(const QString &description);
    // The server moved the recording to another device (the one recorded
    // unplugged, or back to it when it returned).
    void deviceChanged(const QString &name, const QString &description);

  public:
    // What the listening thread shares with it.
    struct State;

  private:
    // Runs the reports the thread left, on the window's thread.
    Q_INVOKABLE void takeReports();

  public:
  private:
    AudioCaptureFactory capture_;
    std::shared_ptr<State> state_;
    QString source_;
};
