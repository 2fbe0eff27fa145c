// SPDX-License-Identifier: GPL-3.0-or-later
// "视奏练习"'s number fields (小节 from–to, 速度) take the digits typed into
// them, though the same digits are piano keys on the upper row, and the keys
// play again once the focus is on a button or the window.

#include "clicktargets.h"
#include "exercises/sightreadingwindow.h"
#include "formfixture.h"
#include "midiin/computerkeys.h"

#include <QApplication>
#include <QSpinBox>
#include <QTest>

#include <memory>

namespace
{

QString Piece(const QString &name)
{
    return QStringLiteral(QV_SCORE_PIECES "/") + name;
}

// Whether `sent` holds a note-on.
bool Struck(const std::vector<std::uint32_t> &sent)
{
    for (std::uint32_t m : sent)
        if ((m & 0xF0) == 0x90 && (m >> 16 & 0x7F) != 0)
            return true;
    return false;
}

} // namespace

class SightFieldsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<TForm1> form;
    SightReadingWindow *w = nullptr;

    // The window opened by its link over a score of at least eight bars,
    // shown and active, nothing sounded yet.
    void openOverAScore()
    {
        ClickAsAPerson(form->findChild<QWidget *>(QStringLiteral("lbSightReading")));
        w = form->findChild<SightReadingWindow *>();
        QVERIFY(w);
        w->openScore(Piece(QStringLiteral("ode.musicxml")));
        QTRY_VERIFY(w->score().has_value()); // read off the window's thread
        QVERIFY(w->findChild<QSpinBox *>(QStringLiteral("sbToBar"))->maximum() >= 8);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        fx->midi.sent.clear();
    }

  private slots:
    void init()
    {
        fx = std::make_unique<FormFixture>();
        form = std::make_unique<TForm1>(fx->env);
        form->show();
    }
    void cleanup()
    {
        w = nullptr;
        form.reset();
        fx.reset();
    }

    void aNumberFieldTakesItsDigits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::newRow("速度") << "sbTempoPercent"
                              << "75" << 75;
        QTest::newRow("小节 from") << "sbFromBar"
                                   << "2" << 2;
        QTest::newRow("小节 to") << "sbToBar"
                                 << "7" << 7;
    }
    void aNumberFieldTakesItsDigits()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, value);
        openOverAScore();
        auto *box = w->findChild<QSpinBox *>(field);
        QVERIFY(box);
        box->setFocus(Qt::TabFocusReason); // the number selected, as Tab leaves it
        QCOMPARE(QApplication::focusWidget(), box);
        QTest::keyClicks(box, typed);
        QCOMPARE(box->value(), value);
        QVERIFY2(!Struck(fx->midi.sent), "a digit typed into the field played a note");
        QCOMPARE(form->computerKeys().rangeOctave(), kStartRangeOctave);
    }

    // The same digit out of the field strikes its key at once.
    void elsewhereTheDigitsPlay_data()
    {
        QTest::addColumn<QString>("focus"); // empty: the window itself
        QTest::newRow("开始 button") << "btnStart";
        QTest::newRow("the window") << "";
    }
    void elsewhereTheDigitsPlay()
    {
        QFETCH(QString, focus);
        openOverAScore();
        auto *tempo = w->findChild<QSpinBox *>(QStringLiteral("sbTempoPercent"));
        tempo->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(tempo, QStringLiteral("75"));
        QWidget *target = w;
        if (focus.isEmpty()) {
            tempo->clearFocus();
        } else {
            target = w->findChild<QWidget *>(focus);
            target->setFocus(Qt::TabFocusReason);
        }
        QCOMPARE(QApplication::focusWidget(), focus.isEmpty() ? nullptr : target);
        QVERIFY(!Struck(fx->midi.sent));

        int seven = -1;
        for (const ComputerKey &k : ComputerKeyTable())
            if (k.key == Qt::Key_7)
                seven = form->computerKeys().rangeStart() + k.offset;
        QTest::keyClick(target, Qt::Key_7);
        QVERIFY2(Struck(fx->midi.sent), "the key 7 played nothing");
        QCOMPARE(fx->midi.sent.front() & 0xFFFFu, 0x90u | unsigned(seven) << 8);
        QCOMPARE(tempo->value(), 75);
    }
};

QTEST_MAIN(SightFieldsTest)
#include "test_sight_fields.moc"
