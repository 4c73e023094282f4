/*
 * Keeps the alert state of each device by its IP address and announces changes through signals.
 * setDevices() must come first, as events and calls for an unknown address are ignored. Events
 * enter through eventOccurred(), operator actions through calls such as markSeen() and withdraw();
 * both change an entry through setAlert() and setUnseen(). These also adjust the totals m_ringing
 * and m_missed, which must match the entries, since summary() and others use them to skip work.
 * summaryChanged() follows once the entries and totals are up to date.
 */
#include "alerts/cAlertHub.h"

#include "base/DeviceRules.h"
#include "protocol/SIP_Device.h"

#include <algorithm>

cAlertHub::cAlertHub(QObject *parent) : QObject(parent)
{}

void cAlertHub::setDevices(const QList<SIP_Device *> &devices)
{
    // The connections are made anew for each device below, so the old ones have to go, or a kept
    // device would report twice. Devices deleted in the meantime are null here.
    for (const QPointer<SIP_Device> &device : std::as_const(m_devices)) {
        if (device)
            disconnect(device, &SIP_Device::blockedChanged, this, nullptr);
    }
    m_devices.clear();
    QHash<QString, Entry> kept;
    QList<QString> order;
    for (SIP_Device *device : devices) {
        // Of several devices with one address, the first stands for all; the later ones are not
        // connected.
        if (kept.contains(device->ip()))
            continue;
        const QString ip = device->ip();
        // take() carries the alert, the missed rings and the offline state over to the new list.
        // What remains in m_entries afterwards belongs to removed devices.
        Entry entry = m_entries.take(ip);
        entry.name = DeviceRules::shownName(device->name());
        entry.blocked = device->isBlocked();
        kept.insert(ip, entry);
        order.append(ip);
        m_devices.append(device);
        connect(device, &SIP_Device::blockedChanged, this, [this, ip](bool blocked) { setBlocked(ip, blocked); });
    }
    // Removed devices are announced as quiet, so nothing shown for them stays behind.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->alert != cRingAlert::None)
            emit alertChanged(it.key(), it->name, cRingAlert::None, QString());
        if (it->unseen > 0)
            emit missedChanged(it.key(), it->name, 0, false, {});
    }
    m_entries = kept;
    m_order = order;
    // The totals still include removed devices, so they are counted afresh from the kept entries.
    m_ringing = 0;
    m_offline = 0;
    m_missed = 0;
    m_blocked = 0;
    for (const Entry &entry : std::as_const(m_entries)) {
        m_ringing += entry.alert == cRingAlert::Ringing;
        m_offline += entry.offline;
        m_missed += entry.unseen;
        m_blocked += entry.blocked;
    }
    emit summaryChanged();
}

cTraySummary cAlertHub::summary() const
{
    cTraySummary s;
    for (const Ringing &r : ringing())
        s.ringing.append(r.name);
    s.offline = m_offline;
    s.missed = m_missed;
    if (m_missed > 0) {
        for (const QString &ip : m_order) {
            const Entry &entry = m_entries[ip];
            if (entry.unseen > 0)
                s.missedDoors.append(entry.name);
        }
    }
    if (m_blocked > 0) {
        for (const QString &ip : m_order) {
            const Entry &entry = m_entries[ip];
            if (entry.blocked)
                s.blocked.append(entry.name);
        }
    }
    return s;
}

// Oldest ring first. ringSince comes from a counter and not from a clock, so no two rings share a
// value and the order is definite.
QList<QString> cAlertHub::ringingOrder() const
{
    QList<QString> ips;
    if (m_ringing == 0)
        return ips;
    for (const QString &ip : m_order) {
        if (m_entries[ip].alert == cRingAlert::Ringing)
            ips.append(ip);
    }
    std::sort(ips.begin(), ips.end(),
              [this](const QString &a, const QString &b) { return m_entries[a].ringSince < m_entries[b].ringSince; });
    return ips;
}

QList<cAlertHub::Ringing> cAlertHub::ringing() const
{
    QList<Ringing> list;
    for (const QString &ip : ringingOrder())
        list.append({ip, m_entries[ip].name});
    return list;
}

// Ringing devices come first, by age of ring, then the others worth showing in list order. The
// second loop leaves out ringing ones, so no device is listed twice.
QList<cAlertHub::Notable> cAlertHub::notable() const
{
    QList<Notable> list;
    for (const QString &ip : ringingOrder()) {
        const Entry &entry = m_entries[ip];
        list.append({ip, entry.name, entry.alert, entry.unseen, entry.blocked});
    }
    for (const QString &ip : m_order) {
        const Entry &entry = m_entries[ip];
        if (entry.alert != cRingAlert::Ringing &&
            (entry.alert != cRingAlert::None || entry.unseen > 0 || entry.blocked))
            list.append({ip, entry.name, entry.alert, entry.unseen, entry.blocked});
    }
    return list;
}

bool cAlertHub::isNotable(const QString &ip) const
{
    const auto it = m_entries.constFind(ip);
    return it != m_entries.cend() && (it->alert != cRingAlert::None || it->unseen > 0 || it->blocked);
}

