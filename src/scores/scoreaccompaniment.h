// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What sounds of a score while the learner plays a passage of one part or
// one hand: the other parts and, for one hand of a keyboard part, the other
// hand, each a voice of the accompaniment with its own instrument (the
// part's General MIDI program) and channel, which the learner turns on and
// off one by one. The notes of a line are those of the voices on in the
// line's bars, on the line's clock, a tied note struck once.

#include "practice/accompaniment.h"
#include "scores/scorelines.h"

#include <QString>

#include <vector>

struct AccompanimentVoice {
    int part = 0;
    int staff = 0; // 0: the whole part; 1 or 2: one hand of a keyboard part
    QString name;  // the part's name, or "右手"/"左手" of the learner's own part
    int program = 0;
    int channel = 1;
    bool on = true;
    bool operator==(const AccompanimentVoice &) const = default;
};

// Every part but the learner's, and the other hand when one hand is asked;
// none when the learner plays the whole of a one-part piece.
std::vector<AccompanimentVoice> AccompanimentVoices(const Score &score, const ScorePassage &passage);

// The notes of the voices on in bars [firstBar, lastBar] (indexes into the
// learner's part's bars), from the first bar's start.
std::vector<AccompanimentNote> ScoreAccompaniment(const Score &score, const ScorePassage &passage,
                                                  const std::vector<AccompanimentVoice> &voices, int firstBar,
                                                  int lastBar);
