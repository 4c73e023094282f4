#pragma once

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QString>

#include "alerts/AlertLogic.h"
#include "app/FirstStartHelp.h"
#include "protocol/SIP_Device.h"
#include "site/cSite.h"

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class QSettings;
class QTimer;
class QToolButton;

class cAdvancedControls;
class cAlertHub;
class cHomeAutomationBridge;
class cDesktopNotifier;
class cDeviceOverview;
class cDeviceOverviewModel;
class cTrayIcon;
class cEventStream;
class cHistoryStore;
class cHistoryWindow;
class cRetention;
class cStatusWindow;
class cStatusNotices;
class cPressGuard;

namespace Ui {
class Doorlinx;
}

// The main window: a view of the site (its devices, endpoint, logger, history and alerts), which it
// shows and edits; owns the form, the menus, the dialogs and the secondary windows.
class Doorlinx final : public QMainWindow
{
    Q_OBJECT

public:
    // How long a call button that has just appeared ignores clicks and key presses.
    static constexpr int callButtonHoldMs = 1000;

    explicit Doorlinx(QWidget *parent = nullptr);
    ~Doorlinx() override;

    // The engine this window shows.
    cSite *engine() const { return site.get(); }
    // Every device event (rings, calls, doors, timeouts) of the current device list.
    cEventStream *events() const { return site->events(); }
    // The events kept in History.db; not open when the file could not be used.
    cHistoryStore *history() const { return site->history(); }

    // The alerts: the ringing state they share, the tray, the desktop notifications, the overview.
    cAlertHub *alerts() const { return site->alerts(); }
    cTrayIcon *trayIcon() const { return tray; }
    cDesktopNotifier *notifications() const { return notifier; }
    // Made on first use.
    cDeviceOverview *deviceOverview();
    // The devices on MQTT for the building's automation; off unless switched on.
    cHomeAutomationBridge *homeAutomation() const;

public slots:
    // Brings the main window forward with this device selected.
    void showDevice(QString ip);
    // Does what the main window's button does, for this device whatever device is selected, when
    // its state shows that button; `origin` names where the press came from in the history.
    void pressDeviceButton(QString ip, cCallButton button, QString origin);
    void showDeviceOverview();
    // Closes the window as a shutdown request does: without asking, even during a call.
    void shutDown();

signals:
    void deviceListUpdated(QList<SIP_Device *> deviceList);
    void expertMode(bool expert);
    // A device began to ring while this window was not the active one.
    void attentionRequested(QString ip);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private slots:
    void updateGUI();
    void resetPhoneBook();
    void blockDevice(bool block);
    void phoneBookUpdate(QString name);
    void manageDevices();
    void updateDeviceList();
    void globalSettings();
    void applySettings(QString ip, QString port, QString relay1, QString relay2, bool expert);
    void login();
    void loggedIn();
    void logout();
    void changePassword();
    void newPassword(QString password, QString salt);
    void showAdvancedControls();
    void advancedControlsClosed();
    void showStatusWindow();
    void statusWindowClosed();
    void about();
    void call();
    void hangUp();
    void acceptCall();
    void refuseCall();
    void openDoor();
    void showHistory();
    void applyHistoryDays(int days);
    void homeAutomationSettings();
    // Settings > Site...: local devices, or a desk of a gateway on a broker.
    void siteSettings();
    // The first-start hint's other way: Settings > Site... with the gateway chosen, after the login.
    void connectToGateway();
    void applyLogDays(int days);

private:
    void createActions();
    // What waits for the first paint (or a second, for a window never drawn).
    void finishStart();
    // Made after the first paint, or once first wanted: the rows that arrive before wait in earlyRows.
    void makeStatusWindow();
    void keepEarlyRow(QString name, QString ip, quint16 seqNr, QString status, QString param);
    void placeOnFirstShowing(QWidget *window);
    void makeAdvancedControls();
    void showNotice(cSite::Notice cause, const QString &text);
    void setRelayLed(quint16 relay, bool on);
    QWidget *callFocusTarget() const;
    void guardCallButtons();
    bool confirmQuitDuringCall();
    void selectDevice(const QString &ip);
    void setupCallShortcuts();
    void offerPasswordChange();
    SIP_Device *selectedDevice() const;
    // A call button of the window on the selected device, through the site like every other view.
    void windowButton(cCallButton button, uint callIndex = 0);
    void createAlerts();
    void ringStarted(const QString &ip);
    void alertSummaryChanged();
    void showAlertSummary();
    // The selected device's missed rings count as seen while the window shows it to the operator.
    void markSeenIfShown();
    void updateSelectorMarks();
    void quitFromTray();
    bool keepsRunningInTray(QCloseEvent *event);
    QSettings &settings() const { return site->settings(); }
    void saveSettings();
    void setupHistory();
    void setupAutomation();
    // A desk's or a gateway's state in the status bar, and what the gateway refused.
    void setupDesk();
    // The site's list in the device selector and the status window (the gateway's, on a desk).
    void showDeviceList();
    // Tells the gateway which devices' messages the status window shows now (a desk only).
    void updateDeskWatching();
    // On a desk: the device list and the expert frames are the desk's too, or greyed and why.
    void showDeskManaging(bool allowed);
    // On a desk: Manage Devices over a copy of the gateway's list, the changes sent as requests.
    void manageDeskDevices();
    void setupFirstStartHint();
    void setFirstStartHintText();
    void updateFirstStartHint();
    void placeFirstStartGateway();
    void chooseSite(bool gateway);

