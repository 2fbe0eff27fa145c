// SPDX-License-Identifier: GPL-3.0-or-later
#include "exercises/testwindow.h"

#include "exercises/exercisestaff.h"
#include "exercises/reportcard.h"
#include "exercises/timebar.h"
#include "platform/filechooser.h"
#include "platform/platform.h"
#include "practice/report.h"
#include "widgets/fonts.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>

#include <memory>

// Puts a test session on screen: the constructor lays out a clock, an answer count and a time bar,
// then calls begin(). updateFigures() copies the session's state into them, and endRequested()
// decides whether a request to end closes the window, shows the result or changes nothing.
// buildResultPage() turns the session's results into a report card and keeps a pointer to it,
// which is null until then; saveReport() and historyReport() both depend on it.
TestWindow::TestWindow(const ExerciseEnvironment &env, const ExerciseSettings &settings, QWidget *parent,
                       const ModeInfo &mode)
    : ExerciseWindow(env, mode, settings, QStringLiteral("交卷"), parent), startedAt_(QDateTime::currentDateTime())
{
    setObjectName(QStringLiteral("TestWindow"));
    // Zero or a negative number of seconds means no limit: the clock then counts up instead of
    // down and the bar stays hidden.
    const bool unlimited = settings.testSeconds <= 0;
    lbCountdown_ =
        addFigure("lbCountdown", unlimited ? QStringLiteral("已用时间（不限时）") : QStringLiteral("剩余时间"),
                  QRect(0, 0, 234, 72));
    lbAnswered_ = addFigure("lbAnswered", QStringLiteral("已答题数"), QRect(246, 0, 234, 72));
    timeBar_ = new TimeBar(figuresArea());
    timeBar_->setObjectName(QStringLiteral("timeBar"));
    timeBar_->setGeometry(0, 84, 480, 18);
    timeBar_->setVisible(!unlimited);
    addNote("lbHint",
            QStringLiteral("在下方键盘上按出谱上的%1。测试中不提示正确答案，时间到或按“交卷”后显示成绩单。")
                    .arg(settings.chords ? QStringLiteral("和弦的每一个音（顺序不限）") : QStringLiteral("音")) +
                (unlimited ? QStringLiteral("本次测试不限时间，答完后请按“交卷”。") : QString()),
            QRect(0, 110, 480, 60));
    // updateFigures() uses the labels and the bar without a null check, so they must exist before
    // begin() is called.
    begin();
}

ExerciseWindow::EndRequest TestWindow::endRequested()
{
    // Nothing started: there is no test to report on.
    if (test().phase() == ExerciseSession::Phase::NotStarted)
        return EndRequest::Close;
    const int answered = test().questions();
    // A test started but still without an answer goes to its result unasked; from one answer on,
    // the question below comes first.
    if (answered == 0)
        return EndRequest::ShowResult;
    // The clock runs on while the question is open; No, Esc or closing the
    // question goes back to the test.
    const Dialogs::Answer answer =
        env().dialogs.confirm(this, windowTitle(), QStringLiteral("结束测试？已答 %1 题。").arg(answered));
    return answer == Dialogs::Answer::Yes ? EndRequest::ShowResult : EndRequest::Stay;
}

void TestWindow::updateFigures()
{
    TestSession &t = test();
    if (t.unlimited()) {
        lbCountdown_->setText(ClockText(t.elapsedMs(), SecondsRounding::Up, true));
    } else {
        lbCountdown_->setText(ClockText(t.remainingMs(), SecondsRounding::Up, true));
        // With 15000 ms left of a 60 second test this gives 15000 / 60000.0 = 0.25. The division
        // needs testSeconds above zero, so a test without a limit must take the other branch.
        timeBar_->setFraction(double(t.remainingMs()) / (t.settings().testSeconds * 1000.0));
    }
    lbAnswered_->setText(QString::number(t.questions()));
}

// The page is made without a parent and handed to the caller; the card, label and buttons belong
// to it. The report is built from the results and elapsed time as they stand at this call.
QWidget *TestWindow::buildResultPage()
{
    TestSession &t = test();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("reportPage"));
    reportCard_ = new ReportCard(BuildReport(t.results(), t.elapsedMs()), t.settings(), startedAt_, page);
    reportCard_->setObjectName(QStringLiteral("reportCard"));
    reportCard_->move(8, 6);

    lbSaved_ = new QLabel(page);
    lbSaved_->setObjectName(QStringLiteral("lbSaved"));
    // The label ends at kWidth - 474 and the history button starts at kWidth - 452, so a change to
    // either must keep that gap of 22.
    lbSaved_->setGeometry(8, kHeight - 36, kWidth - 340 - 142, 28); // beside the history button
    lbSaved_->setFont(TahomaFont(12));

    auto *save = new QPushButton(QStringLiteral("保存为图片…"), page);
    save->setObjectName(QStringLiteral("btnSave"));
    save->setGeometry(kWidth - 8 - 140 - 12 - 150, kHeight - 38, 150, 30);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // this one.
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &TestWindow::saveReport);

    auto *close = new QPushButton(QStringLiteral("关闭"), page);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setGeometry(kWidth - 8 - 140, kHeight - 38, 140, 30);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    addHistoryButton(page, QRect(kWidth - 8 - 140 - 12 - 150 - 12 - 130, kHeight - 38, 130, 30));
    return page;
}

const Report *TestWindow::historyReport() const
{
    return reportCard_ ? &reportCard_->report() : nullptr;
}

// Without a card, or when the chooser returns an empty path, nothing is written and nothing is
// said.
void TestWindow::saveReport()
{
    if (!reportCard_)
        return;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The system may name no pictures folder, or one that does not exist; the home folder stands
    // in for both.
    if (dir.isEmpty() || !QDir(dir).exists())
        dir = QDir::homePath();
    const QString suggested =
        QDir(dir).filePath(QStringLiteral("成绩单-%1.png").arg(startedAt_.toString(QStringLiteral("yyyyMMdd-HHmm"))));
    const QString caption = QStringLiteral("保存成绩单");
    QString path = env().saveChooser.saveFileName(this, caption, suggested, QStringLiteral("PNG 图片 (*.png)"),
                                                  QStringLiteral("png"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty()) {
        // The chooser asked about the name without the suffix, if at all.
        path += QStringLiteral(".png");
        // The question comes only if the completed name exists, and any answer but Yes leaves the
        // file untouched.
        if (QFileInfo::exists(path) &&
            env().dialogs.confirm(this, caption,
                                  QStringLiteral("“%1”已存在。\n要替换它吗？").arg(QFileInfo(path).fileName())) !=
                Dialogs::Answer::Yes)
            return;
    }
    // grab() renders the card alone; the buttons and lbSaved_ are children of the page and stay
    // out of the picture. An empty string back means success.
    const QString problem = SavePng(reportCard_->grab().toImage(), path);
    if (!problem.isEmpty()) {
        env().dialogs.error(this, QStringLiteral("错误"), problem);
        return;
    }
    lbSaved_->setText(QStringLiteral("成绩单已保存到 ") + QDir::toNativeSeparators(path));
}
