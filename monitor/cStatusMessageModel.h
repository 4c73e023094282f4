#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

#include <deque>
#include <vector>

// One received status message, one row of the status table.
struct StatusMessage
{
    QString name;
    QString ip;
    QString status;
    QString param;
    quint16 seqNr = 0;
};

// The status messages of all devices, newest first. Besides the table it keeps, per device address,
// the order of that device's messages, so that counting, trimming and filtering one device never
// walks the rows of the others: every operation is O(log rows) at most.
class cStatusMessageModel : public QAbstractTableModel
{
public:
    explicit cStatusMessageModel(QObject *parent = nullptr);
    ~cStatusMessageModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    bool addMessage(const QString &name, const QString &ip, quint16 seqNr, const QString &status, const QString &param);
    // Keeps a message aside, not yet a row; insertQueued adds all kept messages on top in one insertion,
    // in the order they were queued (the last one newest). Adding, replacing or removing a row inserts
    // them first, so the table keeps the order of arrival.
    void queueMessage(const QString &name, const QString &ip, quint16 seqNr, const QString &status,
                      const QString &param);
    void insertQueued();
    bool hasQueued() const { return !m_queued.empty(); }
    // Queued messages of `ip`.
    int queuedCount(const QString &ip) const { return m_queuedPerIp.value(ip); }
    bool removeMessage(int row);
    // Drops the oldest message of `ip` and adds this one on top, as removeMessage and addMessage would,
    // but announced as a change of the rows from the top down to the removed one (see the .cpp).
    bool replaceOldest(const QString &name, const QString &ip, quint16 seqNr, const QString &status,
                       const QString &param);

    // The address of table row `row` (0 <= row < rowCount()).
    const QString &ipOfRow(int row) const { return m_slots[size_t(slotOfRow(row))].ip; }
    // The message of table row `row` (0 <= row < rowCount()).
    const StatusMessage &messageOfRow(int row) const { return m_slots[size_t(slotOfRow(row))]; }
    // Rows whose address equals `ip` exactly.
    int messageCount(const QString &ip) const;
    // The table row of the n-th newest message of `ip` (n from 0), or -1.
    int rowOfMessage(const QString &ip, int n) const;
    // Where table row `row` stands among the messages of `ip`, counted from the newest, or -1 if
    // that row belongs to another address.
    int positionAmong(const QString &ip, int row) const;
    // How many of the messages being inserted have the address `ip`; valid while rowsAboutToBeInserted
    // is emitted.
    int incomingCount(const QString &ip) const;
    // The row removed by replaceOldest, valid while its dataChanged is emitted, otherwise -1.
    int replacedRow() const { return m_replacedRow; }

    // Counts the messages added, over all addresses and per address. A row keeps its numbers while
    // other rows come and go, so a view can colour rows by them and an insertion repaints no old row.
    quint32 serialOfRow(int row) const { return m_serials[size_t(slotOfRow(row))].all; }
    quint32 serialAmongOwn(int row) const { return m_serials[size_t(slotOfRow(row))].own; }

private:
    // Slots of one address, oldest first, and how many messages of it were ever added.
    struct AddressQueue : std::deque<int>
    {
        quint32 added = 0;
    };
    struct Serials
    {
        quint32 all = 0;
        quint32 own = 0;
    };

    void put(StatusMessage message);
    void put(StatusMessage message, AddressQueue &queue);
    void take(int row);
    void release(int slot);
    int slotOfRow(int row) const;
    int rowOfSlot(int slot) const;
    void treeAdd(int slot, int delta);
    int treePrefix(int slot) const;
    void compact();

    // Messages in arrival order; a removed message leaves an empty, dead slot until the next compaction.
    std::vector<StatusMessage> m_slots;
    std::vector<char> m_live;
    // Beside each slot: its message's serial numbers.
    std::vector<Serials> m_serials;
    quint32 m_added = 0;
    // Fenwick tree over the live flags of the slots, for row <-> slot in O(log n).
    std::vector<int> m_tree;
    int m_capacity = 0;
    int m_rows = 0;
    // Slots of each address, oldest first.
    QHash<QString, AddressQueue> m_byIp;
    // The messages of an insertion, oldest first.
    std::vector<StatusMessage> m_incoming;
    std::vector<StatusMessage> m_queued;
    QHash<QString, int> m_queuedPerIp;
    int m_replacedRow = -1;
};
