/*
 * Builds the simulator's device list from three sources: command-line texts, a client's INI file
 * and a fixed demo table. The parsers check a text completely before they write to their output
 * arguments, and report a bad one by their return value. Reading an INI file is more lenient:
 * unusable entries become warnings and the rest is kept. writeDemoIni() stores the demo table
 * through DeviceListStore with the same key that readClientIni() loads with, so the two must stay
 * in step.
 */
#include "sim/SimConfig.h"

#include "DoorlinxConfig.h"
#include "base/DeviceListStore.h"
#include "base/DeviceRules.h"
#include "base/Ini.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

const QString passcodeKey = QString::fromLatin1(DoorlinxConfig::passcodeKey);

// Keys and groups are matched without regard to case, as the client does.
QString text(QSettings &settings, const QString &key)
{
    return Ini::value(settings, key).toString();
}

// Enters the group under the spelling found in the file. The caller must call endGroup() after
// true and must not after false, since nothing was entered then.
bool enterGroup(QSettings &settings, const QString &group)
{
    const QString stored = Ini::groupName(settings, group);
    if (!settings.childGroups().contains(stored))
        return false;
    settings.beginGroup(stored);
    return true;
}

QString lastOctet(const QHostAddress &address)
{
    return address.toString().section(QLatin1Char('.'), 3, 3);
}

} // namespace

namespace SimConfig {

// "12" becomes "12FF" and an empty text "FFFF". An accepted passcode is thus four characters long,
// which leaves the empty string free to mean refusal. F itself is accepted, so a passcode that is
// already padded passes through unchanged.
QString normalisedPasscode(const QString &text)
{
    if (text.size() > 4)
        return QString();
    for (const QChar c : text) {
        if (!c.isDigit() && c != QLatin1Char('*') && c != QLatin1Char('#') && c != QLatin1Char('F'))
            return QString();
    }
    return text.leftJustified(4, QLatin1Char('F'));
}

bool parseEndpoint(const QString &text, QString *ip, quint16 *port)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return false;
    const QHostAddress address(parts.at(0));
    bool ok = false;
    // Read into a wider type than the port, so that 65536 is refused by the range check instead of
    // wrapping to 0 in the cast.
    const uint number = parts.at(1).toUInt(&ok);
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol || !ok || number == 0 || number > 65535)
        return false;
    *ip = address.toString();
    *port = quint16(number);
    return true;
}

bool parseDeviceOption(const QString &text, SimDeviceConfig *device, QString *error)
{
    // The name comes last so that it may hold colons and blanks.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2) {
        *error = QStringLiteral("expected IP:PORT[:PASSCODE[:NAME]]");
        return false;
    }
    QString ip;
    quint16 port = 0;
    if (!parseEndpoint(parts.at(0) + QLatin1Char(':') + parts.at(1), &ip, &port)) {
        *error =
            QStringLiteral("\"%1:%2\" is not an IPv4 address and a port from 1 to 65535").arg(parts.at(0), parts.at(1));
        return false;
    }
    // A passcode field that is present but empty is padded to "FFFF"; the default applies only
    // when the field is left out altogether.
    const QString passcode = parts.size() > 2 ? normalisedPasscode(parts.at(2)) : SimDeviceConfig().passcode;
    if (passcode.isEmpty()) {
        *error = QStringLiteral("the passcode must be up to 4 of 0-9, * and #");
        return false;
    }
    device->address = QHostAddress(ip);
    device->port = port;
    device->passcode = passcode;
    device->name = parts.size() > 3 ? parts.mid(3).join(QLatin1Char(':')) : QString();
    return true;
}

void completeDevice(SimDeviceConfig *device, int number)
{
    if (device->name.isEmpty())
        device->name = QStringLiteral("Device %1").arg(number);
    if (device->id.isEmpty())
        device->id = QStringLiteral("SIM-") + lastOctet(device->address);
}

