// SPDX-License-Identifier: GPL-3.0-or-later
#include "exercises/readingsettingsdialog.h"

#include "exercises/reportcard.h"
#include "practice/twohandline.h"
#include "widgets/fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QSpinBox>

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

namespace
{

// Lets the learner choose what a run asks and previews the resulting range. The controls for
// range, key, staff and names write into chosen_ as they change, while the sight-reading rows are
// read from their widgets when chosenSight() is called. The preset list and the small keyboard are
// two inputs for one range, and both end in showRange(), which rewrites the label and the shaded
// keys. The constructor fills the controls before connecting their signals, so setup does not
// count as a choice. Cancelling does not roll chosen_ back, so it is to be read after acceptance.
constexpr int kRandomKeyItem = 100; // item data of "随机" in the key list
// The key list: C major, the sharp keys, the flat keys, then "随机".
constexpr int kKeyOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, -1, -2, -3, -4, -5, -6, -7};

const QColor kInRange(225, 200, 235);
const QColor kRangeEnd(175, 110, 195);
const QColor kPending(220, 40, 40);

// Steps count white keys, seven to an octave with C on the multiples of 7, so step 14 is C2 (14 /
// 7 = 2).
QString noteName(int step)
{
    return StaffNote{step, 0}.name();
}

QString rangeText(const NoteRange &r)
{
    return QStringLiteral("%1 – %2").arg(noteName(r.lowest), noteName(r.highest));
}

// Returns the same widget, so it can be created, named and stored in one expression. QLatin1String
// means the name has to be Latin-1 text.
template <class W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

RangeKeyboard::RangeKeyboard(QWidget *parent) : QWidget(parent), range_(KeyboardRange())
{
    const NoteRange keys = KeyboardRange();
    // The extra pixel each way holds the last right and bottom outline: 36 keys of 14 pixels make
    // a width of 505.
    setFixedSize((keys.highest - keys.lowest + 1) * kKeyWidth + 1, kKeyHeight + 1);
    setCursor(Qt::PointingHandCursor);
}

// Drops a half-made choice too, so picking another preset or staff after one click cancels that
// click. It does not emit rangeChosen, which keeps the dialog from looping back into itself.
void RangeKeyboard::setRange(const NoteRange &range)
{
    range_ = range;
    pending_.reset();
    update();
}

QRect RangeKeyboard::keyRect(int step) const
{
    return QRect((step - KeyboardRange().lowest) * kKeyWidth, 0, kKeyWidth, kKeyHeight);
}

void RangeKeyboard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const NoteRange keys = KeyboardRange();
    // Only x decides: at x = 30 the index is 30 / 14 = 2, the third key. A click on a painted
    // black key counts for the white key under it.
    const int step = keys.lowest + int(event->position().x()) / kKeyWidth;
    // The spare pixel column at the right edge works out as one step past the highest key and is
    // refused here.
    if (!keys.contains(step))
        return;
    // The first click marks a key, and clicking the same key again leaves it waiting, so two
    // different keys are needed to complete a range.
    if (!pending_ || *pending_ == step) {
        pending_ = step;
    } else {
        // The clicks may come in either order: step 20 and then 15 gives the range 15 to 20.
        range_ = NoteRange{std::min(*pending_, step), std::max(*pending_, step)};
        // Cleared before the signal goes out, because the dialog's slot calls setRange() on this
        // widget during the emit.
        pending_.reset();
        emit rangeChosen(range_);
    }
    update();
}

