#pragma once

#include "events/cEvent.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class QThread;
class QTimer;

// Which events a reader wants; empty or invalid parts do not filter.
struct cHistoryFilter
{
    QString deviceIp;
    QList<cEventKind> kinds; // any of these; empty: every kind
    QDateTime from;          // inclusive
    QDateTime to;            // exclusive
};

// An event as stored, with its row id.
struct cStoredEvent
{
    qint64 id = 0;
    cEvent event;
};

// The device events kept in SQLite (History.db beside Doorlinx.ini). Events are queued as they come
// and written in one transaction on a short timer and at exit, so the datagram path never waits
// for the disk. A file that cannot be used leaves the client working without history: a symbolic
// link, anything but a regular file, or a file of another user is never opened. A file the user made
// read-only is shown and never written. Each start checks the whole file for damage in a thread of
// its own; until that is done events wait in memory, so a damaged file set aside loses none.
class cHistoryStore final : public QObject
{
    Q_OBJECT

public:
    static constexpr char defaultFileName[] = "History.db";
    // PRAGMA user_version of the schema this build writes; later migrations count up from here.
    static constexpr int schemaVersion = 1;
    // The longest an event waits in memory; a client killed loses at most this much.
    static constexpr int flushIntervalMs = 250;
    // Beyond this many unwritten events (a disk that stays full) the oldest are dropped.
    static constexpr int queueLimit = 100000;

    explicit cHistoryStore(const QString &path = QString::fromLatin1(defaultFileName), QObject *parent = nullptr);
    ~cHistoryStore() override;

    // Opens or creates the file; a corrupt one is set aside first. False (and problem() said once)
    // when there is no usable file: append() then does nothing.
    bool open();
    // Until open() runs, append() keeps the events for the file instead of dropping them: they go in
    // with it, or are dropped when it cannot be used.
    void expectOpen() { m_expected = true; }
    bool isOpen() const { return m_open; }
    // Open for reading only: the file has no write permission for its owner.
    bool isReadOnly() const { return m_readOnly; }
    // The check of the whole file after open is still running.
    bool isChecking() const { return m_check != nullptr; }
    QString path() const { return m_path; }
    // The name of the QSqlDatabase connection, for readers in this thread (the History window).
    QString connectionName() const { return m_connection; }
    // Where a corrupt file was set aside, if it was.
    QString setAsidePath() const { return m_setAside; }
    qsizetype queued() const { return m_queue.size(); }

    void append(const cEvent &event);
    // Writes the queue in one transaction; false when it could not (the events stay queued).
    bool flush();
    // Deletes the events older than `cutoff`; returns how many went, -1 on failure.
    int removeOlderThan(const QDateTime &cutoff);

    // Readers see what is queued too: each of these writes the queue first.
    // Up to `limit` events matching `filter`, newest first, all older than `after` when given.
    QList<cStoredEvent> page(const cHistoryFilter &filter, const std::optional<cStoredEvent> &after, int limit);
    // The highest row id so far (0 for none).
    qint64 lastId();
    // The events matching `filter` with an id above `id`, newest first.
    QList<cStoredEvent> newerThan(const cHistoryFilter &filter, qint64 id);
    // Calls `visit` for every event matching `filter`, newest first, without holding them all;
    // false when the database could not be read.
    bool forEach(const cHistoryFilter &filter, const std::function<void(const cStoredEvent &)> &visit);

signals:
    // Said once per store: the file could not be opened or written. The client goes on without it.
    void problem(const QString &message);
    // After each transaction that wrote events.
    void written(int count);
    // The check after open is done; `sound` is false when the file was damaged (and set aside).
    void checked(bool sound);

private:
    bool openFile();
    bool mayOpen();
    void startCheck();
    void checkDone();
    bool recover();
    bool prepareSchema();
    bool setAside();
    void close();
    void report(const QString &message);
    bool writeQueue();
    bool select(const cHistoryFilter &filter, const QString &extraCondition, const QVariantList &extraValues, int limit,
                const std::function<void(const cStoredEvent &)> &visit);

    QString m_path;
    QString m_connection;
    QString m_setAside;
    QStringList m_madeCompanions; // -wal and -shm SQLite made beside a read-only file
    QList<cEvent> m_queue;
    QTimer *m_flushTimer = nullptr;
    QThread *m_check = nullptr;
    bool m_open = false;
    bool m_expected = false; // see expectOpen()
    bool m_readOnly = false;
    bool m_checkSound = true; // written by the check's thread, read after it ended
    bool m_reported = false;
};
