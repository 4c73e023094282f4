#pragma once

#include "history/cHistorySource.h"

#include <QJsonObject>

class QTimer;
class cDeskLink;
class cSite;

// A desk's History window reads the gateway's History.db, a page per request; an export asks for
// page after page, up to `exportLimit` rows. While the site is offline nothing can be read, and
// the window says so.
class cDeskHistory final : public cHistorySource
{
    Q_OBJECT

public:
    static constexpr int exportPage = 500;
    static constexpr int exportLimit = 100000;

    cDeskHistory(cSite *site, cDeskLink *link, QObject *parent = nullptr);

    QString unavailable() const override;
    void events(const cHistoryFilter &filter, const std::optional<cStoredEvent> &after, int limit,
                const EventsDone &done) override;
    void calls(const cCallFilter &filter, const std::optional<cStoredEvent> &after, int limit,
               const CallsDone &done) override;
    void writeEvents(const cHistoryFilter &filter, QIODevice *out, const ExportDone &done) override;
    void writeCalls(const cCallFilter &filter, QIODevice *out, const ExportDone &done) override;

    // The query of a request, as the gateway reads it.
    static QJsonObject queryOf(const cHistoryFilter &filter, const std::optional<cStoredEvent> &after, int limit);
    static QJsonObject queryOf(const cCallFilter &filter, const std::optional<cStoredEvent> &after, int limit);

private:
    struct Export;
    void exportEvents(const std::shared_ptr<Export> &job);
    void exportCalls(const std::shared_ptr<Export> &job);
    void finish(const std::shared_ptr<Export> &job, const QString &problem, bool complete);

    cDeskLink *m_link;
    // The gateway writes an event before it publishes it; one look after a burst is enough.
    QTimer *m_writtenTimer;
};
