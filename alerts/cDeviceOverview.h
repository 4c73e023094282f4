#pragma once

#include "alerts/AlertLogic.h"

#include <QWidget>

#include <memory>

class QMenu;
class QSettings;
class QTableView;
class cDeviceOverviewModel;

// The Device Overview window: every device at a glance, the ringing ones on top. It shows no more
// than the main window does and offers the same buttons, so it is open to a logged-out operator.
class cDeviceOverview final : public QWidget
{
    Q_OBJECT

public:
    explicit cDeviceOverview(cDeviceOverviewModel *model, QWidget *parent = nullptr);
    ~cDeviceOverview() override;

    QTableView *view() const { return tv_overview; }
    // The context menu of a row: the buttons the main window shows for that device, then "Select".
    QMenu *contextMenu(int row);

signals:
    void closed();
    void deviceChosen(QString ip);
    void buttonChosen(QString ip, cCallButton button);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void choose(const QModelIndex &index);

    cDeviceOverviewModel *model = nullptr;
    QTableView *tv_overview = nullptr;
    QMenu *rowMenu = nullptr;
    std::unique_ptr<QSettings> settings;
};
