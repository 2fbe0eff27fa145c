#include "exercises/sightreadingwindow.h"

#include "exercises/exercisestaff.h"
#include "exercises/readingsettingsdialog.h"
#include "midiin/midiinmapping.h"
#include "platform/filechooser.h"
#include "platform/platform.h"
#include "practice/mastery.h"
#include "practice/settingsstore.h"
#include "practice/timesource.h"
#include "scores/scorefile.h"
#include "sound/metronome.h"
#include "widgets/clickfilter.h"
#include "widgets/computerkeyfilter.h"
#include "widgets/fonts.h"
#include "widgets/pianokeyboard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdlib>

namespace
{

const QString kScoreFilter = QStringLiteral("MusicXML 乐谱 (*.musicxml *.xml *.mxl)");

bool IsScoreName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"musicxml" || suffix == u"xml" || suffix == u"mxl";
}

const char *const kLevelNames[] = {"入门", "初级", "中级", "高级"};

QLabel *caption(const QString &text, QWidget *parent, QRect place)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(place);
    l->setFont(TahomaFont(12));
    return l;
}

} // namespace

SightReadingWindow::SightReadingWindow(const ExerciseEnvironment &env, const ExerciseSettings &settings,
                                       QWidget *parent)
    : QDialog(parent), env_(env), settings_(settings), router_(&env.keys),
      generated_(env.random, SightSettings{}, ReadingSettings{}, settings.clef),
      answers_(env.history, [this] { return exerciseRun(); }), run_(env.clock, env.metronome, &answers_)
{
    setObjectName(QStringLiteral("SightReadingWindow"));
    setWindowTitle(QStringLiteral("视奏练习"));
    setFixedSize(kWidth, kHeight);
    setFont(TahomaFont(12));

    staff_ = new ExerciseStaff(this, ExerciseStaff::kLineWidth);
    staff_->setObjectName(QStringLiteral("sightStaff"));
    staff_->move(8, 8);

    // The row under the staff: the level, the way to play and the
    // reading-ahead options on the left, the buttons on the right; the
    // figures of the last line under it.
    constexpr int kRow = 246;
    caption(QStringLiteral("级别"), this, QRect(8, kRow + 6, 34, 20));
    level_ = new QComboBox(this);
    level_->setObjectName(QStringLiteral("cbSightLevel"));
    level_->setGeometry(44, kRow + 2, 76, 28);
    for (const char *name : kLevelNames)
        level_->addItem(QString::fromUtf8(name));
    level_->setAccessibleName(QStringLiteral("级别"));
    mode_ = new QComboBox(this);
    mode_->setObjectName(QStringLiteral("cbSightMode"));
    mode_->setGeometry(128, kRow + 2, 96, 28);
    mode_->addItem(QStringLiteral("等待模式"));
    mode_->addItem(QStringLiteral("跟拍模式"));
    mode_->setAccessibleName(QStringLiteral("练习方式"));
    mode_->setToolTip(QStringLiteral("等待模式：光标等你按对再往后走\n跟拍模式：节拍器先数一小节，然后按拍子走"));
    caption(QStringLiteral("提前遮住"), this, QRect(234, kRow + 6, 60, 20));
    readAhead_ = new QSpinBox(this);
    readAhead_->setObjectName(QStringLiteral("sbReadAhead"));
    readAhead_->setGeometry(294, kRow + 2, 52, 28);
    readAhead_->setRange(0, kMostReadAhead);
    readAhead_->setSuffix(QStringLiteral(" 个"));
    readAhead_->setAccessibleName(QStringLiteral("提前遮住"));
    readAheadRun_ = new QCheckBox(QStringLiteral("提前读谱"), this);
    readAheadRun_->setObjectName(QStringLiteral("cbReadAheadRun"));
    readAheadRun_->setGeometry(356, kRow + 4, 86, 24);
    hidePlayed_ = new QCheckBox(QStringLiteral("遮住已弹的音"), this);
    hidePlayed_->setObjectName(QStringLiteral("cbHidePlayed"));
    hidePlayed_->setGeometry(446, kRow + 4, 110, 24);

    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("lbSightResult"));
    result_->setGeometry(8, kRow + 72, 620, 56);
    result_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    result_->setWordWrap(true);
    result_->setFont(TahomaFont(11));

    stop_ = new QPushButton(QStringLiteral("结束"), this);
    stop_->setObjectName(QStringLiteral("btnStop"));
    stop_->setGeometry(566, kRow, 62, 32);
    stop_->setAutoDefault(false);
    stop_->setEnabled(false);
    connect(stop_, &QPushButton::clicked, this, &SightReadingWindow::stopClicked);
    start_ = new QPushButton(QStringLiteral("开始"), this);
    start_->setObjectName(QStringLiteral("btnStart"));
    start_->setGeometry(kWidth - 8 - 130, kRow, 130, 32);
    start_->setDefault(true);
    connect(start_, &QPushButton::clicked, this, &SightReadingWindow::startClicked);
    settingsButton_ = new QPushButton(QStringLiteral("练习设置…"), this);
    settingsButton_->setObjectName(QStringLiteral("btnReadingSettings"));
    settingsButton_->setGeometry(kWidth - 8 - 130 - 10 - 130, kRow, 130, 32);
    settingsButton_->setAutoDefault(false);
    connect(settingsButton_, &QPushButton::clicked, this, &SightReadingWindow::readingSettingsClicked);
    lbMidi_ = new QLabel(this);
    lbMidi_->setObjectName(QStringLiteral("lbMidi"));
    lbMidi_->setGeometry(settingsButton_->x(), kRow + 72, kWidth - 8 - settingsButton_->x(), 16);
    // Under the MIDI indicator, where nothing else stands.
    straightOn_ = new QCheckBox(QStringLiteral("连续"), this);
    straightOn_->setObjectName(QStringLiteral("cbStraightOn"));
    straightOn_->setGeometry(settingsButton_->x(), kRow + 94, 70, 24);
    straightOn_->setToolTip(QStringLiteral("跟拍模式：一行弹完，下一行紧跟着在下一拍开始，不再先数一小节"));

    // The second row: the learner's own scores.
    const int scoreRow = kRow + 36;
    openScore_ = new QPushButton(QStringLiteral("打开乐谱…"), this);
    openScore_->setObjectName(QStringLiteral("btnOpenScore"));
    openScore_->setGeometry(8, scoreRow, 92, 30);
    openScore_->setAutoDefault(false);
    openScore_->setToolTip(QStringLiteral("打开 MusicXML 乐谱（.musicxml、.xml、.mxl），也可以把文件拖到这个窗口上"));
    openScore_->setVisible(env_.openChooser != nullptr);
    connect(openScore_, &QPushButton::clicked, this, &SightReadingWindow::openScoreClicked);
    source_ = new QComboBox(this);
    source_->setObjectName(QStringLiteral("cbScoreSource"));
    source_->setGeometry(104, scoreRow + 1, 150, 28);
    source_->setAccessibleName(QStringLiteral("乐谱"));
    scoreTitle_ = new QLabel(this);
    scoreTitle_->setObjectName(QStringLiteral("lbScoreTitle"));
    scoreTitle_->setGeometry(260, scoreRow + 4, 188, 22);
    part_ = new QComboBox(this);
    part_->setObjectName(QStringLiteral("cbScorePart"));
    part_->setGeometry(452, scoreRow + 1, 140, 28);
    part_->setAccessibleName(QStringLiteral("声部"));
    caption(QStringLiteral("小节"), this, QRect(598, scoreRow + 5, 30, 20));
    fromBar_ = new QSpinBox(this);
    fromBar_->setObjectName(QStringLiteral("sbFromBar"));
    fromBar_->setGeometry(628, scoreRow + 1, 56, 28);
    fromBar_->setAccessibleName(QStringLiteral("从第几小节"));
    caption(QStringLiteral("–"), this, QRect(686, scoreRow + 5, 10, 20));
    toBar_ = new QSpinBox(this);
    toBar_->setObjectName(QStringLiteral("sbToBar"));
    toBar_->setGeometry(696, scoreRow + 1, 56, 28);
    toBar_->setAccessibleName(QStringLiteral("到第几小节"));
    loop_ = new QCheckBox(QStringLiteral("循环"), this);
    loop_->setObjectName(QStringLiteral("cbLoop"));
    loop_->setGeometry(758, scoreRow + 3, 54, 24);
    loop_->setToolTip(QStringLiteral("弹完选定的小节后从头再来"));
    tempoPercent_ = new QSpinBox(this);
    tempoPercent_->setObjectName(QStringLiteral("sbTempoPercent"));
    tempoPercent_->setGeometry(816, scoreRow + 1, kWidth - 8 - 816, 28);
    tempoPercent_->setRange(50, 120);
    tempoPercent_->setSingleStep(5);
    tempoPercent_->setPrefix(QStringLiteral("速度 "));
    tempoPercent_->setSuffix(QStringLiteral(" %"));
    tempoPercent_->setAccessibleName(QStringLiteral("速度百分比"));
    tempoPercent_->setToolTip(QStringLiteral("按乐谱速度的百分之几弹；乐谱没写速度时按“练习设置”的速度"));
    setAcceptDrops(true);
    reader_.setMaxThreadCount(1);
    lbMidi_->setFont(TahomaFont(10));
    if (env_.openInputSettings)
        CallOnClick(lbMidi_, [this] { env_.openInputSettings(this); });
    setMidiIndicator(MidiIndicatorText({}));

    follow_ = new QTimer(this);
    follow_->setObjectName(QStringLiteral("tmSightFollow"));
    follow_->setTimerType(Qt::PreciseTimer);
    follow_->setInterval(10);
    connect(follow_, &QTimer::timeout, this, &SightReadingWindow::followTick);

    const WindowKeys keys =
        BuildWindowKeys(this, this, QPoint(8, kHeight - 8 - 153), env_, [this] { emit computerRangeMoved(); });
    keyboard_ = keys.keyboard;
    keyFilter_ = keys.filter;

    // The choices of the last run.
    choices_ = LoadSightChoices(env_.readingSettings);
    level_->setCurrentIndex(int(choices_.level));
    readAhead_->setValue(choices_.readAhead);
    readAheadRun_->setChecked(choices_.adaptReadAhead);
    hidePlayed_->setChecked(choices_.hidePlayed);
    straightOn_->setChecked(choices_.straightOn);
    mode_->setCurrentIndex(choices_.mode == SightMode::Follow ? 1 : 0);
    tempoPercent_->setValue(choices_.tempoPercent);
    // Another way to play starts the line again in it.
    connect(mode_, &QComboBox::currentIndexChanged, this, [this] {
        choicesChanged();
        run_.setMode(mode());
        if (run_.running())
            apply(run_.nextLine());
    });
    // A level chosen sets all of its settings; "练习设置" changes them one by one.
    connect(level_, &QComboBox::currentIndexChanged, this, [this](int level) {
        choices_.settings = SightLevelSettings(SightLevel(level));
        choicesChanged();
    });
    connect(readAhead_, &QSpinBox::valueChanged, this, &SightReadingWindow::choicesChanged);
    connect(readAheadRun_, &QCheckBox::toggled, this, &SightReadingWindow::choicesChanged);
    connect(straightOn_, &QCheckBox::toggled, this, &SightReadingWindow::choicesChanged);
    connect(hidePlayed_, &QCheckBox::toggled, this, [this] {
        choicesChanged();
        showState();
    });

    fillRecent();
    fillScoreControls();
    connect(source_, &QComboBox::activated, this, [this](int index) {
        if (index == 0) {
            closeScore();
            return;
        }
        const QString path = source_->itemData(index).toString();
        if (path != scorePath_)
            openScore(path);
    });
    connect(part_, &QComboBox::currentIndexChanged, this, &SightReadingWindow::passageChanged);
    connect(fromBar_, &QSpinBox::valueChanged, this, &SightReadingWindow::passageChanged);
    connect(toBar_, &QSpinBox::valueChanged, this, &SightReadingWindow::passageChanged);
    connect(loop_, &QCheckBox::toggled, this, [this](bool on) {
        if (scoreLines_)
            scoreLines_->setLoop(on);
    });
    connect(tempoPercent_, &QSpinBox::valueChanged, this, &SightReadingWindow::choicesChanged);

    reading_ = LoadReadingSettings(env_.readingSettings);
    generated_.set(choices_.settings, reading_, settings_.clef);
    staff_->prepare(exerciseRun());
    staff_->setMessage(QStringLiteral("选好级别，准备好了就按“开始”\n光标停在下一个音上，按对了才往后走"));
    env_.keys.pushTarget(*this);
}

