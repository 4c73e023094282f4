#include "app/Doorlinx.h"

#include "alerts/cDeviceOverview.h"
#include "alerts/cDeviceOverviewModel.h"
#include "app/cStatusNotices.h"
#include "app/ui_Doorlinx.h"
#include "base/Ini.h"
#include "expert/cAdvancedControls.h"
#include "monitor/cStatusWindow.h"
#include "net/cUdpHandler.h"
#include "protocol/SIP_Device.h"
#include "site/cDeskLink.h"
#include "widgets/DialogPlacement.h"
#include "widgets/StyleSheets.h"
#include "widgets/cFormScale.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

Doorlinx::Doorlinx(QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::Doorlinx>()), site(std::make_unique<cSite>())
{
    // Start-up reads many keys, most of them absent: the file's top-level names are listed once.
    const Ini::ReadPass readPass(settings());
    ui->setupUi(this);
    // Stretched for the font, or shrunk with it where the screen is too small for the drawing.
    cFormScale::fitted(this).apply(this);
    // The relay lamps are round pictures, not captions: they move with the form but keep their size.
    for (QPushButton *lamp : {ui->pb_relay1, ui->pb_relay2})
        lamp->setGeometry(QRect(QPoint(), QSize(16, 16)).translated(lamp->geometry().center() - QPoint(7, 7)));
    setStyleSheet(StyleSheets::readOnlyLineEdit());
    notices = new cStatusNotices(statusBar());
    // Before anything reads or writes Doorlinx.ini: the site checks it first.
    site->start(cSite::History::OpenLater);
    showNotice(cSite::ConfigFile, site->notice(cSite::ConfigFile));
    expertModeOn = false;
    createActions();
    setupFirstStartHint();
    // The form's defaults (the relay captions) go into the file at once: an operator editing it finds them.
    site->save();
    // Shown after the hint is set up, so each is fitted to the room the status bar leaves it.
    for (const cSite::Notice cause : {cSite::Bind, cSite::Send, cSite::Save})
        showNotice(cause, site->notice(cause));
    if (!site->lastProblem().isEmpty())
        statusBar()->showMessage(site->lastProblem());
    connect(site.get(), &cSite::noticeChanged, this, &Doorlinx::showNotice);
    connect(site.get(), &cSite::problem, this, [this](const QString &message) { statusBar()->showMessage(message); });
    setupHistory();
    createAlerts();
    setupAutomation();
    setupDesk();

    displayTimer = new QTimer(this);
    connect(displayTimer, &QTimer::timeout, this, &Doorlinx::updateGUI);
    displayTimer->start(100);

    connect(ui->cb_device, &QComboBox::currentIndexChanged, this, &Doorlinx::resetPhoneBook);
    connect(ui->check_blockRemote, &QCheckBox::clicked, this, &Doorlinx::blockDevice);
    connect(ui->cb_phoneBook, &QComboBox::currentIndexChanged, this,
            [this](int index) { phoneBookUpdate(ui->cb_phoneBook->itemText(index)); });
    connect(ui->pb_call, &QPushButton::clicked, this, &Doorlinx::call);
    connect(ui->pb_hangUp, &QPushButton::clicked, this, &Doorlinx::hangUp);
    connect(ui->pb_accept, &QPushButton::clicked, this, &Doorlinx::acceptCall);
    connect(ui->pb_refuse, &QPushButton::clicked, this, &Doorlinx::refuseCall);
    connect(ui->pb_openDoor, &QPushButton::clicked, this, &Doorlinx::openDoor);
    connect(ui->pb_hangUp2, &QPushButton::clicked, this, &Doorlinx::hangUp);

    updateDeviceList();
    saveSettings();
    // A window that is not drawn (never shown, or started minimised) opens it a second later.
    QTimer::singleShot(1000, site.get(), &cSite::openHistory);
    QTimer::singleShot(1000, this, &Doorlinx::finishStart);
}

void Doorlinx::finishStart()
{
    makeStatusWindow();
    // Reading the icon's file (every size it holds) took a good part of the time to the first frame.
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/Icons/AppLogo/Logo.ico")));
}

