/*
 * Presents a flat message table either whole or narrowed to one address, working out each row
 * translation on request from the source model's look-ups. The row state held here is a count,
 * m_rows, which an insertion or removal changes in two steps: the handler for the announcement
 * sets m_pending and opens the change towards the views, and the handler for the completion
 * applies it and closes the change. While detached the counting goes on without those notices, and
 * attaching recounts within a reset.
 */
#include "monitor/cDeviceFilterProxy.h"

#include "monitor/cStatusMessageModel.h"

cDeviceFilterProxy::cDeviceFilterProxy(QObject *parent) : QAbstractProxyModel(parent)
{}

void cDeviceFilterProxy::setSourceModel(QAbstractItemModel *sourceModel)
{
    beginResetModel();
    // The old model must be cut off first, or its later insertions would still alter a count that
    // now describes another model.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    // Any other kind of model becomes null here, which leaves an empty table with no rows and no
    // columns.
    m_model = dynamic_cast<cStatusMessageModel *>(sourceModel);
    QAbstractProxyModel::setSourceModel(m_model);
    if (m_model) {
        connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex &, int first, int last) { rowsAboutToBeInserted(first, last); });
        connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { rowsInserted(); });
        connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &, int first, int last) { rowsAboutToBeRemoved(first, last); });
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { rowsRemoved(); });
        connect(m_model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                    dataChanged(topLeft, bottomRight, roles);
                });
        connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            if (!m_detached)
                beginResetModel();
        });
        connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
            // Recounted before the reset ends, because views ask for the row count as soon as it
            // does.
            m_rows = sourceRowCount();
            if (!m_detached)
                endResetModel();
        });
        // The model is already half destroyed here: forget it before anyone asks.
        connect(m_model, &QAbstractItemModel::destroyed, this, [this] {
            m_model = nullptr;
            m_rows = 0;
            m_pending = 0;
            beginResetModel();
            endResetModel();
        });
    }
    m_rows = sourceRowCount();
    m_pending = 0;
    endResetModel();
}

void cDeviceFilterProxy::setViewsDetached(bool detached)
{
    if (detached == m_detached)
        return;
    if (detached) {
        m_detached = true;
        return;
    }
    // Rows may have come and gone unannounced, so no smaller notice than a reset would bring the
    // views back in step.
    beginResetModel();
    m_detached = false;
    m_rows = sourceRowCount();
    m_pending = 0;
    endResetModel();
}

void cDeviceFilterProxy::setFilterFixedString(const QString &ip)
{
    // A new filter changes the count and the meaning of every row, so both change inside one
    // reset.
    beginResetModel();
    m_filter = ip;
    m_rows = sourceRowCount();
    endResetModel();
}

QModelIndex cDeviceFilterProxy::index(int row, int column, const QModelIndex &parent) const
{
    // Checked against m_rows rather than the model's own count, so the answers match what the
    // views have been told so far.
    if (parent.isValid() || row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex cDeviceFilterProxy::parent(const QModelIndex &) const
{
    return {};
}

int cDeviceFilterProxy::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int cDeviceFilterProxy::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_model ? 0 : m_model->columnCount();
}

bool cDeviceFilterProxy::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && m_rows > 0 && columnCount() > 0;
}

QModelIndex cDeviceFilterProxy::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!m_model || !proxyIndex.isValid() || proxyIndex.model() != this)
        return {};
    // Proxy row n is the address's n-th newest message. With source rows A, B, A, A and filter A,
    // proxy row 1 gives source row 2; a row that is not found gives -1 and so an invalid index.
    const int row = m_filter.isEmpty() ? proxyIndex.row() : m_model->rowOfMessage(m_filter, proxyIndex.row());
    return m_model->index(row, proxyIndex.column());
}

QModelIndex cDeviceFilterProxy::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!m_model || !sourceIndex.isValid() || sourceIndex.model() != m_model)
        return {};
    // The inverse: in that example source row 2 gives 1, while source row 1 belongs to B, gives -1
    // and is turned into an invalid index below.
    const int row = m_filter.isEmpty() ? sourceIndex.row() : m_model->positionAmong(m_filter, sourceIndex.row());
    return index(row, sourceIndex.column());
}

bool cDeviceFilterProxy::alternate(int row) const
{
    if (!m_model || row < 0 || row >= m_rows)
        return false;
    if (m_filter.isEmpty())
        return (m_model->serialOfRow(row) & 1U) != 0;
    // Serials over all messages could be 0, 2, 4 for one device and give its rows a single shade;
    // its own serials run 0, 1, 2 and alternate.
    const int source = m_model->rowOfMessage(m_filter, row);
    return source >= 0 && (m_model->serialAmongOwn(source) & 1U) != 0;
}

