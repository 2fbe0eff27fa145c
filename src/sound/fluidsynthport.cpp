// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/fluidsynthport.h"

#include "sound/alsaoutput.h"
#include "sound/pulseoutput.h"
#include "sound/realtime.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <fluidsynth.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace
{

// A single piano note peaks near -35 dBFS at FluidSynth's default gain of 0.2,
// too quiet beside other programs; this brings it to about -21 dBFS and leaves
// headroom for a handful of notes sounding together.
constexpr double kGain = 1.0;

// FluidSynth sets aside every voice it may ever play when it is created,
// about 8 KiB each: its default of 256 held 4.5 MiB from the start, 64 hold
// 2.5. A piano note takes two voices (its samples are stereo), so 64 sound
// 32 notes at once, releases included; past that the synthesizer takes the
// quietest released voice first, which nobody hears go.
constexpr int kPolyphony = 64;
constexpr std::size_t kMaxVoices = kPolyphony;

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

// The synthesizer as the audio output sees it. While an output runs, the
// window's messages reach the synthesizer through a queue that the render
// thread empties before each block: the window's thread then never holds the
// synthesizer's lock while the real-time render thread needs it, and a busy
// desktop that pauses the window's thread cannot make the sound late.
class FluidSynthPort::Source final : public AudioSource
{
  public:
    explicit Source(fluid_synth_t *synth) : synth_(synth) {}

    // Window's thread. False when the queue is full (the output has stalled).
    bool post(const ShortMessage &m, bool resetAll)
    {
        const unsigned head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) == kQueueSize)
            return false;
        queue_[head % kQueueSize] = {m, resetAll};
        head_.store(head + 1, std::memory_order_seq_cst);
        return true;
    }

    void render(float *stereo, int frames) override
    {
        drain();
        adoptClicks();
        adoptAccompaniment();
        if (!clicks_ && scheduled_.empty()) {
            write(stereo, frames);
            rendered_ += frames;
            return;
        }
        // The block is rendered in pieces, each click and each note of the
        // accompaniment starting on its frame.
        const std::int64_t blockEnd = rendered_ + frames;
        std::vector<int> beats;
        if (clicks_)
            beats = clicks_->clicksIn(rendered_, frames);
        std::size_t nextBeat = 0;
        int done = 0;
        for (;;) {
            constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
            const std::int64_t click = nextBeat < beats.size() ? clicks_->frameOf(beats[nextBeat]) : kNever;
            const std::int64_t note = scheduled_.empty() ? kNever : scheduled_.front().frame;
            const std::int64_t next = std::min(click, note);
            if (next >= blockEnd)
                break;
            const int at = int(std::max<std::int64_t>(next, rendered_) - rendered_);
            write(stereo + 2 * done, at - done);
            done = at;
            if (note <= click) {
                apply(synth_, scheduled_.front().message, false);
                scheduled_.pop_front();
                lastPlacedFrame_ = rendered_ + at;
                continue;
            }
            const int beat = beats[nextBeat++];
            if (beat == 0) {
                heardUs_.store(nowUs() + heardInUs_ + std::int64_t(at) * 1000000 / kOutputRate,
                               std::memory_order_relaxed);
                heardId_.store(clicksId_, std::memory_order_release);
            }
            this->click(beat);
        }
        write(stereo + 2 * done, frames - done);
        rendered_ += frames;
        if (clicks_ && rendered_ >= clicks_->endFrame())
            endClicks();
        if (scheduled_.empty())
            accompanying_.store(false, std::memory_order_release);
    }
    // Voices sounding or about to start from the queue; clicks to come count
    // as one, so the stream does not sleep between them.
    int activeVoices() override
    {
        const int queued = int(head_.load(std::memory_order_seq_cst) - tail_.load(std::memory_order_seq_cst));
        return fluid_synth_get_active_voice_count(synth_) + queued + (keepsTime() ? 1 : 0);
    }
    bool keepsTime() override
    {
        return clicking_.load(std::memory_order_acquire) || accompanying_.load(std::memory_order_acquire) ||
               batches_.load(std::memory_order_acquire) != nullptr;
    }
    void heardIn(std::int64_t us) override { heardInUs_ = us; }
    // Under the output's lock, as render(): the render thread's view.
    bool onlyClicks() override
    {
        if (!clicks_ || head_.load(std::memory_order_acquire) != tail_.load(std::memory_order_relaxed))
            return false;
        std::array<fluid_voice_t *, kMaxVoices> voices{};
        fluid_synth_get_voicelist(synth_, voices.data(), int(voices.size()), -1);
        for (fluid_voice_t *v : voices)
            if (v && fluid_voice_get_channel(v) != kClickChannel)
                return false;
        return true;
    }
    // Under the output's lock, as render(). Whole blocks of the synthesizer
    // only, so the clicks moved stay on its grid; none when a click was
    // placed among the frames given back (its voice already sounds).
    int giveBack(int frames, int atLeast) override
    {
        if (!clicks_ && scheduled_.empty())
            return frames < atLeast ? 0 : frames;
        const int grid = clicks_ ? clicks_->grid : fluid_synth_get_internal_bufsize(synth_);
        const int back = frames / grid * grid;
        if (back == 0 || back < atLeast || (clicks_ && !clicks_->clicksIn(rendered_ - back, back).empty()) ||
            lastPlacedFrame_ >= rendered_ - back)
            return 0;
        if (clicks_)
            clicks_->firstFrame += back;
        for (Scheduled &n : scheduled_)
            n.frame += back;
        return back;
    }
    // Render thread: frames from the next one rendered to the next click's
    // start; none when no click is to come.
    std::optional<long long> framesToNextClick() override
    {
        if (!clicks_ || pending_.load(std::memory_order_acquire))
            return std::nullopt;
        const std::vector<int> next = clicks_->clicksIn(rendered_, int(clicks_->framesPerBeat) + clicks_->grid);
        if (next.empty())
            return std::nullopt;
        return clicks_->frameOf(next.front()) - rendered_;
    }

    // Window's thread: messages of the accompaniment handed to the render
    // thread, which places them (kind Grid or Now) or silences what sounds.
    enum class Kind { Grid, Now, Silence };
    void postAccompaniment(Kind kind, std::vector<TimedMessage> messages)
    {
        auto *batch = new Batch{kind, std::move(messages), lastId_, nullptr};
        batch->next = batches_.load(std::memory_order_relaxed);
        while (!batches_.compare_exchange_weak(batch->next, batch, std::memory_order_acq_rel))
            ;
    }

    // Window's thread: the clicks of `plan` replace any still to come; an
    // empty plan only stops them. Returns the number the first click's time
    // will be published under.
    unsigned setClicks(const ClickPlan &plan)
    {
        const unsigned id = ++lastId_;
        auto *pending = new Pending{plan, id};
        clicking_.store(plan.beats > 0, std::memory_order_release);
        delete pending_.exchange(pending, std::memory_order_acq_rel);
        return id;
    }
    std::optional<std::int64_t> heardUs(unsigned id) const
    {
        if (heardId_.load(std::memory_order_acquire) != id)
            return std::nullopt;
        return heardUs_.load(std::memory_order_relaxed);
    }
    ~Source() override
    {
        delete pending_.exchange(nullptr);
        for (Batch *b = batches_.exchange(nullptr); b;)
            delete std::exchange(b, b->next);
    }

    // With no output rendering: what is still queued is applied now, so it
    // does not all sound at once when an output runs again.
    void settle() { drain(); }

    static void apply(fluid_synth_t *synth, const ShortMessage &m, bool resetAll)
    {
        if (resetAll) {
            // Every voice on every channel stops at once, without its
            // release; only the room's reverberation fades out after them.
            fluid_synth_all_sounds_off(synth, -1);
            return;
        }
        const int ch = m.channel();
        switch (m.kind()) {
        case 0x80:
            fluid_synth_noteoff(synth, ch, m.data1);
            break;
        case 0x90:
            if (m.data2 == 0)
                fluid_synth_noteoff(synth, ch, m.data1);
            else
                fluid_synth_noteon(synth, ch, m.data1, m.data2);
            break;
        case 0xB0:
            fluid_synth_cc(synth, ch, m.data1, m.data2);
            break;
        case 0xC0: // FluidSynthPort::selectProgram, never queued
            break;
        case 0xE0:
            fluid_synth_pitch_bend(synth, ch, m.data1 | (m.data2 << 7));
            break;
        default: // aftertouch and system messages: nothing the program sends
            break;
        }
    }

  private:
    struct Pending {
        ClickPlan plan;
        unsigned id = 0;
    };
    struct Batch {
        Kind kind;
        std::vector<TimedMessage> messages;
        unsigned clicksId; // a grid's: the clicks it was placed on
        Batch *next;
    };
    struct Scheduled {
        std::int64_t frame;
        ShortMessage message;
    };

    // Render thread: the batches handed over since the last block, in the
    // order they came. A grid's messages go where the clicks they were
    // placed on sound (none once those clicks were replaced); one due
    // already sounds at once.
    void adoptAccompaniment()
    {
        Batch *list = batches_.exchange(nullptr, std::memory_order_acq_rel);
        Batch *ordered = nullptr;
        while (list) {
            Batch *next = list->next;
            list->next = ordered;
            ordered = std::exchange(list, next);
        }
        while (ordered) {
            place(*ordered);
            delete std::exchange(ordered, ordered->next);
        }
    }

    void place(const Batch &b)
    {
        if (b.kind == Kind::Silence) {
            scheduled_.clear();
            for (int channel : kAccompanimentChannels)
                fluid_synth_all_notes_off(synth_, channel);
            return;
        }
        if (b.kind == Kind::Grid && (!clicks_ || b.clicksId != clicksId_))
            return;
        const int grid = fluid_synth_get_internal_bufsize(synth_);
        for (const TimedMessage &m : b.messages) {
            std::int64_t frame = 0;
            if (b.kind == Kind::Grid)
                frame = clicks_->frameAt(m.at);
            else
                frame = rendered_ + std::llround(m.at * kOutputRate / 1000.0 / grid) * grid;
            frame = std::max(frame, rendered_);
            const auto at = std::upper_bound(scheduled_.begin(), scheduled_.end(), frame,
                                             [](std::int64_t f, const Scheduled &n) { return f < n.frame; });
            scheduled_.insert(at, Scheduled{frame, m.message});
        }
        if (!scheduled_.empty())
            accompanying_.store(true, std::memory_order_release);
    }

    static std::int64_t nowUs()
    {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }

    void write(float *stereo, int frames)
    {
        if (frames > 0)
            fluid_synth_write_float(synth_, frames, stereo, 0, 2, stereo, 1, 2);
    }

    // Render thread: takes the plan the window handed over, if any; its
    // first click lies its lead after the frames already rendered.
    void adoptClicks()
    {
        std::unique_ptr<Pending> pending(pending_.exchange(nullptr, std::memory_order_acq_rel));
        if (!pending)
            return;
        silenceClick();
        clicks_.reset();
        clicksId_ = pending->id;
        const ClickPlan &plan = pending->plan;
        if (plan.beats <= 0 || plan.beatMs <= 0.0) {
            if (!pending_.load(std::memory_order_acquire))
                clicking_.store(false, std::memory_order_release);
            return;
        }
        // The synthesizer renders in blocks from its first frame on, as
        // rendered_ counts, and starts a note at the next block's start.
        const int grid = fluid_synth_get_internal_bufsize(synth_);
        const std::int64_t lead = rendered_ + std::int64_t(plan.leadMs) * kOutputRate / 1000;
        clicks_ = ClickFrames{(lead + grid - 1) / grid * grid, plan.beatMs * kOutputRate / 1000.0, plan.beats, grid};
        clicking_.store(true, std::memory_order_release);
        accentEvery_ = std::max(1, plan.accentEvery);
        audible_ = plan.audible;
    }

    void click(int beat)
    {
        silenceClick();
        if (!audible_)
            return;
        const bool accent = beat % accentEvery_ == 0;
        ringing_ = accent ? kAccentClickNote : kClickNote;
        fluid_synth_noteon(synth_, kClickChannel, ringing_, accent ? kAccentClickVelocity : kClickVelocity);
    }

    void silenceClick()
    {
        if (ringing_)
            fluid_synth_noteoff(synth_, kClickChannel, std::exchange(ringing_, 0));
    }

    void endClicks()
    {
        silenceClick();
        clicks_.reset();
        if (!pending_.load(std::memory_order_acquire))
            clicking_.store(false, std::memory_order_release);
    }

    void drain()
    {
        unsigned tail = tail_.load(std::memory_order_relaxed);
        const unsigned head = head_.load(std::memory_order_acquire);
        for (; tail != head; ++tail) {
            const Queued &q = queue_[tail % kQueueSize];
            apply(synth_, q.message, q.resetAll);
        }
        tail_.store(tail, std::memory_order_seq_cst);
    }

    struct Queued {
        ShortMessage message;
        bool resetAll = false;
    };
    static constexpr unsigned kQueueSize = 256;
    fluid_synth_t *synth_;
    std::array<Queued, kQueueSize> queue_{};
    std::atomic<unsigned> head_{0}; // written by the window's thread
    std::atomic<unsigned> tail_{0}; // written by whoever renders

    // The metronome. The window hands a plan over through `pending_`; the
    // render thread owns the rest and publishes when the first click is heard.
    std::atomic<Pending *> pending_{nullptr};
    std::atomic<bool> clicking_{false};
    unsigned lastId_ = 0; // window's thread
    std::atomic<unsigned> heardId_{0};
    std::atomic<std::int64_t> heardUs_{0};
    std::optional<ClickFrames> clicks_;
    unsigned clicksId_ = 0;
    int accentEvery_ = 1;
    bool audible_ = true;
    int ringing_ = 0;

    // The accompaniment: batches handed over by the window's thread (newest
    // first); the render thread keeps the messages to come by frame.
    std::atomic<Batch *> batches_{nullptr};
    std::deque<Scheduled> scheduled_;
    std::atomic<bool> accompanying_{false};
    std::int64_t lastPlacedFrame_ = -1;
    std::int64_t rendered_ = 0;
    std::int64_t heardInUs_ = 0;
};

