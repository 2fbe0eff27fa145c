// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/readingsettings.h"

#include "practice/settingsstore.h"

#include <algorithm>
#include <iterator>

namespace
{

// Works out which notes a reading exercise may ask, and loads and saves the choices behind that.
// Ranges are pairs of staff steps, both ends included: a preset or the learner's own range is cut
// to what the staff can show and the keyboard can play, with a preset standing in when nothing is
// left. Choices are stored as short texts, and a text that can't be read leaves the default in
// place.
int stepOf(char letter, int octave)
{
    return StaffNote::of(letter, octave).step;
}

// Ranges that don't overlap come out with lowest above highest; callers with a custom range test
// for that with empty().
NoteRange intersect(const NoteRange &a, const NoteRange &b)
{
    return NoteRange{std::max(a.lowest, b.lowest), std::min(a.highest, b.highest)};
}

// What a staff can show and the keyboard can play.
NoteRange staffLimits(Clef clef)
{
    const int bottom = BottomLineStep(clef);
    return intersect(NoteRange{bottom + kLowestReadablePosition, bottom + kHighestReadablePosition}, KeyboardRange());
}

// Positions count from the bottom line as 0, one per line or space, so the top line is 8 and -1 to
// 9 takes in the spaces just outside the staff.
NoteRange positions(Clef clef, int lowest, int highest)
{
    const int bottom = BottomLineStep(clef);
    return NoteRange{bottom + lowest, bottom + highest};
}

// Stored names of the choices, in the order of their enums.
const char *const kRangeKeys[] = {"beginner", "elementary", "intermediate", "advanced", "custom"};
const char *const kStaffKeys[] = {"clef", "alternating", "grand"};
const char *const kNameKeys[] = {"letters", "fixed-do", "numbered", "none"};

// The index of the matching name becomes the enum value, so "grand" at index 2 gives Enum(2).
// Without a match, out is left untouched, which is how defaults survive loading.
template <class Enum, std::size_t N> bool readChoice(const QString &text, const char *const (&names)[N], Enum &out)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (text == QLatin1String(names[i])) {
            out = Enum(i);
            return true;
        }
    }
    return false;
}

// "C4" -> its step, for the white keys of the keyboard only.
bool readWhiteKey(const QString &text, int &step)
{
    if (text.size() != 2)
        return false;
    const char letter = text[0].toLatin1();
    const int octave = text[1].digitValue();
    // digitValue() gives -1 for a character that is no digit, hence the test on octave.
    if (letter < 'A' || letter > 'G' || octave < 0)
        return false;
    const int s = stepOf(letter, octave);
    // A well-formed name can still lie off the keyboard, such as B1 or D7.
    if (!KeyboardRange().contains(s))
        return false;
    step = s;
    return true;
}

QString whiteKeyName(int step)
{
    // The inverse of readWhiteKey: step 30 is letter index 2 (30 % 7) in octave 4 (30 / 7). The
    // keyboard's octaves have one digit, so the name keeps the two characters the reader insists
    // on.
    return LetterName(step % 7) + QString::number(step / 7);
}

const QString kRangeKey = QStringLiteral("reading/range");
const QString kLowestKey = QStringLiteral("reading/lowest");
const QString kHighestKey = QStringLiteral("reading/highest");
const QString kKeyKey = QStringLiteral("reading/key");
const QString kStaffKey = QStringLiteral("reading/staff");
const QString kNamesKey = QStringLiteral("reading/names");
const QString kFadeNamesKey = QStringLiteral("reading/fadeNames");
// Not a settings key like those above but the value stored under kKeyKey when the key is random.
const QString kRandomKey = QStringLiteral("random");

} // namespace

NoteRange KeyboardRange()
{
    return NoteRange{stepOf('C', 2), stepOf('C', 7)};
}

NoteRange PresetRange(RangePreset preset, Clef clef)
{
    const bool treble = clef == Clef::Treble;
    NoteRange r;
    switch (preset) {
    case RangePreset::Beginner:
        r = treble ? NoteRange{stepOf('C', 4), stepOf('G', 4)} : NoteRange{stepOf('F', 3), stepOf('C', 4)};
        break;
    case RangePreset::Elementary:
        r = positions(clef, -1, 9); // hanging under the bottom line .. over the top line
        break;
    case RangePreset::Intermediate:
        r = positions(clef, -5, 13); // under the second ledger line .. over the second
        break;
    case RangePreset::Advanced:
    case RangePreset::Custom:
        r = KeyboardRange();
        break;
    }
    // This cut gives each staff its own part of the keyboard for Advanced and Custom, which start
    // from the full C2 to C7.
    return intersect(r, staffLimits(clef));
}

