/*
 * Shows two check boxes filled once, on construction, from the settings file and the autostart
 * state; ticking one changes nothing until save() writes both back, each to its own place.
 */
#include "alerts/cAlertSettingsBox.h"

#include "base/Autostart.h"
#include "base/Ini.h"
#include "base/SettingsKeys.h"

#include <QCheckBox>
#include <QSettings>
#include <QVBoxLayout>

// Static and handed an open settings object, so the choice can be read without building the
// widget; the constructor fills its check box through it too.
bool cAlertSettingsBox::keepInTray(QSettings &settings)
{
    return Ini::value(settings, Settings::alertsKeepInTray).toBool();
}

cAlertSettingsBox::cAlertSettingsBox(QWidget *parent) : QGroupBox(tr("Alerts"), parent)
{
    setObjectName(QStringLiteral("gb_alerts"));
    check_keepInTray = new QCheckBox(tr("Keep running in the tray when the window is closed"), this);
    check_keepInTray->setObjectName(QStringLiteral("check_keepInTray"));
    check_autostart = new QCheckBox(tr("Start at login"), this);
    check_autostart->setObjectName(QStringLiteral("check_autostart"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(check_keepInTray);
    layout->addWidget(check_autostart);

    const Ini::SettingsFile file = Ini::open();
    QSettings &settings = *file;
    check_keepInTray->setChecked(keepInTray(settings));
    check_autostart->setChecked(Autostart::isEnabled());
}

void cAlertSettingsBox::save()
{
    const Ini::SettingsFile file = Ini::open();
    QSettings &settings = *file;
    Ini::setValue(settings, Settings::alertsKeepInTray, check_keepInTray->isChecked());
    Ini::sync(settings);
    // Compared with the state at this moment, not the one read on construction: ticked while
    // already enabled leaves the autostart entry untouched.
    if (check_autostart->isChecked() != Autostart::isEnabled())
        Autostart::setEnabled(check_autostart->isChecked());
}
