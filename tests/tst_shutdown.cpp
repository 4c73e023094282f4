// The client as a real process: a shutdown signal stores exactly what File > Close stores, and a
// SIGKILL at any moment never leaves Doorlinx.ini truncated or half-written.
#include "GuiTestSupport.h"

#include "DoorlinxConfig.h"
#include "app/Doorlinx.h"
#include "base/PasscodeScrambler.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include <csignal>

using namespace TestSupport;

namespace {

QString passcodeOf(const QString &ip)
{
    return scramblePasscode(QStringLiteral("1234"), ip, QString::fromLatin1(DoorlinxConfig::passcodeKey), false);
}

// A device list with the device played by the test first, then `others` devices on 10.x.y.z.
QByteArray deviceList(quint16 devicePort, int others)
{
    QList<IniDevice> devices;
    for (int i = 0; i <= others; ++i) {
        const QString ip = i == 0 ? QStringLiteral("127.0.0.2")
                                  : QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
        devices.append({QStringLiteral("Device %1").arg(i + 1), ip, QString::number(i == 0 ? devicePort : 5060),
                        QStringLiteral("1234"), QStringLiteral("V1.00")});
    }
    return deviceListIni(devices);
}

// Every key and value of an INI file, read through a copy so no cached view of the path is used.
QMap<QString, QString> contents(const QString &path)
{
    QTemporaryDir copyDir;
    const QString copy = copyDir.filePath(QStringLiteral("copy.ini"));
    QFile::copy(path, copy);
    QSettings ini(copy, QSettings::IniFormat);
    QMap<QString, QString> all;
    for (const QString &key : ini.allKeys())
        all.insert(key, ini.value(key).toString());
    return all;
}

// Plays device 1 on 127.0.0.2: its firmware version, its ID and its hardware type reach the client.
class DevicePeer
{
public:
    explicit DevicePeer(quint16 port) : peer(QHostAddress(QStringLiteral("127.0.0.2")), port) {}

    // Sends `frame` until the client answers with a command frame carrying `answer` (bounded).
    bool sendUntilAnswered(const QString &frame, const QByteArray &answer, int timeoutMs = 20000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            peer.send(frame.toLatin1(), QHostAddress(QHostAddress::LocalHost), clientPort);
            const QDeadlineTimer slice(300);
            while (!slice.hasExpired()) {
                // Lets an in-process client run while the peer waits.
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                for (const QByteArray &datagram : peer.drain(0)) {
                    if (datagram.contains(answer))
                        return true;
                }
            }
        }
        return false;
    }

    // Firmware version and ID, then the hardware type; each step is confirmed by the next
    // identification request, so the client has handled everything before it is told to stop.
    bool introduce(const QString &version)
    {
        return sendUntilAnswered(statusFrame(1, QStringLiteral("0A"), version), "a0FFC") &&
               (peer.send(statusFrame(2, QStringLiteral("14"), QStringLiteral("ID-4711")).toLatin1(),
                          QHostAddress(QHostAddress::LocalHost), clientPort),
                sendUntilAnswered(statusFrame(3, QStringLiteral("32"), QStringLiteral("00000000b01")), "a0FFB"));
    }

    Peer peer;
    quint16 clientPort = 0;
};

} // namespace

class tst_Shutdown : public QObject
{
    Q_OBJECT

private:
    // A private folder for the single-instance name, so no running client is met.
    QTemporaryDir runtimeDir;

    std::unique_ptr<QProcess> start(const QString &workDir)
    {
        return TestSupport::startClient(workDir, runtimeDir.path());
    }

    // Positions in other spellings than the program's: only a real store rewrites them.
    static QByteArray startFile(quint16 clientPort, quint16 devicePort)
    {
        return "[Client]\nip=127.0.0.1\nport=" + QByteArray::number(clientPort) +
               "\n[MainWindow]\nXPOS=123\nYPos=45\n[StatusWindow]\nXpos=300\nypos=310\n"
               "[AdvancedControls]\nxPos=400\nyPOS=410\n[HardwareID]\n01=Door station\n" +
               deviceList(devicePort, 2);
    }

private slots:
    void initTestCase() { QVERIFY(QFile::exists(TestSupport::clientBinary())); }

