#include "history/cCallHistory.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

QLatin1String callOutcomeText(cCallOutcome outcome)
{
    static constexpr const char *texts[callOutcomeCount] = {"answered",      "refused", "missed",  "door opened",
                                                            "not connected", "blocked", "ongoing", "unknown"};
    const int i = int(outcome);
    return i >= 0 && i < callOutcomeCount ? QLatin1String(texts[i]) : QLatin1String();
}

namespace {

// What the events so far say about a call that has not ended.
struct OpenCall
{
    int index = -1; // in the result
    bool connected = false;
    bool refused = false;
    bool door = false;
};

// The kind of ring detail the client records for a ring it did not let through.
const QString blockedDetail = QStringLiteral("blocked");

cCallOutcome outcomeOf(const cCall &call, const OpenCall &open, cEventKind endedBy)
{
    if (open.door)
        return cCallOutcome::DoorOpened;
    if (open.connected)
        return cCallOutcome::Answered;
    if (open.refused)
        return cCallOutcome::Refused;
    if (call.outgoing())
        return cCallOutcome::NotConnected;
    // A ring ends as "missed" from the device itself; a timeout or a new ring without that is still a
    // visitor nobody took.
    return endedBy == cEventKind::Missed || endedBy == cEventKind::Offline ? cCallOutcome::Missed
                                                                           : cCallOutcome::Unknown;
}

} // namespace

QList<cCall> deriveCalls(const QList<cStoredEvent> &events, const QDateTime &now)
{
    QList<cCall> calls;
    QHash<QString, OpenCall> open;     // by device address
    QHash<QString, int> lastConnected; // a device's latest ended, connected call (for a late door)

    const auto close = [&](const QString &ip, const QDateTime &end, cEventKind endedBy) {
        const auto it = open.find(ip);
        if (it == open.end())
            return;
        cCall &call = calls[it->index];
        call.outcome = outcomeOf(call, *it, endedBy);
        if (call.outcome != cCallOutcome::Unknown)
            call.end = end;
        if (it->connected)
            lastConnected.insert(ip, it->index);
        open.erase(it);
    };

    for (const cStoredEvent &stored : events) {
        const cEvent &e = stored.event;
        const QString &ip = e.deviceIp;
        switch (e.kind) {
        case cEventKind::Ring:
        case cEventKind::Call: {
            // A start with the one before still open: that one's end was not recorded.
            close(ip, QDateTime(), e.kind);
            lastConnected.remove(ip);
            cCall call;
            call.id = stored.id;
            call.start = e;
            if (e.kind == cEventKind::Ring &&
                (e.detail == blockedDetail || e.detail.startsWith(blockedDetail + QStringLiteral(": ")))) {
                call.outcome = cCallOutcome::Blocked;
                call.end = e.time;
                calls.append(call);
                break;
            }
            calls.append(call);
            open.insert(ip, OpenCall{int(calls.size()) - 1});
            break;
        }
        case cEventKind::Connected:
            if (const auto it = open.find(ip); it != open.end())
                it->connected = true;
            break;
        case cEventKind::Refused:
            if (const auto it = open.find(ip); it != open.end())
                it->refused = true;
            break;
        case cEventKind::Door:
            if (const auto it = open.find(ip); it != open.end()) {
                it->door = true;
            } else if (const auto last = lastConnected.find(ip); last != lastConnected.end()) {
                cCall &call = calls[*last];
                if (call.end.isValid() && call.end.msecsTo(e.time) <= callDoorGraceMs)
                    call.outcome = cCallOutcome::DoorOpened;
                lastConnected.erase(last);
            }
            break;
        case cEventKind::Missed:
        case cEventKind::Ended:
        case cEventKind::Offline:
            close(ip, e.time, e.kind);
            break;
        case cEventKind::Answered:
        case cEventKind::Unanswered:
        case cEventKind::Online:
        case cEventKind::Command:
            break;
        }
    }

    // What is still open at the end of the list.
    for (auto it = open.cbegin(); it != open.cend(); ++it) {
        cCall &call = calls[it->index];
        if (call.start.time.msecsTo(now) < callOpenLimitMs) {
            call.outcome = cCallOutcome::Ongoing;
            continue;
        }
        const cCallOutcome outcome = outcomeOf(call, *it, cEventKind::Ring);
        call.outcome = outcome == cCallOutcome::NotConnected ? cCallOutcome::Unknown : outcome;
    }
    return calls;
}

