// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A run of 视奏练习 without a window: lines taken one after another from a
// source (generated at a level, or a passage of the learner's score), the
// session of the line being played, the keys that answer it, 跟拍模式's
// clock and cursor, the figures of each line and of the run, and every note
// written to the learning history the moment it is decided — so a run
// killed in the middle of a line keeps what was played.
//
// 跟拍模式 keeps one beat grid for the whole run: the metronome is started
// once and keeps clicking, and each line begins on a bar of that grid,
// after a bar counted in or, with "连续", straight after the line before.
// Only a new tempo or time signature, or a pause, starts a new grid. The
// run pauses when the window loses the keys or is hidden: the clicks stop,
// no note is missed meanwhile, and on resuming a bar is counted in before
// the bar the cursor waits in.
//
// The window shows what the run says and forwards its controls; every time
// it takes comes from the clock it was given, and keys count from when they
// arrived, not from when the window got to them.

#include "practice/accompaniment.h"
#include "practice/answerrecord.h"
#include "practice/answersource.h"
#include "practice/exercise.h"
#include "practice/metronome.h"
#include "practice/readingsettings.h"
#include "practice/sightline.h"
#include "practice/sightsession.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class RandomSource;
class TimeSource;

// One line to play and where it is written.
struct SightRunLine {
    SightLine line;
    Question where; // its staff (or the grand staff), clef and key
    int tempo = 60; // counted beats per minute
    // From a score: the piece's title and the printed number of each bar of
    // the line, in order; empty for generated lines.
    QString piece;
    std::vector<QString> bars;
    int scoreLine = -1; // the source's index of a score's line
    // What sounds with the learner: everything of the music the learner is
    // not asked (a score's other hand and other parts, a generated line's
    // chords), on the line's clock; and each channel's program.
    std::vector<AccompanimentNote> accompaniment;
    std::map<int, int> programs;
    // The channel and program the learner's own part sounds with in "听一遍".
    int ownChannel = kAccompanimentChannels[0];
    int ownProgram = 0;
    // The lines of rests only passed over just before it (等待模式 has
    // nothing to wait for there), said in a sentence; empty: none.
    QString passedOver;
};

// Where the lines of a run come from.
class SightLineSource
{
  public:
    virtual ~SightLineSource() = default;
    // The next line to play in `mode`; none once the passage is played through.
    virtual std::optional<SightRunLine> next(SightMode mode) = 0;
    // The line given last was played to its end.
    virtual void linePlayed() {}
    // A new run begins at the start again.
    virtual void rewind() {}
    // "渐快": the line given last ended a pass of the passage, and the
    // percentage of the tempo the lines after it come at.
    virtual bool lastOfPass() const { return false; }
    virtual int tempoPercent() const { return 100; }
    virtual void setTempoPercent(int percent) { (void)percent; }
};

// Lines generated at the level's settings within the reading settings' range
// and key: on the grand staff for two hands (twohandline.h), the hands not
// chosen written but not asked; on one staff in the clef chosen (the main
// window's unless the settings name one); "高低音谱号交替" alternates the
// clef with every line, played through or taken with "换一行". A line on one
// staff comes with chords of its harmony (HarmonyChords) when `chords` is on.
class GeneratedSightLines final : public SightLineSource
{
  public:
    // The sight-reading staff's width, which a line must fit.
    static constexpr double kLineWidth = 900;

    GeneratedSightLines(RandomSource &random, const SightSettings &sight, const ReadingSettings &reading,
                        Clef mainClef);
    void set(const SightSettings &sight, const ReadingSettings &reading, Clef mainClef);
    void setChords(bool on) { chords_ = on; }
    // Where the next line will be written.
    Question where() const;
    std::optional<SightRunLine> next(SightMode mode) override;

  private:
    RandomSource &random_;
    SightSettings sight_;
    ReadingSettings reading_;
    Clef nextClef_ = Clef::Treble;
    Clef firstClef_ = Clef::Treble;
    bool set_ = false;
    bool chords_ = true;
};

// Where the notes decided go: the learning history, or nowhere.
class SightAnswers
{
  public:
    virtual ~SightAnswers() = default;
    virtual void begin() = 0; // the run's first line
    virtual void record(const AnswerRecord &answer) = 0;
    virtual void end() = 0; // the run ended
};

