#pragma once

#include "events/cEvent.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <vector>

#include "protocol/SIP_Device.h"

// Every device in one table for the Device Overview: sorted by name, the ringing devices on top, the
// longest-waiting first. It is built for a thousand devices: a changed device
// (cSite::deviceStateChanged) only marks its row, and while the overview is shown the marked rows are
// compared and repainted together once the turn of the event loop is over; while it is hidden nothing
// is done per change at all.
class cDeviceOverviewModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Name, Address, Connection, Status, CallNumber, Relays, LastEvent, Missed, ColumnCount };
    // MissedRole: rings missed since start; UnseenMissedRole: those the operator has not seen yet.
    enum Role {
        IpRole = Qt::UserRole + 1,
        RingingRole,
        OfflineRole,
        MissedRole,
        BlockedRole,
        UnseenMissedRole,
        // Heard, and not timed out since.
        OnlineRole,
        // Of a ringing row: a smaller number rang earlier.
        RingOrderRole,
    };
    // A flush that changes more rows than this announces them as one range, so a sorting view
    // re-sorts once instead of once per row.
    static constexpr int separateChangesLimit = 8;

    explicit cDeviceOverviewModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // What the Relays column shows for these relay states.
    static QString relaysText(bool relay1, bool relay2);
    // The device of a row (null once it has left the list).
    SIP_Device *device(int row) const;
    int rowOf(const QString &ip) const { return m_rowOf.value(ip, -1); }

    // Shown: follow the devices. Hidden: stand still, and catch up in one pass when shown again.
    void setLive(bool live);
    bool isLive() const { return m_live; }

public slots:
    void setDevices(const QList<SIP_Device *> &devices);
    void eventOccurred(const cEvent &event, SIP_Device *device);
    // What the overview shows of the device may have changed.
    void deviceStateChanged(SIP_Device *device);
    // Compares the marked rows with their devices now and announces the ones that changed.
    void flush();
    // The device's missed rings the operator has not seen yet, as the alerts count them.
    void setUnseenMissed(const QString &ip, int count);
    // Another desk took the device's ring: no longer offered here, and said where until the call is over.
    void answeredElsewhere(const QString &ip, const QString &where);

private:
    struct Shown
    {
        QString connection;
        QString status;
        QString callInfo;
        bool relay1 = false;
        bool relay2 = false;
        bool offline = false;
        bool online = false;
        bool blocked = false;
        bool operator==(const Shown &o) const
        {
            return connection == o.connection && status == o.status && callInfo == o.callInfo && relay1 == o.relay1 &&
                   relay2 == o.relay2 && offline == o.offline && online == o.online && blocked == o.blocked;
        }
    };
    struct Row
    {
        QPointer<SIP_Device> device;
        QString name;
        QString ip;
        Shown shown;
        QDateTime lastEvent;
        int missed = 0;
        int unseen = 0;
        quint64 ringSince = 0;
        bool ringing = false;
        QString answeredAt; // the desk that took the call going on, when another one did
    };

    static Shown read(const SIP_Device &device);
    static bool before(const Row &a, const Row &b);
    void markDirty(const QString &ip);
    void blockedChanged(const QString &ip);
    void place(int row);
    void reindex(int from, int to);

    std::vector<Row> m_rows;
    QHash<QString, int> m_rowOf;
    QSet<QString> m_dirty;
    // Rows whose event columns changed: announced by the next flush even when their state did not.
    QSet<QString> m_forced;
    QTimer m_flushTimer;
    quint64 m_rings = 0;
    bool m_live = false;
};
