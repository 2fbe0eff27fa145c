// SPDX-License-Identifier: GPL-3.0-or-later
#include "exercises/sightscores.h"

#include "platform/filechooser.h"
#include "platform/platform.h"
#include "practice/settingsstore.h"
#include "scores/quoted.h"
#include "widgets/fonts.h"
#include "widgets/placed.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace
{

// Puts a learner's score file behind one row of controls and turns the part, hands and bars chosen
// there into lines to play. A path goes from open() to OpenScore() on the reader's thread, then
// back to loaded(), which installs the score and has choosePassage() cut its lines; passageCut()
// hands them to lines_. Short parts are cut at once, long ones on a second pool, with cutNumber_
// telling a current result from a stale one. Replacing or dropping the score has a fixed order:
// aboutToChange(), finishCutting(), the new state, then changed().
const QString kScoreFilter = QStringLiteral("MusicXML 乐谱 (*.musicxml *.xml *.mxl)");

} // namespace

bool SightScores::IsScoreName(const QString &path)
{
    // Only what follows the last dot counts, in either case: "A.MXL" passes, "a.xml.zip" does not.
    // The file itself is not looked at.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"musicxml" || suffix == u"xml" || suffix == u"mxl";
}

// Lays the row out at fixed offsets from y, and sets the first values before connecting anything,
// so that building the row neither saves choices nor cuts lines.
SightScores::SightScores(QWidget *window, int y, const ExerciseEnvironment &env, SightChoices &choices)
    : QObject(window), window_(window), env_(env), choices_(choices)
{
    const int width = window->width();
    open_ = Placed(new QPushButton(QStringLiteral("打开乐谱…"), window), "btnOpenScore", QRect(8, y, 92, 30));
    open_->setAutoDefault(false);
    open_->setToolTip(QStringLiteral("打开 MusicXML 乐谱（.musicxml、.xml、.mxl），也可以把文件拖到这个窗口上"));
    open_->setVisible(env_.openChooser != nullptr);
    connect(open_, &QPushButton::clicked, this, &SightScores::chooseFile);
    recent_ = Placed(new QComboBox(window), "cbScoreSource", QRect(104, y + 1, 150, 28), QStringLiteral("乐谱"));
    title_ = Placed(new QLabel(window), "lbScoreTitle", QRect(260, y + 4, 188, 22));
    part_ = Placed(new QComboBox(window), "cbScorePart", QRect(452, y + 1, 140, 28), QStringLiteral("声部"));
    Caption(QStringLiteral("小节"), window, QRect(598, y + 5, 30, 20));
    fromBar_ = Placed(new QSpinBox(window), "sbFromBar", QRect(628, y + 1, 56, 28), QStringLiteral("从第几小节"));
    Caption(QStringLiteral("–"), window, QRect(686, y + 5, 10, 20));
    toBar_ = Placed(new QSpinBox(window), "sbToBar", QRect(696, y + 1, 56, 28), QStringLiteral("到第几小节"));
    loop_ = Placed(new QCheckBox(QStringLiteral("循环"), window), "cbLoop", QRect(758, y + 3, 54, 24));
    loop_->setToolTip(QStringLiteral("弹完选定的小节后从头再来"));
    tempoPercent_ = Placed(new QSpinBox(window), "sbTempoPercent", QRect(816, y + 1, width - 8 - 816, 28),
                           QStringLiteral("速度百分比"));
    tempoPercent_->setRange(SightChoices::kFewestTempoPercent, SightChoices::kMostTempoPercent);
    tempoPercent_->setSingleStep(5);
    tempoPercent_->setPrefix(QStringLiteral("速度 "));
    tempoPercent_->setSuffix(QStringLiteral(" %"));
    tempoPercent_->setToolTip(QStringLiteral("按乐谱速度的百分之几弹；乐谱没写速度时按“练习设置”的速度"));
    tempoPercent_->setValue(choices_.tempoPercent);
    reader_.setMaxThreadCount(1);

    fillControls();
    // activated comes from the user's pick alone, so the index set by fillRecent() cannot open or
    // close a score. Index 0 is the entry for generated lines and has no path.
    connect(recent_, &QComboBox::activated, this, [this](int index) {
        if (index == 0) {
            close();
            return;
        }
        const QString path = recent_->itemData(index).toString();
        if (path != path_)
            open(path);
    });
    connect(part_, &QComboBox::currentIndexChanged, this, &SightScores::choosePassage);
    connect(fromBar_, &QSpinBox::valueChanged, this, &SightScores::choosePassage);
    connect(toBar_, &QSpinBox::valueChanged, this, &SightScores::choosePassage);
    // With no score open the box just keeps its state; loaded() reads it when the next lines are
    // made.
    connect(loop_, &QCheckBox::toggled, this, [this](bool on) {
        if (lines_)
            lines_->setLoop(on);
    });
    connect(tempoPercent_, &QSpinBox::valueChanged, this, [this](int percent) {
        choices_.tempoPercent = percent;
        SaveSightChoices(env_.readingSettings, choices_);
        if (lines_)
            lines_->setTempo(fallbackTempo_, percent);
    });
}

