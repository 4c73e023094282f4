// The client as a real process: a shutdown signal stores exactly what File > Close stores, and a
// SIGKILL at any moment never leaves Doorlinx.ini truncated or half-written.
#include "GuiTestSupport.h"

#include "DoorlinxConfig.h"
#include "app/Doorlinx.h"
#include "base/PasscodeScrambler.h"
#include "base/cShutdownSignals.h"
#include "base/cSingleInstance.h"
#include "protocol/SIP_Device.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <atomic>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// Status frames from `devices` loopback addresses (127.0.1.1, ...) at `perSecond`, round robin, from a
// thread of its own, until stopped.
class Flood
{
public:
    Flood(int devices, quint16 clientPort, int perSecond) : perSecond(perSecond)
    {
        for (int i = 0; i < devices; ++i) {
            sockaddr_in local = {};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(0x7F000101u + quint32(i));
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
                if (fd >= 0)
                    ::close(fd);
                continue;
            }
            sockets.push_back(fd);
        }
        target.sin_family = AF_INET;
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        target.sin_port = htons(clientPort);
        // Registered and unregistered in turn: every frame makes a status message.
        for (int seq = 0; seq < 256; ++seq)
            frames.push_back(statusFrame(quint8(seq), QStringLiteral("4C"), QString::number(seq % 2)).toLatin1());
    }
    ~Flood()
    {
        stop();
        for (int fd : sockets)
            ::close(fd);
    }
    static QString ip(int i) { return QStringLiteral("127.0.1.%1").arg(i + 1); }
    int devices() const { return int(sockets.size()); }
    long long sent() const { return count.load(); }

    void start()
    {
        thread = std::thread([this] { run(); });
    }
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

private:
    void run()
    {
        // One slice a millisecond; at most 60 s, whatever happens to the test.
        const int perSlice = std::max(1, perSecond / 1000);
        std::vector<int> seq(sockets.size(), 0);
        timespec next = {};
        ::clock_gettime(CLOCK_MONOTONIC, &next);
        for (int slice = 0; running && slice < 60000; ++slice) {
            for (int n = 0; n < perSlice; ++n) {
                const size_t d = size_t(count.load() % (long long)sockets.size());
                const QByteArray &frame = frames[size_t(seq[d]++ % 256)];
                ::sendto(sockets[d], frame.constData(), size_t(frame.size()), 0,
                         reinterpret_cast<const sockaddr *>(&target), sizeof target);
                ++count;
            }
            next.tv_nsec += 1000000;
            if (next.tv_nsec >= 1000000000) {
                next.tv_nsec -= 1000000000;
                ++next.tv_sec;
            }
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }

    int perSecond;
    std::vector<int> sockets;
    std::vector<QByteArray> frames;
    sockaddr_in target = {};
    std::atomic<long long> count{0};
    std::atomic<bool> running{true};
    std::thread thread;
};

