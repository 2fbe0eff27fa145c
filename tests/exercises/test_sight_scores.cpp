// SPDX-License-Identifier: GPL-3.0-or-later
// The learner's own scores in "视奏练习": opened from the dialog, the recent
// list, a drop or the command line; a part and hands, bars from–to, a loop and
// a share of the tempo chosen; the notes played through the keys and kept in
// the history with the piece and its bars; a bad file refused with its
// sentence, changing nothing.

#include "clicktargets.h"
#include "exercises/exercisestaff.h"
#include "exercises/sightreadingwindow.h"
#include "exercises/sightscores.h"
#include "fakes.h"
#include "formfixture.h"
#include "widgets/keyboard.h"
#include "widgets/pianokeyboard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{

// QV_SCORE_PIECES is pasted to the "/" when the file is compiled, so it has to be defined as a
// string literal.
QString Piece(const QString &name)
{
    return QStringLiteral(QV_SCORE_PIECES "/") + name;
}

} // namespace

// Each test drives a form of its own through real widgets, while the fixture stands in for the
// file chooser, the error dialogs, the settings and the clock. Reading a score finishes later than
// the call that asks for it, so tests wait with QTRY_VERIFY before they look at the result.
class SightScoresTest : public QObject
{
    Q_OBJECT
    RecordingHistory history;
    // Declared before form, so that it is destroyed after it: the form is built from this
    // fixture's env.
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<TForm1> form;

    // Takes the learner's way in, a click on the form's label, then looks the window up by its
    // type among the form's children. Returns null if the click opened none.
    SightReadingWindow *openWindow()
    {
        ClickAsAPerson(form->findChild<QWidget *>(QStringLiteral("lbSightReading")));
        return form->findChild<SightReadingWindow *>();
    }
    // Plays one note with the mouse. A failed check in here leaves only this helper: the test is
    // marked failed but its next statement still runs.
    static void strike(SightReadingWindow *w, int midi)
    {
        KeyPanel *key = KeyPlaying(w->keyboard().keys(), midi);
        QVERIFY2(key, qPrintable(QString::number(midi)));
        // White keys are clicked 40 pixels below their middle, black keys right at it.
        QTest::mouseClick(key, Qt::LeftButton, {}, key->rect().center() + QPoint(0, key->isWhite() ? 40 : 0));
    }
    // Every key of the thing to play now.
    static void playNext(SightReadingWindow *w)
    {
        const SightSession *s = w->session();
        // A copy, not a reference: the last key of a line can end the session or put another in
        // its place, and the loop must not read from notes that are gone.
        const std::vector<int> keys = s->notes()[std::size_t(s->cursor())].keys;
        for (int k : keys)
            strike(w, k);
    }
    // The label is found by its object name and must exist, since the pointer is used unchecked.
    static QString shown(SightReadingWindow *w, const char *label)
    {
        return w->findChild<QLabel *>(QString::fromLatin1(label))->text();
    }

  private slots:
    // Qt Test runs this before each test function, so no answers, settings or windows carry over
    // from one test to the next.
    void init()
    {
        history = RecordingHistory();
        fx = std::make_unique<FormFixture>();
        // Set before the form is made, because the form is constructed from env.
        fx->env.history = &history;
        form = std::make_unique<TForm1>(fx->env);
        form->show();
    }
    void cleanup()
    {
        // The form goes first, while the env it was built from still exists.
        form.reset();
        fx.reset();
    }

