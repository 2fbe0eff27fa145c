// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A download page served on loopback for the version check's tests, from a
// thread of its own with plain sockets, so that it answers (or floods) however
// busy the test's thread is. Connections are taken one after another; each
// one's request head is read and recorded, then answered the way the test
// asked: a scripted series of writes (with pauses, optionally leaving the
// connection open), nothing at all, a body that trickles, or a stream without
// end (a prefix, then one piece repeated as fast as the client takes it in).

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

class PageServer
{
  public:
    enum class Mode { Script, Silent, Trickle, Endless };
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

    PageServer() = default;
    PageServer(const PageServer &) = delete;
    PageServer &operator=(const PageServer &) = delete;
    ~PageServer()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }

    // Listens on 127.0.0.1 (or ::1) at a port the system picks and starts
    // serving. The answer must be set up before the client connects.
    bool listen(bool ipv6 = false)
    {
        listener_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0)
            return false;
        sockaddr_storage address{};
        socklen_t length = 0;
        if (ipv6) {
            auto *a = reinterpret_cast<sockaddr_in6 *>(&address);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            length = sizeof *a;
        } else {
            auto *a = reinterpret_cast<sockaddr_in *>(&address);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *a;
        }
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port
                           : reinterpret_cast<sockaddr_in *>(&address)->sin_port);
        ipv6_ = ipv6;
        thread_ = std::thread([this] { serve(); });
        return true;
    }

    QUrl url(const QString &path = QStringLiteral("/download/")) const
    {
        QUrl u;
        u.setScheme(QStringLiteral("http"));
        u.setHost(ipv6_ ? QStringLiteral("::1") : QStringLiteral("127.0.0.1"));
        u.setPort(port_);
        u.setPath(path);
        return u;
    }

    void script(QList<Write> writes, bool closeAfter = true)
    {
        std::lock_guard lock(mutex_);
        mode_ = Mode::Script;
        writes_ = std::move(writes);
        closeAfter_ = closeAfter;
    }
    void setMode(Mode mode)
    {
        std::lock_guard lock(mutex_);
        mode_ = mode;
    }
    // `prefix` once, then `piece` over and over until the client goes away.
    void endless(const QByteArray &prefix, const QByteArray &piece)
    {
        std::lock_guard lock(mutex_);
        mode_ = Mode::Endless;
        writes_ = {{prefix}, {piece}};
    }

    QList<QByteArray> requests() const // request heads, as received
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    qint64 bytesWritten() const { return written_; } // after the request head's answer began
    bool peerClosed() const { return peerClosed_; }  // the client ended a connection
    quint16 port() const { return port_; }

  private:
    void serve()
    {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (socket < 0)
                continue;
            handle(socket);
            ::close(socket);
        }
    }

    void handle(int socket)
    {
        QByteArray head;
        while (!head.contains("\r\n\r\n")) {
            if (!waitFor(socket, POLLIN))
                return;
            char buffer[4096];
            const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
            if (n <= 0) {
                peerClosed_ = n == 0;
                return;
            }
            head.append(buffer, n);
        }
        Mode mode;
        QList<Write> writes;
        bool closeAfter;
        {
            std::lock_guard lock(mutex_);
            requests_.append(head.left(head.indexOf("\r\n\r\n") + 4));
            mode = mode_;
            writes = writes_;
            closeAfter = closeAfter_;
        }
        switch (mode) {
        case Mode::Silent:
            break;
        case Mode::Script:
            for (const Write &w : std::as_const(writes)) {
                if (!pause(w.pauseMs) || !send(socket, w.bytes, false))
                    return;
            }
            if (closeAfter)
                return;
            break;
        case Mode::Trickle:
            if (!send(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", false))
                return;
            while (pause(50) && send(socket, "Q", true)) {
            }
            return;
        case Mode::Endless: {
            if (!send(socket, writes[0].bytes, false))
                return;
            QByteArray block;
            while (block.size() < 64 * 1024)
                block += writes[1].bytes;
            while (written_ < (qint64(1) << 32) && send(socket, block, true)) {
            }
            return;
        }
        }
        // Kept open until the client gives it up.
        while (waitFor(socket, POLLIN)) {
            char buffer[4096];
            if (::recv(socket, buffer, sizeof buffer, 0) <= 0)
                break;
        }
        peerClosed_ = !stopping_;
    }

    // Waits until the socket is ready for `events`; false when stopping or the
    // client hung up without anything left to read.
    bool waitFor(int socket, short events)
    {
        while (!stopping_) {
            pollfd p{socket, events, 0};
            const int n = ::poll(&p, 1, 20);
            if (n > 0 && (p.revents & (POLLERR | POLLNVAL)))
                return noteClosed();
            if (n > 0 && (p.revents & events))
                return true;
            if (n > 0 && (p.revents & POLLHUP))
                return noteClosed();
        }
        return false;
    }
    bool noteClosed()
    {
        peerClosed_ = true;
        return false;
    }

    bool pause(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!stopping_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !stopping_;
    }

    // Sends all of `bytes`; false once the client is gone.
    bool send(int socket, const QByteArray &bytes, bool counted)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            if (!waitFor(socket, POLLOUT))
                return false;
            const ssize_t n = ::send(socket, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                return noteClosed();
            done += n;
            if (counted)
                written_ += n;
        }
        return true;
    }

    int listener_ = -1;
    quint16 port_ = 0;
    bool ipv6_ = false;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<qint64> written_{0};
    std::atomic<bool> peerClosed_{false};
    mutable std::mutex mutex_;
    Mode mode_ = Mode::Script;
    QList<Write> writes_;
    bool closeAfter_ = true;
    QList<QByteArray> requests_;
};
