// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's start-up, layout and keyboard.

#include "formfixture.h"
#include "mainwindow/form1.h"
#include "notes/midimessage.h"
#include "sound/notesounder.h"
#include "widgets/bevelpanel.h"
#include "widgets/keyboard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace
{

// Packs a Note On as it is sent: status 0x90 in the lowest byte, then the note, then velocity
// 0x40. For note 60 that is 0x3C << 8 added to 0x00400090, giving 0x00403C90.
constexpr std::uint32_t noteOn(int note)
{
    return 0x00400090u | (unsigned(note) << 8);
}

} // namespace

// The test framework runs init() before and cleanup() after each test, and for each data row, so
// every one starts with a new fixture and a window in no mode.
class KeyboardTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    // Built from fx->env, so it must go before fx. cleanup() resets the two in that order.
    std::unique_ptr<TForm1> form;

    // Gives null for a name that no key has, which keyGeometryAndNames() uses to show that certain
    // black keys do not exist.
    BevelPanel *key(const QString &name) { return KeyNamed(*form, name); }
    void clickCheckBox(const char *name) { QTest::mouseClick(form->findChild<QCheckBox *>(name), Qt::LeftButton); }
    // Moves the clock on; the Note Off timer, which runs whenever a note is
    // owed its Note Off, fires if that moment has come.
    void clockAt(std::int64_t ms)
    {
        // Read before the clock moves, because releaseDue() changes the schedule. The time passed
        // in is an absolute moment, not a step.
        const std::optional<std::int64_t> due = form->sounder().schedule().nextDueMs();
        // The timer must run exactly while a Note Off is owed. A failure here leaves only this
        // helper: the test is marked as failed, but the caller goes on.
        QCOMPARE(form->sounder().timer()->isActive(), due.has_value());
        fx->clock.set(ms);
        if (due && *due <= ms)
            form->sounder().releaseDue();
    }

  private slots:
    void init()
    {
        fx = std::make_unique<FormFixture>();
        form = std::make_unique<TForm1>(fx->env);
        // Leaves out what start-up sent, so that a test can compare the whole list with its own
        // strikes.
        fx->midi.sent.clear();
    }
    void cleanup()
    {
        form.reset();
        fx.reset();
    }

    void startUp()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("QuorVane V1.0"));
        QCOMPARE(form->size(), QSize(915, 341));
        QCOMPARE(form->minimumSize(), form->maximumSize()); // not resizable
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        // The output is opened by the constructor, before the window is shown, and only once.
        QCOMPARE(fx->midi.opens, 1);
        QVERIFY(fx->dialogs.errors.isEmpty());
        QCOMPARE(form->CurrentMode(), PracticeMode::None);
        QCOMPARE(form->CurrentNote(), QString());
        // Callers can append a file name directly, because the folder already ends with a slash.
        QVERIFY(form->StartDir().endsWith(QLatin1Char('/')));
        QCOMPARE(form->StartDir(), QDir::currentPath() + QLatin1Char('/'));
    }

    // Positions are relative to each widget's parent. So 67, 7 for rbMix is a place inside its
    // container and not in the window.
    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("staff frame") << "Shape3" << QRect(241, 24, 145, 143);
        QTest::newRow("staff panel") << "panWord" << QRect(252, 12, 172, 141);
        QTest::newRow("first mode button") << "Panel67" << QRect(449, 16, 129, 25);
        QTest::newRow("help button") << "Panel71" << QRect(449, 144, 129, 25);
        QTest::newRow("connector") << "Shape8" << QRect(577, 158, 33, 2);
        QTest::newRow("connector upright") << "Shape9" << QRect(593, 28, 3, 131);
        QTest::newRow("options group") << "GroupBox1" << QRect(608, 8, 298, 137);
        QTest::newRow("status line") << "st" << QRect(608, 153, 297, 16);
        QTest::newRow("separator") << "Shape1" << QRect(8, 181, 901, 4);
        QTest::newRow("radio container") << "Panel11" << QRect(109, 17, 118, 25);
        QTest::newRow("chords inside it") << "rbMix" << QRect(67, 7, 54, 17);
        QTest::newRow("instrument list") << "cbYS" << QRect(76, 111, 213, 22);
        QTest::newRow("test duration") << "cbTime" << QRect(100, 69, 77, 22);
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        auto *w = form->findChild<QWidget *>(name);
        // Checked first, so that a renamed widget fails with its name and does not crash on the
        // next line.
        QVERIFY2(w, qPrintable(name));
        QCOMPARE(w->geometry(), geometry);
    }

    void optionsStartFromTheirDesignValues()
    {
        QCOMPARE(form->findChild<QGroupBox *>("GroupBox1")->title(), QStringLiteral("功能表"));
        // One row per option: object name, label and whether it starts checked. The label is kept
        // as UTF-8 bytes and converted when compared.
        struct Expect {
            const char *name;
            const char *text;
            bool checked;
        };
        const Expect checks[] = {
            {"rbHigh", "高音", true},
            {"rbLow", "低音 |", false},
            {"rbSingle", "单音符", true},
            {"rbMix", "和弦 |", false},
            {"cbHalf", "半调", false},
            {"cbListen", "听音练习", false},
            {"cbAutoPlay", "自动播放", true},
            {"cbShowKey", "显示键名", false},
            {"cbCorrect", "错误后提示正确键位", true},
        };
        for (const Expect &e : checks) {
            auto *b = form->findChild<QAbstractButton *>(e.name);
            QVERIFY2(b, e.name);
            QCOMPARE(b->text(), QString::fromUtf8(e.text));
            QCOMPARE(b->isChecked(), e.checked);
        }
        // The two radio groups are independent: choosing chords keeps the treble clef.
        QTest::mouseClick(form->findChild<QRadioButton *>("rbMix"), Qt::LeftButton);
        // Qt makes radio buttons exclude each other within one parent, so the clef pair and the
        // chord pair stay independent only as long as they do not share one.
        QVERIFY(form->findChild<QRadioButton *>("rbHigh")->isChecked());

        auto *time = form->findChild<QComboBox *>("cbTime");
        QCOMPARE(time->count(), 7);
        // The list starts on its first entry, one minute; the last of the seven stands for no
        // limit.
        QCOMPARE(time->currentIndex(), 0);
        QCOMPARE(time->itemText(0), QStringLiteral("1分钟"));
        QCOMPARE(time->itemText(6), QStringLiteral("不限"));
        QVERIFY(!time->isEditable());
    }

    void keyGeometryAndNames()
    {
        QCOMPARE(form->keys().size(), 61);
        int whites = 0;
        int blacks = 0;
        // Relies on keys() running from left to right: the number of white keys met so far gives
        // the place of the next one.
        for (BevelPanel *k : form->keys()) {
            QCOMPARE(k->parentWidget(), form.get());
            QVERIFY(k->toolTip().isEmpty()); // names live in the hint, never shown
            if (IsWhiteKey(k)) {
                // White keys stand edge to edge, 25 pixels apart from x = 8. The 36th, C7, has
                // whites = 35 and so x = 8 + 875 = 883.
                QCOMPARE(k->geometry(), QRect(8 + 25 * whites, 184, 25, 153));
                QCOMPARE(k->caption(), k->hint()); // upper-cased at start-up
                // White on a white key: the caption is there from the start but cannot be seen
                // until the names are switched on.
                QCOMPARE(k->fontColor(), QColor(255, 255, 255));
                ++whites;
            } else {
                QCOMPARE(k->width(), 13);
                QCOMPARE(k->height(), 107);
                QVERIFY(k->hint().startsWith(QLatin1Char('#')));
                QVERIFY(k->caption().isEmpty());
                ++blacks;
            }
        }
        // 36 white and 25 black keys make the 61 counted above: five octaves of 7 and 5, plus the
        // closing C.
        QCOMPARE(whites, 36);
        QCOMPARE(blacks, 25);
        QCOMPARE(key("C2")->x(), 8);
        QCOMPARE(key("C7")->x(), 883);
        // A black key straddles the border between two white ones. C2 ends at 8 + 25 = 33, and #C2
        // covers 26 to 38.
        QCOMPARE(key("#C2")->x(), 26);
        QCOMPARE(key("#D2")->x(), 51);
        QCOMPARE(key("#F2")->x(), 101);
        QCOMPARE(key("#C6")->x(), 726);
        QCOMPARE(key("#A6")->x(), 851);
        // There is no black key between E and F or between B and C, and none after the last C.
        QVERIFY(!key("#E4"));
        QVERIFY(!key("#B3"));
        QVERIFY(!key("#C7"));

        // Names Panel1..Panel66 without 11, 23, 36, 49 and 62.
        QSet<QString> names;
        for (BevelPanel *k : form->keys())
            names.insert(k->objectName());
        // 66 numbers less the 5 unused ones leave 61, one for each key. The name Panel11, for
        // instance, belongs to the radio container.
        for (int n = 1; n <= 66; ++n) {
            const bool unused = n == 11 || n == 23 || n == 36 || n == 49 || n == 62;
            QCOMPARE(names.contains(QStringLiteral("Panel%1").arg(n)), !unused);
        }
    }

    // Every key, clicked where a user clicks, sounds exactly one Note On of its
    // own note: white keys 36..96 in scale order, each black key one semitone
    // above the white key to its left.
    void everyKeySoundsItsNote()
    {
        // 0 is lower than any note on the keyboard, so the first white key passes the test for
        // rising notes.
        int lastWhiteNote = 0;
        QSet<int> notes;
        for (BevelPanel *k : form->keys()) {
            fx->midi.sent.clear();
            // Near the foot of the key. On a white key that is below the black ones, which end
            // higher up, so the point belongs to this key alone.
            QTest::mouseClick(k, Qt::LeftButton, {}, QPoint(k->width() / 2, k->height() - 5));
            // The clock does not move during the loop, so no Note Off from an earlier key can get
            // into the list.
            QCOMPARE(fx->midi.sent.size(), size_t(1));
            const std::uint32_t m = fx->midi.sent[0];
            // The mask drops the middle byte, the note, and keeps status and velocity: 0x00403C90
            // becomes 0x400090 for C4, as it does for the other keys.
            QCOMPARE(m & 0xFF00FFu, 0x400090u);
            const int note = int((m >> 8) & 0xFF);
            QVERIFY(note >= 36 && note <= 96);
            if (IsWhiteKey(k)) {
                QVERIFY(note > lastWhiteNote);
                lastWhiteNote = note;
            } else {
                // Works because a black key comes directly after the white key on its left in
                // keys(). After C4, 60, comes #C4 with 61.
                QCOMPARE(note, lastWhiteNote + 1);
            }
            notes.insert(note);
        }
        // 61 different notes, none outside 36 to 96, fill that range with no gap and no double.
        QCOMPARE(notes.size(), 61); // 36..96, every semitone once
        QCOMPARE(*std::min_element(notes.begin(), notes.end()), 36);
        QCOMPARE(*std::max_element(notes.begin(), notes.end()), 96);
    }

    void pressedAndReleasedLooks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("namesShown");
        QTest::addColumn<QColor>("pressedFont");
        QTest::addColumn<QColor>("releasedFont");
        // With names hidden the caption takes the colour of the key in both states, 230 while
        // pressed and 255 when raised, so it stays unseen.
        QTest::newRow("white, names hidden") << "E4" << false << QColor(230, 230, 230) << QColor(255, 255, 255);
        // With names shown the caption keeps one grey, which can be read on both key colours.
        QTest::newRow("white, names shown") << "E4" << true << QColor(100, 100, 100) << QColor(100, 100, 100);
    }
    void pressedAndReleasedLooks()
    {
        QFETCH(QString, name);
        QFETCH(bool, namesShown);
        QFETCH(QColor, pressedFont);
        QFETCH(QColor, releasedFont);
        if (namesShown)
            clickCheckBox("cbShowKey");
        BevelPanel *k = key(name);
        QCOMPARE(k->fontColor(), namesShown ? QColor(100, 100, 100) : QColor(255, 255, 255));
        QTest::mousePress(k, Qt::LeftButton);
        QCOMPARE(k->bevel(), BevelPanel::Bevel::Lowered);
        QCOMPARE(k->color(), QColor(230, 230, 230));
        QCOMPARE(k->fontColor(), pressedFont);
        QTest::mouseRelease(k, Qt::LeftButton);
        QCOMPARE(k->bevel(), BevelPanel::Bevel::Raised);
        QCOMPARE(k->color(), QColor(255, 255, 255));
        QCOMPARE(k->fontColor(), releasedFont);
    }

    // At rest a black key has no bevel at all, unlike a white one, which is raised. The release
    // must put back None and not Raised.
    void blackKeyChangesOnlyItsBevel()
    {
        BevelPanel *k = key("#F4");
        const QColor colour = k->color();
        QCOMPARE(k->bevel(), BevelPanel::Bevel::None);
        QTest::mousePress(k, Qt::LeftButton);
        QCOMPARE(k->bevel(), BevelPanel::Bevel::Lowered);
        QCOMPARE(k->color(), colour);
        QTest::mouseRelease(k, Qt::LeftButton);
        QCOMPARE(k->bevel(), BevelPanel::Bevel::None);
        QCOMPARE(k->color(), colour);
        // Showing names leaves black keys alone.
        clickCheckBox("cbShowKey");
        QCOMPARE(k->color(), colour);
    }

    void showKeyNamesToggles()
    {
        clickCheckBox("cbShowKey");
        for (BevelPanel *k : form->keys())
            if (IsWhiteKey(k))
                QCOMPARE(k->fontColor(), QColor(100, 100, 100));
        // A second click must restore the hidden state on each white key, not just stop changing
        // the captions.
        clickCheckBox("cbShowKey");
        for (BevelPanel *k : form->keys())
            if (IsWhiteKey(k))
                QCOMPARE(k->fontColor(), QColor(255, 255, 255));
    }

    void namesTurnedOffWhileHeld()
    {
        clickCheckBox("cbShowKey");
        BevelPanel *k = key("G4");
        QTest::mousePress(k, Qt::LeftButton);
        QCOMPARE(k->fontColor(), QColor(100, 100, 100));
        // setChecked() does not send the clicked signal, so the handler is called by hand on the
        // next line. The mouse button is still down on the key at this point.
        form->findChild<QCheckBox *>("cbShowKey")->setChecked(false);
        form->cbShowKeyClick();
        QTest::mouseRelease(k, Qt::LeftButton);
        // The release goes by the option as it stands now. Had the look been remembered from the
        // press, the grey name would have stayed visible.
        QCOMPARE(k->fontColor(), QColor(255, 255, 255));
    }

    void otherButtonsNeitherSoundNorPress_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }
    // A right or middle press does nothing, but its release over the key still puts the look back.
    // The bevel is lowered by hand to make that visible.
    void otherButtonsNeitherSoundNorPress()
    {
        QFETCH(Qt::MouseButton, button);
        BevelPanel *k = key("A4");
        QTest::mousePress(k, button);
        QVERIFY(fx->midi.sent.empty());
        QCOMPARE(k->bevel(), BevelPanel::Bevel::Raised);
        // A release over the key restores the look, even one that needed no restoring.
        k->setBevel(BevelPanel::Bevel::Lowered);
        QTest::mouseRelease(k, button);
        QCOMPARE(k->bevel(), BevelPanel::Bevel::Raised);
        // Released away from the key, it is not reported.
        k->setBevel(BevelPanel::Bevel::Lowered);
        QTest::mousePress(k, button);
        QTest::mouseRelease(k, button, {}, QPoint(-30, 10));
        QCOMPARE(k->bevel(), BevelPanel::Bevel::Lowered);
    }

    // Pressing one key and letting go over another: the first key sounds and
    // is restored; the key under the pointer is never touched.
    void slideOffRelease()
    {
        form->show();
        // The window has to be on the screen before global positions are worked out from it.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        BevelPanel *first = key("C4");
        BevelPanel *other = key("E4");
        QTest::mousePress(first, Qt::LeftButton, {}, QPoint(12, 140));
        // While a button is held, Qt sends mouse events to the widget that was pressed, in its own
        // coordinates. E4 lies two white keys to the right of C4, so the point becomes 62, 140.
        const QPoint overOther = first->mapFromGlobal(other->mapToGlobal(QPoint(12, 140)));
        QTest::mouseMove(first, overOther);
        QCOMPARE(first->bevel(), BevelPanel::Bevel::Lowered);
        QTest::mouseRelease(first, Qt::LeftButton, {}, overOther);
        QCOMPARE(first->bevel(), BevelPanel::Bevel::Raised);
        QCOMPARE(first->color(), QColor(255, 255, 255));
        // The key under the pointer must show no change, and the list below proves that it did not
        // sound either.
        QCOMPARE(other->bevel(), BevelPanel::Bevel::Raised);
        const std::vector<std::uint32_t> expected{noteOn(60)};
        QCOMPARE(fx->midi.sent, expected);
    }

    void doubleClickSoundsTwice()
    {
        BevelPanel *k = key("#C4");
        // What a double click delivers to a widget: press, release, double-click press, release.
        QTest::mouseClick(k, Qt::LeftButton);
        // Delivers just the second press, as a double-click event. That is why the key is still
        // down afterwards and needs the release further below.
        QTest::mouseDClick(k, Qt::LeftButton);
        QCOMPARE(k->bevel(), BevelPanel::Bevel::Lowered);
        QTest::mouseRelease(k, Qt::LeftButton);
        const std::vector<std::uint32_t> expected{noteOn(61), noteOn(61)};
        QCOMPARE(fx->midi.sent, expected);
        QCOMPARE(k->bevel(), BevelPanel::Bevel::None);
    }

    // A key's note ends when it is let go, but rings at least 1.5 s: a quick
    // click still sounds like a struck key.
    void noteOffs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<int>("offAtMs");
        // The last column is the later of the hold time and 1500 ms: held for 100 gives 1500, held
        // for 3000 gives 3000.
        QTest::newRow("quick click") << "C4" << 100 << 1500;
        QTest::newRow("let go just before 1.5 s") << "C4" << 1499 << 1500;
        // The limit itself: at exactly 1500 ms the minimum is met, so the release ends the note
        // with no further wait.
        QTest::newRow("let go at 1.5 s") << "C4" << 1500 << 1500;
        QTest::newRow("long hold") << "C4" << 3000 << 3000;
        QTest::newRow("black key") << "#F4" << 100 << 1500;
        QTest::newRow("top key") << "C7" << 2000 << 2000;
    }
    void noteOffs()
    {
        QFETCH(QString, name);
        QFETCH(int, holdMs);
        QFETCH(int, offAtMs);
        BevelPanel *k = key(name);
        const int note = form->noteTable().MidiNoteOfKey(name).value();
        const std::vector<std::uint32_t> sounding{noteOn(note)};
        QTest::mousePress(k, Qt::LeftButton);
        clockAt(holdMs);
        QCOMPARE(fx->midi.sent, sounding); // held: no end, however long
        QTest::mouseRelease(k, Qt::LeftButton);
        // Let go too early, the note must last to the last millisecond before the limit and end on
        // it. Otherwise the release has already sent the Note Off and there is nothing to wait
        // for.
        if (offAtMs > holdMs) {
            QCOMPARE(fx->midi.sent, sounding);
            clockAt(offAtMs - 1);
            QCOMPARE(fx->midi.sent, sounding);
            clockAt(offAtMs);
        }
        const std::vector<std::uint32_t> expected{noteOn(note), NoteOffMessageForNote(note)};
        QCOMPARE(fx->midi.sent, expected);
        // Far past the end: no second Note Off may follow. clockAt() also checks here that the
        // timer has stopped.
        clockAt(10000);
        QCOMPARE(fx->midi.sent, expected);
    }

    // A second strike before the first one ended starts its time again; a
    // mode button's reset silences everything and owes no Note Off.
    void restrikeAndReset()
    {
        BevelPanel *k = key("G4");
        QTest::mouseClick(k, Qt::LeftButton);
        clockAt(1000);
        QTest::mouseClick(k, Qt::LeftButton);
        // The first strike at 0 was due to end at 1500. The second at 1000 moved that to 2500, so
        // at 2499 there are still two Note Ons and nothing else.
        clockAt(2499);
        QCOMPARE(fx->midi.sent, (std::vector<std::uint32_t>{noteOn(67), noteOn(67)}));
        clockAt(2500);
        QCOMPARE(fx->midi.sent.back(), NoteOffMessageForNote(67));

        fx->midi.sent.clear();
        QTest::mouseClick(k, Qt::LeftButton);
        // This strike came at 2500 and is due at 4000, so the mode button below is pressed while
        // its Note Off is still owed.
        clockAt(3000);
        QTest::mouseClick(ModeButton(*form, 3), Qt::LeftButton);
        clockAt(9000);
        // The reset takes the place of the Note Off and the instrument is then selected again.
        // Nothing follows by 9000, well past 4000, so the debt was cancelled.
        const std::vector<std::uint32_t> expected{noteOn(67), RecordingMidiOut::kResetMarker, ProgramChangeMessage(0)};
        QCOMPARE(fx->midi.sent, expected);
    }

    // Without a mode there is no question to answer: the strike sounds, and mode and question stay
    // as they were.
    void keyPressInModeZeroOnlySounds()
    {
        QTest::mouseClick(key("D5"), Qt::LeftButton);
        QCOMPARE(form->CurrentMode(), PracticeMode::None);
        QCOMPARE(form->CurrentNote(), QString());
        QCOMPARE(fx->midi.sent.size(), size_t(1));
    }

    // With no MIDI output the program says so once, then runs silently.
    void failedOpen()
    {
        FormFixture silent;
        // Must be set before the window is built, because the constructor opens the output. That
        // is why this test has a fixture of its own.
        silent.midi.openResult = 2;
        TForm1 quiet(silent.env);
        QCOMPARE(silent.dialogs.errors.size(), 1);
        QCOMPARE(silent.dialogs.errors[0].caption, QStringLiteral("错误"));
        QCOMPARE(silent.dialogs.errors[0].text,
                 QStringLiteral("初始化声卡失败，错误号:2\n音色库（SoundFont）文件读不出来，可能已经损坏。"));
        BevelPanel *k = KeyNamed(quiet, QStringLiteral("C4"));
        QVERIFY(k);
        // The keyboard has to keep working to look at, pressed and raised as usual, though nothing
        // can be heard.
        QTest::mousePress(k, Qt::LeftButton);
        QCOMPARE(k->bevel(), BevelPanel::Bevel::Lowered);
        QTest::mouseRelease(k, Qt::LeftButton);
        QCOMPARE(k->bevel(), BevelPanel::Bevel::Raised);
        quiet.midiOut().ResetSynth();
        quiet.close();
        // Neither the key, the reset nor closing the window may send anything to an output that
        // did not open.
        QVERIFY(silent.midi.sent.empty());
        // An output that failed to open must not be closed either.
        QCOMPARE(silent.midi.closes, 0);
        QCOMPARE(silent.dialogs.errors.size(), 1);
    }

    void closingClosesMidiOnce()
    {
        form->show();
        form->close();
        QCOMPARE(fx->midi.closes, 1);
        form.reset();
        // Closing the window has already closed the output, so destroying the window must not do
        // it a second time.
        QCOMPARE(fx->midi.closes, 1);
    }

    // With "显示键名" and "显示电脑键位" both on, a white key's name stands in
    // the part no black key covers, and the computer key's letter just above
    // it, apart from it; a black key's letter stays inside the black key.
    void namesAndComputerKeysAreReadable()
    {
        clickCheckBox("cbShowKey");
        clickCheckBox("cbPcKeys");
        int labelled = 0;
        for (KeyPanel *key : form->keys()) {
            const QLabel *letter = key->findChild<QLabel *>(QStringLiteral("pcKey"));
            if (key->isWhite())
                QCOMPARE(key->captionAlignment() & Qt::AlignVertical_Mask, Qt::AlignBottom);
            // Keys outside the range of the computer keyboard carry no letter and have nothing
            // more to check.
            if (!letter)
                continue;
            ++labelled;
            const QRect r = letter->geometry();
            QVERIFY(key->rect().contains(r));
            if (!key->isWhite())
                continue;
            const QFontMetrics name(key->font());
            const int nameTop = key->height() - 5 - name.height(); // the caption's margin at the foot
            QVERIFY2(r.bottom() < nameTop, qPrintable(key->hint()));
            // Both keys are children of the window, so their geometries compare directly. The
            // letter's position is inside its own key and needs key->y() added to be in the same
            // coordinates.
            for (const KeyPanel *black : form->keys())
                if (!black->isWhite() && black->geometry().intersects(key->geometry()))
                    QVERIFY2(r.top() + key->y() >= black->geometry().bottom(), qPrintable(key->hint()));
        }
        // Guards against a loop that passes because it found no letters at all.
        QVERIFY(labelled > 20);
    }
};

// Supplies main() and the QApplication for this test program, which is separate from the input
// tests. The .moc include below belongs to the Q_OBJECT class defined in this .cpp file.
QTEST_MAIN(KeyboardTest)
#include "test_keyboard.moc"
