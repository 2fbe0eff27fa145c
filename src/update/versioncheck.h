// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one-time look at the download page for a newer version.
//
// One GET of the page, made with libcurl on a thread of its own so that
// nothing a server sends can hold the window's thread; the result comes back
// to the window's thread as a queued call. The check is deliberately narrow:
// http and https only, no proxy, no redirects, no cookies, no credentials, no
// decompression, HTTP/1.1, a bounded status line, header and body, an overall
// deadline, no second attempt and no connection kept afterwards. Nothing from
// the page is used except whether it carries the marker; every failure simply
// ends the check with "no new version".
//
// In the program the transfer runs in a short-lived child: the program itself
// started again with a hidden option (RunVersionCheckChild), which makes the
// same check and prints one line. libcurl and the TLS libraries it brings
// (about 8 MB resident, 4 MB of it staying after libcurl is closed) are then
// never mapped into the window's process.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

class QProcess;
class QTimer;

#include <chrono>
#include <memory>

// The text whose presence on the download page announces a newer version.
inline const QByteArray NewVersionMarker = QByteArrayLiteral("QuorVane V2.0");

// The decision: only a transfer that completed without error, with a 2xx
// status, whose raw body contains the marker (byte for byte, case-sensitive,
// anywhere) announces a new version. Redirects and error pages never do, nor
// does a body that was cut off, even if the marker arrived before the cut.
bool AnnouncesNewVersion(bool transferComplete, int httpStatus, const QByteArray &body);

// The request's header lines after the request line: Content-Type, Host,
// Accept and User-Agent in that order, then Accept-Encoding: identity so the
// body arrives as the server sent it.
QList<QByteArray> VersionCheckHeaders(const QUrl &page);

// What a response's head may be. Lines are judged one at a time as they
// arrive (each with its line end), the status line first.
struct ResponseHead {
    static constexpr qsizetype kLineLimit = 16 * 1024; // the status line and each header line
    static constexpr qsizetype kTotalLimit = 64 * 1024;

    enum class Verdict {
        Continue, // read on
        Refuse,   // not a well-formed HTTP/1.x head, or over a limit
        NotOk,    // a well-formed final answer that is not 2xx: stop reading
    };
    Verdict take(const QByteArray &line);

    int status = 0; // of the last status line taken
  private:
    bool atStatusLine_ = true;
    bool lengthSeen_ = false;
    qsizetype total_ = 0;
};

class VersionCheck : public QObject
{
    Q_OBJECT
  public:
    // How the last check ended.
    enum class Ending {
        None,     // never started, or still running
        Complete, // the page arrived whole (whatever its content)
        Failed,   // refused, unreachable, not 2xx, malformed, cut off, not http(s)
        TimedOut, // the overall deadline passed
        TooLarge, // the body was (or was announced to be) over the limit
    };

    static constexpr std::chrono::milliseconds kDefaultDeadline{10000};
    // The page is small; a few hundred KiB leaves plenty of room.
    static constexpr qint64 kDefaultBodyLimit = 256 * 1024;

    explicit VersionCheck(QObject *parent = nullptr);
    // Returns at once even mid-transfer: the transfer is told to stop and its
    // thread wakes and ends without reading on.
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

    struct Transfer; // the worker's side

    // The program that runs checks as its child (the program's own file,
    // given by main); empty, the default: checks run in this process, on a
    // thread of their own. Process-wide, read when a check starts.
    static void setChildProgram(const QString &program);
    static QString childProgram();

  signals:
    void finished(bool newVersion);

  private:
    void transferEnded();
    void startChild(const QString &program, const QUrl &page);
    void childEnded();
    void conclude(bool newVersion, Ending why);

    std::unique_ptr<Transfer> transfer_;
    QProcess *child_ = nullptr;
    QTimer *childGuard_ = nullptr;
    std::chrono::milliseconds deadline_ = kDefaultDeadline;
    qint64 bodyLimit_ = kDefaultBodyLimit;
    bool running_ = false;
    Ending ending_ = Ending::None;
};

// The hidden option that makes the program a check's child:
//   quorvane --check-version ADDRESS DEADLINE_MS BODY_LIMIT
inline const QString VersionCheckChildOption = QStringLiteral("--check-version");

// The child's one line on standard output: how the check ended and whether a
// new version is announced, e.g. "complete 1\n".
QByteArray VersionCheckChildReport(VersionCheck::Ending ending, bool newVersion);

// What the window's side makes of the child's output: anything but one
// well-formed line from a child that exited normally is a failed check.
struct VersionCheckChildOutcome {
    VersionCheck::Ending ending = VersionCheck::Ending::Failed;
    bool newVersion = false;
};
VersionCheckChildOutcome ReadVersionCheckChildReport(const QByteArray &output, bool exitedNormally);

// The child's whole run, for main: arguments are the program's (argv[0],
// the option, then its three values). Makes one check in this process,
// prints its report and returns 0; 2 when the arguments are not the three
// values.
int RunVersionCheckChild(int argc, char *argv[]);
