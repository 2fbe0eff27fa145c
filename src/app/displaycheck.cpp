// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/displaycheck.h"

#include <QList>

#include <cstdio>
#include <cstdlib>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#include <utility>

namespace
{

// Decides whether an X11 or Wayland display can be reached and words the one-line message when
// none can. DisplayProblem works on a snapshot of the environment and on probe functions passed
// in, so the same logic serves before the toolkit starts and again when its start fails.
// DisplayWatch covers that second case: it collects messages in shared static state until
// release() replays them or a fatal message ends the process. Because that state is shared, one
// watch at a time can be active.
enum class Kind { X11, Wayland, Other };

Kind kindOf(const QByteArray &platform)
{
    if (platform == "xcb")
        return Kind::X11;
    // A prefix match, so variants such as "wayland-egl" count too.
    if (platform.startsWith("wayland"))
        return Kind::Wayland;
    return Kind::Other;
}

// The platforms the toolkit will try, without their options ("xcb:x=y").
QList<QByteArray> platformsTried(const QByteArray &setting)
{
    QList<QByteArray> names;
    for (const QByteArray &entry : setting.split(';')) {
        // Cuts options and spaces: "xcb:x=y; wayland" yields "xcb" and "wayland". Empty entries
        // are dropped, so an unset variable reaches the default below.
        const QByteArray name = entry.left(entry.indexOf(':') < 0 ? entry.size() : entry.indexOf(':')).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    if (names.isEmpty())
        names = {"xcb", "wayland"}; // the desktop decides which; either will do
    return names;
}

// WAYLAND_DISPLAY names a socket in the runtime folder (an absolute path is
// taken as it is); unset, libwayland looks for "wayland-0".
QByteArray waylandSocketPath(const DisplayEnvironment &env)
{
    const QByteArray name = env.waylandDisplay.isEmpty() ? QByteArray("wayland-0") : env.waylandDisplay;
    if (name.startsWith('/'))
        return name;
    // A relative name has no place without the runtime folder; the empty result tells the caller
    // there is no socket to try.
    if (env.runtimeDir.isEmpty())
        return {};
    return env.runtimeDir + '/' + name;
}

QString quoted(const QByteArray &name)
{
    return QStringLiteral("“%1”").arg(QString::fromLocal8Bit(name));
}

} // namespace

DisplayEnvironment DisplayEnvironment::fromProcess()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_RUNTIME_DIR")};
}

DisplayProbes DisplayProbes::real()
{
    return {X11DisplayAnswers, WaylandSocketAnswers};
}

DisplayProbes DisplayProbes::beforeToolkit()
{
    return {[](const QByteArray &) { return true; }, WaylandSocketAnswers};
}

QString DisplayProblem(const DisplayEnvironment &env, const DisplayProbes &probes)
{
    const QList<QByteArray> platforms = platformsTried(env.platform);
    bool triesX11 = false;
    bool triesWayland = false;
    for (const QByteArray &p : platforms) {
        switch (kindOf(p)) {
        case Kind::Other:
            // One platform of another kind settles it: "xcb;offscreen" reports no problem,
            // whatever the displays do.
            return {};
        case Kind::X11:
            triesX11 = true;
            break;
        case Kind::Wayland:
            triesWayland = true;
            break;
        }
    }
    if (triesX11 && !env.x11Display.isEmpty() && probes.x11(env.x11Display))
        return {};
    // With WAYLAND_DISPLAY unset this may still find "wayland-0", but the message below names just
    // displays that were set.
    const QByteArray socket = waylandSocketPath(env);
    if (triesWayland && !socket.isEmpty() && probes.wayland(socket))
        return {};

    QStringList tried;
    if (triesX11 && !env.x11Display.isEmpty())
        tried << quoted(env.x11Display);
    if (triesWayland && !env.waylandDisplay.isEmpty())
        tried << quoted(env.waylandDisplay);
    const QString lead = QStringLiteral("QuorVane 需要图形桌面：无法连接显示器");
    if (!tried.isEmpty())
        return lead + QLatin1Char(' ') + tried.join(QStringLiteral("或")) + QStringLiteral("。");
    // At least one flag is true here: the platform list is never empty, and other kinds have
    // already returned.
    const QString unset = triesX11 && triesWayland ? QStringLiteral("DISPLAY 和 WAYLAND_DISPLAY 均未设置")
                          : triesX11               ? QStringLiteral("DISPLAY 未设置")
                                                   : QStringLiteral("WAYLAND_DISPLAY 未设置");
    return lead + QStringLiteral("（%1）。").arg(unset);
}

bool X11DisplayAnswers(const QByteArray &display)
{
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    // xcb_connect does not return null on failure but a connection in an error state, which must
    // be disconnected as well.
    const bool answered = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answered;
}

bool WaylandSocketAnswers(const QByteArray &socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= keeps one byte for the closing zero, which the zeroed address already holds.
    if (socketPath.isEmpty() || size_t(socketPath.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answered = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

namespace
{

struct Watched {
    DisplayEnvironment environment;
    QList<QByteArray> categories; // with the messages, in order
    QList<QtMsgType> types;
    QStringList texts;
};

Watched *watched = nullptr; // while a DisplayWatch holds messages back

} // namespace

DisplayWatch::DisplayWatch(const DisplayEnvironment &environment)
{
    // Static because a message handler is a plain function and cannot carry an object.
    static Watched state;
    state = {environment, {}, {}, {}};
    // Set before the handler is installed, since hold() uses this pointer without checking it.
    watched = &state;
    watching_ = true;
    qInstallMessageHandler(&DisplayWatch::hold);
}

void DisplayWatch::hold(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg) {
        // The bytes are copied, as the context's pointer need not outlive this call.
        watched->categories << QByteArray(context.category ? context.category : "default");
        watched->types << type;
        watched->texts << text;
        return;
    }
    const QString problem =
        DisplayProblem(watched->environment, {[](const QByteArray &) { return false; }, WaylandSocketAnswers});
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
        std::fflush(stderr);
        // Leaves without running exit handlers or static destructors, hence the explicit flush
        // before it.
        std::_Exit(1);
    }
    // Not for want of a display: the toolkit's own words, then its abort.
    for (const QString &t : std::as_const(watched->texts))
        std::fprintf(stderr, "%s\n", t.toLocal8Bit().constData());
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::abort();
}

void DisplayWatch::release()
{
    // Makes a second call harmless, as when the destructor follows an explicit release().
    if (!std::exchange(watching_, false))
        return;
    // The default handler must be back before the replay, or hold() would append to the lists
    // being walked.
    qInstallMessageHandler(nullptr);
    for (qsizetype i = 0; i < watched->texts.size(); ++i) {
        const QMessageLogContext context(nullptr, 0, nullptr, watched->categories[i].constData());
        qt_message_output(watched->types[i], context, watched->texts[i]);
    }
    watched = nullptr;
}