    void openedFromTheDialogAndPlayedThroughTheKeys()
    {
        SightReadingWindow *w = openWindow();
        QVERIFY(w);
        // The fake chooser's answer has to be in place before the click, as the click itself asks
        // for it: the count is checked straight afterwards, without waiting.
        fx->openChooser.answer = Piece(QStringLiteral("minuet.mxl"));
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnOpenScore")));
        QCOMPARE(fx->openChooser.asked, 1);
        QVERIFY(fx->openChooser.filter.contains(QLatin1String("*.musicxml *.xml *.mxl")));
        QTRY_VERIFY(w->score().has_value()); // read off the window's thread
        QCOMPARE(w->windowTitle(), QStringLiteral("视奏练习 — minuet"));
        QCOMPARE(shown(w, "lbScoreTitle"), QStringLiteral("《minuet》"));
        auto *part = w->findChild<QComboBox *>(QStringLiteral("cbScorePart"));
        QCOMPARE(part->count(), 3);
        QCOMPARE(part->itemText(0), QStringLiteral("Grand Piano, Piano RH（两手）"));
        QCOMPARE(part->itemText(2), QStringLiteral("Grand Piano, Piano RH（左手）"));
        QCOMPARE(w->findChild<QSpinBox *>(QStringLiteral("sbToBar"))->value(), 8);
        // Opening a score is enough to put it on the recent list; nothing has been played yet.
        QCOMPARE(w->recentScores(), QStringList{Piece(QStringLiteral("minuet.mxl"))});
        // Every control of the window still takes a click at its middle.
        QCOMPARE(ControlsCovered(w), QStringList());

        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        QVERIFY(w->session());
        QVERIFY(w->staff()->grandStaff());
        QCOMPARE(w->session()->tempo(), 110); // the score's own tempo mark
        // The first chord spreads over both hands: D5 over G3 and B3.
        QCOMPARE(w->session()->notes()[0].keys, (std::vector<int>{55, 59, 74}));
        // The chord is struck out of order, 74, 55, 59. The cursor stays at 0 until the third key
        // completes it, and only then moves to 1.
        strike(w, 74);
        strike(w, 55);
        QCOMPARE(w->session()->cursor(), 0);
        strike(w, 59);
        QCOMPARE(w->session()->cursor(), 1);
        strike(w, 67); // G4
        strike(w, 69); // A4
        QCOMPARE(w->session()->cursor(), 3);
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStop")));
        // One answer is kept for each thing played, not for each key: five keys were struck, but
        // the chord counts once, which makes three.
        QCOMPARE(history.answers.size(), std::size_t(3));
        const AnswerRecord &chord = history.answers[0].answer;
        QCOMPARE(chord.result.question.keys(), (std::set<int>{55, 59, 74}));
        QVERIFY(chord.result.right);
        QVERIFY(chord.sight);
        QCOMPARE(chord.sight->piece, QStringLiteral("minuet"));
        QCOMPARE(chord.sight->bar, QStringLiteral("1"));
        QVERIFY(w->score().has_value()); // "结束" keeps the score open for the next run
    }

    void handsBarsTempoAndLoop()
    {
        SightReadingWindow *w = openWindow();
        w->openScore(Piece(QStringLiteral("ode.musicxml")));
        QTRY_VERIFY(w->score().has_value());
        w->findChild<QSpinBox *>(QStringLiteral("sbFromBar"))->setValue(7);
        w->findChild<QSpinBox *>(QStringLiteral("sbToBar"))->setValue(8);
        w->findChild<QSpinBox *>(QStringLiteral("sbTempoPercent"))->setValue(50);
        w->findChild<QCheckBox *>(QStringLiteral("cbLoop"))->setChecked(true);
        // Bars 7 and 8 fit on one line, so playing that line's notes once is a whole pass of the
        // loop.
        QCOMPARE(w->scoreLines().size(), std::size_t(1));
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        QCOMPARE(w->session()->line().firstBar, QStringLiteral("7"));
        // The expected tempo is worked out by ScoreTempo from the score and the 50 % chosen above,
        // so the test holds no tempo figure of its own.
        QCOMPARE(w->session()->tempo(), ScoreTempo(*w->score(), TimeSignature{4, 4}, 60, 50));
        QVERIFY(!w->staff()->grandStaff());
        // Counted now, because the session starts over when the line is finished. Each playNext
        // moves on by one note, so this many calls make exactly one pass.
        const int notes = int(w->session()->notes().size());
        for (int i = 0; i < notes; ++i)
            playNext(w);
        // Looped: the same bars again, and the figures of the first time shown.
        QVERIFY(w->session());
        QCOMPARE(w->session()->cursor(), 0);
        QCOMPARE(w->session()->line().firstBar, QStringLiteral("7"));
        // Both %1 markers take the same number: with 8 notes the label must contain "8/8", every
        // note right.
        QVERIFY(shown(w, "lbSightResult").contains(QStringLiteral("%1/%1").arg(notes)));
        // Without the loop the run ends after the bars chosen.
        w->findChild<QCheckBox *>(QStringLiteral("cbLoop"))->setChecked(false);
        // The loop was switched off after the second pass had begun. That pass is still played to
        // its end, and then the session is gone instead of starting again.
        for (int i = 0; i < notes; ++i)
            playNext(w);
        QVERIFY(!w->session());
        QVERIFY(shown(w, "lbSightResult").startsWith(QStringLiteral("选定的小节弹完了。")));
        QCOMPARE(w->findChild<QPushButton *>(QStringLiteral("btnStart"))->text(), QStringLiteral("开始"));
    }

