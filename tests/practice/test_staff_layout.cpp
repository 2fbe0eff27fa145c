// SPDX-License-Identifier: GPL-3.0-or-later
// The staff's layout without a widget: where a single question's notes go
// and where a line of several columns goes, with its bar lines, ledger lines
// and signs, each column in its share of the room right of the signature.

#include "notetext.h"
#include "practice/stafflayout.h"

#include <QTest>

namespace
{

StaffNote N(const char *text)
{
    const Spelling s = ParsedSpelling(QString::fromLatin1(text));
    return StaffNote{s.step, s.accidental};
}

StaffColumn column(std::initializer_list<const char *> notes, double room = 1.0, bool barAfter = false)
{
    StaffColumn c;
    for (const char *n : notes)
        c.notes.push_back(N(n));
    c.room = room;
    c.barAfter = barAfter;
    return c;
}

Question trebleIn(int fifths)
{
    Question q;
    q.clef = Clef::Treble;
    q.key = KeySignature(fifths);
    return q;
}

} // namespace

class StaffLayoutTest : public QObject
{
    Q_OBJECT
  private slots:
    void aQuestionStandsAtItsPlace()
    {
        StaffLayout l;
        Question q = trebleIn(0);
        q.notes = {N("C4"), N("E4"), N("G4")};
        l.setQuestion(q);
        const auto drawn = l.drawnNotes();
        QCOMPARE(drawn.size(), 3);
        for (const auto &d : drawn)
            QCOMPARE(d.head.x(), StaffLayout::kNoteX);
        QCOMPARE(drawn[0].head.y(), l.yOf(Clef::Treble, -2)); // C4 on the first ledger line below
        QCOMPARE(l.ledgerLines().size(), 1);
        QCOMPARE(l.ledgerLines()[0].left + l.ledgerLines()[0].right, 2 * StaffLayout::kNoteX);
        QVERIFY(l.barLineXs().isEmpty());
    }

    // Columns go left to right in their share of the room between the
    // signature and the staff's end; a rest takes room without a head.
    void aLineSpreadsItsColumns()
    {
        StaffLayout l;
        l.setLine(trebleIn(2), {column({"D4"}), column({"F#4"}, 1.0, true), column({}, 1.0), column({"A4"}, 2.0)});
        const auto drawn = l.drawnNotes();
        QCOMPARE(drawn.size(), 3);
        QCOMPARE(drawn[0].column, 0);
        QCOMPARE(drawn[1].column, 1);
        QCOMPARE(drawn[2].column, 3);
        QVERIFY(drawn[0].head.x() > l.signatureRight());
        QVERIFY(drawn[2].head.x() < l.staffRight());
        const double step = l.columnX(1) - l.columnX(0);
        QVERIFY(step > 0);
        QCOMPARE(l.columnX(2) - l.columnX(1), step);
        // Twice the room: its middle lies a step and a half from the rest's.
        QCOMPARE(l.columnX(3) - l.columnX(2), 1.5 * step);
        // F sharp in D major needs no sign.
        QCOMPARE(drawn[1].sign, Sign::None);
        // The bar line falls between the second column and the rest.
        QCOMPARE(l.barLineXs(), QList<double>{(l.columnX(1) + l.columnX(2)) / 2});
        QCOMPARE(l.question().notes.size(), std::size_t(3));
    }

    // Ledger lines belong to their own column; signs stay clear of the
    // previous column's head.
    void eachColumnHasItsOwnLedgerLinesAndSigns()
    {
        StaffLayout l;
        l.setLine(trebleIn(0), {column({"A5"}), column({"C4", "Eb4"}), column({"C#6"}), column({"G4"})});
        const auto lines = l.ledgerLines();
        // A5: one above; C4: one below; C#6: two above.
        QCOMPARE(lines.size(), 4);
        QCOMPARE((lines[0].left + lines[0].right) / 2, l.columnX(0));
        QCOMPARE((lines[1].left + lines[1].right) / 2, l.columnX(1));
        QCOMPARE((lines[3].left + lines[3].right) / 2, l.columnX(2));
        const auto drawn = l.drawnNotes();
        for (const auto &d : drawn) {
            if (d.sign == Sign::None || d.column == 0)
                continue;
            const double signLeft = d.signCentre.x() - 0.5 * l.space();
            const double previousHeadRight = l.columnX(d.column - 1) + 0.7 * l.space();
            QVERIFY2(signLeft > previousHeadRight, qPrintable(d.note.name()));
        }
    }

