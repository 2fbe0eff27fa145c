// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's own texts in Chinese: the save dialog's "Look in" and "Save", the
// standard buttons' "OK", "Yes" and "No", a text field's context menu. The
// program speaks Chinese whatever the desktop's language, so Qt's Chinese
// catalogue is loaded every time; the program's own texts are not translated
// and stay exactly as written.

class QCoreApplication;

// Loads Qt's zh_CN catalogue from Qt's translations folder into `app`.
// False when it is not installed (Debian: qt6-translations-l10n); Qt then
// speaks English and nothing else changes.
bool InstallQtChineseTranslation(QCoreApplication &app);
