// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a microphone's pitch track means as played notes, without any sound
// device: frames of pitch, level and onsets in, the written notes that went
// down and came up out. A note is reported once its pitch has held within a
// tolerance of one semitone's centre for a short time; a pitch a harmonic
// away from the note down (an octave, a twelfth, two octaves: the analyser's
// usual slip, and what a fading note leaves) does not replace it unless it
// holds long at the note's loudness; a note ends when the level falls under
// the gate, when another pitch has held, or when an attack starts it again
// (a repeated note); what comes back without an attack just after a note
// ended (the room's echo) starts nothing; the gate follows the room's sound
// up when it is louder than the gate set. The instrument's transposition and the
// tuning reference turn what sounds into what is written.

#include "listening/multipitch.h"
#include "listening/roomfloor.h"

#include <deque>
#include <optional>
#include <vector>

// One analysis frame of the sound heard.
struct PitchFrame {
    double atMs = 0.0;       // the frame's time, from the start of listening
    double hz = 0.0;         // the pitch found; 0: none
    double confidence = 0.0; // how sure the analyser is of it, 0..1
    double levelDb = -120.0; // the frame's level, dB below full scale
    bool onset = false;      // a note's attack begins in this frame
    // The keys sounding together, as they sound, most salient first (empty:
    // not analysed, or nothing).
    std::vector<SoundingKey> keys;
};

struct DeciderSettings {
    double a4Hz = 440.0;   // the tuning reference, 415..466
    int writtenOffset = 0; // semitones from what sounds to what is written
    double gateDb = -55.0; // quieter than this is silence (set by 校准)
    // The gate rises to this far over the room's sound heard while
    // listening, when that is higher (a fan started after 校准); none: it
    // stays where it is set.
    std::optional<double> overRoomDb = 3.0;
    double toleranceCents = 40.0; // off a semitone's centre by more: no note
    double holdMs = 20.0;         // how long a pitch holds before it counts
    double lowHoldMs = 40.0;      // the same under C3 (sounding), whose attack takes longer to settle
    int lowUnder = 48;
    // An onset starts a held note again only when the level rises this much
    // over its lowest of the last 30 ms: a re-attack, not a ripple in the decay.
    double reattackDb = 4.0;
    // ... and comes back within this much of the note's loudest.
    double reattackUnderPeakDb = 10.0;
    // An onset this soon after the note went down is still its own attack.
    double attackMs = 80.0;
    // A note begins only this far over the gate, and stays down while over
    // the gate: a fading tail that wavers around the gate starts nothing.
    double startOverGateDb = 6.0;
    // While the level still swells this much within 30 ms (a blown or bowed
    // attack, whose first pitch is often an octave off), the note waits, up
    // to `swellWaitMs` more.
    double swellDb = 6.0;
    double swellWaitMs = 25.0;
    double minConfidence = 0.8; // the analyser's confidence a frame needs
    // While a pitch is decided it may move over at most this many cents;
    // 0: any (within the tolerance).
    double steadyCents = 0.0;
    // A pitch that slid into the next semitone from the one before it,
    // with a note down and no attack since (a slide, or a legato semitone
    // step), holds this long, moving over at most this many cents: a
    // slide's keys passed on the way move on before, a step's plateau
    // does not. A new note over the last one's tail comes from further.
    double glideHoldMs = 50.0;
    double glideSteadyCents = 25.0;
    // For so long after a note ended, its pitch (or a harmonic of it) coming
    // back without an attack is its echo, not a note.
    double tailMs = 300.0;
    int lowestMidi = 36; // C2 .. C7, as written
    int highestMidi = 96;
    // A note decided this soon after an attack must sound within this of
    // the attack's loudest (a click's ringing has fallen further).
    double fallenWithinMs = 150.0;
    double fallenDb = 12.0;
    // A note held at a steady pitch whose level (the loudest of each 16 ms,
    // a low string's period) dips this far under its loudest of the 150 ms
    // before and rises again `repeatRiseDb` over the dip's lowest within
    // `repeatDipMs`, is played again: a tongued or bowed legato repeat,
    // which no onset marks (FluidR3's cello dips 8 dB for 170 ms between
    // bows). None: a dip is no repeat (a struck string has its attack).
    std::optional<double> repeatDipDb = 6.0;
    double repeatRiseDb = 5.0;
    double repeatDipMs = 250.0;
    // Chords (a piano's): two keys or more struck together, each held in
    // the frames' keys this long, go down together, and a single pitch no
    // key of the chord heard explains (the chord's common period) is not a
    // note. Off: the keys are not looked at (a voice or a flute sounds one).
    bool chords = false;
    double chordHoldMs = 30.0;
    // A key counts as struck at an attack only when its salience rose this
    // many times over what it was just before: the keys still ringing from
    // the last chord (a pedal, legato) are not struck again.
    double struckRise = 2.0;
    // For so long after a chord went down, a key of it found later (a soft
    // inner note, or one struck a little late) joins it.
    double chordJoinMs = 120.0;
    // A chord goes down no sooner than this after its attack, and only
    // while its level holds within this of the attack's loudest.
    double chordSoonestMs = 60.0;
    double chordUnderPeakDb = 6.0;
};

