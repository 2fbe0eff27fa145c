// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The default MIDI output on Linux: FluidSynth embedded in the process,
// sounding through our own audio output (audiooutput.h): a PulseAudio stream,
// PipeWire desktops included, or an ALSA device where no server answers.
//
// Opening is three steps. The synthesizer is created at once, on the
// caller's thread, with a look at the candidates' first bytes. The SoundFont
// is then loaded and the audio output started on a thread of its own, so the
// window shows without waiting for either:
// the first candidate that loads wins, so a broken file does not hide a good
// one after it; a server that does not answer is given about two seconds,
// then ALSA is tried. Notes sent meanwhile are silent until the SoundFont is
// in; a program chosen meanwhile is the one played once it is.
//
// That thread stays until close() and keeps the output going: when the
// running one fails (the sound server was restarted, the device went away)
// or none could be started (a server that comes later), it tries again, and
// sound returns by itself once a server or device answers. A failure to
// start is reported once; trying again is never reported.
//
// open() result codes:
//   1  no SoundFont was found (no candidate exists)
//   2  no candidate could be loaded as a SoundFont (one that begins as a
//      SoundFont but is cut short is found out later, see
//      setLateFailureHandler, unless offline)
//   3  no audio output could be started (reported later)
//   4  the synthesizer could not be created
//
// The SoundFont is read in parts where it can be (presetfonts.h): each
// channel's preset is loaded as a font of its own when first chosen and let
// go when no channel plays it, so the memory held follows the programs in use
// rather than the whole General MIDI set.
//
// In Offline mode no audio output is started and the caller pulls samples with
// render(): the tests listen to the real synthesizer that way.

#include "practice/accompaniment.h"
#include "sound/audiooutput.h"
#include "sound/metronome.h"
#include "sound/midioutport.h"
#include "sound/presetfonts.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
class PulseOutput;

// Where the synthesizer's sound goes; the defaults are the session's own
// server and ALSA's default device.
struct AudioSettings {
    QString pulseServer;
    QString alsaDevice = QStringLiteral("default");
    // A server that has not answered by then is given up for ALSA.
    std::chrono::milliseconds connectLimit{2000};
    BufferSteps buffer;
    double tailSeconds = kReverbTailSeconds;
};

class FluidSynthPort final : public MidiOutPort, public Metronome, public Accompanist
{
  public:
    enum class Output { AudioDevice, Offline };
    enum Error { NoSoundFont = 1, SoundFontUnreadable = 2, NoAudioOutput = 3, NoSynth = 4 };

    static constexpr int kSampleRate = kOutputRate;

    // `soundFonts`: candidate files, best first.
    explicit FluidSynthPort(QStringList soundFonts, Output output = Output::AudioDevice, AudioSettings audio = {});
    explicit FluidSynthPort(const QString &soundFont, Output output = Output::AudioDevice, AudioSettings audio = {})
        : FluidSynthPort(QStringList{soundFont}, output, std::move(audio))
    {
    }
    ~FluidSynthPort() override;
    FluidSynthPort(const FluidSynthPort &) = delete;
    FluidSynthPort &operator=(const FluidSynthPort &) = delete;

    int open() override;
    void send(const ShortMessage &message) override;
    void reset() override;
    void close() override;
    void setLateFailureHandler(std::function<void(int)> handler) override;

    // Offline mode: renders `frames` stereo frames at kSampleRate. Returns false
    // when the synthesizer is not open.
    bool render(float *left, float *right, int frames);

    // The metronome, rendered with the notes. Offline, the clicks come with
    // render() and the first one's time is that of its render() call.
    bool start(const ClickPlan &plan) override;
    void stop() override;
    std::optional<std::int64_t> firstClickHeardUs() const override;

    // The accompaniment, rendered with the notes and the clicks: each
    // message at its frame, on the clicks' grid or from the next block.
    void setProgram(int channel, int program) override;
    void playOnGrid(std::vector<TimedMessage> messages) override;
    void playNow(std::vector<TimedMessage> messages) override;
    void silence() override;

    // The SoundFont that was loaded, empty before.
    QString soundFontPath() const;
    // The name of the preset `channel` plays, empty when it has none (no
    // SoundFont yet, or no program on it).
    QString presetName(int channel) const;
    // The audio output that runs ("pulseaudio", "alsa"), empty otherwise
    // (still starting, failed, or offline).
    QString audioDriver() const;
    // What the running output has done; a default OutputFigures when none runs.
    OutputFigures outputFigures() const;
    // True once the output has started or finally failed.
    bool outputSettled() const { return settled_; }
    // How many SoundFonts the synthesizer holds: one for each preset a
    // channel plays, or the whole SoundFont where it could not be read in
    // parts.
    int soundFontsHeld() const;

  private:
    struct SettingsDeleter {
        void operator()(_fluid_hashtable_t *s) const;
    };
    struct SynthDeleter {
        void operator()(_fluid_synth_t *s) const;
    };
    class Source;

    int createSynth();
    int loadSoundFont();
    int candidateProblem() const;
    void startOutput();
    void keepOutput();
    std::unique_ptr<AudioOutput> makeOutput();
    bool outputFailed() const;
    void retireOutput();
    // Waits on the keeper's thread until `ms` pass or close() begins; false then.
    bool rest(std::chrono::milliseconds ms);
    void publish(std::unique_ptr<AudioOutput> output);
    void deliver(const ShortMessage &message, bool resetAll);
    void wakeOutput();
    // Under programMutex_.
    // `clicksOnly`: the metronome's kit, its two wood blocks alone (0.1 of
    // the standard kit's 10.6 MiB of samples); a program chosen for the tenth
    // channel by a message loads the whole kit.
    void selectProgram(int channel, int program, bool clicksOnly = false);
    bool loadInParts(const QString &path);
    int heldFont(int preset, bool clicksOnly);

    QStringList candidates_;
    Output mode_;
    AudioSettings audio_;
    mutable std::mutex loadedMutex_;
    QString loaded_; // under loadedMutex_
    // Program changes and the loading of the SoundFont take turns, so that a
    // program chosen while the SoundFont loads is the one it finds.
    std::mutex programMutex_;
    std::atomic<bool> drumsWanted_{false};
    // Under programMutex_: the SoundFont read in parts, the fonts loaded
    // from it by preset, and the font each channel plays from (-1: none).
    std::optional<PresetIndex> presets_;
    QString presetsPath_;
    struct HeldFont {
        int id = -1;
        std::string name;
    };
    std::map<int, HeldFont> fonts_; // by preset, the clicks' by kClicksFontKey + preset
    static constexpr int kClicksFontKey = 1 << 16;
    std::array<int, 16> channelFont_{};
    std::unique_ptr<_fluid_hashtable_t, SettingsDeleter> settings_;
    std::unique_ptr<_fluid_synth_t, SynthDeleter> synth_;
    std::unique_ptr<Source> source_;
    unsigned clicksId_ = 0;
    bool drumsLoaded_ = false;

    // The output is made on the starter thread and handed over under the mutex.
    mutable std::mutex outputMutex_;
    std::unique_ptr<AudioOutput> output_;
    PulseOutput *connecting_ = nullptr; // under outputMutex_, so close() can abort it
    std::thread starter_;
    std::atomic<bool> settled_{false};
    std::atomic<bool> closing_{false};
    std::mutex restMutex_;
    std::condition_variable restWake_;
    std::function<void(int)> lateFailure_;
    // Lives on the thread that called open(); late failures are delivered there.
    std::unique_ptr<QObject> receiver_;
};
