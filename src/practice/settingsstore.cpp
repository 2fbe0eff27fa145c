// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/settingsstore.h"

#include <QSettings>

// Keeps text values in the user's QSettings, in an INI file at a given path, or in a map shared
// for the run. Reads come back as text, empty for an unknown key, and QSettings writes are synced
// one by one.
QSettingsStore::QSettingsStore()
    : settings_(
          std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("QuorVane"), QStringLiteral("QuorVane")))
{
}

QSettingsStore::QSettingsStore(const QString &iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

QSettingsStore::~QSettingsStore() = default;

QString QSettingsStore::value(const QString &key) const
{
    return settings_->value(key).toString();
}

void QSettingsStore::setValue(const QString &key, const QString &value)
{
    settings_->setValue(key, value);
    settings_->sync();
}

SettingsStore &SettingsKeptInMemory()
{
    static MemorySettingsStore store;
    return store;
}
