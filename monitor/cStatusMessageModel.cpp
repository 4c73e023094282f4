#include "monitor/cStatusMessageModel.h"

#include "base/DeviceRules.h"
#include <QCoreApplication>

#include <algorithm>

namespace {
constexpr int columns = 5;
constexpr int minimumCapacity = 1024;
} // namespace

cStatusMessageModel::cStatusMessageModel(QObject *parent) : QAbstractTableModel(parent)
{
    compact();
}

cStatusMessageModel::~cStatusMessageModel() = default;

// A flat table: a cell has no children, or item views and testers would descend into it forever.
int cStatusMessageModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int cStatusMessageModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant cStatusMessageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= m_rows || index.column() < 0)
        return {};
    if (role == Qt::TextAlignmentRole) {
        const int column = index.column();
        return int(column == 1 || column == 2 ? Qt::AlignHCenter | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const StatusMessage &message = m_slots[size_t(slotOfRow(index.row()))];
    switch (index.column()) {
    case 0:
        return DeviceRules::shownName(message.name);
    case 1:
        return message.ip;
    case 2:
        return int(message.seqNr);
    case 3:
        return message.status;
    case 4:
        return message.param;
    default:
        return {};
    }
}

QVariant cStatusMessageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return QCoreApplication::translate("cStatusMessageModel", "Name");
    case 1:
        return QCoreApplication::translate("cStatusMessageModel", "IP");
    case 2:
        return QCoreApplication::translate("cStatusMessageModel", "Seq#");
    case 3:
        return QCoreApplication::translate("cStatusMessageModel", "Status Message");
    case 4:
        return QCoreApplication::translate("cStatusMessageModel", "Parameter");
    default:
        return {};
    }
}

bool cStatusMessageModel::addMessage(const QString &name, const QString &ip, quint16 seqNr, const QString &status,
                                     const QString &param)
{
    insertQueued();
    m_incoming.push_back(StatusMessage{name, ip, status, param, seqNr});
    beginInsertRows(QModelIndex(), 0, 0);
    put(std::move(m_incoming.back()));
    m_incoming.clear();
    endInsertRows();
    return true;
}

void cStatusMessageModel::queueMessage(const QString &name, const QString &ip, quint16 seqNr, const QString &status,
                                       const QString &param)
{
    m_queued.push_back(StatusMessage{name, ip, status, param, seqNr});
    ++m_queuedPerIp[ip];
}

// Views lay themselves out once per insertion, however many rows it brings.
void cStatusMessageModel::insertQueued()
{
    if (m_queued.empty())
        return;
    m_incoming.swap(m_queued);
    m_queuedPerIp.clear();
    beginInsertRows(QModelIndex(), 0, int(m_incoming.size()) - 1);
    for (StatusMessage &message : m_incoming)
        put(std::move(message));
    m_incoming.clear();
    endInsertRows();
}

int cStatusMessageModel::incomingCount(const QString &ip) const
{
    return int(std::count_if(m_incoming.begin(), m_incoming.end(),
                             [&ip](const StatusMessage &message) { return message.ip == ip; }));
}

bool cStatusMessageModel::removeMessage(int row)
{
    if (row < 0 || row >= m_rows)
        return false;
    // `row` is a row of the table as it stands, before the queued messages arrive on top.
    row += int(m_queued.size());
    insertQueued();
    beginRemoveRows(QModelIndex(), row, row);
    take(row);
    endRemoveRows();
    return true;
}

// Removing the oldest row of a device and adding one on top leaves the row count as it was and
// only shifts the rows in between down by one. Announced as that change of data, views do
// constant work for it; as a removal, a header view would walk all its sections every time.
bool cStatusMessageModel::replaceOldest(const QString &name, const QString &ip, quint16 seqNr, const QString &status,
                                        const QString &param)
{
    insertQueued();
    // One look-up of the address serves the whole replacement; this runs for nearly every message.
    const auto found = m_byIp.find(ip);
    if (found == m_byIp.end())
        return addMessage(name, ip, seqNr, status, param);
    AddressQueue &queue = found.value();
    const int oldest = queue.front();
    const int row = rowOfSlot(oldest);
    queue.pop_front();
    release(oldest);
    put(StatusMessage{name, ip, status, param, seqNr}, queue);

    // Persistent indexes follow their messages; the one of the removed message becomes invalid.
    const QModelIndexList from = persistentIndexList();
    if (!from.isEmpty()) {
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &index : from)
            to << (index.row() < row    ? createIndex(index.row() + 1, index.column())
                   : index.row() == row ? QModelIndex()
                                        : index);
        changePersistentIndexList(from, to);
    }

    m_replacedRow = row;
    emit dataChanged(index(0, 0), index(row, columns - 1));
    m_replacedRow = -1;
    return true;
}

