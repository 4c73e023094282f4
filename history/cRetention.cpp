/*
 * Deletes history events and dated log files that have outlived their own number of days. Both
 * setters clamp the number, restart the daily timer and call apply, which the timer then repeats;
 * until a setter runs, nothing is deleted. Events are cut by UTC time, log files by the local
 * date.
 */
#include "history/cRetention.h"

#include "history/cHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

namespace {
constexpr int dayMs = 24 * 60 * 60 * 1000;
} // namespace

cRetention::cRetention(cHistoryStore *store, const QString &logFolder, QObject *parent)
    : QObject(parent), m_store(store), m_logFolder(logFolder), m_daily(new QTimer(this))
{
    m_daily->setInterval(dayMs);
    connect(m_daily, &QTimer::timeout, this, &cRetention::apply);
}

void cRetention::setDays(int days)
{
    m_days = qBound(0, days, maximumDays);
    m_daily->start();
    apply();
}

void cRetention::setLogDays(int days)
{
    // apply covers both limits, so calling this before setDays already trims the history to
    // defaultDays.
    m_logDays = qBound(0, days, maximumDays);
    m_daily->start();
    apply();
}

void cRetention::apply()
{
    if (m_store && m_days > 0)
        m_store->removeOlderThan(cutoff(QDateTime::currentDateTimeUtc(), m_days));
    removeOldLogFiles(m_logFolder, QDate::currentDate(), m_logDays);
}

int cRetention::removeOldLogFiles(const QString &folder, const QDate &today, int days)
{
    if (days <= 0)
        return 0;
    static const QRegularExpression logName(
        QRegularExpression::anchoredPattern(QStringLiteral("RemoteLog_([0-9]{8})_.+\\.txt")));
    // With 7 days on the 10th, files of the 3rd stay and those of the 2nd go.
    const QDate oldestKept = today.addDays(-days);
    int removed = 0;
    const QDir dir(folder);
    // Links are left alone: only the writer's own regular files go.
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("RemoteLog_*.txt")}, QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo &file : files) {
        const QRegularExpressionMatch match = logName.match(file.fileName());
        if (!match.hasMatch())
            continue;
        // Eight digits need not form a date: month 13 gives an invalid one, and the file stays.
        const QDate date = QDate::fromString(match.captured(1), QStringLiteral("yyyyMMdd"));
        if (date.isValid() && date < oldestKept && QFile::remove(file.filePath()))
            ++removed;
    }
    return removed;
}
