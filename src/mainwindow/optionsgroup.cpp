// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/optionsgroup.h"

#include "practice/drill.h"
#include "widgets/listlook.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

namespace
{

// Names the widget and hands it back with its own type, so creation, naming and storing in a
// member fit in one expression.
template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// The items of "综合测试时长:" in order, with their length in seconds (0: no limit).
struct DurationItem {
    const char *caption;
    int seconds;
};
// A row's position here is also its index in cbTime: the constructor adds the captions in this
// order and exerciseSettings() looks the seconds up by the current index. New or moved rows
// therefore need no change elsewhere.
constexpr DurationItem kDurations[] = {
    {"1分钟", 60}, {"3分钟", 180}, {"5分钟", 300}, {"10分钟", 600}, {"20分钟", 1200}, {"1小时", 3600}, {"不限", 0},
};

} // namespace

// Parents own everything made here: the group box and this object belong to the form, the rest to
// the group box or to Panel11, so no destructor has to delete them.
OptionsGroup::OptionsGroup(QWidget *form) : QObject(form)
{
    GroupBox1 = named(new QGroupBox(QStringLiteral("功能表"), form), "GroupBox1");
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
    // The buttons inside are placed relative to this container: 17 + 7 puts them at row 24 of the
    // group box, level with the clef buttons.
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
    for (const DurationItem &d : kDurations)
        cbTime->addItem(QString::fromUtf8(d.caption));
    cbTime->setCurrentIndex(0);

    cbCorrect = named(new QCheckBox(QStringLiteral("错误后提示正确键位"), g), "cbCorrect");
    cbCorrect->setGeometry(16, 93, 129, 17);
    cbCorrect->setChecked(true);

    Label11 = named(new QLabel(QStringLiteral("选择音色: "), g), "Label11");
    Label11->move(16, 115);
    Label11->adjustSize();
    cbYS = named(new QComboBox(g), "cbYS");
    cbYS->setGeometry(76, 111, 213, 22);
    // The list is left empty here; its items come from whoever takes it through instrumentList().
    ApplyListLook(cbYS);

    // Beside the design, where its rows leave room.
    cbPcKeys = named(new QCheckBox(QStringLiteral("显示电脑键位"), g), "cbPcKeys");
    cbPcKeys->setGeometry(190, 71, 100, 17);
    cbLocalSound = named(new QCheckBox(QStringLiteral("用电子琴自带的声音"), g), "cbLocalSound");
    cbLocalSound->setGeometry(150, 93, 140, 17);

    // clicked and activated report the user's actions, not setChecked() or setCurrentIndex(), so
    // setting these widgets from code emits none of this object's signals. The signals carry no
    // state: a receiver reads the new setting through the getters.
    connect(cbListen, &QCheckBox::clicked, this, &OptionsGroup::listenToggled);
    connect(cbShowKey, &QCheckBox::clicked, this, &OptionsGroup::keyNamesToggled);
    connect(cbYS, &QComboBox::activated, this, &OptionsGroup::instrumentChosen);
    connect(cbPcKeys, &QCheckBox::clicked, this, &OptionsGroup::computerKeysToggled);
}

// A snapshot of the boxes at the time of the call; a later click shows only in a new call.
DrillOptions OptionsGroup::drillOptions() const
{
    return {.listening = cbListen->isChecked(),
            .autoPlay = cbAutoPlay->isChecked(),
            .revealAfterWrong = cbCorrect->isChecked()};
}

ExerciseSettings OptionsGroup::exerciseSettings() const
{
    ExerciseSettings s;
    // The clef buttons exclude each other, so reading one of them is enough.
    s.clef = rbLow->isChecked() ? Clef::Bass : Clef::Treble;
    s.chords = rbMix->isChecked();
    s.halfTones = cbHalf->isChecked();
    const int item = cbTime->currentIndex();
    // currentIndex() is -1 when nothing is selected; the fallback is then the first row, 60
    // seconds, and not 0, which would mean no limit. Index 2, for example, gives 300.
    s.testSeconds = item >= 0 && item < int(std::size(kDurations)) ? kDurations[item].seconds : kDurations[0].seconds;
    return s;
}

bool OptionsGroup::keyNamesShown() const
{
    return cbShowKey->isChecked();
}

bool OptionsGroup::autoPlay() const
{
    return cbAutoPlay->isChecked();
}

bool OptionsGroup::revealAfterWrong() const
{
    return cbCorrect->isChecked();
}

bool OptionsGroup::computerKeysShown() const
{
    return cbPcKeys->isChecked();
}

bool OptionsGroup::instrumentSoundsItself() const
{
    return cbLocalSound->isChecked();
}

// Call this after the listening box has changed, since its new state is what goes into the
// decision. The result is written back to the auto-play box, so drillOptions() and autoPlay()
// agree with it from then on. A disabled box still reports its check mark.
bool OptionsGroup::applyListenToggle(PracticeMode mode)
{
    const ListenToggleResult r = AfterListenToggle(cbListen->isChecked(), cbAutoPlay->isChecked(), mode);
    cbAutoPlay->setChecked(r.autoPlayChecked);
    cbAutoPlay->setEnabled(r.autoPlayEnabled);
    return r.newQuestion;
}
