// SPDX-License-Identifier: GPL-3.0-or-later
#include "exercises/trainingwindow.h"

#include "exercises/exercisestaff.h"
#include "exercises/timebar.h"
#include "notes/notetable.h"
#include "practice/report.h"
#include "sound/notesounder.h"
#include "widgets/fonts.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include <cmath>

namespace
{

// Shows a training session as it runs and sums it up at the end. The constructor builds the
// figures, hint and time bar before begin(); from then on questionShown() plays a new question if
// wanted, answered() explains a mistake, and updateFigures() copies the session's numbers to the
// labels. buildResultPage() reads the same session once more for the summary table. The optional
// links to other practice exist only before the first question.
QString seconds(std::int64_t ms)
{
    // Dividing by 1000.0 keeps the tenths: 2500 ms reads "2.5 秒", where whole-number division
    // would give 2.
    return QString::number(ms / 1000.0, 'f', 1) + QStringLiteral(" 秒");
}

} // namespace

QString TrainingWindow::noteLabelsOf(const Question &q) const
{
    QStringList names;
    for (const StaffNote &n : q.notes)
        names << noteLabel(n);
    return names.join(QLatin1Char(' '));
}

TrainingWindow::TrainingWindow(const ExerciseEnvironment &env, const ExerciseSettings &settings, QWidget *parent,
                               const ModeInfo &mode)
    : ExerciseWindow(env, mode, settings, QStringLiteral("结束训练"), parent)
{
    setObjectName(QStringLiteral("TrainingWindow"));
    const int w = 113;
    lbQuestions_ = addFigure("lbQuestions", QStringLiteral("题数"), QRect(0, 0, w, 72));
    lbAccuracy_ = addFigure("lbAccuracy", QStringLiteral("正确率"), QRect(w + 12, 0, w, 72));
    lbPace_ = addFigure("lbPace", QStringLiteral("速度(音/分)"), QRect(2 * (w + 12), 0, w, 72));
    lbBestStreak_ = addFigure("lbBestStreak", QStringLiteral("最佳连对"), QRect(3 * (w + 12), 0, w, 72));
    lbLimit_ = addNote("lbLimit", QString(), QRect(0, 84, 480, 20));
    timeBar_ = new TimeBar(figuresArea());
    timeBar_->setObjectName(QStringLiteral("timeBar"));
    timeBar_->setGeometry(0, 106, 480, 18);
    lbHint_ = addNote("lbHint",
                      settings.chords
                          ? QStringLiteral("在下方键盘上按出谱上和弦的每一个音，顺序不限；按错一个键即算错。答对会加"
                                           "快出题，答错或超时会放慢，错过的音会多出几次。")
                          : QStringLiteral("在下方键盘上按出谱上的音。答对会加快出题，答错或超时会放慢，错过或答得慢"
                                           "的音会多出几次，直到又快又准为止。"),
                      QRect(0, 132, 480, 58));
    // Takes the same rectangle as the hint, so only one of the two may be visible; answered()
    // switches them together.
    lbDiagnosis_ = addNote("lbDiagnosis", QString(), QRect(0, 132, 480, 58));
    lbDiagnosis_->setStyleSheet(QStringLiteral("color: rgb(170, 30, 30);"));
    lbDiagnosis_->hide();

    // Before the run, under the hint: the way to today's practice and the
    // fluency sets, which open in place of this window.
    if (env.openDaily && settings.plan.empty()) {
        lbDailyLinks_ = new QLabel(exercisePage());
        lbDailyLinks_->setObjectName(QStringLiteral("lbDailyLinks"));
        lbDailyLinks_->setText(QStringLiteral("<a href=\"daily\">今日练习</a>　<a href=\"fluency\">流利度测试</a>"));
        lbDailyLinks_->setTextFormat(Qt::RichText);
        lbDailyLinks_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        lbDailyLinks_->setFont(TahomaFont(11));
        lbDailyLinks_->move(figuresArea()->x(), 186);
        lbDailyLinks_->adjustSize();
        connect(lbDailyLinks_, &QLabel::linkActivated, this, [this](const QString &link) {
            const bool fluency = link == QLatin1String("fluency");
            // Copied before close(), so that the call after it needs nothing from this window,
            // even if closing deletes it.
            const auto open = this->env().openDaily;
            close();
            open(fluency);
        });
    }
    begin();
}

void TrainingWindow::questionShown()
{
    if (lbDailyLinks_)
        lbDailyLinks_->hide(); // the run has started
    if (!env().autoPlay)
        return;
    for (const StaffNote &n : training().question().notes)
        env().sound.play(n.midi());
}

void TrainingWindow::answered(const QuestionResult &result)
{
    // Why it was wrong, in place of the hint until the next answer.
    QString why;
    // A recorded mistake takes precedence over a timeout. When neither applies, as after a right
    // answer, the text stays empty and the hint comes back.
    if (result.mistake)
        why = MistakeSentence(*result.mistake, result.question, reading().names);
    else if (result.timedOut)
        why = QStringLiteral("时间到：谱上是 %1。")
                  .arg(reading().names == NameStyle::None ? result.question.name() : noteLabelsOf(result.question));
    lbDiagnosis_->setText(why);
    lbDiagnosis_->setVisible(!why.isEmpty());
    lbHint_->setVisible(why.isEmpty());
    // After a wrong or late answer the right keys are shown until the next question.
    if (!result.right && env().showCorrectKeys)
        showRightKeys(result.question.keys());
}

