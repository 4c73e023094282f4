#include "app/Doorlinx.h"

#include "app/ui_Doorlinx.h"
#include "base/DeviceListStore.h"
#include "base/PasscodeScrambler.h"
#include "events/cEventStream.h"
#include "monitor/cLogger.h"
#include "monitor/cStatusWindow.h"
#include "net/cUdpHandler.h"
#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"

#include <QSettings>

void Doorlinx::loadDeviceList()
{
    const DeviceListStore::Loaded stored = DeviceListStore::load(*settings, passcodeKey);
    deviceListSpellings = stored.groupSpellings;
    if (stored.canonical)
        storedDevices = stored.devices;
    for (const DeviceRecord &record : stored.devices) {
        deviceList.append(new SIP_Device(record.name, record.ip, record.port, record.passcode, record.software,
                                         record.hardware, record.id));
        ui->cb_device->addItem(record.name, record.ip);
    }
}

void Doorlinx::updateDeviceList()
{
    QList<DeviceRecord> records;
    records.reserve(deviceList.size());
    ui->cb_device->clear();
    deviceRoutes.clear();
    for (SIP_Device *device : std::as_const(deviceList)) {
        records.append({device->name(), device->ip(), device->port(), device->passcode(), device->software(),
                        device->hardware(), device->id()});
        ui->cb_device->addItem(device->name(), device->ip());

        // Received datagrams reach a device through the route of its address (routeDatagram),
        // so a datagram costs the same whatever the number of devices.
        deviceRoutes[replyAddress(device->ip())].append(device);
        disconnect(device, &SIP_Device::sendDatagram, udpHandler.get(), &cUdpHandler::sendDatagram);
        disconnect(device, &SIP_Device::statusUpdate, statusWindow.get(), &cStatusWindow::statusUpdate);
        disconnect(device, &SIP_Device::logMessage, logger.get(), &cLogger::logMessage);
        connect(device, &SIP_Device::sendDatagram, udpHandler.get(), &cUdpHandler::sendDatagram);
        connect(device, &SIP_Device::statusUpdate, statusWindow.get(), &cStatusWindow::statusUpdate);
        connect(device, &SIP_Device::logMessage, logger.get(), &cLogger::logMessage);
    }
    // At start-up, writing back what the file was just found to hold, key for key, would only cost a
    // rewrite of the file (1000 devices: 7000 keys and a sync) before the first frame. Every later
    // call writes, as the file may have changed meanwhile.
    if (!storedDevices || *storedDevices != records)
        DeviceListStore::store(*settings, records, deviceListSpellings, passcodeKey);
    storedDevices.reset();
    deviceListSpellings.clear();
    eventStream->setDevices(deviceList);
    updateFirstStartHint();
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
