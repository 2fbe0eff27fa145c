// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the exercises keep what the learner chose between runs: a small
// key-value seam. The program keeps the values with QSettings in the user's
// settings folder; tests use a map, or an INI file of their own to check that
// a value survives a restart.

#include <QMap>
#include <QString>

#include <memory>

class QSettings;

class SettingsStore
{
  public:
    virtual ~SettingsStore() = default;
    // The stored text, or an empty string when the key was never written.
    virtual QString value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QString &value) = 0;
};

// QSettings under the program's name; with a path, an INI file there instead.
class QSettingsStore final : public SettingsStore
{
  public:
    QSettingsStore();
    explicit QSettingsStore(const QString &iniPath);
    ~QSettingsStore() override;

    QString value(const QString &key) const override;
    // Written through at once, so a crash later loses nothing.
    void setValue(const QString &key, const QString &value) override;

  private:
    std::unique_ptr<QSettings> settings_;
};

class MemorySettingsStore final : public SettingsStore
{
  public:
    QString value(const QString &key) const override { return values_.value(key); }
    void setValue(const QString &key, const QString &value) override { values_[key] = value; }

  private:
    QMap<QString, QString> values_;
};

// One store in memory for the whole run, for windows given no other: what the
// learner chooses lasts until the program ends.
SettingsStore &SettingsKeptInMemory();
