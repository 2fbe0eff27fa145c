// SPDX-License-Identifier: GPL-3.0-or-later
#include "midiin/keystrike.h"
#include "midiin/midiinmapping.h"

#include <QTest>

// Checks the rules that turn MIDI bytes into actions, sounds and texts, without a hub, port or
// event loop. A message goes through DecideMidiIn, which yields a key action, a message for the
// synthesizer or nothing; the other tests cover what the program sounds for each source of an
// answer, how notes are named and what the user is told. Most tests are tables: Qt Test runs the
// _data function first and then the test of the same name once per row. The two enumerations are
// registered as metatypes because the tables store them as column values.
Q_DECLARE_METATYPE(MidiInAction)
Q_DECLARE_METATYPE(AnswerSource)

class MidiInMappingTest : public QObject
{
    Q_OBJECT
  private slots:
    // Values are streamed in the order of the columns and must have exactly their types, which is
    // why the last one is written 0u: a plain 0 would be an int in a uint column.
    void decide_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("data1");
        QTest::addColumn<int>("data2");
        QTest::addColumn<MidiInAction>("action");
        QTest::addColumn<int>("note");
        QTest::addColumn<int>("velocity");
        QTest::addColumn<uint>("synth");

        using A = MidiInAction;
        QTest::newRow("middle C struck softly") << 0x90 << 60 << 1 << A::PressKey << 60 << 1 << 0u;
        QTest::newRow("velocity reaches the key as played") << 0x90 << 60 << 127 << A::PressKey << 60 << 127 << 0u;
        // The low half of the status byte is the channel, so 0x9A is a Note On on channel 11 and
        // is treated like 0x90.
        QTest::newRow("any channel plays the keys") << 0x9A << 67 << 80 << A::PressKey << 67 << 80 << 0u;
        QTest::newRow("lowest key C2") << 0x90 << 36 << 64 << A::PressKey << 36 << 64 << 0u;
        // The keyboard runs from 36 to 96, both included. Outside it the note number is kept, so
        // that a notice can name it, while the velocity is dropped to 0.
        QTest::newRow("just below the keyboard") << 0x90 << 35 << 64 << A::OutOfRange << 35 << 0 << 0u;
        QTest::newRow("top key C7") << 0x90 << 96 << 64 << A::PressKey << 96 << 64 << 0u;
        QTest::newRow("just above the keyboard") << 0x90 << 97 << 64 << A::OutOfRange << 97 << 0 << 0u;
        QTest::newRow("Note On with velocity 0 releases") << 0x90 << 60 << 0 << A::ReleaseKey << 60 << 0 << 0u;
        // The release velocity of 64 is discarded; a decision to release carries velocity 0
        // however the release was sent.
        QTest::newRow("Note Off releases whatever its velocity") << 0x83 << 60 << 64 << A::ReleaseKey << 60 << 0 << 0u;
        // Unlike a strike out of range, this is ignored altogether, and the note is -1 as in the
        // other decisions that concern no key.
        QTest::newRow("release beyond the keyboard says nothing") << 0x80 << 97 << 0 << A::Ignore << -1 << 0 << 0u;
        // Channel 3 becomes channel 1 by clearing the low half of the status: 0xB2 turns into
        // 0xB0. With 64 as 0x40 and 127 as 0x7F above it, the result is 0x007F40B0.
        QTest::newRow("sustain pedal moves to channel 1")
            << 0xB2 << 64 << 127 << A::ToSynthesizer << -1 << 0 << 0x007F40B0u;
        QTest::newRow("sustain pedal up") << 0xB0 << 64 << 0 << A::ToSynthesizer << -1 << 0 << 0x000040B0u;
        QTest::newRow("modulation wheel") << 0xB0 << 1 << 50 << A::ToSynthesizer << -1 << 0 << 0x003201B0u;
        // Both data bytes keep their places: 0 in the second byte and 0x50 in the third, above a
        // status moved from 0xE5 to 0xE0.
        QTest::newRow("pitch bend") << 0xE5 << 0 << 0x50 << A::ToSynthesizer << -1 << 0 << 0x005000E0u;
        // Channel pressure has a single data byte, 90 or 0x5A, so the third byte of the result
        // stays 0.
        QTest::newRow("channel pressure") << 0xD1 << 90 << 0 << A::ToSynthesizer << -1 << 0 << 0x00005AD0u;
        QTest::newRow("key pressure") << 0xA0 << 60 << 30 << A::ToSynthesizer << -1 << 0 << 0x001E3CA0u;
        QTest::newRow("program change leaves the chosen instrument") << 0xC0 << 5 << 0 << A::Ignore << -1 << 0 << 0u;
        QTest::newRow("clock") << 0xF8 << 0 << 0 << A::Ignore << -1 << 0 << 0u;
        // A status byte has its top bit set; 0x00 does not, so the message is dropped although its
        // data would fit a key.
        QTest::newRow("no status") << 0x00 << 60 << 64 << A::Ignore << -1 << 0 << 0u;
    }
    void decide()
    {
        QFETCH(int, status);
        QFETCH(int, data1);
        QFETCH(int, data2);
        QFETCH(MidiInAction, action);
        QFETCH(int, note);
        QFETCH(int, velocity);
        QFETCH(uint, synth);
        // The table holds ints, and list initialisation does not allow narrowing them silently,
        // hence the casts.
        const MidiInDecision d = DecideMidiIn({std::uint8_t(status), std::uint8_t(data1), std::uint8_t(data2)});
        QCOMPARE(d.action, action);
        QCOMPARE(d.note, note);
        QCOMPARE(d.velocity, velocity);
        QCOMPARE(d.synthMessage, synth);
    }

    void soundedOnChannelOne()
    {
        // Velocity 100 is 0x64, note 60 is 0x3C and 0x90 is a Note On on channel 1. The Note Off
        // below has 96 as 0x60 and velocity 0.
        QCOMPARE(NoteOnMessageWithVelocity(60, 100), 0x00643C90u);
        QCOMPARE(NoteOffMessage(96), 0x00006080u);
    }

    void programSound_data()
    {
        QTest::addColumn<AnswerSource>("source");
        QTest::addColumn<bool>("soundsItself");
        QTest::addColumn<bool>("noteOn");
        QTest::addColumn<bool>("endsOnRelease");
        QTest::addColumn<bool>("controllers");
        using S = AnswerSource;
        // For the mouse and the computer keyboard the program sounds the note whatever
        // soundsItself says, and letting go does not end it.
        QTest::newRow("click") << S::Mouse << false << true << false << false;
        QTest::newRow("click, instrument sounds itself") << S::Mouse << true << true << false << false;
        QTest::newRow("computer key") << S::ComputerKeyboard << false << true << false << false;
        QTest::newRow("computer key, instrument sounds itself")
            << S::ComputerKeyboard << true << true << false << false;
        QTest::newRow("instrument") << S::MidiKeyboard << false << true << true << true;
        // An instrument that makes its own sound gets none from the program, neither notes nor
        // controllers; otherwise each key would be heard twice.
        QTest::newRow("instrument that sounds itself") << S::MidiKeyboard << true << false << false << false;
    }
    void programSound()
    {
        QFETCH(AnswerSource, source);
        QFETCH(bool, soundsItself);
        QFETCH(bool, noteOn);
        QFETCH(bool, endsOnRelease);
        QFETCH(bool, controllers);
        const ProgramSound sound = ProgramSoundFor(source, soundsItself);
        QCOMPARE(sound.noteOn, noteOn);
        QCOMPARE(sound.endsOnRelease, endsOnRelease);
        QCOMPARE(sound.controllers, controllers);
        // InstrumentStrike describes instrument keys alone, so the other sources skip this. It
        // must agree with ProgramSoundFor and pass the velocity on unchanged.
        if (source == AnswerSource::MidiKeyboard) {
            const KeyStrike strike = InstrumentStrike(99, soundsItself);
            QCOMPARE(strike.velocity, 99);
            QCOMPARE(strike.sounded, noteOn);
            QCOMPARE(strike.endsOnRelease, endsOnRelease);
        }
    }

    void noteNames_data()
    {
        QTest::addColumn<int>("note");
        QTest::addColumn<QString>("name");
        // The octave is the note divided by 12, less 1, so 0 falls in octave -1 and 60 is C4.
        QTest::newRow("lowest MIDI note") << 0 << "C-1";
        QTest::newRow("piano's lowest A") << 21 << "A0";
        QTest::newRow("below C2") << 35 << "B1";
        QTest::newRow("C2") << 36 << "C2";
        // The sharp sign stands before the letter: 61 is one semitone above C4 and reads "#C4".
        QTest::newRow("black key") << 61 << "#C4";
        QTest::newRow("above C7") << 97 << "#C7";
        QTest::newRow("highest MIDI note") << 127 << "G9";
    }
    void noteNames()
    {
        QFETCH(int, note);
        QFETCH(QString, name);
        QCOMPARE(MidiNoteName(note), name);
    }

    void outOfRangeToldOncePerNote()
    {
        OutOfRangeNotices notices;
        QCOMPARE(notices.noticeFor(35), std::optional<QString>(QStringLiteral("超出键盘范围：B1")));
        QCOMPARE(notices.noticeFor(35), std::nullopt);
        // A different note in between gets its own notice and does not make the object forget 35,
        // which stays silent in the next line.
        QCOMPARE(notices.noticeFor(108), std::optional<QString>(QStringLiteral("超出键盘范围：C8")));
        QCOMPARE(notices.noticeFor(35), std::nullopt);
    }

    void indicator_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing connected") << QStringList() << "未连接 MIDI 设备";
        QTest::newRow("one keyboard") << QStringList{"Digital Piano"} << "MIDI：Digital Piano";
        QTest::newRow("two") << QStringList{"Digital Piano", "nanoKEY2"} << "MIDI：Digital Piano、nanoKEY2";
    }
    void indicator()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QCOMPARE(MidiIndicatorText(names), text);
    }
};

// No application object is created, as nothing tested here needs one.
QTEST_APPLESS_MAIN(MidiInMappingTest)
#include "test_midiin_mapping.moc"
