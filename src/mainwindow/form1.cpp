#include "mainwindow/form1.h"

#include "practice/randomsource.h"
#include "practice/timesource.h"
#include "sound/instrumentlist.h"
#include "sound/notesounder.h"
#include "update/versioncheck.h"

#include "mainwindow/drillcontroller.h"
#include "mainwindow/infoarea.h"
#include "mainwindow/staffpanel.h"
#include "platform/platform.h"
#include "widgets/bevelpanel.h"
#include "widgets/fonts.h"
#include "widgets/keyboard.h"
#include "widgets/listlook.h"
#include "widgets/shape.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

namespace
{

template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

const QColor kModeCaption(200, 100, 200);
const QColor kGrey(128, 128, 128);
const QColor kMaroon(128, 0, 0);

struct ModeButtonDesign {
    const char *name;
    const char *caption;
};
constexpr ModeButtonDesign kModeButtons[] = {
    {"Panel67", "1. 基础练习"}, {"Panel68", "2. 强化训练"}, {"Panel69", "3. 自由练习"},
    {"Panel70", "4. 综合测试"}, {"Panel71", "5. 使用帮助"},
};

// Start-up turns design captions into key names: a..z upper-cased, then every
// leading and trailing character up to code 32 removed.
QString keyNameFromCaption(const QString &caption)
{
    QString s = caption;
    for (QChar &c : s) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 32)
        --end;
    return s.mid(begin, end - begin);
}

// Response times in the drill, when the tests hand in no clock.
const TimeSource &steadyClock()
{
    static const SteadyTimeSource clock;
    return clock;
}

} // namespace

TForm1::TForm1(const FormEnvironment &env, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      env_(env), midiOut_(env.midi)
{
    if (!env_.random)
        ownRandom_ = std::make_unique<ClockSeededRandom>();
    random_ = env_.random ? env_.random : ownRandom_.get();
    const TimeSource *clock = env_.clock ? env_.clock : &steadyClock();
    sounder_ = new NoteSounder(
        midiOut_, [clock] { return clock->nowMs(); }, this);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("QuorVane V1.0"));
    setFixedSize(kClientWidth, kClientHeight);
    setFont(TahomaFont(11));
    buildLayout();

    drill_ = new DrillController({
                                     .notes = noteTable_,
                                     .sound = *sounder_,
                                     .random = *random_,
                                     .input = env_.input,
                                     .mode = [this] { return currentMode_; },
                                     .options =
                                         [this] {
                                             return DrillOptions{.listening = cbListen->isChecked(),
                                                                 .autoPlay = cbAutoPlay->isChecked(),
                                                                 .revealAfterWrong = cbCorrect->isChecked()};
                                         },
                                     .history = env_.history,
                                     .clock = env_.exerciseClock ? env_.exerciseClock : &steadyClock(),
                                 },
                                 this);
    connect(drill_, &DrillController::historyNotes, this, &TForm1::showHistoryNotes);
    tmChkVer = named(new QTimer(this), "tmChkVer");
    tmChkVer->setInterval(3000);
    wb = named(new VersionCheck(this), "wb");

    connectHandlers();
    // The check's timer runs from the window's creation, so it also fires
    // while a start-up error box is still open.
    if (env_.updateCheck)
        tmChkVer->start();
    FormCreate();
    if (env_.history)
        showHistoryNotes(env_.history->takeNotes()); // a history moved aside or not kept at start
}

TForm1::~TForm1()
{
    midiOut_.CloseMidiOut();
}