void FluidSynthPort::SettingsDeleter::operator()(fluid_settings_t *s) const
{
    delete_fluid_settings(s);
}

void FluidSynthPort::SynthDeleter::operator()(fluid_synth_t *s) const
{
    delete_fluid_synth(s);
}

FluidSynthPort::FluidSynthPort(QStringList soundFonts, Output output, AudioSettings audio)
    : candidates_(std::move(soundFonts)), mode_(output), audio_(std::move(audio))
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
    if (const int error = createSynth()) {
        close();
        return error;
    }
    if (mode_ == Output::Offline) {
        if (const int error = loadSoundFont()) {
            close();
            return error;
        }
        return 0;
    }
    // Reading the SoundFont takes tens of milliseconds: it is done on the
    // output's thread. Whether any candidate is there and begins as a
    // SoundFont does is known at once, and said before the window shows;
    // only a file cut short after its beginning is found out later.
    if (const int error = candidateProblem()) {
        close();
        return error;
    }
    startOutput();
    return 0;
}

// NoSoundFont when no candidate exists, SoundFontUnreadable when none that
// does can be read or begins as a SoundFont (a RIFF file of form "sfbk").
int FluidSynthPort::candidateProblem() const
{
    bool anyExists = false;
    for (const QString &candidate : candidates_) {
        if (candidate.isEmpty() || !QFileInfo(candidate).isFile())
            continue;
        anyExists = true;
        QFile f(candidate);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = f.read(12);
        if (head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "sfbk")
            return 0;
    }
    return anyExists ? SoundFontUnreadable : NoSoundFont;
}

