#include "app/Doorlinx.h"

#include "admin/cHomeAutomationDialog.h"
#include "app/cStatusNotices.h"
#include "automation/cHomeAutomationBridge.h"
#include "base/Ini.h"
#include "site/cSite.h"

#include <QAction>
#include <QMenu>
#include <QSettings>

cHomeAutomationBridge *Doorlinx::homeAutomation() const
{
    return site->homeAutomation();
}

void Doorlinx::setupAutomation()
{
    // The site runs the bridge; the window shows its state and edits its settings.
    cHomeAutomationBridge *bridge = site->homeAutomation();
    // Fetched once by hand, because the signal connected below only reports later changes.
    notices->set(cStatusNotices::HomeAutomation, bridge->statusText());
    connect(bridge, &cHomeAutomationBridge::statusChanged, this,
            [this](const QString &text) { notices->set(cStatusNotices::HomeAutomation, text); });

    // In the Settings menu, so behind the login like the other settings.
    homeAutomationAct = new QAction(tr("&Home Automation..."), this);
    homeAutomationAct->setObjectName(QStringLiteral("homeAutomationAct"));
    homeAutomationAct->setStatusTip(tr("Connects the devices to the building's automation over MQTT"));
    connect(homeAutomationAct, &QAction::triggered, this, &Doorlinx::homeAutomationSettings);
    settingsMenu->addAction(homeAutomationAct);
}

void Doorlinx::homeAutomationSettings()
{
    cHomeAutomationSettings current = cHomeAutomationSettings::load(settings());
    // Drawn now so the dialog shows the default client id it will be; stored only with "OK".
    if (current.installationId.isEmpty())
        current.installationId = cHomeAutomationSettings::newInstallationId();
    cHomeAutomationDialog dialog(current, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const cHomeAutomationSettings chosen = dialog.settings();
    chosen.store(settings());
    saveSettings();
    site->applyBroker();
}
