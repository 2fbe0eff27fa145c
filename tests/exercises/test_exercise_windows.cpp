// SPDX-License-Identifier: GPL-3.0-or-later
// The intensive-training and comprehensive-test windows as a learner meets
// them: opened from the main window's buttons with its settings, answered on
// their own keyboard, timed by a clock the test moves, ended with a summary
// or the report card.

#include "exercises/exercisestaff.h"
#include "exercises/reportcard.h"
#include "exercises/testwindow.h"
#include "exercises/timebar.h"
#include "exercises/trainingwindow.h"
#include "formfixture.h"
#include "mainwindow/form1.h"
#include "notes/midimessage.h"
#include "platform/filechooser.h"
#include "platform/platform.h"
#include "platform/qtplatform.h"
#include "practice/mastery.h"
#include "practice/randomsource.h"
#include "practice/timesource.h"
#include "sound/notesounder.h"
#include "widgets/bevelpanel.h"
#include "widgets/fonts.h"
#include "widgets/keyboard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <memory>

Q_DECLARE_METATYPE(Dialogs::Answer)
Q_DECLARE_METATYPE(ExerciseSettings)

namespace
{

// What pressing a mode button sends: a reset and a return to program 0.
const std::vector<std::uint32_t> kModePressOnly{RecordingMidiOut::kResetMarker, 0xC0};

constexpr std::uint32_t noteOn(int note)
{
    return 0x00400090u | (unsigned(note) << 8);
}

struct FakeChooser final : SaveFileChooser {
    QString answer;
    int asked = 0;
    QString suggested;
    QString suffix;
    QString saveFileName(QWidget *, const QString &, const QString &suggestedPath, const QString &,
                         const QString &defaultSuffix) override
    {
        ++asked;
        suggested = suggestedPath;
        suffix = defaultSuffix;
        return answer;
    }
};

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// While it lives, files this process writes may not grow past `bytes`: a
// write beyond fails as on a full disk (EFBIG instead of a signal).
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    bool active() const { return active_; }

  private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
    bool active_ = false;
};

} // namespace

class ExerciseWindowsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormFixture> fx;
    std::unique_ptr<ManualTimeSource> clock;
    std::unique_ptr<SeededRandom> random;
    std::unique_ptr<FakeChooser> chooser;
    std::unique_ptr<TForm1> form;

    void click(const char *name) { QTest::mouseClick(form->findChild<QWidget *>(name), Qt::LeftButton); }
    template <class W> W *open(const char *button)
    {
        click(button);
        W *w = form->findChild<W *>();
        if (w) {
            w->show();
            w->startClicked();
        }
        return w;
    }
    void press(ExerciseWindow *w, const QString &keyName)
    {
        BevelPanel *k = w->key(keyName);
        QVERIFY2(k, qPrintable(keyName));
        QTest::mouseClick(k, Qt::LeftButton);
    }
    // A comprehensive test with one answer, handed in: its report card shown.
    TestWindow *finishedTest()
    {
        auto *w = open<TestWindow>("Panel70");
        answer(w, false);
        QTest::mouseClick(w->findChild<QWidget *>("btnFinish"), Qt::LeftButton);
        return w->resultShown() ? w : nullptr;
    }

    void answer(ExerciseWindow *w, bool right)
    {
        const Question q = w->session().question();
        if (right) {
            for (const StaffNote &n : q.notes)
                press(w, n.keyName());
        } else {
            // The key just above the top note belongs to no note of the question.
            press(w, KeyNameOfMidi(q.notes.back().midi() + 1));
        }
    }
    // Moves the clock on and lets the window see it.
    void after(ExerciseWindow *w, int ms)
    {
        clock->advance(ms);
        w->tick();
    }

  private slots:
    void init()
    {
        fx = std::make_unique<FormFixture>();
        clock = std::make_unique<ManualTimeSource>();
        random = std::make_unique<SeededRandom>(2024);
        chooser = std::make_unique<FakeChooser>();
        form = std::make_unique<TForm1>(fx->envWith(*random, *clock, *chooser));
        form->show();
        fx->midi.sent.clear();
    }
    void cleanup()
    {
        form.reset();
        chooser.reset();
        random.reset();
        clock.reset();
        fx.reset();
    }

    void buttonsOpenModalWindowsWithTheSettings()
    {
        form->findChild<QRadioButton *>("rbLow")->setChecked(true);
        form->findChild<QRadioButton *>("rbMix")->setChecked(true);
        form->findChild<QCheckBox *>("cbHalf")->setChecked(true);
        form->findChild<QComboBox *>("cbTime")->setCurrentIndex(3); // 10分钟

        auto *training = open<TrainingWindow>("Panel68");
        QVERIFY(training);
        QVERIFY(training->isModal());
        QCOMPARE(training->windowTitle(), QStringLiteral("2. 强化训练"));
        QCOMPARE(training->staff()->clef(), Clef::Bass);
        QVERIFY(training->session().question().isChord());
        QCOMPARE(training->keys().size(), 61);
        training->close(); // nothing answered: closes at once
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!form->findChild<TrainingWindow *>());

        auto *test = open<TestWindow>("Panel70");
        QVERIFY(test);
        QVERIFY(test->isModal());
        QCOMPARE(test->windowTitle(), QStringLiteral("4. 综合测试"));
        QCOMPARE(test->test().settings().testSeconds, 600);
        QVERIFY(test->test().settings().halfTones);
        QCOMPARE(test->findChild<QLabel *>("lbCountdown")->text(), QStringLiteral("10:00"));
    }

    void durationItems_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("seconds");
        QTest::newRow("1分钟") << 0 << 60;
        QTest::newRow("3分钟") << 1 << 180;
        QTest::newRow("5分钟") << 2 << 300;
        QTest::newRow("20分钟") << 4 << 1200;
        QTest::newRow("1小时") << 5 << 3600;
        QTest::newRow("不限") << 6 << 0;
    }
    void durationItems()
    {
        QFETCH(int, item);
        QFETCH(int, seconds);
        form->findChild<QComboBox *>("cbTime")->setCurrentIndex(item);
        auto *test = open<TestWindow>("Panel70");
        QCOMPARE(test->test().settings().testSeconds, seconds);
    }

    void trainingAnswersOnItsOwnKeyboard()
    {
        auto *w = open<TrainingWindow>("Panel68");
        // The button's press resets the synthesizer; auto-play is on, so the
        // question then sounds when it appears.
        const Question first = w->session().question();
        const std::vector<std::uint32_t> expected{RecordingMidiOut::kResetMarker, 0xC0, noteOn(first.notes[0].midi())};
        QCOMPARE(fx->midi.sent, expected);

        fx->midi.sent.clear();
        after(w, 1200);
        answer(w, true);
        // The key sounded through the main window's MIDI output, the tick shows.
        QCOMPARE(fx->midi.sent.front(), noteOn(first.notes[0].midi()));
        QCOMPARE(w->staff()->mark(), std::optional<bool>(true));
        QCOMPARE(w->findChild<QLabel *>("lbQuestions")->text(), QStringLiteral("1"));
        QCOMPARE(w->findChild<QLabel *>("lbAccuracy")->text(), QStringLiteral("100%"));
        QCOMPARE(w->findChild<QLabel *>("lbBestStreak")->text(), QStringLiteral("1"));

        after(w, TrainingSession::kRightPauseMs);
        QVERIFY(!w->staff()->mark());
        const Question second = w->session().question();
        QCOMPARE(w->staff()->question().notes, second.notes);
        QCOMPARE(w->training().questionLimitMs(), 4500);

        // A wrong answer: the cross, and the right key shown pressed until the next question.
        answer(w, false);
        QCOMPARE(w->staff()->mark(), std::optional<bool>(false));
        BevelPanel *rightKey = w->key(second.notes[0].keyName());
        QCOMPARE(rightKey->bevel(), BevelPanel::Bevel::Lowered);
        QCOMPARE(w->findChild<QLabel *>("lbAccuracy")->text(), QStringLiteral("50%"));
        after(w, TrainingSession::kWrongPauseMs);
        QVERIFY(rightKey->bevel() != BevelPanel::Bevel::Lowered);
        QCOMPARE(w->training().questionLimitMs(), 5400);

        // Left alone, the bar runs down and the question counts as late.
        auto *bar = w->timeBar();
        after(w, 2700);
        QCOMPARE(qRound(bar->fraction() * 100), 50);
        after(w, 2700);
        QCOMPARE(w->staff()->mark(), std::optional<bool>(false));
        QVERIFY(w->session().last()->timedOut);
        QCOMPARE(w->findChild<QLabel *>("lbQuestions")->text(), QStringLiteral("3"));
    }

    void trainingFollowsAutoPlayAndRightKeyOptions()
    {
        form->findChild<QCheckBox *>("cbCorrect")->setChecked(false);
        form->findChild<QCheckBox *>("cbAutoPlay")->setChecked(false);
        auto *w = open<TrainingWindow>("Panel68");
        QCOMPARE(fx->midi.sent, kModePressOnly); // the question is not played
        const Question q = w->session().question();
        answer(w, false);
        QCOMPARE(w->staff()->mark(), std::optional<bool>(false));
        QVERIFY(w->key(q.notes[0].keyName())->bevel() != BevelPanel::Bevel::Lowered);
    }

    void closingTrainingShowsTheSummaryFirst()
    {
        auto *w = open<TrainingWindow>("Panel68");
        answer(w, true);
        after(w, TrainingSession::kRightPauseMs);
        answer(w, false);
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QVERIFY(w->resultShown());
        const QString summary = w->findChild<QLabel *>("lbSummary")->text();
        QVERIFY2(summary.contains(QStringLiteral("训练时间")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("1 / 1")), qPrintable(summary));
        // The clock no longer matters once it ended.
        after(w, 60000);
        QCOMPARE(w->session().questions(), 2);
        QVERIFY(w->close());
    }

    void accidentalsAreDrawnAndAnsweredWithBlackKeys()
    {
        form->findChild<QCheckBox *>("cbHalf")->setChecked(true);
        auto *w = open<TrainingWindow>("Panel68");
        int accidentals = 0;
        for (int i = 0; i < 40 && accidentals < 3; ++i) {
            const Question q = w->session().question();
            if (q.hasAccidental()) {
                ++accidentals;
                const auto drawn = w->staff()->layout().drawnNotes();
                QCOMPARE(drawn.size(), 1);
                QCOMPARE(drawn[0].sign, q.notes[0].accidental > 0 ? Sign::Sharp : Sign::Flat);
                QVERIFY(drawn[0].signCentre.x() < drawn[0].head.x() - 15);
                QCOMPARE(drawn[0].signCentre.y(), drawn[0].head.y());
                QVERIFY(q.notes[0].keyName().startsWith(QLatin1Char('#')));
                QVERIFY(!IsWhiteKey(w->key(q.notes[0].keyName())));
            }
            answer(w, true);
            QCOMPARE(w->staff()->mark(), std::optional<bool>(true));
            after(w, TrainingSession::kRightPauseMs);
        }
        QCOMPARE(accidentals, 3);
    }

    void chordsInAnyOrderAndWrongOnAStrayKey()
    {
        form->findChild<QRadioButton *>("rbMix")->setChecked(true);
        auto *w = open<TestWindow>("Panel70");
        const Question q = w->session().question();
        QVERIFY(q.isChord());
        QCOMPARE(w->staff()->layout().drawnNotes().size(), qsizetype(q.notes.size()));
        // Highest first: no mark until the last key is down.
        for (auto it = q.notes.rbegin(); it != q.notes.rend(); ++it) {
            QVERIFY(!w->staff()->mark());
            press(w, it->keyName());
        }
        QCOMPARE(w->staff()->mark(), std::optional<bool>(true));

        after(w, TestSession::kPauseMs);
        const Question next = w->session().question();
        press(w, next.notes.front().keyName());
        press(w, KeyNameOfMidi(next.notes.back().midi() + 1));
        QCOMPARE(w->staff()->mark(), std::optional<bool>(false));
        // The test shows no right keys after a wrong answer.
        for (const StaffNote &n : next.notes)
            if (n.keyName() != next.notes.front().keyName())
                QVERIFY(w->key(n.keyName())->bevel() != BevelPanel::Bevel::Lowered);
    }

    void countdownEndsTheTestWithTheReportCard()
    {
        auto *w = open<TestWindow>("Panel70");
        // The test does not play its questions.
        QCOMPARE(fx->midi.sent, kModePressOnly);
        QCOMPARE(w->findChild<QLabel *>("lbCountdown")->text(), QStringLiteral("01:00"));
        for (int i = 0; i < 12; ++i) {
            after(w, 1000);
            answer(w, i % 4 != 3);
            after(w, TestSession::kPauseMs);
        }
        QCOMPARE(w->findChild<QLabel *>("lbAnswered")->text(), QStringLiteral("12"));
        // 43.2 s left, shown rounded up as a countdown does.
        QCOMPARE(w->findChild<QLabel *>("lbCountdown")->text(), QStringLiteral("00:44"));
        QVERIFY(!w->resultShown());
        after(w, 60000 - 16800 - 1);
        QVERIFY(!w->resultShown());
        after(w, 1);
        QVERIFY(w->resultShown());
        ReportCard *card = w->reportCard();
        QVERIFY(card);
        QCOMPARE(card->report().questions, 12);
        QCOMPARE(card->report().right, 9);
        // 75 % right at one second a note: below 85 %, so 中等.
        QCOMPARE(card->report().grade, Grade::Fair);
    }

    void unlimitedTestEndsWithTheFinishButton()
    {
        form->findChild<QComboBox *>("cbTime")->setCurrentIndex(6);
        auto *w = open<TestWindow>("Panel70");
        after(w, 2 * 3600 * 1000);
        QVERIFY(!w->resultShown());
        QCOMPARE(w->findChild<QLabel *>("lbCountdown")->text(), QStringLiteral("120:00"));
        answer(w, true);
        QTest::mouseClick(w->findChild<QWidget *>("btnFinish"), Qt::LeftButton);
        QVERIFY(w->resultShown());
        QCOMPARE(w->reportCard()->report().questions, 1);
        QCOMPARE(w->reportCard()->report().grade, Grade::NotGraded);
    }

    // The legend shows the keys' run of colours: at each point of its bar the
    // colour of a key answered with that accuracy.
    void theLegendIsTheKeysColourRun_data()
    {
        QTest::addColumn<double>("accuracy");
        QTest::newRow("all wrong") << 0.02;
        QTest::newRow("a quarter") << 0.25;
        QTest::newRow("half") << 0.5;
        QTest::newRow("three quarters") << 0.75;
        QTest::newRow("all right") << 0.98;
    }
    void theLegendIsTheKeysColourRun()
    {
        QFETCH(double, accuracy);
        ReportCard card(BuildReport({}, 1000), ExerciseSettings{}, QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
        const QImage image = card.grab().toImage();
        const QRect bar = ReportCard::LegendBar();
        const QPoint at(bar.left() + int(accuracy * (bar.width() - 1)), bar.center().y());
        const QColor shown = image.pixelColor(at);
        const QColor key = ReportCard::AccuracyColour(accuracy);
        QVERIFY2(std::abs(shown.red() - key.red()) <= 12 && std::abs(shown.green() - key.green()) <= 12 &&
                     std::abs(shown.blue() - key.blue()) <= 12,
                 qPrintable(QStringLiteral("%1 shown, %2 on the keys").arg(shown.name(), key.name())));
    }

    // The line beside "成绩单" names what was taken; a fluency set by its own
    // name. Every one fits its place whole, right of the title: the longest
    // test ran off the card's left edge.
    void theTitleLineNamesTheRunAndFits_data()
    {
        QTest::addColumn<ExerciseSettings>("settings");
        QTest::addColumn<QString>("text");
        const QString when = QStringLiteral(" · 2027-01-09 10:05");
        QTest::newRow("综合测试") << ExerciseSettings{}
                                  << QStringLiteral("综合测试 · %1 · %2 · %3")
                                             .arg(ReportCard::SettingsText({}),
                                                  RangePresetTitle(ReadingSettings{}.range),
                                                  KeyChoiceTitle(ReadingSettings{})) +
                                         when;
        QTest::newRow("流利度测试, 高音谱表 谱内")
            << FluencySetById(1)->settings << QStringLiteral("流利度测试 · 高音谱表 谱内 · 1分钟") + when;
        QTest::newRow("流利度测试, 高音谱表 随机调号")
            << FluencySetById(6)->settings << QStringLiteral("流利度测试 · 高音谱表 随机调号 · 1分钟") + when;
        ExerciseSettings longest;
        longest.reading.staff = StaffChoice::Alternating;
        longest.reading.range = RangePreset::Custom;
        longest.reading.key = KeySignature(-7); // "C♭ 大调（7♭）", and "含调外升降号"
        longest.halfTones = true;
        longest.chords = true;
        longest.testSeconds = 0;
        QTest::newRow("综合测试, every setting at its longest") << longest << QString();
    }
    void theTitleLineNamesTheRunAndFits()
    {
        QFETCH(ExerciseSettings, settings);
        QFETCH(QString, text);
        ReportCard card(BuildReport({}, 1000), settings, QDateTime(QDate(2027, 1, 9), QTime(10, 5)));
        const ReportCard::TitleLine t = card.titleLine();
        if (!text.isEmpty())
            QCOMPARE(t.text, text);
        QVERIFY2(t.text.endsWith(QStringLiteral(" · 2027-01-09 10:05")), qPrintable(t.text));
        const QRect drawn = QFontMetrics(t.font).boundingRect(t.place, Qt::AlignRight | Qt::AlignVCenter, t.text);
        QVERIFY2(t.place.contains(drawn), qPrintable(QStringLiteral("%1 drawn at %2..%3, its place %4..%5")
                                                         .arg(t.text)
                                                         .arg(drawn.left())
                                                         .arg(drawn.right())
                                                         .arg(t.place.left())
                                                         .arg(t.place.right())));
        QVERIFY(t.title.right() < t.place.left());
        QVERIFY(QRect(0, 0, ReportCard::kWidth, ReportCard::kHeight).contains(t.place));
        QCOMPARE(t.title.width(), QFontMetrics(TahomaFont(24, true)).horizontalAdvance(QStringLiteral("成绩单")));
    }

    void reportCardIsSavedAsPng()
    {
        auto *w = open<TestWindow>("Panel70");
        answer(w, false);
        QTest::mouseClick(w->findChild<QWidget *>("btnFinish"), Qt::LeftButton);
        ReportCard *card = w->reportCard();
        const int missed = w->session().results().front().question.notes[0].midi();
        QCOMPARE(card->keyColour(missed), ReportCard::AccuracyColour(0.0));
        QCOMPARE(card->keyColour(missed == 60 ? 62 : 60), QColor(255, 255, 255)); // never asked

        QTemporaryDir dir;
        // Cancelled: nothing written, nothing shown.
        chooser->answer.clear();
        w->saveReport();
        QCOMPARE(chooser->asked, 1);
        QVERIFY(chooser->suggested.endsWith(QStringLiteral(".png")));
        QCOMPARE(chooser->suffix, QStringLiteral("png"));
        QVERIFY(QDir(dir.path()).isEmpty());

        // A name without an extension gets ".png".
        chooser->answer = dir.filePath(QStringLiteral("成绩单"));
        QTest::mouseClick(w->findChild<QWidget *>("btnSave"), Qt::LeftButton);
        const QImage saved(dir.filePath(QStringLiteral("成绩单.png")));
        QCOMPARE(saved.size(), QSize(ReportCard::kWidth, ReportCard::kHeight));
        QVERIFY(w->findChild<QLabel *>("lbSaved")->text().contains(QStringLiteral("成绩单.png")));
        QVERIFY(fx->dialogs.errors.isEmpty());

        // A place that cannot be written is reported, not passed over.
        chooser->answer = dir.filePath(QStringLiteral("no-such-folder/card.png"));
        w->saveReport();
        QCOMPARE(fx->dialogs.errors.size(), 1);
        QCOMPARE(fx->dialogs.errors[0].caption, QStringLiteral("错误"));
    }

    // A name typed without ".png" over an existing picture: the file that
    // would really be replaced is asked about first.
    void existingFileReachedThroughTheSuffix_data()
    {
        QTest::addColumn<Dialogs::Answer>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("Yes") << Dialogs::Answer::Yes << true;
        QTest::newRow("No") << Dialogs::Answer::No << false;
        QTest::newRow("closed") << Dialogs::Answer::Closed << false;
    }
    void existingFileReachedThroughTheSuffix()
    {
        QFETCH(Dialogs::Answer, answer);
        QFETCH(bool, replaced);
        TestWindow *w = finishedTest();
        QVERIFY(w);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("report.png"));
        writeFile(target, "the older report");
        fx->dialogs.answer = answer;
        chooser->answer = dir.filePath(QStringLiteral("report"));
        w->saveReport();
        QCOMPARE(fx->dialogs.questions.size(), 1);
        QVERIFY2(fx->dialogs.questions[0].text.contains(QStringLiteral("report.png")),
                 qPrintable(fx->dialogs.questions[0].text));
        if (replaced) {
            QCOMPARE(QImage(target).size(), QSize(ReportCard::kWidth, ReportCard::kHeight));
        } else {
            QCOMPARE(contents(target), QByteArray("the older report"));
            QVERIFY(w->findChild<QLabel *>("lbSaved")->text().isEmpty());
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.png")});

        // A new name with the suffix added is written without a question.
        chooser->answer = dir.filePath(QStringLiteral("new"));
        w->saveReport();
        QCOMPARE(fx->dialogs.questions.size(), 1);
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("new.png"))));
    }

    // The real dialog adds the suffix before it checks for a file to replace.
    void saveDialogAsksAboutTheSuffixedName()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("report.png")), "the older report");
        std::unique_ptr<QFileDialog> dialog(
            CreateSaveDialog(nullptr, QStringLiteral("保存成绩单"), dir.filePath(QStringLiteral("成绩单.png")),
                             QStringLiteral("PNG 图片 (*.png)"), QStringLiteral("png")));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("png"));
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("成绩单.png"));
        name->setText(QStringLiteral("report"));
        QString asked;
        // The question is modal: answer it from the event loop it runs.
        QTimer::singleShot(0, dialog.get(), [&asked] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                asked = box->text();
                box->button(QMessageBox::No)->click();
            }
        });
        QMetaObject::invokeMethod(dialog.get(), "accept", Qt::DirectConnection); // the Save button
        QVERIFY2(asked.contains(QStringLiteral("report.png")), qPrintable(asked));
        QCOMPARE(dialog->result(), int(QDialog::Rejected)); // not accepted after No
        QCOMPARE(dialog->selectedFiles(), QStringList{dir.filePath(QStringLiteral("report.png"))});
    }

    // Targets that are not regular files are refused at once: a pipe would
    // hold the window until something read it.
    void specialTargetsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << QStringLiteral("fifo");
        QTest::newRow("device") << QStringLiteral("device");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void specialTargetsRefused()
    {
        QFETCH(QString, kind);
        TestWindow *w = finishedTest();
        QVERIFY(w);
        QTemporaryDir dir;
        QString target = dir.filePath(QStringLiteral("card.png"));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        else if (kind == QLatin1String("device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), target)); // a name that leads to a device
        else
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("card.png")));
        chooser->answer = target;
        w->saveReport();
        QCOMPARE(fx->dialogs.errors.size(), 1);
        QVERIFY2(fx->dialogs.errors[0].text.contains(QStringLiteral("不是普通文件")),
                 qPrintable(fx->dialogs.errors[0].text));
        QVERIFY(fx->dialogs.errors[0].text.contains(QDir::toNativeSeparators(target)));
        QVERIFY(w->findChild<QLabel *>("lbSaved")->text().isEmpty());
        QVERIFY(QFileInfo::exists(target) && !QFileInfo(target).isFile()); // left as it was
    }

    // A write that fails on the way (as on a full disk) is reported, and
    // leaves the old picture, or no file, behind: never a cut-off one.
    void failedWriteLeavesNothingHalfDone_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("lastByteOnly"); // room for all but the last byte, else for 4 KiB
        QTest::newRow("over an older picture, 4 KiB of room") << true << false;
        QTest::newRow("a new file, 4 KiB of room") << false << false;
        // The last bytes reach the disk only when the file is closed.
        QTest::newRow("over an older picture, one byte short") << true << true;
        QTest::newRow("a new file, one byte short") << false << true;
    }
    void failedWriteLeavesNothingHalfDone()
    {
        QFETCH(bool, existing);
        QFETCH(bool, lastByteOnly);
        TestWindow *w = finishedTest();
        QVERIFY(w);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("card.png"));
        rlim_t room = 4096; // the picture takes tens of KB
        if (lastByteOnly) {
            chooser->answer = dir.filePath(QStringLiteral("probe.png"));
            w->saveReport();
            room = rlim_t(QFileInfo(chooser->answer).size() - 1);
            QVERIFY(QFile::remove(chooser->answer));
            QVERIFY(room > 4096);
        }
        if (existing)
            writeFile(target, "the older report");
        chooser->answer = target;
        w->findChild<QLabel *>("lbSaved")->clear();
        {
            FileSizeLimit limit(room);
            QVERIFY(limit.active());
            w->saveReport();
        }
        QCOMPARE(fx->dialogs.errors.size(), 1);
        QVERIFY2(fx->dialogs.errors[0].text.startsWith(QStringLiteral("无法保存成绩单图片：")),
                 qPrintable(fx->dialogs.errors[0].text));
        QVERIFY(w->findChild<QLabel *>("lbSaved")->text().isEmpty());
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        if (existing) {
            QCOMPARE(left, QStringList{QStringLiteral("card.png")});
            QCOMPARE(contents(target), QByteArray("the older report"));
        } else {
            QCOMPARE(left, QStringList());
        }

        // Room again: the same save goes through.
        w->saveReport();
        QCOMPARE(fx->dialogs.errors.size(), 1);
        QCOMPARE(QImage(target).size(), QSize(ReportCard::kWidth, ReportCard::kHeight));
        QVERIFY(w->findChild<QLabel *>("lbSaved")->text().contains(QStringLiteral("card.png")));
    }

    void bassStaffPositions_data()
    {
        QTest::addColumn<QString>("keyName");
        QTest::addColumn<int>("line"); // staff line the head sits on, or -1
        QTest::addColumn<QList<int>>("ledgerPositions");
        QTest::newRow("G2") << "G2" << 0 << QList<int>{};
        QTest::newRow("B2") << "B2" << 1 << QList<int>{};
        QTest::newRow("D3") << "D3" << 2 << QList<int>{};
        QTest::newRow("F3") << "F3" << 3 << QList<int>{};
        QTest::newRow("A3") << "A3" << 4 << QList<int>{};
        QTest::newRow("E2 on one ledger line") << "E2" << -1 << QList<int>{-2};
        QTest::newRow("C2 on the second") << "C2" << -1 << QList<int>{-2, -4};
        QTest::newRow("C4 above") << "C4" << -1 << QList<int>{10};
        QTest::newRow("A4 over three") << "A4" << -1 << QList<int>{10, 12, 14};
    }
    void bassStaffPositions()
    {
        QFETCH(QString, keyName);
        QFETCH(int, line);
        QFETCH(QList<int>, ledgerPositions);
        ExerciseStaff staff;
        ExerciseSettings run;
        run.clef = Clef::Bass;
        run.reading.range = RangePreset::Advanced;
        staff.prepare(run);
        const StaffNote note = StaffNote::of(keyName.at(0).toLatin1(), keyName.at(1).digitValue());
        Question q{{note}};
        q.clef = Clef::Bass;
        staff.showQuestion(q);
        const auto drawn = staff.layout().drawnNotes();
        QCOMPARE(drawn.size(), 1);
        if (line >= 0)
            QCOMPARE(drawn[0].head.y(), staff.layout().lineY(Clef::Bass, line));
        QList<double> expected;
        for (int p : ledgerPositions)
            expected << staff.layout().yOf(Clef::Bass, p);
        QCOMPARE(staff.layout().ledgerLineYs(), expected);
        // Ledger lines are a whole space apart, like the staff's own lines.
        for (int i = 1; i < expected.size(); ++i)
            QCOMPARE(std::abs(expected[i] - expected[i - 1]), staff.layout().space());
        // Every head stays inside the painted area.
        QVERIFY(drawn[0].head.y() + staff.layout().space() / 2 < ExerciseStaff::kHeight &&
                drawn[0].head.y() - staff.layout().space() / 2 > 0);
    }

    // Esc and the close box end a running test at once with the report card;
    // once something was answered they ask first, and only Yes ends it.
    void endingTheTest_data()
    {
        QTest::addColumn<bool>("escape"); // else the close box
        QTest::addColumn<int>("answered");
        QTest::addColumn<Dialogs::Answer>("reply");
        QTest::addColumn<bool>("ends");
        QTest::newRow("Esc, nothing answered") << true << 0 << Dialogs::Answer::No << true;
        QTest::newRow("close box, nothing answered") << false << 0 << Dialogs::Answer::No << true;
        QTest::newRow("Esc, one answered, Yes") << true << 1 << Dialogs::Answer::Yes << true;
        QTest::newRow("Esc, one answered, No") << true << 1 << Dialogs::Answer::No << false;
        QTest::newRow("Esc, three answered, question closed") << true << 3 << Dialogs::Answer::Closed << false;
        QTest::newRow("close box, two answered, Yes") << false << 2 << Dialogs::Answer::Yes << true;
        QTest::newRow("close box, two answered, No") << false << 2 << Dialogs::Answer::No << false;
    }
    void endingTheTest()
    {
        QFETCH(bool, escape);
        QFETCH(int, answered);
        QFETCH(Dialogs::Answer, reply);
        QFETCH(bool, ends);
        auto *w = open<TestWindow>("Panel70");
        for (int i = 0; i < answered; ++i) {
            answer(w, true);
            after(w, TestSession::kPauseMs);
        }
        after(w, 1000);
        const QString before = w->findChild<QLabel *>("lbCountdown")->text();
        fx->dialogs.answer = reply;
        if (escape)
            QTest::keyClick(w, Qt::Key_Escape);
        else
            QVERIFY(!w->close()); // the window stays: either the report card or the test

        if (answered == 0) {
            QVERIFY(fx->dialogs.questions.isEmpty());
        } else {
            QCOMPARE(fx->dialogs.questions.size(), 1);
            QCOMPARE(fx->dialogs.questions[0].text, QStringLiteral("结束测试？已答 %1 题。").arg(answered));
        }
        QVERIFY(w->isVisible());
        QCOMPARE(w->resultShown(), ends);
        if (ends) {
            QCOMPARE(w->reportCard()->report().questions, answered);
            // On the report card Esc closes the window without asking.
            QTest::keyClick(w, Qt::Key_Escape);
            QVERIFY(!w->isVisible());
            QCOMPARE(fx->dialogs.questions.size(), answered == 0 ? 0 : 1);
            return;
        }
        // Back in the test, its time running on.
        QVERIFY(w->findChild<QTimer *>("tmExercise")->isActive());
        after(w, 2000);
        QVERIFY(w->findChild<QLabel *>("lbCountdown")->text() < before);
        answer(w, true);
        QCOMPARE(w->session().questions(), answered + 1);
    }

    // Before "开始" there is no test: Esc and the close box close the window
    // without a report card or a question, and the history keeps nothing.
    void leavingTheStartPageKeepsNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Esc") << true;
        QTest::newRow("close box") << false;
    }
    void leavingTheStartPageKeepsNothing()
    {
        QFETCH(bool, escape);
        RecordingHistory history;
        form.reset();
        fx->env.history = &history;
        form = std::make_unique<TForm1>(fx->envWith(*random, *clock, *chooser));
        form->show();
        click("Panel70");
        auto *w = form->findChild<TestWindow *>();
        QVERIFY(w);
        w->show();
        if (escape)
            QTest::keyClick(w, Qt::Key_Escape);
        else
            QVERIFY(w->close());
        QVERIFY(!w->isVisible());
        QVERIFY(!w->resultShown());
        QVERIFY(!w->reportCard());
        QVERIFY(fx->dialogs.questions.isEmpty());
        QVERIFY(history.sessions.isEmpty());
        QVERIFY(history.finished.empty());
        form.reset(); // before the history it was given
    }

    // Training closes at once when nothing was answered and shows its summary
    // otherwise, without asking.
    void escapeEndsTraining()
    {
        auto *w = open<TrainingWindow>("Panel68");
        answer(w, true);
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY(w->resultShown());
        QVERIFY(fx->dialogs.questions.isEmpty());
    }

    // On the exercise keyboard a pressed black key is plainly seen, and the
    // right keys shown after a miss have a colour of their own with their
    // names on them.
    void keyLooks()
    {
        form->findChild<QCheckBox *>("cbHalf")->setChecked(true);
        auto *w = open<TrainingWindow>("Panel68");
        BevelPanel *black = w->key(QStringLiteral("#F4"));
        const QColor blackUp = black->color();
        QTest::mousePress(black, Qt::LeftButton);
        QCOMPARE(black->bevel(), BevelPanel::Bevel::Lowered);
        QVERIFY(qGray(black->color().rgb()) - qGray(blackUp.rgb()) >= 80);
        QTest::mouseRelease(black, Qt::LeftButton);
        QCOMPARE(black->color(), blackUp);

        // Miss questions until one asks a black key, so both kinds of right key show.
        bool sawBlack = false, sawWhite = false;
        for (int i = 0; i < 60 && !(sawBlack && sawWhite); ++i) {
            const Question q = w->session().question();
            answer(w, false);
            QVERIFY(!w->rightKeysShown().isEmpty());
            for (BevelPanel *k : w->rightKeysShown()) {
                QVERIFY(k->color() != kKeyPressed && k->color() != kKeyWhite);
                QVERIFY(qGray(k->color().rgb()) > 40); // not the black key's own black
                QVERIFY(k->color().green() > k->color().red() && k->color().green() > k->color().blue());
                if (IsWhiteKey(k)) {
                    sawWhite = true;
                    QCOMPARE(k->caption(), k->hint());
                    QVERIFY(qGray(k->fontColor().rgb()) < 128); // the name is readable
                } else {
                    sawBlack = true;
                    // Read downwards as the note's name: "#G5" is G, ♯, 5.
                    QCOMPARE(k->caption().split(QLatin1Char('\n')),
                             (QStringList{k->hint().mid(1, 1), QStringLiteral("\u266F"), k->hint().mid(2)}));
                    QCOMPARE(k->captionAlignment() & Qt::AlignVertical_Mask, Qt::AlignTop);
                }
            }
            after(w, TrainingSession::kWrongPauseMs);
            QVERIFY(w->rightKeysShown().isEmpty());
            for (const StaffNote &n : q.notes) {
                BevelPanel *k = w->key(n.keyName());
                QVERIFY(k->bevel() != BevelPanel::Bevel::Lowered);
                if (!IsWhiteKey(k))
                    QVERIFY(k->caption().isEmpty());
            }
        }
        QVERIFY(sawBlack && sawWhite);
    }

    // "显示键名" in an exercise window puts the names at the foot of the white
    // keys, below the black keys, where they are not covered.
    void keyNamesAtTheFootOfWhiteKeys()
    {
        form->findChild<QCheckBox *>("cbShowKey")->setChecked(true);
        auto *w = open<TrainingWindow>("Panel68");
        BevelPanel *k = w->key(QStringLiteral("D4"));
        const QImage image = k->grab().toImage();
        // Inside the key's one-pixel bevel.
        int top = image.height(), bottom = -1;
        for (int y = 2; y < image.height() - 2; ++y)
            for (int x = 2; x < image.width() - 2; ++x)
                if (qGray(image.pixel(x, y)) < 200) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        QVERIFY2(bottom > 0, "no name painted");
        const int blackKeyBottom = w->key(QStringLiteral("#D4"))->geometry().bottom() - k->geometry().top();
        QVERIFY2(top > blackKeyBottom, qPrintable(QStringLiteral("name from row %1").arg(top)));
        QVERIFY(bottom < image.height() - 3);
    }

    // Keys of the exercise windows and the training's questions end like the
    // main window's: a quick press rings 1.5 s, a question ends after 1.5 s.
    void exerciseNotesEnd()
    {
        auto *w = open<TrainingWindow>("Panel68");
        NoteSounder &sound = form->sounder();
        const int asked = w->session().question().notes[0].midi();
        fx->midi.sent.clear();
        const QString other = KeyNameOfMidi(asked == 60 ? 62 : 60);
        const int otherMidi = asked == 60 ? 62 : 60;
        clock->set(500);
        press(w, other);
        clock->set(1500);
        sound.releaseDue();
        QCOMPARE(fx->midi.sent, (std::vector<std::uint32_t>{noteOn(otherMidi), NoteOffMessageForNote(asked)}));
        clock->set(2000);
        sound.releaseDue();
        QCOMPARE(fx->midi.sent.back(), NoteOffMessageForNote(otherMidi));
    }
};

QTEST_MAIN(ExerciseWindowsTest)
#include "test_exercise_windows.moc"