QString FluidSynthPort::soundFontPath() const
{
    std::lock_guard lock(loadedMutex_);
    return loaded_;
}

QString FluidSynthPort::presetName(int channel) const
{
    if (!synth_)
        return {};
    fluid_preset_t *preset = fluid_synth_get_channel_preset(synth_.get(), channel);
    return preset ? QString::fromUtf8(fluid_preset_get_name(preset)) : QString();
}

int FluidSynthPort::createSynth()
{
    settings_.reset(new_fluid_settings());
    if (!settings_)
        return NoSynth;
    fluid_settings_setnum(settings_.get(), "synth.sample-rate", kSampleRate);
    fluid_settings_setnum(settings_.get(), "synth.gain", kGain);
    fluid_settings_setint(settings_.get(), "synth.polyphony", kPolyphony);
    // Samples are read from the SoundFont when a program first needs them:
    // start-up takes a tenth of the time and a quarter of the memory.
    fluid_settings_setint(settings_.get(), "synth.dynamic-sample-loading", 1);
    synth_.reset(new_fluid_synth(settings_.get()));
    if (!synth_)
        return NoSynth;
    // Opens the fonts of a few presets each (the synthesizer owns it).
    if (fluid_sfloader_t *loader = PresetFontLoader::make(settings_.get()))
        fluid_synth_add_sfloader(synth_.get(), loader);
    source_ = std::make_unique<Source>(synth_.get());
    return 0;
}