void RangeKeyboard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const NoteRange keys = KeyboardRange();
    p.setFont(TahomaFont(9));
    for (int step = keys.lowest; step <= keys.highest; ++step) {
        const QRect r = keyRect(step);
        QColor fill = Qt::white;
        // While one key waits for its partner the old range is not shaded, so the red frame is the
        // only mark on the keyboard.
        if (!pending_ && range_.contains(step))
            fill = step == range_.lowest || step == range_.highest ? kRangeEnd : kInRange;
        p.setPen(QColor(120, 120, 120));
        p.setBrush(fill);
        p.drawRect(r);
        if (pending_ && *pending_ == step) {
            p.setPen(QPen(kPending, 2));
            p.setBrush(Qt::NoBrush);
            // Inset by a pixel so the two-pixel frame stays within its key, where the next key's
            // fill does not cover it.
            p.drawRect(r.adjusted(1, 1, -1, -1));
        }
        if (step % 7 == 0) { // the Cs carry their names
            p.setPen(QColor(80, 80, 80));
            p.drawText(r.adjusted(0, 0, 0, -2), Qt::AlignHCenter | Qt::AlignBottom,
                       QStringLiteral("C%1").arg(step / 7));
        }
    }
    // The black keys, only as a picture: the range is chosen on white keys.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    // Runs after all the white keys are painted, since the next white key would otherwise cover
    // half of each black one. The highest key is left out because a black key above it would stick
    // out of the widget.
    for (int step = keys.lowest; step < keys.highest; ++step) {
        const int letter = step % 7;
        // Letters count from C = 0, so 2 is E and 6 is B, the two white keys with no black key
        // above them.
        if (letter == 2 || letter == 6)
            continue;
        const QRect r = keyRect(step);
        // Straddles the border between two white keys: with a width of 14 it covers offsets 10 to
        // 18 around the border at 14, and it is 48 * 3 / 5 = 28 pixels high.
        p.drawRect(QRect(r.right() - kKeyWidth / 3 + 1, 0, 2 * kKeyWidth / 3, kKeyHeight * 3 / 5));
    }
}

