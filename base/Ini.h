#pragma once

#include "base/SettingsKeys.h"

#include <QPoint>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSettings;

// Keys of Doorlinx.ini are matched without regard to letter case, while Qt's INI backend is
// case-sensitive on Linux. These helpers find a key (and its groups) in any spelling before a read
// and remove other spellings before a write, so the file never holds one key twice.
namespace Ini {

inline constexpr char fileName[] = "Doorlinx.ini";

// What lies at a settings file's path, as found without following a link.
enum class FileKind {
    Missing,
    File,      // a regular file of the user
    Directory, // a folder of the user: reads find nothing and writes fail, harmlessly
    Link,      // a symbolic link, dangling or to anything but a fifo or device
    Foreign,   // a file or folder of another user
    Special,   // a fifo, socket or device, or a link to one: reading it may never end
};
FileKind kindOf(const QString &path);

// The program's settings objects on a file are opened here and closed by SettingsFile, never
// directly: QSettings writes what is pending whenever it likes (at the next turn of the event loop,
// when another object on the same file opens, when it is destroyed), through a link and over a file
// not ours. Once the file is found replaced during the run (a link, a file of another user, a
// fifo), the run refuses it: nothing is written there again, pending changes included, objects that
// may hold some are kept unsynced until the process ends, and objects opened later read a private
// copy of what the run saw, so no read waits on a fifo. A link or a file of another user found at
// the first open is read through, never written (the caller blocks writes).
struct SettingsCloser
{
    void operator()(QSettings *settings) const;
};
using SettingsFile = std::unique_ptr<QSettings, SettingsCloser>;
SettingsFile open(const QString &path = QString::fromLatin1(fileName));
// The file was found replaced during the run: it is neither read nor written again.
bool refused(const QString &path);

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
// Whether a position was ever stored (both keys present in some spelling).
bool hasPosition(QSettings &settings, const Settings::Position &keys);

// The stored spelling of child group `name` of the current group, or `name` when there is none.
QString groupName(QSettings &settings, const QString &name);
// Every stored spelling of child group `name` of the current group, in the order QSettings lists them.
QStringList groupSpellings(QSettings &settings, const QString &name);
// Removes the child group or key `key` in every spelling.
void remove(QSettings &settings, const QString &key);

// Syncs to disk; false when the file could not be written. Qt keeps the first error as the status of
// a settings object for good, so after a false a fresh object must tell about later writes. The
// owner-only mode goes only on a regular file that was written, never on a directory or a file the
// user made read-only.
bool sync(QSettings &settings);
// Creates the file, empty and owner-only, if nothing of that name exists yet.
void ensurePrivateFile(const QString &path);

// The file exists but is not one this program would write: Qt reports a format error, or it holds a
// zero byte or is not UTF-8.
bool isDamaged(QSettings &settings);
// Something of that name exists that the program must not write: a symbolic link (even a dangling
// one), not a regular file, or a file without write permission for its owner (even when root could
// write it).
bool isReadOnly(const QString &path);
bool isLink(const QString &path);
// Copies the file to "<path>.bak", readable and writable by its owner only; false when that failed.
bool keepBackup(const QString &path);
// While blocked, sync and the device-list store leave the file alone, and setValue and remove change
// only what value() returns in this process: the run sees its own settings, the disk keeps the file
// as it was. Keyed by the absolute file name; blocking anew starts from the file again.
void setWritesBlocked(const QString &path, bool blocked);
bool writesBlocked(const QSettings &settings);

// While one is open on a file, the lookups above keep the file's top-level group and key names in
// every spelling, listed once, instead of walking every key of the file (thousands with a large device
// list) for each name not stored in exactly the spelling asked for. Writes through these helpers keep
// the list up to date, a sync drops it; whoever writes past them calls forgetNames. Passes nest.
class ReadPass
{
public:
    explicit ReadPass(QSettings &settings);
    ~ReadPass();
    ReadPass(const ReadPass &) = delete;
    ReadPass &operator=(const ReadPass &) = delete;

private:
    QString file;
};
// Something wrote to the file past these helpers: the next lookup lists the names afresh.
void forgetNames(const QSettings &settings);

} // namespace Ini
