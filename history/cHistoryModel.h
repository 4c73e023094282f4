#pragma once

#include "history/cHistorySource.h"

#include <QAbstractTableModel>
#include <QList>

// The History window's rows: read from the database a page at a time (newest first), so a million
// stored events cost no more to open than a few hundred. On a desk the pages come from the gateway.
class cHistoryModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { TimeColumn, DeviceColumn, EventColumn, DetailColumn, ColumnCount };
    static constexpr int pageSize = 200;

    explicit cHistoryModel(cHistorySource *source, QObject *parent = nullptr);

    const cHistoryFilter &filter() const { return m_filter; }
    // Starts again from the newest event matching `filter`.
    void setFilter(const cHistoryFilter &filter);
    // Puts events written since the last look on top.
    void refreshNewer();
    const cStoredEvent &eventAt(int row) const { return m_rows.at(row); }
    // Why the last read failed (the gateway is not connected, ...); empty after one that worked.
    QString problem() const { return m_problem; }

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

signals:
    void problemChanged(QString problem);

private:
    void setProblem(const QString &problem);
    // The gateway's newest page merged on top: rows not shown yet go above the others.
    void mergeNewest(const cHistorySource::EventPage &page);

    cHistorySource *m_source;
    cHistoryFilter m_filter;
    QList<cStoredEvent> m_rows;
    QString m_problem;
    qint64 m_lastId = 0;
    // Counts the filters set: an answer to an earlier one is dropped.
    quint64 m_generation = 0;
    bool m_more = false;
    bool m_fetching = false;
};
