#include "alerts/cTrayIcon.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>

cTrayIcon::cTrayIcon(QObject *parent) : QObject(parent)
{
    m_tray = new QSystemTrayIcon(this);
    // A menu has no QObject parent of ours to live under: the tray icon does not own it.
    m_menu = new QMenu();
    m_tray->setContextMenu(m_menu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit showRequested();
    });
    m_menuTimer.setSingleShot(true);
    m_menuTimer.setInterval(0);
    connect(&m_menuTimer, &QTimer::timeout, this, &cTrayIcon::rebuildMenu);
    rebuildMenu();
    m_tray->setIcon(iconFor(m_state, 0));
    m_tray->setToolTip(trayToolTip({}));
    if (isAvailable()) {
        m_tray->show();
        return;
    }
    // No tray yet (it may start after the program, as at login): look again until there is one.
    auto *watch = new QTimer(this);
    watch->setInterval(trayWatchMs);
    connect(watch, &QTimer::timeout, this, [this, watch] {
        if (!isAvailable())
            return;
        watch->deleteLater();
        m_tray->show();
    });
    watch->start();
}

cTrayIcon::~cTrayIcon()
{
    m_tray->setContextMenu(nullptr);
    delete m_menu;
}

void cTrayIcon::update(const cAlertHub &hub)
{
    m_hub = &hub;
    const cTraySummary summary = hub.summary();
    const cTrayState state = trayState(summary);
    const bool blocked = !summary.blocked.isEmpty();
    if (state != m_state || summary.missed != m_missed || blocked != m_blocked) {
        m_state = state;
        m_missed = summary.missed;
        m_blocked = blocked;
        m_tray->setIcon(iconFor(state, m_missed, m_blocked));
    }
    const QString tip = trayToolTip(summary);
    if (tip != m_tray->toolTip())
        m_tray->setToolTip(tip);
    // A burst of rings changes the summary many times in one turn: the menu is made once.
    if (!m_menuTimer.isActive())
        m_menuTimer.start();
}

QMenu *cTrayIcon::menu()
{
    if (m_menuTimer.isActive()) {
        m_menuTimer.stop();
        rebuildMenu();
    }
    return m_menu;
}

void cTrayIcon::rebuildMenu()
{
    m_menu->clear();
    connect(m_menu->addAction(tr("Show")), &QAction::triggered, this, &cTrayIcon::showRequested);
    const QList<cAlertHub::Notable> notable = m_hub ? m_hub->notable() : QList<cAlertHub::Notable>();
    if (!notable.isEmpty())
        m_menu->addSeparator();
    int listed = 0;
    for (const cAlertHub::Notable &device : notable) {
        if (listed++ == menuDevices) {
            m_menu->addAction(tr("%n more in the Device Overview", nullptr, int(notable.size()) - menuDevices))
                ->setEnabled(false);
            break;
        }
        const QString ip = device.ip;
        if (device.blocked) {
            m_menu->addAction(tr("%1: blocked").arg(device.name))->setEnabled(false);
            continue;
        }
        // The buttons of the call as the main window and the notification offer them.
        const int devStat = device.alert == cRingAlert::Ringing     ? SIP_Device::Ringing
                            : device.alert == cRingAlert::Connected ? SIP_Device::Connected
                                                                    : -1;
        for (cCallButton button : callButtonsFor(devStat, false)) {
            QAction *action = m_menu->addAction(tr("%1: %2").arg(device.name, callButtonText(button)));
            action->setData(ip);
            connect(action, &QAction::triggered, this, [this, ip, button] { emit buttonRequested(ip, button); });
        }
        if (device.unseen > 0) {
            QAction *action = m_menu->addAction(tr("%1: %n missed ring(s)", nullptr, device.unseen).arg(device.name));
            action->setData(ip);
            connect(action, &QAction::triggered, this, [this, ip] { emit deviceRequested(ip); });
        }
    }
    m_menu->addSeparator();
    connect(m_menu->addAction(tr("Device Overview")), &QAction::triggered, this, &cTrayIcon::overviewRequested);
    connect(m_menu->addAction(tr("Quit")), &QAction::triggered, this, &cTrayIcon::quitRequested);
}

QIcon cTrayIcon::iconFor(cTrayState state, int missed, bool blocked)
{
    constexpr int size = 64;
    // The icon file may hold smaller images only; the badge needs the full square.
    const QPixmap logo = QIcon(QStringLiteral(":/Icons/AppLogo/Logo.ico")).pixmap(size, size);
    QPixmap pixmap(size, size);
    pixmap.fill(logo.isNull() ? QColor(40, 90, 160) : QColor(Qt::transparent));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!logo.isNull())
        painter.drawPixmap(pixmap.rect(), logo);
    painter.setPen(QPen(Qt::white, 3));
    // A state badge in the lower right corner: red rings, grey offline.
    if (state == cTrayState::Ringing || state == cTrayState::Offline) {
        painter.setBrush(state == cTrayState::Ringing ? QColor(220, 30, 30) : QColor(120, 120, 120));
        const int badge = state == cTrayState::Ringing ? size * 3 / 5 : size / 2;
        painter.drawEllipse(size - badge - 1, size - badge - 1, badge, badge);
    }
    // A blocked device, which rings unheard: a no-entry sign in the lower left corner.
    if (blocked) {
        const int badge = size * 2 / 5;
        painter.setBrush(QColor(90, 90, 90));
        painter.drawEllipse(1, size - badge - 1, badge, badge);
        painter.fillRect(QRect(1 + badge / 5, size - badge / 2 - 4, badge * 3 / 5, 6), Qt::white);
    }
    // The unseen missed rings, counted, in the upper right corner.
    if (missed > 0) {
        const int badge = size * 11 / 20;
        const QRect circle(size - badge - 1, 1, badge, badge);
        painter.setBrush(QColor(240, 150, 0));
        painter.drawEllipse(circle);
        QFont font;
        font.setBold(true);
        font.setPixelSize(missed > 99 ? badge * 2 / 5 : missed > 9 ? badge / 2 : badge * 2 / 3);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(circle, Qt::AlignCenter, missed > 99 ? QStringLiteral("99+") : QString::number(missed));
    }
    painter.end();
    return QIcon(pixmap);
}