SightReadingWindow::~SightReadingWindow()
{
    follow_->stop();
    run_.stop();
    if (router_)
        router_->removeTarget(*this);
    delete keyFilter_;
}

void SightReadingWindow::showEvent(QShowEvent *event)
{
    if (router_)
        router_->pushTarget(*this);
    QDialog::showEvent(event);
    resumeIfShown();
}

// Hidden or minimised in the middle of a line: the clicks stop and no note
// is missed meanwhile; shown again, a bar is counted in.
void SightReadingWindow::hideEvent(QHideEvent *event)
{
    run_.pause();
    if (router_)
        router_->removeTarget(*this);
    QDialog::hideEvent(event);
}

// Another window has the keys (a dialog over this one, another program):
// the run waits for the learner to come back.
void SightReadingWindow::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            resumeIfShown();
        else
            run_.pause();
    } else if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        run_.pause();
    }
}

void SightReadingWindow::resumeIfShown()
{
    if (!run_.paused() || !isVisible() || isMinimized() || findChild<ReadingSettingsDialog *>())
        return;
    run_.resume();
    showState();
}

void SightReadingWindow::setMidiIndicator(const QString &text)
{
    lbMidi_->setText(text);
}

int SightReadingWindow::readAhead() const
{
    return readAhead_->value();
}

