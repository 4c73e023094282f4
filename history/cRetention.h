#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

class QTimer;
class cHistoryStore;

// Keeps the history and, on a number of days of their own, the daily log files: applied when a number
// is set and then once a day. 0 keeps everything; the log files are kept unless told otherwise.
class cRetention final : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultDays = 90;
    static constexpr int maximumDays = 36500;

    explicit cRetention(cHistoryStore *store, const QString &logFolder = QStringLiteral("Logs"),
                        QObject *parent = nullptr);

    int days() const { return m_days; }
    // Sets the number of days of the history and applies it at once.
    void setDays(int days);
    int logDays() const { return m_logDays; }
    // Sets the number of days of the daily log files and applies it at once.
    void setLogDays(int days);
    void apply();

    // Removes the daily log files "RemoteLog_yyyyMMdd_<address>.txt" of `folder` dated before
    // `today` minus `days`; returns how many went. Other files are never touched.
    static int removeOldLogFiles(const QString &folder, const QDate &today, int days);
    // The oldest time an event may have to be kept.
    static QDateTime cutoff(const QDateTime &nowUtc, int days) { return nowUtc.addDays(-days); }

private:
    cHistoryStore *m_store;
    QString m_logFolder;
    QTimer *m_daily;
    int m_days = defaultDays;
    int m_logDays = 0;
};