// The first candidate that loads; a file that exists but is no SoundFont (a
// broken download, a truncated copy) is passed over for the next one.
int FluidSynthPort::loadSoundFont()
{
    bool anyExists = false;
    for (const QString &candidate : std::as_const(candidates_)) {
        const QFileInfo info(candidate);
        if (candidate.isEmpty() || !info.isFile())
            continue;
        anyExists = true;
        if (!info.isReadable())
            continue;
        const QByteArray path = QFile::encodeName(candidate);
        // Presets are not handed to all sixteen channels on loading: that
        // would read the piano for every channel and the drum kit for channel
        // 10 at start-up. The program plays on channel 1, so it gets the
        // program chosen so far (the piano unless another came meanwhile);
        // another channel only when a program was chosen for it.
        std::lock_guard programs(programMutex_);
        if (loadInParts(candidate) || fluid_synth_sfload(synth_.get(), path.constData(), 0) != FLUID_FAILED) {
            for (int channel = 0; channel < 16; ++channel) {
                int font = 0, bank = 0, program = 0;
                fluid_synth_get_program(synth_.get(), channel, &font, &bank, &program);
                const bool wanted = channel == kClickChannel ? drumsWanted_.load() : channel == 0 || program > 0;
                if (wanted)
                    selectProgram(channel, program, channel == kClickChannel);
            }
            std::lock_guard lock(loadedMutex_);
            loaded_ = info.canonicalFilePath();
            return 0;
        }
    }
    return anyExists ? SoundFontUnreadable : NoSoundFont;
}