void SightReadingWindow::choicesChanged()
{
    choices_.level = SightLevel(level_->currentIndex());
    choices_.mode = mode();
    choices_.readAhead = readAhead_->value();
    choices_.adaptReadAhead = readAheadRun_->isChecked();
    choices_.hidePlayed = hidePlayed_->isChecked();
    choices_.straightOn = straightOn_->isChecked();
    choices_.tempoPercent = tempoPercent_->value();
    SaveSightChoices(env_.readingSettings, choices_);
    generated_.set(choices_.settings, reading_, settings_.clef);
    if (scoreLines_)
        scoreLines_->setTempo(choices_.settings.tempo, choices_.tempoPercent);
    run_.setReadAhead(choices_.readAhead);
    run_.setAdaptReadAhead(choices_.adaptReadAhead);
    run_.setStraightOn(choices_.straightOn);
}

SightMode SightReadingWindow::mode() const
{
    return mode_->currentIndex() == 1 ? SightMode::Follow : SightMode::Wait;
}

SightRun::Options SightReadingWindow::runOptions() const
{
    return {mode(), readAhead_->value(), readAheadRun_->isChecked(), straightOn_->isChecked()};
}

ExerciseSettings SightReadingWindow::exerciseRun() const
{
    ExerciseSettings s = settings_;
    s.reading = reading_;
    s.chords = false; // one note at a time in this mode
    return s;
}

