// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why an answer was wrong: the mistake a wrong key most likely shows, a
// one-line tip for it, and the sentence training shows after the answer.
//
// The kinds, checked in this order; the first that explains the key wins:
//   1. key signature forgotten: the right line or space, but the natural
//      where the key makes it sharp or flat, or the key's sharp or flat where
//      the note is natural (a letter outside the signature, or a natural sign);
//   2. octave error: the right note in another octave;
//   3. ledger-line miscount: a note on ledger lines answered a third (one
//      ledger line) above or below;
//   4. step slip: the neighbouring line or space, read with the key or as
//      its white key (in A major, E5 answered F5);
//   5. clef confusion: the note the same place has in the other clef, at
//      that pitch (the treble staff's bottom line E4 read as the bass staff's
//      G2); the other clef's letter in another octave is something else;
//   6. anything else.
// Why this order where two kinds explain the same key:
// - Key forgotten before step slip: in F♯ major the F natural answering F♯
//   is also E♯, the step below. The learner read the head's place right and
//   left out the signature; that needs one slip, not a misread line.
// - Ledger-line miscount before clef confusion: a note over the treble staff
//   answered a third higher (A5 as C6) also has the letter the bass clef gives
//   that place. One ledger line counted too many keeps the learner's octave
//   and is what the ledger lines invite; a clef read wrongly would mostly show
//   on the staff itself too.
// - Octave error before clef confusion: a right letter shows the clef was read
//   right. With the treble and bass clefs the two never meet: the other clef
//   moves every letter by a third, so its answer is never the asked pitch in
//   another octave.

#include "notes/notenames.h"
#include "practice/exercise.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

// Kept by number in the learning history: never renumber.
enum class Mistake { KeyForgotten, OctaveError, LedgerMiscount, StepSlip, ClefConfusion, Other };
constexpr int kMistakeKinds = 6;

// The mistake an answered key shows for a note written on `clef` in `key`;
// nullopt when the key is the note.
std::optional<Mistake> Diagnose(const StaffNote &asked, int answeredMidi, Clef clef, const KeySignature &key);

// A wrong key against a question: among the notes the answer rule still
// awaited when the key came (for a chord, those not yet pressed), the one the
// key explains best (the earliest kind above, then the nearest).
struct Finding {
    Mistake kind = Mistake::Other;
    StaffNote asked;
    int answeredMidi = 0;
};
Finding DiagnoseWrongKey(const Question &question, int answeredMidi, const std::vector<StaffNote> &awaited);

// "差一步", "八度错误", "加线数错", "谱号看错", "忘了调号", "其他".
QString MistakeName(Mistake kind);
// One line that says how to read it right next time.
QString MistakeTip(const Finding &finding, const Question &question);
// What training shows after a wrong answer: what was written, what was
// pressed (named as the learner chose, nothing when names are off) and the tip.
QString MistakeSentence(const Finding &finding, const Question &question, NameStyle names);
