#include "sim/SimConfig.h"

#include "DoorlinxConfig.h"
#include "base/IniSettings.h"
#include "base/PasscodeScrambler.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSettings>

#include <algorithm>

namespace {

const QString passcodeKey = QString::fromLatin1(DoorlinxConfig::passcodeKey);

// Keys and groups are matched without regard to case, as the client does.
QString text(QSettings &settings, const QString &key)
{
    return Ini::value(settings, key).toString();
}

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
    if (!QFile::exists(path)) {
        setup.warnings << QStringLiteral("%1 does not exist").arg(path);
        return setup;
    }
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        setup.warnings << QStringLiteral("%1 cannot be read").arg(path);
        return setup;
    }

    if (enterGroup(settings, QLatin1String(Settings::clientIp.group))) {
        const QHostAddress ip(text(settings, QLatin1String(Settings::clientIp.name)));
        if (!ip.isNull() && ip.protocol() == QAbstractSocket::IPv4Protocol)
            setup.clientIp = ip.toString();
        // The client's own rule: a port that is absent, not a number, below 1024 or too big is 8112.
        bool ok = false;
        const uint port = text(settings, QLatin1String(Settings::clientPort.name)).trimmed().toUInt(&ok);
        setup.clientPort = ok && port >= 1024 && port <= 65535 ? quint16(port) : quint16(8112);
        settings.endGroup();
    }

    if (!enterGroup(settings, QLatin1String(Settings::deviceListGroup)))
        return setup;
    if (enterGroup(settings, QLatin1String(Settings::deviceArray))) {
        QList<int> entries;
        for (const QString &group : settings.childGroups()) {
            bool ok = false;
            const int index = group.toInt(&ok);
            if (ok && index > 0)
                entries << index;
        }
        std::sort(entries.begin(), entries.end());
        QSet<QString> seen;
        for (const int index : std::as_const(entries)) {
            settings.beginGroup(QString::number(index));
            const QString ip = text(settings, QLatin1String(Settings::DeviceField::ip));
            SimDeviceConfig device;
            device.name = text(settings, QLatin1String(Settings::DeviceField::name));
            device.address = QHostAddress(ip);
            bool ok = false;
            const uint port = text(settings, QLatin1String(Settings::DeviceField::port)).toUInt(&ok);
            device.passcode =
                scramblePasscode(text(settings, QLatin1String(Settings::DeviceField::passcode)), ip, passcodeKey, true);
            device.id = text(settings, QLatin1String(Settings::DeviceField::id));
            settings.endGroup();

            // Like the client: the first entry of an address wins.
            if (seen.contains(ip))
                continue;
            seen.insert(ip);
            if (device.address.isNull() || device.address.protocol() != QAbstractSocket::IPv4Protocol) {
                setup.warnings
                    << QStringLiteral("device \"%1\": \"%2\" is not an IPv4 address, skipped").arg(device.name, ip);
                continue;
            }
            if (!ok || port == 0 || port > 65535) {
                setup.warnings << QStringLiteral("device \"%1\": no usable port, skipped").arg(device.name);
                continue;
            }
            device.port = quint16(port);
            setup.devices << device;
        }
        settings.endGroup();
    }
    settings.endGroup();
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
        completeDevice(&device, int(devices.size()) + 1);
        devices << device;
    }
    return devices;
}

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
    settings.beginGroup(QLatin1String(Settings::deviceListGroup));
    settings.beginWriteArray(QLatin1String(Settings::deviceArray));
    const QList<SimDeviceConfig> devices = demoDevices();
    for (int i = 0; i < devices.size(); ++i) {
        const SimDeviceConfig &device = devices.at(i);
        const QString ip = device.address.toString();
        settings.setArrayIndex(i);
        settings.setValue(QLatin1String(Settings::DeviceField::name), device.name);
        settings.setValue(QLatin1String(Settings::DeviceField::ip), ip);
        settings.setValue(QLatin1String(Settings::DeviceField::port), device.port);
        settings.setValue(QLatin1String(Settings::DeviceField::passcode),
                          scramblePasscode(device.passcode, ip, passcodeKey, false));
        settings.setValue(QLatin1String(Settings::DeviceField::software), QString());
        settings.setValue(QLatin1String(Settings::DeviceField::hardware), QString());
        settings.setValue(QLatin1String(Settings::DeviceField::id), QString());
    }
    settings.endArray();
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        *message = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    *message = QStringLiteral("wrote %1").arg(path);
    return true;
}

} // namespace SimConfig