void TForm1::buildLayout()
{
    info_ = new InfoArea(this, env_.downloadPage);
    info_->setHistoryLinkShown(env_.historyStore != nullptr);

    Shape3 = named(new Shape(Shape::Kind::RoundRect, Qt::white, Qt::black, this), "Shape3");
    Shape3->setGeometry(241, 24, 145, 143);

    panWord = named(new StaffPanel(noteTable_, this), "panWord");
    panWord->setGeometry(252, 12, 172, 141);

    buildModeButtons();

    // Grey connector lines from the mode buttons to the options group.
    const QRect connectors[] = {{578, 28, 17, 2},  {577, 60, 17, 2},  {577, 91, 17, 2},
                                {577, 123, 17, 2}, {577, 158, 33, 2}, {593, 28, 3, 131}};
    int n = 4;
    for (const QRect &r : connectors) {
        auto *line = new Shape(Shape::Kind::Rectangle, kGrey, QColor(), this);
        line->setObjectName(QStringLiteral("Shape%1").arg(n++));
        line->setGeometry(r);
    }

    buildOptionsGroup();

    st = named(new QLabel(this), "st");
    st->setGeometry(608, 153, 297, 16);
    st->setAutoFillBackground(true);
    QPalette stPalette = st->palette();
    stPalette.setColor(QPalette::Window, kGrey);
    stPalette.setColor(QPalette::WindowText, Qt::white);
    st->setPalette(stPalette);
    st->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    st->setLineWidth(1);
    st->setFont(TahomaFont(11));

    Shape1 = named(new Shape(Shape::Kind::Rectangle, kMaroon, QColor(), this), "Shape1");
    Shape1->setGeometry(8, 181, 901, 4);

    keys_ = CreateKeyboard(this, QPoint(8, 184));
}

void TForm1::buildModeButtons()
{
    int tag = 1;
    for (const ModeButtonDesign &d : kModeButtons) {
        auto *b = named(new BevelPanel(this), d.name);
        b->setGeometry(449, 16 + 32 * (tag - 1), 129, 25);
        b->setTag(tag++);
        b->setCaption(QString::fromUtf8(d.caption));
        b->setFont(TahomaFont(11));
        b->setBevel(BevelPanel::Bevel::Raised);
        modeButtons_ << b;
    }
}

void TForm1::buildOptionsGroup()
{
    GroupBox1 = named(new QGroupBox(QStringLiteral("功能表"), this), "GroupBox1");
    GroupBox1->setGeometry(608, 8, 298, 137);
    QWidget *g = GroupBox1;

    rbHigh = named(new QRadioButton(QStringLiteral("高音"), g), "rbHigh");
    rbHigh->setGeometry(16, 24, 57, 17);
    rbHigh->setChecked(true);
    rbLow = named(new QRadioButton(QStringLiteral("低音 |"), g), "rbLow");
    rbLow->setGeometry(62, 24, 52, 17);
    // A group of their own: left to the group box, the two would count the
    // checked "单音符" further down as their partner, and a click on the
    // selected "高音" would leave neither clef selected.
    auto *clefs = new QButtonGroup(g);
    clefs->addButton(rbHigh);
    clefs->addButton(rbLow);

    // A container of its own makes single notes / chords a separate radio group.
    Panel11 = named(new QWidget(g), "Panel11");
    Panel11->setGeometry(109, 17, 118, 25);
    rbSingle = named(new QRadioButton(QStringLiteral("单音符"), Panel11), "rbSingle");
    rbSingle->setGeometry(6, 7, 59, 17);
    rbSingle->setChecked(true);
    rbMix = named(new QRadioButton(QStringLiteral("和弦 |"), Panel11), "rbMix");
    rbMix->setGeometry(67, 7, 54, 17);

    cbHalf = named(new QCheckBox(QStringLiteral("半调"), g), "cbHalf");
    cbHalf->setGeometry(232, 24, 58, 17);
    cbListen = named(new QCheckBox(QStringLiteral("听音练习"), g), "cbListen");
    cbListen->setGeometry(16, 48, 77, 17);
    cbAutoPlay = named(new QCheckBox(QStringLiteral("自动播放"), g), "cbAutoPlay");
    cbAutoPlay->setGeometry(96, 48, 77, 17);
    cbAutoPlay->setChecked(true);
    cbShowKey = named(new QCheckBox(QStringLiteral("显示键名"), g), "cbShowKey");
    cbShowKey->setGeometry(176, 48, 81, 17);

    Label10 = named(new QLabel(QStringLiteral("综合测试时长:"), g), "Label10");
    Label10->setGeometry(16, 73, 89, 13);
    cbTime = named(new QComboBox(g), "cbTime");
    cbTime->setGeometry(100, 69, 77, 22);
    ApplyListLook(cbTime);
    cbTime->addItems({QStringLiteral("1分钟"), QStringLiteral("3分钟"), QStringLiteral("5分钟"),
                      QStringLiteral("10分钟"), QStringLiteral("20分钟"), QStringLiteral("1小时"),
                      QStringLiteral("不限")});
    cbTime->setCurrentIndex(0);

    cbCorrect = named(new QCheckBox(QStringLiteral("错误后提示正确键位"), g), "cbCorrect");
    cbCorrect->setGeometry(16, 93, 129, 17);
    cbCorrect->setChecked(true);

    Label11 = named(new QLabel(QStringLiteral("选择音色: "), g), "Label11");
    Label11->move(16, 115);
    Label11->adjustSize();
    cbYS = named(new QComboBox(g), "cbYS");
    cbYS->setGeometry(76, 111, 213, 22);
    ApplyListLook(cbYS);
}

