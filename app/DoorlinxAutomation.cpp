#include "app/Doorlinx.h"

#include "admin/cHomeAutomationDialog.h"
#include "alerts/cAlertHub.h"
#include "app/StatusNotices.h"
#include "automation/cHomeAutomationBridge.h"
#include "base/IniSettings.h"
#include "events/cEventStream.h"

#include <QAction>
#include <QMenu>
#include <QSettings>

void Doorlinx::setupAutomation()
{
    automation = std::make_unique<cHomeAutomationBridge>();
    automation->setAlertHub(alertHub.get());
    connect(eventStream.get(), &cEventStream::eventOccurred, automation.get(), &cHomeAutomationBridge::eventOccurred);
    connect(this, &Doorlinx::deviceListUpdated, automation.get(), &cHomeAutomationBridge::setDevices);
    connect(automation.get(), &cHomeAutomationBridge::statusChanged, this,
            [this](const QString &text) { notices->set(StatusNotices::HomeAutomation, text); });

    // In the Settings menu, so behind the login like the other settings.
    homeAutomationAct = new QAction(tr("&Home Automation..."), this);
    homeAutomationAct->setObjectName(QStringLiteral("homeAutomationAct"));
    homeAutomationAct->setStatusTip(tr("Connects the devices to the building's automation over MQTT"));
    connect(homeAutomationAct, &QAction::triggered, this, &Doorlinx::homeAutomationSettings);
    settingsMenu->addAction(homeAutomationAct);
}

void Doorlinx::startAutomation()
{
    automation->apply(cHomeAutomationSettings::load(*settings));
}

void Doorlinx::homeAutomationSettings()
{
    cHomeAutomationDialog dialog(cHomeAutomationSettings::load(*settings), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const cHomeAutomationSettings chosen = dialog.settings();
    chosen.store(*settings);
    saveSettings();
    automation->apply(chosen);
}
