/*
 * Reads and writes settings keys whatever case the file spells them in, and looks after the file
 * itself: owner-only permissions, links, backups and signs of damage. Lookups walk the groups
 * level by level to find the stored spellings; writes reuse the stored group names and remove the
 * other spellings. While a file is blocked, changes go to an in-memory overlay, which value()
 * consults before the file. The overloads for keys and positions end in the same string-keyed
 * functions.
 */
#include "base/Ini.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStringDecoder>

namespace {

// Descends one path level per call and appends the full keys that match. For "MainWindow/x",
// groups "MainWindow" and "mainwindow" are both entered, so `out` may receive "MainWindow/x" and
// "mainwindow/X". The path must not be empty. Each group entered is left again, so the caller's
// current group is unchanged.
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

// `key` with each of its groups in the spelling the file already has (a hand-written "[mainwindow]"
// stays one group), the key's own name as given.
QString storedGroups(QSettings &settings, const QString &key)
{
    QStringList path = key.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype level = 0; level + 1 < path.size(); ++level) {
        const QStringList groups = settings.childGroups();
        if (!groups.contains(path.at(level))) {
            for (const QString &group : groups) {
                if (group.compare(path.at(level), Qt::CaseInsensitive) == 0) {
                    path[level] = group;
                    break;
                }
            }
        }
        settings.beginGroup(path.at(level));
    }
    for (qsizetype level = 0; level + 1 < path.size(); ++level)
        settings.endGroup();
    return path.join(QLatin1Char('/'));
}

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Per blocked file, what was set during the run (lower-case key path; an invalid value: removed). The
// run sees its own changes while the file on disk stays as it was.
QHash<QString, QHash<QString, QVariant>> &blockedFiles()
{
    static QHash<QString, QHash<QString, QVariant>> files;
    return files;
}

// Null means the file is not blocked. Entries are stored and looked up by absolute path, so a
// relative file name finds the same one.
QHash<QString, QVariant> *overlay(const QSettings &settings)
{
    auto &files = blockedFiles();
    if (files.isEmpty())
        return nullptr;
    const auto found = files.find(QFileInfo(settings.fileName()).absoluteFilePath());
    return found == files.end() ? nullptr : &*found;
}

// Includes the group currently entered, so "Port" inside "Client" and "Client/Port" from the root
// share the entry "client/port".
QString overlayKey(const QSettings &settings, const QString &key)
{
    const QString group = settings.group();
    return (group.isEmpty() ? key : group + QLatin1Char('/') + key).toLower();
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
    if (exact > 0)
        found.move(exact, 0);
    return found;
}

QVariant value(QSettings &settings, const QString &key, const QVariant &defaultValue)
{
    if (const auto *changed = overlay(settings)) {
        const auto found = changed->constFind(overlayKey(settings, key));
        // An invalid entry marks a removal: the default is returned instead of the value still on
        // disk.
        if (found != changed->cend())
            return found->isValid() ? *found : defaultValue;
    }
    if (settings.contains(key))
        return settings.value(key, defaultValue);
    const QStringList found = spellings(settings, key);
    return found.isEmpty() ? defaultValue : settings.value(found.first(), defaultValue);
}

void setValue(QSettings &settings, const QString &key, const QVariant &value)
{
    if (auto *changed = overlay(settings)) {
        changed->insert(overlayKey(settings, key), value);
        return;
    }
    // With "[mainwindow]" holding "x", writing "MainWindow/X" gives "mainwindow/X" here;
    // "mainwindow/x" is then removed, so one spelling remains.
    const QString exact = storedGroups(settings, key);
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
    if (auto *changed = overlay(settings)) {
        changed->insert(overlayKey(settings, key), QVariant());
        return;
    }
    // The key may also name a whole group, which goes with everything below it, in each spelling.
    for (const QString &group : settings.childGroups()) {
        if (group.compare(key, Qt::CaseInsensitive) == 0)
            settings.remove(group);
    }
    for (const QString &other : spellings(settings, key))
        settings.remove(other);
}

