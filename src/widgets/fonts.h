// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's fonts by the names it was designed with, falling back to what a
// Linux desktop has: DejaVu Sans for Tahoma, URW Z003 for Monotype Corsiva,
// URW P052 for Book Antiqua, and WenQuanYi Micro Hei for every Chinese text.

#include <QFont>

QFont TahomaFont(int pixelHeight, bool bold = false);
QFont CorsivaFont(int pixelHeight); // bold italic script for the logo
QFont BookAntiquaFont(int pixelHeight, bool bold);