SightLineSource &SightReadingWindow::source()
{
    if (score_ && scoreLines_)
        return *scoreLines_;
    return generated_;
}

const std::vector<ScoreLine> &SightReadingWindow::scoreLines() const
{
    static const std::vector<ScoreLine> none;
    return scoreLines_ ? scoreLines_->lines() : none;
}

void SightReadingWindow::readingSettingsClicked()
{
    auto *dialog = new ReadingSettingsDialog(exerciseRun(), this, &choices_.settings);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    run_.pause(); // the dialog has the keys now
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        reading_ = dialog->chosen();
        SaveReadingSettings(env_.readingSettings, reading_);
        choices_.settings = dialog->chosenSight();
        choicesChanged();
        staff_->prepare(exerciseRun());
        if (run_.running())
            apply(run_.nextLine());
    });
    connect(dialog, &QDialog::rejected, this, [this] {
        // Its own close may still be under way: resume once it has gone.
        QTimer::singleShot(0, this, [this] { resumeIfShown(); });
    });
    connect(dialog, &QObject::destroyed, this, [this] { resumeIfShown(); });
    dialog->open();
}

void SightReadingWindow::startClicked()
{
    if (score_ && scoreLines().empty())
        return;
    start_->setText(QStringLiteral("换一行"));
    stop_->setEnabled(true);
    apply(run_.running() ? run_.nextLine() : run_.start(source(), runOptions()));
}