bool Doorlinx::event(QEvent *event)
{
    // History.db opens once the window is drawn: the file and its check need not delay the first frame.
    if (event->type() == QEvent::Paint && !historyAsked) {
        historyAsked = true;
        QTimer::singleShot(0, site.get(), &cSite::openHistory);
        // Nor do the hidden status window and the icon.
        QTimer::singleShot(0, this, &Doorlinx::finishStart);
    }
    return QMainWindow::event(event);
}

Doorlinx::~Doorlinx()
{
    updateDeviceList();
    Ini::setPosition(settings(), Settings::mainWindowPosition, pos());

    // Their keys are written at exit whether or not they were ever shown; one never made writes
    // them without being made for it.
    if (!advancedControls)
        cAdvancedControls::storeUnmade(settings());
    advancedControls.reset();
    if (!statusWindow)
        cStatusWindow::storeUnmade(settings());
    statusWindow.reset();
    if (!overview)
        cDeviceOverview::storeUnmade(settings());
    overview.reset();
    // Writes the settings and deletes the devices; the form's widgets are children of this window,
    // and Qt deletes them after this body.
    site.reset();
}

void Doorlinx::showNotice(cSite::Notice cause, const QString &text)
{
    static constexpr cStatusNotices::Cause causes[cSite::noticeCount] = {
        cStatusNotices::Bind, cStatusNotices::Send, cStatusNotices::ConfigFile, cStatusNotices::Save};
    // The bind failure's reason is what a narrow bar would cut; its short form keeps it.
    QString compact;
    if (cause == cSite::Bind && !text.isEmpty() && site->endpoint() && !site->endpoint()->localIp().isEmpty()) {
        const cUdpHandler *endpoint = site->endpoint();
        compact = tr("%1:%2 in use or unavailable").arg(endpoint->localIp(), QString::number(endpoint->localPort()));
    }
    notices->set(causes[cause], text, compact);
}

void Doorlinx::saveSettings()
{
    site->save();
}

void Doorlinx::closeEvent(QCloseEvent *event)
{
    if (keepsRunningInTray(event)) {
        if (advancedControls)
            advancedControls->close();
        if (statusWindow)
            statusWindow->close();
        return;
    }
    if (!confirmQuitDuringCall()) {
        event->ignore();
        return;
    }
    if (advancedControls)
        advancedControls->close();
    if (statusWindow)
        statusWindow->close();
    if (overview)
        overview->close();
    event->accept();
}

void Doorlinx::shutDown()
{
    // The session or a signal ends the program: nobody is there to answer a question.
    askBeforeQuitting = false;
    // A close from code is not spontaneous, so keepsRunningInTray() lets it pass, and with the
    // flag cleared confirmQuitDuringCall() agrees even while a door rings.
    close();
}

