// SPDX-License-Identifier: GPL-3.0-or-later
// Playing along in 视奏练习 as a learner meets it, with "trio" (violin and
// piano, exported by MuseScore 3): the right hand played while the left
// hand and the violin are handed to the sound output, "伴奏…" turning a
// voice off for the piece, "节拍器" off, "听一遍" stopped by a key; every
// new control clicked where a person clicks it.

#include "clicktargets.h"
#include "exercises/sightreadingwindow.h"
#include "fakes.h"
#include "formfixture.h"
#include "widgets/keyboard.h"
#include "widgets/pianokeyboard.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <memory>

namespace
{

QString Trio()
{
    return QStringLiteral(QV_SCORE_PIECES "/trio.musicxml");
}

// The keys struck in the batches handed over, by channel: "2:53 1:69".
QString Struck(const std::vector<FakeAccompanist::Handed> &handed)
{
    QStringList out;
    for (const auto &h : handed)
        for (const TimedMessage &m : h.messages)
            if (m.message.kind() == 0x90)
                out << QStringLiteral("%1:%2").arg(m.message.channel()).arg(m.message.data1);
    return out.join(u' ');
}

} // namespace

class SightPlayAlongTest : public QObject
{
    Q_OBJECT
    FakeMetronome metronome;
    FakeAccompanist sound;
    RecordingHistory history;
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<TForm1> form;

    static void strike(SightReadingWindow *w, int midi)
    {
        KeyPanel *key = KeyPlaying(w->keyboard().keys(), midi);
        QVERIFY2(key, qPrintable(QString::number(midi)));
        QTest::mouseClick(key, Qt::LeftButton, {}, key->rect().center() + QPoint(0, key->isWhite() ? 40 : 0));
    }
    // The window with trio open, its piano's right hand chosen.
    SightReadingWindow *rightHandOfTrio()
    {
        ClickAsAPerson(form->findChild<QWidget *>(QStringLiteral("lbSightReading")));
        SightReadingWindow *w = form->findChild<SightReadingWindow *>();
        if (!w)
            return nullptr;
        w->openScore(Trio());
        if (!QTest::qWaitFor([w] { return w->score().has_value(); }))
            return nullptr;
        auto *part = w->findChild<QComboBox *>(QStringLiteral("cbScorePart"));
        part->setCurrentIndex(part->findText(QStringLiteral("Piano（右手）")));
        return w;
    }
    QAction *action(SightReadingWindow *w, const QString &name)
    {
        return w->playAlongMenu()->findChild<QAction *>(name);
    }

  private slots:
    void init()
    {
        metronome = FakeMetronome();
        sound = FakeAccompanist();
        history = RecordingHistory();
        fx = std::make_unique<FormFixture>();
        fx->env.history = &history;
        fx->env.metronome = &metronome;
        fx->env.accompanist = &sound;
        form = std::make_unique<TForm1>(fx->env);
        form->show();
    }
    void cleanup()
    {
        form.reset();
        fx.reset();
    }

    // 等待模式: each right key of the right hand hands over what the left
    // hand and the violin play up to the next note of the right hand.
    void theRightHandWithTheRestInWaitMode()
    {
        SightReadingWindow *w = rightHandOfTrio();
        QVERIFY(w);
        QCOMPARE(ControlsCovered(w), QStringList());
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        QVERIFY(w->session());
        QCOMPARE(ControlsCovered(w), QStringList());
        // The other hand and the violin, each on a channel of its own with
        // its instrument: the piano, the violin (41 in the file).
        QCOMPARE(sound.programs, (std::map<int, int>{{1, 0}, {2, 40}}));
        sound.take();
        strike(w, 72); // the pickup's C5: nothing else sounds in it
        QCOMPARE(Struck(sound.take()), QString());
        strike(w, 76); // a wrong key: the accompaniment waits
        QVERIFY(sound.take().empty());
        strike(w, 77); // F5: the left hand's F3 and the violin's A4 with it
        QCOMPARE(Struck(sound.take()), QStringLiteral("1:53 2:69"));
        strike(w, 76); // E5: the left hand's A3
        QCOMPARE(Struck(sound.take()), QStringLiteral("1:57"));
    }