struct HeardNote {
    enum class Kind { Down, Up };
    Kind kind = Kind::Down;
    int midi = 0;       // as written
    double atMs = 0.0;  // the frame that decided it
    double cents = 0.0; // the pitch's distance from the note when it went down
    // Down: when the note's sound began, as near as the frames tell: its
    // attack if one came just before its pitch was first heard, else then.
    double startMs = 0.0;
    bool attacked = false; // it began with an attack (an onset, or out of silence)
    bool operator==(const HeardNote &) const = default;
};

class NoteDecider
{
  public:
    explicit NoteDecider(const DeciderSettings &settings = {}) : settings_(settings) {}

    const DeciderSettings &settings() const { return settings_; }
    // The gate in force: the one set, or higher over the room heard.
    double gateDb() const;
    void setSettings(const DeciderSettings &settings);

    // Takes one frame; returns the notes it ended and began, in that order.
    std::vector<HeardNote> feed(const PitchFrame &frame);
    // Ends the note that sounds (listening stopped).
    std::vector<HeardNote> stop(double atMs);

    // The written note down now, if any.
    std::optional<int> down() const { return down_; }

    // The sounding note nearest to `hz` and its distance from it in cents
    // under the tuning reference; none for no pitch.
    static std::optional<int> NearestMidi(double hz, double a4Hz, double *cents = nullptr);

  private:
    struct Candidate {
        int midi = 0; // sounding
        double since = 0.0;
        double cents = 0.0;
        int frames = 0; // heard in so far
        double lowestCents = 0.0, highestCents = 0.0;
        double heardFrom = 0.0; // the first frame of this pitch, a settling slide included
        bool glide = false;     // the pitch slid into it from the next semitone, no attack between
    };

    void release(double atMs, std::vector<HeardNote> &out);
    // The legato repeat of the note down a frame ends, if any.
    bool repeatedByDip(const PitchFrame &f, std::vector<HeardNote> &out);
    // The chord's part of a frame; true when it decided the frame (the
    // single pitch is not looked at).
    bool feedChord(const PitchFrame &f, std::vector<HeardNote> &out);

    DeciderSettings settings_;
    RoomFloor room_;
    std::optional<int> down_; // written
    double downAtMs_ = 0.0;
    double peakDb_ = -120.0;          // the note down's loudest
    std::optional<int> downSounding_; // the same note as it sounds
    std::optional<Candidate> candidate_;
    int unclearFrames_ = 0;                // in a row, while a candidate waits
    std::optional<double> attackMs_;       // the last onset, or the last frame over the gate after silence
    bool silent_ = true;                   // the last frame was under the gate
    std::optional<Candidate> octaveAway_;  // a pitch an octave from the note down, while it lasts
    std::optional<Candidate> lastSounded_; // the note that ended last, as it sounded, until an attack
    std::optional<int> lastClear_;         // the semitone of the last clear frame, as it sounds
    std::vector<std::pair<double, double>> recentLevels_; // (ms, dB) of the last 30 ms
    std::vector<int> chordDown_;                          // sounding, while a chord is down
    double chordAtMs_ = 0.0;                              // when it went down
    double chordStartMs_ = 0.0;                           // when its sound began
    std::vector<std::pair<int, double>> struckSince_;     // sounding keys struck, and since when, in a row
    std::vector<SoundingKey> beforeAttack_;               // the keys sounding just before the last attack
    std::deque<std::pair<double, std::vector<SoundingKey>>> recentKeys_; // of the last 40 ms
    std::vector<SoundingKey> heardKeys_;                                 // the last keys heard over the gate
    double heardKeysAt_ = -1e9;
    std::optional<double> risenAttackMs_;            // the last attack the level rose at (a chord follows one)
    double attackPeakDb_ = -120.0;                   // the loudest frame since it
    std::deque<std::pair<double, double>> envelope_; // (ms, dB) of the note down, the last 150 ms
    std::optional<double> dipSince_;                 // the level dipped under it then
    double dipFromDb_ = 0.0;                         // the level it dipped from
    double dipLowestDb_ = 0.0;
    double dipLowestAt_ = 0.0;
};