// Reads the SoundFont's presets and loads the piano's alone; false, with
// nothing loaded, where the file is not laid out to be read in parts.
bool FluidSynthPort::loadInParts(const QString &path)
{
    presets_ = PresetIndex::read(path);
    presetsPath_ = path;
    channelFont_.fill(-1);
    const std::optional<int> piano = presets_ ? presets_->find(0, 0) : std::nullopt;
    if (piano && heldFont(*piano, false) >= 0)
        return true;
    presets_.reset();
    return false;
}

// The font holding preset `preset` alone, loaded now if no channel had it;
// -1 when FluidSynth refuses it.
int FluidSynthPort::heldFont(int preset, bool clicksOnly)
{
    const int key = clicksOnly ? kClicksFontKey + preset : preset;
    if (const auto it = fonts_.find(key); it != fonts_.end())
        return it->second.id;
    const std::vector<int> keys = clicksOnly ? std::vector<int>{kAccentClickNote, kClickNote} : std::vector<int>{};
    const std::string name =
        PresetFontLoader::remember({presetsPath_, presets_->sharedBytes(), presets_->presetData({preset}, keys)});
    const int id = fluid_synth_sfload(synth_.get(), name.c_str(), 0);
    if (id == FLUID_FAILED) {
        PresetFontLoader::forget(name);
        return -1;
    }
    fonts_.emplace(key, HeldFont{id, name});
    return id;
}

// A program change as FluidSynth makes it, from the font of that preset
// alone; a font no channel plays from any more is let go (its sounding notes
// still end as they would).
void FluidSynthPort::selectProgram(int channel, int program, bool clicksOnly)
{
    if (channel < 0 || channel >= 16)
        return;
    const int bank = channel == kClickChannel ? 128 : 0;
    const std::optional<int> preset = presets_ ? presets_->find(bank, program) : std::nullopt;
    const int font = preset ? heldFont(*preset, clicksOnly) : -1;
    if (font < 0) {
        // The whole SoundFont, none yet, or a program it lacks.
        fluid_synth_program_change(synth_.get(), channel, program);
        channelFont_[std::size_t(channel)] = -1;
    } else {
        const PresetIndex::Preset &p = presets_->presets()[std::size_t(*preset)];
        fluid_synth_program_select(synth_.get(), channel, font, p.bank, p.program);
        channelFont_[std::size_t(channel)] = font;
    }
    for (auto it = fonts_.begin(); it != fonts_.end();) {
        if (std::find(channelFont_.begin(), channelFont_.end(), it->second.id) != channelFont_.end()) {
            ++it;
            continue;
        }
        fluid_synth_sfunload(synth_.get(), it->second.id, 0);
        PresetFontLoader::forget(it->second.name);
        it = fonts_.erase(it);
    }
}

int FluidSynthPort::soundFontsHeld() const
{
    return synth_ ? fluid_synth_sfcount(synth_.get()) : 0;
}

// How often the keeper looks whether the running output has failed, and how
// long it rests after no output could be started before it tries again.
constexpr std::chrono::milliseconds kWatchEvery{250};
constexpr std::chrono::milliseconds kRetryEvery{1000};

