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
    rebuildMenu({});
    m_tray->setIcon(iconFor(m_state));
    m_tray->setToolTip(trayToolTip({}));
    if (isAvailable())
        m_tray->show();
}

cTrayIcon::~cTrayIcon()
{
    m_tray->setContextMenu(nullptr);
    delete m_menu;
}

void cTrayIcon::update(const cAlertHub &hub)
{
    const cTraySummary summary = hub.summary();
    const cTrayState state = trayState(summary);
    if (state != m_state) {
        m_state = state;
        m_tray->setIcon(iconFor(state));
    }
    const QString tip = trayToolTip(summary);
    if (tip != m_tray->toolTip())
        m_tray->setToolTip(tip);
    rebuildMenu(hub.ringing());
}

void cTrayIcon::rebuildMenu(const QList<cAlertHub::Ringing> &ringing)
{
    m_menu->clear();
    connect(m_menu->addAction(tr("Show")), &QAction::triggered, this, &cTrayIcon::showRequested);
    if (!ringing.isEmpty()) {
        m_menu->addSeparator();
        for (const cAlertHub::Ringing &device : ringing) {
            const QString ip = device.ip;
            QAction *accept = m_menu->addAction(tr("%1: %2").arg(device.name, callButtonText(cCallButton::Accept)));
            accept->setData(ip);
            connect(accept, &QAction::triggered, this, [this, ip] { emit acceptRequested(ip); });
        }
    }
    m_menu->addSeparator();
    connect(m_menu->addAction(tr("Device Overview")), &QAction::triggered, this, &cTrayIcon::overviewRequested);
    connect(m_menu->addAction(tr("Quit")), &QAction::triggered, this, &cTrayIcon::quitRequested);
}

QIcon cTrayIcon::iconFor(cTrayState state)
{
    constexpr int size = 64;
    // The icon file may hold smaller images only; the badge needs the full square.
    const QPixmap logo = QIcon(QStringLiteral(":/Icons/AppLogo/Logo.ico")).pixmap(size, size);
    QPixmap pixmap(size, size);
    pixmap.fill(logo.isNull() ? QColor(40, 90, 160) : QColor(Qt::transparent));
    if (!logo.isNull()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(pixmap.rect(), logo);
    }
    if (state == cTrayState::Normal)
        return QIcon(pixmap);
    // A badge in the lower right corner, its colour by state: red rings, grey offline, amber missed.
    const QColor colour = state == cTrayState::Ringing   ? QColor(220, 30, 30)
                          : state == cTrayState::Offline ? QColor(120, 120, 120)
                                                         : QColor(240, 160, 0);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(colour);
    const int badge = state == cTrayState::Ringing ? size * 3 / 5 : size / 2;
    painter.drawEllipse(size - badge - 1, size - badge - 1, badge, badge);
    painter.end();
    return QIcon(pixmap);
}
