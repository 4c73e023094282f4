#include "app/Doorlinx.h"

#include "admin/cSiteDialog.h"
#include "app/cStatusNotices.h"
#include "automation/cHomeAutomationSettings.h"
#include "base/Ini.h"
#include "base/SettingsKeys.h"
#include "monitor/cStatusWindow.h"
#include "site/cDeskGateway.h"
#include "site/cDeskLink.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QStatusBar>

namespace {
// Long enough to be read, short enough not to stand for the next ring.
constexpr int passingMessageMs = 10000;
} // namespace

void Doorlinx::setupDesk()
{
    // In the Settings menu, behind the login like the other settings.
    siteAct = new QAction(tr("S&ite..."), this);
    siteAct->setObjectName(QStringLiteral("siteAct"));
    siteAct->setStatusTip(tr("Local devices, or a desk of a gateway on a broker"));
    connect(siteAct, &QAction::triggered, this, &Doorlinx::siteSettings);
    settingsMenu->addAction(siteAct);

    if (cDeskLink *desk = site->desk()) {
        notices->set(cStatusNotices::Site, desk->statusText());
        connect(desk, &cDeskLink::statusChanged, this,
                [this](const QString &text) { notices->set(cStatusNotices::Site, text); });
        connect(site.get(), &cSite::answeredElsewhere, this, [this](const QString &, const QString &where) {
            statusBar()->showMessage(tr("Answered at %1").arg(where), passingMessageMs);
        });
        connect(site.get(), &cSite::requestRefused, this, [this](const QString &ip, const QString &reason) {
            const SIP_Device *device = site->device(ip);
            const QString name = device ? device->name() : ip;
            statusBar()->showMessage(name.isEmpty() ? reason : tr("%1: %2").arg(name, reason), passingMessageMs);
        });
        // The gateway's list, whenever it changes there.
        connect(site.get(), &cSite::deviceListChanged, this, &Doorlinx::showDeviceList);
        // The device list and the expert frames stay at the gateway.
        const QString why = tr("Managed at the gateway");
        for (QAction *action : {manageDevicesAct, advancedControlsAct}) {
            action->setEnabled(false);
            action->setStatusTip(why);
            action->setToolTip(why);
        }
        return;
    }
    cDeskGateway *gateway = site->gateway();
    notices->set(cStatusNotices::Site, gateway->statusText());
    connect(gateway, &cDeskGateway::statusChanged, this,
            [this](const QString &text) { notices->set(cStatusNotices::Site, text); });
}

void Doorlinx::siteSettings()
{
    cHomeAutomationSettings connection = cHomeAutomationSettings::load(settings());
    cSiteDialog::Choice current;
    current.desk = site->isDesk();
    current.deskName = Ini::value(settings(), Settings::siteDeskName).toString().trimmed();
    current.host = connection.host;
    current.port = connection.port;
    cSiteDialog dialog(current, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const cSiteDialog::Choice chosen = dialog.choice();
    Ini::setValue(settings(), Settings::siteSource, chosen.desk ? QStringLiteral("broker") : QStringLiteral("local"));
    if (chosen.desk) {
        Ini::setValue(settings(), Settings::siteDeskName, chosen.deskName);
        connection.host = chosen.host;
        connection.port = chosen.port;
        connection.storeConnection(settings());
    }
    saveSettings();
    // The site is made at the start: a desk and a gateway differ in everything below the window.
    if (chosen.desk != site->isDesk())
        statusBar()->showMessage(tr("The site changes at the next start"), passingMessageMs);
}

void Doorlinx::updateDeskWatching()
{
    cDeskLink *desk = site->desk();
    if (!desk)
        return;
    QStringList watching;
    if (statusWindow && statusWindow->isVisible()) {
        const auto *filter = statusWindow->findChild<QComboBox *>(QStringLiteral("cb_device"));
        const QString ip = filter ? filter->currentData().toString() : QString();
        watching.append(ip.isEmpty() ? QStringLiteral("*") : ip);
    }
    desk->setWatching(watching);
}