void SightReadingWindow::stopClicked()
{
    ended(run_.stop());
}

// The run has ended ("结束", or the bars chosen were played through): its
// summary stands on an empty staff.
void SightReadingWindow::ended(const QString &summary)
{
    follow_->stop();
    start_->setText(QStringLiteral("开始"));
    stop_->setEnabled(false);
    result_->setText(summary);
    if (score_ && !scoreLines().empty())
        staff_->prepare(scoreStaff(scoreLines().front()));
    else
        staff_->prepare(exerciseRun());
    staff_->setMessage(summary);
}

void SightReadingWindow::apply(const SightRun::Events &events)
{
    if (events.lineDone)
        result_->setText(events.lineText);
    if (events.readAheadNow) {
        const QSignalBlocker quiet(readAhead_);
        readAhead_->setValue(*events.readAheadNow);
        choices_.readAhead = *events.readAheadNow;
        SaveSightChoices(env_.readingSettings, choices_);
    }
    if (events.passageDone) {
        ended(events.summary);
        return;
    }
    if (events.newLine)
        showLine();
    showState();
}

// The line the run took: its own staff and key, the names faded by mastery.
void SightReadingWindow::showLine()
{
    const SightRunLine *line = run_.line();
    if (!line)
        return;
    if (score_ && line->scoreLine >= 0 && line->scoreLine < int(scoreLines().size()))
        staff_->prepare(scoreStaff(scoreLines()[std::size_t(line->scoreLine)]));
    staff_->setMessage(QString());
    HistoryFigures *figures = env_.history ? env_.history->figures() : nullptr;
    staff_->setNameStrengths(reading_.fadeNames && figures ? NameStrengths(figures->mastery())
                                                           : std::map<WrittenNote, double>{});
    staff_->showLine(line->line, line->where, reading_.names);
    if (run_.session()->mode() == SightMode::Follow)
        follow_->start();
    else
        follow_->stop();
}

void SightReadingWindow::followTick()
{
    if (!run_.session() || run_.session()->mode() != SightMode::Follow)
        return;
    const SightRun::Events events = run_.tick();
    if (const std::optional<int> beat = run_.silentCountIn()) // shown since it is not heard
        result_->setText(QStringLiteral("预备：%1（没有声音输出，节拍器不响）").arg(*beat));
    apply(events);
}

void SightReadingWindow::showState()
{
    const SightSession *session = run_.session();
    if (!session)
        return;
    staff_->setLineState(run_.cursorEvent(), run_.wrongEvents(), run_.hiddenEvents(hidePlayed_->isChecked()));
    std::map<int, ExerciseStaff::TimingMark> marks;
    for (const SightNote &n : session->notes())
        if (n.right && n.offsetMs && n.timing) {
            const int ms = int(std::llabs(*n.offsetMs));
            marks[n.event] = {*n.timing == Timing::OnTime  ? QStringLiteral("准")
                              : *n.timing == Timing::Early ? QStringLiteral("早 %1").arg(ms)
                                                           : QStringLiteral("晚 %1").arg(ms),
                              *n.timing == Timing::OnTime};
        }
    staff_->setTimingMarks(std::move(marks));
}

void SightReadingWindow::keyStruck(int midi, const KeyStrike &strike)
{
    apply(run_.press(midi, strike.atUs, strike.source));
}

