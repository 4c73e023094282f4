#include "app/Doorlinx.h"

#include "DoorlinxConfig.h"
#include "app/ui_Doorlinx.h"
#include "base/IniSettings.h"
#include "base/StyleSheets.h"
#include "expert/cAdvancedControls.h"
#include "monitor/cLogger.h"
#include "monitor/cStatusWindow.h"
#include "net/cUdpHandler.h"
#include "protocol/SIP_Device.h"

#include <QAction>
#include <QCloseEvent>
#include <QSettings>
#include <QTimer>

Doorlinx::Doorlinx(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::Doorlinx>())
{
    ui->setupUi(this);
    setStyleSheet(StyleSheets::readOnlyLineEdit());
    settings = std::make_unique<QSettings>(QString::fromLatin1(Ini::fileName), QSettings::IniFormat);
    passcodeKey = QString::fromLatin1(DoorlinxConfig::passcodeKey);
    expertModeOn = false;
    createActions();
    setupFirstStartHint();
    setupNetwork();
    advancedControls = std::make_unique<cAdvancedControls>();
    statusWindow = std::make_unique<cStatusWindow>();
    logger = std::make_unique<cLogger>();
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
}

Doorlinx::~Doorlinx()
{
    updateDeviceList();
    Ini::setPosition(*settings, Settings::mainWindowPosition, pos());

    advancedControls.reset();
    statusWindow.reset();
    logger.reset();
    Ini::sync(*settings);
    settings.reset();
    udpHandler.reset();
    qDeleteAll(deviceList);
    deviceList.clear();
    // The form's widgets are children of this window; Qt deletes them after this body.
}

void Doorlinx::closeEvent(QCloseEvent *event)
{
    advancedControls->close();
    statusWindow->close();
    event->accept();
}

void Doorlinx::showStatusWindow()
{
    statusWindow->setVisible(statusWindow->isHidden());
}

void Doorlinx::statusWindowClosed()
{
    statusWindowAct->setChecked(false);
}

void Doorlinx::showAdvancedControls()
{
    advancedControls->setVisible(advancedControls->isHidden());
}

void Doorlinx::advancedControlsClosed()
{
    advancedControlsAct->setChecked(false);
}