SightScores::~SightScores()
{
    // A running cut reads score_ through a plain pointer, so it has to end before the members are
    // destroyed.
    reader_.waitForDone();
    cutter_.waitForDone();
}

bool SightScores::looping() const
{
    return loop_->isChecked();
}

void SightScores::showTempoPercent(int percent)
{
    // With the signal blocked, the percentage reaches the box and the lines but not choices_ or
    // the settings store. Only a change made in the box itself is saved.
    const QSignalBlocker quiet(tempoPercent_);
    tempoPercent_->setValue(percent);
    if (lines_)
        lines_->setTempo(fallbackTempo_, percent);
}

const std::vector<ScoreLine> &SightScores::lines() const
{
    // A shared empty list lets a reference be returned with no score open. A reference into lines_
    // holds only until the lines are replaced.
    static const std::vector<ScoreLine> none;
    return lines_ ? lines_->lines() : none;
}

void SightScores::setFallbackTempo(int tempo)
{
    // Kept even with no score open, since loaded() passes it on to the next score's lines.
    fallbackTempo_ = tempo;
    if (lines_)
        lines_->setTempo(fallbackTempo_, tempoPercent_->value());
}

// "生成的乐句" first, then the recent scores by their file's name; a score
// whose file has gone is dropped from the list with a word.
void SightScores::fillRecent()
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
        // The separator closes one quotation and opens the next, so two names read “a.mxl”“b.mxl”
        // inside the outer pair.
        emit said(QStringLiteral("最近的乐谱“%1”已不在原处，已从列表中去掉。").arg(names.join(QStringLiteral("”“"))));
    }
    const QSignalBlocker quiet(recent_);
    recent_->clear();
    recent_->addItem(QStringLiteral("生成的乐句"));
    for (const QString &path : recent) {
        recent_->addItem(QFileInfo(path).fileName(), path);
        recent_->setItemData(recent_->count() - 1, path, Qt::ToolTipRole);
    }
    // Entry 0 is the generated lines, so a score at place 1 of the list sits at index 2.
    recent_->setCurrentIndex(score_ ? int(recent.indexOf(path_)) + 1 : 0);
    recent_->setToolTip(QStringLiteral("最近打开的乐谱；选“生成的乐句”回到按级别生成的练习"));
}

void SightScores::chooseFile()
{
    if (!env_.openChooser || opening_)
        return;
    const QString folder = path_.isEmpty() ? QString() : QFileInfo(path_).absolutePath();
    env_.openChooser->chooseFile(window_, QStringLiteral("打开乐谱"), folder, kScoreFilter,
                                 [guard = QPointer<SightScores>(this)](const QString &path) {
                                     if (guard)
                                         guard->open(path);
                                 });
}

