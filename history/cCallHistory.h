#pragma once

#include "history/cHistoryStore.h"

#include <QDateTime>
#include <QLatin1String>
#include <QList>
#include <QMetaType>

#include <optional>

// How a ring or a call placed from this client turned out. The texts go into CSV files: never
// change one, only add.
enum class cCallOutcome : quint8 {
    Answered,     // connected
    Refused,      // refused from this client
    Missed,       // the ring ended without being connected or refused
    DoorOpened,   // a door or relay was opened during it
    NotConnected, // a call placed from this client that never connected
    Blocked,      // a ring of a device whose remote connection is disabled
    Ongoing,      // still ringing or connected
    Unknown,      // no end was recorded (the client stopped meanwhile)
};
inline constexpr int callOutcomeCount = int(cCallOutcome::Unknown) + 1;
QLatin1String callOutcomeText(cCallOutcome outcome);

// One ring or one call placed from this client, from its first event to the one that ended it.
struct cCall
{
    qint64 id = 0; // the row id of the event that started it
    cEvent start;  // a Ring or a Call event
    QDateTime end; // invalid while it goes on or when no end was recorded
    cCallOutcome outcome = cCallOutcome::Ongoing;

    bool outgoing() const { return start.kind == cEventKind::Call; }
    // Milliseconds from start to end; -1 without an end.
    qint64 durationMs() const { return end.isValid() ? start.time.msecsTo(end) : -1; }
};

// Which calls a reader wants: the device and the days of `events` (its kinds are not used) and,
// when any are given, these outcomes only.
struct cCallFilter
{
    cHistoryFilter events;
    QList<cCallOutcome> outcomes;

    bool accepts(const cCall &call) const { return outcomes.isEmpty() || outcomes.contains(call.outcome); }
};

// A call that has not ended this long after it began counts as one whose end was not recorded.
inline constexpr qint64 callOpenLimitMs = 60LL * 60 * 1000;
// A door opened this soon after a connected call ended still belongs to it (the operator pressed
// "Open Door" and "Hang Up" in one go, and the acknowledgement came last).
inline constexpr qint64 callDoorGraceMs = 5000;

// The calls in `events` (oldest first; any devices mixed), oldest first. A ring or call begins a
// call; "missed", "ended" and "offline" end it; a new ring or call of the same device ends the one
// before. `now` tells a call still going on from one whose end was never recorded.
QList<cCall> deriveCalls(const QList<cStoredEvent> &events, const QDateTime &now);

// The calls of History.db, newest first, a page at a time: the rings and calls are paged in SQL
// (the store's keyset paging), each one's outcome is derived from the few events that follow it
// on its device.
class cCallHistory
{
public:
    // Events read after a start before its call counts as one without an end.
    static constexpr int followLimit = 64;

    explicit cCallHistory(cHistoryStore *store) : m_store(store) {}

    struct Page
    {
        QList<cCall> calls;
        // Where the next page starts (the last ring or call looked at, matching or not).
        std::optional<cStoredEvent> next;
        bool more = false;
        // The rings and calls looked at that go on still and that the filter does not take (yet).
        QList<cStoredEvent> waiting;
    };
    // Up to `limit` calls of `filter` older than `after` (from the newest when not given). Looks
    // at no more than `scanLimit` rings and calls, so a rare outcome cannot stall the window; the
    // rest comes with the next page.
    Page page(const cCallFilter &filter, const std::optional<cStoredEvent> &after, int limit, int scanLimit = 4000);
    // The call begun by the ring or call stored as `start`, as it stands now.
    cCall callOf(const cStoredEvent &start);
    // The rings and calls of `filter` stored after row `id`, newest first.
    QList<cStoredEvent> startsAfter(const cCallFilter &filter, qint64 id);
    // Calls `visit` for every call of `filter`, newest first; false when the database could not be read.
    bool forEach(const cCallFilter &filter, const std::function<void(const cCall &)> &visit);

    static cHistoryFilter startFilter(const cCallFilter &filter);

private:
    cHistoryStore *m_store;
};

Q_DECLARE_METATYPE(cCallOutcome)
