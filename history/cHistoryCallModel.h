#pragma once

#include "history/cCallHistory.h"

#include <QAbstractTableModel>
#include <QList>

#include <optional>

// The History window's "Calls" rows: one per ring or call, newest first, a page at a time.
class cHistoryCallModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { StartColumn, DeviceColumn, TypeColumn, OutcomeColumn, DurationColumn, DetailColumn, ColumnCount };
    static constexpr int pageSize = 200;

    explicit cHistoryCallModel(cHistoryStore *store, QObject *parent = nullptr);

    const cCallFilter &filter() const { return m_filter; }
    // Starts again from the newest call matching `filter`.
    void setFilter(const cCallFilter &filter);
    // Puts calls begun since the last look on top and brings the ones still going on up to date.
    void refreshNewer();
    const cCall &callAt(int row) const { return m_rows.at(row); }

    // The shown name of an outcome; the exported text stays English.
    static QString outcomeName(cCallOutcome outcome);
    // "Ring" or "Outgoing call".
    static QString typeName(bool outgoing);
    // "0:42", "12:05", "1:02:03"; empty without an end.
    static QString durationText(qint64 ms);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    // Where a call belongs among the rows, newest first.
    int rowFor(const cCall &call) const;

    cHistoryStore *m_store;
    cCallHistory m_calls;
    cCallFilter m_filter;
    QList<cCall> m_rows;
    std::optional<cStoredEvent> m_next;
    // Calls still going on that the filter does not take yet: it may once they end.
    QList<cStoredEvent> m_waiting;
    qint64 m_lastId = 0;
    bool m_more = false;
};
