#pragma once

#include <QGroupBox>

class QCheckBox;
class QSettings;

// The alert settings in Global Settings: stay in the tray on close, start at login. They live in
// their own "Alerts" group, and the entry in the autostart folder is the start-at-login setting.
class cAlertSettingsBox final : public QGroupBox
{
    Q_OBJECT

public:
    static bool keepInTray(QSettings &settings);

    explicit cAlertSettingsBox(QWidget *parent = nullptr);

public slots:
    // Stores what the operator chose; called when Global Settings is confirmed.
    void save();

private:
    QCheckBox *check_keepInTray = nullptr;
    QCheckBox *check_autostart = nullptr;
};
