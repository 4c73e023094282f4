/*
 * Looks up, replaces and removes settings by walking the QSettings tree one path level at a time.
 * The overloads for table keys and window positions end in the plain value and setValue, which
 * rely on spellings and its recursive helper. Paths are relative to whatever group the caller has
 * open. The sync here also keeps the file's mode narrow, so writers that store to disk should end
 * with it.
 */
#include "base/IniSettings.h"

#include <QFile>
#include <QSettings>

namespace {

// Every matching group is entered, not just the first: with [Client] and [CLIENT] both holding ip,
// the path client/ip yields Client/ip and CLIENT/ip. beginGroup and endGroup must stay paired, or
// the caller's current group would be changed.
void collect(QSettings &settings, const QStringList &path, int level, const QString &prefix, QStringList &out)
{
    const QString &part = path.at(level);
    const bool last = level == path.size() - 1;
    const QStringList names = last ? settings.childKeys() : settings.childGroups();
    for (const QString &name : names) {
        if (name.compare(part, Qt::CaseInsensitive) != 0)
            continue;
        if (last) {
            out << prefix + name;
        } else {
            settings.beginGroup(name);
            collect(settings, path, level + 1, prefix + name + QLatin1Char('/'), out);
            settings.endGroup();
        }
    }
}

} // namespace

namespace Ini {

QStringList spellings(QSettings &settings, const QString &key)
{
    QStringList found;
    const QStringList path = key.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (path.isEmpty())
        return found;
    collect(settings, path, 0, QString(), found);
    // Prefer the exact spelling so a read sees what this program wrote last.
    const qsizetype exact = found.indexOf(path.join(QLatin1Char('/')));
    // 0 means it already leads and -1 that it is not stored, so neither needs a move.
    if (exact > 0)
        found.move(exact, 0);
    return found;
}

QVariant value(QSettings &settings, const QString &key, const QVariant &defaultValue)
{
    // The exact key is tried first, which spares the walk over groups in the usual case.
    if (settings.contains(key))
        return settings.value(key, defaultValue);
    const QStringList found = spellings(settings, key);
    return found.isEmpty() ? defaultValue : settings.value(found.first(), defaultValue);
}

void setValue(QSettings &settings, const QString &key, const QVariant &value)
{
    // Empty parts are dropped, as in spellings, so "Client//ip" compares and stores as
    // "Client/ip".
    const QString exact = key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
    for (const QString &other : spellings(settings, key)) {
        if (other != exact)
            settings.remove(other);
    }
    settings.setValue(exact, value);
}

QString groupName(QSettings &settings, const QString &name)
{
    const QStringList groups = settings.childGroups();
    if (groups.contains(name))
        return name;
    for (const QString &group : groups) {
        if (group.compare(name, Qt::CaseInsensitive) == 0)
            return group;
    }
    return name;
}

void remove(QSettings &settings, const QString &key)
{
    // childGroups returns single names, so this loop matches only a key without a slash; paths are
    // left to spellings below.
    for (const QString &group : settings.childGroups()) {
        if (group.compare(key, Qt::CaseInsensitive) == 0)
            settings.remove(group);
    }
    for (const QString &other : spellings(settings, key))
        settings.remove(other);
}

void ensurePrivateFile(const QString &path)
{
    if (QFile::exists(path))
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        file.close();
}

void sync(QSettings &settings)
{
    // Created before the settings are written, so a new file is owner-only from the start. The
    // mode set afterwards also narrows a file that already existed.
    ensurePrivateFile(settings.fileName());
    settings.sync();
    if (QFile::exists(settings.fileName()))
        QFile::setPermissions(settings.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QVariant value(QSettings &settings, const Settings::Key &key)
{
    // The default arrives as text, so an absent "0" becomes the string "0" and readers convert it,
    // as position does with toInt.
    return value(settings, key.path(), key.defaultValue ? QVariant(QString::fromLatin1(key.defaultValue)) : QVariant());
}

void setValue(QSettings &settings, const Settings::Key &key, const QVariant &value)
{
    setValue(settings, key.path(), value);
}

QPoint position(QSettings &settings, const Settings::Position &keys)
{
    return {value(settings, keys.x).toInt(), value(settings, keys.y).toInt()};
}

void setPosition(QSettings &settings, const Settings::Position &keys, const QPoint &position)
{
    setValue(settings, keys.x, position.x());
    setValue(settings, keys.y, position.y());
}

} // namespace Ini
