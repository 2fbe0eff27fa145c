// SPDX-License-Identifier: GPL-3.0-or-later
// "视奏练习" as a learner meets it: the link on the main window opens it, a
// line stands on the staff, the cursor waits for the right key and a wrong
// one turns the note red, a line played through gives its figures and the
// next line, and the choices are kept for the next time.

#include "clicktargets.h"
#include "exercises/exercisestaff.h"
#include "exercises/readingsettingsdialog.h"
#include "exercises/sightreadingwindow.h"
#include "exercises/trainingwindow.h"
#include "fakes.h"
#include "formfixture.h"
#include "notes/keys.h"
#include "practice/sightnotation.h"
#include "widgets/keyboard.h"
#include "widgets/pianokeyboard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <memory>

class SightWindowTest : public QObject
{
    Q_OBJECT
    // Outlive the window, which stops the clicks and ends the history's
    // session as it goes.
    FakeMetronome metronome;
    RecordingHistory history;
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<TForm1> form;

    SightReadingWindow *openByLink()
    {
        ClickAsAPerson(form->findChild<QWidget *>(QStringLiteral("lbSightReading")));
        return form->findChild<SightReadingWindow *>();
    }
    static void strike(SightReadingWindow *w, int midi)
    {
        KeyPanel *key = KeyPlaying(w->keyboard().keys(), midi);
        QVERIFY(key);
        QTest::mouseClick(key, Qt::LeftButton, {}, key->rect().center() + QPoint(0, key->isWhite() ? 40 : 0));
    }
    static int due(const SightReadingWindow *w)
    {
        const SightSession *s = w->session();
        const SightNote &n = s->notes()[std::size_t(s->cursor())];
        return s->line().events[std::size_t(n.event)].note->midi();
    }

    // The window over a form that has the metronome and the history, in
    // 跟拍模式.
    SightReadingWindow *openFollowing()
    {
        fx->env.metronome = &metronome;
        fx->env.history = &history;
        form = std::make_unique<TForm1>(fx->env);
        form->show();
        SightReadingWindow *w = openByLink();
        if (w)
            w->findChild<QComboBox *>(QStringLiteral("cbSightMode"))->setCurrentIndex(1);
        return w;
    }

  private slots:
    void init()
    {
        metronome = FakeMetronome();
        history = RecordingHistory();
        fx = std::make_unique<FormFixture>();
        form = std::make_unique<TForm1>(fx->env);
        form->show();
    }
    void cleanup()
    {
        form.reset();
        fx.reset();
    }

    void aLineIsPlayedInOrderAndTheNextOneFollows()
    {
        SightReadingWindow *w = openByLink();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("视奏练习"));
        QVERIFY(!w->session());
        // Every control under the staff takes a click at its middle, before
        // the start and with a line on the staff.
        QCOMPARE(ControlsCovered(w), QStringList());
        w->findChild<QComboBox *>(QStringLiteral("cbSightLevel"))->setCurrentIndex(int(SightLevel::Intermediate));
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        QVERIFY(w->session());
        QVERIFY(w->staff()->notation());
        QCOMPARE(ControlsCovered(w), QStringList());
        const int notes = int(w->session()->notes().size());
        QVERIFY(notes >= 4);
        QCOMPARE(w->staff()->cursorEvent(), std::optional<int>(w->session()->notes()[0].event));