    // 跟拍模式 on a score: its tempo mark at the share chosen sets the beat,
    // a chord is timed by its first key, and a line played through in time
    // gives way to the score's next line.
    void followModeKeepsTheScoresTempo()
    {
        SightReadingWindow *w = openWindow();
        w->openScore(Piece(QStringLiteral("minuet.musicxml")));
        QTRY_VERIFY(w->score().has_value());
        w->findChild<QComboBox *>(QStringLiteral("cbSightMode"))->setCurrentIndex(1);
        w->findChild<QSpinBox *>(QStringLiteral("sbTempoPercent"))->setValue(60); // 110 a minute: 66
        // The fake clock is set before the start, because every due time below is counted from
        // this 5000.
        fx->clock.set(5000);
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        const SightSession *s = w->session();
        QCOMPARE(s->tempo(), 66);
        // 60000 ms / 66 beats = 909.09, kept as whole milliseconds.
        QCOMPARE(s->beatMs(), 909);
        // An index counted from 0, read before the line gives way to the next one.
        const int lastBar = w->scoreLines().front().lastBar;
        // Where the line's first beat falls: the moment of the click, then the window's lead, then
        // the count-in. A note's dueMs is counted from here.
        const std::int64_t start = 5000 + SightReadingWindow::kLeadMs + s->countInMs();
        // Every note struck on its beat, the chord's keys a few ms apart.
        const int count = int(s->notes().size());
        for (int i = 0; i < count; ++i) {
            const SightNote &n = w->session()->notes()[std::size_t(i)];
            fx->clock.set(start + n.dueMs);
            // The fake clock does not move by itself, so the test calls the tick after moving the
            // time to the note's beat.
            w->followTick();
            for (std::size_t k = 0; k < n.keys.size(); ++k) {
                // A chord of three keys is struck at 0, 5 and 10 ms after its beat.
                fx->clock.set(start + n.dueMs + std::int64_t(k) * 5);
                strike(w, n.keys[k]);
            }
        }
        // The last key does not end the line in this mode. The session keeps its judged notes
        // until the clock passes the line's length and the grace for late keys, so they can still
        // be read here.
        const SightSession *played = w->session();
        QVERIFY(std::all_of(played->notes().begin(), played->notes().end(),
                            [](const SightNote &n) { return n.right && n.timing == Timing::OnTime; }));
        QCOMPARE(played->notes()[0].offsetMs, std::optional<std::int64_t>(0));
        // 10 ms beyond the grace, so that this tick is the one that moves on to the next line.
        fx->clock.set(start + played->lineMs() + SightReadingWindow::kLateKeyGraceMs + 10);
        w->followTick();
        // One more for the next bar and one more because bar numbers start at 1: if the line ended
        // at index 3, which is bar 4, the next begins with bar "5".
        QCOMPARE(w->session()->line().firstBar, QString::number(lastBar + 2));
        QVERIFY(shown(w, "lbSightResult").contains(QStringLiteral("%1/%1 个音弹对").arg(count)));
    }

