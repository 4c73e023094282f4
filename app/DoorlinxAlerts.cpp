#include "app/Doorlinx.h"

#include "admin/DialogPlacement.h"
#include "alerts/cAlertHub.h"
#include "alerts/cAlertSettingsBox.h"
#include "alerts/cDesktopNotifier.h"
#include "alerts/cDeviceOverview.h"
#include "alerts/cDeviceOverviewModel.h"
#include "alerts/cTrayIcon.h"
#include "app/ui_Doorlinx.h"
#include "base/IniSettings.h"
#include "base/SettingsKeys.h"
#include "events/cEventStream.h"
#include "protocol/SIP_Device.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QSettings>

namespace {
// The installed menu entry, packaging/com.veltrona.doorlinx.desktop, without its suffix.
const QString desktopEntry = QStringLiteral("com.veltrona.doorlinx");
} // namespace

void Doorlinx::createAlerts()
{
    QGuiApplication::setDesktopFileName(desktopEntry);
    plainTitle = windowTitle();

    alertHub = std::make_unique<cAlertHub>();
    overviewModel = std::make_unique<cDeviceOverviewModel>();
    overview = std::make_unique<cDeviceOverview>(overviewModel.get());
    windowsToPlace.insert(overview.get(), Ini::hasPosition(*settings, Settings::deviceOverviewPosition));
    notifier = new cDesktopNotifier(desktopEntry, this);
    tray = new cTrayIcon(this);

    // Straight from the stream, so an alert never waits for the display tick.
    connect(eventStream.get(), &cEventStream::eventOccurred, alertHub.get(), &cAlertHub::eventOccurred);
    connect(eventStream.get(), &cEventStream::eventOccurred, overviewModel.get(), &cDeviceOverviewModel::eventOccurred);
    connect(this, &Doorlinx::deviceListUpdated, alertHub.get(), &cAlertHub::setDevices);
    connect(this, &Doorlinx::deviceListUpdated, overviewModel.get(), &cDeviceOverviewModel::setDevices);
    connect(alertHub.get(), &cAlertHub::alertChanged, notifier, &cDesktopNotifier::alertChanged);
    connect(alertHub.get(), &cAlertHub::ringStarted, this, &Doorlinx::ringStarted);
    connect(alertHub.get(), &cAlertHub::summaryChanged, this, &Doorlinx::alertSummaryChanged);

    connect(notifier, &cDesktopNotifier::buttonInvoked, this, &Doorlinx::pressDeviceButton);
    connect(notifier, &cDesktopNotifier::showInvoked, this, &Doorlinx::showDevice);
    connect(tray, &cTrayIcon::showRequested, this, [this] { showDevice(QString()); });
    connect(tray, &cTrayIcon::acceptRequested, this,
            [this](const QString &ip) { pressDeviceButton(ip, cCallButton::Accept); });
    connect(tray, &cTrayIcon::overviewRequested, this, &Doorlinx::showDeviceOverview);
    connect(tray, &cTrayIcon::quitRequested, this, &Doorlinx::quitFromTray);
    connect(overview.get(), &cDeviceOverview::deviceChosen, this, &Doorlinx::showDevice);
    connect(overview.get(), &cDeviceOverview::buttonChosen, this, &Doorlinx::pressDeviceButton);

    // Its own action, always enabled and also on the window itself: the View menu is locked while
    // logged out, the overview is not.
    overviewAct = new QAction(tr("&Device Overview"), this);
    overviewAct->setObjectName(QStringLiteral("overviewAct"));
    overviewAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    overviewAct->setStatusTip(tr("Shows every device at a glance"));
    connect(overviewAct, &QAction::triggered, this, &Doorlinx::showDeviceOverview);
    addAction(overviewAct);
    viewMenu->addAction(overviewAct);
}

SIP_Device *Doorlinx::deviceAt(const QString &ip) const
{
    for (SIP_Device *device : deviceList) {
        if (device->ip() == ip)
            return device;
    }
    return nullptr;
}

void Doorlinx::pressDeviceButton(QString ip, cCallButton button)
{
    if (SIP_Device *device = deviceAt(ip)) {
        device->sendCommand(callButtonCommand(button));
        if (button == cCallButton::Accept)
            selectDevice(ip);
    }
}

void Doorlinx::showDevice(QString ip)
{
    selectDevice(ip);
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void Doorlinx::showDeviceOverview()
{
    if (overview->isHidden())
        placeOnFirstShowing(overview.get());
    overview->show();
    keepWholeOnScreen(overview.get(), this);
    overview->raise();
    overview->activateWindow();
    alertHub->markSeen();
}

void Doorlinx::ringStarted(const QString &ip)
{
    if (isActiveWindow())
        return;
    QApplication::alert(this);
    emit attentionRequested(ip);
}

void Doorlinx::alertSummaryChanged()
{
    const QString title = mainWindowTitle(plainTitle, alertHub->ringingCount());
    if (title != windowTitle())
        setWindowTitle(title);
    tray->update(*alertHub);
}

void Doorlinx::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        alertHub->markSeen();
    QMainWindow::changeEvent(event);
}

bool Doorlinx::keepsRunningInTray(QCloseEvent *event)
{
    // Only the window's own close button hides it; File/Close, the tray's Quit and a shutdown signal
    // still end the program.
    if (!event->spontaneous() || !tray->isAvailable() || !cAlertSettingsBox::keepInTray(*settings))
        return false;
    hide();
    event->ignore();
    return true;
}

void Doorlinx::quitFromTray()
{
    // The window may be hidden in the tray, where closing it alone ends no event loop.
    if (close())
        QCoreApplication::quit();
}