SimSetup readClientIni(const QString &path)
{
    SimSetup setup;
    // Tested first because QSettings opens a missing file as an empty one without reporting an
    // error.
    if (!QFile::exists(path)) {
        setup.warnings << QStringLiteral("%1 does not exist").arg(path);
        return setup;
    }
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        setup.warnings << QStringLiteral("%1 cannot be read").arg(path);
        return setup;
    }

    // Without this group the defaults of SimSetup stay. An unusable address also keeps its
    // default, while an unusable port is replaced by DeviceRules::defaultClientPort. The port is
    // looked up inside the address's group, so both settings have to share one.
    if (enterGroup(settings, QLatin1String(Settings::clientIp.group))) {
        const QHostAddress ip(text(settings, QLatin1String(Settings::clientIp.name)));
        if (!ip.isNull() && ip.protocol() == QAbstractSocket::IPv4Protocol)
            setup.clientIp = ip.toString();
        setup.clientPort = DeviceRules::clientPort(text(settings, QLatin1String(Settings::clientPort.name)))
                               .value_or(DeviceRules::defaultClientPort);
        settings.endGroup();
    }

    // The client's own reader: the entries present, the first of each address.
    for (const DeviceRecord &record : DeviceListStore::load(settings, passcodeKey).devices) {
        SimDeviceConfig device;
        device.name = record.name;
        device.address = QHostAddress(record.ip);
        device.passcode = record.passcode;
        device.id = record.id;
        // An entry gets one warning at most, for its address before its port, and does not stop
        // the ones after it.
        if (device.address.isNull() || device.address.protocol() != QAbstractSocket::IPv4Protocol) {
            setup.warnings
                << QStringLiteral("device \"%1\": \"%2\" is not an IPv4 address, skipped").arg(device.name, record.ip);
            continue;
        }
        if (record.port == 0) {
            setup.warnings << QStringLiteral("device \"%1\": no usable port, skipped").arg(device.name);
            continue;
        }
        device.port = record.port;
        setup.devices << device;
    }
    return setup;
}

QList<SimDeviceConfig> demoDevices()
{
    const struct
    {
        const char *name;
        const char *ip;
        const char *passcode;
    } table[] = {{"Front Door", "127.0.0.2", "1234"}, {"Garage", "127.0.0.3", "2580"}, {"Lobby", "127.0.0.4", "3690"}};
    QList<SimDeviceConfig> devices;
    for (const auto &row : table) {
        SimDeviceConfig device;
        device.name = QLatin1String(row.name);
        device.address = QHostAddress(QLatin1String(row.ip));
        device.port = 8111;
        device.passcode = QLatin1String(row.passcode);
        // The size before the append gives numbers from 1. The names are already set, so only the
        // ids are filled in: SIM-2, SIM-3 and SIM-4.
        completeDevice(&device, int(devices.size()) + 1);
        devices << device;
    }
    return devices;
}

// True means that a file is there, newly written or found; `message` tells which, and is set on
// every return.
bool writeDemoIni(const QString &dir, const QString &clientIp, quint16 clientPort, QString *message)
{
    if (!QDir().mkpath(dir)) {
        *message = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    const QString path = QDir(dir).filePath(QStringLiteral("Doorlinx.ini"));
    if (QFile::exists(path)) {
        *message = QStringLiteral("%1 exists, left as it is").arg(path);
        return true;
    }
    // Created owner-only before anything is in it: the file holds the passcodes.
    {
        // The inner block closes this handle before QSettings opens the same path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            *message = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
    }
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(Settings::clientIp.path(), clientIp);
    settings.setValue(Settings::clientPort.path(), QString::number(clientPort));
    settings.setValue(QLatin1String(Settings::hardwareIdGroup) + QStringLiteral("/A1"),
                      QStringLiteral("Simulated intercom"));
    QList<DeviceRecord> records;
    // The last three fields stay empty, so the generated ids are not stored. completeDevice()
    // makes the same ones again from the addresses.
    for (const SimDeviceConfig &device : demoDevices())
        records.append(
            {device.name, device.address.toString(), device.port, device.passcode, QString(), QString(), QString()});
    DeviceListStore::store(settings, records, {}, passcodeKey);
    // Forces the write now; before it, status() could not tell whether the file was really
    // written.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        *message = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    // Set again after the write, because QSettings by default saves by putting a new file in place
    // of the old one.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    *message = QStringLiteral("wrote %1").arg(path);
    return true;
}

} // namespace SimConfig
