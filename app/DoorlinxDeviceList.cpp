#include "app/Doorlinx.h"

#include "app/IniSettings.h"
#include "app/PasscodeScrambler.h"
#include "app/ui_Doorlinx.h"
#include "events/cEventStream.h"
#include "monitor/cLogger.h"
#include "monitor/cStatusWindow.h"
#include "net/cUdpHandler.h"
#include "protocol/SIP_Device.h"

#include <QSet>
#include <QSettings>

namespace {

// Up to this many entries, holes are skipped one by one; a larger "device\size" is checked against
// the entries present (child groups "1", "2", ...), so a hand-edited size of millions reads only what is there.
constexpr int plainReadLimit = 4096;

int highestEntry(QSettings &settings)
{
    int highest = 0;
    for (const QString &group : settings.childGroups()) {
        bool ok = false;
        const int index = group.toInt(&ok);
        if (ok && index > highest)
            highest = index;
    }
    return highest;
}

} // namespace

void Doorlinx::loadDeviceList()
{
    // Every spelling of the group is dropped at the next store; the exact one is read when present.
    // Listing the groups scans every key of the file, so it is done once here.
    const QString group = QStringLiteral("DeviceList");
    for (const QString &stored : settings->childGroups()) {
        if (stored.compare(group, Qt::CaseInsensitive) == 0)
            deviceListSpellings << stored;
    }
    settings->beginGroup(
        deviceListSpellings.contains(group) || deviceListSpellings.isEmpty() ? group : deviceListSpellings.first());
    const QString arrayName = settings->contains(QStringLiteral("device/size"))
                                  ? QStringLiteral("device")
                                  : Ini::groupName(*settings, QStringLiteral("device"));
    int size = settings->value(arrayName + QStringLiteral("/size")).toInt();
    if (size > plainReadLimit) {
        // Only a hand-edited size gets here: read no further than the entries that are there.
        settings->beginGroup(arrayName);
        size = qMin(size, highestEntry(*settings));
        settings->endGroup();
    }
    settings->beginReadArray(arrayName);
    const int count = qMax(0, size);
    // Addresses taken so far: a set, since asking the combo box would scan it once per entry.
    QSet<QString> loaded;
    for (int i = 0; i < count; ++i) {
        settings->setArrayIndex(i);
        // One listing of the entry's keys serves all seven lookups, in whatever case they are written.
        const QStringList keys = settings->childKeys();
        if (keys.isEmpty())
            continue; // a hole in a hand-edited array, not an entry
        const auto field = [&](const char *key) {
            for (const QString &stored : keys) {
                if (stored.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
                    return settings->value(stored);
            }
            return QVariant();
        };
        const auto text = [&](const char *key) { return field(key).toString(); };
        const QString ip = text("ip");
        if (loaded.contains(ip))
            continue;
        loaded.insert(ip);
        const QString name = text("name");
        const auto port = quint16(field("port").toUInt());
        auto *device = new SIP_Device(name, ip, port, scramblePasscode(text("authentication"), ip, true),
                                      text("software"), text("hardware"), text("id"));
        deviceList.append(device);
        ui->cb_device->addItem(name, ip);
    }
    settings->endArray();
    settings->endGroup();
}

void Doorlinx::updateDeviceList()
{
    for (const QString &stored : std::as_const(deviceListSpellings))
        settings->remove(stored);
    deviceListSpellings.clear();
    settings->remove(QStringLiteral("DeviceList"));
    settings->beginGroup(QStringLiteral("DeviceList"));
    settings->beginWriteArray(QStringLiteral("device"));
    ui->cb_device->clear();
    deviceRoutes.clear();
    for (int i = 0; i < deviceList.size(); ++i) {
        SIP_Device *device = deviceList.at(i);
        settings->setArrayIndex(i);
        settings->setValue(QStringLiteral("name"), device->name());
        settings->setValue(QStringLiteral("ip"), device->ip());
        settings->setValue(QStringLiteral("port"), device->port());
        settings->setValue(QStringLiteral("authentication"), scramblePasscode(device->passcode(), device->ip(), false));
        settings->setValue(QStringLiteral("software"), device->software());
        settings->setValue(QStringLiteral("hardware"), device->hardware());
        settings->setValue(QStringLiteral("id"), device->id());
        ui->cb_device->addItem(device->name(), device->ip());

        // Received datagrams reach a device through the route of its address (routeDatagram),
        // so a datagram costs the same whatever the number of devices.
        deviceRoutes[device->ip()].append(device);
        disconnect(device, &SIP_Device::sendDatagram, udpHandler.get(), &cUdpHandler::sendDatagram);
        disconnect(device, &SIP_Device::statusUpdate, statusWindow.get(), &cStatusWindow::statusUpdate);
        disconnect(device, &SIP_Device::logMessage, logger.get(), &cLogger::logMessage);
        connect(device, &SIP_Device::sendDatagram, udpHandler.get(), &cUdpHandler::sendDatagram);
        connect(device, &SIP_Device::statusUpdate, statusWindow.get(), &cStatusWindow::statusUpdate);
        connect(device, &SIP_Device::logMessage, logger.get(), &cLogger::logMessage);
    }
    settings->endArray();
    settings->endGroup();
    eventStream->setDevices(deviceList);
    emit deviceListUpdated(deviceList);
}

void Doorlinx::routeDatagram(QString ip, quint16 port, QString datagram)
{
    const auto route = deviceRoutes.constFind(ip);
    if (route == deviceRoutes.constEnd())
        return;
    // A copy: a device's reaction may not change the list under the loop.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const QList<SIP_Device *> devices = *route;
    for (SIP_Device *device : devices)
        device->getDatagram(ip, port, datagram);
}

QString Doorlinx::scramblePasscode(QString text, QString ip, bool decode)
{
    return ::scramblePasscode(text, ip, passcodeKey, decode);
}
