// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sheetexport.h"

#include "practice/randomsource.h"
#include "scores/scorefile.h"
#include "sheets/sheetfile.h"

#include <QDir>
#include <QRegularExpression>

#include <array>
#include <limits>
#include <variant>

namespace
{

// Turns the arguments of a sheet export into one written PDF or SVG file. read() parses them into
// an Options, whose optionals stay empty unless given, so that the step using a value picks its
// default. ExportSheetCommand() then checks the target before any layout, lets generated() or
// passage() build the Sheet, and writes the bytes last, once the earlier steps have succeeded. A
// step that fails hands back a finished sentence, which failed() wraps into an outcome with exit
// code 1.
struct Options {
    QString target;
    // Left empty, this selects a generated sheet; a name here selects a passage of that score.
    QString score;
    std::optional<SightLevel> level;
    std::optional<int> lines;
    std::optional<std::uint64_t> seed;
    std::optional<QString> clef;
    std::optional<int> key;
    std::optional<TimeSignature> time;
    std::optional<int> part;
    std::optional<ScoreHands> hands;
    std::optional<std::pair<int, int>> bars;
    SheetPaper paper = SheetPaper::A4;
};

// read() refuses these when a score is named, and those of kScoreOnly when none is. "--paper" is
// in neither list because both kinds of sheet use it. An option that suits one kind only has to be
// listed here as well as parsed, or the other kind would silently ignore it.
const std::array kGeneratedOnly{QStringLiteral("--level"), QStringLiteral("--lines"), QStringLiteral("--seed"),
                                QStringLiteral("--clef"),  QStringLiteral("--key"),   QStringLiteral("--time")};
const std::array kScoreOnly{QStringLiteral("--part"), QStringLiteral("--hands"), QStringLiteral("--bars")};

std::optional<int> wholeNumber(const QString &text, int low, int high)
{
    // Nine digits at most keep toInt() from overflowing: 999999999 still fits in an int. A sign is
    // allowed, so "+3" and "-3" both pass.
    static const QRegularExpression kInteger(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    if (!kInteger.match(text).hasMatch())
        return std::nullopt;
    const int v = text.toInt();
    return v >= low && v <= high ? std::optional(v) : std::nullopt;
}

// The options read, or the sentence saying what is wrong.
std::variant<Options, QString> read(const QStringList &args)
{
    Options o;
    QStringList given;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args.at(i);
        QString value;
        bool hasValue = false;
        // Only the first "=" splits, so a value may contain more of them: "--seed=5" becomes
        // "--seed" and "5". File names are left whole, since they do not begin with "--".
        if (name.startsWith(QLatin1String("--")) && name.contains(QLatin1Char('='))) {
            value = name.mid(name.indexOf(QLatin1Char('=')) + 1);
            name = name.left(name.indexOf(QLatin1Char('=')));
            hasValue = true;
        }
        const bool option = name.startsWith(QLatin1String("--"));
        if (!option) {
            if (o.target.isEmpty())
                o.target = name;
            else if (o.score.isEmpty())
                o.score = name;
            else
                return QStringLiteral("多余的参数 “%1”").arg(ShownSafely(name));
            continue;
        }
        // The next argument is taken as the value whatever it looks like, which lets "--key -3"
        // work. It also means that "--lines --seed" reads "--seed" as the number of lines and is
        // refused for that.
        if (!hasValue) {
            if (i + 1 >= args.size())
                return QStringLiteral("选项 “%1” 需要一个值").arg(ShownSafely(name));
            value = args.at(++i);
        }
        // Kept for the check after the loop, because a score may still follow the options that
        // conflict with it.
        given << name;
        const QString shown = ShownSafely(value);
        if (name == QLatin1String("--level")) {
            o.level = SheetLevelOf(value);
            if (!o.level)
                return QStringLiteral("“--level” 只能是 入门、初级、中级 或 高级，不是 “%1”").arg(shown);
        } else if (name == QLatin1String("--lines")) {
            o.lines = wholeNumber(value, kFewestSheetLines, kMostSheetLines);
            if (!o.lines)
                return QStringLiteral("“--lines” 要在 %1 到 %2 之间，不是 “%3”")
                    .arg(kFewestSheetLines)
                    .arg(kMostSheetLines)
                    .arg(shown);
        } else if (name == QLatin1String("--seed")) {
            bool ok = false;
            const qulonglong seed = value.toULongLong(&ok);
            // The signs are tested separately so that "+5" is refused too, which toULongLong()
            // alone would accept.
            if (!ok || value.startsWith(QLatin1Char('+')) || value.startsWith(QLatin1Char('-')))
                return QStringLiteral("“--seed” 要是一个不小于 0 的整数，不是 “%1”").arg(shown);
            o.seed = seed;
        } else if (name == QLatin1String("--clef")) {
            if (value != QLatin1String("treble") && value != QLatin1String("bass") && value != QLatin1String("grand"))
                return QStringLiteral("“--clef” 只能是 treble、bass 或 grand，不是 “%1”").arg(shown);
            o.clef = value;
        } else if (name == QLatin1String("--key")) {
            // Negative counts are flats, so -3 means three flats. The sentence below spells its
            // limits out, so it has to change together with kMostAccidentals.
            o.key = wholeNumber(value, -KeySignature::kMostAccidentals, KeySignature::kMostAccidentals);
            if (!o.key)
                return QStringLiteral("“--key” 要在 -7 到 7 之间（降号为负，升号为正），不是 “%1”").arg(shown);
        } else if (name == QLatin1String("--time")) {
            for (const TimeSignature &t : OfferedTimeSignatures())
                if (t.text() == value)
                    o.time = t;
            if (!o.time)
                return QStringLiteral("“--time” 只能是 2/4、3/4、4/4 或 6/8，不是 “%1”").arg(shown);
        } else if (name == QLatin1String("--part")) {
            // The upper limit only bounds the number; whether the score has such a part is checked
            // in passage(), once it is loaded.
            o.part = wholeNumber(value, 1, 9999);
            if (!o.part)
                return QStringLiteral("“--part” 要是从 1 数起的声部序号，不是 “%1”").arg(shown);
        } else if (name == QLatin1String("--hands")) {
            if (value == QLatin1String("right"))
                o.hands = ScoreHands::Right;
            else if (value == QLatin1String("left"))
                o.hands = ScoreHands::Left;
            else if (value == QLatin1String("both"))
                o.hands = ScoreHands::Both;
            else
                return QStringLiteral("“--hands” 只能是 right、left 或 both，不是 “%1”").arg(shown);
        } else if (name == QLatin1String("--bars")) {
            // Six digits at most keep both ends within an int. "5-5" is a single bar, while "0-4"
            // and "8-5" are refused below. An end beyond the last bar cannot be noticed here, as
            // the score is not read yet.
            static const QRegularExpression kRange(QStringLiteral("^([0-9]{1,6})-([0-9]{1,6})$"));
            const QRegularExpressionMatch m = kRange.match(value);
            if (!m.hasMatch() || m.captured(1).toInt() < 1 || m.captured(1).toInt() > m.captured(2).toInt())
                return QStringLiteral("“--bars” 要写成 从-到（如 1-8，从 1 数起），不是 “%1”").arg(shown);
            o.bars = std::pair(m.captured(1).toInt(), m.captured(2).toInt());
        } else if (name == QLatin1String("--paper")) {
            if (value.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0)
                o.paper = SheetPaper::A4;
            else if (value.compare(QLatin1String("Letter"), Qt::CaseInsensitive) == 0)
                o.paper = SheetPaper::Letter;
            else
                return QStringLiteral("“--paper” 只能是 A4 或 Letter，不是 “%1”").arg(shown);
        } else {
            return QStringLiteral("无法识别的选项 “%1”").arg(ShownSafely(name));
        }
    }
    if (o.target.isEmpty())
        return QStringLiteral("“--export-sheet” 需要一个输出文件名（.pdf 或 .svg）");
    // With several misplaced options, the one named in the message is the first in the list's
    // order, not the first typed.
    for (const QString &name : o.score.isEmpty() ? QStringList(kScoreOnly.begin(), kScoreOnly.end())
                                                 : QStringList(kGeneratedOnly.begin(), kGeneratedOnly.end()))
        if (given.contains(name))
            return o.score.isEmpty() ? QStringLiteral("选项 “%1” 只用于乐谱，请在输出文件后给出乐谱文件").arg(name)
                                     : QStringLiteral("选项 “%1” 只用于生成的练习，不用于乐谱").arg(name);
    return o;
}

// Adds the program's name and the line end, so callers pass the bare sentence.
CommandLineOutcome failed(const QString &sentence)
{
    CommandLineOutcome out;
    out.openWindow = false;
    out.exitCode = 1;
    out.standardError = QStringLiteral("quorvane: ") + sentence + QLatin1Char('\n');
    return out;
}

std::variant<Sheet, QString> generated(const Options &o, const QDate &today, RandomSource &random)
{
    GeneratedSheetRequest r;
    r.level = o.level.value_or(SightLevel::Intermediate);
    r.sight = SightLevelSettings(r.level);
    // Has to follow the level's settings, which would otherwise overwrite the chosen time.
    if (o.time)
        r.sight.time = *o.time;
    r.reading.range = SheetLevelRange(r.level);
    r.reading.key = KeySignature(o.key.value_or(0));
    // An empty optional equals neither string, so without "--clef" the sheet gets one treble
    // staff. For "grand" the clef below is Treble as well, and only the staff choice differs.
    r.reading.staff = o.clef == QStringLiteral("grand") ? StaffChoice::Grand : StaffChoice::MainWindowClef;
    r.clef = o.clef == QStringLiteral("bass") ? Clef::Bass : Clef::Treble;
    r.lines = o.lines.value_or(8);
    // Tests whether a seed was given, not its value, so "--seed 0" is used as it stands. `random`
    // is drawn from only when there is none.
    r.seed = o.seed ? *o.seed : std::uint64_t(random.uniform(1, std::numeric_limits<int>::max()));
    r.date = today;
    r.paper = o.paper;
    Sheet sheet = LayOutGeneratedSheet(r);
    if (!sheet.problem.isEmpty())
        return sheet.problem;
    return sheet;
}

std::variant<Sheet, QString> passage(const Options &o)
{
    const ScoreLoad load = LoadScoreFile(o.score);
    if (!load.score)
        return QStringLiteral("无法读取乐谱 “%1”：%2").arg(ShownSafely(QDir::toNativeSeparators(o.score)), load.error);
    const Score &score = *load.score;
    ScoreSheetRequest r;
    r.paper = o.paper;
    r.passage.part = o.part.value_or(1) - 1;
    // Must come before the indexing below. It also catches a score without parts, where the
    // default index 0 is not below the size 0. The index cannot be negative, since read() accepts
    // no part under 1.
    if (r.passage.part >= int(score.parts.size()))
        return QStringLiteral("乐谱只有 %1 个声部，没有第 %2 个").arg(score.parts.size()).arg(r.passage.part + 1);
    const ScorePart &part = score.parts[std::size_t(r.passage.part)];
    r.passage.hands = part.staves >= 2 ? o.hands.value_or(ScoreHands::Both) : ScoreHands::Both;
    const int count = int(part.measures.size());
    if (o.bars) {
        // A start past the last bar is an error, but an end past it is cut back. With 12 bars,
        // "9-20" becomes indexes 8 to 11, and "13-20" is refused. This check also keeps the start
        // from ending up after the shortened end.
        if (o.bars->first > count)
            return QStringLiteral("这个声部只有 %1 个小节，没有第 %2 小节").arg(count).arg(o.bars->first);
        r.passage.fromBar = o.bars->first - 1;
        r.passage.toBar = std::min(o.bars->second, count) - 1;
    }
    Sheet sheet = LayOutScoreSheet(score, r);
    if (!sheet.problem.isEmpty())
        return sheet.problem;
    return sheet;
}

} // namespace

