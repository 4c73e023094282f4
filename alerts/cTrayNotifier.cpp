#include "alerts/cTrayNotifier.h"

#include <QSystemTrayIcon>

cDesktopNotifier::cDesktopNotifier(const QString &desktopEntry, QObject *parent)
    : QObject(parent), m_desktopEntry(desktopEntry)
{}

bool cDesktopNotifier::isReady() const
{
    return QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
}

// The tray icon is made beside this object by the window, possibly later: looked up when first needed.
QSystemTrayIcon *cDesktopNotifier::tray()
{
    if (!m_tray && parent()) {
        m_tray = parent()->findChild<QSystemTrayIcon *>();
        if (m_tray) {
            connect(m_tray, &QSystemTrayIcon::messageClicked, this, [this] {
                if (m_lastIp.isEmpty())
                    emit overviewInvoked();
                else
                    emit showInvoked(m_lastIp);
            });
        }
    }
    return m_tray;
}

void cDesktopNotifier::show(const QString &key, const QString &ip, const cNoteContent &content)
{
    // Only news is told: a repeated state would raise the same message again.
    auto it = m_shown.find(key);
    if (it != m_shown.end() && *it == content)
        return;
    m_shown.insert(key, content);
    QSystemTrayIcon *icon = tray();
    if (!icon || !icon->isVisible() || !QSystemTrayIcon::supportsMessages())
        return;
    const cNotification note = composeNotification(content, false, m_desktopEntry);
    m_lastIp = ip;
    // A ring expires with the ring itself; a missed ring stays until the operator clicks it away;
    // a ring answered elsewhere goes with its expiry.
    icon->showMessage(note.summary, note.body,
                      content.kind == cNoteKind::Ring ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information,
                      note.timeout);
}

void cDesktopNotifier::alertChanged(QString ip, QString name, cRingAlert alert, QString detail)
{
    if (alert == cRingAlert::None) {
        m_shown.remove(ip);
        return;
    }
    cNoteContent content;
    content.kind = alert == cRingAlert::Ringing ? cNoteKind::Ring : cNoteKind::Connected;
    content.name = name;
    content.detail = detail;
    show(ip, ip, content);
}

void cDesktopNotifier::missedChanged(QString ip, QString name, int count, bool callable)
{
    const QString key = QStringLiteral("missed:") + ip;
    if (count <= 0) {
        m_shown.remove(key);
        return;
    }
    cNoteContent content;
    content.kind = cNoteKind::Missed;
    content.name = name;
    content.count = count;
    content.callable = callable;
    show(key, ip, content);
}

void cDesktopNotifier::answeredElsewhere(QString ip, QString name, QString where)
{
    cNoteContent content;
    content.kind = cNoteKind::Answered;
    content.name = name;
    content.detail = where;
    show(ip, ip, content);
}

// The message of a call is not changed in place on Windows; the window shows the opened door.
void cDesktopNotifier::doorOpened(QString ip)
{
    Q_UNUSED(ip)
}
