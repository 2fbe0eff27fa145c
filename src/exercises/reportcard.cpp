// SPDX-License-Identifier: GPL-3.0-or-later
#include "exercises/reportcard.h"

#include "notes/keys.h"
#include "practice/mastery.h"

#include "widgets/fonts.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <cmath>

namespace
{

// Paints a test's result as a card of fixed size and saves a finished picture as a PNG file. The
// painting runs through separate sections, each at fixed coordinates: title, overall figures,
// regions, missed notes, mistakes, keyboard and closing sentence. The sections share one painter,
// and the region bars, the keys and the legend take their colours from one accuracy scale, so they
// agree. Saving stands apart from the widget: it takes an image and hands back a message, empty on
// success.
const QColor kInk(40, 40, 40);
const QColor kMuted(110, 110, 110);
const QColor kAccent(150, 60, 150); // the mode buttons' violet, a shade darker
const QColor kPaper(255, 253, 246);
// The right-hand column holds the most-missed notes over the most common mistakes.
constexpr int kMissedShown = 3;
// Both limits follow from the layout. Three missed notes end at 84 + 2 * 24 + 20 = 152, above the
// heading at 176, and three mistakes end at 184 + 3 * 18 = 238, above the keyboard at 246.
constexpr int kMistakesShown = 3;

QColor gradeColour(Grade g)
{
    switch (g) {
    case Grade::Excellent:
    case Grade::Good:
        return QColor(40, 140, 60);
    case Grade::Fair:
    case Grade::Pass:
        return QColor(200, 130, 20);
    case Grade::Fail:
        return QColor(200, 40, 30);
    case Grade::NotGraded:
        break;
    }
    return kMuted;
}

// `y` is the text's baseline, not its top. The painter's font and pen are left changed, so callers
// set their own afterwards.
void heading(QPainter &p, int x, int y, const QString &text)
{
    p.setFont(TahomaFont(15, true));
    p.setPen(kAccent);
    p.drawText(QPoint(x, y), text);
}

} // namespace

// Returns an empty string once the picture is in place, otherwise a message for the learner. The
// data goes through QSaveFile, which writes beside the target and swaps at commit, so an earlier
// picture survives a failed save.
QString SavePng(const QImage &image, const QString &path)
{
    const QString shownPath = QDir::toNativeSeparators(path);
    const QFileInfo target(path);
    // Refuses a folder or device before any work is done. A path that does not exist yet passes.
    if (target.exists() && !target.isFile())
        return QStringLiteral("无法保存成绩单图片：“%1”不是普通文件。请换一个文件名。").arg(shownPath);
    const QString failed = QStringLiteral("无法保存成绩单图片：") + shownPath + QLatin1Char('\n');
    // Encoded in memory first (a few tens of KB): the encoder then never
    // meets a failing disk, and every write to the file is checked here.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter encoder(&buffer, "png");
    if (!encoder.write(image))
        return failed + encoder.errorString();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed + file.errorString();
    // flush() sends the last bytes; Qt 6.4's commit() flushes them too but
    // overlooks a failure there, and would put a cut-off picture in place.
    if (file.write(png) != png.size() || !file.flush()) {
        // Read before cancelWriting(), so that the message gives the reason the write itself
        // failed.
        const QString reason = file.errorString();
        file.cancelWriting();
        return failed + reason;
    }
    // Only here does the picture replace the target.
    if (!file.commit())
        return failed + file.errorString();
    return {};
}

ReportCard::ReportCard(const Report &report, const ExerciseSettings &settings, const QDateTime &takenAt,
                       QWidget *parent)
    : QWidget(parent), report_(report), settings_(settings), takenAt_(takenAt)
{
    // The sections paint at absolute coordinates, so the card must not be resized by a layout.
    setFixedSize(kWidth, kHeight);
}

// Blends two neighbouring colours by how far the accuracy lies between them. It expects 0 to 1 and
// does not clamp.
QColor ReportCard::AccuracyColour(double accuracy)
{
    // Red (0) to yellow (0.5) to green (1).
    const QColor red(215, 50, 40), yellow(240, 200, 40), green(60, 170, 70);
    // Exactly 0.5 goes to the upper half with t = 0, which is pure yellow, so the two halves meet
    // without a jump.
    const bool low = accuracy < 0.5;
    const QColor &a = low ? red : yellow;
    const QColor &b = low ? yellow : green;
    // Stretches each half to 0..1: an accuracy of 0.25 gives t = 0.5 between red and yellow, the
    // colour (227, 125, 40).
    const double t = low ? accuracy / 0.5 : (accuracy - 0.5) / 0.5;
    return QColor(int(a.red() + (b.red() - a.red()) * t), int(a.green() + (b.green() - a.green()) * t),
                  int(a.blue() + (b.blue() - a.blue()) * t));
}

