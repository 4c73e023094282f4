#include "protocol/cWatchdog.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace {
cWatchdog *s_instance = nullptr;
}

cWatchdog &cWatchdog::instance()
{
    if (!s_instance) {
        s_instance = new cWatchdog;
        if (QCoreApplication *app = QCoreApplication::instance()) {
            if (s_instance->thread() != app->thread())
                s_instance->moveToThread(app->thread());
            // Deleted while the event loop's thread data still exist.
            qAddPostRoutine(&cWatchdog::destroy);
        }
    }
    return *s_instance;
}

cWatchdog *cWatchdog::existing()
{
    return s_instance;
}

void cWatchdog::destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

cWatchdog::cWatchdog() : m_timer(new QTimer(this))
{
    m_elapsed.start();
    // Set for the front's expiry: precise, as a coarse timer may be late by 5% of its interval.
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &cWatchdog::check);
}

cWatchdog::~cWatchdog()
{
    // Devices that outlive the watchdog must not point into a list that is gone.
    while (m_front)
        disarm(*m_front);
}

void cWatchdog::heard(Entry &entry)
{
    entry.lastHeard = now();
    // The timer runs whenever some device is armed (check() sets it again at its end). A device
    // moved to the back only makes the front's expiry later: the timer may fire early, never late,
    // so only a device armed anew may need it started.
    bool armedNow = false;
    if (entry.armed) {
        if (&entry == m_back)
            return;
        // Unlink; it cannot be the back, so it has a successor.
        (entry.prev ? entry.prev->next : m_front) = entry.next;
        entry.next->prev = entry.prev;
    } else {
        entry.armed = true;
        ++m_armed;
        armedNow = true;
    }
    entry.prev = m_back;
    entry.next = nullptr;
    (m_back ? m_back->next : m_front) = &entry;
    m_back = &entry;
    if (armedNow && !m_timer->isActive())
        schedule();
}

void cWatchdog::schedule()
{
    if (!m_front) {
        m_timer->stop();
        return;
    }
    const qint64 due = m_front->lastHeard + silenceMs - now();
    m_timer->start(int(qBound(qint64(1), due, qint64(silenceMs))));
}

void cWatchdog::disarm(Entry &entry)
{
    if (!entry.armed)
        return;
    (entry.prev ? entry.prev->next : m_front) = entry.next;
    (entry.next ? entry.next->prev : m_back) = entry.prev;
    entry.prev = entry.next = nullptr;
    entry.armed = false;
    if (--m_armed == 0)
        m_timer->stop();
}

void cWatchdog::check()
{
    const qint64 time = now();
    // The front is re-read each round: an expiry may destroy or re-arm any device.
    while (m_front && time - m_front->lastHeard >= silenceMs) {
        Entry &entry = *m_front;
        disarm(entry);
        if (entry.expired)
            entry.expired(entry.owner);
    }
    schedule();
}
