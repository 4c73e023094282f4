#include "app/Doorlinx.h"

#include "admin/cManageDevicesDialog.h"
#include "admin/cSiteDialog.h"
#include "app/cStatusNotices.h"
#include "automation/cHomeAutomationSettings.h"
#include "base/Ini.h"
#include "base/SettingsKeys.h"
#include "expert/cAdvancedControls.h"
#include "monitor/cStatusWindow.h"
#include "protocol/SIP_Device.h"
#include "site/cDeskGateway.h"
#include "site/cDeskLink.h"

#include <QAction>
#include <QComboBox>
#include <QHash>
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
        // The device list and the expert frames stay at the gateway unless it lets desks have them.
        for (QAction *action : {manageDevicesAct, advancedControlsAct})
            action->setProperty("ownTip", action->statusTip());
        showDeskManaging(desk->mayManage());
        connect(desk, &cDeskLink::managingChanged, this, &Doorlinx::showDeskManaging);
        return;
    }
    cDeskGateway *gateway = site->gateway();
    // A desk changed the list: shown here as after Manage Devices.
    connect(gateway, &cDeskGateway::deviceListEdited, this, &Doorlinx::showDeviceList);
    notices->set(cStatusNotices::Site, gateway->statusText());
    connect(gateway, &cDeskGateway::statusChanged, this,
            [this](const QString &text) { notices->set(cStatusNotices::Site, text); });
}

void Doorlinx::siteSettings()
{
    chooseSite(site->isDesk());
}

void Doorlinx::connectToGateway()
{
    // Behind the login, as Settings > Site... is.
    if (!logoutAct->isEnabled())
        login();
    if (logoutAct->isEnabled())
        chooseSite(true);
}

// `gateway`: the dialog opens on a gateway on a broker, else on local devices.
void Doorlinx::chooseSite(bool gateway)
{
    cHomeAutomationSettings connection = cHomeAutomationSettings::load(settings());
    cSiteDialog::Choice current;
    current.desk = gateway;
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

void Doorlinx::showDeskManaging(bool allowed)
{
    const QString why = tr("Managed at the gateway");
    for (QAction *action : {manageDevicesAct, advancedControlsAct}) {
        const QString tip = allowed ? action->property("ownTip").toString() : why;
        action->setEnabled(allowed);
        action->setStatusTip(tip);
        action->setToolTip(allowed ? QString() : why);
    }
    if (!allowed && advancedControls)
        advancedControls->close();
}

void Doorlinx::manageDeskDevices()
{
    cDeskLink *desk = site->desk();
    // The dialogs edit copies of the gateway's list; what changed goes to the gateway as requests,
    // which it checks again. The list shown comes back from the gateway.
    QList<SIP_Device *> copies;
    QHash<SIP_Device *, DeviceRecord> was;
    for (const SIP_Device *device : site->devices()) {
        auto *copy = new SIP_Device(device->record());
        copies << copy;
        was.insert(copy, copy->record());
    }
    {
        cManageDevicesDialog dialog(&copies, this);
        dialog.exec();
    }
    // The passcode as typed: the dialogs pad it with F, which no passcode holds.
    const auto typed = [](QString passcode) {
        while (passcode.endsWith(QLatin1Char('F')))
            passcode.chop(1);
        return passcode;
    };
    for (auto it = was.cbegin(); it != was.cend(); ++it) {
        if (!copies.contains(it.key()))
            desk->removeDevice(it->ip);
    }
    for (SIP_Device *copy : std::as_const(copies)) {
        const auto before = was.constFind(copy);
        if (before == was.cend()) {
            DeviceRecord record = copy->record();
            record.passcode = typed(record.passcode);
            desk->addDevice(record);
        } else if (!(copy->record() == *before)) {
            // Left empty, the passcode stays what the gateway has.
            const QString passcode = typed(copy->passcode());
            desk->editDevice(copy->ip(), copy->name(), copy->port(),
                             passcode.isEmpty() ? std::nullopt : std::optional<QString>(passcode));
        }
    }
    for (auto it = was.cbegin(); it != was.cend(); ++it)
        copies.removeAll(it.key());
    qDeleteAll(copies);
    qDeleteAll(was.keys());
}