// Centred on the captions beside it: 226 + 6 is 232, the same middle as their boxes, which start
// at 222 and are 20 high.
QRect ReportCard::LegendBar()
{
    return QRect(174, 226, 120, 12);
}

// A key that was not asked, or is listed with a total of 0, keeps its natural black or white, so
// accuracy() is used just where there are answers.
QColor ReportCard::keyColour(int midi) const
{
    const auto it = report_.keys.find(midi);
    if (it != report_.keys.end() && it->second.total > 0)
        return AccuracyColour(it->second.accuracy());
    return IsBlackKeyMidi(midi) ? QColor(50, 50, 50) : QColor(255, 255, 255);
}

namespace
{

// With a key signature the notes carry the key's sharps or flats anyway;
// "半调" adds signs against the key.
QString halfTonesText(const ExerciseSettings &s)
{
    // A random key counts as having a signature, even if C major comes up.
    if (s.reading.randomKey || s.reading.key.fifths() != 0)
        return s.halfTones ? QStringLiteral("含调外升降号") : QStringLiteral("仅调内音");
    return s.halfTones ? QStringLiteral("含升降号") : QStringLiteral("仅自然音");
}

} // namespace

namespace
{

// Whole hours are given in hours and the rest in minutes: 3600 is 1 hour and 5400 is 90 minutes.
// Integer division drops odd seconds, so 90 shows as 1 minute.
QString durationText(const ExerciseSettings &s)
{
    if (s.testSeconds <= 0)
        return QStringLiteral("不限时");
    if (s.testSeconds % 3600 == 0)
        return QStringLiteral("%1小时").arg(s.testSeconds / 3600);
    return QStringLiteral("%1分钟").arg(s.testSeconds / 60);
}

const QString kSeparator = QStringLiteral(" · ");
const QString kCardTitle = QStringLiteral("成绩单");
QFont titleFont()
{
    return TahomaFont(24, true);
}

} // namespace

// Also supplies the line in the settings dialog that sums up the main window's options, so a
// change in wording shows in both places.
QString ReportCard::SettingsText(const ExerciseSettings &s)
{
    return StaffChoiceTitle(s.reading.staff, s.clef) + kSeparator +
           (s.chords ? QStringLiteral("和弦") : QStringLiteral("单音符")) + kSeparator + halfTonesText(s) + kSeparator +
           durationText(s);
}

// Fits the description and the date beside the title: it tries smaller fonts first and shortens
// the text if none is small enough.
ReportCard::TitleLine ReportCard::titleLine() const
{
    TitleLine h;
    QString what;
    // A fluency set asks fixed notes: its name says them, its range is no preset.
    if (const FluencySet *set = settings_.fluencySet ? FluencySetById(settings_.fluencySet) : nullptr)
        what = QStringLiteral("流利度测试") + kSeparator + QString::fromUtf8(set->title) + kSeparator +
               durationText(settings_);
    else
        what = QStringLiteral("综合测试") + kSeparator + SettingsText(settings_) + kSeparator +
               RangePresetTitle(settings_.reading.range) + kSeparator + KeyChoiceTitle(settings_.reading);
    // Kept apart from the description so that shortening can spare the date.
    const QString when = kSeparator + takenAt_.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    h.title = QRect(18, 8, QFontMetrics(titleFont()).horizontalAdvance(kCardTitle), 36);
    const int left = h.title.right() + 24;
    h.place = QRect(left, 8, kWidth - 18 - left, 36);
    // Takes the largest size from 13 down to 10 pixels at which the whole text fits in one line.
    for (int px = 13; px >= 10; --px) {
        h.font = TahomaFont(px);
        h.text = what + when;
        if (QFontMetrics(h.font).horizontalAdvance(h.text) <= h.place.width())
            return h;
    }
    // h.font is still the 10-pixel one from the last pass. The date's width is taken off first, so
    // the cut falls in the middle of the description.
    const QFontMetrics m(h.font);
    h.text = m.elidedText(what, Qt::ElideMiddle, h.place.width() - m.horizontalAdvance(when)) + when;
    return h;
}

// The background goes first, since it would cover anything painted earlier. Font, pen and brush
// carry over between sections, so each one must set what it uses.
void ReportCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), kPaper);
    p.setPen(QPen(kAccent, 2));
    // Inset by one pixel so the two-pixel frame is not clipped at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    paintTitle(p);
    paintFigures(p);
    paintAreas(p);
    paintMostMissed(p);
    paintCommonMistakes(p);
    paintKeyboardWithLegend(p);
    paintEvaluation(p);
}