    std::unique_ptr<Ui::Doorlinx> ui;
    // Made before the windows and gone after them, which hold its devices.
    std::unique_ptr<cSite> site;
    std::unique_ptr<cAdvancedControls> advancedControls;
    std::unique_ptr<cStatusWindow> statusWindow;
    struct EarlyRow
    {
        QString name, ip;
        quint16 seqNr = 0;
        QString status, param;
    };
    std::vector<EarlyRow> earlyRows;
    // Secondary windows not shown yet, and whether each has a stored position: they are placed at
    // their first showing, when the main window's frame is known.
    QHash<QWidget *, bool> windowsToPlace;
    std::unique_ptr<cDeviceOverviewModel> overviewModel;
    std::unique_ptr<cDeviceOverview> overview;
    cDesktopNotifier *notifier = nullptr;
    cTrayIcon *tray = nullptr;
    QString plainTitle;
    QAction *homeAutomationAct = nullptr;
    QAction *siteAct = nullptr;
    QTimer *alertSummaryTimer = nullptr;     // the title, tray and selector marks, once per turn
    cHistoryWindow *historyWindow = nullptr; // a child window, made when first shown
    QAction *historyAct = nullptr;
    QTimer *displayTimer = nullptr;
    cPressGuard *callGuard = nullptr;
    // What the display tick last showed of the selected device, so a tick with nothing new does nothing.
    struct ShownDevice
    {
        const SIP_Device *device = nullptr;
        QString name, ip, software, hardware, id, callInfo, ioInfo;
        int remCon = 0, devStat = 0;
        quint16 timeouts = 0, resets = 0;
        bool blocked = false, relay1 = false, relay2 = false;
        // The widgets' own state the tick sets or goes by.
        bool blockChecked = false;
        const QWidget *focused = nullptr;
        quint32 widgetFlags = 0;
        bool operator==(const ShownDevice &other) const;
    };
    ShownDevice shownDevice() const;
    std::optional<ShownDevice> lastShown;
    QMenu *fileMenu = nullptr;
    QMenu *viewMenu = nullptr;
    QMenu *settingsMenu = nullptr;
    QMenu *loginMenu = nullptr;
    QMenu *infoMenu = nullptr;
    QAction *closeAct = nullptr;
    QAction *statusWindowAct = nullptr;
    QAction *advancedControlsAct = nullptr;
    QAction *manageDevicesAct = nullptr;
    QAction *globalSettingsAct = nullptr;
    QAction *loginAct = nullptr;
    QAction *logoutAct = nullptr;
    QAction *changePasswordAct = nullptr;
    QAction *aboutAct = nullptr;
    QAction *overviewAct = nullptr;
    QLabel *loginStateLabel = nullptr;
    cStatusNotices *notices = nullptr; // child of the status bar
    QLabel *firstStartHint = nullptr;
    QToolButton *firstStartGateway = nullptr; // the hint's other way: a desk of a gateway
    FirstStartHelp::Place firstStartHelp;
    bool firstStartHintHeld = false;
    bool expertModeOn = false;
    bool askBeforeQuitting = true;
    bool historyAsked = false;
};
