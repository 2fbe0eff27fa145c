// SPDX-License-Identifier: GPL-3.0-or-later
// The learning history on the main window and in the exercises: which
// answers are kept and how, the training's starting weights, a test's report
// card, the one-time sentences in the status line, and the ways into the
// "学习记录" window, none of which moves a widget of the window.

#include "../history/historytesting.h"
#include "exercises/reportcard.h"
#include "exercises/testwindow.h"
#include "exercises/trainingwindow.h"
#include "formfixture.h"
#include "historyview/historywindow.h"
#include "practice/timesource.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

class FormHistoryTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<ManualTimeSource> clock;
    std::unique_ptr<SeededRandom> random;
    std::unique_ptr<RecordingHistory> history;
    std::unique_ptr<TForm1> form;

    void start()
    {
        // The test's clock times the answers and its seed draws the questions.
        form = std::make_unique<TForm1>(fx->envWith(*random, *clock, fx->saveChooser));
        form->show();
    }
    void press(const QString &keyName) { QTest::mouseClick(KeyNamed(*form, keyName), Qt::LeftButton); }
    // Mode button `tag`; an exercise window it opens is started with "开始".
    void mode(int tag)
    {
        QTest::mouseClick(ModeButton(*form, tag), Qt::LeftButton);
        if (auto *w = form->findChild<ExerciseWindow *>())
            QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("btnStart")), Qt::LeftButton);
    }
    QString status() const { return form->findChild<QLabel *>(QStringLiteral("st"))->text(); }
    // Presses the keys of the exercise's question, or a key outside it.
    void answer(ExerciseWindow *w, bool right)
    {
        const Question q = w->session().question();
        const std::set<int> asked = q.keys();
        const QList<int> keys = right ? QList<int>(asked.begin(), asked.end()) : QList<int>{q.notes.back().midi() + 1};
        for (int midi : keys)
            QTest::mouseClick(w->key(KeyNameOfMidi(midi)), Qt::LeftButton);
        clock->advance(2000);
        w->tick();
    }

  private slots:
    void init()
    {
        fx = std::make_unique<FormFixture>();
        clock = std::make_unique<ManualTimeSource>();
        random = std::make_unique<SeededRandom>(77);
        history = std::make_unique<RecordingHistory>();
        fx->env.history = history.get();
    }
    void cleanup()
    {
        form.reset();
        history.reset();
        random.reset();
        clock.reset();
        fx.reset();
    }

    void drillAnswersAreKeptWithTheirTime()
    {
        start();
        mode(1);
        const QString asked = form->CurrentNote();
        clock->advance(1200);
        press(asked);
        clock->advance(300);
        press(QStringLiteral("#C2")); // a second answer within the two seconds counts too
        QCOMPARE(history->sessions.size(), 1);
        QCOMPARE(history->sessions[0].mode, HistoryMode::Drill);
        QCOMPARE(history->answers.size(), std::size_t(2));
        const AnswerRecord &first = history->answers[0].answer;
        QCOMPARE(first.result.question.name(), asked);
        QVERIFY(first.result.right);
        QCOMPARE(first.result.responseMs, 1200);
        QCOMPARE(first.source, AnswerSource::Mouse);
        const AnswerRecord &second = history->answers[1].answer;
        QVERIFY(!second.result.right);
        QCOMPARE(second.result.pressed(), std::set<int>{37});
        QCOMPARE(second.result.responseMs, 1500);

        // Listening practice is a session of its own.
        QTest::mouseClick(form->findChild<QCheckBox *>(QStringLiteral("cbListen")), Qt::LeftButton);
        press(form->CurrentNote());
        QCOMPARE(history->sessions.size(), 2);
        QCOMPARE(history->sessions[1].mode, HistoryMode::ListeningDrill);
        QCOMPARE(history->answers[2].session, 1);
        QCOMPARE(history->finished.size(), std::size_t(1));

        // Free practice is not kept; leaving the drill ends its session.
        mode(3);
        press(QStringLiteral("C4"));
        QCOMPARE(history->answers.size(), std::size_t(3));
        QCOMPARE(history->finished.size(), std::size_t(2));
        QCOMPARE(history->finished[1].session, 1);
    }

    void nothingIsKeptBeforeTheFirstQuestion()
    {
        start();
        // Pressed on the drill's button and released elsewhere: no question yet.
        QTest::mousePress(ModeButton(*form, 1), Qt::LeftButton);
        QTest::mouseRelease(ModeButton(*form, 1), Qt::LeftButton, {}, QPoint(-5, -5));
        QCOMPARE(form->CurrentMode(), PracticeMode::Drill);
        press(QStringLiteral("C4"));
        QVERIFY(history->answers.empty());
    }

    void trainingStartsFromTheHistorysWeightsAndKeepsItsAnswers()
    {
        const StaffNote e4 = StaffNote::of('E', 4);
        history->weights.record(e4, MissWeights::Outcome::Missed);
        history->weights.record(e4, MissWeights::Outcome::Missed);
        start();
        mode(2);
        auto *w = form->findChild<TrainingWindow *>();
        QVERIFY(w);
        QCOMPARE(w->training().weights().multiplier(e4), 7);
        answer(w, true);
        answer(w, false);
        QCOMPARE(history->sessions.size(), 1);
        QCOMPARE(history->sessions[0].mode, HistoryMode::Training);
        QCOMPARE(history->answers.size(), std::size_t(2));
        QVERIFY(history->answers[0].answer.result.right);
        QVERIFY(!history->answers[1].answer.result.right);
        QCOMPARE(history->answers[1].answer.result.limitMs, w->session().results()[1].limitMs);
        w->finishClicked();
        QCOMPARE(history->finished.size(), std::size_t(1));
        QVERIFY(!history->finished[0].report.has_value());
        QVERIFY(!w->findChild<QPushButton *>(QStringLiteral("btnHistory"))); // no window to open
    }

    void aTestKeepsItsReportCard()
    {
        start();
        mode(4);
        auto *w = form->findChild<TestWindow *>();
        QVERIFY(w);
        for (bool right : {true, true, false})
            answer(w, right);
        w->finishClicked();
        QCOMPARE(history->sessions[0].mode, HistoryMode::Test);
        QCOMPARE(history->answers.size(), std::size_t(3));
        QCOMPARE(history->finished.size(), std::size_t(1));
        QVERIFY(history->finished[0].report.has_value());
        QCOMPARE(history->finished[0].report->questions, 3);
        QCOMPARE(history->finished[0].report->right, 2);
        QCOMPARE(history->finished[0].report->evaluation, w->reportCard()->report().evaluation);
    }

    void theHistorysSentencesReachTheStatusLine()
    {
        history->notes = {QStringLiteral("学习记录文件无法读取。")};
        start();
        QCOMPARE(status(), QStringLiteral("学习记录文件无法读取。"));
        mode(1);
        history->notes = {QStringLiteral("无法写入学习记录。")};
        press(form->CurrentNote());
        QCOMPARE(status(), QStringLiteral("无法写入学习记录。"));
        // Said during an exercise: shown once its window closes.
        mode(2);
        auto *w = form->findChild<TrainingWindow *>();
        history->notes = {QStringLiteral("学习记录正被另一个打开的 QuorVane 使用。")};
        w->finishClicked();
        w->accept();
        QCOMPARE(status(), QStringLiteral("学习记录正被另一个打开的 QuorVane 使用。"));
    }

    // The status line holds one short line: the store's sentences fit it
    // whole; the one naming a moved file shows its start, and the whole of
    // it, the file's name included, is in the tooltip.
    void theHistorysSentencesAreSaidInFull()
    {
        StoreOnDisk damaged;
        QDir().mkpath(QFileInfo(damaged.path).absolutePath());
        {
            QFile f(damaged.path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("not a history").repeated(400));
        }
        const QStringList moved = damaged.reopen().takeNotes();
        QCOMPARE(moved.size(), 1);

        start();
        auto *st = form->findChild<QLabel *>(QStringLiteral("st"));
        mode(1);
        history->notes = moved;
        press(form->CurrentNote());
        QVERIFY2(status().startsWith(QStringLiteral("学习记录文件无法读取，已开始新的记录")), qPrintable(status()));
        QVERIFY(status().endsWith(QChar(0x2026)));
        QVERIFY(st->fontMetrics().horizontalAdvance(status()) <= st->contentsRect().width());
        QCOMPARE(st->toolTip(), moved.first());
        QVERIFY(st->toolTip().contains(QStringLiteral("history.sqlite.bad-2026-03-10")));
        QCOMPARE(st->accessibleDescription(), moved.first());

        for (const QString &sentence : HistoryStoreSentences()) {
            history->notes = {sentence};
            press(form->CurrentNote());
            QCOMPARE(status(), sentence);
            QVERIFY(st->toolTip().isEmpty());
        }
    }

    void theLinkOpensTheHistoryWindow()
    {
        StoreOnDisk d;
        d.store->open();
        fx->env.history = d.store.get();
        start();
        auto *link = form->findChild<QLabel *>(QStringLiteral("lbHistory"));
        QVERIFY(link && link->isVisible());
        // Beside the version text, inside the information area, over no other widget's place.
        const QRect place = link->geometry();
        QVERIFY(place.right() < 241);
        for (const char *other : {"Label8", "Label9", "Label6", "Bevel1", "Shape3"})
            QVERIFY2(!place.intersects(form->findChild<QWidget *>(QLatin1String(other))->geometry()), other);

        mode(1);
        press(form->CurrentNote());
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        auto *window = form->findChild<HistoryWindow *>();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->findChild<QStackedWidget *>(QStringLiteral("pages"))->currentWidget()->objectName(),
                 QStringLiteral("tabs"));
        form.reset(); // before the store it writes to
    }

    void withoutAHistoryThereIsNoLink()
    {
        start();
        QVERIFY(!form->findChild<QLabel *>(QStringLiteral("lbHistory"))->isVisible());
    }

    void theResultPagesOpenTheHistory()
    {
        StoreOnDisk d;
        d.store->open();
        fx->env.history = d.store.get();
        start();
        for (int tag : {2, 4}) {
            mode(tag);
            auto *w = form->findChild<ExerciseWindow *>();
            QVERIFY(w);
            answer(w, true);
            w->finishClicked();
            auto *button = w->findChild<QPushButton *>(QStringLiteral("btnHistory"));
            QVERIFY(button && button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
            auto *window = w->findChild<HistoryWindow *>();
            QVERIFY(window);
            window->accept();
            delete w;
        }
        QCOMPARE(d.store->figures()->pastTests().size(), std::size_t(1));
        form.reset(); // before the store it writes to
    }
};

QTEST_MAIN(FormHistoryTest)
#include "test_form_history.moc"
