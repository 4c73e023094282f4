#pragma once

#include "events/cEvent.h"

#include <QList>
#include <QObject>
#include <QPointer>

class SIP_Device;

// The one stream of device events: every device of the list feeds it, the history and the alerts
// listen to it. Keep-alives never reach it, so a listener pays only for real events.
class cEventStream final : public QObject
{
    Q_OBJECT

public:
    explicit cEventStream(QObject *parent = nullptr);

    // Listens to exactly these devices from now on: each once, and no longer to any left out.
    void setDevices(const QList<SIP_Device *> &devices);

signals:
    // `device` is the sender; it is valid during this call (connect directly). A listener that
    // keeps it for later holds a QPointer, or looks the device up by event.deviceIp: a removed
    // device is deleted soon after it leaves the list.
    void eventOccurred(const cEvent &event, SIP_Device *device);

private slots:
    void deviceEvent(cEventKind kind, QString detail);

private:
    QList<QPointer<SIP_Device>> m_devices;
};
