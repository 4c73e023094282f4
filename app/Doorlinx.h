#pragma once

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QString>

#include "protocol/SIP_Device.h"

#include <memory>

class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class QSettings;
class QTimer;

class cAdvancedControls;
class cEventStream;
class cHistoryStore;
class cHistoryWindow;
class cRetention;
class cLogger;
class cStatusWindow;
class cUdpHandler;
class StatusNotices;

namespace Ui {
class Doorlinx;
}

// The main window: owns the configuration, the devices, the UDP endpoint, the logger and the two
// secondary windows, and shows the selected device.
class Doorlinx final : public QMainWindow
{
    Q_OBJECT

public:
    explicit Doorlinx(QWidget *parent = nullptr);
    ~Doorlinx() override;

    // Every device event (rings, calls, doors, timeouts) of the current device list.
    cEventStream *events() const { return eventStream.get(); }
    // The events kept in History.db; not open when the file could not be used.
    cHistoryStore *history() const { return historyStore.get(); }

signals:
    void deviceListUpdated(QList<SIP_Device *> deviceList);
    void expertMode(bool expert);

protected:
    void closeEvent(QCloseEvent *event) override;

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
    void routeDatagram(QString ip, quint16 port, QString datagram);
    void showHistory();
    void applyHistoryDays(int days);

private:
    void createActions();
    void placeOnFirstShowing(QWidget *window);
    void setupNetwork();
    void loadDeviceList();
    QString scramblePasscode(QString text, QString ip, bool decode);
    void setRelayLed(quint16 relay, bool on);
    SIP_Device *selectedDevice() const;
    void showBindResult();
    void checkConfigFile();
    bool writeSettings();
    void saveSettings();
    void setupHistory();
    void setupFirstStartHint();
    void updateFirstStartHint();

    std::unique_ptr<Ui::Doorlinx> ui;
    std::unique_ptr<cAdvancedControls> advancedControls;
    std::unique_ptr<cStatusWindow> statusWindow;
    // Secondary windows not shown yet, and whether each has a stored position: they are placed at
    // their first showing, when the main window's frame is known.
    QHash<QWidget *, bool> windowsToPlace;
    std::unique_ptr<cUdpHandler> udpHandler;
    std::unique_ptr<cLogger> logger;
    std::unique_ptr<cEventStream> eventStream;
    std::unique_ptr<cHistoryStore> historyStore;
    std::unique_ptr<cRetention> retention;
    cHistoryWindow *historyWindow = nullptr; // a child window, made when first shown
    QAction *historyAct = nullptr;
    QList<SIP_Device *> deviceList;
    QHash<QString, QList<SIP_Device *>> deviceRoutes;
    QStringList deviceListSpellings; // of the "DeviceList" group as found at load
    QString passcodeKey;
    QTimer *displayTimer = nullptr;
    std::unique_ptr<QSettings> settings;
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
    QLabel *loginStateLabel = nullptr;
    StatusNotices *notices = nullptr; // child of the status bar
    QLabel *firstStartHint = nullptr;
    bool firstStartHintHeld = false;
    bool expertModeOn = false;
};