const StatusMessage *cDeviceFilterProxy::messageAt(int row) const
{
    if (!m_model || row < 0 || row >= m_rows)
        return nullptr;
    // The pointer leads to the model's message, not to a copy, so it must not be kept across a
    // change of the model.
    const int source = m_filter.isEmpty() ? row : m_model->rowOfMessage(m_filter, row);
    return source >= 0 ? &m_model->messageOfRow(source) : nullptr;
}

int cDeviceFilterProxy::sourceRowCount() const
{
    if (!m_model)
        return 0;
    return m_filter.isEmpty() ? m_model->rowCount() : m_model->messageCount(m_filter);
}

// The model always inserts new messages on top; under a filter those of the device land on top of its rows.
void cDeviceFilterProxy::rowsAboutToBeInserted(int first, int last)
{
    if (m_detached) {
        // Counted at the announcement because the model empties its incoming list before it
        // reports the insertion as done.
        m_pending = m_filter.isEmpty() ? last - first + 1 : m_model->incomingCount(m_filter);
        return;
    }
    if (m_filter.isEmpty()) {
        m_pending = last - first + 1;
        beginInsertRows(QModelIndex(), first, last);
    } else if (const int own = m_model->incomingCount(m_filter); own > 0) {
        // A batch of five with two from this address announces rows 0 to 1. With none, m_pending
        // stays 0 and nothing is opened.
        m_pending = own;
        beginInsertRows(QModelIndex(), 0, own - 1);
    }
}

void cDeviceFilterProxy::rowsInserted()
{
    // Zero means no insertion was opened, so closing one would be unbalanced.
    if (m_pending == 0)
        return;
    m_rows += m_pending;
    m_pending = 0;
    if (!m_detached)
        endInsertRows();
}

void cDeviceFilterProxy::rowsAboutToBeRemoved(int first, int last)
{
    if (m_filter.isEmpty()) {
        m_pending = last - first + 1;
        if (!m_detached)
            beginRemoveRows(QModelIndex(), first, last);
        return;
    }
    // The model removes one row at a time.
    const int row = m_model->positionAmong(m_filter, first);
    // The position is looked up while the row still exists; -1 means another address's row, which
    // this view never showed.
    if (first == last && row >= 0) {
        m_pending = 1;
        if (!m_detached)
            beginRemoveRows(QModelIndex(), row, row);
    }
}

void cDeviceFilterProxy::rowsRemoved()
{
    if (m_pending == 0)
        return;
    m_rows -= m_pending;
    m_pending = 0;
    if (!m_detached)
        endRemoveRows();
}

// A replacement (the oldest row of one address out, a new row on top) shifts the rows above the
// removed one; under a filter only the filtered address's own replacement touches this view.
void cDeviceFilterProxy::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                     const QList<int> &roles)
{
    if (m_detached)
        return;
    // Set only while the model emits a replacement's signal, so it has to be read during this
    // call.
    const int replaced = m_model->replacedRow();
    int first = topLeft.row();
    int last = bottomRight.row();
    if (m_filter.isEmpty()) {
        if (replaced >= 0)
            shiftPersistent(replaced);
    } else if (replaced >= 0) {
        // The replacing message is already on top, so row 0 tells whose replacement this was.
        if (m_model->ipOfRow(0) != m_filter)
            return;
        // The address's oldest message is the last row here, so every row changes: of four, rows 0
        // to 2 become 1 to 3 and the old row 3 is gone.
        first = 0;
        last = m_rows - 1;
        shiftPersistent(last);
    } else {
        // Not produced by the model today; all rows of the address is always right.
        first = 0;
        last = m_rows - 1;
    }
    // An empty view gives last = -1 and emits nothing. The signal is qualified because the handler
    // of the same name hides it.
    if (last >= first && first >= 0)
        emit QAbstractItemModel::dataChanged(index(first, topLeft.column()), index(last, bottomRight.column()), roles);
}

void cDeviceFilterProxy::shiftPersistent(int removedRow)
{
    const QModelIndexList from = persistentIndexList();
    if (from.isEmpty())
        return;
    QModelIndexList to;
    to.reserve(from.size());
    // With removedRow 3, row 0 becomes 1, row 2 becomes 3, row 3 turns invalid and row 5 stays.
    for (const QModelIndex &index : from)
        to << (index.row() < removedRow    ? createIndex(index.row() + 1, index.column())
               : index.row() == removedRow ? QModelIndex()
                                           : index);
    // Both lists pair up by position, so removed and unmoved indexes keep their entries too.
    changePersistentIndexList(from, to);
}
