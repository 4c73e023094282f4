/*
 * Answers history and call queries by turning a filter, a cursor and a page size into a JSON
 * query, sending it over the desk link and parsing the reply into a page for the caller's
 * callback. Exports are built on the same two page calls: each reply is written out as CSV and the
 * next page is asked for from inside the callback, with the cursor moved on. What an export
 * remembers between replies sits in one shared job, and finish() reports its result.
 */
#include "site/cDeskHistory.h"

#include "history/HistoryCsv.h"
#include "site/DeskProtocol.h"
#include "site/cDeskLink.h"
#include "site/cSite.h"

#include <QIODevice>
#include <QJsonArray>
#include <QPointer>
#include <QTimer>

#include <memory>

using namespace DeskProtocol;

// State of one running export, shared between its page callbacks. Either `events` or `callFilter`
// is filled, depending on which write method began it; `after` is empty for the first page.
struct cDeskHistory::Export
{
    cHistoryFilter events;
    cCallFilter callFilter;
    QPointer<QIODevice> out; // gone with its window: the export ends
    ExportDone done;
    std::optional<cStoredEvent> after;
    int rows = 0;
};

namespace {

QJsonObject filterQuery(const cHistoryFilter &filter)
{
    QJsonObject query;
    if (!filter.deviceIp.isEmpty())
        query.insert(QStringLiteral("ip"), filter.deviceIp);
    QJsonArray kinds;
    for (const cEventKind kind : filter.kinds)
        kinds.append(QString(eventKindText(kind)));
    if (!kinds.isEmpty())
        query.insert(QStringLiteral("kinds"), kinds);
    // Sent in UTC, so both ends mean the same instant whatever their time zones: 14:00 at UTC+2
    // goes out as 12:00:00.000Z. An invalid time leaves its key out.
    if (filter.from.isValid())
        query.insert(QStringLiteral("from"), filter.from.toUTC().toString(Qt::ISODateWithMs));
    if (filter.to.isValid())
        query.insert(QStringLiteral("to"), filter.to.toUTC().toString(Qt::ISODateWithMs));
    return query;
}

void addPaging(QJsonObject &query, const std::optional<cStoredEvent> &after, int limit)
{
    // The id travels as text, since a JSON number read as a double is exact only up to 2^53. A
    // first page has no cursor and so no "after" key.
    if (after) {
        query.insert(QStringLiteral("after"), QJsonObject{{QStringLiteral("id"), QString::number(after->id)},
                                                          {QStringLiteral("time"), after->event.isoTime()}});
    }
    query.insert(QStringLiteral("limit"), limit);
}

} // namespace

cDeskHistory::cDeskHistory(cSite *site, cDeskLink *link, QObject *parent)
    : cHistorySource(parent), m_link(link), m_writtenTimer(new QTimer(this))
{
    m_writtenTimer->setSingleShot(true);
    m_writtenTimer->setInterval(200);
    connect(m_writtenTimer, &QTimer::timeout, this, &cHistorySource::written);
    connect(site, &cSite::eventOccurred, m_writtenTimer, [this] {
        // A running timer is not restarted, so a steady stream of events cannot put the signal
        // off: events at 0, 50 and 190 ms give one written() at about 200 ms, and one at 210 ms
        // starts the next wait.
        if (!m_writtenTimer->isActive())
            m_writtenTimer->start();
    });
    connect(m_link, &cDeskLink::statusChanged, this, &cHistorySource::availabilityChanged);
}

QString cDeskHistory::unavailable() const
{
    if (m_link->isOnline())
        return {};
    return tr("%1. The gateway's history shows again when the site is back.").arg(m_link->statusText());
}

QJsonObject cDeskHistory::queryOf(const cHistoryFilter &filter, const std::optional<cStoredEvent> &after, int limit)
{
    QJsonObject query = filterQuery(filter);
    addPaging(query, after, limit);
    return query;
}

QJsonObject cDeskHistory::queryOf(const cCallFilter &filter, const std::optional<cStoredEvent> &after, int limit)
{
    cHistoryFilter events = filter.events;
    // Calls are chosen by outcome, so event kinds set in the filter are dropped, on a copy, and do
    // not reach the query.
    events.kinds.clear();
    QJsonObject query = filterQuery(events);
    QJsonArray outcomes;
    for (const cCallOutcome outcome : filter.outcomes)
        outcomes.append(QString(callOutcomeText(outcome)));
    if (!outcomes.isEmpty())
        query.insert(QStringLiteral("outcomes"), outcomes);
    addPaging(query, after, limit);
    return query;
}

namespace {

// Why a page could not be read, as the window shows it; empty when it could.
QString problemOf(const Response &response)
{
    if (!response.ok)
        return cDeskHistory::tr("The gateway's history could not be read: %1.").arg(response.reason);
    // A reply without "open" reads as false and so counts as history not kept.
    if (!response.body.value(QLatin1String("open")).toBool())
        return cDeskHistory::tr("History is not kept at the gateway: its History.db could not be opened.");
    return {};
}

} // namespace