    // Every key's signature stands clear of the clefs (the bass clef's dots
    // above all) and inside the card, on every staff.
    void signaturesStandClear_data()
    {
        QTest::addColumn<int>("staff");
        QTest::addColumn<int>("clef");
        QTest::addColumn<int>("fifths");
        QTest::addColumn<bool>("randomKey");
        const struct {
            const char *name;
            StaffChoice staff;
            Clef clef;
        } staves[] = {{"treble", StaffChoice::MainWindowClef, Clef::Treble},
                      {"bass", StaffChoice::MainWindowClef, Clef::Bass},
                      {"grand", StaffChoice::Grand, Clef::Treble}};
        for (const auto &st : staves)
            for (int fifths : {-7, -5, -1, 1, 5, 7})
                QTest::addRow("%s, %d fifths", st.name, fifths) << int(st.staff) << int(st.clef) << fifths << false;
        QTest::newRow("grand, any key: seven sharps") << int(StaffChoice::Grand) << int(Clef::Treble) << 7 << true;
        QTest::newRow("grand, any key: seven flats") << int(StaffChoice::Grand) << int(Clef::Treble) << -7 << true;
    }
    void signaturesStandClear()
    {
        QFETCH(int, staff);
        QFETCH(int, clef);
        QFETCH(int, fifths);
        QFETCH(bool, randomKey);
        ExerciseSettings s;
        s.clef = Clef(clef);
        s.reading.staff = StaffChoice(staff);
        s.reading.key = KeySignature(fifths);
        s.reading.randomKey = randomKey;
        StaffLayout l;
        l.prepare(s);
        if (randomKey) { // a question in a key drawn for it
            Question q;
            q.grandStaff = true;
            q.key = KeySignature(fifths);
            l.setQuestion(q);
        }
        const auto signs = l.signature();
        QCOMPARE(signs.size(), qsizetype(std::abs(fifths) * l.staves().size()));
        for (const auto &sign : signs) {
            const QRectF ink = StaffLayout::SignInk(sign.sign, sign.centre, l.space());
            QVERIFY2(ink.top() >= 2 && ink.bottom() <= StaffLayout::kHeight - 2,
                     qPrintable(QStringLiteral("%1..%2").arg(ink.top()).arg(ink.bottom())));
            QVERIFY2(ink.left() >= l.clefRight(sign.staff) + 0.2 * l.space(),
                     qPrintable(QStringLiteral("%1 after the clef's %2").arg(ink.left()).arg(l.clefRight(sign.staff))));
        }
    }

    // The grand staff puts each note on its staff and the brace at its left.
    void theGrandStaffInALine()
    {
        StaffLayout l;
        ExerciseSettings s;
        s.reading.staff = StaffChoice::Grand;
        l.prepare(s);
        Question context;
        context.grandStaff = true;
        context.middleCOnTreble = true;
        l.setLine(context, {column({"C3", "E5"}), column({"G2"})});
        const auto drawn = l.drawnNotes();
        QCOMPARE(drawn[0].staff, Clef::Bass);
        QCOMPARE(drawn[1].staff, Clef::Treble);
        QCOMPARE(drawn[2].staff, Clef::Bass);
        const auto brace = l.brace();
        QVERIFY(brace);
        QCOMPARE(brace->top, l.lineY(Clef::Treble, 4));
        QCOMPARE(brace->bottom, l.lineY(Clef::Bass, 0));
        QVERIFY(brace->x < l.staffLeft());
    }
};

QTEST_MAIN(StaffLayoutTest)
#include "test_staff_layout.moc"
