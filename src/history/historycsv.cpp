// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/historycsv.h"

#include "history/historyconnection.h"
#include "history/historyrecord.h"
#include "notes/keys.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>

QString CsvField(const QString &text)
{
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quote)
        return text;
    QString s = text;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString CsvLine(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &f : fields)
        quoted << CsvField(f);
    return quoted.join(QLatin1Char(',')) + QLatin1String("\r\n");
}

namespace
{

// Local time as text for the export. Working out the local offset costs far
// more than the rest of a row, and it only changes on a quarter hour (every
// zone's offset and switch time are whole quarter hours), so it is asked once
// per quarter hour of answers.
class LocalTimeText
{
  public:
    QString operator()(qint64 msSinceEpoch)
    {
        const qint64 quarter = msSinceEpoch >= 0 ? msSinceEpoch / kQuarterHourMs : -1;
        if (quarter < 0)
            return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toString(kFormat);
        if (quarter != quarter_) {
            quarter_ = quarter;
            offsetMs_ = QDateTime::fromMSecsSinceEpoch(quarter * kQuarterHourMs).offsetFromUtc() * 1000LL;
        }
        return QDateTime::fromMSecsSinceEpoch(msSinceEpoch + offsetMs_, Qt::UTC).toString(kFormat);
    }

  private:
    static constexpr qint64 kQuarterHourMs = 15 * 60 * 1000;
    static inline const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    qint64 quarter_ = -1;
    qint64 offsetMs_ = 0;
};

QString mistakeText(const QVariant &kind)
{
    if (kind.isNull() || kind.toInt() < 0 || kind.toInt() >= kMistakeKinds)
        return QString();
    return MistakeName(Mistake(kind.toInt()));
}

// The header row, one column per field of a row below. The last six are
// figures of 视奏 (the tempo, the read-ahead span, 跟拍's offset and "准", and
// a score's piece and bar), empty for other modes and older answers.
const char *const kColumns[] = {"时间",
                                "模式",
                                "练习编号",
                                "谱号",
                                "题目",
                                "题目 MIDI",
                                "所按的键",
                                "所按的键 MIDI",
                                "结果",
                                "超时",
                                "用时（毫秒）",
                                "作答方式",
                                "限时（毫秒）",
                                "错误类型",
                                "调号",
                                "大谱表",
                                "速度（拍/分）",
                                "提前遮住（音符）",
                                "跟拍偏差（毫秒）",
                                "跟拍准",
                                "乐曲",
                                "小节"};

// A column older answers and other modes leave empty.
QString optionalText(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

QString ExportTargetProblem(const QString &file)
{
    const QFileInfo target(file);
    if (!target.exists())
        return QString();
    // A device, a pipe or a folder would be swapped for a regular file.
    if (!target.isFile())
        return QStringLiteral("“%1”不是普通文件").arg(QDir::toNativeSeparators(file));
    // Read-only to its owner (even when the system would let us write).
    const QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (!(target.permissions() & anyWrite) || !target.isWritable())
        return QStringLiteral("“%1”是只读文件").arg(QDir::toNativeSeparators(file));
    return QString();
}

ExportResult ExportAnswersCsv(QSqlDatabase db, const QString &file, QString &error, const ExportProgress &progress)
{
    if (const QString problem = ExportTargetProblem(file); !problem.isEmpty()) {
        error = problem;
        return ExportResult::Failed;
    }
    // A file replaced keeps its mode; the new one is written beside it and
    // put in its place only once complete.
    const QFileInfo before(file);
    const std::optional<QFileDevice::Permissions> keptMode =
        before.exists() ? std::optional(before.permissions()) : std::nullopt;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        error = out.errorString();
        return ExportResult::Failed;
    }
    // The byte-order mark tells spreadsheet programs the file is UTF-8;
    // without it many take it for the local code page and garble the text.
    QStringList header;
    for (const char *column : kColumns)
        header << QString::fromUtf8(column);
    QString chunk = QChar(0xFEFF) + CsvLine(header);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    qint64 total = 0;
    if (progress) {
        if (!q.exec(QStringLiteral("SELECT count(*) FROM answers")) || !q.next()) {
            error = q.lastError().text();
            return ExportResult::Failed;
        }
        total = q.value(0).toLongLong();
        q.finish();
        if (!progress(0, total)) {
            out.cancelWriting();
            return ExportResult::Cancelled;
        }
    }
    if (!q.exec(QStringLiteral(
            "SELECT at, mode, session_id, clef, spelling, notes, pressed, correct, timed_out, "
            "response_ms, source, limit_ms, mistake, key_fifths, grand_staff, tempo, read_ahead, offset_ms, on_time, "
            "piece, bar FROM answers ORDER BY at, id"))) {
        error = q.lastError().text();
        return ExportResult::Failed;
    }
    // Asked every this many rows: often enough for a bar to move and a
    // cancel to be felt at once, rarely enough to cost nothing.
    constexpr qint64 kRowsPerReport = 2000;
    qint64 written = 0;
    LocalTimeText localTime;
    while (q.next()) {
        QStringList pressedNames;
        const QString pressed = q.value(6).toString();
        for (int midi : ParseMidiList(pressed))
            pressedNames << KeyNameOfMidi(midi);
        chunk += CsvLine({localTime(q.value(0).toLongLong()), HistoryModeName(HistoryMode(q.value(1).toInt())),
                          q.value(2).toString(), ClefName(Clef(q.value(3).toInt())), q.value(4).toString(),
                          q.value(5).toString(), pressedNames.join(QLatin1Char(',')), pressed,
                          q.value(7).toBool() ? QStringLiteral("对") : QStringLiteral("错"),
                          q.value(8).toBool() ? QStringLiteral("是") : QStringLiteral("否"), q.value(9).toString(),
                          AnswerSourceName(AnswerSource(q.value(10).toInt())),
                          // No limit, no mistake, or a key not kept (older answers): empty.
                          q.value(11).toInt() > 0 ? q.value(11).toString() : QString(), mistakeText(q.value(12)),
                          q.value(13).isNull() ? QString() : KeySignature(q.value(13).toInt()).name(),
                          q.value(14).toBool() ? QStringLiteral("是") : QStringLiteral("否"),
                          // A note of 视奏 only; 跟拍 figures only in 跟拍模式, the piece
                          // and bar only for a score's notes: otherwise empty.
                          optionalText(q.value(15)), optionalText(q.value(16)), optionalText(q.value(17)),
                          q.value(18).isNull()   ? QString()
                          : q.value(18).toBool() ? QStringLiteral("是")
                                                 : QStringLiteral("否"),
                          q.value(19).toString(), q.value(20).toString()});
        if (chunk.size() > 1 << 16)
            out.write(std::exchange(chunk, {}).toUtf8());
        // Rows added since the count was taken are written too.
        if (++written % kRowsPerReport == 0 && progress && !progress(written, std::max(total, written))) {
            out.cancelWriting();
            return ExportResult::Cancelled;
        }
    }
    if (q.lastError().isValid()) {
        error = q.lastError().text();
        return ExportResult::Failed;
    }
    out.write(chunk.toUtf8());
    if (!out.commit()) {
        error = out.errorString();
        return ExportResult::Failed;
    }
    if (keptMode && !QFile::setPermissions(file, *keptMode)) {
        error = QStringLiteral("无法恢复“%1”的权限").arg(QDir::toNativeSeparators(file));
        return ExportResult::Failed;
    }
    if (progress)
        progress(written, written);
    return ExportResult::Written;
}

QString UnreadableHistorySentence(const QString &historyFile)
{
    return QStringLiteral("无法读取学习记录 %1").arg(QDir::toNativeSeparators(historyFile));
}

ExportResult ExportHistoryFileCsv(const QString &historyFile, const QString &file, QString &error,
                                  const ExportProgress &progress)
{
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("history-export-%1").arg(++serial);
    ExportResult result = ExportResult::Failed;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(historyFile);
        // Read-only: the program's own connection stays the only writer.
        db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(HistoryConnection::kBusyWaitMs));
        if (db.open())
            result = ExportAnswersCsv(db, file, error, progress);
        else
            error = UnreadableHistorySentence(historyFile);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}
