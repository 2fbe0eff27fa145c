// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/versioncheck.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <curl/curl.h>

#ifndef _WIN32
#include "dynlib/openedlibrary.h"
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace
{

// libcurl, opened for the first check rather than linked: linked, it and
// the TLS, LDAP, SSH and Kerberos libraries it brings would load with every
// start of the program (about 7 MiB resident) for a check made seconds later
// or never.
struct CurlApi {
    CURLcode (*global_init)(long) = nullptr;
    CURL *(*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL *, CURLoption, ...) = nullptr;
    void (*easy_cleanup)(CURL *) = nullptr;
    CURLM *(*multi_init)() = nullptr;
    CURLMcode (*multi_add_handle)(CURLM *, CURL *) = nullptr;
    CURLMcode (*multi_remove_handle)(CURLM *, CURL *) = nullptr;
    CURLMcode (*multi_perform)(CURLM *, int *) = nullptr;
    CURLMcode (*multi_poll)(CURLM *, curl_waitfd[], unsigned int, int, int *) = nullptr;
    CURLMcode (*multi_wakeup)(CURLM *) = nullptr;
    CURLMsg *(*multi_info_read)(CURLM *, int *) = nullptr;
    CURLMcode (*multi_cleanup)(CURLM *) = nullptr;
    curl_slist *(*slist_append)(curl_slist *, const char *) = nullptr;
    void (*slist_free_all)(curl_slist *) = nullptr;
    bool loaded = false;
};

// Opened once, from the window's thread, before any transfer thread; curl's
// global set-up is made then too.
const CurlApi &Curl()
{
    static const CurlApi api = [] {
        CurlApi a;
#ifdef _WIN32
        a = {
            curl_global_init,      curl_easy_init,           curl_easy_setopt,   curl_easy_cleanup,   curl_multi_init,
            curl_multi_add_handle, curl_multi_remove_handle, curl_multi_perform, curl_multi_poll,     curl_multi_wakeup,
            curl_multi_info_read,  curl_multi_cleanup,       curl_slist_append,  curl_slist_free_all, true};
#else
        static const OpenedLibrary library("libcurl.so.4");
        a.loaded = library.take("curl_global_init", a.global_init) && library.take("curl_easy_init", a.easy_init) &&
                   library.take("curl_easy_setopt", a.easy_setopt) &&
                   library.take("curl_easy_cleanup", a.easy_cleanup) && library.take("curl_multi_init", a.multi_init) &&
                   library.take("curl_multi_add_handle", a.multi_add_handle) &&
                   library.take("curl_multi_remove_handle", a.multi_remove_handle) &&
                   library.take("curl_multi_perform", a.multi_perform) &&
                   library.take("curl_multi_poll", a.multi_poll) && library.take("curl_multi_wakeup", a.multi_wakeup) &&
                   library.take("curl_multi_info_read", a.multi_info_read) &&
                   library.take("curl_multi_cleanup", a.multi_cleanup) &&
                   library.take("curl_slist_append", a.slist_append) &&
                   library.take("curl_slist_free_all", a.slist_free_all);
#endif
        if (a.loaded)
            a.loaded = a.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return a; // the library stays open for the rest of the run
    }();
    return api;
}

// Host header value as a browser would write it: the name in ASCII form, an
// IPv6 literal in brackets, the port only when the address names one. We set
// it ourselves so that it stands second, where the page's server expects it.
QByteArray hostHeader(const QUrl &page)
{
    const QString host = page.host();
    QByteArray value = host.contains(QLatin1Char(':')) ? '[' + host.toLatin1() + ']' : QUrl::toAce(host);
    if (page.port() != -1)
        value += ':' + QByteArray::number(page.port());
    return value;
}

bool isWebAddress(const QUrl &page)
{
    const QString scheme = page.scheme().toLower();
    return page.isValid() && !page.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool allDigits(const QByteArray &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isDigit);
}

// The line without its line end, or a null array when it has none.
QByteArray withoutLineEnd(const QByteArray &line)
{
    if (line.endsWith("\r\n"))
        return line.chopped(2);
    if (line.endsWith('\n'))
        return line.chopped(1);
    return {};
}

// "HTTP/1.1 200 OK" (the reason may be empty or left out): the status, or -1.
int statusOf(const QByteArray &line)
{
    const QByteArray text = withoutLineEnd(line);
    if (text.size() < 12 || !(text.startsWith("HTTP/1.0 ") || text.startsWith("HTTP/1.1 ")))
        return -1;
    const QByteArray code = text.mid(9, 3);
    if (!allDigits(code) || code[0] == '0' || (text.size() > 12 && text[12] != ' '))
        return -1;
    if (text.contains('\r') || text.contains('\0'))
        return -1;
    return code.toInt();
}

} // namespace

