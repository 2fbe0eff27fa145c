#pragma once
// The one-time look at the download page for a newer version.
//
// One GET of the page, made through Qt Network on the caller's thread without
// blocking it. The check is deliberately narrow: no proxy, no redirects, no
// cookies, no authentication, no decompression, a bounded body and an overall
// deadline. Nothing from the page is used except whether it carries the
// marker; every failure simply ends the check with "no new version".

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The text whose presence on the download page announces a newer version.
inline const QByteArray NewVersionMarker = QByteArrayLiteral("QuorVane V2.0");

// The decision: only a transfer that completed without error, with a 2xx
// status, whose raw body contains the marker (byte for byte, case-sensitive,
// anywhere) announces a new version. Redirects and error pages never do, nor
// does a body that was cut off, even if the marker arrived before the cut.
bool AnnouncesNewVersion(bool transferComplete, int httpStatus, const QByteArray &body);

// The GET request for the page: Content-Type, Host, Accept and User-Agent in
// that order, then Accept-Encoding: identity so the body arrives as the server
// sent it. Redirects are not followed; HTTP/1.1 only; no cookies or stored
// credentials.
QNetworkRequest VersionCheckRequest(const QUrl &page);

class VersionCheck : public QObject
{
    Q_OBJECT
  public:
    // How the last check ended.
    enum class Ending {
        None,     // never started, or still running
        Complete, // the page arrived whole (whatever its content)
        Failed,   // refused, unreachable, not 2xx, cut off, not http(s)
        TimedOut, // the overall deadline passed
        TooLarge, // the body was (or was announced to be) over the limit
    };

    static constexpr std::chrono::milliseconds kDefaultDeadline{10000};
    // The page is small; a few hundred KiB leaves plenty of room.
    static constexpr qint64 kDefaultBodyLimit = 256 * 1024;
    // Qt reads no further ahead than this, so an endless body cannot pile up
    // in memory before the limit check sees it.
    static constexpr qint64 kReadBufferSize = 16 * 1024;

    explicit VersionCheck(QObject *parent = nullptr);
    ~VersionCheck() override;

    void setDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }
    std::chrono::milliseconds deadline() const { return deadline_; }
    void setBodyLimit(qint64 bytes) { bodyLimit_ = bytes; }
    qint64 bodyLimit() const { return bodyLimit_; }

    // Starts fetching the page. Ignored while a check is running. finished()
    // follows exactly once, from the event loop, never from inside start().
    void start(const QUrl &page);
    bool isRunning() const { return running_; }
    Ending ending() const { return ending_; }

  signals:
    void finished(bool newVersion);

  private:
    void onHeaders();
    void onReadyRead();
    void onFinished();
    void stop(Ending why);
    void conclude(bool newVersion, Ending why);

    QNetworkAccessManager *manager_;
    QTimer *deadlineTimer_;
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
    std::chrono::milliseconds deadline_ = kDefaultDeadline;
    qint64 bodyLimit_ = kDefaultBodyLimit;
    bool running_ = false;
    Ending ending_ = Ending::None;
};
