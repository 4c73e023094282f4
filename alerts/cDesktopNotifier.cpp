#include "alerts/cDesktopNotifier.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
constexpr uchar urgencyCritical = 2;
} // namespace

cDesktopNotifier::cDesktopNotifier(const QString &desktopEntry, QObject *parent)
    : cDesktopNotifier(QDBusConnection::sessionBus(), desktopEntry, parent)
{}

cDesktopNotifier::cDesktopNotifier(const QDBusConnection &bus, const QString &desktopEntry, QObject *parent)
    : QObject(parent), m_bus(bus), m_desktopEntry(desktopEntry)
{
    if (!m_bus.isConnected())
        return;
    const QString s = QLatin1String(service), p = QLatin1String(path), i = QLatin1String(interface);
    m_bus.connect(s, p, i, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    m_bus.connect(s, p, i, QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(QDBusMessage::createMethodCall(s, p, i, QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        m_markup = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
    });
}

cDesktopNotifier::~cDesktopNotifier()
{
    for (const Shown &entry : std::as_const(m_shown))
        close(entry.id);
}

void cDesktopNotifier::alertChanged(QString ip, QString name, cRingAlert alert, QString detail)
{
    if (!m_bus.isConnected())
        return;
    Shown &entry = m_shown[ip];
    entry.name = name;
    entry.detail = detail;
    entry.wanted = alert;
    sync(ip);
}

void cDesktopNotifier::sync(const QString &ip)
{
    auto it = m_shown.find(ip);
    if (it == m_shown.end() || it->pending)
        return;
    Shown &entry = *it;
    if (entry.wanted == cRingAlert::None) {
        close(entry.id);
        m_shown.erase(it);
        return;
    }
    notify(ip, entry);
}

void cDesktopNotifier::notify(const QString &ip, Shown &entry)
{
    const bool ringing = entry.wanted == cRingAlert::Ringing;
    QStringList actions;
    for (cCallButton button : callButtonsFor(ringing ? 3 : 4, false))
        actions << callButtonKey(button) << callButtonText(button);
    actions << QStringLiteral("show") << tr("Show");

    const QString summary = ringing ? tr("%1 is ringing").arg(entry.name) : tr("%1 is connected").arg(entry.name);
    // The body may be read as markup; what a device reports must stay plain text.
    const QString detail = m_markup ? entry.detail.toHtmlEscaped() : entry.detail;
    const QString body =
        entry.detail.isEmpty() || entry.detail == QLatin1String("-") ? QString() : tr("Call number: %1").arg(detail);
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyCritical));
    hints.insert(QStringLiteral("category"), QStringLiteral("call.incoming"));
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("phone-incoming-call"));
    hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);

    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                       QLatin1String(interface), QStringLiteral("Notify"));
    // A critical notification stays until it is closed; the ring's end closes it.
    call << QStringLiteral("Doorlinx") << entry.id << m_desktopEntry << summary << body << actions << hints << 0;
    entry.shown = entry.wanted;
    entry.pending = true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, ip](QDBusPendingCallWatcher *w) { notifyAnswered(ip, w); });
}

void cDesktopNotifier::notifyAnswered(const QString &ip, QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    auto it = m_shown.find(ip);
    if (it == m_shown.end())
        return;
    it->pending = false;
    if (reply.isError()) {
        // No service: forget it, the next ring tries again.
        if (it->wanted == cRingAlert::None || it->shown == it->wanted) {
            m_shown.erase(it);
            return;
        }
    } else {
        it->id = reply.value();
    }
    if (it->shown != it->wanted)
        sync(ip);
}

void cDesktopNotifier::close(uint id)
{
    if (id == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                       QLatin1String(interface), QStringLiteral("CloseNotification"));
    call << id;
    // No answer is awaited, so it also leaves while the program ends.
    m_bus.send(call);
}

QString cDesktopNotifier::ipOf(uint id) const
{
    for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it) {
        if (id != 0 && it->id == id)
            return it.key();
    }
    return QString();
}

void cDesktopNotifier::actionInvoked(uint id, QString key)
{
    const QString ip = ipOf(id);
    if (ip.isEmpty())
        return;
    cCallButton button;
    if (key == QLatin1String("show") || key == QLatin1String("default")) {
        emit showInvoked(ip);
        return;
    }
    // Only a button the notification offers now: a stale one would act on a call that changed.
    const Shown &entry = m_shown[ip];
    const int devStat = entry.shown == cRingAlert::Ringing ? 3 : 4;
    if (callButtonFromKey(key, &button) && callButtonsFor(devStat, false).contains(button))
        emit buttonInvoked(ip, button);
}

void cDesktopNotifier::notificationClosed(uint id, uint)
{
    const QString ip = ipOf(id);
    if (ip.isEmpty())
        return;
    // Dismissed by the operator or the service: a later state change opens a fresh one.
    m_shown[ip].id = 0;
}
