#pragma once

#include "alerts/AlertLogic.h"
#include "alerts/cAlertHub.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

class QMenu;

// The program in the system tray: its logo, marked while a device rings or one is offline, the count
// of unseen missed rings as a badge, and a menu with what each device's state allows. Where there is
// no tray yet it stays ready and appears once one starts.
class cTrayIcon final : public QObject
{
    Q_OBJECT

public:
    // Devices listed in the menu at most; the overview has them all.
    static constexpr int menuDevices = 10;
    // How often a missing tray is looked for.
    static constexpr int trayWatchMs = 2000;

    explicit cTrayIcon(QObject *parent = nullptr);
    ~cTrayIcon() override;

    // Shows what the hub holds now; the menu follows once per turn of the event loop.
    void update(const cAlertHub &hub);
    bool isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }
    bool isShown() const { return m_tray->isVisible(); }
    cTrayState state() const { return m_state; }
    int missedBadge() const { return m_missed; }
    // Whether the icon marks a blocked device.
    bool blockedBadge() const { return m_blocked; }
    QString toolTip() const { return m_tray->toolTip(); }
    QIcon icon() const { return m_tray->icon(); }
    // The menu as it is now (brought up to date first).
    QMenu *menu();

    static QIcon iconFor(cTrayState state, int missed, bool blocked = false);

signals:
    void showRequested();
    void deviceRequested(QString ip);
    void buttonRequested(QString ip, cCallButton button);
    void overviewRequested();
    void quitRequested();

private:
    void rebuildMenu();

    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_menu = nullptr;
    QPointer<const cAlertHub> m_hub;
    QTimer m_menuTimer;
    cTrayState m_state = cTrayState::Normal;
    int m_missed = 0;
    bool m_blocked = false;
};
