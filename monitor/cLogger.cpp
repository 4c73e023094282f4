#include "monitor/cLogger.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QString logFolder = QStringLiteral("Logs");

// A device must not be able to forge or break lines: control characters become "?".
QString printable(QString text)
{
    for (QChar &ch : text) {
        if (ch.category() == QChar::Other_Control)
            ch = QLatin1Char('?');
    }
    return text;
}

} // namespace

cLogger::cLogger(QObject *parent) : QObject(parent)
{
    QDir().mkdir(logFolder);
}

QString cLogger::logFileName(const QDate &date, const QString &ip)
{
    // Dotted IPv4 text goes into the name as it is. Anything else (IPv6, a host name, or a hostile
    // text) is percent-encoded, dots included, so no separator and no ".." can reach the path and
    // the name stays unique per address.
    static const QRegularExpression dottedIpv4(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,3}(\\.[0-9]{1,3}){3}")));
    const QString part = dottedIpv4.match(ip).hasMatch()
                             ? ip
                             : QString::fromLatin1(QUrl::toPercentEncoding(ip, QByteArray(), QByteArrayLiteral(".~")));
    return logFolder + QStringLiteral("/RemoteLog_") + date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') +
           part + QStringLiteral(".txt");
}

QString cLogger::logLine(const QTime &time, const QString &name, const QString &ip, quint16 seqNr,
                         const QString &status, const QString &param)
{
    return QStringLiteral("%1     Device: %2     Ip: %3     SeqNr: %4     Status: %5     Parameter: %6\n")
        .arg(time.toString(QStringLiteral("[HH:mm:ss]")), printable(name), printable(ip),
             QString::number(seqNr).rightJustified(3, QLatin1Char(' ')),
             printable(status).leftJustified(40, QLatin1Char(' ')), printable(param));
}

void cLogger::logMessage(QString name, QString ip, quint16 seqNr, QString status, QString param)
{
    // The date is taken before the time, so a message at midnight may go to the previous day's file.
    QFile file(logFileName(QDate::currentDate(), ip));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        file.write(logLine(QTime::currentTime(), name, ip, seqNr, status, param).toLatin1());
    file.close();
}