NoteRange GrandStaffPresetRange(RangePreset preset)
{
    // For Beginner this joins F3 to C4 and C4 to G4 into F3 to G4.
    return NoteRange{PresetRange(preset, Clef::Bass).lowest, PresetRange(preset, Clef::Treble).highest};
}

StaffRange RangeOnStaff(const ReadingSettings &settings, Clef clef)
{
    if (settings.range != RangePreset::Custom)
        return StaffRange{PresetRange(settings.range, clef), false};
    const NoteRange r = intersect(settings.custom, staffLimits(clef));
    // A custom range may lie wholly outside this staff; Intermediate then replaces it, and the
    // true tells the caller so.
    if (r.empty())
        return StaffRange{PresetRange(RangePreset::Intermediate, clef), true};
    return StaffRange{r, false};
}

NoteRange RangeOnGrandStaff(const ReadingSettings &settings)
{
    if (settings.range != RangePreset::Custom)
        return GrandStaffPresetRange(settings.range);
    // Cut to the keyboard only, not to one staff's limits, since the range may run across both
    // staves.
    const NoteRange r = intersect(settings.custom, KeyboardRange());
    return r.empty() ? GrandStaffPresetRange(RangePreset::Intermediate) : r;
}

QString RangePresetTitle(RangePreset preset)
{
    switch (preset) {
    case RangePreset::Beginner:
        return QStringLiteral("入门");
    case RangePreset::Elementary:
        return QStringLiteral("初级");
    case RangePreset::Intermediate:
        return QStringLiteral("中级");
    case RangePreset::Advanced:
        return QStringLiteral("高级");
    case RangePreset::Custom:
        break;
    }
    return QStringLiteral("自定义");
}

QString StaffChoiceTitle(StaffChoice choice, Clef mainWindowClef)
{
    switch (choice) {
    case StaffChoice::MainWindowClef:
        return mainWindowClef == Clef::Treble ? QStringLiteral("高音谱号") : QStringLiteral("低音谱号");
    case StaffChoice::Alternating:
        return QStringLiteral("高低音谱号交替");
    case StaffChoice::Grand:
        break;
    }
    return QStringLiteral("大谱表");
}

QString KeyChoiceTitle(const ReadingSettings &settings)
{
    return settings.randomKey ? QStringLiteral("随机") : settings.key.name();
}

ReadingSettings LoadReadingSettings(const SettingsStore &store)
{
    ReadingSettings s;
    readChoice(store.value(kRangeKey), kRangeKeys, s.range);
    // Both ends are read into a copy and taken over together, so one bad end, or a lowest not
    // below the highest, keeps the whole default range.
    NoteRange custom = s.custom;
    if (readWhiteKey(store.value(kLowestKey), custom.lowest) &&
        readWhiteKey(store.value(kHighestKey), custom.highest) && custom.lowest < custom.highest)
        s.custom = custom;
    const QString key = store.value(kKeyKey);
    // toInt() returns 0 on failure as well, so the flag is needed to tell a stored "0" from
    // unreadable text.
    bool isNumber = false;
    const int fifths = key.toInt(&isNumber);
    if (key == kRandomKey)
        s.randomKey = true;
    else if (isNumber && fifths >= -KeySignature::kMostAccidentals && fifths <= KeySignature::kMostAccidentals)
        s.key = KeySignature(fifths);
    readChoice(store.value(kStaffKey), kStaffKeys, s.staff);
    readChoice(store.value(kNamesKey), kNameKeys, s.names);
    s.fadeNames = store.value(kFadeNamesKey) == QLatin1String("1");
    return s;
}

void SaveReadingSettings(SettingsStore &store, const ReadingSettings &settings)
{
    // The enum's number indexes the name table, so a new choice needs its name at the same place
    // there.
    store.setValue(kRangeKey, QLatin1String(kRangeKeys[int(settings.range)]));
    store.setValue(kLowestKey, whiteKeyName(settings.custom.lowest));
    store.setValue(kHighestKey, whiteKeyName(settings.custom.highest));
    // With a random key the word takes the place of the number, so the fifths are not stored.
    store.setValue(kKeyKey, settings.randomKey ? kRandomKey : QString::number(settings.key.fifths()));
    store.setValue(kStaffKey, QLatin1String(kStaffKeys[int(settings.staff)]));
    store.setValue(kNamesKey, QLatin1String(kNameKeys[int(settings.names)]));
    store.setValue(kFadeNamesKey, settings.fadeNames ? QStringLiteral("1") : QStringLiteral("0"));
}
