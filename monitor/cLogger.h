#pragma once

#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTime>

class QTimer;

#include <memory>

// Appends status messages to one plain-text file per device and day below Logs/. Lines are collected
// and written once per turn of the event loop, one write per file, so a flood from a logged device
// costs the receive path no disk access per line. Only the user's own folder and files are written:
// a link, another user's folder or file, or a file others may write is refused and said once.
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
    // Lines of one file waiting beyond this many bytes are written at once, so memory stays bounded.
    static constexpr qsizetype pendingLimit = qsizetype(1024) * 1024;

    // "Logs/RemoteLog_yyyyMMdd_<ip>.txt"; an address that is not dotted IPv4 text is percent-encoded.
    static QString logFileName(const QDate &date, const QString &ip);
    // One line of a log file, line end included.
    static QString logLine(const QTime &time, const QString &name, const QString &ip, quint16 seqNr,
                           const QString &status, const QString &param);

public slots:
    void logMessage(QString name, QString ip, quint16 seqNr, QString status, QString param);
    // Writes every waiting line now (also done at the next turn of the event loop and at exit).
    void flush();

signals:
    // Once per file or folder that is refused (a link, not the user's own, writable by others).
    void problem(const QString &message);

private:
    struct OpenLog;
    OpenLog *logFor(const QString &path, const QDate &date);
    void checkOpenLogs();
    bool writePending(OpenLog *log);
    void report(const QString &message);

    QHash<QString, std::shared_ptr<OpenLog>> logs;
    // Refused since the last check: not tried again for every line of a flood.
    QSet<QString> refused;
    QSet<QString> reported;
    QTimer *flushTimer = nullptr;
    QElapsedTimer sinceCheck;
    qint64 dailyLimit = defaultDailyLimit;
    int utcOffset = 0;
};
