#pragma once

#include <QCollator>
#include <QSortFilterProxyModel>
#include <QString>

// What the overview's summary line counts. The kinds exclude each other: a ringing device is not
// counted as online as well, a blocked one neither online nor offline.
struct cOverviewCounts
{
    int shown = 0;
    int total = 0;
    int online = 0;
    int offline = 0;
    int blocked = 0;
    int ringing = 0;
    int missed = 0; // rings, not devices, of all devices whatever the filter shows

    bool operator==(const cOverviewCounts &o) const
    {
        return shown == o.shown && total == o.total && online == o.online && offline == o.offline &&
               blocked == o.blocked && ringing == o.ringing && missed == o.missed;
    }
};

// The Device Overview's order and filter over cDeviceOverviewModel. Whatever column sorts and in
// which direction, ringing devices come first, the longest-waiting first, and devices that are
// offline or blocked last; a
// ringing device shows whatever the filter says, so a visitor is never filtered away.
class cDeviceOverviewProxy final : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit cDeviceOverviewProxy(QObject *parent = nullptr);

    // Name or address holding `text`, letter case aside; empty shows every device.
    void setFilterText(const QString &text);
    QString filterText() const { return m_text; }

    cOverviewCounts counts() const;
    // "53 devices: 50 online, 2 offline, 1 ringing, 4 missed".
    static QString summaryText(const cOverviewCounts &counts);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    int group(int sourceRow) const;
    // By the sorted column alone; 0 when that column holds the same for both.
    int compareColumn(const QModelIndex &left, const QModelIndex &right) const;
    bool nameBefore(int leftRow, int rightRow) const;
    int compareText(const QString &a, const QString &b) const;

    QString m_text;
    QCollator m_collator;
    bool m_useCollator = false;
};