void SightScores::open(const QString &path)
{
    // One reading at a time: a second request is dropped, not queued. loaded() clears the flag
    // whether the reading worked or not.
    if (opening_)
        return;
    opening_ = true;
    open_->setEnabled(false);
    recent_->setEnabled(false);
    emit said(QStringLiteral("正在打开“%1”…").arg(QFileInfo(path).fileName()));
    // The watcher belongs to this row, so loaded() runs on the row's thread. It is connected
    // before it gets its future, so that even a very quick reading is reported.
    auto *watcher = new QFutureWatcher<Opened>(this);
    connect(watcher, &QFutureWatcher<Opened>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        loaded(path, watcher->future().takeResult());
    });
    watcher->setFuture(QtConcurrent::run(&reader_, &SightScores::OpenScore, path));
}

// On the reader's thread: the score, and the lines of the passage the row
// chooses first (the first part, both hands, every bar).
SightScores::Opened SightScores::OpenScore(const QString &path)
{
    Opened o;
    o.load = LoadScoreFile(path);
    // A failed load leaves the passage and lines at their defaults; the error travels back in
    // o.load for loaded() to show.
    if (o.load.score && !o.load.score->parts.empty()) {
        const ScorePart &part = o.load.score->parts.front();
        o.passage.part = 0;
        o.passage.hands = ScoreHands::Both;
        o.passage.fromBar = 0;
        // Bars are counted from 0 and the last is included: 32 bars give 0 to 31.
        o.passage.toBar = int(part.measures.size()) - 1;
        o.lines = ScoreLines(part, o.passage);
    }
    return o;
}

// Must run before score_ is replaced or reset. Waiting ends the job but not a finished signal
// already queued; the raised number makes that late signal drop its result.
void SightScores::finishCutting()
{
    cutter_.waitForDone(); // linear in the part: a few milliseconds (./build.sh bench)
    cutting_ = false;
    ++cutNumber_;
    firstLines_.reset();
}

void SightScores::loaded(const QString &path, Opened opened)
{
    const ScoreLoad &load = opened.load;
    opening_ = false;
    open_->setEnabled(true);
    recent_->setEnabled(true);
    if (!load.score) {
        emit said(load.error);
        env_.dialogs.error(window_, QStringLiteral("打开乐谱"), load.error);
        // This also sets the list back to the score still open, as the user's pick had moved it to
        // the one that failed.
        fillRecent(); // the list stays as it was, less a file that has gone
        return;
    }
    // Sent while the old score and lines still exist, so that listeners can let go of them first.
    emit aboutToChange();
    finishCutting();
    lines_.reset();
    score_ = std::move(*opened.load.score);
    firstLines_.emplace(opened.passage, std::move(opened.lines));
    // The absolute form is what the recent list keeps, so comparing paths there finds the open
    // score.
    path_ = QFileInfo(path).absoluteFilePath();
    choices_.recentScores = WithRecentScore(choices_.recentScores, path_);
    SaveSightChoices(env_.readingSettings, choices_);
    lines_ = std::make_unique<ScoreSightLines>(*score_);
    lines_->setLoop(loop_->isChecked());
    lines_->setTempo(fallbackTempo_, tempoPercent_->value());
    fillRecent();
    fillControls();
    emit changed();
    // fillControls() silenced the controls, so the first passage has to be asked for here; it
    // normally matches firstLines_ and costs no second cut.
    choosePassage();
    emit said(QStringLiteral("已打开《%1》：%2 个声部，%3 小节。乐谱中的反复记号不反复，从头到尾弹一遍。")
                  .arg(Quoted(score_->title))
                  .arg(score_->parts.size())
                  .arg(score_->parts.front().measures.size()));
}

void SightScores::close()
{
    if (!score_)
        return;
    emit aboutToChange();
    finishCutting();
    lines_.reset();
    score_.reset();
    path_.clear();
    fillRecent();
    fillControls();
    emit changed();
}

