#pragma once
// A download page served on loopback for the version check's tests. Each
// connection reads one request head, records it, then answers the way the
// test asked: a scripted series of writes (with pauses, optionally leaving the
// connection open), nothing at all, or a body that trickles.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>

class PageServer : public QObject
{
    Q_OBJECT
  public:
    enum class Mode { Script, Silent, Trickle };
    struct Write {
        QByteArray bytes;
        int pauseMs = 0; // before these bytes
    };

    // A complete response with a length and "Connection: close".
    static QByteArray response(int status, const QByteArray &body, const QByteArray &extraHeaders = {})
    {
        return "HTTP/1.1 " + QByteArray::number(status) +
               " X\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }
    static QByteArray chunk(const QByteArray &data)
    {
        return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
    }

    bool listen(const QHostAddress &address = QHostAddress::LocalHost)
    {
        connect(&server_, &QTcpServer::newConnection, this, &PageServer::accept);
        return server_.listen(address);
    }
    QUrl url(const QString &path = QStringLiteral("/download/")) const
    {
        QUrl u;
        u.setScheme(QStringLiteral("http"));
        u.setHost(server_.serverAddress().toString());
        u.setPort(server_.serverPort());
        u.setPath(path);
        return u;
    }

    void script(QList<Write> writes, bool closeAfter = true)
    {
        mode = Mode::Script;
        writes_ = std::move(writes);
        closeAfter_ = closeAfter;
    }

    Mode mode = Mode::Script;
    QList<QByteArray> requests;  // request heads, as received
    qint64 bodyBytesWritten = 0; // Trickle: body bytes written so far
    bool peerClosed = false;

  private:
    void accept()
    {
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                if (socket->property("answering").toBool())
                    return;
                QByteArray head = socket->property("head").toByteArray() + socket->readAll();
                const qsizetype end = head.indexOf("\r\n\r\n");
                socket->setProperty("head", head);
                if (end < 0)
                    return;
                requests.append(head.left(end + 4));
                socket->setProperty("answering", true);
                answer(socket);
            });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                peerClosed = true;
                socket->deleteLater();
            });
        }
    }

    void answer(QTcpSocket *socket)
    {
        switch (mode) {
        case Mode::Silent:
            return;
        case Mode::Script:
            play(socket, 0);
            return;
        case Mode::Trickle: {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [this, socket] {
                socket->write("Q");
                ++bodyBytesWritten;
            });
            timer->start(50);
            return;
        }
        }
    }

    void play(QTcpSocket *socket, qsizetype index)
    {
        QPointer<QTcpSocket> guard(socket);
        if (index == writes_.size()) {
            if (closeAfter_)
                socket->disconnectFromHost();
            return;
        }
        QTimer::singleShot(writes_[index].pauseMs, this, [this, guard, index] {
            if (!guard || guard->state() != QAbstractSocket::ConnectedState)
                return;
            guard->write(writes_[index].bytes);
            guard->flush();
            play(guard, index + 1);
        });
    }

    QTcpServer server_;
    QList<Write> writes_;
    bool closeAfter_ = true;
};

// A page without end, served from a thread of its own with blocking writes, so
// that the server pushes as fast as the client's network code takes data in,
// however busy the test's own thread is.
class EndlessPageServer : public QThread
{
  public:
    ~EndlessPageServer() override
    {
        stopping = true;
        wait();
    }
    // Starts listening on 127.0.0.1 and returns the port (0 on failure).
    quint16 begin()
    {
        start();
        while (port == 0 && !failed)
            QThread::msleep(5);
        return port;
    }

    std::atomic<qint64> bodyBytesWritten{0};
    std::atomic<bool> finished{false}; // the client went away

  protected:
    void run() override
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost)) {
            failed = true;
            return;
        }
        port = server.serverPort();
        while (!stopping && !server.waitForNewConnection(50)) {
        }
        QTcpSocket *socket = server.nextPendingConnection();
        if (!socket)
            return;
        QByteArray head;
        while (!stopping && !head.contains("\r\n\r\n") && socket->waitForReadyRead(50))
            head += socket->readAll();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n");
        const QByteArray filler(64 * 1024, 'x');
        while (!stopping && socket->state() == QAbstractSocket::ConnectedState &&
               bodyBytesWritten < (qint64(1) << 30)) {
            if (socket->bytesToWrite() == 0) {
                socket->write(filler);
                bodyBytesWritten += filler.size();
            }
            socket->waitForBytesWritten(50);
        }
        finished = true;
        delete socket;
    }

  private:
    std::atomic<quint16> port{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> stopping{false};
};
