#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
// No session bus there: the tray stands in, under the same name and slots.
#include "alerts/cTrayNotifier.h"
#else

#include "alerts/AlertLogic.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// The program's desktop notifications, through the freedesktop notification service on the session
// bus: one per ringing or connected device, a lasting one per device with unseen missed rings, and,
// when more than a handful would be shown at once, one summary for the rest.
//
// An id the service hands out belongs to exactly one notification, and only for as long as that
// notification is shown by that very service: ids are forgotten when it closes, and all of them when
// the service goes or another takes its name (a restarted service counts from 1 again). Every call
// to the service is asynchronous, and changes are sent together once per turn of the event loop.
// Without a bus or a service nothing is shown and nothing fails; a service that comes later shows
// what is still going on.
class cDesktopNotifier final : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    static constexpr const char *service = "org.freedesktop.Notifications";
    static constexpr const char *path = "/org/freedesktop/Notifications";
    static constexpr const char *interface = "org.freedesktop.Notifications";
    // How long a connected call's notification says "Door opened".
    static constexpr int doorOpenedMs = 3000;
    // How long a button a notification has just begun to offer takes no press: the second click of
    // a double-click on "Accept" would otherwise land on "Open Door" in its place.
    static constexpr int actionHoldMs = 1000;

    explicit cDesktopNotifier(const QString &desktopEntry, QObject *parent = nullptr);
    explicit cDesktopNotifier(const QDBusConnection &bus, const QString &desktopEntry, QObject *parent = nullptr);
    // Closes the ring and call notifications: nobody could answer those through it any more. Missed
    // rings stay, as a record the operator has not seen yet.
    ~cDesktopNotifier() override;

    // Whether a service is there and its capabilities are known, so notifications go out.
    bool isReady() const { return m_ready; }

    // Missed rings stay shown when the program ends, but their buttons then reach nobody: the ids of
    // those still shown are kept in `path`, and the next run withdraws them from the same service
    // before it shows anything. Empty: nothing is kept.
    void keepLastingIdsIn(const QString &path) { m_lastingFile = path; }
    // The user's runtime folder (it goes with the session, as the notifications do); empty without one.
    static QString lastingIdsFile();

public slots:
    void alertChanged(QString ip, QString name, cRingAlert alert, QString detail);
    // `count` unseen missed rings of the device (0: seen, its notification goes).
    void missedChanged(QString ip, QString name, int count, bool callable, QList<cMissedRing> rings = {});
    // The connected device's door was opened: said briefly in its notification.
    void doorOpened(QString ip);
    // Another desk took the ring: its notification says where, and goes after noteAnsweredMs.
    void answeredElsewhere(QString ip, QString name, QString where);

signals:
    // The operator chose a button in the notification of this device.
    void buttonInvoked(QString ip, cCallButton button);
    // The operator chose "Show" or clicked the notification.
    void showInvoked(QString ip);
    // The operator chose "Show overview" in the summary.
    void overviewInvoked();

private slots:
    // QDBusConnection::connect takes only the old string form of a slot; these two are its targets.
    void actionInvoked(uint id, QString key);
    void notificationClosed(uint id, uint reason);

private:
    // The summaries tell what has no notification of its own: rings, and apart from them, misses.
    enum class Slot : quint8 { Call, Missed, Summary, MissedSummary };
    struct Note
    {
        QString ip;
        Slot slot = Slot::Call;
        cNoteContent content;   // what should be shown
        cNoteContent sent;      // what the service was last asked to show
        bool wanted = false;    // something to show
        bool dismissed = false; // closed on the service's side while wanted: not shown again until it changes
        bool pending = false;   // a Notify call has not answered yet
        quint64 order = 0;      // when it became wanted: the first ones keep their place
        uint id = 0;            // the service's id while shown
        QStringList offered;    // the call buttons last sent, kept when it closes
        QStringList newKeys;    // those that took the place of others with the last change
        QDeadlineTimer newKeysHeld;
    };

    static QString keyOf(Slot slot, const QString &ip);
    Note &note(Slot slot, const QString &ip);
    void want(Note &entry, bool wanted, const cNoteContent &content);
    void schedule();
    void flush();
    void notify(const QString &key, Note &entry);
    void notifyAnswered(const QString &key, quint64 generation, QDBusPendingCallWatcher *watcher);
    void close(Note &entry);
    void serviceChanged(const QString &owner);
    void askCapabilities();
    // Once the service is known: closes the lasting notifications an earlier run left on it.
    void withdrawEarlierRun();
    void recordLasting();

    QDBusConnection m_bus;
    QString m_desktopEntry;
    QDBusServiceWatcher *m_watcher = nullptr;
    QHash<QString, Note> m_notes;
    QHash<uint, QString> m_keyOfId;
    QSet<uint> m_sharedIds; // ids the service gave to two notifications at once: they name none
    QTimer m_flushTimer;
    QString m_owner;          // the unique bus name of the service now showing our notifications
    quint64 m_generation = 0; // counts the services: answers of an earlier one are dropped
    quint64 m_nextOrder = 0;
    QString m_lastingFile;
    QString m_busId;          // the bus's own id: another session's bus may hand out the same names
    QByteArray m_recorded;    // what m_lastingFile holds now
    bool m_withdrawn = false; // the earlier run's notifications are dealt with
    bool m_ready = false;
    // Until the service says otherwise, assume it reads markup: escaping too much beats injecting.
    bool m_markup = true;
};

#endif
