#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QSettings;

// One entry of the "DeviceList" group, passcode in the clear.
struct DeviceRecord
{
    QString name;
    QString ip;
    quint16 port = 0;
    QString passcode;
    QString software;
    QString hardware;
    QString id;

    bool operator==(const DeviceRecord &other) const
    {
        return name == other.name && ip == other.ip && port == other.port && passcode == other.passcode &&
               software == other.software && hardware == other.hardware && id == other.id;
    }
};

// Reading and writing the device list of Doorlinx.ini; no widget, no device object.
namespace DeviceListStore {

struct Loaded
{
    QList<DeviceRecord> devices;
    // Every stored spelling of the group, dropped at the next store().
    QStringList groupSpellings;
    // The group holds exactly what store() would write for `devices`, key for key and value for
    // value, so writing it back would change nothing.
    bool canonical = false;
};

// The entries present, in file order, the first of each address only, whatever the size line says
// (missing, smaller or larger than the entries, holes). Passcodes are unscrambled with `passcodeKey`.
Loaded load(QSettings &settings, const QString &passcodeKey);

// False when the group holds entries but its size line is missing or names another last entry: the
// file was cut short or written by hand, and the caller keeps a copy before storing over it. A file
// without the group, or with an empty one, is intact.
bool isIntact(QSettings &settings);

// Replaces the group (and every other spelling of it in `staleSpellings`) with `devices`; does nothing
// while Ini::writesBlocked. The file follows at the next sync.
void store(QSettings &settings, const QList<DeviceRecord> &devices, const QStringList &staleSpellings,
           const QString &passcodeKey);

} // namespace DeviceListStore
