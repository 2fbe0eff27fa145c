// SPDX-License-Identifier: GPL-3.0-or-later
#include "exercises/dailywindow.h"

#include "exercises/testwindow.h"
#include "exercises/trainingwindow.h"
#include "history/historyfigures.h"
#include "practice/readingsettings.h"
#include "practice/settingsstore.h"
#include "widgets/fonts.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace
{

// Shows the day's goal, the planned notes and the timed fluency tests, and opens exercises from
// them. refresh() fills in whatever changes: it runs at the end of the constructor, after a goal
// change and when an exercise finishes, and repeats on a timer while the history is being
// prepared. goalChanged() stores an edited goal, and filling_ keeps refresh()'s own writes to the
// goal widgets from counting as edits. The start buttons pick a mode and settings for
// openExercise(), and do nothing while exercise_ is set.
QString NotesText(const std::vector<WrittenNote> &notes)
{
    QStringList names;
    for (const WrittenNote &n : notes)
        names << WrittenNoteText(n);
    return names.join(QStringLiteral("、"));
}

// Rounds down to whole minutes: 119999 ms gives 1. Anything above zero but under a minute gets its
// own wording, so that a short practice does not read as none.
QString MinutesText(std::int64_t ms)
{
    if (ms > 0 && ms < 60000)
        return QStringLiteral("不到 1 分钟");
    return QStringLiteral("%1 分钟").arg(ms / 60000);
}

// "最近 42.0 音/分 · 95%  最好 45.0"; "还没有测过".
QString FluencyText(const std::vector<FluencyRun> &runs, int set)
{
    const FluencyRun *last = nullptr;
    double best = 0.0;
    for (const FluencyRun &r : runs)
        if (r.set == set) {
            // The last match counts as the latest run, so the list has to come oldest first. The
            // best speed does not depend on the order.
            last = &r;
            best = std::max(best, r.notesPerMinute);
        }
    if (!last)
        return QStringLiteral("还没有测过");
    return QStringLiteral("最近 %1 音/分 · %2%　最好 %3 音/分")
        .arg(last->notesPerMinute, 0, 'f', 1)
        .arg(std::lround(last->accuracy * 100))
        .arg(best, 0, 'f', 1);
}

} // namespace

QString WrittenNoteText(const WrittenNote &note)
{
    return (note.clef == Clef::Treble ? QStringLiteral("高音 ") : QStringLiteral("低音 ")) + note.note.name();
}