bool AnnouncesNewVersion(bool transferComplete, int httpStatus, const QByteArray &body)
{
    return transferComplete && httpStatus >= 200 && httpStatus <= 299 && body.contains(NewVersionMarker);
}

QList<QByteArray> VersionCheckHeaders(const QUrl &page)
{
    return {
        "Content-Type: text/html",
        "Host: " + hostHeader(page),
        "Accept: text/html, */*",
        "User-Agent: Mozilla/3.0 (compatible; Indy Library)",
        // The marker is looked for in the bytes as sent, never in an inflated copy.
        "Accept-Encoding: identity",
    };
}

ResponseHead::Verdict ResponseHead::take(const QByteArray &line)
{
    total_ += line.size();
    if (line.size() > kLineLimit || total_ > kTotalLimit)
        return Verdict::Refuse;
    if (atStatusLine_) {
        status = statusOf(line);
        if (status < 0)
            return Verdict::Refuse;
        atStatusLine_ = false;
        lengthSeen_ = false;
        return status < 300 ? Verdict::Continue : Verdict::NotOk;
    }
    const QByteArray text = withoutLineEnd(line);
    if (text.isNull())
        return Verdict::Refuse;
    if (text.isEmpty()) {
        atStatusLine_ = status < 200; // an interim answer: the real one follows
        return Verdict::Continue;
    }
    const qsizetype colon = text.indexOf(':');
    if (colon > 0 && text.left(colon).compare("Content-Length", Qt::CaseInsensitive) == 0) {
        // One length of digits only: two of them, a list or a sign leaves
        // the end of the page in doubt.
        if (lengthSeen_ || !allDigits(text.mid(colon + 1).trimmed()))
            return Verdict::Refuse;
        lengthSeen_ = true;
    }
    return Verdict::Continue;
}

// One transfer: the curl handles, its thread, and what the thread found. The
// thread writes the findings; the window's thread reads them only after
// joining it.
struct VersionCheck::Transfer {
    CURL *easy = nullptr;
    CURLM *multi = nullptr;
    curl_slist *headers = nullptr;
    std::thread thread;
    std::atomic<bool> cancelled{false};

    qint64 bodyLimit = 0;
    QByteArray body;
    bool tooLarge = false;
    ResponseHead head;
    bool headRefused = false;
    CURLcode result = CURLE_GOT_NOTHING;

    ~Transfer()
    {
        cancelled = true;
        if (thread.joinable()) {
            Curl().multi_wakeup(multi);
            thread.join();
        }
        // Removing the handle and cleaning up closes the connection: nothing
        // is kept for a later request.
        if (multi && easy)
            Curl().multi_remove_handle(multi, easy);
        if (easy)
            Curl().easy_cleanup(easy);
        if (multi)
            Curl().multi_cleanup(multi);
        Curl().slist_free_all(headers);
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *self)
    {
        auto *t = static_cast<Transfer *>(self);
        const size_t length = size * count;
        if (t->cancelled)
            return 0;
        if (t->head.take(QByteArray(data, qsizetype(length))) != ResponseHead::Verdict::Continue) {
            t->headRefused = true;
            return 0; // anything but the length given ends the transfer
        }
        return length;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *self)
    {
        auto *t = static_cast<Transfer *>(self);
        const size_t length = size * count;
        if (t->cancelled)
            return 0;
        if (t->body.size() + qint64(length) > t->bodyLimit) {
            t->tooLarge = true;
            return 0;
        }
        t->body.append(data, qsizetype(length));
        return length;
    }

    static int onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Transfer *>(self)->cancelled ? 1 : 0;
    }

    // The worker: drives the transfer until it ends or is cancelled, then
    // reports to the owner's thread. Waiting happens in curl_multi_poll,
    // which the destructor's curl_multi_wakeup interrupts.
    void run(VersionCheck *owner)
    {
        int running = 1;
        while (!cancelled) {
            if (Curl().multi_perform(multi, &running) != CURLM_OK || running == 0)
                break;
            if (Curl().multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
                break;
        }
        if (cancelled)
            return;
        int left = 0;
        while (CURLMsg *message = Curl().multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE)
                result = message->data.result;
        }
        QMetaObject::invokeMethod(owner, &VersionCheck::transferEnded, Qt::QueuedConnection);
    }
};

