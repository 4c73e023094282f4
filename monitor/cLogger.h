#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QTime>

// Appends status messages to one plain-text file per device and day below Logs/.
class cLogger : public QObject
{
    Q_OBJECT

public:
    explicit cLogger(QObject *parent = nullptr);

    // "Logs/RemoteLog_yyyyMMdd_<ip>.txt"; an address that is not dotted IPv4 text is percent-encoded.
    static QString logFileName(const QDate &date, const QString &ip);
    // One line of a log file, line end included.
    static QString logLine(const QTime &time, const QString &name, const QString &ip, quint16 seqNr,
                           const QString &status, const QString &param);

public slots:
    void logMessage(QString name, QString ip, quint16 seqNr, QString status, QString param);
};
