#pragma once

#include "alerts/AlertLogic.h"
#include "alerts/cAlertHub.h"

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

class QMenu;

// The program in the system tray: its logo, marked while a device rings, one is offline or rings were
// missed, and a menu to reach the devices. Where the platform has no tray it keeps its state unseen.
class cTrayIcon final : public QObject
{
    Q_OBJECT

public:
    explicit cTrayIcon(QObject *parent = nullptr);
    ~cTrayIcon() override;

    // Shows what the hub holds now.
    void update(const cAlertHub &hub);
    bool isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }
    cTrayState state() const { return m_state; }
    QString toolTip() const { return m_tray->toolTip(); }
    QMenu *menu() const { return m_menu; }

signals:
    void showRequested();
    void acceptRequested(QString ip);
    void overviewRequested();
    void quitRequested();

private:
    static QIcon iconFor(cTrayState state);
    void rebuildMenu(const QList<cAlertHub::Ringing> &ringing);

    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_menu = nullptr;
    cTrayState m_state = cTrayState::Normal;
    bool m_iconSet = false;
};