// The client on its own port, a main-window position in other spellings, and every flooding device.
QByteArray floodIni(const Flood &flood, quint16 clientPort)
{
    QList<IniDevice> devices;
    for (int i = 0; i < flood.devices(); ++i)
        devices.append({QStringLiteral("Busy %1").arg(i + 1), Flood::ip(i), QStringLiteral("5060"),
                        QStringLiteral("1234"), QStringLiteral("V1.00")});
    return "[Client]\nip=127.0.0.1\nport=" + QByteArray::number(clientPort) + "\n[MainWindow]\nXPOS=123\nYPos=45\n" +
           deviceListIni(devices);
}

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

    bool guardAnswers()
    {
        const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
        QLocalSocket socket;
        socket.connectToServer(cSingleInstance::serverName(QStringLiteral("Veltrona Doorlinx")));
        const bool up = socket.waitForConnected(200);
        qputenv("XDG_RUNTIME_DIR", previous);
        return up;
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

    // The client busy with 100k frames a second, its status window shown and every device logged:
    // a SIGTERM, handled as the program's entry point handles it, still ends it within 2 s, and
    // what it stores on the way out is in the file.
    void signalUnderLoadEndsWithinTwoSeconds()
    {
        const quint16 clientPort = freePort();
        Flood flood(20, clientPort, 100000);
        QVERIFY(flood.devices() == 20);
        WorkDir dir;
        dir.writeIni(floodIni(flood, clientPort));

        cShutdownSignals shutdown;
        auto window = std::make_unique<Doorlinx>();
        QObject::connect(&shutdown, &cShutdownSignals::shutdownRequested, window.get(), &QWidget::close);
        window->show();
        QVERIFY(QMetaObject::invokeMethod(window.get(), "showStatusWindow"));
        QWidget *statusWindow = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top != window.get() && top->isVisible() && top->findChild<QTableView *>())
                statusWindow = top;
        }
        QVERIFY(statusWindow);
        QObject context;
        QObject::connect(window.get(), &Doorlinx::deviceListUpdated, &context, [](QList<SIP_Device *> list) {
            for (SIP_Device *device : list)
                device->setLogEnabled(true);
        });
        QVERIFY(QMetaObject::invokeMethod(window.get(), "updateDeviceList"));
        QAbstractItemModel *rows = statusWindow->findChild<QTableView *>()->model();

        flood.start();
        QTRY_VERIFY_WITH_TIMEOUT(rows->rowCount() >= 20 * 50, 10000);
        QTest::qWait(1000);
        const long long sentBefore = flood.sent();

        // What ends the program's event loop: the main window closing, the last one to be visible.
        QElapsedTimer clock;
        clock.start();
        ::kill(::getpid(), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
        QVERIFY(!statusWindow->isVisible());
        window.reset();
        const qint64 ended = clock.elapsed();
        const long long sentDuring = flood.sent() - sentBefore;
        flood.stop();
        qInfo("ended %lld ms after SIGTERM; %lld frames sent under load", ended, sentDuring);

        QVERIFY2(ended < 2000, qPrintable(QString::number(ended)));
        const QMap<QString, QString> stored = contents(dir.path() + QStringLiteral("/Doorlinx.ini"));
        QCOMPARE(stored.value(QStringLiteral("MainWindow/xpos")), QStringLiteral("123"));
        QVERIFY(!stored.contains(QStringLiteral("MainWindow/XPOS")));
        QCOMPARE(stored.value(QStringLiteral("DeviceList/device/size")), QStringLiteral("20"));
        QCOMPARE(stored.value(QStringLiteral("DeviceList/device/20/ip")), Flood::ip(19));
    }

    // The same for the real program, its own entry point handling the signal.
    void realClientUnderLoadEndsWithinTwoSeconds()
    {
        const quint16 clientPort = freePort();
        Flood flood(20, clientPort, 100000);
        QVERIFY(flood.devices() == 20);
        QTemporaryDir work;
        const QString path = work.filePath(QStringLiteral("Doorlinx.ini"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(floodIni(flood, clientPort));
        }
        flood.start();
        auto client = start(work.path());
        QVERIFY(client->waitForStarted());
        // The guard answers just before the main window is built; then a while under load.
        QTRY_VERIFY_WITH_TIMEOUT(guardAnswers(), 10000);
        QTest::qWait(1500);

        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(client->processId()), SIGTERM);
        const bool finished = client->waitForFinished(2000);
        const qint64 ended = clock.elapsed();
        flood.stop();
        qInfo("ended %lld ms after SIGTERM, %lld frames sent in all", ended, flood.sent());
        QVERIFY2(finished, qPrintable(QString::number(ended)));
        QCOMPARE(client->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client->exitCode(), 0);
        const QMap<QString, QString> stored = contents(path);
        QCOMPARE(stored.value(QStringLiteral("MainWindow/xpos")), QStringLiteral("123"));
        QVERIFY(!stored.contains(QStringLiteral("MainWindow/XPOS")));
        QCOMPARE(stored.value(QStringLiteral("DeviceList/device/size")), QStringLiteral("20"));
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