cHistoryFilter cCallHistory::startFilter(const cCallFilter &filter)
{
    cHistoryFilter starts = filter.events;
    starts.kinds = {cEventKind::Ring, cEventKind::Call};
    return starts;
}

cCall cCallHistory::callOf(const cStoredEvent &start)
{
    QList<cStoredEvent> events{start};
    m_store->flush();
    // The device's events after the start, in the order they were stored, up to the one that ends
    // it (and the door a little after a connected call).
    QSqlQuery query(QSqlDatabase::database(m_store->connectionName(), false));
    query.setForwardOnly(true);
    if (m_store->isOpen() &&
        query.prepare(QStringLiteral("SELECT id, time, device_name, device_ip, kind, detail FROM events "
                                     "WHERE device_ip = ? AND id > ? ORDER BY id LIMIT ?"))) {
        query.bindValue(0, start.event.deviceIp);
        query.bindValue(1, start.id);
        query.bindValue(2, followLimit);
        if (query.exec()) {
            bool ended = false;
            while (query.next()) {
                const auto kind = eventKindFromText(query.value(4).toString());
                // A kind of a later version says nothing about the call.
                if (!kind)
                    continue;
                cStoredEvent stored;
                stored.id = query.value(0).toLongLong();
                stored.event.time = QDateTime::fromString(query.value(1).toString(), Qt::ISODateWithMs).toUTC();
                stored.event.deviceName = query.value(2).toString();
                stored.event.deviceIp = query.value(3).toString();
                stored.event.kind = *kind;
                stored.event.detail = query.value(5).toString();
                // After the end only a door right behind it still counts.
                if (ended) {
                    if (*kind == cEventKind::Door)
                        events.append(stored);
                    break;
                }
                events.append(stored);
                if (*kind == cEventKind::Ring || *kind == cEventKind::Call)
                    break;
                ended = *kind == cEventKind::Missed || *kind == cEventKind::Ended || *kind == cEventKind::Offline;
            }
        }
    }
    const QList<cCall> calls = deriveCalls(events, QDateTime::currentDateTimeUtc());
    return calls.isEmpty() ? cCall{start.id, start.event, {}, cCallOutcome::Unknown} : calls.first();
}

cCallHistory::Page cCallHistory::page(const cCallFilter &filter, const std::optional<cStoredEvent> &after, int limit,
                                      int scanLimit)
{
    Page page;
    page.next = after;
    if (limit <= 0)
        return page;
    const cHistoryFilter starts = startFilter(filter);
    int scanned = 0;
    for (;;) {
        const QList<cStoredEvent> chunk = m_store->page(starts, page.next, limit);
        scanned += int(chunk.size());
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            page.next = chunk.at(i);
            const cCall call = callOf(chunk.at(i));
            if (filter.accepts(call))
                page.calls.append(call);
            else if (call.outcome == cCallOutcome::Ongoing)
                page.waiting.append(chunk.at(i));
            if (page.calls.size() == limit) {
                page.more = i + 1 < chunk.size() || chunk.size() == limit;
                return page;
            }
        }
        if (chunk.size() < limit)
            return page;
        if (scanned >= scanLimit) {
            // Stopped looking, not at the end: the next page goes on from here.
            page.more = true;
            return page;
        }
    }
}

QList<cStoredEvent> cCallHistory::startsAfter(const cCallFilter &filter, qint64 id)
{
    return m_store->newerThan(startFilter(filter), id);
}

bool cCallHistory::forEach(const cCallFilter &filter, const std::function<void(const cCall &)> &visit)
{
    // The starts first, then each one's events: a second query must not run inside the first.
    std::optional<cStoredEvent> after;
    for (;;) {
        const QList<cStoredEvent> chunk = m_store->page(startFilter(filter), after, 500);
        if (chunk.isEmpty())
            return m_store->isOpen();
        for (const cStoredEvent &start : chunk) {
            const cCall call = callOf(start);
            if (filter.accepts(call))
                visit(call);
        }
        if (chunk.size() < 500)
            return true;
        after = chunk.last();
    }
}