    void signalStoresAsFileClose_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addRow("SIGTERM") << int(SIGTERM);
        QTest::addRow("SIGINT") << int(SIGINT);
        QTest::addRow("SIGHUP") << int(SIGHUP);
    }

    void signalStoresAsFileClose()
    {
        QFETCH(int, signalNumber);
        const quint16 clientPort = freePort();
        DevicePeer device(0);
        device.clientPort = clientPort;
        const QByteArray ini = startFile(clientPort, device.peer.port());

        // The reference: the same run in this process, ended by File > Close.
        QMap<QString, QString> closed;
        {
            WorkDir dir;
            dir.writeIni(ini);
            auto window = std::make_unique<Doorlinx>();
            window->show();
            QVERIFY(device.introduce(QStringLiteral("V2.10")));
            QAction *close = nullptr;
            for (QAction *action : window->findChildren<QAction *>()) {
                if (action->text() == QLatin1String("&Close"))
                    close = action;
            }
            QVERIFY(close);
            close->trigger();
            QVERIFY(!window->isVisible());
            window.reset();
            closed = contents(dir.path() + QStringLiteral("/Doorlinx.ini"));
        }
        device.peer.drain(0);

        QTemporaryDir work;
        QFile file(work.filePath(QStringLiteral("Doorlinx.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
        file.close();
        auto client = start(work.path());
        QVERIFY(client->waitForStarted());
        QVERIFY(device.introduce(QStringLiteral("V2.10")));
        ::kill(pid_t(client->processId()), signalNumber);
        QVERIFY(client->waitForFinished(10000));
        QCOMPARE(client->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client->exitCode(), 0);
        const QMap<QString, QString> stored = contents(work.filePath(QStringLiteral("Doorlinx.ini")));

        QCOMPARE(stored, closed);
        QCOMPARE(stored.value(QStringLiteral("DeviceList/device/size")), QStringLiteral("3"));
        QCOMPARE(stored.value(QStringLiteral("DeviceList/device/1/software")), QStringLiteral("V2.10"));
        QCOMPARE(stored.value(QStringLiteral("DeviceList/device/1/id")), QStringLiteral("ID-4711"));
        QCOMPARE(stored.value(QStringLiteral("DeviceList/device/1/hardware")), QStringLiteral("Door station"));
        QCOMPARE(stored.value(QStringLiteral("DeviceList/device/3/ip")), QStringLiteral("10.0.0.2"));
        QCOMPARE(stored.value(QStringLiteral("MainWindow/xpos")), QStringLiteral("123"));
        QCOMPARE(stored.value(QStringLiteral("MainWindow/ypos")), QStringLiteral("45"));
        QCOMPARE(stored.value(QStringLiteral("StatusWindow/xpos")), QStringLiteral("300"));
        QCOMPARE(stored.value(QStringLiteral("AdvancedControls/ypos")), QStringLiteral("410"));
        QVERIFY(!stored.contains(QStringLiteral("MainWindow/XPOS")));
        QVERIFY(noModalLeft());
    }

    // Each round starts the client on the list stored by the round before, teaches device 1 a new
    // firmware version, asks it to stop and kills it at a random moment of its way out.
    void sigkillNeverLeavesHalfFile()
    {
        constexpr int others = 1999;
        constexpr int rounds = 20;
        const quint16 clientPort = freePort();
        DevicePeer device(0);
        device.clientPort = clientPort;
        QTemporaryDir work;
        const QString path = work.filePath(QStringLiteral("Doorlinx.ini"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(clientPort) + "\n" +
                       deviceList(device.peer.port(), others));
        }

        QString previous = QStringLiteral("V1.00");
        qint64 cleanExitMs = 0;
        int sawOld = 0;
        int sawNew = 0;
        QElapsedTimer total;
        total.start();
        for (int round = 0; round < rounds && total.elapsed() < 150000; ++round) {
            const QString version = QStringLiteral("R%1").arg(round);
            auto client = start(work.path());
            QVERIFY(client->waitForStarted());
            QVERIFY2(device.introduce(version), qPrintable(version));
            device.peer.drain(0);

            QElapsedTimer exit;
            exit.start();
            ::kill(pid_t(client->processId()), SIGTERM);
            if (round == 0) {
                // The first round ends cleanly and measures how long the way out takes.
                QVERIFY(client->waitForFinished(20000));
                QCOMPARE(client->exitCode(), 0);
                cleanExitMs = exit.elapsed();
            } else {
                // The fault itself: a kill at a random moment between the request and the exit.
                QThread::usleep(QRandomGenerator::global()->bounded(quint64(cleanExitMs * 1200 + 1)));
                ::kill(pid_t(client->processId()), SIGKILL);
                QVERIFY(client->waitForFinished(10000));
            }

            const QMap<QString, QString> stored = contents(path);
            QCOMPARE(stored.value(QStringLiteral("DeviceList/device/size")), QString::number(others + 1));
            for (int i = 0; i <= others; ++i) {
                const QString entry = QStringLiteral("DeviceList/device/%1/").arg(i + 1);
                const QString ip = stored.value(entry + QStringLiteral("ip"));
                QCOMPARE(stored.value(entry + QStringLiteral("name")), QStringLiteral("Device %1").arg(i + 1));
                QCOMPARE(stored.value(entry + QStringLiteral("authentication")), passcodeOf(ip));
                QVERIFY2(!ip.isEmpty(), qPrintable(entry));
            }
            const QString software = stored.value(QStringLiteral("DeviceList/device/1/software"));
            QVERIFY2(software == previous || software == version,
                     qPrintable(QStringLiteral("round %1 found %2").arg(round).arg(software)));
            QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                     QFileDevice::Permissions());
            (software == version ? sawNew : sawOld)++;
            previous = software;
        }
        qInfo("clean exit %lld ms; rounds that found the old list %d, the new list %d", cleanExitMs, sawOld, sawNew);
        QVERIFY(sawNew > 0);
    }
};

QTEST_MAIN(tst_Shutdown)
#include "tst_shutdown.moc"