void cStatusMessageModel::put(StatusMessage message)
{
    AddressQueue &queue = m_byIp[message.ip];
    put(std::move(message), queue);
}

// `queue` is the entry of the message's address; compaction renumbers it in place.
void cStatusMessageModel::put(StatusMessage message, AddressQueue &queue)
{
    if (int(m_slots.size()) == m_capacity)
        compact();
    const int slot = int(m_slots.size());
    queue.push_back(slot);
    m_slots.push_back(std::move(message));
    m_live.push_back(1);
    m_serials.push_back({m_added++, queue.added++});
    treeAdd(slot, 1);
    ++m_rows;
}

void cStatusMessageModel::take(int row)
{
    const int slot = slotOfRow(row);
    const auto found = m_byIp.find(m_slots[size_t(slot)].ip);
    AddressQueue &queue = found.value();
    queue.erase(std::lower_bound(queue.begin(), queue.end(), slot));
    if (queue.empty())
        m_byIp.erase(found);
    release(slot);
}

// Releases the texts now; the slot itself is reclaimed by the next compaction.
void cStatusMessageModel::release(int slot)
{
    m_slots[size_t(slot)] = StatusMessage();
    m_live[size_t(slot)] = 0;
    treeAdd(slot, -1);
    --m_rows;
}

int cStatusMessageModel::messageCount(const QString &ip) const
{
    const auto found = m_byIp.constFind(ip);
    return found == m_byIp.cend() ? 0 : int(found->size());
}

int cStatusMessageModel::rowOfMessage(const QString &ip, int n) const
{
    const auto found = m_byIp.constFind(ip);
    if (found == m_byIp.cend() || n < 0 || n >= int(found->size()))
        return -1;
    return rowOfSlot((*found)[found->size() - 1 - size_t(n)]);
}

int cStatusMessageModel::positionAmong(const QString &ip, int row) const
{
    if (row < 0 || row >= m_rows)
        return -1;
    const int slot = slotOfRow(row);
    if (m_slots[size_t(slot)].ip != ip)
        return -1;
    const AddressQueue &queue = *m_byIp.constFind(ip);
    const auto at = std::lower_bound(queue.begin(), queue.end(), slot);
    return int(queue.end() - at) - 1;
}

// Row r is the (rows - r)-th live slot in arrival order: descend the Fenwick tree to find it.
int cStatusMessageModel::slotOfRow(int row) const
{
    int remaining = m_rows - row;
    int position = 0;
    int step = 1;
    while (step * 2 <= m_capacity)
        step *= 2;
    for (; step > 0; step /= 2) {
        const int next = position + step;
        if (next <= m_capacity && m_tree[size_t(next)] < remaining) {
            position = next;
            remaining -= m_tree[size_t(next)];
        }
    }
    return position;
}

int cStatusMessageModel::rowOfSlot(int slot) const
{
    return m_rows - treePrefix(slot);
}

void cStatusMessageModel::treeAdd(int slot, int delta)
{
    for (int i = slot + 1; i <= m_capacity; i += i & -i)
        m_tree[size_t(i)] += delta;
}

// Live slots among 0..slot.
int cStatusMessageModel::treePrefix(int slot) const
{
    int sum = 0;
    for (int i = slot + 1; i > 0; i -= i & -i)
        sum += m_tree[size_t(i)];
    return sum;
}

// Drops the dead slots and leaves room for at least as many new messages as are live, so the
// linear cost here is spread over that many insertions. The live messages move down in place: a
// second array beside the first would double the table's memory for a moment at every compaction.
void cStatusMessageModel::compact()
{
    std::vector<int> moved(m_slots.size(), -1);
    size_t kept = 0;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_live[i]) {
            moved[i] = int(kept);
            if (kept != i) {
                m_slots[kept] = std::move(m_slots[i]);
                m_serials[kept] = m_serials[i];
            }
            ++kept;
        }
    }
    m_slots.resize(kept);
    m_serials.resize(kept);
    m_capacity = std::max(minimumCapacity, 2 * m_rows);
    m_slots.reserve(size_t(m_capacity));
    m_serials.reserve(size_t(m_capacity));
    m_live.assign(m_slots.size(), 1);
    m_live.reserve(size_t(m_capacity));
    for (auto it = m_byIp.begin(); it != m_byIp.end(); ++it) {
        for (int &slot : it.value())
            slot = moved[size_t(slot)];
    }
    m_tree.assign(size_t(m_capacity) + 1, 0);
    for (int i = 1; i <= m_capacity; ++i) {
        if (i <= int(m_live.size()))
            m_tree[size_t(i)] += 1;
        const int parent = i + (i & -i);
        if (parent <= m_capacity)
            m_tree[size_t(parent)] += m_tree[size_t(i)];
    }
}