// A null `sight` gives the plain dialog and leaves cbHands_, cbTime_, cbInterval_ and sbTempo_
// null, which later code tests for. The pointer is not kept, as its settings are copied into
// sight_.
ReadingSettingsDialog::ReadingSettingsDialog(const ExerciseSettings &run, QWidget *parent, const SightSettings *sight)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      run_(run), chosen_(run.reading), sight_(sight ? *sight : SightSettings{})
{
    setObjectName(QStringLiteral("ReadingSettingsDialog"));
    setWindowTitle(QStringLiteral("练习设置"));
    setFont(TahomaFont(12));
    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    int row = 0;
    // Puts the caption in the current row without moving on. The control added after it shares
    // that row and advances `row`.
    auto addRow = [&](const char *objectName, const QString &caption) {
        auto *label = named(new QLabel(caption, this), objectName);
        label->setFont(TahomaFont(12, true));
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
    };

    addRow("lbRowRange", QStringLiteral("音域"));
    // The items must stand in the order of RangePreset's values, because the list's index is cast
    // to the enum and back.
    cbRange_ = named(new QComboBox(this), "cbRange");
    for (RangePreset preset : {RangePreset::Beginner, RangePreset::Elementary, RangePreset::Intermediate,
                               RangePreset::Advanced, RangePreset::Custom})
        cbRange_->addItem(RangePresetTitle(preset));
    lbRange_ = named(new QLabel(this), "lbRange");
    auto *rangeLine = new QHBoxLayout;
    rangeLine->setSpacing(12);
    rangeLine->addWidget(cbRange_);
    rangeLine->addWidget(lbRange_, 1);
    grid->addLayout(rangeLine, row++, 1);
    keyboard_ = named(new RangeKeyboard(this), "rangeKeyboard");
    grid->addWidget(keyboard_, row++, 1);
    auto *keyboardHint = new QLabel(QStringLiteral("在键盘上先后点两个白键，选出最低音和最高音（自定义音域）。"), this);
    keyboardHint->setFont(TahomaFont(11));
    grid->addWidget(keyboardHint, row++, 1);

    addRow("lbRowKey", QStringLiteral("调号"));
    cbKey_ = named(new QComboBox(this), "cbKey");
    // The number of fifths travels as item data, negative for flats, so the order shown is free to
    // differ from the numbers.
    for (int fifths : kKeyOrder)
        cbKey_->addItem(KeySignature(fifths).name(), fifths);
    // Has to stay the last item: the code that restores a random key selects count() - 1.
    cbKey_->addItem(QStringLiteral("随机"), kRandomKeyItem);
    grid->addWidget(cbKey_, row++, 1, Qt::AlignLeft);

    addRow("lbRowStaff", QStringLiteral("谱号"));
    cbStaff_ = named(new QComboBox(this), "cbStaff");
    // The sight-reading items for one staff both stand for StaffChoice::MainWindowClef and differ
    // in their data, 100 or 101. Those numbers share the list with StaffChoice's own values, so
    // they must not coincide with any of them.
    if (sight) {
        // 视奏练习 writes its lines on a staff of its own choosing, the
        // bass staff alone too, whatever the main window's clef.
        cbStaff_->addItem(StaffChoiceTitle(StaffChoice::MainWindowClef, Clef::Treble), kSightTreble);
        cbStaff_->addItem(StaffChoiceTitle(StaffChoice::MainWindowClef, Clef::Bass), kSightBass);
    } else {
        cbStaff_->addItem(StaffChoiceTitle(StaffChoice::MainWindowClef, run.clef) + QStringLiteral("（主窗口所选）"),
                          int(StaffChoice::MainWindowClef));
    }
    cbStaff_->addItem(StaffChoiceTitle(StaffChoice::Alternating, run.clef), int(StaffChoice::Alternating));
    cbStaff_->addItem(StaffChoiceTitle(StaffChoice::Grand, run.clef), int(StaffChoice::Grand));
    auto *staffLine = new QHBoxLayout;
    staffLine->setSpacing(12);
    staffLine->addWidget(cbStaff_);
    if (sight) {
        // On the grand staff: which hands are asked; the other is written
        // and sounds but is not asked.
        cbHands_ = named(new QComboBox(this), "cbSightHands");
        for (SightHands h : {SightHands::Both, SightHands::Right, SightHands::Left})
            cbHands_->addItem(SightHandsName(h), int(h));
        cbHands_->setCurrentIndex(cbHands_->findData(int(sight_.hands)));
        cbHands_->setToolTip(QStringLiteral("大谱表：只弹右手或左手时，另一只手的音照样写出，但不用弹"));
        staffLine->addWidget(cbHands_);
    }
    staffLine->addStretch(1);
    grid->addLayout(staffLine, row++, 1);

    addRow("lbRowNames", QStringLiteral("唱名"));
    // As with the presets, the index is cast to NameStyle and back, so the items must follow the
    // enum's order.
    cbNames_ = named(new QComboBox(this), "cbNames");
    for (NameStyle style : {NameStyle::Letters, NameStyle::FixedDo, NameStyle::Numbered, NameStyle::None})
        cbNames_->addItem(NameStyleTitle(style));
    grid->addWidget(cbNames_, row++, 1, Qt::AlignLeft);
    cbFadeNames_ = named(new QCheckBox(QStringLiteral("唱名随掌握渐隐"), this), "cbFadeNames");
    cbFadeNames_->setToolTip(
        QStringLiteral("新音符和薄弱的音符写全名，学习中的淡一半，掌握了的不写；答错一次就又写出来。"));
    grid->addWidget(cbFadeNames_, row++, 1, Qt::AlignLeft);

    if (sight) {
        addRow("lbRowTime", QStringLiteral("拍号"));
        cbTime_ = named(new QComboBox(this), "cbTimeSignature");
        for (const TimeSignature &t : OfferedTimeSignatures())
            cbTime_->addItem(t.text());
        // A saved time signature that is not among those offered matches no item, and the first
        // one stays selected.
        cbTime_->setCurrentText(sight_.time.text());
        grid->addWidget(cbTime_, row++, 1, Qt::AlignLeft);

        addRow("lbRowRhythm", QStringLiteral("节奏"));
        auto *values = new QHBoxLayout;
        // Pairs each caption with the flag it sets. chosenSight() reads the boxes back by
        // position, so its own flag list must keep this same order.
        const std::pair<const char *, bool RhythmChoice::*> kinds[] = {
            {"全音符", &RhythmChoice::whole},     {"二分音符", &RhythmChoice::half},
            {"四分音符", &RhythmChoice::quarter}, {"八分音符", &RhythmChoice::eighth},
            {"附点", &RhythmChoice::dotted},      {"休止符", &RhythmChoice::rests},
            {"连音线", &RhythmChoice::ties}};
        int n = 0;
        for (const auto &[caption, flag] : kinds) {
            auto *box = new QCheckBox(QString::fromUtf8(caption), this);
            box->setObjectName(QStringLiteral("cbRhythm%1").arg(n++));
            box->setChecked(sight_.rhythm.*flag);
            values->addWidget(box);
            rhythm_ << box;
        }
        grid->addLayout(values, row++, 1);

        addRow("lbRowInterval", QStringLiteral("最大音程"));
        cbInterval_ = named(new QComboBox(this), "cbLargestInterval");
        for (int interval = 2; interval <= 8; ++interval)
            cbInterval_->addItem(IntervalName(interval), interval);
        // The index is the interval less 2, so a fifth is item 3. A stored value outside the list
        // is clamped first: 12 becomes 8, item 6.
        cbInterval_->setCurrentIndex(std::clamp(sight_.largestInterval, 2, 8) - 2);
        grid->addWidget(cbInterval_, row++, 1, Qt::AlignLeft);

        addRow("lbRowTempo", QStringLiteral("速度"));
        sbTempo_ = named(new QSpinBox(this), "sbTempo");
        // Set before the value, because a spin box limits values to its current range: under the
        // default top of 99, a tempo of 120 would be cut to 99.
        sbTempo_->setRange(kSlowestTempo, kFastestTempo);
        sbTempo_->setSuffix(QStringLiteral(" 拍/分"));
        sbTempo_->setValue(sight_.tempo);
        grid->addWidget(sbTempo_, row++, 1, Qt::AlignLeft);
    }

    ExerciseSettings mainWindow = run;
    // The summary tells what the main window has set, so this dialog's own staff choice is taken
    // out of the copy.
    mainWindow.reading.staff = StaffChoice::MainWindowClef;
    auto *mainOptions = named(
        new QLabel(
            QStringLiteral("主窗口“功能表”中的设置（在主窗口中更改）：%1").arg(ReportCard::SettingsText(mainWindow)),
            this),
        "lbMainOptions");
    mainOptions->setWordWrap(true);
    grid->addWidget(mainOptions, row++, 0, 1, 2);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = named(new QPushButton(QStringLiteral("确定"), this), "btnOk");
    auto *cancel = named(new QPushButton(QStringLiteral("取消"), this), "btnCancel");
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, row++, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Show the last choices, then follow the learner's.
    cbRange_->setCurrentIndex(int(chosen_.range));
    cbKey_->setCurrentIndex(chosen_.randomKey ? cbKey_->count() - 1 : cbKey_->findData(chosen_.key.fifths()));
    // The sight-reading clef wins if one was stored, otherwise the main window's is followed. It
    // is needed by the staff selection just below and by showRange().
    singleClef_ = sight_.clef.value_or(run.clef);
    // Alternating and grand staff, and every choice in the plain dialog, are found by their
    // StaffChoice value. A single staff in sight-reading is found by clef instead.
    cbStaff_->setCurrentIndex(cbStaff_->findData(chosen_.staff != StaffChoice::MainWindowClef || !sight
                                                     ? int(chosen_.staff)
                                                 : singleClef_ == Clef::Bass ? kSightBass
                                                                             : kSightTreble));
    if (cbHands_)
        cbHands_->setEnabled(chosen_.staff == StaffChoice::Grand);
    cbNames_->setCurrentIndex(int(chosen_.names));
    cbFadeNames_->setChecked(chosen_.fadeNames);
    connect(cbFadeNames_, &QCheckBox::toggled, this, [this](bool on) { chosen_.fadeNames = on; });
    connect(cbRange_, &QComboBox::currentIndexChanged, this, &ReadingSettingsDialog::rangePresetChosen);
    connect(keyboard_, &RangeKeyboard::rangeChosen, this, &ReadingSettingsDialog::keysClicked);
    // Choosing the random item leaves the last definite key in chosen_.key and just raises the
    // flag.
    connect(cbKey_, &QComboBox::currentIndexChanged, this, [this] {
        const int data = cbKey_->currentData().toInt();
        chosen_.randomKey = data == kRandomKeyItem;
        if (!chosen_.randomKey)
            chosen_.key = KeySignature(data);
    });
    connect(cbStaff_, &QComboBox::currentIndexChanged, this, [this] {
        const int data = cbStaff_->currentData().toInt();
        // Undoes the mapping of the items: 100 and 101 become MainWindowClef, with the clef kept
        // in singleClef_. Picking alternating or grand leaves singleClef_ as it was.
        chosen_.staff = data == kSightTreble || data == kSightBass ? StaffChoice::MainWindowClef : StaffChoice(data);
        if (data == kSightTreble || data == kSightBass)
            singleClef_ = data == kSightBass ? Clef::Bass : Clef::Treble;
        if (cbHands_)
            cbHands_->setEnabled(chosen_.staff == StaffChoice::Grand);
        showRange();
    });
    connect(cbNames_, &QComboBox::currentIndexChanged, this, [this](int index) { chosen_.names = NameStyle(index); });
    // Comes before the size is fixed, so that the size hint already counts the range label's text.
    showRange();
    setFixedSize(sizeHint());
}

