#include "sound/fluidsynthport.h"

#include "notes/midimessage.h"

#include <QFileInfo>

#include <fluidsynth.h>

namespace
{

// A single piano note peaks near -35 dBFS at FluidSynth's default gain of 0.2,
// too quiet beside other programs; this brings it to about -21 dBFS and leaves
// headroom for a handful of notes sounding together.
constexpr double kGain = 1.0;

void quietLogs()
{
    // A desktop program has no console to talk to; failures reach the user
    // as open()'s result code.
    static const bool once = [] {
        for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
        return true;
    }();
    (void)once;
}

} // namespace

FluidSynthPort::FluidSynthPort(QString soundFontPath, Output output)
    : soundFont_(std::move(soundFontPath)), output_(output)
{
}

FluidSynthPort::~FluidSynthPort()
{
    close();
}

int FluidSynthPort::open()
{
    close();
    quietLogs();
    if (soundFont_.isEmpty())
        return NoSoundFont;
    if (!QFileInfo(soundFont_).isReadable())
        return SoundFontUnreadable;

    settings_ = new_fluid_settings();
    if (!settings_)
        return NoSynth;
    fluid_settings_setnum(settings_, "synth.sample-rate", kSampleRate);
    fluid_settings_setnum(settings_, "synth.gain", kGain);
    // Samples are read from the SoundFont when a program first needs them:
    // start-up takes a tenth of the time and a quarter of the memory.
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);

    synth_ = new_fluid_synth(settings_);
    if (!synth_) {
        close();
        return NoSynth;
    }
    const QByteArray path = QFile::encodeName(soundFont_);
    // Presets are not handed to all sixteen channels on loading: that would
    // read the piano for every channel and the drum kit for channel 10 at
    // start-up. The program plays on channel 1 only, so it alone gets the piano.
    if (fluid_synth_sfload(synth_, path.constData(), 0) == FLUID_FAILED) {
        close();
        return SoundFontUnreadable;
    }
    fluid_synth_program_change(synth_, 0, 0);

    if (output_ == Output::AudioDevice) {
        struct Driver {
            const char *name;
            int periodFrames;
            int periods; // PulseAudio ignores it
        };
        const Driver drivers[] = {{"pulseaudio", kPulsePeriodFrames, 2}, {"alsa", kAlsaPeriodFrames, kAlsaPeriods}};
        for (const Driver &d : drivers) {
            fluid_settings_setstr(settings_, "audio.driver", d.name);
            fluid_settings_setint(settings_, "audio.period-size", d.periodFrames);
            fluid_settings_setint(settings_, "audio.periods", d.periods);
            driver_ = new_fluid_audio_driver(settings_, synth_);
            if (driver_) {
                driverName_ = QString::fromLatin1(d.name);
                break;
            }
        }
        if (!driver_) {
            close();
            return NoAudioOutput;
        }
    }
    return 0;
}

void FluidSynthPort::send(std::uint32_t message)
{
    if (!synth_)
        return;
    const ShortMessage m = UnpackShortMessage(message);
    const int ch = m.channel();
    switch (m.kind()) {
    case 0x80:
        fluid_synth_noteoff(synth_, ch, m.data1);
        break;
    case 0x90:
        if (m.data2 == 0)
            fluid_synth_noteoff(synth_, ch, m.data1);
        else
            fluid_synth_noteon(synth_, ch, m.data1, m.data2);
        break;
    case 0xB0:
        fluid_synth_cc(synth_, ch, m.data1, m.data2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth_, ch, m.data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth_, ch, m.data1 | (m.data2 << 7));
        break;
    default: // aftertouch and system messages: nothing the program sends
        break;
    }
}

void FluidSynthPort::reset()
{
    // Every voice on every channel stops at once, without its release; only
    // the room's reverberation fades out after them.
    if (synth_)
        fluid_synth_all_sounds_off(synth_, -1);
}

void FluidSynthPort::close()
{
    if (driver_) {
        delete_fluid_audio_driver(driver_);
        driver_ = nullptr;
    }
    if (synth_) {
        delete_fluid_synth(synth_);
        synth_ = nullptr;
    }
    if (settings_) {
        delete_fluid_settings(settings_);
        settings_ = nullptr;
    }
    driverName_.clear();
}

bool FluidSynthPort::render(float *left, float *right, int frames)
{
    if (!synth_ || output_ != Output::Offline)
        return false;
    return fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1) == FLUID_OK;
}