// "上一行：…": the figures of a line, and "本次共 …": those of the run.
QString SightLineText(const SightSession &line);
QString SightRunText(const SightRunSummary &run, SightMode mode);
// "按了 D3，红色的音是 C3": the key struck and the note it was taken for, as
// written.
QString SightWrongKeyText(const SightSession &line, const SightWrongKey &wrong);

// "渐快" in 跟拍模式 with 循环: the passage starts at a share of its tempo
// and, after each pass, comes a step faster when at least `raiseFrom` of its
// notes were right and on time (准), a step slower when fewer than
// `lowerBelow` were, up to `highest` and down to `lowest`.
struct AccelerandoRule {
    int start = 60;
    int step = 5;
    int lowest = 50;
    int highest = 100;
    double raiseFrom = 0.9;
    double lowerBelow = 0.7;
};
int NextTempoShare(int percent, int onTime, int notes, const AccelerandoRule &rule = {});

class SightRun
{
  public:
    // From the start to the first click, at least: the output's buffer settles.
    static constexpr int kLeadMs = 300;
    // How long after its deadline a note waits for a key that arrived in
    // time but has not been handled yet.
    static constexpr int kLateKeyGraceMs = 100;
    // "连续": how long before its last beat a line played through gives way
    // to the next: more than the sound output's largest buffer (40 ms) and
    // a tick of the window's.
    static constexpr int kStraightOnAheadMs = 60;
    // Clicks the metronome is given for a grid: far more than a run plays.
    static constexpr int kGridBeats = 1 << 24;

    struct Options {
        SightMode mode = SightMode::Wait;
        int readAhead = 0;
        bool adaptReadAhead = false;   // "提前读谱"
        bool straightOn = false;       // "连续"
        bool clicks = true;            // "节拍器": off, the beat is kept but not heard
        bool accompaniment = true;     // "伴奏"
        int accompanimentPercent = 80; // "伴奏音量"
        bool accelerando = false;      // "渐快"
        AccelerandoRule accelerandoRule = {};
    };

    // What a call changed, for the window to show.
    struct Events {
        bool newLine = false;               // another line is on the staff
        bool lineDone = false;              // the line before was played through
        QString lineText;                   // its figures (lineDone)
        std::optional<int> readAheadNow;    // "提前读谱" changed the span
        bool passageDone = false;           // the passage is played through; the run has ended
        QString summary;                    // the run's summary (passageDone)
        QString wrongKey;                   // a wrong key was struck: SightWrongKeyText
        bool listened = false;              // "听一遍" ended; the learner plays the line now
        std::optional<int> tempoPercentNow; // "渐快" set the next pass's tempo
    };

    // `metronome` may be null: the beat is then kept, not heard, from `clock`.
    SightRun(const TimeSource &clock, Metronome *metronome, SightAnswers *answers = nullptr);
    ~SightRun();
    // The accompaniment and "听一遍" sound through `accompanist`; null: silent.
    void setAccompanist(Accompanist *accompanist) { accompanist_ = accompanist; }
    // Told of each note the accompaniment (or "听一遍") strikes and when it
    // is heard on the run's clock, in µs, as soon as that is known: the
    // microphone tells the program's notes from the learner's by it.
    void setOnsets(std::function<void(int midi, std::int64_t heardUs)> onsets) { onsets_ = std::move(onsets); }

    // A new run (or the next line of one going on) from `source`, which
    // outlives the run.
    Events start(SightLineSource &source, const Options &options);
    // "换一行", or the way to play or the settings changed: what was decided
    // of the line counts, the next one takes its place.
    Events nextLine();
    // "结束": the run's summary; its history session ends.
    QString stop();
    bool running() const { return session_ != nullptr; }
    // The lines come from `source` from now on, from its start (the passage
    // was chosen anew); it outlives the run.
    void setSource(SightLineSource &source);

