#pragma once

#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTime>

#include <memory>

// Appends status messages to one plain-text file per device and day below Logs/.
class cLogger : public QObject
{
    Q_OBJECT

public:
    explicit cLogger(QObject *parent = nullptr);
    ~cLogger() override;

    // Files stay open between lines; this often they are checked for having been moved or deleted.
    static constexpr int checkIntervalMs = 100;
    // A flooding device must not fill the disk: its day's file stops growing here.
    static constexpr qint64 defaultDailyLimit = qint64(100) * 1024 * 1024;
    void setDailyLimit(qint64 bytes) { dailyLimit = bytes; }

    // "Logs/RemoteLog_yyyyMMdd_<ip>.txt"; an address that is not dotted IPv4 text is percent-encoded.
    static QString logFileName(const QDate &date, const QString &ip);
    // One line of a log file, line end included.
    static QString logLine(const QTime &time, const QString &name, const QString &ip, quint16 seqNr,
                           const QString &status, const QString &param);

public slots:
    void logMessage(QString name, QString ip, quint16 seqNr, QString status, QString param);

private:
    struct OpenLog;
    OpenLog *logFor(const QString &path, const QDate &date);
    void checkOpenLogs();

    QHash<QString, std::shared_ptr<OpenLog>> logs;
    QElapsedTimer sinceCheck;
    qint64 dailyLimit = defaultDailyLimit;
    int utcOffset = 0;
};
