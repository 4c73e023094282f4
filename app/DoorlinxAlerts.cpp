#include "app/Doorlinx.h"

#include "alerts/cAlertHub.h"
#include "alerts/cAlertSettingsBox.h"
#include "alerts/cDesktopNotifier.h"
#include "alerts/cDeviceOverview.h"
#include "alerts/cDeviceOverviewModel.h"
#include "alerts/cTrayIcon.h"
#include "app/ui_Doorlinx.h"
#include "base/IniSettings.h"
#include "base/SettingsKeys.h"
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

    cAlertHub *alertHub = site->alerts();
    overviewModel = std::make_unique<cDeviceOverviewModel>();
    overview = std::make_unique<cDeviceOverview>(overviewModel.get());
    windowsToPlace.insert(overview.get(), Ini::hasPosition(settings(), Settings::deviceOverviewPosition));
    notifier = new cDesktopNotifier(desktopEntry, this);
    tray = new cTrayIcon(this);

    // Straight from the stream, so an alert never waits for the display tick.
    connect(site.get(), &cSite::eventOccurred, overviewModel.get(), &cDeviceOverviewModel::eventOccurred);
    connect(this, &Doorlinx::deviceListUpdated, overviewModel.get(), &cDeviceOverviewModel::setDevices);
    connect(alertHub, &cAlertHub::alertChanged, notifier, &cDesktopNotifier::alertChanged);
    connect(alertHub, &cAlertHub::ringStarted, this, &Doorlinx::ringStarted);
    connect(alertHub, &cAlertHub::summaryChanged, this, &Doorlinx::alertSummaryChanged);

    connect(notifier, &cDesktopNotifier::buttonInvoked, this, [this](const QString &ip, cCallButton button) {
        pressDeviceButton(ip, button, QStringLiteral("notification"));
    });
    connect(notifier, &cDesktopNotifier::showInvoked, this, &Doorlinx::showDevice);
    connect(tray, &cTrayIcon::showRequested, this, [this] { showDevice(QString()); });
    connect(tray, &cTrayIcon::acceptRequested, this,
            [this](const QString &ip) { pressDeviceButton(ip, cCallButton::Accept, QStringLiteral("tray")); });
    connect(tray, &cTrayIcon::overviewRequested, this, &Doorlinx::showDeviceOverview);
    connect(tray, &cTrayIcon::quitRequested, this, &Doorlinx::quitFromTray);
    connect(overview.get(), &cDeviceOverview::deviceChosen, this, &Doorlinx::showDevice);
    connect(overview.get(), &cDeviceOverview::buttonChosen, this, [this](const QString &ip, cCallButton button) {
        pressDeviceButton(ip, button, QStringLiteral("overview"));
    });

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

void Doorlinx::pressDeviceButton(QString ip, cCallButton button, QString origin)
{
    site->perform(ip, button, origin);
}

void Doorlinx::showDevice(QString ip)
{
    if (!ip.isEmpty()) {
        const int index = ui->cb_device->findData(ip);
        if (index >= 0 && index != ui->cb_device->currentIndex())
            ui->cb_device->setCurrentIndex(index);
    }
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
    overview->raise();
    overview->activateWindow();
    site->alerts()->markSeen();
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
    const QString title = mainWindowTitle(plainTitle, site->alerts()->ringingCount());
    if (title != windowTitle())
        setWindowTitle(title);
    tray->update(*site->alerts());
}

void Doorlinx::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        site->alerts()->markSeen();
    QMainWindow::changeEvent(event);
}

bool Doorlinx::keepsRunningInTray(QCloseEvent *event)
{
    // Only the window's own close button hides it; File/Close, the tray's Quit and a shutdown signal
    // still end the program.
    if (!event->spontaneous() || !tray->isAvailable() || !cAlertSettingsBox::keepInTray(settings()))
        return false;
    hide();
    event->ignore();
    return true;
}

void Doorlinx::quitFromTray()
{
    close();
    // The window may be hidden in the tray, where closing it alone ends no event loop.
    QCoreApplication::quit();
}