    // "伴奏…": a voice turned off is kept with the piece and not heard from
    // the next line on; the volume is kept too.
    void aVoiceTurnedOffIsKeptWithThePiece()
    {
        SightReadingWindow *w = rightHandOfTrio();
        QVERIFY(w);
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnPlayAlong")));
        QMenu *menu = w->playAlongMenu();
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(action(w, QStringLiteral("actPlayAlong"))->isChecked());
        QCOMPARE(action(w, QStringLiteral("actVoice0"))->text().trimmed(), QStringLiteral("左手"));
        QCOMPARE(action(w, QStringLiteral("actVoice1"))->text().trimmed(), QStringLiteral("Violin"));
        // Clicked in the menu as a person does.
        QTest::mouseClick(menu, Qt::LeftButton, {},
                          menu->actionGeometry(action(w, QStringLiteral("actVoice1"))).center());
        QVERIFY(!action(w, QStringLiteral("actVoice1"))->isChecked());
        auto *volume = menu->findChild<QSlider *>(QStringLiteral("slPlayAlongVolume"));
        QVERIFY(volume);
        volume->setValue(50);
        menu->close();
        QCOMPARE(LoadPlayAlong(fx->readingSettings, Trio()).off, QStringList{QStringLiteral("1/0")});
        QCOMPARE(LoadPlayAlong(fx->readingSettings, Trio()).volume, 50);
        QCOMPARE(w->findChild<QPushButton *>(QStringLiteral("btnPlayAlong"))->text(), QStringLiteral("伴奏 50%"));
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        sound.take();
        strike(w, 72);
        strike(w, 77);
        const auto handed = sound.take();
        QCOMPARE(Struck(handed), QStringLiteral("1:53"));                 // the left hand alone
        QCOMPARE(int(handed.front().messages.front().message.data2), 40); // half of 80
        // Opened again, the piece keeps it.
        form.reset();
        form = std::make_unique<TForm1>(fx->env);
        form->show();
        w = rightHandOfTrio();
        QVERIFY(w);
        QCOMPARE(w->playAlong().volume, 50);
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnPlayAlong")));
        QTRY_VERIFY(w->playAlongMenu()->isVisible());
        QVERIFY(!action(w, QStringLiteral("actVoice1"))->isChecked());
        QVERIFY(action(w, QStringLiteral("actVoice0"))->isChecked());
        w->playAlongMenu()->close();
    }

    // 跟拍模式 with "节拍器" off: the grid runs, no click is heard, the
    // accompaniment lies on it; the menu open does not pause the run.
    void followModeWithoutClicks()
    {
        SightReadingWindow *w = rightHandOfTrio();
        QVERIFY(w);
        w->findChild<QComboBox *>(QStringLiteral("cbSightMode"))->setCurrentIndex(1);
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("cbClicks")));
        QVERIFY(!w->findChild<QCheckBox *>(QStringLiteral("cbClicks"))->isChecked());
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        QCOMPARE(metronome.started.size(), std::size_t(1));
        QVERIFY(!metronome.started.back().audible);
        const auto handed = sound.take();
        QVERIFY(!handed.empty());
        QCOMPARE(handed.back().kind, FakeAccompanist::Handed::Grid);
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnPlayAlong")));
        QTRY_VERIFY(w->playAlongMenu()->isVisible());
        QVERIFY(!w->run().paused());
        w->playAlongMenu()->close();
    }

    // "听一遍": the line with its accompaniment handed on a grid of its own;
    // a key stops it and the learner plays the line from its start.
    void listenThenPlay()
    {
        SightReadingWindow *w = rightHandOfTrio();
        QVERIFY(w);
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnListen")));
        QVERIFY(w->run().listening());
        QCOMPARE(w->findChild<QPushButton *>(QStringLiteral("btnStart"))->text(), QStringLiteral("开始"));
        const auto handed = sound.take();
        QVERIFY(!handed.empty());
        QCOMPARE(handed.back().kind, FakeAccompanist::Handed::Grid);
        QVERIFY(Struck(handed).contains(QStringLiteral("3:72"))); // the right hand's own C5, on its channel
        QCOMPARE(ControlsCovered(w), QStringList());
        strike(w, 60);
        QVERIFY(!w->run().listening());
        QCOMPARE(w->findChild<QPushButton *>(QStringLiteral("btnStart"))->text(), QStringLiteral("换一行"));
        QVERIFY(history.answers.empty());
        QCOMPARE(w->session()->cursor(), 0);
        strike(w, 72);
        QCOMPARE(w->session()->cursor(), 1);
    }

    // "渐快" in 跟拍模式 with 循环: the first pass at the share chosen, the
    // tempo field showing it; each note kept with the tempo it was played at.
    void accelerandoStartsAtItsShare()
    {
        SightReadingWindow *w = rightHandOfTrio();
        QVERIFY(w);
        w->findChild<QComboBox *>(QStringLiteral("cbSightMode"))->setCurrentIndex(1);
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("cbLoop")));
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("cbAccelerando")));
        QVERIFY(w->findChild<QCheckBox *>(QStringLiteral("cbAccelerando"))->isChecked());
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        QVERIFY(w->run().options().accelerando);
        QCOMPARE(w->session()->tempo(), 60); // 60 % of the score's 100
        QCOMPARE(w->findChild<QSpinBox *>(QStringLiteral("sbTempoPercent"))->value(), 60);
        QVERIFY(LoadSightChoices(fx->readingSettings).accelerando);
    }
};

QTEST_MAIN(SightPlayAlongTest)
#include "test_sight_play_along.moc"
