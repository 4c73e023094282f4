#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include "base/Ini.h"
#include "protocol/SIP_Device.h"

#include <climits>
#include <memory>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QGroupBox;
class QScrollBar;
class QSettings;
class QShortcut;
class QTableView;
class QTimer;
class cDeviceFilterProxy;
class cStatusMessageModel;
class cWindowSight;

// Lists every status message of every device, newest first, filterable by device.
class cStatusWindow : public QWidget
{
    Q_OBJECT

public:
    explicit cStatusWindow(QWidget *parent = nullptr);
    ~cStatusWindow() override;
    // Writes the keys the window writes at exit, for a run that never made it.
    static void storeUnmade(QSettings &settings);

    // At most this many rows per device address.
    static constexpr int rowsPerDevice = 50;
    // While messages keep arriving the table is repainted at most once per this many ms; a row
    // shows at most this long (and one repaint) after its message.
    static constexpr int repaintIntervalMs = 80;

signals:
    void closed();

public slots:
    void deviceListUpdated(QList<SIP_Device *> deviceList);
    void statusUpdate(QString name, QString ip, quint16 seqNr, QString status, QString param);

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void filterTable(int i);
    void offline(bool offline);
    void log(bool log);

private:
    void buildForm();
    SIP_Device *deviceAt(int comboIndex) const;
    // What the row headers and the scroll bar show, to tell whether a hold changed them.
    struct HeldLook
    {
        int value = 0;
        // What a style draws the scroll bar from, its exact range aside: a longer table past the
        // handle's smallest length moves nothing on it.
        QRect bar, slider;
        bool atMinimum = false, atMaximum = false, scrolls = false;
        int rows = 0, rowOffset = 0;
        bool busy = false;
        bool active = false;
        QRect cells;
    };
    // What the shown rows went through during a hold.
    struct HeldRows
    {
        // Rows that arrived on top.
        int onTop = 0;
        // The smallest row removed (at the time of its removal), or INT_MAX.
        int removedFrom = INT_MAX;
        // Anything else: a reset, a layout change, a change of rows in place.
        bool other = false;
    };

    void holdRepaints();
    // Out of sight (hidden, minimised, covered) the rows are not painted; back in sight they are
    // painted once if anything shown changed meanwhile.
    void sightChanged(bool inSight);
    // What messages change: the rows, the row headers beside them, the scroll bar.
    QList<QWidget *> heldParts() const;
    bool shownRowsChanged(const HeldLook &now) const;
    // Adds the messages that waited for the end of a hold, keeping the scroll position.
    void insertQueued();
    void releaseRepaints();
    bool scrollNewRowsIn(const HeldLook &now);
    HeldLook heldLook() const;
    int rowsInSight() const;

    QComboBox *cb_device = nullptr;
    QCheckBox *check_offline = nullptr;
    QCheckBox *check_log = nullptr;
    QGroupBox *gb_status = nullptr;
    QTableView *tv_status = nullptr;
    QScrollBar *scrollBar = nullptr;
    // Ends a hold of the table's repaints (see holdRepaints).
    QTimer *repaintTimer = nullptr;
    HeldLook held;
    HeldRows heldRows;
    // The rows have been painted since the window was last shown, so their pixels can be moved.
    bool cellsPainted = false;
    cWindowSight *sight = nullptr;
    // Where the table was scrolled to when the window was hidden.
    int hiddenAt = 0;

    QList<SIP_Device *> deviceList;
    // The addresses of the combo items, so a message finds its device without scanning the list.
    QSet<QString> deviceIps;
    Ini::SettingsFile settings;
    QShortcut *shortcut = nullptr;
    std::unique_ptr<cStatusMessageModel> model;
    std::unique_ptr<cDeviceFilterProxy> viewProxy;
    bool allOffline = false;
};
