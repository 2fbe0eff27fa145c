// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"

#include "buildconfig.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{

// Turns the argument list into one CommandLineOutcome and, as a separate step, writes its texts
// out. ArgumentsFromArgv decodes the raw arguments, ParseCommandLine walks them and returns early
// through helpers, and PrintOutcome does the writing. Parsing prints nothing and opens no file, so
// the caller acts on the returned fields. Argument text passes through ShownSafely before it
// enters a message, while file names in the outcome stay as typed.
QString programName(const QStringList &arguments)
{
    // The folder part is dropped, so "/usr/bin/quorvane" shows as "quorvane". An empty list, or a
    // first argument ending in a slash, gives an empty name and takes the fallback.
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? QStringLiteral("quorvane") : ShownSafely(name);
}

QString usageLine(const QString &program)
{
    // The literals join before arg() runs, and arg() replaces every %1, so one call fills in the
    // name in all three places.
    return QStringLiteral("用法: %1 [-h | --help] [-v | --version] [--export-history 文件.csv] [--export-sheet …] "
                          "[乐谱文件]\n"
                          "      %1 --export-sheet 输出.pdf|输出.svg [--level 入门|初级|中级|高级] [--lines N]\n"
                          "         [--seed N] [--clef treble|bass|grand] [--key -7..7] [--time 2/4|3/4|4/4|6/8]\n"
                          "      %1 --export-sheet 输出.pdf|输出.svg 乐谱文件 [--part N] [--hands right|left|both]\n"
                          "         [--bars 从-到]\n")
        .arg(program);
}

CommandLineOutcome help(const QString &program)
{
    CommandLineOutcome out;
    out.openWindow = false;
    out.standardOutput =
        usageLine(program) + QStringLiteral("QuorVane 识谱练习：在钢琴键盘上找出五线谱上的音符。\n"
                                            "不带参数启动时打开练习窗口；给出一个 MusicXML 乐谱文件\n"
                                            "（.musicxml、.xml、.mxl）时在“视奏练习”里打开它。\n"
                                            "\n"
                                            "选项:\n"
                                            "  -h, --help     显示本帮助并退出\n"
                                            "  -v, --version  显示版本并退出\n"
                                            "  --export-history 文件.csv\n"
                                            "                 把学习记录导出为 CSV 文件后退出\n"
                                            "  --export-sheet 输出.pdf|输出.svg [乐谱文件] [选项]\n"
                                            "                 不打开窗口，写出可打印的视奏练习谱（A4，\n"
                                            "                 --paper Letter 为信纸）后退出。不给乐谱时生成\n"
                                            "                 新的练习：--level 级别（默认 中级），--lines 行数\n"
                                            "                 （4–64，默认 8），--seed 种子（同一种子得到同一\n"
                                            "                 份谱），--clef、--key 调号（-7..7）、--time 拍号；\n"
                                            "                 给出乐谱时印出其中一段：--part 声部（从 1 数起），\n"
                                            "                 --hands 手（两行谱的声部），--bars 从-到（按顺序\n"
                                            "                 数小节，弱起小节是第 1 小节）。\n");
    return out;
}

CommandLineOutcome version()
{
    CommandLineOutcome out;
    out.openWindow = false;
    out.standardOutput = QStringLiteral("QuorVane " QUORVANE_VERSION "\n");
    return out;
}

CommandLineOutcome refuse(const QString &program, const QString &problem)
{
    CommandLineOutcome out;
    out.openWindow = false;
    out.exitCode = 2;
    // The problem is joined with + and not passed through arg(), so a %1 typed by the user stays
    // as it is; arg() here applies to the last literal alone.
    out.standardError = program + QStringLiteral(": ") + problem + QLatin1Char('\n') + usageLine(program) +
                        QStringLiteral("详细说明请运行 “%1 --help”。\n").arg(program);
    return out;
}

const QString kExportHistory = QStringLiteral("--export-history");
const QString kExportSheet = QStringLiteral("--export-sheet");