// Runs the keeper on a thread of its own, so that the window never waits for
// a server or device.
void FluidSynthPort::startOutput()
{
    settled_ = false;
    closing_ = false;
    receiver_ = std::make_unique<QObject>();
    starter_ = std::thread([this] { keepOutput(); });
}

// A failure to start is said once; an output that ran and failed is not
// said at all: sound returns with the server.
void FluidSynthPort::keepOutput()
{
    if (const int error = loadSoundFont()) {
        settled_ = true;
        QMetaObject::invokeMethod(
            receiver_.get(),
            [this, error] {
                if (lateFailure_)
                    lateFailure_(error);
            },
            Qt::QueuedConnection);
        return;
    }
    bool said = false;
    bool trimmed = false;
    while (!closing_) {
        if (std::unique_ptr<AudioOutput> output = makeOutput()) {
            said = true;
            publish(std::move(output));
            // Start-up is over: the SoundFont's tables were read and the
            // window built meanwhile, and what they freed (about 1 MiB here)
            // goes back to the system rather than staying resident.
            if (!std::exchange(trimmed, true))
                malloc_trim(0);
            while (!outputFailed())
                if (!rest(kWatchEvery))
                    return;
            retireOutput();
            continue; // a server restarted is usually back at once
        }
        settled_ = true;
        if (closing_)
            return;
        if (!std::exchange(said, true))
            QMetaObject::invokeMethod(
                receiver_.get(),
                [this] {
                    if (lateFailure_)
                        lateFailure_(NoAudioOutput);
                },
                Qt::QueuedConnection);
        if (!rest(kRetryEvery))
            return;
    }
}

// The server first, with a time limit; ALSA when it does not answer.
std::unique_ptr<AudioOutput> FluidSynthPort::makeOutput()
{
    auto pulse = std::make_unique<PulseOutput>(*source_, audio_.buffer, audio_.tailSeconds);
    {
        std::lock_guard lock(outputMutex_);
        connecting_ = pulse.get();
    }
    const bool connected = !closing_ && pulse->connect(audio_.pulseServer, audio_.connectLimit);
    {
        std::lock_guard lock(outputMutex_);
        connecting_ = nullptr;
    }
    if (connected) {
        if (const pid_t thread = pulse->renderThread(); thread > 0)
            pulse->setRealtime(QString::fromLatin1(RealtimeName(MakeThreadRealtime(thread))));
        return pulse;
    }
    pulse.reset();
    if (closing_)
        return nullptr;
    auto alsa = std::make_unique<AlsaOutput>(*source_, audio_.buffer, audio_.tailSeconds);
    if (alsa->open(audio_.alsaDevice))
        return alsa;
    return nullptr;
}

bool FluidSynthPort::outputFailed() const
{
    std::lock_guard lock(outputMutex_);
    return !output_ || output_->figures().failed;
}

// Takes a failed output out of use: messages go straight to the synthesizer
// again, what was queued for the output is applied, and what was sounding is
// silenced, so nothing stale plays when sound returns.
void FluidSynthPort::retireOutput()
{
    std::unique_ptr<AudioOutput> failed;
    {
        std::lock_guard lock(outputMutex_);
        failed = std::move(output_);
    }
    failed.reset(); // its render thread ends here
    std::lock_guard lock(outputMutex_);
    source_->settle();
    Source::apply(synth_.get(), {}, true);
}

bool FluidSynthPort::rest(std::chrono::milliseconds ms)
{
    std::unique_lock lock(restMutex_);
    return !restWake_.wait_for(lock, ms, [this] { return closing_.load(); });
}

void FluidSynthPort::publish(std::unique_ptr<AudioOutput> output)
{
    {
        std::lock_guard lock(outputMutex_);
        output_ = std::move(output);
    }
    settled_ = true;
    // Notes sent while the output was starting sound now.
    if (source_->activeVoices() > 0)
        output_->wake();
}

void FluidSynthPort::setLateFailureHandler(std::function<void(int)> handler)
{
    lateFailure_ = std::move(handler);
}