// The reply handler captures only `done`, so it does not need this object to be alive. While the
// link is offline it runs before this method returns, with the problem set. `done` is called
// unchecked and must not be empty.
void cDeskHistory::events(const cHistoryFilter &filter, const std::optional<cStoredEvent> &after, int limit,
                          const EventsDone &done)
{
    m_link->requestHistory(queryOf(filter, after, limit), [done](const Response &response) {
        EventPage page;
        page.problem = problemOf(response);
        if (page.problem.isEmpty()) {
            for (const auto &value : response.body.value(QLatin1String("events")).toArray()) {
                if (const std::optional<cStoredEvent> stored = parseStoredEvent(value.toObject()))
                    page.rows.append(*stored);
            }
            page.lastId = page.rows.isEmpty() ? 0 : page.rows.first().id;
        }
        done(page);
    });
}

void cDeskHistory::calls(const cCallFilter &filter, const std::optional<cStoredEvent> &after, int limit,
                         const CallsDone &done)
{
    m_link->requestCalls(queryOf(filter, after, limit), [done](const Response &response) {
        CallPage page;
        page.problem = problemOf(response);
        if (page.problem.isEmpty()) {
            for (const auto &value : response.body.value(QLatin1String("calls")).toArray()) {
                if (const std::optional<cCall> call = parseCall(value.toObject()))
                    page.page.calls.append(*call);
            }
            page.page.more = response.body.value(QLatin1String("more")).toBool();
            page.page.next = parseStoredEvent(response.body.value(QLatin1String("next")).toObject());
            // Without a readable cursor there is nowhere to go on from: passing the empty `next`
            // back would ask for the first page again.
            if (!page.page.next)
                page.page.more = false;
            page.lastId = page.page.calls.isEmpty() ? 0 : page.page.calls.first().id;
        }
        done(page);
    });
}

void cDeskHistory::writeEvents(const cHistoryFilter &filter, QIODevice *out, const ExportDone &done)
{
    auto job = std::make_shared<Export>();
    job->events = filter;
    job->out = out;
    job->done = done;
    if (out->write(HistoryCsv::record(HistoryCsv::header()).toUtf8()) < 0)
        finish(job, QStringLiteral("write error"), false);
    else
        exportEvents(job);
}

void cDeskHistory::writeCalls(const cCallFilter &filter, QIODevice *out, const ExportDone &done)
{
    auto job = std::make_shared<Export>();
    job->callFilter = filter;
    job->out = out;
    job->done = done;
    if (out->write(HistoryCsv::record(HistoryCsv::callHeader()).toUtf8()) < 0)
        finish(job, QStringLiteral("write error"), false);
    else
        exportCalls(job);
}

void cDeskHistory::exportEvents(const std::shared_ptr<Export> &job)
{
    const int limit = std::min(exportPage, exportLimit - job->rows);
    events(job->events, job->after, limit, [self = QPointer<cDeskHistory>(this), job, limit](const EventPage &page) {
        // The reply can come after this object is destroyed; the export then stops without calling
        // `done`.
        if (!self)
            return;
        if (!page.problem.isEmpty()) {
            self->finish(job, page.problem, false);
            return;
        }
        for (const cStoredEvent &stored : page.rows) {
            if (!job->out || job->out->write(HistoryCsv::record(HistoryCsv::row(stored)).toUtf8()) < 0) {
                self->finish(job, QStringLiteral("write error"), false);
                return;
            }
        }
        // Counted after the whole page is written, so a write error reports only the rows of
        // earlier pages.
        job->rows += int(page.rows.size());
        // 1200 matching events come as 500, 500 and 200, and the short third page ends the export
        // as complete. With 1000 the third page is empty and does the same.
        if (page.rows.size() < limit) {
            self->finish(job, QString(), true);
            return;
        }
        if (job->rows >= exportLimit) {
            self->finish(job, QString(), false);
            return;
        }
        job->after = page.rows.last();
        self->exportEvents(job);
    });
}

void cDeskHistory::exportCalls(const std::shared_ptr<Export> &job)
{
    // Keeps the total within exportLimit: after 99,800 rows the next page asks for 200.
    const int limit = std::min(exportPage, exportLimit - job->rows);
    calls(job->callFilter, job->after, limit, [self = QPointer<cDeskHistory>(this), job](const CallPage &page) {
        if (!self)
            return;
        if (!page.problem.isEmpty()) {
            self->finish(job, page.problem, false);
            return;
        }
        for (const cCall &call : page.page.calls) {
            if (!job->out || job->out->write(HistoryCsv::record(HistoryCsv::callRow(call)).toUtf8()) < 0) {
                self->finish(job, QStringLiteral("write error"), false);
                return;
            }
        }
        job->rows += int(page.page.calls.size());
        // Calls end on the gateway's word, not on a short page. This test comes before the limit,
        // so exactly 100,000 calls with nothing after them still count as complete.
        if (!page.page.more || !page.page.next) {
            self->finish(job, QString(), true);
            return;
        }
        if (job->rows >= exportLimit) {
            self->finish(job, QString(), false);
            return;
        }
        job->after = page.page.next;
        self->exportCalls(job);
    });
}

void cDeskHistory::finish(const std::shared_ptr<Export> &job, const QString &problem, bool complete)
{
    Exported result;
    result.problem = problem;
    result.rows = job->rows;
    result.complete = complete || !problem.isEmpty();
    // Taken out of the job before it is called, so a second finish() on the same job would report
    // nothing.
    const ExportDone done = job->done;
    job->done = nullptr;
    if (done)
        done(result);
}