    // The left hand resting for a whole line: 等待模式 passes over it. (The
    // six bars' rest is a line of its own before the change of key; with
    // the notes after it in one key it would be one multi-bar rest leading
    // into them.)
    void aLineWithNothingToPlayIsPassedOverInWaitMode()
    {
        // Eight bars of 4/4 with one quarter to a division, so a duration of 4 fills a bar. Bars 1
        // to 6 are rests, bar 7 changes the key, and bars 7 and 8 each hold a whole G4.
        QString bars;
        for (int bar = 1; bar <= 8; ++bar)
            bars += QStringLiteral("<measure number=\"%1\">%2<note>%3<duration>4</duration><type>whole</type></note>"
                                   "</measure>")
                        .arg(bar)
                        .arg(bar == 1   ? QStringLiteral("<attributes><divisions>1</divisions><time><beats>4</beats>"
                                                           "<beat-type>4</beat-type></time></attributes>")
                             : bar == 7 ? QStringLiteral("<attributes><key><fifths>1</fifths></key></attributes>")
                                        : QString())
                        .arg(bar < 7 ? QStringLiteral("<rest measure=\"yes\"/>")
                                     : QStringLiteral("<pitch><step>G</step><octave>4</octave></pitch>"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rests.musicxml"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">%1"
                               "</part></score-partwise>")
                    .arg(bars)
                    .toUtf8());
        // Closed before the window is asked to read it, so that everything written is in the file.
        f.close();
        SightReadingWindow *w = openWindow();
        w->openScore(path);
        QTRY_VERIFY(w->score().has_value());
        QVERIFY(w->scoreLines().size() >= 2);
        // Makes sure the score really was split as the test needs: a first line without a single
        // note to strike.
        QVERIFY(w->scoreLines().front().line.struckEvents().empty());
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnStart")));
        QVERIFY(w->session());
        QVERIFY(!w->session()->notes().empty());
        // The run starts at the last line, not the first. Its firstBar is an index from 0, so 6
        // stands for bar "7".
        QCOMPARE(w->session()->line().firstBar, QString::number(w->scoreLines().back().firstBar + 1));
        QVERIFY2(shown(w, "lbSightResult").contains(QStringLiteral("第 1–6 小节只有休止符，等待模式里跳过了。")),
                 qPrintable(shown(w, "lbSightResult")));
        // One whole note in each of bars 7 and 8.
        playNext(w);
        playNext(w);
        QVERIFY(!w->session()); // the end of the bars chosen
    }

    void aBadFileGetsItsSentenceAndChangesNothing()
    {
        SightReadingWindow *w = openWindow();
        w->openScore(Piece(QStringLiteral("jig.musicxml")));
        QTRY_VERIFY(w->score().has_value());
        const QStringList recent = w->recentScores();
        QTemporaryDir dir;
        const QString empty = dir.filePath(QStringLiteral("empty.musicxml"));
        // Opening for writing creates the file, and the temporary QFile closes it at the end of
        // the statement, leaving it with 0 bytes.
        QFile(empty).open(QIODevice::WriteOnly);
        fx->openChooser.answer = empty;
        ClickAsAPerson(w->findChild<QWidget *>(QStringLiteral("btnOpenScore")));
        // Waiting for score() would prove nothing here, as the jig is still open and it already
        // has a value.
        QTRY_VERIFY(!w->openingScore());
        QCOMPARE(fx->dialogs.errors.size(), 1);
        QCOMPARE(fx->dialogs.errors[0].caption, QStringLiteral("打开乐谱"));
        QVERIFY(fx->dialogs.errors[0].text.contains(QStringLiteral("“empty.musicxml”是空的")));
        QCOMPARE(w->score()->title, QStringLiteral("jig"));
        QCOMPARE(w->recentScores(), recent);
        QVERIFY(!w->session());
    }

