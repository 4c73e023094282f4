#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QTimer;

// The silence watchdog of every device on one timer. The armed devices form a list in the order they
// were last heard: a datagram moves its device to the back, so the front is always the next to expire.
// The timer is set for the front's expiry and looks only at the devices that are due: one live timer in
// the event loop, whatever the number of devices, running only while some device is armed, and no
// wake-up while none is due (devices heard every 10 s wake it about every 20 s).
class cWatchdog final : public QObject
{
    Q_OBJECT

public:
    // Silence after which an armed entry expires.
    static constexpr int silenceMs = 30000;

    // A device's place in the list; it lives inside the device. `expired` is called with `owner`
    // once the entry has been silent for silenceMs, after it was disarmed.
    struct Entry
    {
        void *owner = nullptr;
        void (*expired)(void *owner) = nullptr;
        Entry *prev = nullptr;
        Entry *next = nullptr;
        qint64 lastHeard = 0;
        bool armed = false;
    };

    // The process's watchdog, created on first use in the application's thread and gone with the
    // application.
    static cWatchdog &instance();
    // The watchdog if it still exists: a device destroyed after the application need not create one.
    static cWatchdog *existing();

    qint64 now() const { return m_clock ? m_clock() : m_elapsed.elapsed(); }
    // Notes that the device was heard now and (re)arms it.
    void heard(Entry &entry);
    void disarm(Entry &entry);
    int armedCount() const { return m_armed; }
    const QTimer *expiryTimer() const { return m_timer; }
    // Replaces the clock (milliseconds, monotonic); an empty function restores the real one.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

public slots:
    // Expires every device silent for the full interval, then sets the timer for the next one.
    void check();

private:
    void schedule();
    cWatchdog();
    ~cWatchdog() override;
    static void destroy();

    Entry *m_front = nullptr;
    Entry *m_back = nullptr;
    int m_armed = 0;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_elapsed;
    std::function<qint64()> m_clock;
};
