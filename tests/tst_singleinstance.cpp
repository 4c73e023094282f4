// Start-up as a real process: the single-instance guard and the state stored on a normal exit.
#include "GuiTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class tst_SingleInstance : public QObject
{
    Q_OBJECT

private:
    // Each test run gets its own temporary folder for the local server name, so it never meets
    // a client the developer is running.
    QTemporaryDir runtimeDir;

    std::unique_ptr<QProcess> start(const QString &workDir)
    {
        return TestSupport::startClient(workDir, runtimeDir.path());
    }

    // The guard is up once the server name answers.
    bool guardAnswers()
    {
        qputenv("TMPDIR", runtimeDir.path().toLocal8Bit());
        QLocalSocket socket;
        socket.connectToServer(QStringLiteral("Veltrona Doorlinx"));
        const bool up = socket.waitForConnected(200);
        qunsetenv("TMPDIR");
        return up;
    }

    void expectQuickQuietExit(const QString &workDir)
    {
        QElapsedTimer clock;
        clock.start();
        auto second = start(workDir);
        QVERIFY(second->waitForFinished(5000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // About half a second for the connection attempt, plus process start-up.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }

private slots:
    void initTestCase() { QVERIFY(QFile::exists(TestSupport::clientBinary())); }

    void secondCopyEndsAndFirstRunsOn()
    {
        QTemporaryDir work;
        auto first = start(work.path());
        QVERIFY(first->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(guardAnswers(), 10000);

        QTemporaryDir otherWork;
        expectQuickQuietExit(otherWork.path());
        // The second copy created nothing: it never got as far as the main window.
        QVERIFY(!QFile::exists(otherWork.filePath(QStringLiteral("Doorlinx.ini"))));
        QCOMPARE(first->state(), QProcess::Running);

        ::kill(pid_t(first->processId()), SIGTERM);
        QVERIFY(first->waitForFinished(10000));
        QCOMPARE(first->exitCode(), 0);
    }

    void normalExitStoresStateAndNextStartRuns()
    {
        QTemporaryDir work;
        {
            QSettings ini(work.filePath(QStringLiteral("Doorlinx.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("MainWindow/xpos"), 123);
            ini.setValue(QStringLiteral("MainWindow/ypos"), 45);
        }
        for (int round = 0; round < 2; ++round) {
            auto copy = start(work.path());
            QVERIFY(copy->waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(guardAnswers(), 10000);
            ::kill(pid_t(copy->processId()), SIGTERM);
            QVERIFY(copy->waitForFinished(10000));
            QCOMPARE(copy->exitCode(), 0);

            QSettings ini(work.filePath(QStringLiteral("Doorlinx.ini")), QSettings::IniFormat);
            QCOMPARE(ini.value(QStringLiteral("MainWindow/xpos")).toInt(), 123);
            QCOMPARE(ini.value(QStringLiteral("MainWindow/ypos")).toInt(), 45);
            QCOMPARE(ini.value(QStringLiteral("DeviceList/device/size")).toInt(), 0);
        }
    }

    void staleNameOfKilledCopyIsCleared()
    {
        QTemporaryDir work;
        auto crashed = start(work.path());
        QVERIFY(crashed->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(guardAnswers(), 10000);
        crashed->kill();
        QVERIFY(crashed->waitForFinished(5000));
        QVERIFY(!guardAnswers());

        auto next = start(work.path());
        QVERIFY(next->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(guardAnswers(), 10000);
        QCOMPARE(next->state(), QProcess::Running);
        QTemporaryDir otherWork;
        expectQuickQuietExit(otherWork.path());

        ::kill(pid_t(next->processId()), SIGTERM);
        QVERIFY(next->waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