CommandLineOutcome ExportSheetCommand(const QStringList &arguments, const QDate &today, RandomSource &random)
{
    const std::variant<Options, QString> read_ = read(arguments);
    if (const QString *problem = std::get_if<QString>(&read_))
        return failed(*problem);
    const Options &o = std::get<Options>(read_);
    // For messages only; the checks and the writing use o.target unchanged.
    const QString shownTarget = ShownSafely(QDir::toNativeSeparators(o.target));
    const std::optional<SheetFormat> format = SheetFormatOf(o.target);
    if (!format)
        return failed(QStringLiteral("输出文件 “%1” 要以 .pdf 或 .svg 结尾").arg(shownTarget));
    if (const QString problem = SheetTargetProblem(o.target); !problem.isEmpty())
        return failed(QStringLiteral("不能写入 “%1”：%2").arg(shownTarget, problem));
    const std::variant<Sheet, QString> laid = o.score.isEmpty() ? generated(o, today, random) : passage(o);
    if (const QString *problem = std::get_if<QString>(&laid))
        return failed(*problem);
    const Sheet &sheet = std::get<Sheet>(laid);
    if (const QString error = WriteSheetFile(o.target, SheetBytes(sheet, *format)); !error.isEmpty())
        return failed(QStringLiteral("无法写入 “%1”：%2").arg(shownTarget, error));
    CommandLineOutcome out;
    out.openWindow = false;
    // The two-argument arg() fills both places in one pass, so a "%3" inside the file name is not
    // mistaken for a place to fill. The bracketed seed is left out when the sheet has no seed
    // text.
    out.standardOutput =
        QStringLiteral("已写出 %1 页到 “%2”%3。\n")
            .arg(sheet.pages)
            .arg(shownTarget, sheet.seedText.isEmpty() ? QString() : QStringLiteral("（%1）").arg(sheet.seedText));
    return out;
}
