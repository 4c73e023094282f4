#pragma once

#include "history/cHistoryStore.h"

#include <QAbstractTableModel>
#include <QList>

// The History window's rows: read from the database a page at a time (newest first), so a million
// stored events cost no more to open than a few hundred.
class cHistoryModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { TimeColumn, DeviceColumn, EventColumn, DetailColumn, ColumnCount };
    static constexpr int pageSize = 200;

    explicit cHistoryModel(cHistoryStore *store, QObject *parent = nullptr);

    const cHistoryFilter &filter() const { return m_filter; }
    // Starts again from the newest event matching `filter`.
    void setFilter(const cHistoryFilter &filter);
    // Puts events written since the last look on top.
    void refreshNewer();
    const cStoredEvent &eventAt(int row) const { return m_rows.at(row); }

    // The shown name of an event kind; the stored text stays English.
    static QString kindName(cEventKind kind);
    // An event's detail as shown: the client's own texts translated, a device's texts as they are.
    static QString detailText(const QString &stored);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    cHistoryStore *m_store;
    cHistoryFilter m_filter;
    QList<cStoredEvent> m_rows;
    qint64 m_lastId = 0;
    bool m_more = false;
};