void cAlertHub::eventOccurred(const cEvent &event, SIP_Device *)
{
    auto it = m_entries.find(event.deviceIp);
    if (it == m_entries.end())
        return;
    Entry &entry = *it;
    // A blocked device reports only that it rang; the operator chose not to be called by it.
    if (entry.blocked)
        return;
    bool summary = false;
    if (event.kind == cEventKind::Missed) {
        entry.misses.append({event.time, event.detail});
        // Only the latest rings are kept, while unseen goes on counting: after eight misses there
        // are five entries and a count of 8.
        if (entry.misses.size() > missedRingsListed)
            entry.misses.removeFirst();
        setUnseen(event.deviceIp, entry, entry.unseen + 1);
        summary = true;
    } else if (event.kind == cEventKind::Offline || event.kind == cEventKind::Online) {
        const bool offline = event.kind == cEventKind::Offline;
        // A repeated report of the same state must not move the total a second time.
        if (entry.offline != offline) {
            entry.offline = offline;
            m_offline += offline ? 1 : -1;
            summary = true;
        }
    }
    const cRingAlert before = entry.alert;
    cRingAlert after = nextRingAlert(before, event.kind);
    // A followed call counts as this desk's own, so it is shown on connecting even without a ring
    // before it, where nextRingAlert() would stay at None.
    if (entry.followed && event.kind == cEventKind::Connected)
        after = cRingAlert::Connected;
    // The mark survives the steps on the way to a connection; any other event, the connection
    // included, uses it up.
    if (event.kind != cEventKind::Call && event.kind != cEventKind::Command && event.kind != cEventKind::Door &&
        event.kind != cEventKind::Unanswered)
        entry.followed = false;
    // A connection without a detail keeps the call number that the ring brought.
    const bool newDetail =
        event.kind == cEventKind::Ring || (event.kind == cEventKind::Connected && !event.detail.isEmpty());
    const QString detail = newDetail ? event.detail : entry.detail;
    // The same ring repeated with the same detail announces nothing; a new detail updates the
    // alert already shown.
    if (after != before || (after != cRingAlert::None && detail != entry.detail)) {
        setAlert(event.deviceIp, entry, after, detail);
        summary = true;
    }
    if (event.kind == cEventKind::Door && entry.alert == cRingAlert::Connected)
        emit doorOpened(event.deviceIp);
    // Compares with the state before setAlert(), as the entry already says Ringing by now. A
    // repeated ring does not start again.
    if (event.kind == cEventKind::Ring && before != cRingAlert::Ringing)
        emit ringStarted(event.deviceIp);
    if (summary)
        emit summaryChanged();
}

void cAlertHub::setAlert(const QString &ip, Entry &entry, cRingAlert alert, const QString &detail)
{
    // The difference of the two tests is 1, 0 or -1: Ringing to Connected gives -1. This and the
    // ringSince test need the old state, so they come before it is overwritten.
    m_ringing += (alert == cRingAlert::Ringing) - (entry.alert == cRingAlert::Ringing);
    if (alert == cRingAlert::Ringing && entry.alert != cRingAlert::Ringing)
        entry.ringSince = ++m_rings;
    entry.alert = alert;
    entry.detail = alert == cRingAlert::None ? QString() : detail;
    emit alertChanged(ip, entry.name, alert, entry.detail);
}

void cAlertHub::setUnseen(const QString &ip, Entry &entry, int unseen)
{
    // Adds the change and not the value: going from 3 to 0 takes 3 off the total.
    m_missed += unseen - entry.unseen;
    entry.unseen = unseen;
    if (unseen == 0)
        entry.misses.clear();
    announceMissed(ip, entry);
}

void cAlertHub::announceMissed(const QString &ip, const Entry &entry)
{
    emit missedChanged(ip, entry.name, entry.unseen, !entry.blocked, entry.misses);
}

void cAlertHub::setBlocked(const QString &ip, bool blocked)
{
    auto it = m_entries.find(ip);
    if (it == m_entries.end() || it->blocked == blocked)
        return;
    it->blocked = blocked;
    m_blocked += blocked ? 1 : -1;
    // Its datagrams are ignored from now on: a ring or call shown now would never end.
    if (blocked && it->alert != cRingAlert::None)
        setAlert(ip, *it, cRingAlert::None, QString());
    // The count is unchanged, but the blocked state is part of the announcement, so it is sent
    // again.
    if (it->unseen > 0)
        announceMissed(ip, *it);
    emit summaryChanged();
}

void cAlertHub::markSeen(const QString &ip)
{
    auto it = m_entries.find(ip);
    if (it == m_entries.end() || it->unseen == 0)
        return;
    setUnseen(ip, *it, 0);
    emit summaryChanged();
}

// Marks the device so that its next connection is shown even if it was never offered here;
// eventOccurred() clears the mark.
void cAlertHub::followCall(const QString &ip)
{
    auto it = m_entries.find(ip);
    if (it != m_entries.end() && !it->blocked)
        it->followed = true;
}

// Takes back the ring or call shown but leaves the unseen missed rings alone.
void cAlertHub::withdraw(const QString &ip)
{
    auto it = m_entries.find(ip);
    if (it == m_entries.end() || it->alert == cRingAlert::None)
        return;
    setAlert(ip, *it, cRingAlert::None, QString());
    emit summaryChanged();
}

void cAlertHub::answeredAt(const QString &ip, const QString &where)
{
    const auto it = m_entries.constFind(ip);
    // A call this desk never offered (it came up with the call going on) is no news here.
    if (it == m_entries.cend() || it->alert != cRingAlert::Ringing) {
        withdraw(ip);
        return;
    }
    // The name is copied first because withdraw() emits signals, and a receiver may change the
    // entries. Withdrawing first also means the ring is gone before the answer is announced.
    const QString name = it->name;
    withdraw(ip);
    emit answeredElsewhere(ip, name, where);
}

// Each device with unseen rings is announced singly, but the summary only once at the end.
void cAlertHub::markAllSeen()
{
    if (m_missed == 0)
        return;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->unseen > 0)
            setUnseen(it.key(), *it, 0);
    }
    emit summaryChanged();
}