SightSettings ReadingSettingsDialog::chosenSight() const
{
    SightSettings s = sight_;
    // Without the sight-reading rows there is nothing to read back. The rows are built under one
    // condition, so past this test the other sight-reading widgets exist as well.
    if (!cbTime_)
        return s;
    // The main window's clef stays the one followed until another is chosen.
    if (chosen_.staff == StaffChoice::MainWindowClef && (s.clef || singleClef_ != run_.clef))
        s.clef = singleClef_;
    s.hands = SightHands(cbHands_->currentData().toInt());
    // The list was filled in the order of OfferedTimeSignatures(), so the index fits both. An
    // index of -1, no selection, is taken as the first entry.
    s.time = OfferedTimeSignatures()[std::size_t(std::max(0, cbTime_->currentIndex()))];
    bool RhythmChoice::*const flags[] = {&RhythmChoice::whole,  &RhythmChoice::half,   &RhythmChoice::quarter,
                                         &RhythmChoice::eighth, &RhythmChoice::dotted, &RhythmChoice::rests,
                                         &RhythmChoice::ties};
    for (int i = 0; i < rhythm_.size(); ++i)
        s.rhythm.*flags[i] = rhythm_[i]->isChecked();
    // Dots, rests and ties do not count as values. With just the rests ticked, the result gets
    // quarter notes although that box stays clear.
    if (!(s.rhythm.whole || s.rhythm.half || s.rhythm.quarter || s.rhythm.eighth))
        s.rhythm.quarter = true; // a bar needs a value to be filled with
    s.largestInterval = cbInterval_->currentData().toInt();
    s.tempo = sbTempo_->value();
    return s;
}