DailyWindow::DailyWindow(const ExerciseEnvironment &env, const ExerciseSettings &settings, HistoryFigures &figures,
                         std::function<void(ExerciseWindow *)> prepare, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      env_(env), settings_(settings), figures_(figures), prepare_(std::move(prepare))
{
    setObjectName(QStringLiteral("DailyWindow"));
    setWindowTitle(QStringLiteral("今日练习"));
    setFixedSize(kWidth, kHeight);
    setFont(TahomaFont(12));
    // Its exercises keep the key router's target to themselves; this window
    // itself takes no keys.

    lbStreak_ = new QLabel(this);
    lbStreak_->setObjectName(QStringLiteral("lbStreak"));
    lbStreak_->setGeometry(16, 10, kWidth - 32, 28);
    lbStreak_->setFont(TahomaFont(18, true));

    auto *goalCaption = new QLabel(QStringLiteral("每日目标："), this);
    goalCaption->setGeometry(16, 48, 80, 24);
    cbGoalKind_ = new QComboBox(this);
    cbGoalKind_->setObjectName(QStringLiteral("cbGoalKind"));
    cbGoalKind_->addItems({QStringLiteral("练习时间"), QStringLiteral("答题数")});
    cbGoalKind_->setGeometry(96, 46, 110, 26);
    spGoalAmount_ = new QSpinBox(this);
    spGoalAmount_->setObjectName(QStringLiteral("spGoalAmount"));
    spGoalAmount_->setGeometry(214, 46, 110, 26);
    // Connected only after addItems(), which moves the index from -1 to 0 and would otherwise
    // reach goalChanged() before goal_ has been loaded.
    connect(cbGoalKind_, &QComboBox::currentIndexChanged, this, &DailyWindow::goalChanged);
    connect(spGoalAmount_, &QSpinBox::valueChanged, this, &DailyWindow::goalChanged);

    pbGoal_ = new QProgressBar(this);
    pbGoal_->setObjectName(QStringLiteral("pbGoal"));
    pbGoal_->setGeometry(16, 80, kWidth - 32, 20);
    pbGoal_->setRange(0, 1000);
    pbGoal_->setTextVisible(false);
    lbGoal_ = new QLabel(this);
    lbGoal_->setObjectName(QStringLiteral("lbGoal"));
    lbGoal_->setGeometry(16, 104, kWidth - 32, 20);

    auto *planBox = new QGroupBox(QStringLiteral("今天的内容"), this);
    planBox->setGeometry(16, 132, kWidth - 32, 138);
    lbPlan_ = new QLabel(planBox);
    lbPlan_->setObjectName(QStringLiteral("lbPlan"));
    lbPlan_->setGeometry(12, 22, kWidth - 32 - 24, 72);
    lbPlan_->setWordWrap(true);
    lbPlan_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnStartDaily_ = new QPushButton(QStringLiteral("开始今日练习"), planBox);
    btnStartDaily_->setObjectName(QStringLiteral("btnStartDaily"));
    btnStartDaily_->setGeometry(planBox->width() - 12 - 150, 98, 150, 30);
    btnStartDaily_->setDefault(true);
    connect(btnStartDaily_, &QPushButton::clicked, this, &DailyWindow::startDailyClicked);

    auto *fluencyBox = new QGroupBox(QStringLiteral("流利度测试（每组 60 秒，题目固定，可以长期比较）"), this);
    fluencyBox->setGeometry(16, 278, kWidth - 32, 146);
    int y = 22;
    for (const FluencySet &set : FluencySets()) {
        auto *title = new QLabel(QString::fromUtf8(set.title), fluencyBox);
        title->setGeometry(12, y + 2, 150, 18);
        auto *figures = new QLabel(fluencyBox);
        figures->setObjectName(QStringLiteral("lbFluency%1").arg(set.id));
        figures->setGeometry(162, y + 2, 300, 18);
        auto *start = new QPushButton(QStringLiteral("开始"), fluencyBox);
        start->setObjectName(QStringLiteral("btnFluency%1").arg(set.id));
        start->setGeometry(fluencyBox->width() - 12 - 80, y, 80, 20);
        // Push buttons in a dialog are auto-default and would take over the Enter key when
        // focused; turning this off leaves Enter to the daily button.
        start->setAutoDefault(false);
        start->setAccessibleName(QStringLiteral("开始流利度测试：") + title->text());
        const int id = set.id;
        connect(start, &QPushButton::clicked, this, [this, id] { startFluencyClicked(id); });
        // refresh() finds each label by its position in FluencySets(), so one must be added per
        // set and in the same order.
        lbFluency_.push_back(figures);
        btnFluency_.push_back(start);
        // Rows start at 22 and are 20 high in a box of 146, so six fit, the sixth ending at 142;
        // more sets need a taller box.
        y += 20;
    }

    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setGeometry(kWidth - 16 - 100, kHeight - 10 - 30, 100, 30);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // Must come before refresh(), which fills the goal widgets from goal_.
    goal_ = LoadDailyGoal(env_.readingSettings);
    refresh();
}

void DailyWindow::refresh()
{
    if (figures_.preparing()) {
        // An older history is brought up to date: nothing to plan from yet.
        lbStreak_->setText(QStringLiteral("正在整理较早的学习记录……"));
        lbPlan_->setText(QStringLiteral("马上就好，整理完就能看到今天的内容。"));
        btnStartDaily_->setEnabled(false);
        // Each round schedules the next until preparing() turns false. With this window as the
        // receiver, Qt drops a pending call if the window is destroyed first.
        QTimer::singleShot(300, this, &DailyWindow::refresh);
        return;
    }
    const int today = int(figures_.today().toJulianDay());
    // The reading settings are loaded again on each refresh, so the plan follows the stored ones
    // rather than those the window was built with. The copy leaves settings_ unchanged.
    ExerciseSettings candidates = settings_;
    candidates.reading = LoadReadingSettings(env_.readingSettings);
    plan_ = BuildDailyPlan(figures_.mastery(), PlanCandidates(candidates), today);

    // Long streaks reach back further than any chart: a year and a day.
    const int streak = PracticeStreak(figures_.practiceDays(367), today);
    lbStreak_->setText(streak > 0 ? QStringLiteral("连续练习 %1 天").arg(streak)
                                  : QStringLiteral("今天开始，每天练一点"));

    // Changing the index, range or value can emit the signals tied to goalChanged(). Without the
    // flag, going from 5 minutes to a goal in answers would raise the box to its new minimum of
    // 10, and that passing value would be saved as the goal.
    filling_ = true;
    cbGoalKind_->setCurrentIndex(goal_.kind == DailyGoal::Kind::Minutes ? 0 : 1);
    // The range has to be set before the value, which is clamped to it: an amount of 300 answers
    // put in under the minutes' range would be cut to 240.
    if (goal_.kind == DailyGoal::Kind::Minutes) {
        spGoalAmount_->setRange(1, 240);
        spGoalAmount_->setSuffix(QStringLiteral(" 分钟"));
    } else {
        spGoalAmount_->setRange(10, 2000);
        spGoalAmount_->setSuffix(QStringLiteral(" 题"));
    }
    spGoalAmount_->setSingleStep(goal_.kind == DailyGoal::Kind::Minutes ? 1 : 10);
    spGoalAmount_->setValue(goal_.amount);
    filling_ = false;

    std::int64_t ms = 0;
    int answers = 0;
    const std::vector<DayFigures> days = figures_.days(1);
    // No entry counts as a day without practice, leaving both figures at 0.
    if (!days.empty()) {
        ms = days.front().practiceMs;
        answers = days.front().answers;
    }
    const double progress = goal_.progress(ms, answers);
    // The bar counts in thousandths, so a progress of 0.375 becomes 375. QProgressBar ignores
    // values outside its range, so progress() has to stay between 0 and 1.
    pbGoal_->setValue(int(std::lround(progress * 1000)));
    const QString done = QStringLiteral("今天已练习 %1 · %2 题").arg(MinutesText(ms)).arg(answers);
    if (goal_.met(ms, answers)) {
        lbGoal_->setText(QStringLiteral("今日目标已完成，明天继续！") + done);
        lbGoal_->setStyleSheet(QStringLiteral("color: rgb(0, 120, 40); font-weight: bold;"));
    } else {
        lbGoal_->setText(done + QStringLiteral("，目标 ") + goal_.text());
        // Takes the green away again when a raised goal is no longer met.
        lbGoal_->setStyleSheet(QString());
    }

    lbPlan_->setText(planText());
    btnStartDaily_->setEnabled(!plan_.empty());

    const std::vector<FluencyRun> runs = figures_.fluencyRuns();
    for (std::size_t i = 0; i < FluencySets().size(); ++i)
        lbFluency_[i]->setText(FluencyText(runs, FluencySets()[i].id));
}

// Empty groups get no line, so the text has one to three lines, or the single hint when the whole
// plan is empty.
QString DailyWindow::planText() const
{
    if (plan_.empty())
        return QStringLiteral("今天没有要复习的音符，所选范围里的音符也都练过了。可以做一组流利度测试，"
                              "或在“练习设置”里放宽范围。");
    QStringList lines;
    if (!plan_.due.empty())
        lines << QStringLiteral("到期复习（%1）：%2").arg(plan_.due.size()).arg(NotesText(plan_.due));
    if (!plan_.learning.empty())
        lines << QStringLiteral("薄弱和学习中（%1）：%2").arg(plan_.learning.size()).arg(NotesText(plan_.learning));
    if (!plan_.fresh.empty())
        lines << QStringLiteral("新音符（%1）：%2").arg(plan_.fresh.size()).arg(NotesText(plan_.fresh));
    return lines.join(QLatin1Char('\n'));
}

void DailyWindow::goalChanged()
{
    if (filling_)
        return;
    const auto kind = cbGoalKind_->currentIndex() == 0 ? DailyGoal::Kind::Minutes : DailyGoal::Kind::Answers;
    // Both widgets lead here, so the kind is compared to find out what changed. After a switch the
    // box still holds a number in the old unit, and 15 minutes must not turn into 15 answers; the
    // new kind starts from its default, which refresh() then shows.
    if (kind != goal_.kind)
        goal_ = kind == DailyGoal::Kind::Minutes ? DailyGoal{kind, DailyGoal::kDefaultMinutes}
                                                 : DailyGoal{kind, DailyGoal::kDefaultAnswers};
    else
        goal_.amount = spGoalAmount_->value();
    SaveDailyGoal(env_.readingSettings, goal_);
    refresh();
}

void DailyWindow::startDailyClicked()
{
    if (plan_.empty() || exercise_)
        return;
    // A copy, so that forcing chords and half tones off and adding the plan's notes does not alter
    // settings_, from which later plans are built.
    ExerciseSettings run = settings_;
    run.chords = false;
    run.halfTones = false;
    run.plan = plan_.notes();
    openExercise(ModeOfHistory(HistoryMode::Daily), run);
}

void DailyWindow::startFluencyClicked(int set)
{
    const FluencySet *s = FluencySetById(set);
    if (!s || exercise_)
        return;
    // Takes the set's own settings instead of settings_, so the learner's choices do not change
    // the test.
    openExercise(ModeOfHistory(HistoryMode::Fluency), s->settings);
    if (exercise_)
        exercise_->setWindowTitle(QStringLiteral("流利度测试 · ") + QString::fromUtf8(s->title));
}

void DailyWindow::focusFluency()
{
    if (!btnFluency_.empty())
        btnFluency_.front()->setFocus();
}

void DailyWindow::openExercise(const ModeInfo &mode, const ExerciseSettings &settings)
{
    ExerciseEnvironment env = env_;
    // A mode can switch these aids off but not on: both the environment and the mode have to allow
    // them.
    env.autoPlay = env_.autoPlay && mode.playsQuestion;
    env.showCorrectKeys = env_.showCorrectKeys && mode.showsRightKeys;
    // Emptied in the copy, so an exercise started here is not handed the daily window's opener.
    env.openDaily = {};
    ExerciseWindow *w = nullptr;
    if (mode.window == ModeWindow::Training)
        w = new TrainingWindow(env, settings, this, mode);
    else
        w = new TestWindow(env, settings, this, mode);
    w->setAttribute(Qt::WA_DeleteOnClose);
    connect(w, &QDialog::finished, this, &DailyWindow::refresh);
    exercise_ = w;
    // Optional, and called before open() so that the caller's setup is done by the time the window
    // shows.
    if (prepare_)
        prepare_(w);
    // open() returns at once instead of waiting for the exercise to end, so the figures are
    // brought up to date through the finished signal connected above.
    w->open();
}
