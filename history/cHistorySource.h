#pragma once

#include "history/cCallHistory.h"
#include "history/cHistoryStore.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

// Where the History window reads its pages: this process's History.db, or on a desk the gateway's,
// over the broker. Every read answers through its callback: at once from a local file, later from
// the gateway. An answer with a problem holds no rows; the window shows the problem instead.
class cHistorySource : public QObject
{
    Q_OBJECT

public:
    struct EventPage
    {
        QString problem;
        QList<cStoredEvent> rows;
        qint64 lastId = 0; // the highest row id when the page was read
    };
    struct CallPage
    {
        QString problem;
        cCallHistory::Page page;
        qint64 lastId = 0;
    };
    struct Exported
    {
        QString problem;
        int rows = 0;
        bool complete = true; // false: stopped at the export limit, older rows left out
    };
    using EventsDone = std::function<void(const EventPage &)>;
    using CallsDone = std::function<void(const CallPage &)>;
    using ExportDone = std::function<void(const Exported &)>;

    using QObject::QObject;

    // Empty while pages can be read, else why not, as the operator reads it.
    virtual QString unavailable() const = 0;
    // Up to `limit` events (calls) of `filter`, newest first, older than `after` when given.
    virtual void events(const cHistoryFilter &filter, const std::optional<cStoredEvent> &after, int limit,
                        const EventsDone &done) = 0;
    virtual void calls(const cCallFilter &filter, const std::optional<cStoredEvent> &after, int limit,
                       const CallsDone &done) = 0;
    // The CSV of every event (call) of `filter`, newest first, to `out`, which stays open until
    // `done` has run.
    virtual void writeEvents(const cHistoryFilter &filter, QIODevice *out, const ExportDone &done) = 0;
    virtual void writeCalls(const cCallFilter &filter, QIODevice *out, const ExportDone &done) = 0;
    // The local file, followed row by row as it is written; null for the gateway's.
    virtual cHistoryStore *store() const { return nullptr; }

signals:
    // New events may be there.
    void written();
    // unavailable() may say something else now.
    void availabilityChanged();
};