    // What the file writes is quoted short wherever the window shows it, and
    // a refusal quoting a bar number of 10 MB is one short sentence.
    void aFilesOwnTextIsQuotedShort()
    {
        QTemporaryDir dir;
        const QString title = QStringLiteral("标题").repeated(2000);
        const QString bar = QString(200, u'7');
        // Writes a score of one bar and returns its path. The file is closed when the lambda
        // returns, before openScore sees it. The four texts go into arg() together, so a marker
        // inside one of them would not be replaced by another.
        const auto write = [&](const QString &name, const QString &measure, const QString &extra) {
            const QString path = dir.filePath(name);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(QStringLiteral(
                        "<?xml version=\"1.0\"?><score-partwise version=\"3.1\"><work><work-title>%1</work-title>"
                        "</work><part-list><score-part id=\"P1\"><part-name>%2</part-name></score-part></part-list>"
                        "<part id=\"P1\"><measure number=\"%3\"><attributes><divisions>1</divisions></attributes>"
                        "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration>%4</note>"
                        "</measure></part></score-partwise>")
                        .arg(title, QStringLiteral("Piano\n").repeated(1000), measure, extra)
                        .toUtf8());
            return path;
        };
        SightReadingWindow *w = openWindow();
        w->openScore(write(QStringLiteral("long.musicxml"), bar, QString()));
        QTRY_VERIFY(w->score().has_value());
        // Two characters twenty times: the title's 4000 are cut to 40, followed by the ellipsis.
        const QString title40 = QStringLiteral("标题").repeated(20) + u'…';
        QCOMPARE(w->windowTitle(), QStringLiteral("视奏练习 — ") + title40);
        QVERIFY2(shown(w, "lbSightResult").startsWith(QStringLiteral("已打开《%1》：1 个声部").arg(title40)),
                 qPrintable(shown(w, "lbSightResult")));
        auto *part = w->findChild<QComboBox *>(QStringLiteral("cbScorePart"));
        // 6 × 6 characters and the 4 of "Pian" make 40 again; the line breaks in the part's name
        // have become spaces.
        QCOMPARE(part->itemText(0), QStringLiteral("Piano ").repeated(6) + QStringLiteral("Pian…"));
        const QString tip = w->findChild<QLabel *>(QStringLiteral("lbScoreTitle"))->toolTip();
        // The tooltip has more room: 60 × 2 = 120 characters before the ellipsis.
        QCOMPARE(tip.section(u'\n', 0, 0), QStringLiteral("标题").repeated(60) + u'…');
        // The score has a single bar, so the same number, cut from 200 digits to 40, stands at
        // both ends of the range.
        QCOMPARE(w->findChild<SightScores *>()->passageText().section(u'\n', 1, 1),
                 QStringLiteral("第 %1…–%1… 小节，准备好了就按“开始”").arg(QString(40, u'7')));

        w->openScore(
            write(QStringLiteral("bad.musicxml"), QString(10'000'000, u'9'), QStringLiteral("<staff>9</staff>")));
        QTRY_VERIFY(!w->openingScore());
        QCOMPARE(fx->dialogs.errors.size(), 1);
        QCOMPARE(fx->dialogs.errors[0].text,
                 QStringLiteral("乐谱第 %1… 小节的 staff 超出了可以读的范围，无法打开。").arg(QString(40, u'9')));
        // The refusal is shown in the window as well, in the same words as the dialog.
        QCOMPARE(shown(w, "lbSightResult"), fx->dialogs.errors[0].text);
    }

