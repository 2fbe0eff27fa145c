// SPDX-License-Identifier: GPL-3.0-or-later
// The mode buttons, the status line and free practice.

#include "formfixture.h"
#include "mainwindow/form1.h"
#include "widgets/bevelpanel.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <memory>

namespace
{

// Clicks, presses and hovers on the main window's buttons and piano keys, and checks the mode, the
// look of the buttons, the status line, the staff and the exact MIDI messages sent. A press on a
// mode button selects it and resets the sound; on button 1 a completed left click then asks a
// question and plays it, and releasing outside the button tells the two apart. With free practice
// selected, white keys also place the note head and its bars. Each test gets a new form and an
// emptied message record, which many tests empty again after their set-up so that only the step
// under test is compared.
constexpr std::uint32_t kReset = RecordingMidiOut::kResetMarker;
constexpr std::uint32_t kProgramZero = 0xC0; // a reset also returns to program 0

// A Note On packed into one number, lowest byte first: status 0x90, then the note, then velocity
// 0x40. Note 67 is 0x43 and gives 0x00404390.
constexpr std::uint32_t noteOn(int note)
{
    return 0x00400090u | (unsigned(note) << 8);
}

// In the pressed widget's own coordinates; the negative x lies left of its edge, so a release
// there completes no click.
const QPoint kOutside(-40, 10);

} // namespace

class ModesTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<TForm1> form;

    BevelPanel *button(int tag) { return ModeButton(*form, tag); }
    BevelPanel *key(const QString &name) { return KeyNamed(*form, name); }
    // Searches inside panWord only, so a widget of the same name elsewhere in the form is not
    // picked up.
    QWidget *staff(const char *name) { return form->findChild<QWidget *>("panWord")->findChild<QWidget *>(name); }
    QWidget *head() { return staff("lbS"); }
    QString status() { return form->findChild<QLabel *>("st")->text(); }
    // The form is never shown in these tests, so isVisible() would be false for every bar;
    // isHidden() tells whether the bar itself was hidden. The names come out in the order of this
    // list, and expected lists must keep to it because the comparison is ordered.
    QStringList shownBars()
    {
        QStringList shown;
        for (const char *name : {"sp1", "sp2", "sp3", "sp4", "spd1", "spd2", "spd3"})
            if (!staff(name)->isHidden())
                shown << QLatin1String(name);
        return shown;
    }
    // Sends the move event straight to the widget with no button held, so the real pointer plays
    // no part.
    void hover(QWidget *w)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
    }
    // Checks all five buttons, so a button left lowered by an earlier selection is caught as well.
    // Tag 0 matches none of them and demands that all are raised.
    void verifySelected(int tag)
    {
        // The unselected colour is read from the form's palette, so the check does not depend on
        // the desktop's theme.
        const QColor face = form->palette().color(QPalette::Button);
        for (int t = 1; t <= 5; ++t) {
            QCOMPARE(button(t)->bevel(), t == tag ? BevelPanel::Bevel::Lowered : BevelPanel::Bevel::Raised);
            QCOMPARE(button(t)->color(), t == tag ? QColor(190, 190, 190) : face);
        }
    }

  private slots:
    void init()
    {
        fx = std::make_unique<FormFixture>();
        form = std::make_unique<TForm1>(fx->env);
        // Drops whatever the form sent while it was being built; the tests compare whole message
        // lists.
        fx->midi.sent.clear();
    }
    void cleanup()
    {
        // The form uses the fixture's environment and has to go first.
        form.reset();
        fx.reset();
    }

    void buttonsAsDesigned()
    {
        const char *captions[] = {"1. 基础练习", "2. 强化训练", "3. 自由练习", "4. 综合测试", "5. 使用帮助"};
        for (int tag = 1; tag <= 5; ++tag) {
            BevelPanel *b = button(tag);
            QVERIFY(b);
            QCOMPARE(b->tag(), tag);
            // The buttons stand 32 pixels apart: button 1 at y 16, button 5 at 16 + 32 * 4 = 144.
            QCOMPARE(b->geometry(), QRect(449, 16 + 32 * (tag - 1), 129, 25));
            QCOMPARE(b->caption(), QString::fromUtf8(captions[tag - 1]));
            QCOMPARE(b->fontColor(), QColor(200, 100, 200));
            QCOMPARE(b->bevel(), BevelPanel::Bevel::Raised);
        }
        QCOMPARE(status(), QString());
    }

    // Any mouse button selects and resets; only a left click on button 1 asks
    // a question.
    void pressSelects_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<Qt::MouseButton>("mouseButton");
        QTest::addColumn<bool>("asks");
        QTest::newRow("drill, left") << 1 << Qt::LeftButton << true;
        QTest::newRow("drill, right") << 1 << Qt::RightButton << false;
        QTest::newRow("drill, middle") << 1 << Qt::MiddleButton << false;
        // Left clicks on 2 and 4 start exercises of their own; pressing selects alike.
        QTest::newRow("intensive, middle") << 2 << Qt::MiddleButton << false;
        QTest::newRow("free practice, right") << 3 << Qt::RightButton << false;
        QTest::newRow("test, right") << 4 << Qt::RightButton << false;
    }
    void pressSelects()
    {
        QFETCH(int, tag);
        QFETCH(Qt::MouseButton, mouseButton);
        QFETCH(bool, asks);
        // Something else selected and a note sounding first.
        QTest::mouseClick(button(tag == 3 ? 2 : 3), Qt::LeftButton);
        // Neither mode 2 nor mode 3 asks questions, so this key only makes a sound for the reset
        // to silence.
        QTest::mouseClick(key("C4"), Qt::LeftButton);
        fx->midi.sent.clear();

        QTest::mouseClick(button(tag), mouseButton);
        // The cast relies on the values of PracticeMode being the same as the button tags.
        QCOMPARE(form->CurrentMode(), PracticeMode(tag));
        verifySelected(tag);
        QVERIFY(!fx->midi.sent.empty());
        std::vector<std::uint32_t> expected{kReset, kProgramZero}; // silences C4, back to program 0
        // A current note exists exactly when a question was asked, so the rows that must not ask
        // are checked too.
        QCOMPARE(form->CurrentNote().isEmpty(), !asks);
        // The note asked is read back from the form and looked up in its table, so the test holds
        // whichever note was chosen.
        if (asks) // the question is played
            expected.push_back(noteOn(form->noteTable()[*form->noteTable().FindNote(form->CurrentNote())].midi));
        QCOMPARE(fx->midi.sent, expected);
    }

    void releaseOutsideSelectsWithoutClick()
    {
        QTest::mousePress(button(1), Qt::LeftButton);
        // The selection is made by the press alone: mode, look and reset are all there although no
        // click follows.
        QTest::mouseRelease(button(1), Qt::LeftButton, {}, kOutside);
        QCOMPARE(form->CurrentMode(), PracticeMode::Drill);
        verifySelected(1);
        QCOMPARE(form->CurrentNote(), QString());
        const std::vector<std::uint32_t> expected{kReset, kProgramZero};
        QCOMPARE(fx->midi.sent, expected);
    }

    // The second press resets again (silencing the note just asked) but makes
    // no second question.
    void doubleClickAsksOnce()
    {
        QTest::mouseClick(button(1), Qt::LeftButton);
        const QString asked = form->CurrentNote();
        QTest::mouseDClick(button(1), Qt::LeftButton);
        QTest::mouseRelease(button(1), Qt::LeftButton);
        QCOMPARE(form->CurrentNote(), asked);
        const int note = form->noteTable()[*form->noteTable().FindNote(asked)].midi;
        // The first click gives a reset and the question, the double-click a reset alone, and the
        // last release adds nothing.
        const std::vector<std::uint32_t> expected{kReset, kProgramZero, noteOn(note), kReset, kProgramZero};
        QCOMPARE(fx->midi.sent, expected);
    }

    void helpButton_data()
    {
        QTest::addColumn<Qt::MouseButton>("mouseButton");
        QTest::addColumn<bool>("releasedOver");
        // The mode left after the release: 0 when help has ended, 5 when it stays held. Only a
        // right button let go outside leaves it held.
        QTest::addColumn<int>("mode");
        QTest::newRow("left click") << Qt::LeftButton << true << 0;
        QTest::newRow("left, released outside") << Qt::LeftButton << false << 0;
        QTest::newRow("right click") << Qt::RightButton << true << 0;
        QTest::newRow("right, released outside") << Qt::RightButton << false << 5;
    }
    void helpButton()
    {
        QFETCH(Qt::MouseButton, mouseButton);
        QFETCH(bool, releasedOver);
        QFETCH(int, mode);
        // Starts from another selected mode, so the press has a lowered button to pop up.
        QTest::mouseClick(button(3), Qt::LeftButton);
        QTest::mousePress(button(5), mouseButton);
        QCOMPARE(form->CurrentMode(), PracticeMode::HelpHeld);
        verifySelected(5);
        QTest::mouseRelease(button(5), mouseButton, {}, releasedOver ? QPoint(20, 10) : kOutside);
        QCOMPARE(form->CurrentMode(), PracticeMode(mode));
        verifySelected(mode); // 0: no button lowered
        // Button 3 was popped up by the press and stays so.
        QCOMPARE(button(3)->bevel(), BevelPanel::Bevel::Raised);
    }

    void hoverWritesStatusLine()
    {
        const char *texts[] = {"进行基本的音符助记练习", "按照正确率智能改变出题速度,这种训练方式非常有效！",
                               "通过演奏查看对应音符", "对整体水平进行完整测试，有综合评估和成绩单"};
        for (int tag = 1; tag <= 4; ++tag) {
            hover(button(tag));
            QCOMPARE(status(), QString::fromUtf8(texts[tag - 1]));
        }
        // Neither the help button nor leaving changes it.
        hover(button(5));
        // A piano key has no text of its own, so the line must still show that of button 4, the
        // last one written.
        hover(key("C4"));
        QCOMPARE(status(), QString::fromUtf8(texts[3]));
        QCOMPARE(form->CurrentMode(), PracticeMode::None); // hovering selects nothing
    }

    // Free practice: each white key appears on the staff at its note's top
    // with its bars; keys beyond the staff move the head out of sight.
    void freePractice_data()
    {
        QTest::addColumn<QString>("name");
        // The head's y within its parent, smaller being higher. At -100 the head is out of sight
        // above the panel but not hidden, which is why the test expects it unhidden in every row.
        QTest::addColumn<int>("top");
        QTest::addColumn<QStringList>("bars");
        QTest::newRow("E4, bottom line") << "E4" << 75 << QStringList();
        QTest::newRow("C4, one bar below") << "C4" << 86 << QStringList{"spd1"};
        QTest::newRow("E3, lowest drawn") << "E3" << 109 << QStringList{"spd1", "spd2", "spd3"};
        QTest::newRow("A6, highest drawn") << "A6" << -4 << QStringList{"sp1", "sp2", "sp3", "sp4"};
        QTest::newRow("B6") << "B6" << -100 << QStringList();
        QTest::newRow("C7") << "C7" << -100 << QStringList();
        QTest::newRow("D3") << "D3" << -100 << QStringList();
        QTest::newRow("C2") << "C2" << -100 << QStringList();
    }
    void freePractice()
    {
        QFETCH(QString, name);
        QFETCH(int, top);
        QFETCH(QStringList, bars);
        QTest::mouseClick(button(3), Qt::LeftButton);
        // Without bars left from F3, a row such as E4, which expects none, would pass even if old
        // bars were never taken away.
        QTest::mouseClick(key("F3"), Qt::LeftButton); // leaves three bars below
        fx->midi.sent.clear();
        QTest::mouseClick(key(name), Qt::LeftButton);
        QCOMPARE(fx->midi.sent.size(), size_t(1)); // it sounds, as always
        QVERIFY(!head()->isHidden());
        QCOMPARE(head()->y(), top);
        QCOMPARE(shownBars(), bars);
        QVERIFY(staff("lbRes")->isHidden()); // nothing is judged
    }

    void blackKeysOnlySound()
    {
        QTest::mouseClick(button(3), Qt::LeftButton);
        // Before any placement the head shows at its design place.
        QTest::mouseClick(key("#F4"), Qt::LeftButton);
        QVERIFY(!head()->isHidden());
        // The black key has made the head visible without moving it, so it still has the y it was
        // laid out with.
        QCOMPARE(head()->y(), 3);
        QCOMPARE(shownBars(), QStringList());

        QTest::mouseClick(key("A5"), Qt::LeftButton);
        fx->midi.sent.clear();
        QTest::mouseClick(key("#A5"), Qt::LeftButton);
        // A5 is note 81, so the black key above it is 82. It sounds, while the head and the single
        // bar stay where A5 put them.
        QCOMPARE(fx->midi.sent, std::vector<std::uint32_t>{noteOn(82)});
        QCOMPARE(head()->y(), 28);
        QCOMPARE(shownBars(), QStringList{"sp1"});
    }

    // In modes 0, 2, 4 and 5 a key only sounds and changes its look.
    void otherModesOnlySound_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("none") << 0;
        QTest::newRow("intensive") << 2;
        QTest::newRow("test") << 4;
        QTest::newRow("help held") << 5;
    }
    void otherModesOnlySound()
    {
        QFETCH(int, mode);
        // Mode 5 outlasts the release only with the right button let go outside; any other release
        // would bring the mode back to 0.
        if (mode == 5) {
            QTest::mousePress(button(5), Qt::RightButton);
            QTest::mouseRelease(button(5), Qt::RightButton, {}, kOutside);
        } else if (mode != 0) {
            // A right click selects without starting the exercises that a left click on 2 or 4
            // would open.
            QTest::mouseClick(button(mode), Qt::RightButton);
        }
        QCOMPARE(form->CurrentMode(), PracticeMode(mode));
        // Removes the reset sent by the selection, so that the key's own message is the only one
        // compared.
        fx->midi.sent.clear();
        // Press and release are separate because the lowered look can be seen only in between. The
        // two together send a single Note On, with no message for the release.
        QTest::mousePress(key("G4"), Qt::LeftButton);
        QCOMPARE(key("G4")->bevel(), BevelPanel::Bevel::Lowered);
        QTest::mouseRelease(key("G4"), Qt::LeftButton);
        QCOMPARE(fx->midi.sent, std::vector<std::uint32_t>{noteOn(67)});
        QVERIFY(head()->isHidden());
        QVERIFY(staff("lbRes")->isHidden());
        QCOMPARE(form->CurrentNote(), QString());
        QVERIFY(!form->findChild<QTimer *>("tmr1")->isActive());
    }
};

QTEST_MAIN(ModesTest)
#include "test_modes.moc"