// "生成的乐句" first, then the recent scores by their file's name; a score
// whose file has gone is dropped from the list with a word.
void SightReadingWindow::fillRecent()
{
    QStringList recent;
    QStringList gone;
    for (const QString &path : choices_.recentScores)
        (QFileInfo::exists(path) ? recent : gone) << path;
    if (!gone.isEmpty()) {
        choices_.recentScores = recent;
        SaveSightChoices(env_.readingSettings, choices_);
        QStringList names;
        for (const QString &path : gone)
            names << QFileInfo(path).fileName();
        result_->setText(
            QStringLiteral("最近的乐谱“%1”已不在原处，已从列表中去掉。").arg(names.join(QStringLiteral("”“"))));
    }
    const QSignalBlocker quiet(source_);
    source_->clear();
    source_->addItem(QStringLiteral("生成的乐句"));
    for (const QString &path : recent) {
        source_->addItem(QFileInfo(path).fileName(), path);
        source_->setItemData(source_->count() - 1, path, Qt::ToolTipRole);
    }
    source_->setCurrentIndex(score_ ? int(recent.indexOf(scorePath_)) + 1 : 0);
    source_->setToolTip(QStringLiteral("最近打开的乐谱；选“生成的乐句”回到按级别生成的练习"));
}

void SightReadingWindow::openScoreClicked()
{
    if (!env_.openChooser || opening_)
        return;
    const QString folder = scorePath_.isEmpty() ? QString() : QFileInfo(scorePath_).absolutePath();
    env_.openChooser->chooseFile(this, QStringLiteral("打开乐谱"), folder, kScoreFilter,
                                 [this, guard = QPointer<SightReadingWindow>(this)](const QString &path) {
                                     if (guard)
                                         openScore(path);
                                 });
}

void SightReadingWindow::openScore(const QString &path)
{
    if (opening_)
        return;
    opening_ = true;
    openScore_->setEnabled(false);
    source_->setEnabled(false);
    result_->setText(QStringLiteral("正在打开“%1”…").arg(QFileInfo(path).fileName()));
    auto *watcher = new QFutureWatcher<ScoreLoad>(this);
    connect(watcher, &QFutureWatcher<ScoreLoad>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        scoreLoaded(path, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&reader_, [path] { return LoadScoreFile(path); }));
}

void SightReadingWindow::scoreLoaded(const QString &path, const ScoreLoad &load)
{
    opening_ = false;
    openScore_->setEnabled(true);
    source_->setEnabled(true);
    if (!load.score) {
        result_->setText(load.error);
        env_.dialogs.error(this, QStringLiteral("打开乐谱"), load.error);
        fillRecent(); // the list stays as it was, less a file that has gone
        return;
    }
    if (run_.running())
        stopClicked();
    scoreLines_.reset();
    score_ = *load.score;
    scorePath_ = QFileInfo(path).absoluteFilePath();
    choices_.recentScores = WithRecentScore(choices_.recentScores, scorePath_);
    SaveSightChoices(env_.readingSettings, choices_);
    fillRecent();
    fillScoreControls();
    passageChanged();
    const ScorePart &first = score_->parts.front();
    result_->setText(QStringLiteral("已打开《%1》：%2 个声部，%3 小节。乐谱中的反复记号不反复，从头到尾弹一遍。")
                         .arg(score_->title)
                         .arg(score_->parts.size())
                         .arg(first.measures.size()));
}

void SightReadingWindow::closeScore()
{
    if (!score_)
        return;
    if (run_.running())
        stopClicked();
    scoreLines_.reset();
    score_.reset();
    scorePath_.clear();
    fillRecent();
    fillScoreControls();
    staff_->prepare(exerciseRun());
    staff_->setMessage(QStringLiteral("选好级别，准备好了就按“开始”\n光标停在下一个音上，按对了才往后走"));
}

