#include "history/cHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// What a name is, without following a link.
struct FileFacts
{
    bool exists = false;
    bool link = false;
    bool regular = false;
    bool own = false;
    bool ownerWritable = false;
    bool othersWrite = false; // group or others may write it
};

// Every file SQLite reads beside a database: a journal it would play back into the history, or an
// index and a log it would trust.
constexpr const char *sideFiles[] = {"-journal", "-wal", "-shm"};

FileFacts factsOf(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {true,
            S_ISLNK(info.st_mode),
            S_ISREG(info.st_mode),
            info.st_uid == ::geteuid(),
            (info.st_mode & S_IWUSR) != 0,
            (info.st_mode & (S_IWGRP | S_IWOTH)) != 0};
#else
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};
    return {true,
            info.isSymLink(),
            info.isFile() && !info.isSymLink(),
            true,
            bool(info.permissions() & QFileDevice::WriteOwner),
            false};
#endif
}

// SQLite opens the file only when it is no symbolic link (nofollow), and never writes it in mode ro.
QString sqliteUri(const QString &path, bool readOnly)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QString uri = QStringLiteral("file://") +
                  (absolute.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                  QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/")) + QStringLiteral("?nofollow=1");
    if (readOnly)
        uri += QStringLiteral("&mode=ro");
    return uri;
}

QString connectOptions(bool readOnly)
{
    return readOnly ? QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY") : QStringLiteral("QSQLITE_OPEN_URI");
}

} // namespace

cHistoryStore::cHistoryStore(const QString &path, QObject *parent)
    : QObject(parent), m_path(path), m_connection(QStringLiteral("doorlinx-history-%1").arg(++connectionCount)),
      m_flushTimer(new QTimer(this))
{
    m_flushTimer->setSingleShot(true);
    // The timer's write waits for the check without blocking: checkDone() starts it again.
    connect(m_flushTimer, &QTimer::timeout, this, [this] {
        if (!m_check)
            flush();
    });
}

cHistoryStore::~cHistoryStore()
{
    if (m_check) {
        // Nobody is left to tell at exit; a damaged file is still set aside before the last write.
        blockSignals(true);
        checkDone();
    }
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
    // Events kept for the file until now go in with it (once its check let them in, see checkDone)
    // or not at all.
    m_expected = false;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        m_queue.clear();
        report(QStringLiteral("History is not kept: the SQLite driver of Qt is not installed"));
        return false;
    }
    m_open = openFile() && prepareSchema();
    if (!m_open || m_readOnly)
        m_queue.clear();
    if (m_open && m_readOnly)
        report(QStringLiteral("History.db is read-only: the history is shown, new events are not kept"));
    else if (m_open)
        startCheck();
    return m_open;
}

bool cHistoryStore::mayOpen()
{
    const FileFacts file = factsOf(m_path);
    QString reason;
    if (file.link)
        reason = QStringLiteral("it is a symbolic link");
    else if (file.exists && !file.regular)
        reason = QStringLiteral("it is not a regular file");
    else if (file.exists && !file.own)
        reason = QStringLiteral("it belongs to another user");
    for (const char *suffix : sideFiles) {
        const FileFacts companion = factsOf(m_path + QLatin1String(suffix));
        if (reason.isEmpty() && companion.exists &&
            (companion.link || !companion.regular || !companion.own || companion.othersWrite))
            reason = QFileInfo(m_path).fileName() + QLatin1String(suffix) +
                     QStringLiteral(" is not a file of this user alone");
    }
    if (!reason.isEmpty()) {
        report(QStringLiteral("History is not kept: %1 cannot be opened (%2)").arg(m_path, reason));
        return false;
    }
    m_readOnly = file.exists && !file.ownerWritable;
    // SQLite reads a WAL file through its -wal and -shm, and makes them when they are missing; those
    // it makes for a read-only file are removed again when it is closed.
    m_madeCompanions.clear();
    if (m_readOnly) {
        for (const char *suffix : {"-wal", "-shm"}) {
            if (!factsOf(m_path + QLatin1String(suffix)).exists)
                m_madeCompanions << m_path + QLatin1String(suffix);
        }
    }
    return true;
}