// Title band.
void ReportCard::paintTitle(QPainter &p) const
{
    const TitleLine h = titleLine();
    p.setFont(titleFont());
    p.setPen(kInk);
    p.drawText(h.title, Qt::AlignLeft | Qt::AlignVCenter, kCardTitle);
    p.setFont(h.font);
    p.setPen(kMuted);
    p.drawText(h.place, Qt::AlignRight | Qt::AlignVCenter, h.text);
    p.setPen(QPen(QColor(220, 200, 220), 1));
    p.drawLine(14, 48, kWidth - 14, 48);
}

// 综合评估: grade and figures.
void ReportCard::paintFigures(QPainter &p) const
{
    heading(p, 18, 72, QStringLiteral("综合评估"));
    p.setFont(TahomaFont(report_.grade == Grade::NotGraded ? 16 : 34, true));
    p.setPen(gradeColour(report_.grade));
    p.drawText(QRect(18, 78, 270, 44), Qt::AlignLeft | Qt::AlignVCenter, GradeName(report_.grade));
    // The entries fill two columns row by row, so their order here decides which figures stand
    // side by side. With no questions the accuracy is a dash, not a percentage.
    const std::pair<QString, QString> figures[] = {
        {QStringLiteral("题数"), QString::number(report_.questions)},
        {QStringLiteral("正确率"), report_.questions ? PercentText(report_.accuracy) : QStringLiteral("—")},
        {QStringLiteral("答对"), QString::number(report_.right)},
        {QStringLiteral("每分钟"), QStringLiteral("%1 个音").arg(QString::number(report_.notesPerMinute, 'f', 1))},
        {QStringLiteral("答错"), QString::number(report_.wrong)},
        {QStringLiteral("反应中位"), QStringLiteral("%1 秒").arg(QString::number(report_.medianMs / 1000.0, 'f', 1))},
        {QStringLiteral("用时"), ClockText(report_.elapsedMs)},
    };
    int i = 0;
    for (const auto &[label, value] : figures) {
        // The remainder picks the column and the quotient the row: entry 3 lands at x = 18 + 138 =
        // 156 and y = 128 + 22 = 150.
        const int x = 18 + (i % 2) * 138;
        const int y = 128 + (i / 2) * 22;
        p.setFont(TahomaFont(13));
        p.setPen(kMuted);
        p.drawText(QRect(x, y, 60, 20), Qt::AlignLeft | Qt::AlignVCenter, label);
        p.setFont(TahomaFont(13, true));
        p.setPen(kInk);
        p.drawText(QRect(x + 58, y, 78, 20), Qt::AlignLeft | Qt::AlignVCenter, value);
        ++i;
    }
}

// Accuracy by region.
void ReportCard::paintAreas(QPainter &p) const
{
    heading(p, 310, 72, QStringLiteral("分区正确率"));
    for (int a = 0; a < Report::AreaCount; ++a) {
        const Tally &t = report_.areas[a];
        const int y = 84 + a * 24;
        p.setFont(TahomaFont(13));
        p.setPen(kInk);
        p.drawText(QRect(310, y, 96, 20), Qt::AlignLeft | Qt::AlignVCenter, AreaName(Report::Area(a)));
        const QRect bar(408, y + 4, 100, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(232, 232, 232));
        p.drawRect(bar);
        // Stays as the text when the region had no questions, in which case the grey bar is left
        // empty.
        QString value = QStringLiteral("未出题");
        if (t.total > 0) {
            p.setBrush(AccuracyColour(t.accuracy()));
            // The filled part is the accuracy's share of the 100-pixel bar: 7 right of 8 is 0.875,
            // so 87 pixels.
            p.drawRect(QRect(bar.left(), bar.top(), int(bar.width() * t.accuracy()), bar.height()));
            value = QStringLiteral("%1  %2/%3").arg(PercentText(t.accuracy())).arg(t.right).arg(t.total);
        }
        p.setPen(t.total > 0 ? kInk : kMuted);
        p.drawText(QRect(514, y, 90, 20), Qt::AlignLeft | Qt::AlignVCenter, value);
    }
}

