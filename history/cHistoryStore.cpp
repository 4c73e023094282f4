#include "history/cHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

namespace {

constexpr int retryIntervalMs = 5000;

// SQLite's primary result codes for a file that is not, or no longer, a sound database.
constexpr int sqliteCorrupt = 11;
constexpr int sqliteNotADb = 26;

bool isCorruption(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == sqliteCorrupt || code == sqliteNotADb);
}

QString describe(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// A null QString would be bound as SQL NULL, which the schema refuses.
QString notNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

int connectionCount = 0;

const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

cHistoryStore::cHistoryStore(const QString &path, QObject *parent)
    : QObject(parent), m_path(path), m_connection(QStringLiteral("doorlinx-history-%1").arg(++connectionCount)),
      m_flushTimer(new QTimer(this))
{
    m_flushTimer->setSingleShot(true);
    connect(m_flushTimer, &QTimer::timeout, this, &cHistoryStore::flush);
}

cHistoryStore::~cHistoryStore()
{
    flush();
    close();
}

void cHistoryStore::report(const QString &message)
{
    if (m_reported)
        return;
    m_reported = true;
    emit problem(message);
}

bool cHistoryStore::open()
{
    if (m_open)
        return true;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        report(QStringLiteral("History is not kept: the SQLite driver of Qt is not installed"));
        return false;
    }
    m_open = openFile() && prepareSchema();
    return m_open;
}

bool cHistoryStore::openFile()
{
    // Made owner-only before SQLite writes into it; its -wal and -shm files take the same mode.
    const QFileInfo info(m_path);
    if (!info.exists()) {
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly, ownerOnly)) {
            report(QStringLiteral("History is not kept: %1 cannot be created (%2)").arg(m_path, file.errorString()));
            return false;
        }
        file.close();
    } else if (info.isFile() && !info.isSymLink()) {
        QFile::setPermissions(m_path, ownerOnly);
    }

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    if (!db.open()) {
        report(QStringLiteral("History is not kept: %1 cannot be opened (%2)").arg(m_path, describe(db.lastError())));
        db = QSqlDatabase();
        close();
        return false;
    }
    return true;
}

bool cHistoryStore::prepareSchema()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        QSqlQuery query(db);
        QSqlError error;
        const auto run = [&](const QString &sql) {
            if (query.exec(sql))
                return true;
            error = query.lastError();
            return false;
        };
        int version = -1;
        bool ok = run(QStringLiteral("PRAGMA journal_mode=WAL")) && query.next() &&
                  query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
        if (!ok && !error.isValid())
            error = QSqlError(QString(), QStringLiteral("the WAL journal is not available"));
        // With WAL, NORMAL keeps every committed transaction through a crash of the process.
        ok = ok && run(QStringLiteral("PRAGMA synchronous=NORMAL")) && run(QStringLiteral("PRAGMA user_version")) &&
             query.next();
        if (ok)
            version = query.value(0).toInt();
        ok = ok &&
             run(QStringLiteral("CREATE TABLE IF NOT EXISTS events(id INTEGER PRIMARY KEY, time TEXT NOT NULL, "
                                "device_name TEXT NOT NULL, device_ip TEXT NOT NULL, kind TEXT NOT NULL, "
                                "detail TEXT NOT NULL)")) &&
             run(QStringLiteral("CREATE INDEX IF NOT EXISTS events_time ON events(time)")) &&
             run(QStringLiteral("CREATE INDEX IF NOT EXISTS events_device_ip ON events(device_ip)"));
        // A file of a later version is used as it is: its migrations only add.
        if (ok && version < schemaVersion)
            ok = run(QStringLiteral("PRAGMA user_version=%1").arg(schemaVersion));
        // Reading a row proves the table's pages, not only the file header.
        ok = ok && run(QStringLiteral("SELECT id, time, device_name, device_ip, kind, detail FROM events "
                                      "ORDER BY id DESC LIMIT 1"));
        if (ok)
            return true;
        query = QSqlQuery();
        db = QSqlDatabase();
        if (attempt > 0 || !isCorruption(error) || !setAside()) {
            report(QStringLiteral("History is not kept: %1 cannot be used (%2)").arg(m_path, describe(error)));
            close();
            return false;
        }
        if (!openFile())
            return false;
        report(QStringLiteral("History.db was damaged: it is kept as %1 and a new history begins").arg(m_setAside));
    }
    return false;
}

bool cHistoryStore::setAside()
{
    close();
    // Never overwritten: the damaged file and its journal keep a name of their own for inspection.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 1; QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral("-wal")); ++n)
        target = m_path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(m_path, target))
        return false;
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString companion = m_path + QLatin1String(suffix);
        if (QFileInfo::exists(companion))
            QFile::rename(companion, target + QLatin1String(suffix));
    }
    m_setAside = target;
    return true;
}

void cHistoryStore::close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

void cHistoryStore::append(const cEvent &event)
{
    if (!m_open)
        return;
    if (m_queue.size() >= queueLimit)
        m_queue.removeFirst();
    m_queue.append(event);
    // Not restarted per event: the first of a burst sets when the burst is written.
    if (!m_flushTimer->isActive())
        m_flushTimer->start(flushIntervalMs);
}

