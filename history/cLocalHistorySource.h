/*
 * Declares the history source backed by a local store, which may be null.
 */
#pragma once

#include "history/cCallHistory.h"
#include "history/cHistorySource.h"

// The History window's pages from this process's own History.db.
class cLocalHistorySource final : public cHistorySource
{
    Q_OBJECT

public:
    explicit cLocalHistorySource(cHistoryStore *store, QObject *parent = nullptr);

    QString unavailable() const override;
    void events(const cHistoryFilter &filter, const std::optional<cStoredEvent> &after, int limit,
                const EventsDone &done) override;
    void calls(const cCallFilter &filter, const std::optional<cStoredEvent> &after, int limit,
               const CallsDone &done) override;
    void writeEvents(const cHistoryFilter &filter, QIODevice *out, const ExportDone &done) override;
    void writeCalls(const cCallFilter &filter, QIODevice *out, const ExportDone &done) override;
    // Not null when there is a local store; the window uses this to tell that a failed read should
    // not be retried.
    cHistoryStore *store() const override { return m_store; }

private:
    // Not owned, so whoever passes it in must keep it alive. It is tested before each use, and
    // m_calls, built from the same pointer, is used only after that test.
    cHistoryStore *m_store;
    cCallHistory m_calls;
};
