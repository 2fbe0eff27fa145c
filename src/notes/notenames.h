// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the exercises name a note on the keys and in their feedback: by letter
// ("F♯4"), by fixed-do syllable ("fa♯", the same syllable in every key), by
// numbered notation (简谱: "♯4", the degree counted from the key's tonic with
// dots above or below for the octave), or not at all.
//
// Numbered notation has no dots in the octave that starts on the tonic
// written in octave 4 (C4..B4 in C major, G4..F♯5 in G major); each octave
// above adds a dot over the digit, each octave below a dot under it.

#include "notes/keysignature.h"

#include <QString>

enum class NameStyle { Letters, FixedDo, Numbered, None };

struct NumberedName {
    QString degree; // "1".."7", with "♯" or "♭" in front when the note leaves the key
    int dots = 0;   // octaves above (+) or below (-) the undotted one
    // The degree with combining dots (U+0307 above, U+0323 below), for plain text.
    QString text() const;
    bool operator==(const NumberedName &) const = default;
};

NumberedName NumberedNameOf(const Spelling &note, const KeySignature &key);
// "do" "re" "mi" "fa" "sol" "la" "si", with "♯" or "♭" after it.
QString FixedDoName(const Spelling &note);
// "F♯4", or "F♯" without the octave.
QString LetterNameOf(const Spelling &note, bool withOctave = true);

// The name in the chosen style; empty for NameStyle::None. Letters carry the
// octave only when `withOctave` is set; syllables never do.
QString NoteLabel(const Spelling &note, NameStyle style, const KeySignature &key, bool withOctave = true);
// The style's name in the settings dialog: "字母（C D E）" ...
QString NameStyleTitle(NameStyle style);
