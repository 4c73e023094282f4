#pragma once

#include "base/SettingsKeys.h"

#include <QPoint>
#include <QStringList>
#include <QVariant>

class QSettings;

// Keys of Doorlinx.ini are matched without regard to letter case, while Qt's INI backend is
// case-sensitive on Linux. These helpers find a key (and its groups) in any spelling before a read
// and remove other spellings before a write, so the file never holds one key twice.
namespace Ini {

inline constexpr char fileName[] = "Doorlinx.ini";

// Every stored spelling of `key` (relative to the current group), exact spelling first.
QStringList spellings(QSettings &settings, const QString &key);
QVariant value(QSettings &settings, const QString &key, const QVariant &defaultValue = {});
void setValue(QSettings &settings, const QString &key, const QVariant &value);
// A key of the table, with its default when absent.
QVariant value(QSettings &settings, const Settings::Key &key);
void setValue(QSettings &settings, const Settings::Key &key, const QVariant &value);
// A window's stored position (a frame position, as QWidget::pos()), and storing it.
QPoint position(QSettings &settings, const Settings::Position &keys);
void setPosition(QSettings &settings, const Settings::Position &keys, const QPoint &position);

// The stored spelling of child group `name` of the current group, or `name` when there is none.
QString groupName(QSettings &settings, const QString &name);
// Removes the child group or key `key` in every spelling.
void remove(QSettings &settings, const QString &key);

// Syncs to disk and keeps the file readable and writable by its owner only.
void sync(QSettings &settings);
// Creates the file, empty and owner-only, if it does not exist yet.
void ensurePrivateFile(const QString &path);

} // namespace Ini
