/*
 * Answers the window's requests from a cHistoryStore in the same process, and at once: each `done`
 * runs before the method that took it returns. Events come straight from the store, calls through
 * m_calls, which is built on the same store. Without a store, pages come back empty and exports
 * carry a problem.
 */
#include "history/cLocalHistorySource.h"

#include "history/HistoryCsv.h"

#include <QCoreApplication>

cLocalHistorySource::cLocalHistorySource(cHistoryStore *store, QObject *parent)
    : cHistorySource(parent), m_store(store), m_calls(store)
{
    // Passes the store's signal on as the source's own, so listeners need not know the store.
    if (m_store)
        connect(m_store, &cHistoryStore::written, this, &cHistorySource::written);
}

QString cLocalHistorySource::unavailable() const
{
    if (m_store && m_store->isOpen())
        return {};
    // Translated in the window's context, since the window shows this text as its notice.
    return QCoreApplication::translate("cHistoryWindow", "History is not kept: History.db could not be opened.");
}

void cLocalHistorySource::events(const cHistoryFilter &filter, const std::optional<cStoredEvent> &after, int limit,
                                 const EventsDone &done)
{
    EventPage page;
    if (m_store) {
        // Written first, so a listener of the write never meets a read half done.
        m_store->flush();
        page.lastId = m_store->lastId();
        page.rows = m_store->page(filter, after, limit);
    }
    done(page);
}

void cLocalHistorySource::calls(const cCallFilter &filter, const std::optional<cStoredEvent> &after, int limit,
                                const CallsDone &done)
{
    CallPage page;
    if (m_store) {
        m_store->flush();
        page.lastId = m_store->lastId();
        page.page = m_calls.page(filter, after, limit);
    }
    done(page);
}

void cLocalHistorySource::writeEvents(const cHistoryFilter &filter, QIODevice *out, const ExportDone &done)
{
    // An empty `problem` is what tells the receiver of `done` that the export worked.
    Exported result;
    if (!m_store || !HistoryCsv::write(*m_store, filter, *out))
        result.problem = QStringLiteral("read or write error");
    done(result);
}

void cLocalHistorySource::writeCalls(const cCallFilter &filter, QIODevice *out, const ExportDone &done)
{
    Exported result;
    if (!m_store || !HistoryCsv::writeCalls(m_calls, filter, *out))
        result.problem = QStringLiteral("read or write error");
    done(result);
}
