#pragma once

#include <QAbstractProxyModel>
#include <QString>

class cStatusMessageModel;
struct StatusMessage;

// Shows the rows of one device address (matched exactly), or all rows for an empty filter.
// It maps rows through the model's per-device order instead of keeping a mapping of its own, so
// a message costs the same however many rows other devices hold.
class cDeviceFilterProxy final : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit cDeviceFilterProxy(QObject *parent = nullptr);

    // Accepts only a cStatusMessageModel.
    void setSourceModel(QAbstractItemModel *sourceModel) override;
    void setFilterFixedString(const QString &ip);
    QString filterFixedString() const { return m_filter; }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;

    // Whether row `row` takes the alternate background: by its message's serial number (among
    // all messages, or among the filtered address's), so the colours stay with the messages as new
    // rows push them down.
    bool alternate(int row) const;
    // While detached the proxy follows the model without telling its views (a hidden window's table
    // need not lay itself out for every message); attaching again resets them once.
    void setViewsDetached(bool detached);
    bool viewsDetached() const { return m_detached; }

    // The message shown in row `row`, or null.
    const StatusMessage *messageAt(int row) const;

private:
    int sourceRowCount() const;
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted();
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved();
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);
    void shiftPersistent(int removedRow);

    cStatusMessageModel *m_model = nullptr;
    QString m_filter;
    int m_rows = 0;
    // Rows announced to the views but not yet counted in m_rows.
    int m_pending = 0;
    bool m_detached = false;
};
