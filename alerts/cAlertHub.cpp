#include "alerts/cAlertHub.h"

#include "protocol/SIP_Device.h"

cAlertHub::cAlertHub(QObject *parent) : QObject(parent)
{}

void cAlertHub::setDevices(const QList<SIP_Device *> &devices)
{
    QHash<QString, Entry> kept;
    QList<QString> order;
    for (const SIP_Device *device : devices) {
        if (kept.contains(device->ip()))
            continue;
        Entry entry = m_entries.take(device->ip());
        entry.name = device->name();
        kept.insert(device->ip(), entry);
        order.append(device->ip());
    }
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->alert != cRingAlert::None)
            emit alertChanged(it.key(), it->name, cRingAlert::None, QString());
    }
    m_entries = kept;
    m_order = order;
    m_ringing = 0;
    m_offline = 0;
    for (const Entry &entry : std::as_const(m_entries)) {
        m_ringing += entry.alert == cRingAlert::Ringing;
        m_offline += entry.offline;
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
    return s;
}

QList<cAlertHub::Ringing> cAlertHub::ringing() const
{
    QList<Ringing> list;
    if (m_ringing == 0)
        return list;
    for (const QString &ip : m_order) {
        const Entry &entry = m_entries[ip];
        if (entry.alert == cRingAlert::Ringing)
            list.append({ip, entry.name});
    }
    return list;
}

void cAlertHub::eventOccurred(const cEvent &event, SIP_Device *)
{
    auto it = m_entries.find(event.deviceIp);
    if (it == m_entries.end())
        return;
    Entry &entry = *it;
    bool summary = false;
    if (event.kind == cEventKind::Missed) {
        ++m_missed;
        summary = true;
    } else if (event.kind == cEventKind::Offline || event.kind == cEventKind::Online) {
        const bool offline = event.kind == cEventKind::Offline;
        if (entry.offline != offline) {
            entry.offline = offline;
            m_offline += offline ? 1 : -1;
            summary = true;
        }
    }
    const cRingAlert before = entry.alert;
    const cRingAlert after = nextRingAlert(before, event.kind);
    const bool newDetail =
        event.kind == cEventKind::Ring || (event.kind == cEventKind::Connected && !event.detail.isEmpty());
    const QString detail = newDetail ? event.detail : entry.detail;
    if (after != before || (after != cRingAlert::None && detail != entry.detail)) {
        setAlert(event.deviceIp, entry, after, detail);
        summary = summary || (before == cRingAlert::Ringing) != (after == cRingAlert::Ringing);
    }
    if (event.kind == cEventKind::Ring && before != cRingAlert::Ringing)
        emit ringStarted(event.deviceIp);
    if (summary)
        emit summaryChanged();
}

void cAlertHub::setAlert(const QString &ip, Entry &entry, cRingAlert alert, const QString &detail)
{
    m_ringing += (alert == cRingAlert::Ringing) - (entry.alert == cRingAlert::Ringing);
    entry.alert = alert;
    entry.detail = alert == cRingAlert::None ? QString() : detail;
    emit alertChanged(ip, entry.name, alert, entry.detail);
}

void cAlertHub::markSeen()
{
    if (m_missed == 0)
        return;
    m_missed = 0;
    emit summaryChanged();
}
