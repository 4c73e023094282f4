#pragma once

#include "alerts/AlertLogic.h"
#include "events/cEvent.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "protocol/SIP_Device.h"

// The alert state of every device, kept from the event stream and the devices' blocked flags: which
// devices ring, which call a notification has become, which are offline or blocked, and the rings
// missed that the operator has not seen yet. The notifications, the tray and the window title all
// read it.
class cAlertHub final : public QObject
{
    Q_OBJECT

public:
    struct Ringing
    {
        QString ip;
        QString name;
    };
    // A device with something to show: a ring or call, unseen missed rings, or the block.
    struct Notable
    {
        QString ip;
        QString name;
        cRingAlert alert = cRingAlert::None;
        int unseen = 0;
        bool blocked = false;
    };

    explicit cAlertHub(QObject *parent = nullptr);

    // The devices from now on, in list order; a device that left the list takes its alert along.
    void setDevices(const QList<SIP_Device *> &devices);

    cTraySummary summary() const;
    QList<Ringing> ringing() const;
    QList<Notable> notable() const;
    // Whether notable() lists the device of this address.
    bool isNotable(const QString &ip) const;
    int ringingCount() const { return m_ringing; }
    int unseenMissed(const QString &ip) const { return m_entries.value(ip).unseen; }
    cRingAlert alertOf(const QString &ip) const { return m_entries.value(ip).alert; }

public slots:
    void eventOccurred(const cEvent &event, SIP_Device *device);
    // The operator has looked at this device: its missed rings so far no longer count as unseen.
    void markSeen(const QString &ip);
    // ... at every device.
    void markAllSeen();

signals:
    // The device's notification should now show `alert`; `detail` is what the device shows.
    void alertChanged(QString ip, QString name, cRingAlert alert, QString detail);
    // The device's unseen missed rings are now `count`; `callable`: it can be called back.
    void missedChanged(QString ip, QString name, int count, bool callable);
    // The door of a connected call was opened.
    void doorOpened(QString ip);
    // A device began to ring.
    void ringStarted(QString ip);
    // Something the tray or the title shows has changed.
    void summaryChanged();

private:
    struct Entry
    {
        QString name;
        cRingAlert alert = cRingAlert::None;
        QString detail;
        bool offline = false;
        bool blocked = false;
        int unseen = 0;
    };

    void setAlert(const QString &ip, Entry &entry, cRingAlert alert, const QString &detail);
    void setBlocked(const QString &ip, bool blocked);
    void setUnseen(const QString &ip, Entry &entry, int unseen);

    QList<QString> m_order; // addresses, in list order
    QHash<QString, Entry> m_entries;
    QList<QPointer<SIP_Device>> m_devices;
    int m_ringing = 0;
    int m_offline = 0;
    int m_missed = 0;
    int m_blocked = 0;
};
