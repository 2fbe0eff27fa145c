#pragma once
// The default MIDI output on Linux: FluidSynth embedded in the process,
// playing a General MIDI SoundFont through PulseAudio (which PipeWire desktops
// also serve) or ALSA.
//
// open() result codes:
//   1  no SoundFont path was given (none was found on the machine)
//   2  the SoundFont could not be read
//   3  no audio output could be started
//   4  the synthesizer could not be created
//
// In Offline mode no audio output is started and the caller pulls samples with
// render(): the tests listen to the real synthesizer that way.

#include "sound/midioutport.h"

#include <QString>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_audio_driver_t;

class FluidSynthPort final : public MidiOutPort
{
  public:
    enum class Output { AudioDevice, Offline };
    enum Error { NoSoundFont = 1, SoundFontUnreadable = 2, NoAudioOutput = 3, NoSynth = 4 };

    // About 11 ms of output buffering with either audio system. PulseAudio
    // buffers one period in all (FluidSynth asks it for exactly that much), so
    // its period is twice ALSA's, where two periods are buffered. A 256-frame
    // PulseAudio buffer (5 ms) underruns on an ordinary desktop.
    static constexpr int kSampleRate = 48000;
    static constexpr int kPulsePeriodFrames = 512;
    static constexpr int kAlsaPeriodFrames = 256;
    static constexpr int kAlsaPeriods = 2;

    explicit FluidSynthPort(QString soundFontPath, Output output = Output::AudioDevice);
    ~FluidSynthPort() override;
    FluidSynthPort(const FluidSynthPort &) = delete;
    FluidSynthPort &operator=(const FluidSynthPort &) = delete;

    int open() override;
    void send(std::uint32_t message) override;
    void reset() override;
    void close() override;

    // Offline mode: renders `frames` stereo frames at kSampleRate. Returns false
    // when the synthesizer is not open.
    bool render(float *left, float *right, int frames);

    const QString &soundFontPath() const { return soundFont_; }
    // The audio driver that was started ("pulseaudio", "alsa"), empty otherwise.
    const QString &audioDriver() const { return driverName_; }
    // Output buffering the audio settings ask for, in milliseconds.
    static double pulseBufferMs() { return 1000.0 * kPulsePeriodFrames / kSampleRate; }
    static double alsaBufferMs() { return 1000.0 * kAlsaPeriods * kAlsaPeriodFrames / kSampleRate; }

  private:
    QString soundFont_;
    Output output_;
    QString driverName_;
    _fluid_hashtable_t *settings_ = nullptr;
    _fluid_synth_t *synth_ = nullptr;
    _fluid_audio_driver_t *driver_ = nullptr;
};
