// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/historyconnection.h"

#include "history/historyschema.h"
#include "history/historysql.h"
#include "history/wallclock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace
{

std::atomic<int> connectionCount{0};

// SQLite's primary result codes (the low byte of an extended code).
enum SqliteCode {
    kPerm = 3,
    kBusy = 5,
    kLocked = 6,
    kCorrupt = 11,
    kCantOpen = 14,
    kNotADatabase = 26,
};

int primaryCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

} // namespace

HistoryConnection::HistoryConnection(const QString &path, const WallClock &clock)
    : path_(path), clock_(clock), name_(QStringLiteral("history-%1").arg(connectionCount++))
{
}

HistoryConnection::~HistoryConnection()
{
    disconnect();
}

QSqlDatabase HistoryConnection::database() const
{
    return QSqlDatabase::database(name_, false);
}

HistoryFailure HistoryConnection::classify(const QSqlError &error) const
{
    switch (primaryCode(error)) {
    case kBusy:
    case kLocked:
        return HistoryFailure::Busy;
    case kCorrupt:
    case kNotADatabase:
        return HistoryFailure::Unreadable;
    case kCantOpen:
    case kPerm:
        // Something is there that SQLite cannot open (a folder, a file
        // without read permission); with nothing there, the folder is at fault.
        return QFileInfo::exists(path_) ? HistoryFailure::Unreadable : HistoryFailure::NotWritable;
    default:
        return HistoryFailure::NotWritable; // a full disk, a read-only file or folder, an I/O error
    }
}

HistoryFailure HistoryConnection::connect()
{
    if (connected_)
        return HistoryFailure::None;
    if (path_ != QLatin1String(kHistoryInMemory) && !QDir().mkpath(QFileInfo(path_).absolutePath()))
        return HistoryFailure::NotWritable;
    connected_ = true;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db.setDatabaseName(path_);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyWaitMs));
    if (!db.isValid())
        return HistoryFailure::NotWritable;
    if (!db.open())
        return classify(db.lastError());
    return HistoryFailure::None;
}

void HistoryConnection::disconnect()
{
    if (!connected_)
        return;
    database().close();
    QSqlDatabase::removeDatabase(name_);
    connected_ = false;
    prepared_ = false;
}

void HistoryConnection::setBusyWait(int ms)
{
    if (!connected_)
        return;
    QSqlError ignored;
    ExecHistorySql(database(), QStringLiteral("PRAGMA busy_timeout = %1").arg(ms), ignored);
}

int HistoryConnection::versionToUpgrade()
{
    if (prepared_ || path_ == QLatin1String(kHistoryInMemory) || !QFileInfo(path_).isFile())
        return 0;
    if (connect() != HistoryFailure::None) {
        disconnect();
        return 0;
    }
    int version = 0;
    bool read = false;
    {
        QSqlDatabase db = database();
        QSqlError error;
        version = ReadSchemaVersion(db, error);
        read = !error.isValid();
    }
    disconnect(); // the upgrade's own connection may need the file to itself for a moment
    return read && version > 0 && version < kHistorySchemaVersion ? version : 0;
}

HistoryFailure HistoryConnection::prepare()
{
    if (prepared_)
        return HistoryFailure::None;
    if (held_)
        return HistoryFailure::Busy;
    if (const HistoryFailure f = connect(); f != HistoryFailure::None)
        return f;
    QSqlDatabase db = database();
    QSqlError error;
    // Read before anything is changed: a file that is not ours stays as it is.
    const int version = ReadSchemaVersion(db, error);
    if (error.isValid())
        return classify(error);
    if (version > kHistorySchemaVersion)
        return HistoryFailure::NotWritable; // a newer program's file: leave it as it is
    if (version == 0) {
        // Every history has its version table from the first; a database
        // without it but with tables of its own belongs to another program.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite%'")) || !q.next())
            return classify(q.lastError());
        if (q.value(0).toInt() > 0)
            return HistoryFailure::Unreadable;
    }
    // FULL: an answer reaches the disk with its commit, not only the kernel.
    for (const char *pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL"})
        if (!ExecHistorySql(db, QString::fromLatin1(pragma), error))
            return classify(error);
    if (version < kHistorySchemaVersion && !UpgradeSchema(db, version, error))
        return classify(error);
    prepared_ = true;
    return HistoryFailure::None;
}

QString HistoryConnection::moveAside()
{
    const QString stem = path_ + QStringLiteral(".bad-") + clock_.now().date().toString(Qt::ISODate);
    QString target = stem;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral("-wal")); ++n)
        target = stem + QLatin1Char('-') + QString::number(n);
    // The journals belong to the bad file: left beside a new file, SQLite
    // would play them into it. Copied before closing, since SQLite may remove
    // a journal it cannot use when the file closes.
    const QLatin1String journals[] = {QLatin1String("-wal"), QLatin1String("-journal")};
    for (const QLatin1String &suffix : journals)
        if (QFileInfo::exists(path_ + suffix) && !QFile::copy(path_ + suffix, target + suffix))
            return QString();
    disconnect();
    QDir dir;
    if (!dir.rename(path_, target))
        return QString();
    for (const QLatin1String &suffix : journals)
        if (QFileInfo::exists(path_ + suffix))
            QFile::remove(path_ + suffix); // its copy is beside the bad file
    if (QFileInfo::exists(path_ + QStringLiteral("-shm")))
        dir.rename(path_ + QStringLiteral("-shm"), target + QStringLiteral("-shm"));
    return QFileInfo(target).fileName();
}