void TForm1::connectHandlers()
{
    for (BevelPanel *key : keys_) {
        connect(key, &BevelPanel::mouseDown, this, &TForm1::Panel1MouseDown);
        connect(key, &BevelPanel::mouseUp, this, &TForm1::Panel1MouseUp);
    }
    connect(cbShowKey, &QCheckBox::clicked, this, &TForm1::cbShowKeyClick);

    for (BevelPanel *b : modeButtons_) {
        connect(b, &BevelPanel::mouseDown, this, &TForm1::Panel67MouseDown);
        if (b->tag() <= 4)
            connect(b, &BevelPanel::mouseMoved, this, &TForm1::Panel67MouseMove);
    }
    connect(modeButtons_[0], &BevelPanel::clicked, this, &TForm1::Panel67Click);
    connect(modeButtons_[1], &BevelPanel::clicked, this, &TForm1::Panel68Click);
    connect(modeButtons_[3], &BevelPanel::clicked, this, &TForm1::Panel70Click);
    connect(modeButtons_[4], &BevelPanel::clicked, this, &TForm1::Panel71Click);
    connect(modeButtons_[4], &BevelPanel::mouseUp, this, &TForm1::Panel71MouseUp);

    connect(cbListen, &QCheckBox::clicked, this, &TForm1::cbListenClick);
    connect(cbYS, &QComboBox::activated, this, &TForm1::cbYSChange);
    connect(tmChkVer, &QTimer::timeout, this, &TForm1::tmChkVerTimer);
    connect(wb, &VersionCheck::finished, this, [this](bool newVersion) {
        if (newVersion)
            OfferNewVersion();
    });
    connect(info_, &InfoArea::linkClicked, this, &TForm1::Label9Click);
    connect(info_, &InfoArea::historyClicked, this, [this] { openHistory(this); });
    connect(panWord, &StaffPanel::speakerClicked, this, &TForm1::Image2Click);
    connectDrill();
}

void TForm1::FormCreate()
{
    for (BevelPanel *b : modeButtons_)
        b->setFontColor(kModeCaption);
    info_->applyStartupLooks();

    startDir_ = QDir::currentPath();
    if (!startDir_.endsWith(QLatin1Char('/')))
        startDir_ += QLatin1Char('/');

    cbYS->addItems(PrepareInstrumentList(DesignInstrumentItems()));
    cbYS->setCurrentIndex(0); // a selection made here does not reach cbYSChange
    noteTable_.BuildNoteTable();

    // Key names: every panel of the window except the 13-pixel black keys
    // takes its caption, cleaned, as its hint. Mode buttons and the staff panel
    // are touched too; that changes nothing about them.
    for (BevelPanel *panel : findChildren<BevelPanel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (panel->width() == kBlackKeyWidth)
            continue;
        panel->setCaption(keyNameFromCaption(panel->caption()));
        panel->setHint(panel->caption());
    }

    OpenMidiOut();
}

void TForm1::OpenMidiOut()
{
    // A sound server is connected in the background: when no audio output can
    // be started the same box comes, after the window has appeared.
    const auto report = [this](int result) {
        env_.dialogs.error(nullptr, QStringLiteral("错误"),
                           QStringLiteral("初始化声卡失败，错误号:") + QString::number(result));
    };
    const int result = midiOut_.OpenMidiOut(report);
    if (result != 0)
        report(result);
}

void TForm1::FormClose()
{
    midiOut_.CloseMidiOut();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

void TForm1::showEvent(QShowEvent *event)
{
    if (!centred_) {
        centred_ = true;
        if (QScreen *s = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}