VersionCheck::VersionCheck(QObject *parent) : QObject(parent) {}

namespace
{
QString &childProgramSetting()
{
    static QString program;
    return program;
}

// The report's words, one per ending; None is never printed.
struct EndingWord {
    VersionCheck::Ending ending;
    const char *word;
};
constexpr EndingWord kEndingWords[] = {
    {VersionCheck::Ending::Complete, "complete"},
    {VersionCheck::Ending::Failed, "failed"},
    {VersionCheck::Ending::TimedOut, "timedout"},
    {VersionCheck::Ending::TooLarge, "toolarge"},
};

// More than one report line would ever need: the rest is not read.
constexpr qint64 kChildOutputLimit = 64;
// How long past its own deadline a child may take before it is ended: its
// start (about 40 ms) and its exit; curl itself keeps to the deadline.
constexpr int kChildGraceMs = 2000;
} // namespace

void VersionCheck::setChildProgram(const QString &program)
{
    childProgramSetting() = program;
}

QString VersionCheck::childProgram()
{
    return childProgramSetting();
}

QByteArray VersionCheckChildReport(VersionCheck::Ending ending, bool newVersion)
{
    for (const EndingWord &w : kEndingWords)
        if (w.ending == ending)
            return QByteArray(w.word) + (newVersion ? " 1\n" : " 0\n");
    return "failed 0\n";
}

VersionCheckChildOutcome ReadVersionCheckChildReport(const QByteArray &output, bool exitedNormally)
{
    if (!exitedNormally || !output.endsWith('\n') || output.count('\n') != 1)
        return {};
    const QList<QByteArray> words = output.chopped(1).split(' ');
    if (words.size() != 2 || (words[1] != "0" && words[1] != "1"))
        return {};
    for (const EndingWord &w : kEndingWords)
        if (words[0] == w.word)
            // Only a whole page can announce anything, whatever a child says.
            return {w.ending, w.ending == VersionCheck::Ending::Complete && words[1] == "1"};
    return {};
}

int RunVersionCheckChild(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool deadlineOk = false;
    bool limitOk = false;
    const qint64 deadlineMs = args.value(3).toLongLong(&deadlineOk);
    const qint64 bodyLimit = args.value(4).toLongLong(&limitOk);
    if (args.size() != 5 || args.at(1) != VersionCheckChildOption || !deadlineOk || !limitOk || deadlineMs <= 0 ||
        bodyLimit < 0)
        return 2;
    VersionCheck::setChildProgram(QString()); // this process is the one that fetches
    VersionCheck check;
    check.setDeadline(std::chrono::milliseconds(deadlineMs));
    check.setBodyLimit(bodyLimit);
    QObject::connect(&check, &VersionCheck::finished, &app, [&check](bool newVersion) {
        const QByteArray line = VersionCheckChildReport(check.ending(), newVersion);
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    check.start(QUrl(args.at(2), QUrl::StrictMode));
    // The child's own and only event loop, run from main before anything
    // else: nothing waits inside it.
    return app.exec() == 0 ? 0 : 1;
}

VersionCheck::~VersionCheck()
{
    if (child_) {
        // The window closing never waits for the page: the child is ended,
        // which closes its connection with it.
        child_->disconnect(this);
        child_->kill();
        child_->waitForFinished(1000);
    }
}

void VersionCheck::start(const QUrl &page)
{
    if (running_)
        return;
    running_ = true;
    ending_ = Ending::None;

    // Only web addresses: a file: or other address must never be read here.
    if (!isWebAddress(page)) {
        conclude(false, Ending::Failed);
        return;
    }
    if (const QString program = childProgram(); !program.isEmpty()) {
        startChild(program, page);
        return;
    }
    if (!Curl().loaded) { // libcurl missing from this system
        conclude(false, Ending::Failed);
        return;
    }

    auto t = std::make_unique<Transfer>();
    t->bodyLimit = bodyLimit_;
    t->easy = Curl().easy_init();
    t->multi = Curl().multi_init();
    // curl writes a Host header of its own right after the request line; an
    // empty one first in the list removes it, so that ours goes out second,
    // in the list's order, like every other line of the list.
    t->headers = Curl().slist_append(t->headers, "Host:");
    for (const QByteArray &line : VersionCheckHeaders(page))
        t->headers = Curl().slist_append(t->headers, line.constData());
    if (!t->easy || !t->multi || !t->headers) {
        conclude(false, Ending::Failed);
        return;
    }

    CURL *e = t->easy;
    const QByteArray address = page.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    const long deadlineMs = long(deadline_.count());
    Curl().easy_setopt(e, CURLOPT_URL, address.constData()); // copied by curl
    Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    Curl().easy_setopt(e, CURLOPT_PROXY, ""); // not even one named in the environment
    Curl().easy_setopt(e, CURLOPT_NETRC, long(CURL_NETRC_IGNORED));
    Curl().easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    Curl().easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 0L);
    Curl().easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    Curl().easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    Curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, deadlineMs);
    Curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, deadlineMs);
    Curl().easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(bodyLimit_));
    Curl().easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    Curl().easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    Curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
    // Closing the window never waits for a name lookup still under way.
    Curl().easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
