// SPDX-License-Identifier: GPL-3.0-or-later
#include "midiin/midiinmapping.h"

#include <array>

namespace
{

// Sorts one message by status and note into a press, a release, a notice or a message for the
// synthesizer, and builds the messages and texts that go with it. The order of the tests carries
// the rules: a Note On with velocity 0 fails the press test and falls through to the release. Only
// the notices keep state between calls.
constexpr std::uint8_t kPolyPressureStatus = 0xA0;
constexpr std::uint8_t kControlChangeStatus = 0xB0;
constexpr std::uint8_t kChannelPressureStatus = 0xD0;
constexpr std::uint8_t kPitchBendStatus = 0xE0;

// The message kinds that change how sounding notes sound without playing one.
constexpr std::array<std::uint8_t, 4> kSoundShapingKinds{kPolyPressureStatus, kControlChangeStatus,
                                                         kChannelPressureStatus, kPitchBendStatus};

bool onKeyboard(int note)
{
    return note >= kLowestKeyNote && note <= kHighestKeyNote;
}

} // namespace

MidiInDecision DecideMidiIn(const ShortMessage &message)
{
    const std::uint8_t kind = message.kind();
    const int note = message.data1;
    if (message.status >= 0xF0)
        return {};
    if (kind == kNoteOnStatus && message.data2 > 0) {
        if (!onKeyboard(note))
            return {MidiInAction::OutOfRange, note};
        return {MidiInAction::PressKey, note, message.data2};
    }
    if (kind == kNoteOnStatus || kind == kNoteOffStatus) {
        // Its press struck no key, so nothing needs letting go.
        if (!onKeyboard(note))
            return {};
        return {MidiInAction::ReleaseKey, note};
    }
    for (std::uint8_t shaping : kSoundShapingKinds) {
        // The kind goes out without the channel, so 0xB3 is sent as 0xB0, channel 1.
        if (kind == shaping)
            return {MidiInAction::ToSynthesizer, -1, 0, PackShortMessage(kind, message.data1, message.data2)};
    }
    return {};
}

std::uint32_t NoteOnMessageWithVelocity(int note, int velocity)
{
    // The mask keeps seven bits and does not clamp: velocity 128 would become 0, which means a
    // release.
    return PackShortMessage(kNoteOnStatus, std::uint8_t(note & 0x7F), std::uint8_t(velocity & 0x7F));
}

std::uint32_t NoteOffMessage(int note)
{
    return PackShortMessage(kNoteOffStatus, std::uint8_t(note & 0x7F), 0);
}

QString MidiNoteName(int note)
{
    static const std::array<const char *, 12> kNames{"C", "#C", "D", "#D", "E", "F", "#F", "G", "#G", "A", "#A", "B"};
    // Note 60 gives 60 / 12 - 1 = 4 and index 0, so "C4"; the note must not be negative, or the
    // index leaves the table.
    const int octave = note / 12 - 1;
    return QLatin1String(kNames[std::size_t(note % 12)]) + QString::number(octave);
}

std::optional<QString> OutOfRangeNotices::noticeFor(int note)
{
    // The range is checked before test(), which throws beyond 127.
    if (note < 0 || note > 127 || told_.test(std::size_t(note)))
        return std::nullopt;
    told_.set(std::size_t(note));
    return QStringLiteral("超出键盘范围：") + MidiNoteName(note);
}

QString MidiIndicatorText(const QStringList &instrumentNames)
{
    if (instrumentNames.isEmpty())
        return QStringLiteral("未连接 MIDI 设备");
    return QStringLiteral("MIDI：") + instrumentNames.join(QStringLiteral("、"));
}
