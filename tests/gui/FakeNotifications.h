#pragma once

// A session bus of a test's own, and a freedesktop notification service on it that records what
// the program asks and can answer as the operator would.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

namespace FakeNotificationService {

inline const QString busName = QStringLiteral("org.freedesktop.Notifications");
inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

// The session bus of this test alone: no service files, so nothing on the machine is started.
class PrivateBus
{
public:
    bool start()
    {
        const QString config = dir.path() + QStringLiteral("/session.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" +
                   QFile::encodeName(dir.path()) +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                     QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon.waitForStarted(5000))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (!daemon.canReadLine() && timer.elapsed() < 5000)
            daemon.waitForReadyRead(500);
        address = QString::fromLatin1(daemon.readLine().trimmed());
        return !address.isEmpty();
    }

    ~PrivateBus()
    {
        daemon.terminate();
        if (!daemon.waitForFinished(3000))
            daemon.kill();
        daemon.waitForFinished(3000);
    }

    QString address;

private:
    QTemporaryDir dir;
    QProcess daemon;
};

// A notification service that records what it is asked and can answer with the operator's choice.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification
    {
        QString app;
        uint replaces;
        QString icon, summary, body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
        uint id; // as answered
    };

    explicit FakeNotifications(const QDBusConnection &bus) : bus(bus) {}

    void invoke(uint id, const QString &key)
    {
        QDBusMessage signal = QDBusMessage::createSignal(objectPath, busName, QStringLiteral("ActionInvoked"));
        signal << id << key;
        bus.send(signal);
    }

    // The operator (reason 2) or the service (1: expired) closes a notification.
    void dismiss(uint id, uint reason = 2)
    {
        QDBusMessage signal = QDBusMessage::createSignal(objectPath, busName, QStringLiteral("NotificationClosed"));
        signal << id << reason;
        bus.send(signal);
    }

    // The last notification whose summary starts with `summary`, or none.
    const Notification *latest(const QString &summary) const
    {
        for (auto it = notified.crbegin(); it != notified.crend(); ++it) {
            if (it->summary.startsWith(summary))
                return &*it;
        }
        return nullptr;
    }

    QList<Notification> notified;
    QList<uint> closed;
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    uint lastId = 0;
    uint sameId = 0; // a faulty service: every call answered with this id

public slots:
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        const uint id = sameId != 0 ? sameId : replaces != 0 ? replaces : ++lastId;
        notified.append({app, replaces, icon, summary, body, actions, hints, timeout, id});
        return id;
    }

    void CloseNotification(uint id)
    {
        closed.append(id);
        QDBusMessage signal = QDBusMessage::createSignal(objectPath, busName, QStringLiteral("NotificationClosed"));
        signal << id << uint(3);
        bus.send(signal);
    }

    QStringList GetCapabilities() { return capabilities; }

private:
    QDBusConnection bus;
};

} // namespace FakeNotificationService
