// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the program can show its window at all, judged before the toolkit
// starts: without a desktop to draw on, the toolkit would abort with advice to
// reinstall; the program says plainly what is missing and exits instead.
// Only the X11 and Wayland platforms are judged; when the toolkit is told to
// draw somewhere else (offscreen, minimal, vnc ...), that is its own affair.

#include <QByteArray>
#include <QString>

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
};

// The one line to print when no display can be reached, or an empty string
// when the window can be shown (or the platform is none of ours to judge).
QString DisplayProblem(const DisplayEnvironment &environment, const DisplayProbes &probes);

// The real probes: an X11 connection made with xcb (so authorisation counts
// as it will for the toolkit), and a Wayland compositor's socket connected to.
bool X11DisplayAnswers(const QByteArray &display);
bool WaylandSocketAnswers(const QByteArray &socketPath);
