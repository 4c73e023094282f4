// The log file's line end is the platform's: CR LF on Windows, LF elsewhere. Other programs read
// these files with the platform's tools.
#include "TestSupport.h"

#include "monitor/cLogger.h"

#include <QDate>
#include <QFile>
#include <QTest>

class tst_LogFile : public QObject
{
    Q_OBJECT

private slots:
    void init() { workDir = std::make_unique<TestSupport::WorkDir>(); }
    void cleanup() { workDir.reset(); }

    void linesEndAsThePlatformsDo()
    {
        {
            cLogger logger;
            logger.logMessage(QStringLiteral("Front Door"), QStringLiteral("10.0.0.7"), 1, QStringLiteral("Ringing"),
                              QStringLiteral("Courier"));
            logger.logMessage(QStringLiteral("Front Door"), QStringLiteral("10.0.0.7"), 2, QStringLiteral("Connected"),
                              QString());
            logger.flush();
        }
        QFile file(cLogger::logFileName(QDate::currentDate(), QStringLiteral("10.0.0.7")));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray bytes = file.readAll();
#ifdef Q_OS_WIN
        const QByteArray end("\r\n");
#else
        const QByteArray end("\n");
#endif
        const QList<QByteArray> lines = bytes.split('\n');
        QCOMPARE(lines.size(), 3); // two lines and what follows the last line end
        QVERIFY(lines.last().isEmpty());
        QVERIFY2(bytes.endsWith(end) && bytes.count(end) == 2, bytes.constData());
        QCOMPARE(bytes.count('\r'), end.count('\r') * 2);
        QVERIFY(lines.at(0).contains("Status: Ringing"));
    }

private:
    std::unique_ptr<TestSupport::WorkDir> workDir;
};

QTEST_GUILESS_MAIN(tst_LogFile)
#include "tst_logfile.moc"
