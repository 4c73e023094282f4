/*
 * Keeps one row per device address, ringing devices first in the order of their rings and the
 * others by name, and serves them to views. setDevices() fills the rows; after that the start or
 * end of a ring moves its row at once, while other changes are collected by address in m_dirty and
 * announced together by flush(). Collecting happens only while the model is live; otherwise events
 * are applied directly and state changes wait until it is live again. m_rowOf maps each address to
 * its row, so code that moves rows has to call reindex() before it ends the change.
 */
#include "alerts/cDeviceOverviewModel.h"

#include "alerts/AlertLogic.h"
#include "base/DeviceRules.h"
#include "protocol/DisplayTexts.h"
#include "protocol/SIP_Device.h"
#include "widgets/Contrast.h"

#include <QColor>
#include <QFont>

#include <algorithm>

cDeviceOverviewModel::cDeviceOverviewModel(QObject *parent) : QAbstractTableModel(parent)
{
    // The changes of one turn are announced together: a sorting view re-sorts once for them.
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, &cDeviceOverviewModel::flush);
}

int cDeviceOverviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int cDeviceOverviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant cDeviceOverviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Name:
        return tr("Name");
    case Address:
        return tr("Address");
    case Connection:
        return tr("Connection");
    case Status:
        return tr("Device Status");
    case CallNumber:
        return tr("Call Number");
    case Relays:
        return tr("Relays");
    case LastEvent:
        return tr("Last Event");
    case Missed:
        return tr("Missed Rings");
    default:
        return QVariant();
    }
}

QVariant cDeviceOverviewModel::data(const QModelIndex &index, int role) const
{
    // Turns away indexes of another model or beyond the rows, which keeps the unchecked access
    // below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Name:
            return row.name;
        case Address:
            return row.ip;
        case Connection:
            return row.shown.connection;
        case Status:
            // The other desk's name stands in for the status until an event or flush() clears
            // answeredAt.
            return row.answeredAt.isEmpty() ? row.shown.status : tr("Answered at %1").arg(row.answeredAt);
        case CallNumber:
            return row.shown.callInfo;
        case Relays:
            return relaysText(row.shown.relay1, row.shown.relay2);
        case LastEvent:
            return row.lastEvent.isValid() ? row.lastEvent.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                           : QString();
        // Given as a number, not as text: compared by value, 9 comes before 10.
        case Missed:
            return row.missed;
        }
        return QVariant();
    case Qt::BackgroundRole:
        // Tested first, so a ringing row has one colour throughout, its missed cell included.
        if (row.ringing)
            return QColor(255, 205, 205);
        if (row.unseen > 0 && index.column() == Missed)
            return QColor(255, 214, 120);
        return QVariant();
    case Qt::ForegroundRole:
        // These backgrounds are light under a dark palette too, so the text on them is set to
        // black.
        if (row.ringing || (row.unseen > 0 && index.column() == Missed))
            return QColor(Qt::black);
        // On the palette's own background, light or dark, darkened or lightened as far as it needs.
        if (row.shown.blocked)
            return Contrast::readableOnBase(QColor(170, 70, 0));
        // A device can be blocked and offline at once; the test above lets the blocked colour win.
        if (row.shown.offline)
            return Contrast::readableOnBase(QColor(Qt::gray));
        return QVariant();
    case Qt::FontRole:
        if (row.ringing) {
            // Only the weight is set; Qt's delegate takes the rest from the view's font.
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QVariant();
    case IpRole:
        return row.ip;
    case RingingRole:
        return row.ringing;
    case OfflineRole:
        return row.shown.offline;
    case MissedRole:
        return row.missed;
    case BlockedRole:
        return row.shown.blocked;
    case UnseenMissedRole:
        return row.unseen;
    case OnlineRole:
        return row.shown.online;
    case RingOrderRole:
        return row.ringSince;
    default:
        return QVariant();
    }
}

QString cDeviceOverviewModel::relaysText(bool relay1, bool relay2)
{
    return tr("1: %1  2: %2").arg(relay1 ? tr("on") : tr("off"), relay2 ? tr("on") : tr("off"));
}

// Null for a row out of range, and also for a row whose device pointer has become null.
SIP_Device *cDeviceOverviewModel::device(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].device.data() : nullptr;
}

// Takes a snapshot of what the table displays of a device. flush() compares it with the previous
// one to decide whether a row changed.
cDeviceOverviewModel::Shown cDeviceOverviewModel::read(const SIP_Device &device)
{
    Shown s;
    s.connection = DisplayTexts::connection(device.remCon(), device.id(), device.timeouts(), device.resets());
    s.status = DisplayTexts::deviceStatus(device.devStat());
    s.callInfo = device.callInfo();
    s.relay1 = device.relay1();
    s.relay2 = device.relay2();
    s.offline = device.remCon() == SIP_Device::RemoteTimedOut;
    s.online = device.remCon() == SIP_Device::RemoteOnline || device.remCon() == SIP_Device::RemoteReconnected;
    s.blocked = device.isBlocked();
    // Blocked, it hears nothing: what it said last is no longer its state.
    if (s.blocked)
        s.connection = tr("Blocked");
    return s;
}

