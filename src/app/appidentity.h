// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the running program presents itself to the desktop: name, version, the
// menu entry it belongs to and its icon, the same artwork that is installed
// into the icon theme.

#include <QIcon>

// The icon at every size that is shipped, compiled into the program.
QIcon ApplicationIcon();

// Call once the QApplication exists, before the window is shown.
void ApplyApplicationIdentity();

// The name alone, which decides where the program keeps its data; enough for
// work without a window.
void ApplyApplicationName();