void SightScores::fillControls()
{
    // Clearing, filling and ranging the controls sends change signals; the flag makes
    // choosePassage() ignore them until the row is complete.
    filling_ = true;
    const bool open = score_.has_value();
    for (QWidget *w : std::initializer_list<QWidget *>{part_, fromBar_, toBar_, loop_, tempoPercent_})
        w->setEnabled(open);
    part_->clear();
    if (!open) {
        title_->setText(QString());
        fromBar_->setRange(0, 0);
        toBar_->setRange(0, 0);
        filling_ = false;
        return;
    }
    const Score &s = *score_;
    title_->setText(title_->fontMetrics().elidedText(QStringLiteral("《%1》").arg(Quoted(s.title, kMostInTooltip)),
                                                     Qt::ElideMiddle, title_->width()));
    title_->setToolTip(QStringLiteral("%1\n%2").arg(Quoted(s.title, kMostInTooltip), path_));
    for (int i = 0; i < int(s.parts.size()); ++i) {
        const ScorePart &p = s.parts[std::size_t(i)];
        if (p.staves >= 2) {
            // Part and hands share one number, part * 4 + hands, which choosePassage() takes apart
            // again: part 2 with hands value 1 is 9, and 9 / 4 = 2, 9 % 4 = 1. This needs every
            // ScoreHands value to stay below 4.
            for (ScoreHands h : {ScoreHands::Both, ScoreHands::Right, ScoreHands::Left})
                part_->addItem(QStringLiteral("%1（%2）").arg(Quoted(p.name), HandsName(h)), i * 4 + int(h));
        } else {
            part_->addItem(Quoted(p.name), i * 4 + int(ScoreHands::Both));
        }
    }
    // The first part's length serves at the start; choosePassage() sets the maximum anew for the
    // part chosen.
    const int bars = int(s.parts.front().measures.size());
    fromBar_->setRange(1, bars);
    toBar_->setRange(1, bars);
    fromBar_->setValue(1);
    toBar_->setValue(bars);
    filling_ = false;
}

// The part, hands or bars chosen: the lines are cut again.
void SightScores::choosePassage()
{
    if (filling_ || !score_ || !lines_)
        return;
    part_->setToolTip(part_->currentText());
    const int data = part_->currentData().toInt();
    passage_.part = std::clamp(data / 4, 0, int(score_->parts.size()) - 1);
    passage_.hands = ScoreHands(data % 4);
    const ScorePart &part = score_->parts[std::size_t(passage_.part)];
    const int bars = int(part.measures.size());
    {
        // Without the blockers, lowering a maximum or moving the end bar would call this method
        // again halfway through.
        const QSignalBlocker a(fromBar_), b(toBar_);
        fromBar_->setMaximum(bars);
        toBar_->setMaximum(bars);
        // The end gives way to the start: from 9 with to 5 becomes 9–9.
        if (toBar_->value() < fromBar_->value())
            toBar_->setValue(fromBar_->value());
    }
    passage_.fromBar = fromBar_->value() - 1;
    passage_.toBar = toBar_->value() - 1;
    // Raised for every choice, also one cut at once, so a slower cut still running for an earlier
    // passage cannot overwrite it. Until passageCut() runs, passage_ is ahead of what lines_
    // holds.
    const int number = ++cutNumber_;
    if (firstLines_) { // cut with the reading
        auto [first, lines] = std::move(*firstLines_);
        firstLines_.reset();
        if (first.part == passage_.part && first.hands == passage_.hands && first.fromBar == passage_.fromBar &&
            first.toBar == passage_.toBar) {
            passageCut(passage_, std::move(lines));
            return;
        }
    }
    // The whole part's length decides, not the passage's, because cutting takes time in proportion
    // to the part.
    if (bars <= kCutAtOnce) {
        cutting_ = false;
        passageCut(passage_, ScoreLines(part, passage_));
        return;
    }
    // The score stays while the cut reads it: it changes only after
    // finishCutting().
    cutting_ = true;
    // A copy, because passage_ may have moved on by the time the job ends.
    const ScorePassage passage = passage_;
    auto *watcher = new QFutureWatcher<std::vector<ScoreLine>>(this);
    connect(watcher, &QFutureWatcher<std::vector<ScoreLine>>::finished, this, [this, watcher, number, passage] {
        watcher->deleteLater();
        if (number != cutNumber_)
            return; // a later passage was chosen meanwhile, or the score went
        cutting_ = false;
        passageCut(passage, watcher->future().takeResult());
    });
    const ScorePart *reading = &part;
    watcher->setFuture(QtConcurrent::run(&cutter_, [reading, passage] { return ScoreLines(*reading, passage); }));
}

