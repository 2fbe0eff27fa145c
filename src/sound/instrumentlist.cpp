// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/instrumentlist.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace
{

// Builds the rows of a General MIDI instrument list, tidies their spacing, and turns a chosen
// row's text back into a program number. The table below stores no numbers: walking its families
// and names in order numbers them from 0, so an entry's place is its program.
// DesignInstrumentItems lays the table out as headings, blank rows and numbered rows, and
// PrepareInstrumentList shortens the padding while keeping one row for each it is given.
// ProgramSelectedBy reads the number from the front of a row, which works before or after that
// shortening. The functions share nothing but the constant table.
struct Program {
    const char *english;
    const char *chinese;
};

// The fixed eight entries keep the numbering regular: a program is family index times 8 plus
// position, so "Violin", first in family 5, is 40. Moving a name or a family renumbers what
// follows it.
struct Family {
    const char *heading;
    std::array<Program, 8> programs; // numbered on from the family before
};

// The 128 General MIDI programs in their sixteen families.
constexpr Family kFamilies[] = {
    {"钢琴",
     {{{"Acoustic Grand Piano", "大钢琴（声学钢琴）"},
       {"Bright Acoustic Piano", "明亮的钢琴"},
       {"Electric Grand Piano", "电钢琴"},
       {"Honky-tonk Piano", "酒吧钢琴"},
       {"Rhodes Piano", "柔和的电钢琴"},
       {"Chorused Piano", "加合唱效果的电钢琴"},
       {"Harpsichord", "羽管键琴（拨弦古钢琴）"},
       {"Clavichord", "科拉维科特琴（击弦古钢琴）"}}}},
    {"色彩打击乐",
     {{{"Celesta", "钢片琴"},
       {"Glockenspiel", "钟琴"},
       {"Music box", "八音盒"},
       {"Vibraphone", "颤音琴"},
       {"Marimba", "马林巴"},
       {"Xylophone", "木琴"},
       {"Tubular Bells", "管钟"},
       {"Dulcimer", "大扬琴"}}}},
    {"风琴",
     {{{"Hammond Organ", "击杆风琴"},
       {"Percussive Organ", "打击式风琴"},
       {"Rock Organ", "摇滚风琴"},
       {"Church Organ", "教堂风琴"},
       {"Reed Organ", "簧管风琴"},
       {"Accordian", "手风琴"},
       {"Harmonica", "口琴"},
       {"Tango Accordian", "探戈手风琴"}}}},
    {"吉他",
     {{{"Acoustic Guitar (nylon)", "尼龙弦吉他"},
       {"Acoustic Guitar (steel)", "钢弦吉他"},
       {"Electric Guitar (jazz)", "爵士电吉他"},
       {"Electric Guitar (clean)", "清音电吉他"},
       {"Electric Guitar (muted)", "闷音电吉他"},
       {"Overdriven Guitar", "加驱动效果的电吉他"},
       {"Distortion Guitar", "加失真效果的电吉他"},
       {"Guitar Harmonics", "吉他和音"}}}},
    {"贝司",
     {{{"Acoustic Bass", "大贝司（声学贝司）"},
       {"Electric Bass(finger)", "电贝司（指弹）"},
       {"Electric Bass (pick)", "电贝司（拨片）"},
       {"Fretless Bass", "无品贝司"},
       {"Slap Bass 1", "掌击Bass 1"},
       {"Slap Bass 2", "掌击Bass 2"},
       {"Synth Bass 1", "电子合成Bass 1"},
       {"Synth Bass 2", "电子合成Bass 2"}}}},
    {"弦乐",
     {{{"Violin", "小提琴"},
       {"Viola", "中提琴"},
       {"Cello", "大提琴"},
       {"Contrabass", "低音大提琴"},
       {"Tremolo Strings", "弦乐群颤音音色"},
       {"Pizzicato Strings", "弦乐群拨弦音色"},
       {"Orchestral Harp", "竖琴"},
       {"Timpani", "定音鼓"}}}},
    {"合奏/合唱",
     {{{"String Ensemble 1", "弦乐合奏音色1"},
       {"String Ensemble 2", "弦乐合奏音色2"},
       {"Synth Strings 1", "合成弦乐合奏音色1"},
       {"Synth Strings 2", "合成弦乐合奏音色2"},
       {"Choir Aahs", "人声合唱“啊”"},
       {"Voice Oohs", "人声“嘟”"},
       {"Synth Voice", "合成人声"},
       {"Orchestra Hit", "管弦乐敲击齐奏"}}}},
    {"铜管",
     {{{"Trumpet", "小号"},
       {"Trombone", "长号"},
       {"Tuba", "大号"},
       {"Muted Trumpet", "加弱音器小号"},
       {"French Horn", "法国号（圆号）"},
       {"Brass Section", "铜管组（铜管乐器合奏音色）"},
       {"Synth Brass 1", "合成铜管音色1"},
       {"Synth Brass 2", "合成铜管音色2"}}}},
    {"簧管",
     {{{"Soprano Sax", "高音萨克斯风"},
       {"Alto Sax", "次中音萨克斯风"},
       {"Tenor Sax", "中音萨克斯风"},
       {"Baritone Sax", "低音萨克斯风"},
       {"Oboe", "双簧管"},
       {"English Horn", "英国管"},
       {"Bassoon", "巴松（大管）"},
       {"Clarinet", "单簧管（黑管）"}}}},
    {"笛",
     {{{"Piccolo", "短笛"},
       {"Flute", "长笛"},
       {"Recorder", "竖笛"},
       {"Pan Flute", "排箫"},
       {"Bottle Blow", "[中文名称暂缺]"},
       {"Shakuhachi", "日本尺八"},
       {"Whistle", "口哨声"},
       {"Ocarina", "奥卡雷那"}}}},
    {"合成主音",
     {{{"Lead 1 (square)", "合成主音1（方波）"},
       {"Lead 2 (sawtooth)", "合成主音2（锯齿波）"},
       {"Lead 3 (caliope lead)", "合成主音3"},
       {"Lead 4 (chiff lead)", "合成主音4"},
       {"Lead 5 (charang)", "合成主音5"},
       {"Lead 6 (voice)", "合成主音6（人声）"},
       {"Lead 7 (fifths)", "合成主音7（平行五度）"},
       {"Lead 8 (bass+lead)", "合成主音8（贝司加主音）"}}}},
    {"合成音色",
     {{{"Pad 1 (new age)", "合成音色1（新世纪）"},
       {"Pad 2 (warm)", "合成音色2 （温暖）"},
       {"Pad 3 (polysynth)", "合成音色3"},
       {"Pad 4 (choir)", "合成音色4 （合唱）"},
       {"Pad 5 (bowed)", "合成音色5"},
       {"Pad 6 (metallic)", "合成音色6 （金属声）"},
       {"Pad 7 (halo)", "合成音色7 （光环）"},
       {"Pad 8 (sweep)", "合成音色8"}}}},
    {"合成效果",
     {{{"FX 1 (rain)", "合成效果 1 雨声"},
       {"FX 2 (soundtrack)", "合成效果 2 音轨"},
       {"FX 3 (crystal)", "合成效果 3 水晶"},
       {"FX 4 (atmosphere)", "合成效果 4 大气"},
       {"FX 5 (brightness)", "合成效果 5 明亮"},
       {"FX 6 (goblins)", "合成效果 6 鬼怪"},
       {"FX 7 (echoes)", "合成效果 7 回声"},
       {"FX 8 (sci-fi)", "合成效果 8 科幻"}}}},
    {"民间乐器",
     {{{"Sitar", "西塔尔（印度）"},
       {"Banjo", "班卓琴（美洲）"},
       {"Shamisen", "三昧线（日本）"},
       {"Koto", "十三弦筝（日本）"},
       {"Kalimba", "卡林巴"},
       {"Bagpipe", "风笛"},
       {"Fiddle", "民族提琴"},
       {"Shanai", "山奈"}}}},
    {"打击乐器",
     {{{"Tinkle Bell", "叮当铃"},
       {"Agogo", "[中文名称暂缺]"},
       {"Steel Drums", "钢鼓"},
       {"Woodblock", "木鱼"},
       {"Taiko Drum", "太鼓"},
       {"Melodic Tom", "通通鼓"},
       {"Synth Drum", "合成鼓"},
       {"Reverse Cymbal", "铜钹"}}}},
    {"声音效果",
     {{{"Guitar Fret Noise", "吉他换把杂音"},
       {"Breath Noise", "呼吸声"},
       {"Seashore", "海浪声"},
       {"Bird Tweet", "鸟鸣"},
       {"Telephone Ring", "电话铃"},
       {"Helicopter", "直升机"},
       {"Applause", "鼓掌声"},
       {"Gunshot", "枪声"}}}},
};

// An index into kFamilies, counted from 0, so it has to follow the strings if families are
// reordered.
constexpr int kStringsFamily = 5;     // "弦乐" carries a second blank line under its heading
// A program number, not a row: family 10 times 8 plus position 7.
constexpr int kNumberedLeadBass = 87; // its Chinese name follows the English one directly

// Where the Chinese names begin when the list is read in a fixed-width font:
// two columns past the longest "number English name".
qsizetype chineseColumn()
{
    // Counts exactly as DesignInstrumentItems does, since the digits are part of the width. The
    // longest entries, such as "24 Acoustic Guitar (nylon)", take 26 characters, which puts the
    // column at 28.
    qsizetype longest = 0;
    int program = 0;
    for (const Family &f : kFamilies)
        for (const Program &p : f.programs)
            longest = std::max(longest, QString::number(program++).size() + 1 + QString::fromUtf8(p.english).size());
    return longest + 2;
}

} // namespace

