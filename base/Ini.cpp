#include "base/Ini.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The top-level names of a file while a read pass is open on it, by case-folded name, each with its
// stored spellings in the order QSettings lists them. Listing them costs a walk over every key of the
// file; the index spares that walk on every lookup of a name not stored in exactly the given spelling.
struct TopNames
{
    int passes = 0;
    // Each listed on first use: a lookup of a group need not walk the keys for the top-level keys.
    bool groupsListed = false;
    bool keysListed = false;
    // The file on disk as the names were last known to match it: what a sync finds changed since,
    // another program wrote, and the names are listed again.
    QPair<qint64, qint64> stamp;
    QHash<QString, QStringList> groups;
    QHash<QString, QStringList> keys;
};

QHash<QString, TopNames> &readPasses()
{
    static QHash<QString, TopNames> files;
    return files;
}

QPair<qint64, qint64> fileStamp(const QString &path)
{
    const QFileInfo info(path);
    return {info.exists() ? info.size() : -1, info.lastModified().toMSecsSinceEpoch()};
}

// The index for the top level of `settings`; null outside a read pass or inside a group.
TopNames *topNames(QSettings &settings)
{
    auto &files = readPasses();
    if (files.isEmpty() || !settings.group().isEmpty())
        return nullptr;
    const auto found = files.find(settings.fileName());
    return found == files.end() ? nullptr : &*found;
}

// The top-level group or key names of the index, listed on first use.
QHash<QString, QStringList> &listed(TopNames &names, QSettings &settings, bool keys)
{
    bool &done = keys ? names.keysListed : names.groupsListed;
    QHash<QString, QStringList> &index = keys ? names.keys : names.groups;
    if (!done) {
        if (!names.groupsListed && !names.keysListed)
            names.stamp = fileStamp(settings.fileName());
        index.clear();
        for (const QString &name : keys ? settings.childKeys() : settings.childGroups())
            index[name.toCaseFolded()] << name;
        done = true;
    }
    return index;
}

void insertSorted(QStringList &names, const QString &name)
{
    const auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at == names.end() || *at != name)
        names.insert(at, name);
}

// The listed names a change of the current group must be followed in; a change inside a group is not
// followed but forgets them.
TopNames *namesToFollow(QSettings &settings)
{
    if (readPasses().isEmpty())
        return nullptr;
    if (!settings.group().isEmpty()) {
        Ini::forgetNames(settings);
        return nullptr;
    }
    return topNames(settings);
}

// `path` (relative to the current group) was just written.
void noteWritten(QSettings &settings, const QString &path)
{
    TopNames *names = namesToFollow(settings);
    if (!names)
        return;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    if (slash < 0 && names->keysListed)
        insertSorted(names->keys[path.toCaseFolded()], path);
    else if (slash >= 0 && names->groupsListed)
        insertSorted(names->groups[path.left(slash).toCaseFolded()], path.left(slash));
}

void dropName(QHash<QString, QStringList> &index, const QString &name)
{
    const auto found = index.find(name.toCaseFolded());
    if (found == index.end())
        return;
    found->removeAll(name);
    if (found->isEmpty())
        index.erase(found);
}

// `path` (a key or a group, relative to the current group) was just removed.
void noteRemoved(QSettings &settings, const QString &path)
{
    TopNames *names = namesToFollow(settings);
    if (!names)
        return;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString top = slash < 0 ? path : path.left(slash);
    if (slash < 0 && names->keysListed && !settings.contains(top))
        dropName(names->keys, top);
    if (!names->groupsListed)
        return;
    // A group lives while any key is under it: the walk covers that group's keys only.
    settings.beginGroup(top);
    const bool left = !settings.allKeys().isEmpty();
    settings.endGroup();
    if (!left)
        dropName(names->groups, top);
}

// The names of the current group that match `part` in any case, in the order QSettings lists them.
QStringList matching(QSettings &settings, const QString &part, bool keys)
{
    if (TopNames *names = topNames(settings))
        return listed(*names, settings, keys).value(part.toCaseFolded());
    QStringList found;
    for (const QString &name : keys ? settings.childKeys() : settings.childGroups()) {
        if (name.compare(part, Qt::CaseInsensitive) == 0)
            found << name;
    }
    return found;
}

void collect(QSettings &settings, const QStringList &path, int level, const QString &prefix, QStringList &out)
{
    const bool last = level == path.size() - 1;
    for (const QString &name : matching(settings, path.at(level), last)) {
        if (last) {
            out << prefix + name;
        } else {
            settings.beginGroup(name);
            collect(settings, path, level + 1, prefix + name + QLatin1Char('/'), out);
            settings.endGroup();
        }
    }
}

