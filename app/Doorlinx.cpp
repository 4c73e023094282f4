#include "app/Doorlinx.h"

#include "DoorlinxConfig.h"
#include "admin/DialogPlacement.h"
#include "admin/FormScale.h"
#include "alerts/cAlertHub.h"
#include "alerts/cDeviceOverview.h"
#include "alerts/cDeviceOverviewModel.h"
#include "app/StatusNotices.h"
#include "app/ui_Doorlinx.h"
#include "automation/cHomeAutomationBridge.h"
#include "base/DeviceListStore.h"
#include "base/IniSettings.h"
#include "base/StyleSheets.h"
#include "events/cEventStream.h"
#include "expert/cAdvancedControls.h"
#include "history/cHistoryStore.h"
#include "history/cRetention.h"
#include "monitor/cLogger.h"
#include "monitor/cStatusWindow.h"
#include "net/cUdpHandler.h"
#include "protocol/SIP_Device.h"

#include <QAction>
#include <QCloseEvent>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

Doorlinx::Doorlinx(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::Doorlinx>())
{
    ui->setupUi(this);
    FormScale::of(this).apply(this);
    // The relay lamps are round pictures, not captions: they move with the form but keep their size.
    for (QPushButton *lamp : {ui->pb_relay1, ui->pb_relay2})
        lamp->setGeometry(QRect(QPoint(), QSize(16, 16)).translated(lamp->geometry().center() - QPoint(7, 7)));
    setStyleSheet(StyleSheets::readOnlyLineEdit());
    notices = new StatusNotices(statusBar());
    settings = std::make_unique<QSettings>(QString::fromLatin1(Ini::fileName), QSettings::IniFormat);
    checkConfigFile();
    passcodeKey = QString::fromLatin1(DoorlinxConfig::passcodeKey);
    expertModeOn = false;
    createActions();
    setupFirstStartHint();
    setupNetwork();
    advancedControls = std::make_unique<cAdvancedControls>();
    statusWindow = std::make_unique<cStatusWindow>();
    windowsToPlace.insert(advancedControls.get(), Ini::hasPosition(*settings, Settings::advancedControlsPosition));
    windowsToPlace.insert(statusWindow.get(), Ini::hasPosition(*settings, Settings::statusWindowPosition));
    logger = std::make_unique<cLogger>();
    eventStream = std::make_unique<cEventStream>();
    setupHistory();
    createAlerts();
    setupAutomation();
    loadDeviceList();

    displayTimer = new QTimer(this);
    connect(displayTimer, &QTimer::timeout, this, &Doorlinx::updateGUI);
    displayTimer->start(100);

    connect(ui->cb_device, &QComboBox::currentIndexChanged, this, &Doorlinx::resetPhoneBook);
    connect(ui->check_blockRemote, &QCheckBox::clicked, this, &Doorlinx::blockDevice);
    connect(ui->cb_phoneBook, &QComboBox::currentIndexChanged, this,
            [this](int index) { phoneBookUpdate(ui->cb_phoneBook->itemText(index)); });
    connect(advancedControls.get(), &cAdvancedControls::closed, this, &Doorlinx::advancedControlsClosed);
    connect(advancedControls.get(), &cAdvancedControls::sendDatagram, udpHandler.get(), &cUdpHandler::sendDatagram);
    connect(this, &Doorlinx::deviceListUpdated, advancedControls.get(), &cAdvancedControls::deviceListUpdated);
    connect(this, &Doorlinx::expertMode, advancedControls.get(), &cAdvancedControls::expertMode);
    connect(statusWindow.get(), &cStatusWindow::closed, this, &Doorlinx::statusWindowClosed);
    connect(this, &Doorlinx::deviceListUpdated, statusWindow.get(), &cStatusWindow::deviceListUpdated);
    connect(udpHandler.get(), &cUdpHandler::statusUpdate, this, &Doorlinx::routeDatagram);
    connect(ui->pb_call, &QPushButton::clicked, this, &Doorlinx::call);
    connect(ui->pb_hangUp, &QPushButton::clicked, this, &Doorlinx::hangUp);
    connect(ui->pb_accept, &QPushButton::clicked, this, &Doorlinx::acceptCall);
    connect(ui->pb_refuse, &QPushButton::clicked, this, &Doorlinx::refuseCall);
    connect(ui->pb_openDoor, &QPushButton::clicked, this, &Doorlinx::openDoor);
    connect(ui->pb_hangUp2, &QPushButton::clicked, this, &Doorlinx::hangUp);

    updateDeviceList();
    saveSettings();
    startAutomation();
}