// Most-missed notes.
void ReportCard::paintMostMissed(QPainter &p) const
{
    heading(p, 624, 72, QStringLiteral("最常错的音"));
    p.setFont(TahomaFont(13));
    // No early return is needed, since the loop below does nothing for an empty list.
    if (report_.mostMissed.empty()) {
        p.setPen(kMuted);
        p.drawText(QRect(624, 84, 260, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("没有答错的音"));
    }
    int row = 0;
    for (const MissedNote &m : report_.mostMissed) {
        // The first entries are taken as they come, so the list has to arrive with the most missed
        // note in front.
        if (row == kMissedShown)
            break;
        const int y = 84 + row++ * 24;
        p.setPen(kInk);
        p.setFont(TahomaFont(14, true));
        p.drawText(QRect(624, y, 70, 20), Qt::AlignLeft | Qt::AlignVCenter, m.note.name());
        p.setFont(TahomaFont(13));
        p.setPen(kMuted);
        p.drawText(QRect(690, y, 190, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("错 %1 次 / 共 %2 次").arg(m.missed).arg(m.asked));
    }
}

// What the wrong keys showed, most often first.
void ReportCard::paintCommonMistakes(QPainter &p) const
{
    heading(p, 624, 176, QStringLiteral("最常见的错误"));
    p.setFont(TahomaFont(13));
    if (report_.commonMistakes.empty()) {
        p.setPen(kMuted);
        p.drawText(QRect(624, 184, 260, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("没有"));
    }
    int row = 0;
    for (const auto &[kind, count] : report_.commonMistakes) {
        if (row == kMistakesShown)
            break;
        const int y = 184 + row++ * 18;
        p.setPen(kInk);
        p.drawText(QRect(624, y, 150, 18), Qt::AlignLeft | Qt::AlignVCenter, MistakeName(kind));
        p.setPen(kMuted);
        p.drawText(QRect(780, y, 100, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1 次").arg(count));
    }
}

// The keyboard coloured by accuracy, with its legend.
void ReportCard::paintKeyboardWithLegend(QPainter &p) const
{
    heading(p, 18, 236, QStringLiteral("键盘正确率"));
    p.setFont(TahomaFont(12));
    // The keys' colours run from red through yellow to green with the
    // accuracy, so the legend is that same run between its two ends.
    const QRect bar = LegendBar();
    p.setPen(kMuted);
    p.drawText(QRect(bar.left() - 44, 222, 40, 20), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("薄弱"));
    p.drawText(QRect(bar.right() + 5, 222, 40, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("熟练"));
    // QRect::right() is left + width - 1, here 293, so adding 1 spreads the gradient over the full
    // 120 pixels.
    QLinearGradient run(bar.left(), 0, bar.right() + 1, 0);
    for (double t : {0.0, 0.5, 1.0})
        run.setColorAt(t, AccuracyColour(t));
    p.fillRect(bar, run);
    p.setPen(QColor(150, 150, 150));
    p.setBrush(Qt::NoBrush);
    // An outline reaches one pixel beyond its rectangle's width and height, hence the shrinking to
    // stay on the bar.
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    // Starts at 293 + 56 = 349, clear of the caption that ends near 338.
    const int lx = bar.right() + 56;
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(QRect(lx, 226, 14, 12));
    p.setPen(kMuted);
    p.drawText(QRect(lx + 18, 222, 50, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("未出题"));
    paintKeyboard(p, QRect(18, 246, 864, 62));
}

// The evaluation sentence.
void ReportCard::paintEvaluation(QPainter &p) const
{
    p.setFont(TahomaFont(14));
    p.setPen(kInk);
    p.drawText(QRect(18, 314, kWidth - 36, 52), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
               QStringLiteral("评语：") + report_.evaluation);
}

// White keys are painted first and black keys over them, since each black key overlaps two white
// ones.
void ReportCard::paintKeyboard(QPainter &p, QRect area) const
{
    // 36 keys across 864 pixels get 24 each. The width stays a double so that other areas do not
    // gather rounding errors from key to key.
    const double w = double(area.width()) / kWhiteKeyCount;
    p.setPen(QPen(QColor(120, 120, 120), 1));
    for (int k = 0; k < kWhiteKeyCount; ++k) {
        p.setBrush(keyColour(WhiteKeyMidi(k)));
        p.drawRect(QRectF(area.left() + k * w, area.top(), w, area.height()));
    }
    // The last white key is skipped, as a black key above it would run past the area.
    for (int k = 0; k < kWhiteKeyCount - 1; ++k) {
        if (!HasBlackKeyAbove(k % 7))
            continue;
        // The black key is one semitone above the white key on its left.
        p.setBrush(keyColour(WhiteKeyMidi(k) + 1));
        // Centred on the border between two white keys: at a width of 24 the first one runs from
        // 16.8 to 31.2, around the border at 24.
        p.drawRect(QRectF(area.left() + (k + 1) * w - w * 0.3, area.top(), w * 0.6, area.height() * 0.6));
    }
    // Octave names under each C, so the picture can be read without the keys.
    p.setFont(TahomaFont(10));
    p.setPen(kMuted);
    // Every seventh white key is a C, starting at C2, so octave 5 marks key 35 as C7.
    for (int octave = 0; octave <= 5; ++octave) {
        const double x = area.left() + octave * 7 * w;
        p.drawText(QRectF(x, area.bottom() - 14, w, 14), Qt::AlignCenter, QStringLiteral("C%1").arg(octave + 2));
    }
}
