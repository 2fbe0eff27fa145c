#include "exercises/sightreadingwindow.h"

#include "exercises/exercisestaff.h"
#include "exercises/readingsettingsdialog.h"
#include "midiin/midiinmapping.h"
#include "practice/settingsstore.h"
#include "widgets/computerkeyfilter.h"
#include "widgets/fonts.h"
#include "widgets/pianokeyboard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>

namespace
{

const QString kReadAheadKey = QStringLiteral("sight/readAhead");
const QString kReadAheadRunKey = QStringLiteral("sight/readAheadRun");
const QString kHidePlayedKey = QStringLiteral("sight/hidePlayed");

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

    // The row under the staff: the level and the reading-ahead options on the
    // left, the line's figures in the middle, the buttons on the right.
    constexpr int kRow = 246;
    caption(QStringLiteral("级别"), this, QRect(8, kRow + 6, 34, 20));
    level_ = new QComboBox(this);
    level_->setObjectName(QStringLiteral("cbSightLevel"));
    level_->setGeometry(44, kRow + 2, 76, 28);
    for (const char *name : kLevelNames)
        level_->addItem(QString::fromUtf8(name));
    level_->setAccessibleName(QStringLiteral("级别"));
    caption(QStringLiteral("提前遮住"), this, QRect(132, kRow + 6, 60, 20));
    readAhead_ = new QSpinBox(this);
    readAhead_->setObjectName(QStringLiteral("sbReadAhead"));
    readAhead_->setGeometry(192, kRow + 2, 48, 28);
    readAhead_->setRange(0, kMostReadAhead);
    readAhead_->setSuffix(QStringLiteral(" 个"));
    readAhead_->setAccessibleName(QStringLiteral("提前遮住"));
    readAheadRun_ = new QCheckBox(QStringLiteral("提前读谱"), this);
    readAheadRun_->setObjectName(QStringLiteral("cbReadAheadRun"));
    readAheadRun_->setGeometry(250, kRow + 4, 86, 24);
    hidePlayed_ = new QCheckBox(QStringLiteral("遮住已弹的音"), this);
    hidePlayed_->setObjectName(QStringLiteral("cbHidePlayed"));
    hidePlayed_->setGeometry(250, kRow + 26, 110, 20);
    hidePlayed_->setFont(TahomaFont(11));

    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("lbSightResult"));
    result_->setGeometry(370, kRow, 230, 46);
    result_->setWordWrap(true);
    result_->setFont(TahomaFont(11));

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
    lbMidi_->setGeometry(settingsButton_->x(), kRow + 34, kWidth - 8 - settingsButton_->x(), 14);
    lbMidi_->setFont(TahomaFont(10));
    setMidiIndicator(MidiIndicatorText({}));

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

    reading_ = LoadReadingSettings(env_.readingSettings);
    nextClef_ = settings_.clef;
    staff_->prepare(run());
    staff_->setMessage(QStringLiteral("选好级别，准备好了就按“开始”\n光标停在下一个音上，按对了才往后走"));
    env_.keys.pushTarget(*this);
}

SightReadingWindow::~SightReadingWindow()
{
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
    start_->setText(QStringLiteral("换一行"));
    newLine();
}

void SightReadingWindow::newLine()
{
    const Question where = context();
    NoteRange range = where.grandStaff ? RangeOnGrandStaff(reading_) : RangeOnStaff(reading_, where.clef).range;
    const SightLine line = GenerateSightLine(sight_, range, where.key, env_.random);
    session_ = std::make_unique<SightSession>(line, SightMode::Wait, sight_.tempo, readAhead_->value());
    wrongEvents_.clear();
    staff_->setMessage(QString());
    staff_->showLine(line, where, reading_.names);
    showState();
}

void SightReadingWindow::showState()
{
    if (!session_)
        return;
    std::set<int> hidden;
    for (int i = 0; i < int(session_->notes().size()); ++i)
        if (session_->hidden(i, hidePlayed_->isChecked()))
            hidden.insert(session_->notes()[std::size_t(i)].event);
    std::optional<int> cursor;
    if (!session_->finished())
        cursor = session_->notes()[std::size_t(session_->cursor())].event;
    staff_->setLineState(cursor, wrongEvents_, hidden);
}

void SightReadingWindow::keyStruck(int midi, const KeyStrike &)
{
    if (!session_ || session_->finished())
        return;
    const int event = session_->notes()[std::size_t(session_->cursor())].event;
    if (session_->press(midi) == SightSession::Outcome::Wrong)
        wrongEvents_.insert(event);
    showState();
    if (session_->finished())
        lineDone();
}

// The line's figures stay in view while the next line takes its place.
void SightReadingWindow::lineDone()
{
    ++linesPlayed_;
    const SightFigures f = session_->figures();
    QString text = QStringLiteral("上一行：%1/%2 个音一次弹对（%3%），错键 %4 次")
                       .arg(f.right)
                       .arg(f.notes)
                       .arg(qRound(f.accuracy() * 100))
                       .arg(f.wrongKeys);
    const int span = readAhead_->value();
    if (span > 0)
        text += QStringLiteral("\n提前读谱 %1 个音，约 %2 秒").arg(span).arg(session_->readAheadSeconds(), 0, 'f', 1);
    if (readAheadRun_->isChecked()) {
        const int next = NextReadAhead(span, f.accuracy());
        if (next != span) {
            readAhead_->setValue(next);
            text += next > span ? QStringLiteral("，下一行多遮一个") : QStringLiteral("，下一行少遮一个");
        }
    }
    result_->setText(text);
    if (reading_.staff == StaffChoice::Alternating)
        nextClef_ = nextClef_ == Clef::Treble ? Clef::Bass : Clef::Treble;
    newLine();
}
