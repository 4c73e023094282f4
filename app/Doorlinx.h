#pragma once

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QString>

#include "base/DeviceListStore.h"
#include "protocol/SIP_Device.h"

#include <memory>
#include <optional>

class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class QSettings;
class QTimer;

class cAdvancedControls;
class cLogger;
class cStatusWindow;
class cUdpHandler;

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

private:
    void createActions();
    void setupNetwork();
    void loadDeviceList();
    QString scramblePasscode(QString text, QString ip, bool decode);
    void setRelayLed(quint16 relay, bool on);
    SIP_Device *selectedDevice() const;
    void showBindResult();
    void setupFirstStartHint();
    void updateFirstStartHint();

    std::unique_ptr<Ui::Doorlinx> ui;
    std::unique_ptr<cAdvancedControls> advancedControls;
    std::unique_ptr<cStatusWindow> statusWindow;
    std::unique_ptr<cUdpHandler> udpHandler;
    std::unique_ptr<cLogger> logger;
    QList<SIP_Device *> deviceList;
    QHash<QString, QList<SIP_Device *>> deviceRoutes;
    QStringList deviceListSpellings; // of the "DeviceList" group as found at load
    // From loading until the first store: what the file's device list holds, when it holds exactly
    // what storing the loaded devices would write.
    std::optional<QList<DeviceRecord>> storedDevices;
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
    QLabel *firstStartHint = nullptr;
    bool firstStartHintHeld = false;
    bool expertModeOn = false;
};