void SightReadingWindow::fillScoreControls()
{
    filling_ = true;
    const bool open = score_.has_value();
    level_->setEnabled(!open);
    for (QWidget *w : std::initializer_list<QWidget *>{part_, fromBar_, toBar_, loop_, tempoPercent_})
        w->setEnabled(open);
    part_->clear();
    if (!open) {
        scoreTitle_->setText(QString());
        setWindowTitle(QStringLiteral("视奏练习"));
        fromBar_->setRange(0, 0);
        toBar_->setRange(0, 0);
        filling_ = false;
        return;
    }
    const Score &s = *score_;
    scoreTitle_->setText(scoreTitle_->fontMetrics().elidedText(QStringLiteral("《%1》").arg(s.title), Qt::ElideMiddle,
                                                               scoreTitle_->width()));
    scoreTitle_->setToolTip(QStringLiteral("%1\n%2").arg(s.title, scorePath_));
    setWindowTitle(QStringLiteral("视奏练习 — %1").arg(s.title));
    for (int i = 0; i < int(s.parts.size()); ++i) {
        const ScorePart &p = s.parts[std::size_t(i)];
        if (p.staves >= 2) {
            for (ScoreHands h : {ScoreHands::Both, ScoreHands::Right, ScoreHands::Left})
                part_->addItem(QStringLiteral("%1（%2）").arg(p.name, HandsName(h)), i * 4 + int(h));
        } else {
            part_->addItem(p.name, i * 4 + int(ScoreHands::Both));
        }
    }
    const int bars = int(s.parts.front().measures.size());
    fromBar_->setRange(1, bars);
    toBar_->setRange(1, bars);
    fromBar_->setValue(1);
    toBar_->setValue(bars);
    filling_ = false;
}

// The part, hands or bars chosen: the lines are cut again, and a run going on
// starts over from the first bar chosen.
void SightReadingWindow::passageChanged()
{
    if (filling_ || !score_)
        return;
    part_->setToolTip(part_->currentText());
    const int data = part_->currentData().toInt();
    passage_.part = std::clamp(data / 4, 0, int(score_->parts.size()) - 1);
    passage_.hands = ScoreHands(data % 4);
    const ScorePart &part = score_->parts[std::size_t(passage_.part)];
    const int bars = int(part.measures.size());
    {
        const QSignalBlocker a(fromBar_), b(toBar_);
        fromBar_->setMaximum(bars);
        toBar_->setMaximum(bars);
        if (toBar_->value() < fromBar_->value())
            toBar_->setValue(fromBar_->value());
    }
    passage_.fromBar = fromBar_->value() - 1;
    passage_.toBar = toBar_->value() - 1;
    auto lines = std::make_unique<ScoreSightLines>(*score_, passage_, ScoreLines(part, passage_));
    lines->setLoop(loop_->isChecked());
    lines->setTempo(choices_.settings.tempo, choices_.tempoPercent);
    // A run going on starts over from the first bar chosen.
    if (run_.running())
        run_.setSource(*lines);
    scoreLines_ = std::move(lines);
    if (run_.running()) {
        apply(run_.nextLine());
        return;
    }
    if (!scoreLines().empty())
        staff_->prepare(scoreStaff(scoreLines().front()));
    const ScoreMeasure &from = part.measures[std::size_t(passage_.fromBar)];
    const ScoreMeasure &to = part.measures[std::size_t(passage_.toBar)];
    staff_->setMessage(QStringLiteral("《%1》%2\n第 %3–%4 小节，准备好了就按“开始”")
                           .arg(score_->title, part_->currentText(), from.number, to.number));
}

// How the staff is set up for a line of the score: its staff or the grand
// staff, its key, and room for every note of the passage.
ExerciseSettings SightReadingWindow::scoreStaff(const ScoreLine &line) const
{
    ExerciseSettings s = exerciseRun();
    s.clef = line.clef;
    s.reading.staff = line.grandStaff ? StaffChoice::Grand : StaffChoice::MainWindowClef;
    s.reading.randomKey = false;
    s.reading.key = line.line.key;
    int lowest = StaffNote::of('C', 4).step, highest = lowest;
    bool any = false;
    for (const ScoreLine &l : scoreLines())
        for (const SightEvent &e : l.line.events)
            for (const StaffNote &h : e.heads()) {
                lowest = any ? std::min(lowest, h.step) : h.step;
                highest = any ? std::max(highest, h.step) : h.step;
                any = true;
            }
    s.reading.range = RangePreset::Custom;
    s.reading.custom = NoteRange{lowest, highest};
    return s;
}

void SightReadingWindow::dragEnterEvent(QDragEnterEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.front().isLocalFile() && IsScoreName(urls.front().toLocalFile()))
        event->acceptProposedAction();
}

void SightReadingWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return;
    event->acceptProposedAction();
    openScore(urls.front().toLocalFile());
}