    void recentScoresAreKeptTenAndGoneOnesDropped()
    {
        QTemporaryDir dir;
        QStringList copies;
        // One more than the ten that are kept.
        for (int i = 0; i < 11; ++i) {
            copies << dir.filePath(QStringLiteral("piece%1.musicxml").arg(i));
            QVERIFY(QFile::copy(Piece(QStringLiteral("jig.musicxml")), copies.last()));
        }
        // The list is stored as one string with a path on each line. It is written before the
        // window opens, and gone.mxl is never created.
        fx->readingSettings.setValue(QStringLiteral("scores/recent"),
                                     dir.filePath(QStringLiteral("gone.mxl")) + u'\n' + copies[0]);
        SightReadingWindow *w = openWindow();
        auto *source = w->findChild<QComboBox *>(QStringLiteral("cbScoreSource"));
        QCOMPARE(source->count(), 2); // "生成的乐句" and the one still there
        QCOMPARE(source->itemText(1), QStringLiteral("piece0.musicxml"));
        QVERIFY(shown(w, "lbSightResult").contains(QStringLiteral("gone.mxl")));
        QCOMPARE(w->recentScores(), QStringList{copies[0]});
        for (const QString &copy : copies) {
            w->openScore(copy);
            // Each score is waited for before the next is opened, so the order of the recent list
            // is certain.
            QTRY_VERIFY(!w->openingScore());
        }
        QStringList newestFirst = copies;
        std::reverse(newestFirst.begin(), newestFirst.end());
        // piece10 down to piece1: piece0, opened first, has dropped off the end.
        QCOMPARE(w->recentScores(), newestFirst.mid(0, 10));
        // Chosen from the list, a recent score opens; "生成的乐句" closes it.
        source->setCurrentIndex(3);
        // In Qt activated is sent for a user's choice, not for setCurrentIndex, so the test emits
        // it itself. Entry 0 is "生成的乐句", which makes entry 3 the third newest, piece8.
        emit source->activated(3);
        QTRY_VERIFY(!w->openingScore());
        // Opening a score from the list moves it to the front.
        QCOMPARE(w->recentScores().front(), newestFirst[2]);
        source->setCurrentIndex(0);
        emit source->activated(0);
        QVERIFY(!w->score());
        QCOMPARE(w->windowTitle(), QStringLiteral("视奏练习"));
    }

    void aFileDroppedOnTheWindowOpens()
    {
        SightReadingWindow *w = openWindow();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(Piece(QStringLiteral("ode.mxl")))});
        // The events only point to the mime data, so data has to outlive both of them. Enter comes
        // before drop, as in a real drag.
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(w, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(w, &drop);
        QTRY_VERIFY(w->score().has_value());
        QCOMPARE(w->score()->title, QStringLiteral("ode"));
        // Something that is no score is not taken.
        QMimeData text;
        text.setUrls({QUrl::fromLocalFile(QStringLiteral("/etc/hostname"))});
        QDragEnterEvent other(QPoint(100, 100), Qt::CopyAction, &text, Qt::LeftButton, {});
        // Cleared first, so that the event counts as accepted only if handling it sets the flag.
        other.setAccepted(false);
        QCoreApplication::sendEvent(w, &other);
        QVERIFY(!other.isAccepted());
    }

    void theCommandLinesScoreOpensTheWindowWithIt()
    {
        form->openScore(Piece(QStringLiteral("jig.mxl")));
        // The window must be there as soon as openScore returns; its showing and the reading of
        // the score are waited for.
        auto *w = form->findChild<SightReadingWindow *>();
        QVERIFY(w);
        QTRY_VERIFY(w->isVisible());
        QTRY_VERIFY(w->score().has_value());
        QCOMPARE(w->score()->title, QStringLiteral("jig"));
        QVERIFY(w->staff()->layout().columns().empty()); // waiting for "开始"
    }
};

// Supplies main() with an application object and runs the private slots as tests. The class is
// defined in a .cpp file, so its moc output has to be included below it.
QTEST_MAIN(SightScoresTest)
#include "test_sight_scores.moc"