// The custom bounds stay in chosen_.custom while a preset is in use, so going back to the custom
// item brings them back.
void ReadingSettingsDialog::rangePresetChosen(int index)
{
    chosen_.range = RangePreset(index);
    showRange();
}

void ReadingSettingsDialog::keysClicked(NoteRange range)
{
    chosen_.custom = range;
    chosen_.range = RangePreset::Custom;
    // Keeps the list's change from calling rangePresetChosen(), which would do the same update a
    // second time.
    const QSignalBlocker quiet(cbRange_);
    cbRange_->setCurrentIndex(int(RangePreset::Custom));
    showRange();
}

// Fills the label and the keyboard from chosen_ and singleClef_, so it has to run after either
// changes in a way that affects the range. It alters neither of them.
void ReadingSettingsDialog::showRange()
{
    // What the run will ask on each staff it uses.
    QString text;
    NoteRange shown = chosen_.custom;
    if (chosen_.staff == StaffChoice::Grand) {
        shown = RangeOnGrandStaff(chosen_);
        text = rangeText(shown);
    } else {
        QStringList parts;
        bool fellBack = false;
        for (Clef clef : {Clef::Treble, Clef::Bass}) {
            // With a single staff, just the clef in use is listed. Alternating staves go through
            // both.
            if (chosen_.staff == StaffChoice::MainWindowClef && clef != singleClef_)
                continue;
            const StaffRange r = RangeOnStaff(chosen_, clef);
            fellBack |= r.fellBack;
            const QString staff = clef == Clef::Treble ? QStringLiteral("高音谱表") : QStringLiteral("低音谱表");
            parts << staff + QLatin1Char(' ') + rangeText(r.range);
            // The first staff sets the shaded span and the second widens it: treble 28 to 40 with
            // bass 16 to 26 shades 16 to 40, the gap between them included.
            if (chosen_.range != RangePreset::Custom)
                shown = parts.size() == 1 ? r.range
                                          : NoteRange{std::min(shown.lowest, r.range.lowest),
                                                      std::max(shown.highest, r.range.highest)};
        }
        text = parts.join(QStringLiteral("，"));
        if (fellBack)
            text += QStringLiteral("（所选音域在这个谱表上没有音，改用中级）");
    }
    lbRange_->setText(text);
    // A custom range is shaded just as it was clicked, whatever ranges the label names for the
    // staves.
    keyboard_->setRange(chosen_.range == RangePreset::Custom ? chosen_.custom : shown);
}
