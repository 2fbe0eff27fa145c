// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A widget that is not a button answers a click: the left button let go over
// it calls `clicked` (the MIDI indicators open "输入设置" so).

#include <functional>

class QWidget;

void CallOnClick(QWidget *widget, std::function<void()> clicked);