        // A wrong key: counted, named, the cursor stays.
        const int first = due(w);
        const int wrong = first == 60 ? 62 : 60;
        strike(w, wrong);
        QCOMPARE(w->session()->cursor(), 0);
        QCOMPARE(w->session()->notes()[0].wrongKeys, 1);
        QCOMPARE(w->staff()->wrongEvents(), (std::set<int>{w->session()->notes()[0].event}));
        const QString said = w->findChild<QLabel *>(QStringLiteral("lbSightResult"))->text();
        QVERIFY2(said.startsWith(QStringLiteral("按了 %1，红色的音是 ").arg(KeyNameOfMidi(wrong))), qPrintable(said));
        // The right ones move it on, to the end of the line.
        for (int i = 0; i < notes; ++i) {
            QCOMPARE(w->session()->cursor(), i);
            strike(w, due(w));
        }
        QCOMPARE(w->linesPlayed(), 1);
        const QString result = w->findChild<QLabel *>(QStringLiteral("lbSightResult"))->text();
        QVERIFY2(result.contains(QStringLiteral("%1/%2").arg(notes - 1).arg(notes)), qPrintable(result));
        // The next line, from its start.
        QCOMPARE(w->session()->cursor(), 0);
        QVERIFY(!w->session()->finished());
    }

    // "练习设置" from this window has the rows of sight-reading; what is
    // chosen there writes the next lines and is kept; a level chosen again
    // sets its own. The training's dialog has none of these rows.
    void theDialogSetsTheLinesAndIsKept()
    {
        SightReadingWindow *w = openByLink();
        QVERIFY(w);
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnReadingSettings")));
        auto *dialog = w->findChild<ReadingSettingsDialog *>();
        QVERIFY(dialog);
        for (const char *row : {"lbRowTime", "lbRowRhythm", "lbRowInterval", "lbRowTempo"})
            QVERIFY2(dialog->findChild<QLabel *>(QLatin1String(row)), row);
        dialog->findChild<QComboBox *>(QStringLiteral("cbTimeSignature"))->setCurrentText(QStringLiteral("6/8"));
        for (int i = 2; i <= 4; ++i) // quarters, eighths and dots: what 6/8 needs
            dialog->findChild<QCheckBox *>(QStringLiteral("cbRhythm%1").arg(i))->setChecked(true);
        dialog->findChild<QSpinBox *>(QStringLiteral("sbTempo"))->setValue(100);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
        QCOMPARE(w->session()->line().time, (TimeSignature{6, 8}));
        QCOMPARE(w->session()->tempo(), 100);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        SightReadingWindow *again = openByLink();
        QVERIFY(again);
        QCOMPARE(again->sightSettings().time, (TimeSignature{6, 8}));
        QCOMPARE(again->sightSettings().tempo, 100);
        again->findChild<QComboBox *>(QStringLiteral("cbSightLevel"))->setCurrentIndex(int(SightLevel::Elementary));
        QCOMPARE(again->sightSettings(), SightLevelSettings(SightLevel::Elementary));
        again->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        ClickAsAPerson(ModeButton(*form, 2));
        auto *training = form->findChild<TrainingWindow *>();
        QVERIFY(training);
        training->readingSettingsClicked();
        QVERIFY(training->readingSettingsDialog());
        QVERIFY(!training->readingSettingsDialog()->findChild<QLabel *>(QStringLiteral("lbRowTime")));
    }

    // On the grand staff a generated line is for two hands: the melody on
    // the treble staff, its accompaniment on the bass staff. With 右手
    // chosen in "练习设置" the left hand is written but not asked: the
    // cursor passes over it, the right hand's keys play the line through.
    // The bass staff alone is a choice of this window's own.
    void grandStaffLinesForTwoHands()
    {
        SightReadingWindow *w = openByLink();
        QVERIFY(w);
        const auto chooseStaff = [&](const QString &staff, const QString &hands) {
            ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnReadingSettings")));
            auto *dialog = w->findChild<ReadingSettingsDialog *>();
            QVERIFY(dialog);
            auto *cbStaff = dialog->findChild<QComboBox *>(QStringLiteral("cbStaff"));
            QVERIFY(cbStaff->findText(staff) >= 0);
            cbStaff->setCurrentIndex(cbStaff->findText(staff));
            auto *cbHands = dialog->findChild<QComboBox *>(QStringLiteral("cbSightHands"));
            QCOMPARE(cbHands->isEnabled(), staff == QStringLiteral("大谱表"));
            if (!hands.isEmpty())
                cbHands->setCurrentIndex(cbHands->findText(hands));
            ClickAsAPerson(dialog->findChild<QWidget *>(QStringLiteral("btnOk")));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        w->findChild<QComboBox *>(QStringLiteral("cbSightLevel"))->setCurrentIndex(int(SightLevel::Intermediate));
        chooseStaff(QStringLiteral("大谱表"), QStringLiteral("右手"));
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        QVERIFY(w->session());
        QVERIFY(w->staff()->grandStaff());
        QCOMPARE(ControlsCovered(w), QStringList());
        const SightLine &line = w->session()->line();
        int left = 0;
        for (const SightEvent &e : line.events) {
            QVERIFY(e.staff);
            if (*e.staff == Clef::Bass && e.sounds()) {
                ++left;
                QVERIFY(!e.struck());
            }
        }
        QVERIFY(left >= 4); // the broken chords of 中级
        // Drawn on the bass staff, below the treble staff's glyphs.
        const SightNotation &n = *w->staff()->notation();
        int onBass = 0;
        for (const SightGlyph &g : n.glyphs)
            onBass += g.staff == Clef::Bass && !g.rest ? 1 : 0;
        QCOMPARE(onBass, left);
        // The right hand's notes play the line through, with no wrong key.
        const int notes = int(w->session()->notes().size());
        for (int i = 0; i < notes; ++i) {
            const SightNote &note = w->session()->notes()[std::size_t(w->session()->cursor())];
            QCOMPARE(line.events[std::size_t(note.event)].staff, std::optional<Clef>(Clef::Treble));
            strike(w, due(w));
        }
        QCOMPARE(w->linesPlayed(), 1);
        const QString result = w->findChild<QLabel *>(QStringLiteral("lbSightResult"))->text();
        QVERIFY2(result.contains(QStringLiteral("%1/%1").arg(notes)), qPrintable(result));

        // 双手: a note of each hand on the first beat is one chord to play.
        chooseStaff(QStringLiteral("大谱表"), QStringLiteral("双手"));
        const SightNote &first = w->session()->notes().front();
        QCOMPARE(first.keys.size(), std::size_t(2));
        for (int key : first.keys)
            strike(w, key);
        QCOMPARE(w->session()->cursor(), 1);

        // The bass staff alone, the main window's clef being treble.
        QCOMPARE(form->findChild<TrainingWindow *>(), nullptr);
        chooseStaff(QStringLiteral("低音谱号"), QString());
        QVERIFY(!w->staff()->grandStaff());
        QCOMPARE(w->staff()->clef(), Clef::Bass);
        QCOMPARE(w->run().line()->where.clef, Clef::Bass);
        const NoteRange bass = RangeOnStaff(w->reading(), Clef::Bass).range;
        for (const SightEvent &e : w->session()->line().events)
            QVERIFY(!e.note || bass.contains(e.note->step));
        // "高低音谱号交替": the clef turns with every 换一行 as well.
        chooseStaff(QStringLiteral("高低音谱号交替"), QString());
        std::vector<Clef> clefs{w->staff()->clef()};
        for (int i = 0; i < 3; ++i) {
            ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart"))); // 换一行
            clefs.push_back(w->staff()->clef());
        }
        QCOMPARE(clefs, (std::vector<Clef>{Clef::Bass, Clef::Treble, Clef::Bass, Clef::Treble}));
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Kept for the next time.
        SightReadingWindow *again = openByLink();
        QCOMPARE(again->sightSettings().clef, std::optional<Clef>(Clef::Bass));
        QCOMPARE(again->sightSettings().hands, SightHands::Both);
    }

    // Each generated line is drawn as large as its own notes let it be,
    // names and all, inside the staff panel: at every level, on the grand
    // staff and on one, with the whole keyboard as the range (whose room
    // would halve the staff) and with 入门's.
    void generatedLinesFillThePanelUncut()
    {
        for (RangePreset preset : {RangePreset::Advanced, RangePreset::Beginner})
            for (StaffChoice staff : {StaffChoice::Grand, StaffChoice::MainWindowClef}) {
                ReadingSettings r;
                r.range = preset;
                r.staff = staff;
                r.names = NameStyle::Letters;
                SaveReadingSettings(fx->env.readingSettings, r);
                SightReadingWindow *w = openByLink();
                QVERIFY(w);
                // The room of the whole range chosen, as the staff is
                // prepared before a line.
                StaffLayout whole;
                ExerciseSettings all;
                all.reading = r;
                whole.prepare(all);
                bool larger = false;
                for (int level = 0; level < 4; ++level) {
                    w->findChild<QComboBox *>(QStringLiteral("cbSightLevel"))->setCurrentIndex(level);
                    for (int line = 0; line < 3; ++line) {
                        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
                        const StaffLayout &l = w->staff()->layout();
                        QCOMPARE(l.grandStaff(), staff == StaffChoice::Grand);
                        const std::vector<QRectF> ink =
                            SightInk(l, *w->staff()->notation(), w->session()->line(), true);
                        for (const QRectF &box : ink)
                            QVERIFY2(box.top() >= 0 && box.bottom() <= ExerciseStaff::kHeight && box.left() >= 0 &&
                                         box.right() <= w->staff()->width(),
                                     qPrintable(QStringLiteral("level %1: (%2, %3)–(%4, %5)")
                                                    .arg(level)
                                                    .arg(box.left())
                                                    .arg(box.top())
                                                    .arg(box.right())
                                                    .arg(box.bottom())));
                        larger = larger || l.space() > whole.space() + 0.5;
                    }
                }
                // The whole keyboard's room is far more than a line uses.
                QCOMPARE(larger, preset == RangePreset::Advanced);
                w->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
    }

    // "提前读谱": a line all right hides one note more on the next.
    // 跟拍模式 with the metronome's first click heard at a time the test sets:
    // a bar is counted in, keys are judged against the beat as heard (on
    // time, late by the offset, a note let pass is missed), the line ends on
    // its last beat with its figures, every note goes to the history with
    // its offset, and "结束" gives the run's summary.
    void followModeJudgesAgainstTheHeardBeat()
    {
        SightReadingWindow *w = openFollowing();
        QVERIFY(w);
        QCOMPARE(w->mode(), SightMode::Follow);
        QCOMPARE(ControlsCovered(w), QStringList());
        fx->clock.set(10000);
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        QCOMPARE(int(metronome.started.size()), 1);
        const SightSession *s = w->session();
        const ClickPlan plan = metronome.started.front();
        QCOMPARE(plan.beatMs, double(s->beatMs()));
        QCOMPARE(plan.accentEvery, s->line().time.countedBeats());
        QCOMPARE(plan.beats, SightRun::kGridBeats); // one grid for the whole run
        // Before the first click is placed, keys count for nothing.
        QVERIFY(!w->lineNowMs());
        strike(w, due(w));
        QVERIFY(!w->session()->notes()[0].decided());

        // The first click is heard at 10.4 s; the line starts a bar later.
        metronome.heardUs = 10400 * 1000LL;
        const std::int64_t lineStartMs = 10400 + s->countInMs();
        auto at = [&](int note, int offsetMs) {
            fx->clock.set(lineStartMs + w->session()->notes()[std::size_t(note)].dueMs + offsetMs);
            w->followTick();
        };
        at(0, -5);
        strike(w, due(w));
        const int window = OnTimeWindowMs(s->tempo());
        at(1, window + 1); // just outside the window
        strike(w, due(w));
        // The third note is let pass; by its deadline it is missed.
        const auto &notes = w->session()->notes();
        // Not at its deadline: a key may still be on its way.
        fx->clock.set(lineStartMs + notes[2].deadlineMs + SightReadingWindow::kLateKeyGraceMs);
        w->followTick();
        QVERIFY(!notes[2].missed);
        fx->clock.set(lineStartMs + notes[2].deadlineMs + SightReadingWindow::kLateKeyGraceMs + 1);
        w->followTick();
        QVERIFY(notes[2].missed);
        QCOMPARE(notes[0].timing, std::optional<Timing>(Timing::OnTime));
        QCOMPARE(notes[0].offsetMs, std::optional<std::int64_t>(-5));
        QCOMPARE(notes[1].timing, std::optional<Timing>(Timing::Late));
        QCOMPARE(notes[1].offsetMs, std::optional<std::int64_t>(window + 1));
        QVERIFY(w->staff()->wrongEvents().count(notes[2].event));
        // Each note played says over it how it came: 准, or 晚 by how much;
        // the missed one is red and says nothing.
        const auto &marks = w->staff()->timingMarks();
        QCOMPARE(marks.at(notes[0].event), (ExerciseStaff::TimingMark{QStringLiteral("准"), true}));
        QCOMPARE(marks.at(notes[1].event), (ExerciseStaff::TimingMark{QStringLiteral("晚 %1").arg(window + 1), false}));
        QVERIFY(!marks.count(notes[2].event));
        const int count = int(notes.size());
        const std::int64_t lineMs = s->lineMs(), countInMs = s->countInMs();
        // The rest on their beats; the line ends on its last beat.
        for (int i = 3; i < count; ++i) {
            at(i, 0);
            strike(w, due(w));
        }
        QCOMPARE(w->linesPlayed(), 0);
        fx->clock.set(lineStartMs + w->session()->lineMs());
        w->followTick();
        QCOMPARE(w->linesPlayed(), 1);
        const QString result = w->findChild<QLabel *>(QStringLiteral("lbSightResult"))->text();
        QVERIFY2(result.contains(QStringLiteral("%1/%2 个音弹对").arg(count - 1).arg(count)), qPrintable(result));
        QVERIFY2(result.contains(QStringLiteral("准 %1 个、早 0 个、晚 1 个；漏弹 1 个").arg(count - 2)),
                 qPrintable(result));
        // The next line counts in on the same clicks.
        QCOMPARE(int(metronome.started.size()), 1);
        QCOMPARE(*w->run().lineStartUs(), (lineStartMs + lineMs + countInMs) * 1000);

        // In the history: mode 视奏, each note with its tempo and offset.
        QCOMPARE(history.sessions.size(), 1);
        QCOMPARE(history.sessions.front().mode, HistoryMode::SightReading);
        QCOMPARE(int(history.answers.size()), count);
        const AnswerRecord &late = history.answers[1].answer;
        QVERIFY(late.sight && late.sight->followed);
        QCOMPARE(late.sight->offsetMs, std::optional<int>(window + 1));
        QVERIFY(late.result.right && !late.sight->onTime);
        const AnswerRecord &missed = history.answers[2].answer;
        QVERIFY(missed.result.timedOut && !missed.result.right && !missed.sight->offsetMs);
        QCOMPARE(history.answers[0].answer.source, AnswerSource::Mouse);

        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStop")));
        QVERIFY(!w->session());
        QVERIFY(!w->staff()->notation()); // the summary stands on an empty staff
        QCOMPARE(int(history.finished.size()), 1);
        const QString summary = w->findChild<QLabel *>(QStringLiteral("lbSightResult"))->text();
        QVERIFY2(summary.contains(QStringLiteral("本次共 1 行")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("最常错的音：")), qPrintable(summary));
        QVERIFY2(summary.contains(missed.result.question.notes.front().name()), qPrintable(summary));
        QVERIFY(metronome.stops >= 1);
    }

    // Without a sound output the beat is kept from the window's clock: the
    // line still runs in time.
    void followModeWithoutSound()
    {
        metronome.sounds = false;
        fx->env.metronome = &metronome;
        form = std::make_unique<TForm1>(fx->env);
        form->show();
        SightReadingWindow *w = openByLink();
        w->findChild<QComboBox *>(QStringLiteral("cbSightMode"))->setCurrentIndex(1);
        fx->clock.set(5000);
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        QCOMPARE(w->lineNowMs(), std::optional<std::int64_t>(-SightReadingWindow::kLeadMs - w->session()->countInMs()));
        // The bar counted in is shown, beat by beat, since it is not heard.
        fx->clock.set(5000 + SightReadingWindow::kLeadMs + w->session()->beatMs());
        w->followTick();
        QVERIFY(w->findChild<QLabel *>(QStringLiteral("lbSightResult"))->text().startsWith(QStringLiteral("预备：2")));
        fx->clock.set(5000 + SightReadingWindow::kLeadMs + w->session()->countInMs());
        strike(w, due(w));
        QCOMPARE(w->session()->notes()[0].offsetMs, std::optional<std::int64_t>(0));
    }

    // 跟拍模式 waits while the learner is away — "练习设置" open over the
    // window, the window hidden, another window active: the clicks stop, no
    // note is missed or written however long it lasts; back, a bar is
    // counted in on new clicks. A note decided is in the history at once.
    void followModePausesWhileAway_data()
    {
        QTest::addColumn<QString>("away");
        QTest::newRow("练习设置 open") << "dialog";
        QTest::newRow("hidden") << "hidden";
        QTest::newRow("another window active") << "other";
    }
    void followModePausesWhileAway()
    {
        QFETCH(QString, away);
        SightReadingWindow *w = openFollowing();
        QVERIFY(w);
        w->activateWindow();
        QTRY_VERIFY(w->isActiveWindow());
        fx->clock.set(10000);
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        metronome.heardUs = 10300 * 1000LL;
        w->followTick();
        const std::int64_t start = *w->run().lineStartUs() / 1000;
        fx->clock.set(start + w->session()->notes()[0].dueMs);
        strike(w, due(w));
        QCOMPARE(int(history.answers.size()), 1); // kept as it was decided

        QWidget other;
        if (away == u"dialog") {
            ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnReadingSettings")));
            QVERIFY(w->findChild<ReadingSettingsDialog *>());
        } else if (away == u"hidden") {
            w->hide();
        } else {
            other.show();
            other.activateWindow();
            QTRY_VERIFY(!w->isActiveWindow());
        }
        QVERIFY(w->run().paused());
        QCOMPARE(metronome.stops, 1);
        fx->clock.advance(60000);
        w->followTick();
        QCOMPARE(w->session()->cursor(), 1);
        QVERIFY(!w->session()->notes()[1].decided());
        QCOMPARE(int(history.answers.size()), 1);

        if (away == u"dialog") {
            auto *dialog = w->findChild<ReadingSettingsDialog *>();
            dialog->reject();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QTRY_VERIFY(!w->run().paused());
        } else if (away == u"hidden") {
            w->show();
        } else {
            w->activateWindow();
            QTRY_VERIFY(w->isActiveWindow());
        }
        QVERIFY(!w->run().paused());
        QCOMPARE(int(metronome.started.size()), 2);
        // The bar the cursor waits in comes a bar after the new first click.
        metronome.heardUs = fx->clock.nowUs() + 300 * 1000;
        w->followTick();
        QCOMPARE(*w->run().lineStartUs(), *metronome.heardUs + w->session()->countInMs() * 1000);
        QCOMPARE(w->session()->cursor(), 1);
    }

    // A change in the middle of a line takes hold at once: a new span hides
    // the notes ahead of the cursor now, a new level writes the line anew.
    void changesDuringALineApplyAtOnce()
    {
        SightReadingWindow *w = openByLink();
        QVERIFY(w);
        w->findChild<QComboBox *>(QStringLiteral("cbSightLevel"))->setCurrentIndex(int(SightLevel::Entry));
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        strike(w, due(w) == 60 ? 62 : 60);
        strike(w, due(w));
        QCOMPARE(w->session()->cursor(), 1);
        const auto eventOf = [w](int note) { return w->session()->notes()[std::size_t(note)].event; };
        QVERIFY(!w->staff()->hiddenEvents().count(eventOf(1)));
        w->findChild<QSpinBox *>(QStringLiteral("sbReadAhead"))->setValue(2);
        QCOMPARE(w->staff()->hiddenEvents(), (std::set<int>{eventOf(1), eventOf(2)}));
        QCOMPARE(w->session()->cursor(), 1); // the same line
        w->findChild<QSpinBox *>(QStringLiteral("sbReadAhead"))->setValue(0);
        QCOMPARE(w->staff()->hiddenEvents(), std::set<int>());

        QCOMPARE(w->session()->line().time, (TimeSignature{4, 4}));
        w->findChild<QComboBox *>(QStringLiteral("cbSightLevel"))->setCurrentIndex(int(SightLevel::Elementary));
        QCOMPARE(w->session()->line().time, (TimeSignature{3, 4})); // 初级's line, now
        // A wrong key named on the line left is not said of this one.
        QVERIFY(w->findChild<QLabel *>(QStringLiteral("lbSightResult"))->text().isEmpty());
        QCOMPARE(w->session()->cursor(), 0);
        QCOMPARE(w->staff()->notation()->glyphs.size(), w->session()->line().events.size());
        QCOMPARE(w->staff()->cursorEvent(), std::optional<int>(eventOf(0)));
        QCOMPARE(w->linesPlayed(), 0);
        // The note played of the line left is kept.
        QCOMPARE(w->run().summary().notes(), 1);
    }

    void readingAheadGrowsAfterAGoodLineAndIsKept()
    {
        SightReadingWindow *w = openByLink();
        QVERIFY(w);
        w->findChild<QSpinBox *>(QStringLiteral("sbReadAhead"))->setValue(1);
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("cbReadAheadRun")));
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        // The note under the cursor is hidden: it was to be read before.
        const int firstEvent = w->session()->notes()[0].event;
        QVERIFY(w->staff()->hiddenEvents().count(firstEvent));
        while (w->linesPlayed() == 0)
            strike(w, due(w));
        QCOMPARE(w->readAhead(), 2);
        QCOMPARE(w->session()->readAhead(), 2);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!form->findChild<SightReadingWindow *>());

        SightReadingWindow *again = openByLink();
        QVERIFY(again);
        QCOMPARE(again->readAhead(), 2);
    }
};

QTEST_MAIN(SightWindowTest)
#include "test_sight_window.moc"