// Returns true when quitting may go on. Only an unblocked device that is ringing or connected
// counts, so an empty list, or a blocked device that rings, raises no question.
bool Doorlinx::confirmQuitDuringCall()
{
    const QList<SIP_Device *> &devices = site->devices();
    const bool busy = std::any_of(devices.cbegin(), devices.cend(), [](const SIP_Device *device) {
        return !device->isBlocked() &&
               (device->devStat() == SIP_Device::Ringing || device->devStat() == SIP_Device::Connected);
    });
    if (!busy || !askBeforeQuitting)
        return true;
    QMessageBox question(QMessageBox::Question, tr("Doorlinx"), tr("A door is ringing. Quit anyway?"),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setDefaultButton(QMessageBox::No);
    question.setEscapeButton(QMessageBox::No);
    question.button(QMessageBox::Yes)->setText(tr("&Yes"));
    question.button(QMessageBox::No)->setText(tr("&No"));
    question.show();
    placeDialog(&question, this, Placement::CentredUpperQuarter);
    return question.exec() == QMessageBox::Yes;
}

void Doorlinx::placeOnFirstShowing(QWidget *window)
{
    const auto found = windowsToPlace.constFind(window);
    if (found == windowsToPlace.cend())
        return;
    placeSecondaryWindow(window, this, found.value());
    // With its entry gone, the window is no longer placed at later showings and keeps the position
    // it was moved to.
    windowsToPlace.erase(found);
}

void Doorlinx::makeStatusWindow()
{
    if (statusWindow)
        return;
    statusWindow = std::make_unique<cStatusWindow>();
    windowsToPlace.insert(statusWindow.get(), Ini::hasPosition(settings(), Settings::statusWindowPosition));
    connect(statusWindow.get(), &cStatusWindow::closed, this, &Doorlinx::statusWindowClosed);
    connect(this, &Doorlinx::deviceListUpdated, statusWindow.get(), &cStatusWindow::deviceListUpdated);
    statusWindow->deviceListUpdated(site->devices());
    // What arrived before the window was made, in the order it arrived.
    for (const EarlyRow &row : earlyRows)
        statusWindow->statusUpdate(row.name, row.ip, row.seqNr, row.status, row.param);
    earlyRows = {};
    for (SIP_Device *device : site->devices()) {
        disconnect(device, &SIP_Device::statusUpdate, this, &Doorlinx::keepEarlyRow);
        connect(device, &SIP_Device::statusUpdate, statusWindow.get(), &cStatusWindow::statusUpdate);
    }
    if (site->desk()) {
        if (auto *filter = statusWindow->findChild<QComboBox *>(QStringLiteral("cb_device")))
            connect(filter, &QComboBox::currentIndexChanged, this, &Doorlinx::updateDeskWatching);
    }
}

void Doorlinx::keepEarlyRow(QString name, QString ip, quint16 seqNr, QString status, QString param)
{
    // A site that floods before the first paint gets its window at once rather than an ever longer wait.
    constexpr size_t mostEarlyRows = 10000;
    if (earlyRows.size() < mostEarlyRows) {
        earlyRows.push_back({std::move(name), std::move(ip), seqNr, std::move(status), std::move(param)});
        return;
    }
    makeStatusWindow();
    statusWindow->statusUpdate(name, ip, seqNr, status, param);
}

void Doorlinx::showStatusWindow()
{
    makeStatusWindow();
    if (statusWindow->isHidden())
        placeOnFirstShowing(statusWindow.get());
    statusWindow->setVisible(statusWindow->isHidden());
    if (statusWindow->isVisible())
        keepWholeOnScreen(statusWindow.get(), this);
    updateDeskWatching();
}

void Doorlinx::statusWindowClosed()
{
    statusWindowAct->setChecked(false);
    updateDeskWatching();
}

void Doorlinx::makeAdvancedControls()
{
    // Made once the View menu is open to the operator (the login) or it is first wanted, so a hidden
    // window does not delay the first frame; it starts from the list and the mode of now.
    if (advancedControls)
        return;
    advancedControls = std::make_unique<cAdvancedControls>();
    windowsToPlace.insert(advancedControls.get(), Ini::hasPosition(settings(), Settings::advancedControlsPosition));
    connect(advancedControls.get(), &cAdvancedControls::closed, this, &Doorlinx::advancedControlsClosed);
    // A desk has no socket: its expert frames stay at the gateway.
    if (cUdpHandler *endpoint = site->endpoint())
        connect(advancedControls.get(), &cAdvancedControls::sendDatagram, endpoint, &cUdpHandler::sendDatagram);
    if (cDeskLink *desk = site->desk()) {
        advancedControls->setFramesAtGateway(true);
        connect(advancedControls.get(), &cAdvancedControls::frameRequested, desk, &cDeskLink::sendFrame);
    }
    connect(this, &Doorlinx::deviceListUpdated, advancedControls.get(), &cAdvancedControls::deviceListUpdated);
    connect(this, &Doorlinx::expertMode, advancedControls.get(), &cAdvancedControls::expertMode);
    advancedControls->deviceListUpdated(site->devices());
    advancedControls->expertMode(expertModeOn);
}

void Doorlinx::showAdvancedControls()
{
    makeAdvancedControls();
    if (advancedControls->isHidden())
        placeOnFirstShowing(advancedControls.get());
    advancedControls->setVisible(advancedControls->isHidden());
    if (advancedControls->isVisible())
        keepWholeOnScreen(advancedControls.get(), this);
}

void Doorlinx::advancedControlsClosed()
{
    // Keeps the menu entry's tick in step when the window is closed by other means than the menu.
    advancedControlsAct->setChecked(false);
}
