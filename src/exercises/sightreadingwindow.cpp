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

const QString kReadAheadKey = QStringLiteral("sight/readAhead");
const QString kReadAheadRunKey = QStringLiteral("sight/readAheadRun");
const QString kHidePlayedKey = QStringLiteral("sight/hidePlayed");
const QString kModeKey = QStringLiteral("sight/mode");
const QString kRecentScoresKey = QStringLiteral("scores/recent");
const QString kTempoPercentKey = QStringLiteral("scores/tempoPercent");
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
    : QDialog(parent), env_(env), settings_(settings), router_(&env.keys)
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
    SettingsStore &store = env_.readingSettings;
    bool ok = false;
    level_->setCurrentIndex(int(LoadSightLevel(store)));
    sight_ = LoadSightSettings(store);
    const int ahead = store.value(kReadAheadKey).toInt(&ok);
    readAhead_->setValue(ok ? ahead : 0);
    readAheadRun_->setChecked(store.value(kReadAheadRunKey) == QLatin1String("1"));
    hidePlayed_->setChecked(store.value(kHidePlayedKey) == QLatin1String("1"));
    mode_->setCurrentIndex(store.value(kModeKey) == QLatin1String("follow") ? 1 : 0);
    // Another way to play starts the line again in it.
    connect(mode_, &QComboBox::currentIndexChanged, this, [this] {
        settingsChanged();
        if (session_)
            newLine();
    });
    // A level chosen sets all of its settings; "练习设置" changes them one by one.
    connect(level_, &QComboBox::currentIndexChanged, this, [this](int level) {
        sight_ = SightLevelSettings(SightLevel(level));
        settingsChanged();
    });
    connect(readAhead_, &QSpinBox::valueChanged, this, &SightReadingWindow::settingsChanged);
    connect(readAheadRun_, &QCheckBox::toggled, this, &SightReadingWindow::settingsChanged);
    connect(hidePlayed_, &QCheckBox::toggled, this, [this] {
        settingsChanged();
        showState();
    });

    const int percent = store.value(kTempoPercentKey).toInt(&ok);
    tempoPercent_->setValue(ok ? percent : 100);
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
    connect(tempoPercent_, &QSpinBox::valueChanged, this,
            [this](int value) { env_.readingSettings.setValue(kTempoPercentKey, QString::number(value)); });

    reading_ = LoadReadingSettings(env_.readingSettings);
    nextClef_ = settings_.clef;
    staff_->prepare(run());
    staff_->setMessage(QStringLiteral("选好级别，准备好了就按“开始”\n光标停在下一个音上，按对了才往后走"));
    env_.keys.pushTarget(*this);
}

SightReadingWindow::~SightReadingWindow()
{
    endRun();
    if (router_)
        router_->removeTarget(*this);
    delete keyFilter_;
}

void SightReadingWindow::showEvent(QShowEvent *event)
{
    if (router_)
        router_->pushTarget(*this);
    QDialog::showEvent(event);
}

void SightReadingWindow::hideEvent(QHideEvent *event)
{
    // Closed in the middle of a line: the clicks stop with the window.
    follow_->stop();
    if (env_.metronome && session_ && session_->mode() == SightMode::Follow)
        env_.metronome->stop();
    if (router_)
        router_->removeTarget(*this);
    QDialog::hideEvent(event);
}

void SightReadingWindow::setMidiIndicator(const QString &text)
{
    lbMidi_->setText(text);
}

int SightReadingWindow::readAhead() const
{
    return readAhead_->value();
}

