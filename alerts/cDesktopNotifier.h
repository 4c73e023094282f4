#pragma once

#include "alerts/AlertLogic.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

// One desktop notification per ringing device, through the freedesktop notification service on the
// session bus. It follows the device: offered while it rings, replaced in place once connected, closed
// when the call or the ring is over. Without a bus or a service every call just fails quietly.
class cDesktopNotifier final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *service = "org.freedesktop.Notifications";
    static constexpr const char *path = "/org/freedesktop/Notifications";
    static constexpr const char *interface = "org.freedesktop.Notifications";

    explicit cDesktopNotifier(const QString &desktopEntry, QObject *parent = nullptr);
    explicit cDesktopNotifier(const QDBusConnection &bus, const QString &desktopEntry, QObject *parent = nullptr);
    // Closes what is still shown: nobody could answer those rings through it any more.
    ~cDesktopNotifier() override;

public slots:
    void alertChanged(QString ip, QString name, cRingAlert alert, QString detail);

signals:
    // The operator chose a button in the notification of this device.
    void buttonInvoked(QString ip, cCallButton button);
    // The operator chose "Show".
    void showInvoked(QString ip);

private slots:
    // QDBusConnection::connect takes only the old string form of a slot; these two are its targets.
    void actionInvoked(uint id, QString key);
    void notificationClosed(uint id, uint reason);

private:
    struct Shown
    {
        QString name;
        QString detail;
        cRingAlert wanted = cRingAlert::None; // what the device needs now
        cRingAlert shown = cRingAlert::None;  // what the service was last asked to show
        uint id = 0;
        bool pending = false; // a Notify call has not answered yet
    };

    void sync(const QString &ip);
    void notify(const QString &ip, Shown &entry);
    void notifyAnswered(const QString &ip, QDBusPendingCallWatcher *watcher);
    void close(uint id);
    QString ipOf(uint id) const;

    QDBusConnection m_bus;
    QString m_desktopEntry;
    QHash<QString, Shown> m_shown;
    // Until the service says otherwise, assume it reads markup: escaping too much beats injecting.
    bool m_markup = true;
};