Doorlinx::~Doorlinx()
{
    // Says goodbye on the broker while the devices still exist.
    automation.reset();
    updateDeviceList();
    Ini::setPosition(*settings, Settings::mainWindowPosition, pos());

    advancedControls.reset();
    statusWindow.reset();
    overview.reset();
    logger.reset();
    // No window is left to tell: the terminal or the session log gets it.
    if (!writeSettings())
        qWarning("Doorlinx: %s could not be saved; changes of this run are lost", Ini::fileName);
    settings.reset();
    udpHandler.reset();
    qDeleteAll(deviceList);
    deviceList.clear();
    // The form's widgets are children of this window; Qt deletes them after this body.
}

void Doorlinx::checkConfigFile()
{
    const QString path = settings->fileName();
    const bool readOnly = Ini::isReadOnly(path);
    bool blocked = readOnly;
    QString notice = readOnly ? tr("Doorlinx.ini is read-only: changes are not saved") : QString();
    const bool formatError = settings->status() == QSettings::FormatError;
    if (!readOnly && (formatError || Ini::isDamaged(*settings) || !DeviceListStore::isIntact(*settings))) {
        // Start-up writes the file back at once; what it could not read would be gone without a copy.
        if (Ini::keepBackup(path)) {
            notice = tr("Doorlinx.ini was damaged: a copy is in Doorlinx.ini.bak");
        } else {
            blocked = true;
            notice = tr("Doorlinx.ini was damaged and cannot be copied: changes are not saved");
        }
    }
    Ini::setWritesBlocked(path, blocked);
    notices->set(StatusNotices::ConfigFile, notice);
    if (formatError && !blocked) {
        // Write what could be read at once, so the file is whole again and saves can be judged.
        settings->setValue(Settings::rewriteProbe.path(), true);
        settings->remove(Settings::rewriteProbe.path());
        saveSettings();
    }
}

bool Doorlinx::writeSettings()
{
    // An error stays the status of a settings object for good (a format error from the load too): a
    // fresh one, which writes what is pending as it opens, tells whether this write gets through.
    if (settings->status() != QSettings::NoError)
        settings = std::make_unique<QSettings>(QString::fromLatin1(Ini::fileName), QSettings::IniFormat);
    return Ini::sync(*settings);
}

void Doorlinx::saveSettings()
{
    notices->set(StatusNotices::Save, writeSettings() ? QString() : tr("Doorlinx.ini not saved: changes may be lost"));
}

void Doorlinx::closeEvent(QCloseEvent *event)
{
    advancedControls->close();
    statusWindow->close();
    if (keepsRunningInTray(event))
        return;
    overview->close();
    event->accept();
}

void Doorlinx::placeOnFirstShowing(QWidget *window)
{
    const auto found = windowsToPlace.constFind(window);
    if (found == windowsToPlace.cend())
        return;
    placeSecondaryWindow(window, this, found.value());
    windowsToPlace.erase(found);
}

void Doorlinx::showStatusWindow()
{
    if (statusWindow->isHidden())
        placeOnFirstShowing(statusWindow.get());
    statusWindow->setVisible(statusWindow->isHidden());
}

void Doorlinx::statusWindowClosed()
{
    statusWindowAct->setChecked(false);
}

void Doorlinx::showAdvancedControls()
{
    if (advancedControls->isHidden())
        placeOnFirstShowing(advancedControls.get());
    advancedControls->setVisible(advancedControls->isHidden());
}

void Doorlinx::advancedControlsClosed()
{
    advancedControlsAct->setChecked(false);
}
