#pragma once

#include "alerts/AlertLogic.h"
#include "base/Ini.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <utility>

class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QSettings;
class QTableView;
class SIP_Device;
class cDeviceOverviewModel;
class cDeviceOverviewProxy;

// The Device Overview window: every device at a glance, the ringing ones on top, with a filter, a
// sort by any column and a summary line. It shows no more than the main window does and offers the
// same buttons, so it is open to a logged-out operator.
class cDeviceOverview final : public QWidget
{
    Q_OBJECT

public:
    explicit cDeviceOverview(cDeviceOverviewModel *model, QWidget *parent = nullptr);
    ~cDeviceOverview() override;
    // What the window writes when it goes, for a window that was never made: its stored position
    // and sorting, as a made window would have read them.
    static void storeUnmade(QSettings &settings);

    QTableView *view() const { return tv_overview; }
    cDeviceOverviewProxy *proxy() const { return m_proxy; }
    QLineEdit *filterEdit() const { return le_overviewFilter; }
    QString summary() const;
    // The context menu of a row of the view: the buttons the main window shows for that device, then
    // "Select".
    QMenu *contextMenu(int row);
    // Selects the ring that has waited longest, or the first row when nothing is selected.
    void selectLongestRing();
    // The key that presses a call button on the selected row.
    static QKeySequence shortcutFor(cCallButton button);

signals:
    void closed();
    void deviceChosen(QString ip);
    void buttonChosen(QString ip, cCallButton button);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    static std::pair<int, Qt::SortOrder> storedSorting(QSettings &settings);
    SIP_Device *deviceAt(const QModelIndex &index) const;
    void choose(const QModelIndex &index);
    // Enter: a ringing row is accepted, any other is chosen.
    void activate(const QModelIndex &index);
    // A call-button key: pressed for the selected device when its state offers that button.
    void press(cCallButton button);
    void updateSummary();
    void selectIp(const QString &ip);

    cDeviceOverviewModel *model = nullptr;
    cDeviceOverviewProxy *m_proxy = nullptr;
    QLineEdit *le_overviewFilter = nullptr;
    QTableView *tv_overview = nullptr;
    QLabel *lbl_overviewSummary = nullptr;
    QMenu *rowMenu = nullptr;
    QTimer summaryTimer;
    QString selectedBeforeReset;
    Ini::SettingsFile settings;
};
