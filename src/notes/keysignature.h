// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The major keys from seven flats to seven sharps and how music is spelt in
// them: which letters the signature alters, in what order its signs stand,
// the key's Chinese name ("G 大调（1♯）"), the spelling of a pitch in the key
// and the sign a written note needs in front of it. Letters count from C
// (C = 0 .. B = 6); a written note is a diatonic step (octave * 7 + letter)
// with an accidental of -1 (flat), 0 or +1 (sharp).

#include <QString>

#include <vector>

// A pitch written as a letter in an octave with an accidental.
struct Spelling {
    int step = 0;       // octave * 7 + letter
    int accidental = 0; // -1 flat, 0 natural, +1 sharp

    int letter() const { return step % 7; }
    int octave() const { return step / 7; }
    int midi() const;
    bool operator==(const Spelling &) const = default;
};

// The sign written in front of a note on a staff with a key signature.
// A double sharp or double flat only as a score writes one (a key
// signature never asks for it).
enum class Sign { None, Sharp, Flat, Natural, DoubleSharp, DoubleFlat };

class KeySignature
{
  public:
    static constexpr int kMostAccidentals = 7;

    constexpr KeySignature() = default; // C major
    // -7..7: seven flats (C♭ major) .. none (C major) .. seven sharps (C♯ major).
    // Values outside are clamped.
    explicit constexpr KeySignature(int fifths)
        : fifths_(fifths < -kMostAccidentals ? -kMostAccidentals
                                             : (fifths > kMostAccidentals ? kMostAccidentals : fifths))
    {
    }
    // All fifteen, from seven flats to seven sharps.
    static std::vector<KeySignature> all();

    int fifths() const { return fifths_; }
    int sharps() const { return fifths_ > 0 ? fifths_ : 0; }
    int flats() const { return fifths_ < 0 ? -fifths_ : 0; }
    // +1 for a sharp key, -1 for a flat key, 0 for C major.
    int direction() const { return (fifths_ > 0) - (fifths_ < 0); }

    // What the signature does to a letter: +1, -1 or 0.
    int accidentalOf(int letter) const;
    // The letters of the signature's signs in the order they are written
    // (sharps F C G D A E B, flats B E A D G C F).
    std::vector<int> signLetters() const;

    Spelling tonic(int octave) const;
    // "G 大调（1♯）", "B♭ 大调（2♭）", "C 大调（无升降号）".
    QString name() const;

    // A MIDI note spelt as this key spells it: the scale's own letter when the
    // pitch belongs to the key; otherwise a natural if one fits, then the
    // key's direction (sharps in C major and the sharp keys, flats in the flat
    // keys). Never a double sharp or flat.
    Spelling spell(int midi) const;
    // The written note as this key reads it (the signature applied).
    Spelling inKey(int step) const { return Spelling{step, accidentalOf(step % 7)}; }
    bool belongs(const Spelling &note) const { return note.accidental == accidentalOf(note.letter()); }
    // The sign a note needs in front of it with this signature: none when the
    // signature already gives its accidental, a natural when it cancels one.
    Sign signFor(const Spelling &note) const;

    bool operator==(const KeySignature &) const = default;

  private:
    int fifths_ = 0;
};

// "C", "D" .. "B".
QString LetterName(int letter);
// "♯", "♭" or nothing.
QString AccidentalText(int accidental);