    Events press(int midi, std::int64_t atUs, AnswerSource source);
    // "听一遍": the line is played once at its tempo, the learner's part
    // with the rest, the cursor moving with it; then the learner plays it.
    // A key or "开始" (nextLine) stops it. False when nothing can sound.
    bool listen();
    bool listening() const { return listening_; }
    Events stopListening();
    // "伴奏", "伴奏音量", "节拍器": from the next line (or resumption) on.
    void setAccompaniment(bool on, int percent);
    void setClicks(bool on) { options_.clicks = on; }
    void setAccelerando(bool on, const AccelerandoRule &rule = {})
    {
        options_.accelerando = on;
        options_.accelerandoRule = rule;
    }
    // 跟拍模式: moves the line on to now; the window calls it every few ms.
    Events tick();
    void pause();
    void resume();
    bool paused() const { return paused_; }

    void setMode(SightMode mode) { options_.mode = mode; }
    // From now on, in the line being played too.
    void setReadAhead(int span);
    void setAdaptReadAhead(bool on) { options_.adaptReadAhead = on; }
    void setStraightOn(bool on) { options_.straightOn = on; }
    const Options &options() const { return options_; }

    const SightSession *session() const { return session_.get(); }
    const SightRunLine *line() const { return line_ ? &*line_ : nullptr; }
    int linesPlayed() const { return linesPlayed_; }
    // The lines played through, and what was decided of those left.
    const SightRunSummary &summary() const { return summary_; }
    // 跟拍模式: the time on the line's clock (ms from its first beat, the
    // count-in before 0); empty until the first click has been placed.
    std::optional<std::int64_t> lineNowMs() const;
    // 跟拍模式: the bar counted in is not heard (no sound output): the beat
    // to show, 1 for the first; empty once the line has begun.
    std::optional<int> silentCountIn() const;
    // Where the cursor stands: in 等待模式 on the note waited for, in
    // 跟拍模式 on the note due now (the first during the count-in); none
    // once the line is played.
    std::optional<int> cursorEvent() const;
    // The events marked red: the note of a chord each wrong key was taken
    // for, and those of a chord decided wrong or missed whose key never came.
    std::set<int> wrongEvents() const;
    std::set<int> hiddenEvents(bool hidePlayed) const;
    // The steady clock's time of the line's first beat, on the grid.
    std::optional<std::int64_t> lineStartUs() const;

  private:
    struct Grid {
        std::int64_t beatMs = 0;
        int accentEvery = 0;
        std::optional<std::int64_t> firstClickUs; // heard
        bool heard = false;
    };

    Events takeLine(bool playedThrough);
    Events lineDone();
    void leaveLine();
    void recordDecided();
    void placeOnGrid(bool playedThrough);
    void startGrid(std::int64_t lineStartBeat);
    void endGrid();
    void accompanyFrom(double fromTick);
    void accompanyWait(double fromTick, double untilTick, bool strikeHeld = false);
    double waitTick(int note) const;
    void playOnGrid(std::vector<TimedMessage> messages);
    void tellOnsets();
    void silence();
    std::int64_t beatsOf(const SightSession &line) const;
    std::int64_t msOnLine(std::int64_t us) const;

    const TimeSource &clock_;
    Metronome *metronome_;
    SightAnswers *answers_;
    SightLineSource *source_ = nullptr;
    Options options_;
    std::unique_ptr<SightSession> session_;
    std::optional<SightRunLine> line_;
    std::map<int, AnswerSource> sources_; // how each note's key was given
    int recorded_ = 0;                    // notes of the line already written
    bool begun_ = false;                  // the history's session is open
    SightRunSummary summary_;
    int linesPlayed_ = 0;
    std::int64_t lineShownUs_ = 0;
    std::optional<Grid> grid_;
    std::int64_t lineStartBeat_ = 0; // the line's first beat on the grid
    std::int64_t lineEndBeat_ = 0;   // the beat after its last
    bool paused_ = false;
    std::int64_t pausedAtUs_ = 0;
    int resumedAt_ = 0; // the note the line was taken up again from
    Accompanist *accompanist_ = nullptr;
    AccompanimentPlan plan_;
    std::int64_t waitTailEndsUs_ = 0; // 等待模式: the line before still sounds until then
    bool listening_ = false;
    std::function<void(int, std::int64_t)> onsets_;
    std::vector<std::pair<double, int>> onsetsOnGrid_; // beat, key: until the grid's first click is placed
    int passOnTime_ = 0;                               // "渐快": the pass going on so far
    int passNotes_ = 0;
};