void cHistoryStore::startCheck()
{
    // Reading the whole file takes about half a second per million events: done beside the window.
    const QString uri = sqliteUri(m_path, true);
    const QString name = m_connection + QStringLiteral("-check");
    m_checkSound = true;
    m_check = QThread::create([this, uri, name] {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(uri);
            db.setConnectOptions(connectOptions(true));
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(QStringLiteral("PRAGMA quick_check")) && query.next())
                    m_checkSound = query.value(0).toString() == QLatin1String("ok");
                else
                    m_checkSound = !isCorruption(query.lastError());
            } else {
                m_checkSound = !isCorruption(db.lastError());
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        QMetaObject::invokeMethod(
            this, [this] { checkDone(); }, Qt::QueuedConnection);
    });
    m_check->start();
}

void cHistoryStore::checkDone()
{
    if (!m_check)
        return;
    m_check->wait();
    delete m_check;
    m_check = nullptr;
    const bool sound = m_checkSound;
    if (!sound && m_open)
        recover();
    emit checked(sound);
    // What came meanwhile goes into the file that is kept now.
    if (!m_queue.isEmpty() && !m_flushTimer->isActive())
        m_flushTimer->start(0);
}

bool cHistoryStore::recover()
{
    if (setAside() && openFile() && prepareSchema()) {
        // Said every time: the operator must know the history starts again.
        emit problem(
            QStringLiteral("History.db was damaged: it is kept as %1 and a new history begins").arg(m_setAside));
        return true;
    }
    report(QStringLiteral("History is not kept: %1 was damaged and cannot be set aside").arg(m_path));
    close();
    m_open = false;
    m_queue.clear();
    return false;
}

bool cHistoryStore::openFile()
{
    if (!mayOpen())
        return false;
    // Made owner-only before SQLite writes into it; its -wal and -shm files take the same mode.
    if (!factsOf(m_path).exists) {
        QFile file(m_path);
        // NewOnly: a name that appeared meanwhile (a link too) is not written through.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)) {
            report(QStringLiteral("History is not kept: %1 cannot be created (%2)").arg(m_path, file.errorString()));
            return false;
        }
        file.close();
    } else if (!m_readOnly) {
        QFile::setPermissions(m_path, ownerOnly);
    }

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(sqliteUri(m_path, m_readOnly));
    db.setConnectOptions(connectOptions(m_readOnly));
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
        if (m_readOnly) {
            // Nothing is changed: the file is read as it is.
            if (run(QStringLiteral("SELECT id, time, device_name, device_ip, kind, detail FROM events "
                                   "ORDER BY id DESC LIMIT 1")))
                return true;
            report(QStringLiteral("History is not kept: %1 cannot be used (%2)").arg(m_path, describe(error)));
            query = QSqlQuery();
            db = QSqlDatabase();
            close();
            return false;
        }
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
    for (const char *suffix : sideFiles) {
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
    for (const QString &companion : std::as_const(m_madeCompanions)) {
        const FileFacts made = factsOf(companion);
        // Only an empty journal holds nothing; an index without a journal is never needed.
        if (made.regular && made.own && (companion.endsWith(QLatin1String("-shm")) || QFileInfo(companion).size() == 0))
            QFile::remove(companion);
    }
    m_madeCompanions.clear();
}

void cHistoryStore::append(const cEvent &event)
{
    if ((!m_open && !m_expected) || m_readOnly)
        return;
    if (m_queue.size() >= queueLimit)
        m_queue.removeFirst();
    m_queue.append(event);
    // Not restarted per event: the first of a burst sets when the burst is written.
    if (m_open && !m_flushTimer->isActive())
        m_flushTimer->start(flushIntervalMs);
}

bool cHistoryStore::flush()
{
    if (!m_open || m_queue.isEmpty())
        return true;
    // Events go into a file only once it was found sound: a damaged file set aside takes none along.
    // Who asks for the events now (a reader, the exit) waits for the check to end.
    checkDone();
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
        return recover() && writeQueue();
    }
    report(QStringLiteral("History is not written: %1 (%2)").arg(m_path, describe(error)));
    return false;
}

int cHistoryStore::removeOlderThan(const QDateTime &cutoff)
{
    if (!m_open)
        return -1;
    if (m_readOnly)
        return 0;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("DELETE FROM events WHERE time < ?"));
    query.bindValue(0, cutoff.toUTC().toString(Qt::ISODateWithMs));
    if (!query.exec()) {
        if (isCorruption(query.lastError())) {
            query = QSqlQuery();
            recover();
        }
        return -1;
    }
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
    const auto damaged = [this, &query] {
        if (!isCorruption(query.lastError()))
            return false;
        query = QSqlQuery();
        if (!m_readOnly)
            recover();
        return true;
    };
    if (!query.exec()) {
        damaged();
        return false;
    }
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
    return !damaged();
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
