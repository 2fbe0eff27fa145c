#include "history/historycsv.h"

#include "history/historyrecord.h"
#include "notes/keys.h"

#include <QDateTime>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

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

} // namespace

bool ExportAnswersCsv(QSqlDatabase db, const QString &file, QString &error)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        error = out.errorString();
        return false;
    }
    QString chunk = CsvLine({QStringLiteral("时间"), QStringLiteral("模式"), QStringLiteral("练习编号"),
                             QStringLiteral("谱号"), QStringLiteral("题目"), QStringLiteral("题目 MIDI"),
                             QStringLiteral("所按的键"), QStringLiteral("所按的键 MIDI"), QStringLiteral("结果"),
                             QStringLiteral("超时"), QStringLiteral("用时（毫秒）"), QStringLiteral("作答方式")});
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT at, mode, session_id, clef, spelling, notes, pressed, correct, timed_out, "
                               "response_ms, source FROM answers ORDER BY at, id"))) {
        error = q.lastError().text();
        return false;
    }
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
                          AnswerSourceName(AnswerSource(q.value(10).toInt()))});
        if (chunk.size() > 1 << 16)
            out.write(std::exchange(chunk, {}).toUtf8());
    }
    if (q.lastError().isValid()) {
        error = q.lastError().text();
        return false;
    }
    out.write(chunk.toUtf8());
    if (!out.commit()) {
        error = out.errorString();
        return false;
    }
    return true;
}
