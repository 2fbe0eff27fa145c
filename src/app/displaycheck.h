// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the program can show its window at all, judged before the toolkit
// starts: without a desktop to draw on, the toolkit would abort with advice to
// reinstall; the program says plainly what is missing and exits instead.
// Only the X11 and Wayland platforms are judged; when the toolkit is told to
// draw somewhere else (offscreen, minimal, vnc ...), that is its own affair.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

// What the start-up sees of its surroundings.
struct DisplayEnvironment {
    QByteArray platform;       // QT_QPA_PLATFORM: "" for the default, or a ';'-separated list
    QByteArray x11Display;     // DISPLAY
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray runtimeDir;     // XDG_RUNTIME_DIR, where Wayland sockets live

    static DisplayEnvironment fromProcess();
};

// Connects to a display and lets go again: true when it answered.
struct DisplayProbes {
    std::function<bool(const QByteArray &display)> x11;
    std::function<bool(const QByteArray &socketPath)> wayland;

    static DisplayProbes real();
    // Before the toolkit starts: an X display is taken to answer, as the
    // toolkit's own connection will tell (a second one made only to look
    // costs a round trip); a Wayland socket is connected to.
    static DisplayProbes beforeToolkit();
};

// The one line to print when no display can be reached, or an empty string
// when the window can be shown (or the platform is none of ours to judge).
QString DisplayProblem(const DisplayEnvironment &environment, const DisplayProbes &probes);

// The real probes: an X11 connection made with xcb (so authorisation counts
// as it will for the toolkit), and a Wayland compositor's socket connected to.
bool X11DisplayAnswers(const QByteArray &display);
bool WaylandSocketAnswers(const QByteArray &socketPath);

// While the toolkit starts, its messages are held back; should it find no
// display it can connect to, it would abort with advice to reinstall, and
// the program says instead, in one line, which display did not answer
// (DisplayProblem with the X display not answering) and exits with status
// 1. Once the toolkit has started, release() lets the messages held back
// through, in order, and everything after them goes its usual way.
class DisplayWatch
{
  public:
    explicit DisplayWatch(const DisplayEnvironment &environment);
    ~DisplayWatch() { release(); }
    DisplayWatch(const DisplayWatch &) = delete;
    DisplayWatch &operator=(const DisplayWatch &) = delete;
    void release();

  private:
    static void hold(QtMsgType type, const QMessageLogContext &context, const QString &text);
    bool watching_ = false;
};
