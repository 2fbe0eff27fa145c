// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/midimessage.h"
#include "notes/notetable.h"

#include <QTest>

// Checks the table of white keys and the MIDI messages made from its names. One table is filled
// before the first test and then only read, so the tests don't depend on each other's order. Fixed
// rows pin the ends and borders, a sweep checks every row by formula, and the rest covers name
// lookup and the packing and unpacking of short messages.
class NoteTableTest : public QObject
{
    Q_OBJECT
    NoteTable table;

  private slots:
    // Qt Test calls this once before the other tests; they all read the table it fills.
    void initTestCase() { table.BuildNoteTable(); }

    void rows_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("staffTop");
        QTest::addColumn<int>("midi");
        // Rows descend from B6 to C2, with C7 put last out of order. A staffTop of -100 marks a
        // row that isn't drawn on the staff.
        QTest::newRow("first row, not drawable") << 1 << "B6" << -100 << 95;
        QTest::newRow("highest drawable") << 2 << "A6" << -4 << 93;
        QTest::newRow("top staff line") << 11 << "F5" << 37 << 77;
        QTest::newRow("bottom staff line") << 19 << "E4" << 75 << 64;
        QTest::newRow("middle C") << 21 << "C4" << 86 << 60;
        QTest::newRow("lowest drawable") << 26 << "E3" << 109 << 52;
        QTest::newRow("first below the staff's reach") << 27 << "D3" << -100 << 50;
        QTest::newRow("bottom key") << 35 << "C2" << -100 << 36;
        QTest::newRow("top key stands last") << 36 << "C7" << -100 << 96;
    }
    void rows()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(int, staffTop);
        QFETCH(int, midi);
        QCOMPARE(table[index].name, name);
        QCOMPARE(table[index].staffTop, staffTop);
        QCOMPARE(table[index].midi, midi);
    }

    // The MIDI column is built by walking the scale; check every row against
    // the closed form 12 * (octave + 1) + offset, and that exactly rows 2..26
    // are drawable with tops that descend.
    void everyRowConsistent()
    {
        // The question marks hold the black keys' places, so a letter's index is its semitone
        // offset: G stands at 7.
        const QString letters = QStringLiteral("C?D?EF?G?A?B");
        for (int i = NoteTable::kFirst; i <= NoteTable::kLast; ++i) {
            const NoteEntry &e = table[i];
            QCOMPARE(e.name.size(), 2);
            const int offset = int(letters.indexOf(e.name.at(0)));
            const int octave = e.name.at(1).digitValue();
            // For F5 this is 12 * 6 + 5 = 77.
            QCOMPARE(e.midi, 12 * (octave + 1) + offset);
            const bool drawable = i >= 2 && i <= 26;
            QCOMPARE(e.staffTop != NoteTable::kOffStaff, drawable);
            // Row 2 has no drawable row above it to compare with. Tops grow downwards, so a lower
            // note needs a larger one.
            if (i > 2 && drawable)
                QVERIFY2(e.staffTop > table[i - 1].staffTop, qPrintable(e.name));
            // Also proves the names unique: a repeated name could return only one of its rows.
            QCOMPARE(table.FindNote(e.name), std::optional<int>(i));
        }
    }

    void findNoteMisses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("sharp names are never rows") << "#C4";
        QTest::newRow("lookup is case-sensitive") << "c4";
        QTest::newRow("empty") << "";
        QTest::newRow("padded") << " C4";
        QTest::newRow("beyond the keyboard") << "C8";
    }
    void findNoteMisses()
    {
        QFETCH(QString, name);
        QVERIFY(!table.FindNote(name).has_value());
    }

    // A leading # adds one semitone to the white key after it: C2 is 36, so "#C2" is 37, and "#E4"
    // lands on the white key F.
    void noteOn_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("note");
        QTest::newRow("middle C") << "C4" << 60;
        QTest::newRow("lowest black") << "#C2" << 37;
        QTest::newRow("highest black") << "#A6" << 94;
        QTest::newRow("top key") << "C7" << 96;
        QTest::newRow("bottom key") << "C2" << 36;
        QTest::newRow("black above E is F") << "#E4" << 65;
    }
    void noteOn()
    {
        QFETCH(QString, key);
        QFETCH(int, note);
        // Status 0x90 fills the low byte, the key the next and velocity 0x40 the third: middle C,
        // 60 or 0x3C, gives 0x00403C90.
        QCOMPARE(table.NoteOnMessage(key), 0x00400090u | (unsigned(note) << 8));
    }

    // Zero means there is no message to send; a lone "#" has no white key to raise.
    void noteOnForUnknownNameSendsNothing()
    {
        QCOMPARE(table.NoteOnMessage(QStringLiteral("H4")), 0u);
        QCOMPARE(table.NoteOnMessage(QStringLiteral("#")), 0u);
        QCOMPARE(table.NoteOnMessage(QStringLiteral("c4")), 0u);
    }

    void programChangeAndUnpack()
    {
        QCOMPARE(ProgramChangeMessage(0), 0xC0u);
        // The program number sits in the second byte above status 0xC0, so 40 gives 0x28C0.
        QCOMPARE(ProgramChangeMessage(40), 40u * 256u + 0xC0u);
        QCOMPARE(ProgramChangeMessage(127), 127u * 256u + 0xC0u);

        // Middle C's note-on taken apart: the status byte 0x90 splits into kind 0x90 and channel
        // 0.
        const ShortMessage on = UnpackShortMessage(0x00403C90);
        QCOMPARE(int(on.kind()), 0x90);
        QCOMPARE(on.channel(), 0);
        QCOMPARE(int(on.data1), 60);
        QCOMPARE(int(on.data2), 64);
        QCOMPARE(int(UnpackShortMessage(0).status), 0); // no status byte: no message
    }
};

QTEST_APPLESS_MAIN(NoteTableTest)
#include "test_notetable.moc"