void ensurePrivateFile(const QString &path)
{
    // exists() follows links and is false for a dangling one, so links are tested separately;
    // opening one could create its target.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly, ownerOnly))
        file.close();
}

bool sync(QSettings &settings)
{
    const QString path = settings.fileName();
    // Counts as success: the changes live in the overlay and the file is meant to stay as it is.
    if (writesBlocked(settings))
        return true;
    // A link put in place while the program runs is not written through either.
    if (isLink(path))
        return false;
    // Created before the sync so that a new file is owner-only from the start.
    ensurePrivateFile(path);
    settings.sync();
    const bool written = settings.status() == QSettings::NoError;
    const QFileInfo info(path);
    // Sets the permissions again after the write, but not on a read-only file, which would become
    // writable by it.
    if (written && info.isFile() && !isReadOnly(path))
        QFile::setPermissions(path, ownerOnly);
    return written;
}

bool isDamaged(QSettings &settings)
{
    if (settings.status() == QSettings::FormatError)
        return true;
    QFile file(settings.fileName());
    // A missing or unreadable file is not reported as damaged.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0'))
        return true;
    QStringDecoder utf8(QStringDecoder::Utf8);
    // decode() is lazy: the conversion to QString does the decoding, and without it hasError()
    // would have nothing to report.
    static_cast<void>(QString(utf8.decode(bytes)));
    return utf8.hasError();
}

bool isLink(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

bool isReadOnly(const QString &path)
{
    const QFileInfo info(path);
    // A link, dangling or not, is never written through: it may lead to anybody's file.
    if (info.isSymLink())
        return true;
    if (!info.exists())
        return false;
    // A directory counts as read-only too. The owner's write bit is tested on its own because a
    // superuser can write even when it is cleared.
    return !info.isFile() || !info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner);
}

bool keepBackup(const QString &path)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    const QString backupPath = path + QStringLiteral(".bak");
    // Removed first: an older copy, or a link planted under that name, is not written through.
    QFile::remove(backupPath);
    QFile backup(backupPath);
    // NewOnly fails if the old copy could not be removed or the name is taken again. The flush
    // below brings out write errors, such as a full disk, before success is reported.
    if (!backup.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
        return false;
    const bool complete = backup.write(bytes) == bytes.size() && backup.flush();
    backup.close();
    return complete && QFile::setPermissions(backupPath, ownerOnly);
}

void setWritesBlocked(const QString &path, bool blocked)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Blocking starts with an empty overlay, also when the file was blocked already; unblocking
    // discards the noted changes without writing them.
    if (blocked)
        blockedFiles().insert(absolute, {});
    else
        blockedFiles().remove(absolute);
}

bool writesBlocked(const QSettings &settings)
{
    return overlay(settings) != nullptr;
}

QVariant value(QSettings &settings, const Settings::Key &key)
{
    return value(settings, key.path(), key.defaultValue ? QVariant(QString::fromLatin1(key.defaultValue)) : QVariant());
}

void setValue(QSettings &settings, const Settings::Key &key, const QVariant &value)
{
    setValue(settings, key.path(), value);
}

QPoint position(QSettings &settings, const Settings::Position &keys)
{
    // A missing coordinate takes its key's default; without one, or when the text is no number, it
    // becomes 0.
    return {value(settings, keys.x).toInt(), value(settings, keys.y).toInt()};
}

void setPosition(QSettings &settings, const Settings::Position &keys, const QPoint &position)
{
    setValue(settings, keys.x, position.x());
    setValue(settings, keys.y, position.y());
}

bool hasPosition(QSettings &settings, const Settings::Position &keys)
{
    // Both coordinates must be stored, since position() would silently fill in a missing one.
    return !spellings(settings, keys.x.path()).isEmpty() && !spellings(settings, keys.y.path()).isEmpty();
}

} // namespace Ini