// While an output runs, messages are queued for its render thread; otherwise
// (offline, still connecting, no output) they are applied at once.
void FluidSynthPort::deliver(const ShortMessage &m, bool resetAll)
{
    if (!synth_)
        return;
    // A program change reads the program's samples from the SoundFont the
    // first time (tens of milliseconds): that stays on the window's thread.
    const bool queueable = resetAll || m.kind() != 0xC0;
    if (!queueable) {
        std::lock_guard programs(programMutex_);
        selectProgram(m.channel(), m.data1);
        return;
    }
    std::lock_guard lock(outputMutex_);
    if (output_ && source_->post(m, resetAll)) {
        if (!resetAll && m.kind() == 0x90 && m.data2 != 0)
            output_->wake();
        return;
    }
    Source::apply(synth_.get(), m, resetAll);
}

void FluidSynthPort::send(const ShortMessage &m)
{
    deliver(m, false);
}

void FluidSynthPort::reset()
{
    deliver({}, true);
}

void FluidSynthPort::close()
{
    {
        std::lock_guard lock(restMutex_);
        closing_ = true;
    }
    restWake_.notify_all();
    {
        std::lock_guard lock(outputMutex_);
        if (connecting_)
            connecting_->abort();
    }
    if (starter_.joinable())
        starter_.join();
    // The output renders from the synthesizer: it stops first.
    {
        std::lock_guard lock(outputMutex_);
        output_.reset();
    }
    receiver_.reset();
    source_.reset();
    drumsLoaded_ = false;
    synth_.reset(); // with the fonts it holds
    {
        std::lock_guard programs(programMutex_);
        for (const auto &[preset, font] : fonts_)
            PresetFontLoader::forget(font.name);
        fonts_.clear();
        presets_.reset();
    }
    settings_.reset();
    {
        std::lock_guard lock(loadedMutex_);
        loaded_.clear();
    }
    drumsWanted_ = false;
    settled_ = false;
}

QString FluidSynthPort::audioDriver() const
{
    std::lock_guard lock(outputMutex_);
    return output_ ? output_->figures().driver : QString();
}

OutputFigures FluidSynthPort::outputFigures() const
{
    std::lock_guard lock(outputMutex_);
    return output_ ? output_->figures() : OutputFigures{};
}

bool FluidSynthPort::render(float *left, float *right, int frames)
{
    if (!synth_ || mode_ != Output::Offline || frames < 0)
        return false;
    // Through the same source an output pulls from, the metronome included.
    std::vector<float> stereo(std::size_t(frames) * 2);
    source_->render(stereo.data(), frames);
    for (int i = 0; i < frames; ++i) {
        left[i] = stereo[std::size_t(2 * i)];
        right[i] = stereo[std::size_t(2 * i + 1)];
    }
    return true;
}

bool FluidSynthPort::start(const ClickPlan &plan)
{
    if (!synth_)
        return false;
    if (!drumsLoaded_) {
        // The drum kit is read from the SoundFont on first use, here on the
        // window's thread rather than in the middle of a rendered block (or
        // with the SoundFont, should that still be loading).
        std::lock_guard programs(programMutex_);
        drumsWanted_ = true;
        selectProgram(kClickChannel, 0, true);
        drumsLoaded_ = true;
    }
    clicksId_ = source_->setClicks(plan);
    std::lock_guard lock(outputMutex_);
    if (output_) {
        output_->wake();
        return !output_->figures().failed;
    }
    return mode_ == Output::Offline;
}

void FluidSynthPort::stop()
{
    if (source_)
        clicksId_ = source_->setClicks({});
}

std::optional<std::int64_t> FluidSynthPort::firstClickHeardUs() const
{
    return source_ ? source_->heardUs(clicksId_) : std::nullopt;
}

void FluidSynthPort::setProgram(int channel, int program)
{
    send({std::uint8_t(0xC0 | (channel & 0x0F)), std::uint8_t(std::clamp(program, 0, 127)), 0});
}

void FluidSynthPort::wakeOutput()
{
    std::lock_guard lock(outputMutex_);
    if (output_)
        output_->wake();
}

void FluidSynthPort::playOnGrid(std::vector<TimedMessage> messages)
{
    if (!source_ || messages.empty())
        return;
    source_->postAccompaniment(Source::Kind::Grid, std::move(messages));
    wakeOutput();
}

void FluidSynthPort::playNow(std::vector<TimedMessage> messages)
{
    if (!source_ || messages.empty())
        return;
    source_->postAccompaniment(Source::Kind::Now, std::move(messages));
    wakeOutput();
}

void FluidSynthPort::silence()
{
    if (source_)
        source_->postAccompaniment(Source::Kind::Silence, {});
}