// The one order of m_rows, used for the full sort and for the search in place(). Of two rings
// numbered 3 and 7, 3 stands on top. Equal names fall back to the address, compared as text, so
// equal rows do not arise from different devices.
bool cDeviceOverviewModel::before(const Row &a, const Row &b)
{
    if (a.ringing != b.ringing)
        return a.ringing;
    if (a.ringing)
        return a.ringSince < b.ringSince;
    const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
    if (byName != 0)
        return byName < 0;
    return a.ip < b.ip;
}

// Replaces the device list but takes over the old row of an address that stays, so its missed
// count, last event and ring survive. The old connections are cut first; otherwise a device in
// both lists would report each blocked change twice.
void cDeviceOverviewModel::setDevices(const QList<SIP_Device *> &devices)
{
    beginResetModel();
    QHash<QString, Row> old;
    for (Row &row : m_rows) {
        if (row.device)
            disconnect(row.device, nullptr, this, nullptr);
        old.emplace(row.ip, std::move(row));
    }
    m_rows.clear();
    m_rowOf.clear();
    m_dirty.clear();
    m_forced.clear();
    for (SIP_Device *device : devices) {
        // Of several devices with the same address only the first gets a row.
        if (m_rowOf.contains(device->ip()))
            continue;
        // Yields a fresh row for an address that was not in the list before.
        Row row = old.take(device->ip());
        row.device = device;
        row.name = DeviceRules::shownName(device->name());
        row.ip = device->ip();
        row.shown = read(*device);
        // The -1 only marks the address as taken; reindex() puts in the real row after the sort.
        m_rowOf.insert(row.ip, -1);
        m_rows.push_back(std::move(row));
        const QString ip = device->ip();
        connect(device, &SIP_Device::blockedChanged, this, [this, ip] { blockedChanged(ip); });
    }
    std::stable_sort(m_rows.begin(), m_rows.end(), before);
    // Has to run before endResetModel(), whose listeners already look up rows by address.
    reindex(0, int(m_rows.size()) - 1);
    endResetModel();
}

// Both ends are included and clamped to the rows; for an empty list to is -1 and nothing happens.
void cDeviceOverviewModel::reindex(int from, int to)
{
    for (int i = std::max(0, from); i <= to && i < int(m_rows.size()); ++i)
        m_rowOf[m_rows[size_t(i)].ip] = i;
}

// The row is found by the event's address, and an unknown address is ignored. Time and missed
// count are recorded even while the model is not live.
void cDeviceOverviewModel::eventOccurred(const cEvent &event, SIP_Device *)
{
    const int r = rowOf(event.deviceIp);
    if (r < 0)
        return;
    Row &row = m_rows[size_t(r)];
    row.lastEvent = event.time;
    if (event.kind == cEventKind::Missed)
        ++row.missed;
    // A new ring, or the end of the call another desk took.
    if (nextRingAlert(cRingAlert::Connected, event.kind) != cRingAlert::Connected)
        row.answeredAt.clear();
    // Without its device the row keeps the state read last.
    const Shown now = row.device ? read(*row.device) : row.shown;
    // A blocked device's ring is recorded, not offered.
    const bool ringing = !now.blocked && nextRingAlert(row.ringing ? cRingAlert::Ringing : cRingAlert::None,
                                                       event.kind) == cRingAlert::Ringing;
    if (m_live && ringing == row.ringing) {
        // Timeouts, answers, doors go with the next flush: a burst of them (a site back online after
        // an outage) costs the sorted view one pass, not one per event.
        m_forced.insert(row.ip);
        // Event time and missed count are not part of Shown, so flush() would see no difference;
        // the mark in m_forced makes it announce the row anyway.
        markDirty(row.ip);
        return;
    }
    // A ring that starts or ends is brought up to date at once, state and place.
    row.shown = now;
    m_dirty.remove(row.ip);
    m_forced.remove(row.ip);
    emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
    if (ringing != row.ringing) {
        row.ringing = ringing;
        // A running number, not a time, so two rings never tie. A ring that merely goes on keeps
        // its number and its place.
        if (ringing)
            row.ringSince = ++m_rings;
        place(r);
    }
}

