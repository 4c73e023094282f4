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
    // The longest-waiting ring first.
    QList<Ringing> ringing() const;
    // The ringing devices first, the longest-waiting first; then the others in list order.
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
    // A call placed from outside the main window (a notification, the tray, the overview): once
    // connected it is shown as an accepted ring is, with the call's buttons.
    void followCall(const QString &ip);
    // The ring was answered at another desk: nothing is offered here any more.
    void withdraw(const QString &ip);
    // ... at the desk `where`: withdrawn, and told where it went when this desk offered it.
    void answeredAt(const QString &ip, const QString &where);

signals:
    // The device's notification should now show `alert`; `detail` is what the device shows.
    void alertChanged(QString ip, QString name, cRingAlert alert, QString detail);
    // The device's unseen missed rings are now `count`, the latest of them `rings`; `callable`: it
    // can be called back.
    void missedChanged(QString ip, QString name, int count, bool callable, QList<cMissedRing> rings);
    // The door of a connected call was opened.
    void doorOpened(QString ip);
    // A device began to ring.
    void ringStarted(QString ip);
    // The ring this desk offered was answered at the desk `where`.
    void answeredElsewhere(QString ip, QString name, QString where);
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
        quint64 ringSince = 0;     // when the ring began, as a count of rings
        bool followed = false;     // a call placed from outside the main window, not connected yet
        QList<cMissedRing> misses; // the latest unseen ones
    };

    QList<QString> ringingOrder() const;
    void setAlert(const QString &ip, Entry &entry, cRingAlert alert, const QString &detail);
    void setBlocked(const QString &ip, bool blocked);
    void setUnseen(const QString &ip, Entry &entry, int unseen);
    void announceMissed(const QString &ip, const Entry &entry);

    QList<QString> m_order; // addresses, in list order
    QHash<QString, Entry> m_entries;
    QList<QPointer<SIP_Device>> m_devices;
    int m_ringing = 0;
    int m_offline = 0;
    int m_missed = 0;
    int m_blocked = 0;
    quint64 m_rings = 0;
};