// Every cut ends here, on the row's thread. The voices are placed before the signal, so listeners
// find lines and voices of the same passage.
void SightScores::passageCut(const ScorePassage &passage, std::vector<ScoreLine> lines)
{
    lines_->set(passage, std::move(lines));
    placeVoices(passage);
    emit passageChanged();
}

namespace
{

// "part/staff": how a voice is kept with the piece.
QString VoiceName(const AccompanimentVoice &v)
{
    return QStringLiteral("%1/%2").arg(v.part).arg(v.staff);
}

} // namespace

void SightScores::placeVoices(const ScorePassage &passage)
{
    const PlayAlong kept = LoadPlayAlong(env_.readingSettings, path_);
    std::vector<AccompanimentVoice> voices = AccompanimentVoices(*score_, passage);
    // A voice plays unless its name is in the list kept for this file, so a voice not met before
    // starts switched on.
    for (AccompanimentVoice &v : voices)
        v.on = !kept.off.contains(VoiceName(v));
    lines_->setVoices(std::move(voices));
}

// Switches the voice in the lines only and returns its name for the caller to store. placeVoices()
// reads the stored list at the next cut, so a switch that was not stored is lost then. No lines or
// an index out of range gives an empty name.
QString SightScores::setVoiceOn(int voice, bool on)
{
    if (!lines_ || voice < 0 || voice >= int(lines_->voices().size()))
        return QString();
    std::vector<AccompanimentVoice> voices = lines_->voices();
    voices[std::size_t(voice)].on = on;
    const QString name = VoiceName(voices[std::size_t(voice)]);
    lines_->setVoices(std::move(voices));
    return name;
}

QString SightScores::passageText() const
{
    if (!score_)
        return QString();
    // passage_ indexes from 0, while the text shows each bar's own number from the score, which
    // can differ from its place.
    const ScorePart &part = score_->parts[std::size_t(passage_.part)];
    const ScoreMeasure &from = part.measures[std::size_t(passage_.fromBar)];
    const ScoreMeasure &to = part.measures[std::size_t(passage_.toBar)];
    return QStringLiteral("《%1》%2\n第 %3–%4 小节，准备好了就按“开始”")
        .arg(Quoted(score_->title), part_->currentText(), Quoted(from.number), Quoted(to.number));
}

ExerciseSettings SightScores::staffFor(const ScoreLine &line, ExerciseSettings base) const
{
    ExerciseSettings s = ScoreLineStaff(line, base);
    // Room for every head of the passage, so the staff stays put line by line.
    int lowest = StaffNote::of('C', 4).step, highest = lowest;
    // The first head replaces the C4 placeholder; otherwise a passage lying wholly above C4 would
    // still reserve room down to it. With no heads the range stays at C4 alone.
    bool any = false;
    for (const ScoreLine &l : lines())
        for (const SightEvent &e : l.line.events)
            for (const StaffNote &h : e.heads()) {
                lowest = any ? std::min(lowest, h.step) : h.step;
                highest = any ? std::max(highest, h.step) : h.step;
                any = true;
            }
    // Lines spanning steps 28–32 and 30–37 both get 28–37, in place of any custom range from the
    // base settings.
    s.reading.custom = NoteRange{lowest, highest};
    return s;
}