void SightReadingWindow::settingsChanged()
{
    SettingsStore &store = env_.readingSettings;
    SaveSightSettings(store, SightLevel(level_->currentIndex()), sight_);
    store.setValue(kReadAheadKey, QString::number(readAhead_->value()));
    store.setValue(kReadAheadRunKey, readAheadRun_->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    store.setValue(kHidePlayedKey, hidePlayed_->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    store.setValue(kModeKey, mode() == SightMode::Follow ? QStringLiteral("follow") : QStringLiteral("wait"));
}

SightMode SightReadingWindow::mode() const
{
    return mode_->currentIndex() == 1 ? SightMode::Follow : SightMode::Wait;
}

ExerciseSettings SightReadingWindow::run() const
{
    ExerciseSettings s = settings_;
    s.reading = reading_;
    s.chords = false; // one note at a time in this mode
    return s;
}

Question SightReadingWindow::context() const
{
    Question q;
    if (score_ && scoreLine_) {
        q.grandStaff = scoreLine_->grandStaff;
        q.clef = scoreLine_->clef;
        q.key = scoreLine_->line.key;
        return q;
    }
    q.grandStaff = reading_.staff == StaffChoice::Grand;
    q.clef = nextClef_;
    q.key = reading_.randomKey ? KeySignature() : reading_.key;
    return q;
}

void SightReadingWindow::readingSettingsClicked()
{
    auto *dialog = new ReadingSettingsDialog(run(), this, &sight_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        reading_ = dialog->chosen();
        SaveReadingSettings(env_.readingSettings, reading_);
        sight_ = dialog->chosenSight();
        settingsChanged();
        nextClef_ = settings_.clef;
        staff_->prepare(run());
        if (session_)
            newLine();
    });
    dialog->open();
}

void SightReadingWindow::startClicked()
{
    if (score_ && scoreLines_.empty())
        return;
    start_->setText(QStringLiteral("换一行"));
    stop_->setEnabled(true);
    if (!historySession_) {
        nextScoreLine_ = 0; // a new run of a score starts at its first bar chosen
        if (env_.history) {
            historySession_ = env_.history->beginSession(HistoryMode::SightReading, run());
        }
    }
    newLine();
}

// The bars chosen are played through (and "循环" is off): the run's summary.
void SightReadingWindow::pieceDone()
{
    const QString summary = QStringLiteral("选定的小节弹完了。") + summaryText();
    endRun();
    start_->setText(QStringLiteral("开始"));
    stop_->setEnabled(false);
    result_->setText(summary);
    nextScoreLine_ = 0;
    if (!scoreLines_.empty())
        staff_->prepare(scoreRun(scoreLines_.front()));
    staff_->setMessage(summary);
}

void SightReadingWindow::stopClicked()
{
    const QString summary = summaryText();
    endRun();
    start_->setText(QStringLiteral("开始"));
    stop_->setEnabled(false);
    result_->setText(summary);
    if (score_ && !scoreLines_.empty())
        staff_->prepare(scoreRun(scoreLines_.front()));
    else
        staff_->prepare(run());
    staff_->setMessage(summary);
}

// What was played of the line on the staff is kept; the clicks stop; the
// history's session ends.
void SightReadingWindow::endRun()
{
    follow_->stop();
    if (session_ && session_->mode() == SightMode::Follow && env_.metronome)
        env_.metronome->stop();
    if (session_)
        recordLine();
    session_.reset();
    if (historySession_ && env_.history)
        env_.history->finishSession(*historySession_);
    historySession_.reset();
    run_ = SightRunSummary();
}

void SightReadingWindow::newLine()
{
    follow_->stop();
    if (session_)
        recordLine(); // a line left unfinished: what was played of it counts
    SightLine line;
    int tempo = sight_.tempo;
    if (score_) {
        // In 等待模式 a line with nothing to play (the other hand's bars)
        // would wait for ever: it is passed over. 跟拍模式 counts its rests.
        const auto nothingToPlay = [this](const ScoreLine &l) {
            return mode() == SightMode::Wait && l.line.struckEvents().empty();
        };
        std::optional<int> next;
        for (int tried = 0; tried < int(scoreLines_.size()) && !next; ++tried) {
            if (nextScoreLine_ >= int(scoreLines_.size())) {
                if (!loop_->isChecked())
                    break;
                nextScoreLine_ = 0;
            }
            const int i = nextScoreLine_++;
            if (!nothingToPlay(scoreLines_[std::size_t(i)]))
                next = i;
        }
        if (!next) {
            pieceDone();
            return;
        }
        scoreLine_ = scoreLines_[std::size_t(*next)];
        staff_->prepare(scoreRun(*scoreLine_)); // the line's own staff and key
        line = scoreLine_->line;
        tempo = scoreTempo(*scoreLine_);
    }
    const Question where = context();
    if (!score_) {
        NoteRange range = where.grandStaff ? RangeOnGrandStaff(reading_) : RangeOnStaff(reading_, where.clef).range;
        line = GenerateSightLine(sight_, range, where.key, env_.random);
    }
    session_ = std::make_unique<SightSession>(line, mode(), tempo, readAhead_->value());
    recordedNotes_ = 0;
    sources_.clear();
    wrongEvents_.clear();
    staff_->setMessage(QString());
    HistoryFigures *figures = env_.history ? env_.history->figures() : nullptr;
    staff_->setNameStrengths(reading_.fadeNames && figures ? NameStrengths(figures->mastery())
                                                           : std::map<WrittenNote, double>{});
    staff_->showLine(line, where, reading_.names);
    firstClickUs_.reset();
    clicksHeard_ = false;
    lineShownUs_ = env_.clock.nowUs();
    if (session_->mode() == SightMode::Follow) {
        // One bar counted in, then the line's beats.
        const TimeSignature time = line.time;
        const ClickPlan plan{double(session_->beatMs()), time.countedBeats() + line.ticks() / time.beatTicks(),
                             time.countedBeats(), kLeadMs};
        clicksHeard_ = env_.metronome && env_.metronome->start(plan);
        if (!clicksHeard_) // no sound output: the beat is kept, not heard
            firstClickUs_ = lineShownUs_ + std::int64_t(kLeadMs) * 1000;
        follow_->start();
    }
    showState();
}

std::optional<std::int64_t> SightReadingWindow::lineStartUs() const
{
    if (!session_ || !firstClickUs_)
        return std::nullopt;
    return *firstClickUs_ + session_->countInMs() * 1000;
}

std::optional<std::int64_t> SightReadingWindow::lineNowMs() const
{
    const std::optional<std::int64_t> start = lineStartUs();
    if (!start)
        return std::nullopt;
    const std::int64_t us = env_.clock.nowUs() - *start;
    return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

void SightReadingWindow::followTick()
{
    if (!session_ || session_->mode() != SightMode::Follow)
        return;
    if (!firstClickUs_ && env_.metronome)
        firstClickUs_ = env_.metronome->firstClickHeardUs();
    const std::optional<std::int64_t> now = lineNowMs();
    if (!now)
        return;
    if (!clicksHeard_ && *now < 0) // the bar counted in, shown since it is not heard
        result_->setText(QStringLiteral("预备：%1（没有声音输出，节拍器不响）")
                             .arg((*now + session_->countInMs()) / std::max<std::int64_t>(1, session_->beatMs()) + 1));
    // A key that arrived in time may still wait behind work the window was
    // busy with; a note counts as missed only once that much more has passed.
    session_->advanceTo(*now - kLateKeyGraceMs);
    showState();
    // The line ends with its last beat, after its last note was decided.
    if (session_->finished() && *now >= session_->lineMs())
        lineDone();
}

void SightReadingWindow::showState()
{
    if (!session_)
        return;
    std::set<int> hidden;
    const auto &notes = session_->notes();
    for (int i = 0; i < int(notes.size()); ++i) {
        if (session_->hidden(i, hidePlayed_->isChecked()))
            hidden.insert(notes[std::size_t(i)].event);
        if (notes[std::size_t(i)].missed || (notes[std::size_t(i)].decided() && !notes[std::size_t(i)].right))
            wrongEvents_.insert(notes[std::size_t(i)].event);
    }
    std::optional<int> cursor;
    if (session_->mode() == SightMode::Follow) {
        // The cursor keeps the beat: on the note due now, the first during
        // the count-in, none once the line's last note is past.
        const std::optional<std::int64_t> now = lineNowMs();
        int at = 0;
        for (int i = 0; i < int(notes.size()); ++i)
            if (now && notes[std::size_t(i)].dueMs <= *now)
                at = i;
        if (!session_->finished())
            cursor = notes[std::size_t(at)].event;
    } else if (!session_->finished()) {
        cursor = notes[std::size_t(session_->cursor())].event;
    }
    staff_->setLineState(cursor, wrongEvents_, hidden);
    std::map<int, ExerciseStaff::TimingMark> marks;
    for (const SightNote &n : notes)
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
    if (!session_ || session_->finished())
        return;
    if (session_->mode() == SightMode::Follow) {
        const std::optional<std::int64_t> start = lineStartUs();
        if (!start)
            return; // the count-in has not begun yet
        const std::int64_t at = strike.atUs > 0 ? strike.atUs : env_.clock.nowUs();
        const std::int64_t us = at - *start;
        const std::int64_t atMs = us >= 0 ? (us + 500) / 1000 : -((-us + 500) / 1000);
        session_->advanceTo(atMs);
        const int note = session_->cursor();
        if (session_->press(midi, atMs) != SightSession::Outcome::Ignored)
            sources_[note] = strike.source;
        showState();
        return; // the line ends on its last beat (followTick)
    }
    const int note = session_->cursor();
    const int event = session_->notes()[std::size_t(note)].event;
    sources_[note] = strike.source;
    if (session_->press(midi, (env_.clock.nowUs() - lineShownUs_) / 1000) == SightSession::Outcome::Wrong)
        wrongEvents_.insert(event);
    showState();
    if (session_->finished())
        lineDone();
}

// Every note of the line decided so far goes to the learning history, once.
void SightReadingWindow::recordLine()
{
    if (!session_ || !env_.history || !historySession_)
        return;
    const Question where = context();
    const auto &notes = session_->notes();
    for (int i = recordedNotes_; i < int(notes.size()); ++i) {
        const SightNote &n = notes[std::size_t(i)];
        if (!n.decided() || (session_->mode() == SightMode::Wait && !n.playedMidi))
            break;
        const SightEvent &e = session_->line().events[std::size_t(n.event)];
        AnswerRecord a;
        QuestionResult &r = a.result;
        for (int k : n.events)
            for (const StaffNote &h : session_->line().events[std::size_t(k)].heads())
                r.question.notes.push_back(h);
        std::sort(r.question.notes.begin(), r.question.notes.end(),
                  [](const StaffNote &x, const StaffNote &y) { return x.midi() < y.midi(); });
        r.question.clef = where.clef;
        r.question.grandStaff = where.grandStaff;
        r.question.key = session_->line().key;
        // Its time: from the note before it until its key came.
        const std::int64_t since =
            i == 0 ? (session_->mode() == SightMode::Follow ? -session_->beatMs() : 0)
                   : (session_->mode() == SightMode::Follow ? notes[std::size_t(i - 1)].dueMs
                                                            : notes[std::size_t(i - 1)].answeredAtMs);
        r.responseMs = std::max<std::int64_t>(0, (n.missed ? n.deadlineMs : n.answeredAtMs) - since);
        for (int wrong : n.wrongMidis)
            r.struck.push_back({wrong, r.responseMs});
        for (int key : n.playedKeys)
            r.struck.push_back({key, r.responseMs});
        if (n.playedKeys.empty() && n.playedMidi)
            r.struck.push_back({*n.playedMidi, r.responseMs});
        r.right = session_->readRight(i);
        r.timedOut = n.missed;
        a.clef = r.question.staffOf(*e.note);
        const auto source = sources_.find(i);
        a.source = source != sources_.end() ? source->second : AnswerSource::Mouse;
        SightAnswer sight;
        sight.tempo = session_->tempo();
        sight.readAhead = session_->readAhead();
        sight.followed = session_->mode() == SightMode::Follow;
        if (n.offsetMs)
            sight.offsetMs = int(std::clamp<std::int64_t>(*n.offsetMs, -60000, 60000));
        sight.onTime = n.right && n.timing == Timing::OnTime;
        if (score_ && scoreLine_) {
            sight.piece = score_->title;
            const auto &bars = session_->line().barLines;
            const int within = int(std::count_if(bars.begin(), bars.end(), [&](int b) { return b <= e.start; }));
            const auto &measures = score_->parts[std::size_t(passage_.part)].measures;
            sight.bar = measures[std::size_t(std::min(scoreLine_->firstBar + within, int(measures.size()) - 1))].number;
        }
        a.sight = sight;
        env_.history->recordAnswer(*historySession_, a);
        recordedNotes_ = i + 1;
    }
}

QString SightReadingWindow::lineText() const
{
    const SightFigures f = session_->figures();
    QString text;
    if (session_->mode() == SightMode::Follow) {
        int early = 0, late = 0, missed = 0;
        for (const SightNote &n : session_->notes()) {
            missed += n.missed ? 1 : 0;
            early += n.right && n.timing == Timing::Early ? 1 : 0;
            late += n.right && n.timing == Timing::Late ? 1 : 0;
        }
        text = QStringLiteral("上一行：%1/%2 个音弹对（%3%），其中准 %4 个、早 %5 个、晚 %6 个；漏弹 %7 个")
                   .arg(f.right)
                   .arg(f.notes)
                   .arg(qRound(f.accuracy() * 100))
                   .arg(f.onTime)
                   .arg(early)
                   .arg(late)
                   .arg(missed);
        text += QStringLiteral("\n速度 每分钟 %1 拍，每分钟弹对 %2 个音")
                    .arg(session_->tempo())
                    .arg(qRound(session_->notesPerMinute()));
    } else {
        text = QStringLiteral("上一行：%1/%2 个音一次弹对（%3%），错键 %4 次")
                   .arg(f.right)
                   .arg(f.notes)
                   .arg(qRound(f.accuracy() * 100))
                   .arg(f.wrongKeys);
    }
    const int span = session_->readAhead();
    if (span > 0)
        text += QStringLiteral("\n提前读谱 %1 个音，约 %2 秒（职业演奏者约 4 个音、1 秒，业余约 2 个音）")
                    .arg(span)
                    .arg(session_->readAheadSeconds(), 0, 'f', 1);
    return text;
}

QString SightReadingWindow::summaryText() const
{
    SightRunSummary all = run_;
    if (session_ && (session_->finished() || session_->cursor() > 0))
        all.add(*session_);
    if (all.notes() == 0)
        return QStringLiteral("这次还没有弹完一个音。");
    QString text = QStringLiteral("本次共 %1 行、%2 个音，弹对 %3 个（%4%）")
                       .arg(all.lines())
                       .arg(all.notes())
                       .arg(all.right())
                       .arg(qRound(100.0 * all.right() / all.notes()));
    if (mode() == SightMode::Follow)
        text += QStringLiteral("，准 %1 个").arg(all.onTime());
    const auto list = [](const std::vector<SightRunSummary::Count> &counts) {
        QStringList parts;
        for (const auto &c : counts)
            parts << QStringLiteral("%1（错 %2/%3）").arg(c.what).arg(c.missed).arg(c.played);
        return parts.join(QStringLiteral("、"));
    };
    if (all.furthestReadAhead() > 0)
        text += QStringLiteral("，提前读谱最远 %1 个音（约 %2 秒）")
                    .arg(all.furthestReadAhead())
                    .arg(all.furthestReadAheadSeconds(), 0, 'f', 1);
    const auto notes = all.mostMissedNotes(3);
    const auto places = all.mostMissedPlaces(3);
    if (notes.empty())
        return text + QStringLiteral("\n没有错过的音，很好！");
    text += QStringLiteral("\n最常错的音：") + list(notes);
    text += QStringLiteral("\n最常错的位置：") + list(places);
    return text;
}

// The line's figures stay in view while the next line takes its place.
void SightReadingWindow::lineDone()
{
    ++linesPlayed_;
    follow_->stop();
    recordLine();
    run_.add(*session_);
    QString text = lineText();
    const int span = session_->readAhead();
    if (readAheadRun_->isChecked()) {
        const int next = NextReadAhead(span, session_->figures().accuracy());
        if (next != span) {
            readAhead_->setValue(next);
            text += next > span ? QStringLiteral("，下一行多遮一个") : QStringLiteral("，下一行少遮一个");
        }
    }
    result_->setText(text);
    if (reading_.staff == StaffChoice::Alternating)
        nextClef_ = nextClef_ == Clef::Treble ? Clef::Bass : Clef::Treble;
    session_.reset(); // recorded already
    newLine();
}

QStringList SightReadingWindow::recentScores() const
{
    return env_.readingSettings.value(kRecentScoresKey).split(u'\n', Qt::SkipEmptyParts);
}

void SightReadingWindow::rememberScore(const QString &path)
{
    QStringList recent = recentScores();
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kMostRecentScores)
        recent.removeLast();
    env_.readingSettings.setValue(kRecentScoresKey, recent.join(u'\n'));
    fillRecent();
}

// "生成的乐句" first, then the recent scores by their file's name; a score
// whose file has gone is dropped from the list with a word.
void SightReadingWindow::fillRecent()
{
    QStringList recent;
    QStringList gone;
    for (const QString &path : recentScores())
        (QFileInfo::exists(path) ? recent : gone) << path;
    if (!gone.isEmpty()) {
        env_.readingSettings.setValue(kRecentScoresKey, recent.join(u'\n'));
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
    if (session_ || historySession_)
        stopClicked();
    score_ = *load.score;
    scorePath_ = QFileInfo(path).absoluteFilePath();
    rememberScore(scorePath_);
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
    if (session_ || historySession_)
        stopClicked();
    score_.reset();
    scorePath_.clear();
    scoreLines_.clear();
    scoreLine_.reset();
    fillRecent();
    fillScoreControls();
    staff_->prepare(run());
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
    scoreLines_ = ScoreLines(part, passage_);
    nextScoreLine_ = 0;
    const bool running = session_ != nullptr;
    if (running) {
        newLine();
        return;
    }
    if (!scoreLines_.empty())
        staff_->prepare(scoreRun(scoreLines_.front()));
    const ScoreMeasure &from = part.measures[std::size_t(passage_.fromBar)];
    const ScoreMeasure &to = part.measures[std::size_t(passage_.toBar)];
    staff_->setMessage(QStringLiteral("《%1》%2\n第 %3–%4 小节，准备好了就按“开始”")
                           .arg(score_->title, part_->currentText(), from.number, to.number));
}

// How the staff is set up for a line of the score: its staff or the grand
// staff, its key, and room for every note of the passage.
ExerciseSettings SightReadingWindow::scoreRun(const ScoreLine &line) const
{
    ExerciseSettings s = run();
    s.clef = line.clef;
    s.reading.staff = line.grandStaff ? StaffChoice::Grand : StaffChoice::MainWindowClef;
    s.reading.randomKey = false;
    s.reading.key = line.line.key;
    int lowest = StaffNote::of('C', 4).step, highest = lowest;
    bool any = false;
    for (const ScoreLine &l : scoreLines_)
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

int SightReadingWindow::scoreTempo(const ScoreLine &line) const
{
    return ScoreTempo(*score_, line.line.time, sight_.tempo, tempoPercent_->value());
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
