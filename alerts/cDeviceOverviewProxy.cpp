/*
 * Orders and filters the rows of the device model by asking it for roles such as RingingRole and
 * OnlineRole. Qt calls filterAcceptsRow for the rows and lessThan for pairs of them; lessThan
 * decides in stages: the group, then the ring order or the sorted column, then name and address.
 * Texts are compared by a collator or, where that one can't count, by naturalCompare. counts walks
 * the source rows and reuses filterAcceptsRow, so its figures match the filter, and summaryText
 * turns them into the summary line.
 */
#include "alerts/cDeviceOverviewProxy.h"

#include "alerts/cDeviceOverviewModel.h"

#include <QHostAddress>

namespace {

// Numeric, so 10.0.0.9 comes before 10.0.0.10; a text that is no address sorts after the addresses.
quint64 addressKey(const QString &ip)
{
    bool ok = false;
    const quint32 value = QHostAddress(ip).toIPv4Address(&ok);
    // 1 << 32 is one above the largest IPv4 value, so no address can tie with it. All texts that
    // are no IPv4 address share this key and rank as equal.
    return ok ? value : quint64(1) << 32;
}

// Runs of digits by their value, everything else letter case aside.
int naturalCompare(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Leading zeros aside, the longer run is the larger number.
            QStringView x = a.sliced(i, ei - i), y = b.sliced(j, ej - j);
            // The last digit is kept even when it is a zero, so "00" and "0" both become "0" and
            // not an empty run.
            while (x.size() > 1 && x.front() == u'0')
                x = x.sliced(1);
            while (y.size() > 1 && y.front() == u'0')
                y = y.sliced(1);
            // "Door 2" against "Door 10": the runs are "2" and "10", one digit against two, so 2
            // is smaller. With equal lengths, comparing digit by digit gives the numeric order.
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y); c != 0)
                return c;
            // Equal numbers may differ in length, as "007" and "7" do, so each index jumps to the
            // end of its own run.
            i = ei;
            j = ej;
            continue;
        }
        const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // At least one text is used up here. The one with less left comes first: "Door" before "Door
    // 2".
    return a.size() - i == b.size() - j ? 0 : (a.size() - i < b.size() - j ? -1 : 1);
}

} // namespace

cDeviceOverviewProxy::cDeviceOverviewProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    // "Door 2" before "Door 10", as an operator counts. The C locale's collator ignores the numeric
    // mode; then the plain comparison below does the same.
    m_collator.setNumericMode(true);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_useCollator = m_collator.compare(QStringLiteral("2"), QStringLiteral("10")) < 0;
    // Rows move and are filtered anew as the source announces changes. Qt re-sorts only if the
    // announced columns include the sorted one, so a change of ring state has to be announced
    // across the row.
    setDynamicSortFilter(true);
}

int cDeviceOverviewProxy::compareText(const QString &a, const QString &b) const
{
    return m_useCollator ? m_collator.compare(a, b) : naturalCompare(a, b);
}

void cDeviceOverviewProxy::setFilterText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == m_text)
        return;
    m_text = trimmed;
    // The order doesn't depend on the text, so only the filter is run again.
    invalidateFilter();
}

bool cDeviceOverviewProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_text.isEmpty())
        return true;
    const QAbstractItemModel *model = sourceModel();
    const QModelIndex name = model->index(sourceRow, cDeviceOverviewModel::Name, sourceParent);
    // Asked before the text is compared, so a ringing row passes without a match.
    if (name.data(cDeviceOverviewModel::RingingRole).toBool())
        return true;
    return name.data().toString().contains(m_text, Qt::CaseInsensitive) ||
           name.data(cDeviceOverviewModel::IpRole).toString().contains(m_text, Qt::CaseInsensitive);
}

// 0 is ringing, 1 online and not blocked, 2 the rest. Ringing is tested first, so it outranks the
// blocked and offline states.
int cDeviceOverviewProxy::group(int sourceRow) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0);
    if (index.data(cDeviceOverviewModel::RingingRole).toBool())
        return 0;
    if (index.data(cDeviceOverviewModel::OnlineRole).toBool() &&
        !index.data(cDeviceOverviewModel::BlockedRole).toBool())
        return 1;
    return 2;
}

bool cDeviceOverviewProxy::nameBefore(int leftRow, int rightRow) const
{
    const QAbstractItemModel *model = sourceModel();
    const int byName = compareText(model->index(leftRow, cDeviceOverviewModel::Name).data().toString(),
                                   model->index(rightRow, cDeviceOverviewModel::Name).data().toString());
    if (byName != 0)
        return byName < 0;
    // Equal names, "Door 07" and "Door 7" in naturalCompare among them, are told apart by address.
    // If that ties too, the answer is false both ways round, as a sort requires.
    return addressKey(model->index(leftRow, 0).data(cDeviceOverviewModel::IpRole).toString()) <
           addressKey(model->index(rightRow, 0).data(cDeviceOverviewModel::IpRole).toString());
}