// A family takes eleven rows: heading, blank, eight programs, blank. The strings take one more and
// the last family has no closing blank, 176 rows in all. A row index is therefore not a program
// number: program 0 is at row 2 and program 40 at row 58.
QStringList DesignInstrumentItems()
{
    const qsizetype column = chineseColumn();
    QStringList items;
    int program = 0;
    const int families = int(std::size(kFamilies));
    for (int f = 0; f < families; ++f) {
        items << QString::fromUtf8(kFamilies[f].heading) << QString();
        if (f == kStringsFamily)
            items << QString();
        for (const Program &p : kFamilies[f].programs) {
            QString item = QString::number(program) + QLatin1Char(' ') + QString::fromUtf8(p.english);
            // leftJustified pads but does not cut, and the column lies two past the longest entry,
            // so at least two spaces stay between the names. "0 Acoustic Grand Piano" has 22
            // characters and gets 6.
            if (program != kNumberedLeadBass)
                item = item.leftJustified(column, QLatin1Char(' '));
            items << item + QString::fromUtf8(p.chinese);
            // Runs on across families; headings and blank rows do not advance it.
            ++program;
        }
        if (f != families - 1)
            items << QString();
    }
    return items;
}

// Blank rows and headings are kept, so a row index means the same in both lists. Three passes
// bring a run of up to eight spaces down to one; a longer run keeps more: the 21 after "58 Tuba"
// become 11, 6, then 3.
QStringList PrepareInstrumentList(const QStringList &items)
{
    QStringList cleaned;
    cleaned.reserve(items.size());
    // Taken by value, so the caller's list keeps its padding.
    for (QString item : items) {
        // QString::replace scans left to right and never rescans what it has
        // just written, so each pass halves a run of spaces, rounding up.
        for (int pass = 0; pass < 3; ++pass)
            item.replace(QStringLiteral("  "), QStringLiteral(" "));
        cleaned << item;
    }
    return cleaned;
}

// Gives nothing for a heading or a blank row, whose first characters do not parse as a number. The
// result is not checked against 0 to 127; that range comes from the rows built above.
std::optional<int> ProgramSelectedBy(const QString &item)
{
    // Three characters hold the longest program number, 127. A shorter number brings part of the
    // name along, so the text is cut at the first space: "0 A" becomes "0", while "120" has no
    // space and stays whole.
    QString digits = item.left(3);
    const qsizetype space = digits.indexOf(QLatin1Char(' '));
    if (space >= 0)
        digits.truncate(space);
    bool ok = false;
    const int program = digits.toInt(&ok, 10);
    // Tested through ok because toInt also returns 0 on failure, and 0 is a real program.
    if (!ok)
        return std::nullopt;
    return program;
}