void TrainingWindow::updateFigures()
{
    TrainingSession &t = training();
    lbQuestions_->setText(QString::number(t.questions()));
    // Before the first question there is no accuracy to show, so a dash stands in for a
    // percentage.
    lbAccuracy_->setText(t.questions() ? PercentText(t.accuracy()) : QStringLiteral("—"));
    lbPace_->setText(QString::number(int(std::lround(t.notesPerMinute()))));
    lbBestStreak_->setText(QString::number(t.bestStreak()));
    // The session holds the limit of the current question, the pacer the one the next question
    // will get; the two can differ once an answer has moved the pace.
    lbLimit_->setText(
        QStringLiteral("本题限时 %1，下一题 %2").arg(seconds(t.questionLimitMs()), seconds(t.pacer().limitMs())));
    const bool asking = t.phase() == ExerciseSession::Phase::Asking;
    // With 1500 ms left of 6000 the bar stands at 0.25; the cast keeps the fraction. Outside the
    // asking phase the bar is empty, whatever time was left.
    timeBar_->setFraction(asking ? double(t.questionRemainingMs()) / t.questionLimitMs() : 0.0);
}

// Builds an unparented page for the caller to take over. The figures are fixed at this call: later
// changes in the session do not reach the text.
QWidget *TrainingWindow::buildResultPage()
{
    TrainingSession &t = training();
    const Report r = BuildReport(t.results(), t.elapsedMs());
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("summaryPage"));
    auto *title = new QLabel(QStringLiteral("训练小结"), page);
    title->setFont(TahomaFont(24, true));
    title->setGeometry(40, 30, 600, 40);

    QStringList missed;
    for (const MissedNote &m : r.mostMissed)
        missed << QStringLiteral("%1（错%2次）").arg(m.note.name()).arg(m.missed);
    const std::int64_t minutes = t.elapsedMs() / 60000;
    // 125000 ms gives 2 minutes and 125 % 60 = 5 seconds, padded to "2分05秒"; parts of a second are
    // dropped.
    const std::int64_t secs = t.elapsedMs() / 1000 % 60;
    QString text;
    text += QStringLiteral("<table cellspacing='6'>");
    auto row = [&text](const QString &k, const QString &v) {
        // Both values go into one arg() call, so a percent sign inside the first cannot be taken
        // for a placeholder when the second is filled in. Rows appear in the order of the calls.
        text += QStringLiteral("<tr><td>%1</td><td><b>%2</b></td></tr>").arg(k, v);
    };
    row(QStringLiteral("训练时间"), QStringLiteral("%1分%2秒").arg(minutes).arg(secs, 2, 10, QLatin1Char('0')));
    row(QStringLiteral("题数"), QString::number(r.questions));
    row(QStringLiteral("答对 / 答错"), QStringLiteral("%1 / %2").arg(r.right).arg(r.wrong));
    row(QStringLiteral("正确率"), r.questions ? PercentText(r.accuracy) : QStringLiteral("—"));
    row(QStringLiteral("每分钟识谱"), QStringLiteral("%1 个音").arg(QString::number(r.notesPerMinute, 'f', 1)));
    row(QStringLiteral("最佳连对"), QString::number(t.bestStreak()));
    // This is the pacer's limit after the last answer, the one a further question would have had.
    row(QStringLiteral("最后的限时"), seconds(t.pacer().limitMs()));
    row(QStringLiteral("需要多练的音"),
        missed.isEmpty() ? QStringLiteral("没有，全部答对") : missed.join(QStringLiteral("、")));
    QStringList kinds;
    // Each entry pairs a kind of mistake with its count, and the row keeps the report's order.
    for (const auto &[kind, count] : r.commonMistakes)
        kinds << QStringLiteral("%1 %2 次").arg(MistakeName(kind)).arg(count);
    row(QStringLiteral("最常见的错误"), kinds.isEmpty() ? QStringLiteral("没有") : kinds.join(QStringLiteral("、")));
    text += QStringLiteral("</table>");
    auto *summary = new QLabel(text, page);
    summary->setObjectName(QStringLiteral("lbSummary"));
    summary->setTextFormat(Qt::RichText);
    summary->setFont(TahomaFont(15));
    summary->setGeometry(40, 80, kWidth - 80, 260);
    summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    summary->setWordWrap(true);

    auto *close = new QPushButton(QStringLiteral("关闭"), page);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setGeometry(kWidth - 40 - 140, kHeight - 60, 140, 32);
    // Enter closes the summary, unlike the test's report page, where the save and close buttons
    // are kept from being a default.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Ends at kWidth - 192, which leaves 12 pixels before the close button at kWidth - 180.
    addHistoryButton(page, QRect(kWidth - 40 - 140 - 12 - 140, kHeight - 60, 140, 32));
    return page;
}
