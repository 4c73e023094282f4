#pragma once

#include "history/cCallHistory.h"
#include "history/cHistorySource.h"

#include <QAbstractTableModel>
#include <QList>

#include <optional>

// The History window's "Calls" rows: one per ring or call, newest first, a page at a time; on a desk
// the pages come from the gateway.
class cHistoryCallModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { StartColumn, DeviceColumn, TypeColumn, OutcomeColumn, DurationColumn, DetailColumn, ColumnCount };
    static constexpr int pageSize = 200;

    explicit cHistoryCallModel(cHistorySource *source, QObject *parent = nullptr);

    const cCallFilter &filter() const { return m_filter; }
    // Starts again from the newest call matching `filter`.
    void setFilter(const cCallFilter &filter);
    // Puts calls begun since the last look on top and brings the ones still going on up to date.
    void refreshNewer();
    const cCall &callAt(int row) const { return m_rows.at(row); }
    // Why the last read failed; empty after one that worked.
    QString problem() const { return m_problem; }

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

signals:
    void problemChanged(QString problem);

private:
    // Where a call belongs among the rows, newest first.
    int rowFor(const cCall &call) const;
    void setProblem(const QString &problem);
    void refreshFromStore(cHistoryStore *store);
    // The gateway's newest page merged on top: new calls above, the shown ones brought up to date.
    void mergeNewest(const cHistorySource::CallPage &page);
    void takePage(cCallHistory::Page page);

    cHistorySource *m_source;
    cCallHistory m_calls;
    QString m_problem;
    quint64 m_generation = 0;
    bool m_fetching = false;
    cCallFilter m_filter;
    QList<cCall> m_rows;
    std::optional<cStoredEvent> m_next;
    // Calls still going on that the filter does not take yet: it may once they end.
    QList<cStoredEvent> m_waiting;
    qint64 m_lastId = 0;
    bool m_more = false;
};
