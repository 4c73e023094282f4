#include "app/Doorlinx.h"

#include "app/cStatusNotices.h"
#include "monitor/cStatusWindow.h"
#include "site/cDeskGateway.h"
#include "site/cDeskLink.h"

#include <QAction>
#include <QComboBox>
#include <QStatusBar>

namespace {
// Long enough to be read, short enough not to stand for the next ring.
constexpr int passingMessageMs = 10000;
} // namespace

void Doorlinx::setupDesk()
{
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
        if (auto *filter = statusWindow->findChild<QComboBox *>(QStringLiteral("cb_device")))
            connect(filter, &QComboBox::currentIndexChanged, this, &Doorlinx::updateDeskWatching);
        return;
    }
    cDeskGateway *gateway = site->gateway();
    notices->set(cStatusNotices::Site, gateway->statusText());
    connect(gateway, &cDeskGateway::statusChanged, this,
            [this](const QString &text) { notices->set(cStatusNotices::Site, text); });
}

void Doorlinx::updateDeskWatching()
{
    cDeskLink *desk = site->desk();
    if (!desk)
        return;
    QStringList watching;
    if (statusWindow->isVisible()) {
        const auto *filter = statusWindow->findChild<QComboBox *>(QStringLiteral("cb_device"));
        const QString ip = filter ? filter->currentData().toString() : QString();
        watching.append(ip.isEmpty() ? QStringLiteral("*") : ip);
    }
    desk->setWatching(watching);
}
