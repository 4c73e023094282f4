/*
 * Turns each watched device's deviceEvent into one eventOccurred, stamped with the current UTC
 * time and the device's name and IP.
 */
#include "events/cEventStream.h"

#include "protocol/SIP_Device.h"

#include <QSet>

cEventStream::cEventStream(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<cEvent>();
    qRegisterMetaType<cEventKind>();
}

void cEventStream::setDevices(const QList<SIP_Device *> &devices)
{
    const QSet<SIP_Device *> kept(devices.cbegin(), devices.cend());
    // Only devices left out of the new list are disconnected; one already deleted reads as null
    // here and is skipped.
    for (const QPointer<SIP_Device> &old : std::as_const(m_devices)) {
        if (old && !kept.contains(old.data()))
            disconnect(old.data(), &SIP_Device::deviceEvent, this, &cEventStream::deviceEvent);
    }
    m_devices.clear();
    m_devices.reserve(devices.size());
    for (SIP_Device *device : devices) {
        // A kept device is still connected, and UniqueConnection stops a second connection from
        // doubling its events.
        connect(device, &SIP_Device::deviceEvent, this, &cEventStream::deviceEvent, Qt::UniqueConnection);
        m_devices.append(device);
    }
}

void cEventStream::deviceEvent(cEventKind kind, QString detail)
{
    auto *device = qobject_cast<SIP_Device *>(sender());
    if (!device)
        return;
    emit eventOccurred(cEvent{QDateTime::currentDateTimeUtc(), device->name(), device->ip(), kind, detail}, device);
}