CommandLineOutcome exportHistory(const QString &program, const QString &file)
{
    // Covers both "--export-history" as the last argument and "--export-history=" with nothing
    // after the sign.
    if (file.isEmpty())
        return refuse(program, QStringLiteral("选项 “%1” 需要一个文件名").arg(kExportHistory));
    CommandLineOutcome out;
    out.openWindow = false;
    out.exportHistoryTo = file;
    return out;
}

} // namespace

QString ShownSafely(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f)
            shown += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else if (u >= 0x80 && u <= 0x9f)
            shown += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// A file name is merely remembered while the loop goes on, so "quorvane a.xml --help" still prints
// the help. With no arguments the untouched defaults come back, which open the window.
CommandLineOutcome ParseCommandLine(const QStringList &arguments)
{
    const QString program = programName(arguments);
    bool optionsEnded = false;
    CommandLineOutcome opened;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (!optionsEnded && arg == QLatin1String("--")) {
            // From here on a leading dash no longer marks an option, so "-- -h" names a score
            // called "-h".
            optionsEnded = true;
        } else if (!optionsEnded && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            return help(program);
        } else if (!optionsEnded && (arg == QLatin1String("--version") || arg == QLatin1String("-v"))) {
            return version();
        } else if (!optionsEnded && (arg == kExportHistory || arg.startsWith(kExportHistory + QLatin1Char('=')))) {
            // value() gives an empty string past the end of the list, where at() would be out of
            // range; exportHistory then refuses.
            return exportHistory(program,
                                 arg == kExportHistory ? arguments.value(i + 1) : arg.mid(kExportHistory.size() + 1));
        } else if (!optionsEnded && (arg == kExportSheet || arg.startsWith(kExportSheet + QLatin1Char('=')))) {
            // Everything after it is the sheet's (ExportSheetCommand reads it).
            CommandLineOutcome out;
            out.openWindow = false;
            // Set even when nothing follows: an empty list still differs from an unset optional.
            out.exportSheet = arguments.mid(i + 1);
            if (arg != kExportSheet)
                out.exportSheet->prepend(arg.mid(kExportSheet.size() + 1));
            return out;
        } else if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            return refuse(program, QStringLiteral("无法识别的选项 “%1”").arg(ShownSafely(arg)));
        } else if (opened.scoreFile.isEmpty() && !arg.isEmpty() && arg != QLatin1String("-")) {
            opened.scoreFile = arg; // one score; "--" before a name starting with "-"
        } else {
            // A second file, an empty argument and a lone "-" end up here.
            return refuse(program, QStringLiteral("多余的参数 “%1”").arg(ShownSafely(arg)));
        }
    }
    return opened;
}

QStringList ArgumentsFromArgv(int argc, char *argv[])
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

int PrintOutcome(const CommandLineOutcome &outcome)
{
    int exitCode = outcome.exitCode;
    if (!outcome.standardOutput.isEmpty()) {
        const QByteArray text = outcome.standardOutput.toLocal8Bit();
        // Cleared so that the message below does not report an error left by an earlier call.
        errno = 0;
        const bool whole = std::fwrite(text.constData(), 1, size_t(text.size()), stdout) == size_t(text.size());
        // A full disk or a closed stdout shows only when the buffer is flushed.
        if (std::fflush(stdout) != 0 || !whole || std::ferror(stdout)) {
            // Saved at once, because the conversions and printing below may change errno.
            const int error = errno;
            std::fprintf(stderr, "quorvane: %s\n",
                         (QStringLiteral("无法写出到标准输出：") + QString::fromLocal8Bit(std::strerror(error)))
                             .toLocal8Bit()
                             .constData());
            if (exitCode == 0)
                exitCode = 1;
        }
    }
    if (!outcome.standardError.isEmpty())
        std::fputs(outcome.standardError.toLocal8Bit().constData(), stderr);
    return exitCode;
}
