// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The building blocks of intensive training and the comprehensive test: the
// settings they run under, how a question is drawn, how the training adapts
// its time limit and which notes it asks again. How keys answer a question is
// the answer rule's (answerrule.h).

#include "practice/readingsettings.h"
#include "practice/staffnote.h"

#include <map>
#include <set>
#include <vector>

class RandomSource;

struct ExerciseSettings {
    Clef clef = Clef::Treble;
    bool chords = false;     // two- and three-note chords instead of single notes
    bool halfTones = false;  // sharps and flats besides the natural notes
    int testSeconds = 60;    // length of the comprehensive test; 0 = until finished by hand
    ReadingSettings reading; // range, key, staff and names from "练习设置"
    // Only notes within one of these ranges are asked (a fluency set's parts
    // of the staff); empty: the whole range.
    std::vector<NoteRange> within;
    // The notes to ask, each on its staff, in this order first and then
    // again as the training's weights say (today's practice); empty: drawn
    // from the range.
    std::vector<WrittenNote> plan;
    // The fluency set this test is (its number); 0: not one.
    int fluencySet = 0;
    // The clefs printed on the staves: treble and bass, unless a score's
    // line says otherwise (a viola's alto clef).
    StaffClefs clefs;
};

struct Question {
    std::vector<StaffNote> notes; // from the lowest to the highest, spelt in `key`
    Clef clef = Clef::Treble;     // the staff it is written on, unless on the grand staff
    bool grandStaff = false;
    bool middleCOnTreble = true; // the grand staff's C4 under the treble staff, else over the bass staff
    KeySignature key{};

    // The staff a note of the question is written on, and its place there.
    Clef staffOf(const StaffNote &note) const;
    int positionOf(const StaffNote &note) const { return StaffPosition(note, staffOf(note)); }
    bool isChord() const { return notes.size() > 1; }
    bool hasAccidental() const;
    std::set<int> keys() const; // the MIDI notes to press
    QString name() const;       // "C4" or "C4-E4-G4"
};

// How often a note is asked besides its base share: 1 for a note the learner
// knows, more for one missed or answered slowly.
class MissWeights
{
  public:
    enum class Outcome { Quick, Slow, Missed };
    static constexpr int kSlowPenalty = 1;
    static constexpr int kMissPenalty = 3;
    static constexpr int kMaxPenalty = 6;

    void record(const StaffNote &note, Outcome outcome);
    int multiplier(const StaffNote &note) const;

  private:
    std::map<StaffNote, int> penalty_;
};

// Draws questions within the chosen range on the chosen staff, spelt in the
// chosen key (a new one for each question when the key is "随机"). The two
// clefs in turn change clef with every question, starting with the main
// window's. With half tones, notes leave the key by a sharp, a flat or a
// natural, never as E♯, B♯, C♭ or F♭ unless the key holds them; a chord's
// accidentals all point one way, the key's way in a key with a signature.
class QuestionGenerator
{
  public:
    QuestionGenerator(const ExerciseSettings &settings, RandomSource &random);

    // `weights` (may be null) makes missed and slow notes come back more often.
    // Never the same notes twice in a row: the learner could not tell that a
    // new question came.
    Question next(const MissWeights *weights = nullptr);

    // Every note the next question may hold (for the staff and key of the
    // question drawn last, or of the first one), with its base share of the draws.
    struct Candidate {
        StaffNote note;
        int baseWeight = 1;
    };
    const std::vector<Candidate> &candidates() const { return pool_; }
    bool isCandidate(const StaffNote &note) const;

  private:
    void prepare(Clef clef, const KeySignature &key);
    StaffNote drawNote(const MissWeights *weights, int direction);
    Question chordAround(const StaffNote &focus, const KeySignature &key);
    bool spell(int step, int wantedAccidental, int direction, const KeySignature &key, StaffNote &out) const;
    void placeMiddleC(Question &q);
    Question draw(const MissWeights *weights, Clef clef, const KeySignature &key);
    Question dress(Question q, Clef clef, const KeySignature &key);

    ExerciseSettings settings_;
    RandomSource &random_;
    std::vector<Candidate> pool_;
    Clef poolClef_ = Clef::Treble;
    KeySignature poolKey_;
    Clef nextClef_ = Clef::Treble;
    Question last_;
};

// The training's time limit per question: shorter after a right answer in
// time, longer after a wrong or late one, within fixed bounds.
class Pacer
{
  public:
    static constexpr int kStartMs = 5000;
    static constexpr int kFloorMs = 800;
    static constexpr int kCeilingMs = 8000;
    static constexpr double kFaster = 0.9;
    static constexpr double kSlower = 1.2;

    int limitMs() const { return limitMs_; }
    void rightInTime();
    void wrongOrLate();

  private:
    int limitMs_ = kStartMs;
};
