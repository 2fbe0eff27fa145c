#include "update/versioncheck.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>

namespace
{

// Host header value as Qt itself would write it: the name in ASCII form, an
// IPv6 literal in brackets, the port only when the address names one. We set
// it ourselves so that it stands second, where the page's server expects it.
QByteArray hostHeader(const QUrl &page)
{
    const QString host = page.host();
    QByteArray value;
    QHostAddress literal;
    if (literal.setAddress(host))
        value = literal.protocol() == QAbstractSocket::IPv6Protocol ? '[' + host.toLatin1() + ']' : host.toLatin1();
    else
        value = QUrl::toAce(host);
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

} // namespace

bool AnnouncesNewVersion(bool transferComplete, int httpStatus, const QByteArray &body)
{
    return transferComplete && httpStatus >= 200 && httpStatus <= 299 && body.contains(NewVersionMarker);
}

QNetworkRequest VersionCheckRequest(const QUrl &page)
{
    QNetworkRequest request(page);
    request.setRawHeader("Content-Type", "text/html");
    request.setRawHeader("Host", hostHeader(page));
    request.setRawHeader("Accept", "text/html, */*");
    request.setRawHeader("User-Agent", "Mozilla/3.0 (compatible; Indy Library)");
    // Without this Qt asks for gzip and inflates behind our back; the marker is
    // looked for in the bytes as sent.
    request.setRawHeader("Accept-Encoding", "identity");

    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    return request;
}

VersionCheck::VersionCheck(QObject *parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)), deadlineTimer_(new QTimer(this))
{
    manager_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    deadlineTimer_->setSingleShot(true);
    connect(deadlineTimer_, &QTimer::timeout, this, [this] { stop(Ending::TimedOut); });
}

VersionCheck::~VersionCheck()
{
    if (reply_)
        reply_->disconnect(this); // the manager, our child, deletes it and so cancels it
}

void VersionCheck::start(const QUrl &page)
{
    if (running_)
        return;
    running_ = true;
    ending_ = Ending::None;
    body_.clear();

    // Only web addresses: a file: or other address must never be read here.
    if (!isWebAddress(page)) {
        conclude(false, Ending::Failed);
        return;
    }

    reply_ = manager_->get(VersionCheckRequest(page));
    reply_->setReadBufferSize(kReadBufferSize);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &VersionCheck::onHeaders);
    connect(reply_, &QNetworkReply::readyRead, this, &VersionCheck::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &VersionCheck::onFinished);
    deadlineTimer_->start(deadline_);
}

void VersionCheck::onHeaders()
{
    if (!reply_)
        return;
    // Nothing but a 2xx page can count: stop reading a redirect or an error page.
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        stop(Ending::Failed);
        return;
    }
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > bodyLimit_)
        stop(Ending::TooLarge);
}

void VersionCheck::onReadyRead()
{
    while (reply_ && reply_->bytesAvailable() > 0) {
        body_ += reply_->read(bodyLimit_ + 1 - body_.size());
        if (body_.size() > bodyLimit_) {
            stop(Ending::TooLarge);
            return;
        }
    }
}

void VersionCheck::onFinished()
{
    if (!reply_)
        return;
    onReadyRead(); // whatever arrived with the end of the transfer
    QNetworkReply *reply = reply_;
    if (!reply)
        return; // over the limit
    reply_ = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    bool complete = reply->error() == QNetworkReply::NoError;
    // Qt may take a connection closed early for the end of the page; a body
    // shorter than its announced length was cut off all the same.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != body_.size())
        complete = false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    conclude(AnnouncesNewVersion(complete, status, body_), complete ? Ending::Complete : Ending::Failed);
}

// Ends the check here and drops the transfer. Deleting the reply cancels the
// request and closes its connection; abort() is not used because Qt complains
// when a reply that already carries an error status is aborted.
void VersionCheck::stop(Ending why)
{
    QNetworkReply *reply = reply_;
    if (!reply)
        return;
    reply_ = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    conclude(false, why);
}

void VersionCheck::conclude(bool newVersion, Ending why)
{
    deadlineTimer_->stop();
    body_.clear();
    body_.squeeze();
    running_ = false;
    ending_ = why;
    // Reported from the event loop: the receiver may open a modal dialog, which
    // should not run inside the network reply's own signal.
    QMetaObject::invokeMethod(
        this, [this, newVersion] { emit finished(newVersion); }, Qt::QueuedConnection);
}