int cDeviceOverviewProxy::compareColumn(const QModelIndex &left, const QModelIndex &right) const
{
    switch (left.column()) {
    case cDeviceOverviewModel::Address: {
        const quint64 a = addressKey(left.data(cDeviceOverviewModel::IpRole).toString());
        const quint64 b = addressKey(right.data(cDeviceOverviewModel::IpRole).toString());
        return a < b ? -1 : a > b ? 1 : 0;
    }
    case cDeviceOverviewModel::Missed: {
        const int a = left.data(cDeviceOverviewModel::MissedRole).toInt();
        const int b = right.data(cDeviceOverviewModel::MissedRole).toInt();
        return a < b ? -1 : a > b ? 1 : 0;
    }
    default:
        return compareText(left.data().toString(), right.data().toString());
    }
}

bool cDeviceOverviewProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Qt sorts descending by asking lessThan(right, left): the groups and the tie-break are turned
    // round here, so only the chosen column changes direction.
    const bool ascending = sortOrder() == Qt::AscendingOrder;
    const int leftGroup = group(left.row());
    const int rightGroup = group(right.row());
    if (leftGroup != rightGroup)
        return ascending ? leftGroup < rightGroup : leftGroup > rightGroup;
    // Whatever the sort, the visitor who has waited longest comes first.
    if (leftGroup == 0) {
        // The indexes lie in the sorted column, while the ring order is read from column 0 of the
        // same row.
        const quint64 a = left.sibling(left.row(), 0).data(cDeviceOverviewModel::RingOrderRole).toULongLong();
        const quint64 b = right.sibling(right.row(), 0).data(cDeviceOverviewModel::RingOrderRole).toULongLong();
        return ascending ? a < b : a > b;
    }
    // Here the address tie-break belongs to the sorted column and changes direction with it.
    if (left.column() == cDeviceOverviewModel::Name)
        return nameBefore(left.row(), right.row());
    if (const int byColumn = compareColumn(left, right); byColumn != 0)
        return byColumn < 0;
    // Descending with equal cells, Qt asks lessThan(Door 10, Door 2) to learn whether Door 2 goes
    // first. The swapped call answers true, so names still run upwards.
    return ascending ? nameBefore(left.row(), right.row()) : nameBefore(right.row(), left.row());
}

cOverviewCounts cDeviceOverviewProxy::counts() const
{
    cOverviewCounts counts;
    const QAbstractItemModel *model = sourceModel();
    if (!model)
        return counts;
    counts.total = model->rowCount();
    for (int row = 0; row < counts.total; ++row) {
        const QModelIndex index = model->index(row, 0);
        // Missed rings are counted whatever the filter hides: none may go unnoticed.
        counts.missed += index.data(cDeviceOverviewModel::MissedRole).toInt();
        if (!filterAcceptsRow(row, QModelIndex()))
            continue;
        ++counts.shown;
        // The order of these tests makes the kinds exclusive: each shown row adds to exactly one,
        // so the four add up to shown.
        if (index.data(cDeviceOverviewModel::RingingRole).toBool())
            ++counts.ringing;
        else if (index.data(cDeviceOverviewModel::BlockedRole).toBool())
            ++counts.blocked;
        else if (index.data(cDeviceOverviewModel::OnlineRole).toBool())
            ++counts.online;
        else
            ++counts.offline;
    }
    return counts;
}

// With 3 of 53 devices passing the filter it gives "3 of 53 devices: 2 online, 0 offline, 1
// ringing, 4 missed". The missed rings may come from devices among the other 50.
QString cDeviceOverviewProxy::summaryText(const cOverviewCounts &c)
{
    const QString devices = c.shown == c.total ? (c.total == 1 ? tr("1 device") : tr("%1 devices").arg(c.total))
                                               : (c.total == 1 ? tr("%1 of 1 device").arg(c.shown)
                                                               : tr("%1 of %2 devices").arg(c.shown).arg(c.total));
    QString text = tr("%1: %2 online, %3 offline").arg(devices).arg(c.online).arg(c.offline);
    if (c.blocked > 0)
        text += tr(", %1 blocked").arg(c.blocked);
    return text + tr(", %1 ringing, %2 missed").arg(c.ringing).arg(c.missed);
}