#endif
    Curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    Curl().easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    Curl().easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    Curl().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    Curl().easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    if (Curl().multi_add_handle(t->multi, e) != CURLM_OK) {
        conclude(false, Ending::Failed);
        return;
    }

    Transfer *raw = t.get();
    transfer_ = std::move(t);
    raw->thread = std::thread([raw, this] { raw->run(this); });
}

void VersionCheck::transferEnded()
{
    std::unique_ptr<Transfer> t = std::move(transfer_);
    if (!t)
        return;
    t->thread.join(); // its last act was to post this call
    const CURLcode result = t->result;
    const bool complete = result == CURLE_OK && !t->headRefused;
    Ending why = Ending::Failed;
    if (complete)
        why = Ending::Complete;
    else if (t->tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        why = Ending::TooLarge;
    else if (result == CURLE_OPERATION_TIMEDOUT)
        why = Ending::TimedOut;
    const bool newVersion = AnnouncesNewVersion(complete, t->head.status, t->body);
    t.reset(); // the connection closes here
    conclude(newVersion, why);
}

void VersionCheck::startChild(const QString &program, const QUrl &page)
{
    child_ = new QProcess(this);
    child_->setProgram(program);
    child_->setArguments({VersionCheckChildOption, QString::fromLatin1(page.toEncoded()),
                          QString::number(deadline_.count()), QString::number(bodyLimit_)});
    child_->setStandardInputFile(QProcess::nullDevice());
    child_->setStandardErrorFile(QProcess::nullDevice()); // failures stay quiet
    childGuard_ = new QTimer(this);
    childGuard_->setSingleShot(true);
    connect(childGuard_, &QTimer::timeout, this, [this] {
        if (child_)
            child_->kill(); // finished follows, with a crash exit: Failed, then TimedOut below
    });
    connect(child_, &QProcess::finished, this, &VersionCheck::childEnded);
    connect(child_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            childEnded();
    });
    childGuard_->start(int(deadline_.count()) + kChildGraceMs);
    child_->start(QIODevice::ReadOnly);
}

void VersionCheck::childEnded()
{
    if (!child_)
        return;
    const bool guardFired = !childGuard_->isActive();
    const bool normal = child_->state() == QProcess::NotRunning && child_->error() != QProcess::FailedToStart &&
                        child_->exitStatus() == QProcess::NormalExit && child_->exitCode() == 0;
    const QByteArray output = child_->read(kChildOutputLimit);
    child_->deleteLater();
    child_ = nullptr;
    childGuard_->deleteLater();
    childGuard_ = nullptr;
    VersionCheckChildOutcome outcome = ReadVersionCheckChildReport(output, normal);
    if (guardFired && !normal)
        outcome.ending = Ending::TimedOut;
    conclude(outcome.newVersion, outcome.ending);
}

void VersionCheck::conclude(bool newVersion, Ending why)
{
    running_ = false;
    ending_ = why;
    // Reported from the event loop: the receiver may open a modal dialog,
    // and start() never reports from inside itself.
    QMetaObject::invokeMethod(
        this, [this, newVersion] { emit finished(newVersion); }, Qt::QueuedConnection);
}