// Moves one row to where before() wants it; the other rows must already be in order. The row is
// taken out for the search and put back, because beginMoveRows() has to be called before the order
// changes.
void cDeviceOverviewModel::place(int r)
{
    Row moving = std::move(m_rows[size_t(r)]);
    m_rows.erase(m_rows.begin() + r);
    // Counted without the moving row. In A B C D E, with B at r = 1 belonging after D, to is 3,
    // and beginMoveRows() gets 4, the place of E before the move.
    const int to = int(std::lower_bound(m_rows.begin(), m_rows.end(), moving, before) - m_rows.begin());
    m_rows.insert(m_rows.begin() + r, std::move(moving));
    // Qt refuses a move onto the same place, so only the new look is announced.
    if (to == r) {
        emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
        return;
    }
    // Qt counts the destination before the row is taken out.
    beginMoveRows(QModelIndex(), r, r, QModelIndex(), to > r ? to + 1 : to);
    Row row = std::move(m_rows[size_t(r)]);
    m_rows.erase(m_rows.begin() + r);
    m_rows.insert(m_rows.begin() + to, std::move(row));
    reindex(std::min(r, to), std::max(r, to));
    endMoveRows();
    emit dataChanged(index(to, 0), index(to, ColumnCount - 1));
}

// The pointer is compared as well: a device left out because its address was taken must not
// refresh the other one's row.
void cDeviceOverviewModel::deviceStateChanged(SIP_Device *device)
{
    if (!device || !m_live)
        return;
    const int r = rowOf(device->ip());
    if (r >= 0 && m_rows[size_t(r)].device == device)
        markDirty(device->ip());
}

// The set merges repeated changes of one device, and a timer already running is not started again.
void cDeviceOverviewModel::markDirty(const QString &ip)
{
    if (!m_live)
        return;
    m_dirty.insert(ip);
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void cDeviceOverviewModel::setLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    if (!live) {
        // What events changed is announced before the rows stand still.
        if (!m_forced.isEmpty())
            flush();
        m_flushTimer.stop();
        m_dirty.clear();
        m_forced.clear();
        return;
    }
    // No state changes were followed while the model was not live, so each row is checked; flush()
    // announces only those that differ.
    for (const Row &row : m_rows)
        m_dirty.insert(row.ip);
    flush();
}

// Rereads the marked devices and announces the rows that changed. It never alters ringing, so no
// row moves and the collected row numbers stay valid.
void cDeviceOverviewModel::flush()
{
    m_flushTimer.stop();
    std::vector<int> changed;
    for (const QString &ip : std::as_const(m_dirty)) {
        const int r = rowOf(ip);
        if (r < 0)
            continue;
        Row &row = m_rows[size_t(r)];
        if (!row.device)
            continue;
        Shown now = read(*row.device);
        // However the call another desk took ended, it is over once the device no longer has one.
        const bool over = !row.answeredAt.isEmpty() && row.device->devStat() < SIP_Device::Ringing;
        if (over)
            row.answeredAt.clear();
        if (now == row.shown && !m_forced.contains(ip) && !over)
            continue;
        row.shown = std::move(now);
        changed.push_back(r);
    }
    // Cleared before the signals go out, so a mark set by a listener waits for the next flush.
    m_dirty.clear();
    m_forced.clear();
    // Above the limit one range covers them all: changes in rows 3, 40 and 90 are announced as 3
    // to 90, unchanged rows included.
    if (int(changed.size()) > separateChangesLimit) {
        const auto [first, last] = std::minmax_element(changed.begin(), changed.end());
        emit dataChanged(index(*first, 0), index(*last, ColumnCount - 1));
    } else {
        for (const int r : changed)
            emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
    }
}

// Applied at once, live or not. Blocking ends a ring and moves the row down; unblocking does not
// bring the ring back, only a new event does.
void cDeviceOverviewModel::blockedChanged(const QString &ip)
{
    const int r = rowOf(ip);
    if (r < 0 || !m_rows[size_t(r)].device)
        return;
    Row &row = m_rows[size_t(r)];
    row.shown = read(*row.device);
    m_dirty.remove(ip);
    emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
    if (row.shown.blocked && row.ringing) {
        row.ringing = false;
        place(r);
    }
}

// The count is set from outside and kept apart from missed, which this model counts itself; it
// colours the one cell announced here.
void cDeviceOverviewModel::setUnseenMissed(const QString &ip, int count)
{
    const int r = rowOf(ip);
    if (r < 0 || m_rows[size_t(r)].unseen == count)
        return;
    m_rows[size_t(r)].unseen = count;
    emit dataChanged(index(r, Missed), index(r, Missed));
}

// Ends the ring on this row and shows where it was taken. A ringing row is announced by place(),
// any other right here.
void cDeviceOverviewModel::answeredElsewhere(const QString &ip, const QString &where)
{
    const int r = rowOf(ip);
    if (r < 0)
        return;
    Row &row = m_rows[size_t(r)];
    row.answeredAt = where;
    if (row.device)
        row.shown = read(*row.device);
    m_dirty.remove(ip);
    if (!row.ringing) {
        emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
        return;
    }
    row.ringing = false;
    place(r);
}
