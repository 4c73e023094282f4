#pragma once

#include "alerts/AlertLogic.h"
#include "events/cEvent.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "protocol/SIP_Device.h"

// The alert state of every device, kept from the event stream alone: which devices ring, which call
// a notification has become, which are offline, and the rings missed since the operator last looked.
// The notifications, the tray and the window title all read it.
class cAlertHub final : public QObject
{
    Q_OBJECT

public:
    struct Ringing
    {
        QString ip;
        QString name;
    };

    explicit cAlertHub(QObject *parent = nullptr);

    // The devices from now on, in list order; a device that left the list takes its alert along.
    void setDevices(const QList<SIP_Device *> &devices);

    cTraySummary summary() const;
    QList<Ringing> ringing() const;
    int ringingCount() const { return m_ringing; }

public slots:
    void eventOccurred(const cEvent &event, SIP_Device *device);
    // The operator has looked: missed rings so far no longer count.
    void markSeen();

signals:
    // The device's notification should now show `alert`; `detail` is what the device shows.
    void alertChanged(QString ip, QString name, cRingAlert alert, QString detail);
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
    };

    void setAlert(const QString &ip, Entry &entry, cRingAlert alert, const QString &detail);

    QList<QString> m_order; // addresses, in list order
    QHash<QString, Entry> m_entries;
    int m_ringing = 0;
    int m_offline = 0;
    int m_missed = 0;
};