bool cHistoryStore::flush()
{
    if (!m_open || m_queue.isEmpty())
        return true;
    const int count = int(m_queue.size());
    if (writeQueue()) {
        m_queue.clear();
        emit written(count);
        return true;
    }
    if (m_open && !m_flushTimer->isActive())
        m_flushTimer->start(retryIntervalMs);
    return false;
}

bool cHistoryStore::writeQueue()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlError error;
    if (db.transaction()) {
        QSqlQuery insert(db);
        bool ok = insert.prepare(
            QStringLiteral("INSERT INTO events(time, device_name, device_ip, kind, detail) VALUES(?, ?, ?, ?, ?)"));
        for (qsizetype i = 0; ok && i < m_queue.size(); ++i) {
            const cEvent &event = m_queue.at(i);
            insert.bindValue(0, event.isoTime());
            insert.bindValue(1, notNull(event.deviceName));
            insert.bindValue(2, notNull(event.deviceIp));
            insert.bindValue(3, QString(event.kindText()));
            insert.bindValue(4, notNull(event.detail));
            ok = insert.exec();
        }
        if (!ok)
            error = insert.lastError();
        insert = QSqlQuery();
        if (ok && db.commit())
            return true;
        if (!error.isValid())
            error = db.lastError();
        db.rollback();
    } else {
        error = db.lastError();
    }

    if (isCorruption(error)) {
        db = QSqlDatabase();
        // Damaged while in use: set it aside and start afresh with what is queued.
        if (setAside() && openFile() && prepareSchema())
            return writeQueue();
        m_open = false;
        m_queue.clear();
        return false;
    }
    report(QStringLiteral("History is not written: %1 (%2)").arg(m_path, describe(error)));
    return false;
}

int cHistoryStore::removeOlderThan(const QDateTime &cutoff)
{
    if (!m_open)
        return -1;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("DELETE FROM events WHERE time < ?"));
    query.bindValue(0, cutoff.toUTC().toString(Qt::ISODateWithMs));
    if (!query.exec())
        return -1;
    return query.numRowsAffected();
}

bool cHistoryStore::select(const cHistoryFilter &filter, const QString &extraCondition, const QVariantList &extraValues,
                           int limit, const std::function<void(const cStoredEvent &)> &visit)
{
    if (!m_open)
        return false;
    flush();
    QStringList conditions;
    QVariantList values;
    if (!filter.deviceIp.isEmpty()) {
        conditions << QStringLiteral("device_ip = ?");
        values << filter.deviceIp;
    }
    {
        // A kind added by a later version means nothing to this one: left out rather than misnamed.
        QList<cEventKind> kinds = filter.kinds;
        if (kinds.isEmpty()) {
            for (int i = 0; i < eventKindCount; ++i)
                kinds << cEventKind(i);
        }
        QStringList known;
        for (const cEventKind kind : std::as_const(kinds)) {
            known << QStringLiteral("?");
            values << QString(eventKindText(kind));
        }
        conditions << QStringLiteral("kind IN (") + known.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    if (filter.from.isValid()) {
        conditions << QStringLiteral("time >= ?");
        values << filter.from.toUTC().toString(Qt::ISODateWithMs);
    }
    if (filter.to.isValid()) {
        conditions << QStringLiteral("time < ?");
        values << filter.to.toUTC().toString(Qt::ISODateWithMs);
    }
    if (!extraCondition.isEmpty()) {
        conditions << extraCondition;
        values << extraValues;
    }
    QString sql = QStringLiteral("SELECT id, time, device_name, device_ip, kind, detail FROM events");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY time DESC, id DESC");
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);

    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return false;
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec())
        return false;
    while (query.next()) {
        cStoredEvent stored;
        stored.id = query.value(0).toLongLong();
        stored.event.time = QDateTime::fromString(query.value(1).toString(), Qt::ISODateWithMs).toUTC();
        stored.event.deviceName = query.value(2).toString();
        stored.event.deviceIp = query.value(3).toString();
        stored.event.kind = eventKindFromText(query.value(4).toString()).value_or(cEventKind::Ring);
        stored.event.detail = query.value(5).toString();
        visit(stored);
    }
    return true;
}

QList<cStoredEvent> cHistoryStore::page(const cHistoryFilter &filter, const std::optional<cStoredEvent> &after,
                                        int limit)
{
    QList<cStoredEvent> rows;
    const auto collect = [&rows](const cStoredEvent &stored) { rows.append(stored); };
    if (after) {
        // Keyset paging: the next page starts below the last row shown, however deep.
        select(filter, QStringLiteral("(time < ? OR (time = ? AND id < ?))"),
               {after->event.isoTime(), after->event.isoTime(), after->id}, limit, collect);
    } else {
        select(filter, QString(), {}, limit, collect);
    }
    return rows;
}

QList<cStoredEvent> cHistoryStore::newerThan(const cHistoryFilter &filter, qint64 id)
{
    QList<cStoredEvent> rows;
    select(filter, QStringLiteral("id > ?"), {id}, 0, [&rows](const cStoredEvent &stored) { rows.append(stored); });
    return rows;
}

bool cHistoryStore::forEach(const cHistoryFilter &filter, const std::function<void(const cStoredEvent &)> &visit)
{
    return select(filter, QString(), {}, 0, visit);
}

qint64 cHistoryStore::lastId()
{
    if (!m_open)
        return 0;
    flush();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("SELECT max(id) FROM events")) || !query.next())
        return 0;
    return query.value(0).toLongLong();
}
