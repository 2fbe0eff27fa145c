// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/diagnosis.h"

#include <cstdlib>

namespace
{

int midiOf(int step, int accidental)
{
    return Spelling{step, accidental}.midi();
}

bool samePitchClass(int a, int b)
{
    return ((a - b) % 12 + 12) % 12 == 0;
}

Clef otherClef(Clef clef)
{
    return clef == Clef::Treble ? Clef::Bass : Clef::Treble;
}

// The accidental the learner sees on a written note: its own sign when it
// has one, otherwise the key's for whatever letter the place is read as.
int accidentalAsRead(const StaffNote &asked, int readStep, const KeySignature &key)
{
    return key.signFor(asked.spelling()) == Sign::None ? key.accidentalOf(readStep % 7) : asked.accidental;
}

// One line per clef and side of the staff: where to start counting.
QString ledgerTip(Clef clef, bool above)
{
    if (clef == Clef::Treble)
        return above ? QStringLiteral("上加线数错了：从上加一线的 A5 往上数，每条加线隔一个三度。")
                     : QStringLiteral("下加线数错了：从中央 C 往下数，每条加线隔一个三度。");
    return above ? QStringLiteral("上加线数错了：从中央 C 往上数，每条加线隔一个三度。")
                 : QStringLiteral("下加线数错了：从下加一线的 E2 往下数，每条加线隔一个三度。");
}

QString letterWith(int letter, int accidental)
{
    return LetterName(letter) + AccidentalText(accidental);
}

QString keyTip(const StaffNote &asked, const KeySignature &key)
{
    const int letter = asked.letter();
    const int inKey = key.accidentalOf(letter);
    if (inKey != 0 && asked.accidental == inKey)
        return QStringLiteral("忘了调号：在%1里，谱上的 %2 要弹 %3。")
            .arg(key.name(), LetterName(letter), letterWith(letter, inKey));
    if (key.signFor(asked.spelling()) == Sign::Natural)
        return QStringLiteral("还原记号取消了调号：这里弹 %1，不弹 %2。")
            .arg(LetterName(letter), letterWith(letter, inKey));
    return QStringLiteral("调号里没有 %1：在%2里，%3 不升不降。")
        .arg(letterWith(letter, key.direction()), key.name(), LetterName(letter));
}

QString named(const Spelling &note, NameStyle names, const KeySignature &key)
{
    // Syllables say nothing of the octave; the letter name beside them does.
    if (names == NameStyle::FixedDo)
        return QStringLiteral("%1（%2）").arg(FixedDoName(note), LetterNameOf(note));
    return NoteLabel(note, names, key);
}

} // namespace

std::optional<Mistake> Diagnose(const StaffNote &asked, int answeredMidi, Clef clef, const KeySignature &key)
{
    if (answeredMidi == asked.midi())
        return std::nullopt;

    const int inKey = key.accidentalOf(asked.letter());
    if (inKey != 0 && asked.accidental == inKey && answeredMidi == midiOf(asked.step, 0))
        return Mistake::KeyForgotten;
    // The key's sharp or flat put on a letter outside the signature; not
    // when that sign lands on the white key of the next letter (E♯ is F, C♭
    // is B): that key is the neighbouring place, a step slip.
    const auto neighbourWhite = [&](int midi) {
        return midi == midiOf(asked.step + 1, 0) || midi == midiOf(asked.step - 1, 0);
    };
    if (key.direction() != 0 && asked.accidental == 0 && answeredMidi == midiOf(asked.step, key.direction()) &&
        !neighbourWhite(answeredMidi))
        return Mistake::KeyForgotten;

    if (samePitchClass(answeredMidi, asked.midi()))
        return Mistake::OctaveError;

    // The learner read the place `step` with the key (or the note's own sign).
    auto readAs = [&](int step) { return answeredMidi == midiOf(step, accidentalAsRead(asked, step, key)); };
    const int position = StaffPosition(asked, clef);
    if (LedgerLinesFor(position) != 0 && (readAs(asked.step + 2) || readAs(asked.step - 2)))
        return Mistake::LedgerMiscount;
    if (readAs(asked.step + 1) || readAs(asked.step - 1) || neighbourWhite(answeredMidi))
        return Mistake::StepSlip;

    // The note the same place has in the other clef, at its own pitch.
    const int otherStep = NoteAtPosition(position, otherClef(clef)).step;
    if (answeredMidi == midiOf(otherStep, accidentalAsRead(asked, otherStep, key)))
        return Mistake::ClefConfusion;
    return Mistake::Other;
}

Finding DiagnoseWrongKey(const Question &question, int answeredMidi, const std::vector<StaffNote> &awaited)
{
    std::optional<Finding> best;
    for (const StaffNote &note : awaited) {
        if (note.midi() == answeredMidi)
            continue;
        const Mistake kind =
            Diagnose(note, answeredMidi, question.staffOf(note), question.key).value_or(Mistake::Other);
        const bool better =
            !best || kind < best->kind ||
            (kind == best->kind && std::abs(note.midi() - answeredMidi) < std::abs(best->asked.midi() - answeredMidi));
        if (better)
            best = Finding{kind, note, answeredMidi};
    }
    return best.value_or(
        Finding{Mistake::Other, awaited.empty() ? question.notes.front() : awaited.front(), answeredMidi});
}

QString MistakeName(Mistake kind)
{
    switch (kind) {
    case Mistake::KeyForgotten:
        return QStringLiteral("忘了调号");
    case Mistake::OctaveError:
        return QStringLiteral("八度错误");
    case Mistake::LedgerMiscount:
        return QStringLiteral("加线数错");
    case Mistake::StepSlip:
        return QStringLiteral("差一步（线间看错）");
    case Mistake::ClefConfusion:
        return QStringLiteral("谱号看错");
    case Mistake::Other:
        break;
    }
    return QStringLiteral("其他");
}

QString MistakeTip(const Finding &finding, const Question &question)
{
    const Clef clef = question.staffOf(finding.asked);
    switch (finding.kind) {
    case Mistake::KeyForgotten:
        return keyTip(finding.asked, question.key);
    case Mistake::OctaveError:
        return QStringLiteral("音名对了，八度错了：以中央 C 为界，先看它在中央 C 的上方还是下方，再数八度。");
    case Mistake::LedgerMiscount:
        return ledgerTip(clef, LedgerLinesFor(StaffPosition(finding.asked, clef)) > 0);
    case Mistake::StepSlip:
        return QStringLiteral("差了一步：先看符头是压在线上还是夹在两线之间，再从认得的线一步一步数。");
    case Mistake::ClefConfusion:
        return clef == Clef::Treble ? QStringLiteral("看错了谱号：这是高音谱号，第二线是 G4；按低音谱号读会高出三度。")
                                    : QStringLiteral("看错了谱号：这是低音谱号，第四线是 F3；按高音谱号读会低出三度。");
    case Mistake::Other:
        break;
    }
    return QStringLiteral("再看一遍：先找离它最近、认得的线，再一步一步数过去。");
}

QString MistakeSentence(const Finding &finding, const Question &question, NameStyle names)
{
    const QString tip = MistakeTip(finding, question);
    if (names == NameStyle::None)
        return tip;
    return QStringLiteral("谱上是 %1，你按的是 %2。")
               .arg(named(finding.asked.spelling(), names, question.key),
                    named(question.key.spell(finding.answeredMidi), names, question.key)) +
           tip;
}