// `name` as the current group stores it: the exact spelling when present, else the first in any case.
QString storedGroup(QSettings &settings, const QString &name)
{
    const QStringList groups = matching(settings, name, false);
    if (groups.isEmpty() || groups.contains(name))
        return name;
    return groups.first();
}

// `key` with each of its groups in the spelling the file already has (a hand-written "[mainwindow]"
// stays one group), the key's own name as given.
QString storedGroups(QSettings &settings, const QString &key)
{
    QStringList path = key.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype level = 0; level + 1 < path.size(); ++level) {
        path[level] = storedGroup(settings, path.at(level));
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

// A settings file the program opened, by absolute path.
struct Guarded
{
    Ini::FileKind first = Ini::FileKind::Missing; // as found at the first open
    bool refused = false;
    QString standIn;        // once refused: the private copy later objects read
    QSet<QSettings *> live; // the objects open on the file itself
};

QHash<QString, Guarded> &guardedFiles()
{
    static QHash<QString, Guarded> files;
    return files;
}

// The private copies of refused files, by the copy's absolute path, each naming its file.
QHash<QString, QString> &standIns()
{
    static QHash<QString, QString> copies;
    return copies;
}

// The file `settings` stands for: a private copy stands for the file refused.
QString logicalPath(const QSettings &settings)
{
    const QString path = QFileInfo(settings.fileName()).absoluteFilePath();
    const auto &copies = standIns();
    return copies.isEmpty() ? path : copies.value(path, path);
}

bool writable(Ini::FileKind kind)
{
    return kind == Ini::FileKind::Missing || kind == Ini::FileKind::File || kind == Ini::FileKind::Directory;
}

void refuse(const QString &path, QSettings *source);

// Qt writes an object's changes at the next turn of the event loop: only when the file is still ours.
class UpdateGuard final : public QObject
{
public:
    explicit UpdateGuard(QSettings *settings) : QObject(settings) { settings->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return false;
        Ini::sync(*static_cast<QSettings *>(watched));
        return true;
    }
};

QHash<QString, QVariant> *overlay(const QSettings &settings)
{
    auto &files = blockedFiles();
    if (files.isEmpty())
        return nullptr;
    const auto found = files.find(logicalPath(settings));
    return found == files.end() ? nullptr : &*found;
}

void refuse(const QString &path, QSettings *source)
{
    Guarded &file = guardedFiles()[path];
    file.refused = true;
    blockedFiles().insert(path, blockedFiles().value(path));
    if (!file.standIn.isEmpty())
        return;
    static QTemporaryDir copies;
    file.standIn = copies.filePath(QString::number(standIns().size()) + QLatin1Char('-') + QFileInfo(path).fileName());
    standIns().insert(file.standIn, path);
    // What the run saw of the file, pending changes included, comes from any object at the top level;
    // with none (the file was never readable) the copy is empty.
    if (!source || !source->group().isEmpty()) {
        source = nullptr;
        for (QSettings *other : std::as_const(file.live)) {
            if (other->group().isEmpty()) {
                source = other;
                break;
            }
        }
    }
    QSettings copy(file.standIn, QSettings::IniFormat);
    if (source) {
        for (const QString &key : source->allKeys())
            copy.setValue(key, source->value(key));
    }
    copy.sync();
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
    const QString exact = storedGroups(settings, key);
    for (const QString &other : spellings(settings, key)) {
        if (other != exact) {
            settings.remove(other);
            noteRemoved(settings, other);
        }
    }
    settings.setValue(exact, value);
    noteWritten(settings, exact);
}

QString groupName(QSettings &settings, const QString &name)
{
    return storedGroup(settings, name);
}

QStringList groupSpellings(QSettings &settings, const QString &name)
{
    return matching(settings, name, false);
}

void remove(QSettings &settings, const QString &key)
{
    if (auto *changed = overlay(settings)) {
        changed->insert(overlayKey(settings, key), QVariant());
        return;
    }
    for (const QString &group : matching(settings, key, false)) {
        settings.remove(group);
        noteRemoved(settings, group);
    }
    for (const QString &other : spellings(settings, key)) {
        settings.remove(other);
        noteRemoved(settings, other);
    }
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

FileKind kindOf(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::lstat(name.constData(), &info) != 0)
        return FileKind::Missing;
    if (S_ISLNK(info.st_mode)) {
        // A dangling link counts as a link; one to a fifo or a device could block any read.
        if (::stat(name.constData(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))
            return FileKind::Link;
        return FileKind::Special;
    }
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return FileKind::Special;
    if (info.st_uid != ::geteuid())
        return FileKind::Foreign;
    return S_ISDIR(info.st_mode) ? FileKind::Directory : FileKind::File;
#else
    const QFileInfo info(path);
    if (info.isSymLink())
        return FileKind::Link;
    if (!info.exists())
        return FileKind::Missing;
    if (info.isDir())
        return FileKind::Directory;
    return info.isFile() ? FileKind::File : FileKind::Special;
#endif
}

SettingsFile open(const QString &name)
{
    const QString path = QFileInfo(name).absoluteFilePath();
    auto &files = guardedFiles();
    auto found = files.find(path);
    const FileKind now = found != files.end() && found->refused ? FileKind::Special : kindOf(path);
    if (found == files.end()) {
        found = files.insert(path, {});
        found->first = now;
    }
    // Read through only what is ours, or what was there from the start and can be read without
    // waiting (a link or a file of another user, which the caller never writes).
    if (!writable(now) && (now != found->first || now == FileKind::Special)) {
        refuse(path, nullptr);
        return SettingsFile(new QSettings(files.value(path).standIn, QSettings::IniFormat));
    }
    auto *settings = new QSettings(path, QSettings::IniFormat);
    found->live.insert(settings);
    new UpdateGuard(settings);
    return SettingsFile(settings);
}

bool refused(const QString &path)
{
    const auto &files = guardedFiles();
    const auto found = files.find(QFileInfo(path).absoluteFilePath());
    return found != files.end() && found->refused;
}

void SettingsCloser::operator()(QSettings *settings) const
{
    auto &files = guardedFiles();
    const auto found = files.find(QFileInfo(settings->fileName()).absoluteFilePath());
    if (found == files.end()) {
        delete settings; // a private copy
        return;
    }
    found->live.remove(settings);
    // Destroying it writes whatever is pending in any object on the file.
    if (!found->refused && writable(kindOf(found.key()))) {
        delete settings;
        return;
    }
    // Never destroyed, so never synced: it may hold changes of the run. The list outlives the
    // process's static objects too.
    static auto *const kept = new QList<QSettings *>;
    QCoreApplication::removePostedEvents(settings, QEvent::UpdateRequest);
    kept->append(settings);
}

bool sync(QSettings &settings)
{
    const QString path = logicalPath(settings);
    if (refused(path))
        return false;
    if (writesBlocked(settings))
        return true;
    // A link or anything not ours put in place while the program runs is refused for the run.
    if (!writable(kindOf(path))) {
        refuse(path, &settings);
        return false;
    }
    ensurePrivateFile(path);
    // A sync reads what others wrote to the file since it was last read: then the names are listed
    // again. The program's own write keeps them.
    auto &files = readPasses();
    const auto found = files.isEmpty() ? files.end() : files.find(path);
    TopNames *names = found == files.end() || !(found->groupsListed || found->keysListed) ? nullptr : &*found;
    const bool untouched = names && names->stamp == fileStamp(path);
    settings.sync();
    QCoreApplication::removePostedEvents(&settings, QEvent::UpdateRequest);
    if (untouched)
        names->stamp = fileStamp(path);
    else
        Ini::forgetNames(settings);
    const bool written = settings.status() == QSettings::NoError;
    const QFileInfo info(path);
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
    if (refused(absolute))
        return;
    if (blocked)
        blockedFiles().insert(absolute, {});
    else
        blockedFiles().remove(absolute);
}

ReadPass::ReadPass(QSettings &settings) : file(settings.fileName())
{
    ++readPasses()[file].passes;
}

ReadPass::~ReadPass()
{
    auto &files = readPasses();
    const auto found = files.find(file);
    if (found != files.end() && --found->passes == 0)
        files.erase(found);
}

void forgetNames(const QSettings &settings)
{
    auto &files = readPasses();
    if (files.isEmpty())
        return;
    const auto found = files.find(settings.fileName());
    if (found != files.end())
        found->groupsListed = found->keysListed = false;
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
    if (settings.contains(keys.x.path()) && settings.contains(keys.y.path()))
        return true;
    return !spellings(settings, keys.x.path()).isEmpty() && !spellings(settings, keys.y.path()).isEmpty();
}

} // namespace Ini
