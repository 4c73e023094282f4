// Faults of the surroundings that must leave the client running and correct: files it cannot write,
// a port someone else holds, a machine with loopback only, huge lists, bad addresses, huge and
// hostile datagrams.
#include "DoorlinxRig.h"

#include "base/Ini.h"
#include "net/cUdpHandler.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <cstring>

#include <memory>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace TestSupport;

namespace {

// The devices of a main window, as it announces them.
QList<SIP_Device *> devicesOf(Doorlinx &window)
{
    // The lambda writes into this local by reference. `context` is declared after `list` and so
    // destroyed first, which ends the connection before the list goes away; a later announcement
    // cannot reach a dead variable.
    QList<SIP_Device *> list;
    QObject context;
    QObject::connect(&window, &Doorlinx::deviceListUpdated, &context,
                     [&list](QList<SIP_Device *> devices) { list = devices; });
    // The list is returned right after this call, so it has to be filled during it: the direct
    // call runs the slot at once, and the signal it emits lands in the lambda above before the
    // next line.
    QMetaObject::invokeMethod(&window, "updateDeviceList", Qt::DirectConnection);
    return list;
}

// Looks the device up in a freshly announced list, comparing the address as text, so the spelling
// must match exactly. Without a match the result is null. The pointer is borrowed from the
// window's list and must not be used after the window is destroyed.
SIP_Device *deviceAt(Doorlinx &window, const QString &ip)
{
    for (SIP_Device *device : devicesOf(window)) {
        if (device->ip() == ip)
            return device;
    }
    return nullptr;
}

// Root ignores file modes; for the length of a test it gives up that override, so a read-only
// folder is read-only for this process too.
class WithoutFileOverride
{
public:
    // Takes three capabilities out of the effective set and leaves the permitted set alone. That
    // is what lets the destructor raise them again: the kernel accepts an effective capability
    // that is still permitted, while one dropped from both sets would be gone for good.
    WithoutFileOverride()
    {
#ifdef Q_OS_LINUX
        // If the current sets cannot be read there is nothing to restore later, so the constructor
        // stops with `changed` still false and the destructor does nothing.
        if (::syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        // Linux numbers these capabilities 1, 2 and 3, so the mask clears bits 2, 4 and 8 of the
        // first word. The second word holds capabilities from 32 up and is passed on as read.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        changed = ::syscall(SYS_capset, &header, reduced) == 0;
#endif
    }
    // Runs on each way out of a test, including the early returns inside QVERIFY and QSKIP. The
    // tests declare this object after the rig, so the override is back before the rig is torn
    // down.
    ~WithoutFileOverride()
    {
#ifdef Q_OS_LINUX
        if (changed)
            ::syscall(SYS_capset, &header, saved);
#endif
    }

private:
#ifdef Q_OS_LINUX
    // The 0 is the process id field and means the calling thread. Version 3 of the interface
    // carries 64 capability bits, which is why the arrays beside it have two elements.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2] = {};
    bool changed = false;
#endif
};

// Tries it for real instead of reading the mode bits, since a privileged process can write where
// the bits forbid it. The probe file is removed again, so a later listing of the folder does not
// count it.
bool canCreateFileIn(const QString &dir)
{
    QFile probe(dir + QStringLiteral("/probe"));
    const bool created = probe.open(QIODevice::WriteOnly);
    if (created)
        probe.remove();
    return created;
}

// The execute bit stays so that files inside can still be opened by path and read back for
// comparison. Without the write bit no entry can be created, renamed or removed in the folder.
const QFileDevice::Permissions readOnlyDir = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions writableDir = readOnlyDir | QFileDevice::WriteOwner;

// A status frame sent from `peer` to the rig's client.
void sendStatus(DoorlinxRig &rig, Peer &peer, quint8 seq, const QString &code, const QString &param = QString())
{
    peer.send(statusFrame(seq, code, param).toLatin1(), QHostAddress(QHostAddress::LocalHost), rig.clientPort);
}

QByteArray iniWithDevices(quint16 clientPort, const QList<QPair<QString, quint16>> &devices)
{
    QByteArray ini = "[Client]\nip=127.0.0.1\nport=" + QByteArray::number(clientPort) + "\n[DeviceList]\n";
    for (int i = 0; i < devices.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        QByteArray ip = devices.at(i).first.toLatin1();
        ini += "device\\" + n + "\\name=Device " + n + "\n";
        ini +=
            "device\\" + n + "\\ip=\"" + ip.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n") + "\"\n";
        ini += "device\\" + n + "\\port=" + QByteArray::number(devices.at(i).second) + "\n";
        ini += "device\\" + n + "\\authentication=1234\n";
    }
    return ini + "device\\size=" + QByteArray::number(devices.size()) + "\n";
}

} // namespace

// The class has no fields: each test builds its own folder, sockets and client, so the tests can
// run singly and in any order. noIPv4ButLoopback depends on this, since it starts the binary again
// for one function.
class tst_Faults : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each data row, so a dialog left open is charged to the row that
    // opened it and not to the one after it.
    void cleanup() { QVERIFY(noModalLeft()); }

    void readOnlyWorkingDirectory_data()
    {
        QTest::addColumn<bool>("writableAgainBeforeExit");
        QTest::addRow("read-only until exit") << false;
        QTest::addRow("writable again before exit") << true;
    }

    // The file cannot be written: nothing crashes, the file stays as it was, the list in memory
    // keeps what devices report and reaches the file once it can be written again.
    void readOnlyWorkingDirectory()
    {
        QFETCH(bool, writableAgainBeforeExit);
        DoorlinxRig rig;
        // `before` is the yardstick for the whole test, so it is taken once the file lists both of
        // the rig's devices. The folder is still writable here.
        QTRY_VERIFY(rig.dir.readIni().contains("size=2"));
        const QByteArray before = rig.dir.readIni();
        WithoutFileOverride asUser;
        QVERIFY(QFile::setPermissions(rig.dir.path(), readOnlyDir));
        // Some systems let this process write regardless of the mode. The permissions go back
        // before the skip, because QSKIP returns from the function and the folder still has to be
        // cleaned up.
        if (canCreateFileIn(rig.dir.path())) {
            QFile::setPermissions(rig.dir.path(), writableDir);
            QSKIP("this process can write into a read-only folder");
        }

        sendStatus(rig, rig.a, 1, QStringLiteral("0A"), QStringLiteral("V7.77"));
        SIP_Device *a = deviceAt(*rig.window, rig.a.address().toString());
        QVERIFY(a);
        QTRY_COMPARE(a->software(), QStringLiteral("V7.77"));
        // Asks for the list to be announced again and then delivers the posted events, so a save
        // queued by the new version gets its chance to run. Comparing the file without this could
        // pass merely because no write had been tried yet.
        QMetaObject::invokeMethod(rig.window.get(), "updateDeviceList", Qt::DirectConnection);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(rig.dir.readIni(), before);

        // Still running and still hearing its devices.
        sendStatus(rig, rig.b, 1, QStringLiteral("0A"), QStringLiteral("V8.88"));
        QTRY_COMPARE(deviceAt(*rig.window, rig.b.address().toString())->software(), QStringLiteral("V8.88"));
        QCOMPARE(devicesOf(*rig.window).size(), 2);

        if (writableAgainBeforeExit)
            QVERIFY(QFile::setPermissions(rig.dir.path(), writableDir));
        // Destroying the window stands for the client's exit. It must come before the permissions
        // are restored in the next line, or the row "read-only until exit" would give the client a
        // writable folder for its last save.
        rig.window.reset();
        QFile::setPermissions(rig.dir.path(), writableDir);
        if (!writableAgainBeforeExit) {
            QCOMPARE(rig.dir.readIni(), before);
            return;
        }
        // A backslash in an INI key is a slash in the QSettings key, so `device\1\software` under
        // [DeviceList] is read as DeviceList/device/1/software. Both versions were reported while
        // the folder was read-only, so finding them here shows they were kept in memory until the
        // exit.
        QSettings stored(rig.dir.path() + QStringLiteral("/Doorlinx.ini"), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("DeviceList/device/size")).toInt(), 2);
        QCOMPARE(stored.value(QStringLiteral("DeviceList/device/1/software")).toString(), QStringLiteral("V7.77"));
        QCOMPARE(stored.value(QStringLiteral("DeviceList/device/2/software")).toString(), QStringLiteral("V8.88"));
    }

    void logsFolderGoneOrUnwritable_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addRow("removed") << QStringLiteral("removed");
        QTest::addRow("a file in its place") << QStringLiteral("file");
        QTest::addRow("read-only") << QStringLiteral("read-only");
    }

    void logsFolderGoneOrUnwritable()
    {
        QFETCH(QString, fault);
        DoorlinxRig rig;
        SIP_Device *a = deviceAt(*rig.window, rig.a.address().toString());
        QVERIFY(a);
        a->setLogEnabled(true);
        const QString logs = rig.dir.path() + QStringLiteral("/Logs");
        sendStatus(rig, rig.a, 1, QStringLiteral("0A"), QStringLiteral("V1"));
        // Waits for a first log file, so that the fault strikes logging that already works and not
        // a logger that has yet to start.
        QTRY_VERIFY(!QDir(logs).entryList(QDir::Files).isEmpty());

        WithoutFileOverride asUser;
        QVERIFY(QDir(logs).removeRecursively());
        // An empty file under the name Logs blocks the folder: the name is taken, so mkdir fails,
        // and no path below it can be opened. The "removed" row needs no branch, since the removal
        // above is its whole fault.
        if (fault == QLatin1String("file")) {
            QFile blocker(logs);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else if (fault == QLatin1String("read-only")) {
            QVERIFY(QDir().mkdir(logs));
            QVERIFY(QFile::setPermissions(logs, readOnlyDir));
            if (canCreateFileIn(logs))
                QSKIP("this process can write into a read-only folder");
        }

        QSignalSpy messages(a, &SIP_Device::logMessage);
        // Sequence numbers 2 to 11 make ten frames, the last one carrying V11. Once that version
        // shows, the earlier frames have been handled too, so the count of ten can be checked
        // without a further wait.
        for (quint8 seq = 2; seq < 12; ++seq)
            sendStatus(rig, rig.a, seq, QStringLiteral("0A"), QStringLiteral("V%1").arg(seq));
        QTRY_COMPARE(a->software(), QStringLiteral("V11"));
        QCOMPARE(messages.count(), 10);
        QFile::setPermissions(logs, writableDir);
        // Passes if Logs is missing, is the blocking file, or is a folder without files. It fails
        // if a log file turned up after the fault.
        QVERIFY(!QFileInfo(logs).isDir() || QDir(logs).entryList(QDir::Files).isEmpty());
        QVERIFY(rig.window->isVisible());
    }

    void portHeldAtStart()
    {
        QUdpSocket holder;
        // Port 0 lets the system pick a free port, which this socket then keeps. The client is
        // given that same number, so its bind is certain to collide whatever else runs on the
        // machine.
        QVERIFY(holder.bind(QHostAddress(QHostAddress::LocalHost), 0));
        const quint16 port = holder.localPort();
        WorkDir dir;
        dir.writeIni(iniWithDevices(port, {{QStringLiteral("127.0.0.2"), 5060}}));
        Doorlinx window;
        window.show();
        // Read before the event loop runs, so the failure has to be reported while the window is
        // built and shown, not by some later timer.
        const QString message = window.statusBar()->currentMessage();
        QVERIFY2(message.contains(QStringLiteral("127.0.0.1")) && message.contains(QString::number(port)),
                 qPrintable(message));
        QCOMPARE(devicesOf(window).size(), 1);

        // Once the port is free, applying the settings again binds it and clears the message.
        holder.close();
        // The slot is found by name at run time, and the argument types have to match its
        // signature exactly. Here the port is a string; passing a number would compile, but the
        // call would fail with a warning and nothing would be applied.
        QMetaObject::invokeMethod(&window, "applySettings", Qt::DirectConnection,
                                  Q_ARG(QString, QStringLiteral("127.0.0.1")), Q_ARG(QString, QString::number(port)),
                                  Q_ARG(QString, QStringLiteral("Relay 1")), Q_ARG(QString, QStringLiteral("Relay 2")),
                                  Q_ARG(bool, false));
        QCOMPARE(window.statusBar()->currentMessage(), QString());
        Peer device(QHostAddress(QStringLiteral("127.0.0.2")));
        device.send(statusFrame(1, QStringLiteral("0A"), QStringLiteral("V3")).toLatin1(),
                    QHostAddress(QHostAddress::LocalHost), port);
        // An empty status bar alone would not prove that the socket listens. A frame that arrives
        // through the new binding does.
        QTRY_COMPARE(devicesOf(window).at(0)->software(), QStringLiteral("V3"));
    }

    void portHeldAtRebind()
    {
        DoorlinxRig rig;
        QCOMPARE(rig.window->statusBar()->currentMessage(), QString());
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress(QHostAddress::LocalHost), 0));
        const QString port = QString::number(holder.localPort());
        QMetaObject::invokeMethod(rig.window.get(), "applySettings", Qt::DirectConnection,
                                  Q_ARG(QString, QStringLiteral("127.0.0.1")), Q_ARG(QString, port),
                                  Q_ARG(QString, QStringLiteral("Relay 1")), Q_ARG(QString, QStringLiteral("Relay 2")),
                                  Q_ARG(bool, false));
        const QString message = rig.window->statusBar()->currentMessage();
        QVERIFY2(message.contains(QStringLiteral("127.0.0.1")) && message.contains(port), qPrintable(message));
        // The window goes on: the display tick and the device list are untouched.
        QCOMPARE(devicesOf(*rig.window).size(), 2);
        QVERIFY(rig.window->isVisible());
    }

    // Runs this test binary again in a network namespace of its own, where the machine has no
    // address but what the test gives it; the real work is noIPv4ButLoopbackInside.
    void noIPv4ButLoopback_data()
    {
        QTest::addColumn<QString>("loopback");
        QTest::addRow("loopback up") << QStringLiteral("up");
        QTest::addRow("not even loopback") << QStringLiteral("down");
    }

    void noIPv4ButLoopback()
    {
        QFETCH(QString, loopback);
        // Keeps a copy that already runs inside a namespace from starting another one, should it
        // be told to run all tests.
        if (qEnvironmentVariableIsSet("DOORLINX_IN_NETNS"))
            QSKIP("inside the namespace");
        QProcess unshare;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // One variable does two jobs: its presence tells the child that it is inside the
        // namespace, and its value, "up" or "down", carries the data row across the process
        // boundary.
        env.insert(QStringLiteral("DOORLINX_IN_NETNS"), loopback);
        unshare.setProcessEnvironment(env);
        unshare.setProcessChannelMode(QProcess::MergedChannels);
        // A new network namespace starts with its loopback interface down and no other interface.
        // Mapping the user to root gives the child the right to change interface flags there
        // without real root rights outside.
        unshare.start(QStringLiteral("unshare"),
                      {QStringLiteral("--net"), QStringLiteral("--map-root-user"),
                       QCoreApplication::applicationFilePath(), QStringLiteral("noIPv4ButLoopbackInside")});
        if (!unshare.waitForStarted(5000))
            QSKIP("no unshare tool: cannot give the client a machine without addresses");
        QVERIFY(unshare.waitForFinished(60000));
        const QByteArray output = unshare.readAll();
        // Only a complaint by unshare itself leads to a skip; it arrives on stderr, which is why
        // the channels are merged. Any other failure is a failure of the test in the child and
        // falls through to the check below.
        if (unshare.exitCode() != 0 && output.contains("unshare failed"))
            QSKIP("network namespaces are not allowed here: cannot give the client a machine without addresses");
        // The exit code is not enough, because a child that skipped its test also ends with 0. The
        // PASS line proves that the function ran to its end.
        QVERIFY2(unshare.exitCode() == 0 && output.contains("PASS   : tst_Faults::noIPv4ButLoopbackInside()"),
                 output.constData());
    }

    void noIPv4ButLoopbackInside()
    {
        const QString loopback = qEnvironmentVariable("DOORLINX_IN_NETNS");
        if (loopback.isEmpty())
            QSKIP("runs inside a network namespace only, started by noIPv4ButLoopback");
#ifdef Q_OS_LINUX
        if (loopback == QLatin1String("up")) {
            // The socket carries no data; it is just a handle for the ioctl calls. The flags are
            // read first and IFF_UP is added to them, so the interface's other flags survive. This
            // has to happen before the window is built below.
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            ifreq request = {};
            std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
            QVERIFY(::ioctl(fd, SIOCGIFFLAGS, &request) == 0);
            request.ifr_flags |= IFF_UP;
            QVERIFY(::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
            ::close(fd);
        }
#endif
        WorkDir dir;
        // A stored address of an adapter that is gone.
        dir.writeIni("[Client]\nip=192.168.1.10\nport=18112\n"
                     "[DeviceList]\ndevice\\1\\name=A\ndevice\\1\\ip=127.0.0.2\ndevice\\1\\port=5060\n"
                     "device\\size=1\n");
        Doorlinx window;
        window.show();
        QSettings stored(dir.path() + QStringLiteral("/Doorlinx.ini"), QSettings::IniFormat);
        QCOMPARE(Ini::value(stored, QStringLiteral("Client/ip")).toString(), QStringLiteral("127.0.0.1"));
        const QString message = window.statusBar()->currentMessage();
        if (loopback == QLatin1String("down")) {
            // Linux still binds 127.0.0.1 with the interface down; sending then fails, silently.
            const QList<SIP_Device *> devices = devicesOf(window);
            QCOMPARE(devices.size(), 1);
            devices.at(0)->sendCommand(QStringLiteral("r2000"));
            QVERIFY(window.isVisible());
            return;
        }
        QCOMPARE(message, QString());
        Peer device(QHostAddress(QStringLiteral("127.0.0.2")));
        device.send(statusFrame(1, QStringLiteral("0A"), QStringLiteral("V5")).toLatin1(),
                    QHostAddress(QHostAddress::LocalHost), 18112);
        QTRY_COMPARE(devicesOf(window).at(0)->software(), QStringLiteral("V5"));
    }

    void twoThousandDevices()
    {
        const quint16 port = freePort();
        Peer last(QHostAddress(QStringLiteral("127.0.8.1")));
        QList<QPair<QString, quint16>> devices;
        for (int i = 0; i < 1999; ++i)
            devices.append({QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256), 5060});
        devices.append({last.address().toString(), last.port()});
        WorkDir dir;
        dir.writeIni(iniWithDevices(port, devices));
        Doorlinx window;
        window.show();
        QCOMPARE(window.findChild<QComboBox *>(QStringLiteral("cb_device"))->count(), 2000);

        // The last device of the list is heard and answered like the first.
        last.send(statusFrame(1, QStringLiteral("0A"), QStringLiteral("V2000")).toLatin1(),
                  QHostAddress(QHostAddress::LocalHost), port);
        QVERIFY(last.receive(5000).startsWith("KSRCMD"));
        QCOMPARE(devicesOf(window).constLast()->software(), QStringLiteral("V2000"));

        QTRY_VERIFY(dir.readIni().contains("device\\size=2000"));
    }

    void addressThatIsNotAnAddress_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addRow("words") << QStringLiteral("not an address");
        QTest::addRow("octet above 255") << QStringLiteral("999.1.1.1");
        QTest::addRow("path") << QStringLiteral("../../outside");
        QTest::addRow("empty") << QString();
        QTest::addRow("control characters") << QStringLiteral("1.2.3.4\n[Client]");
    }

    // Loaded, selectable, sendable, loggable: nothing is sent, no file leaves Logs/, and the
    // device beside it is served as usual.
    void addressThatIsNotAnAddress()
    {
        QFETCH(QString, ip);
        const quint16 port = freePort();
        Peer good(QHostAddress(QStringLiteral("127.0.0.2")));
        WorkDir dir;
        dir.writeIni(iniWithDevices(port, {{ip, good.port()}, {good.address().toString(), good.port()}}));
        Doorlinx window;
        window.show();
        const QList<SIP_Device *> devices = devicesOf(window);
        QCOMPARE(devices.size(), 2);
        // The text must come back exactly as it was written, not corrected or emptied. For the row
        // with control characters this also checks that the newline survived the escaping in
        // iniWithDevices.
        QCOMPARE(devices.at(0)->ip(), ip);
        devices.at(0)->setLogEnabled(true);
        devices.at(0)->sendCommand(QStringLiteral("r2000"));
        devices.at(0)->sendCommand(QStringLiteral("102"));
        window.findChild<QPushButton *>(QStringLiteral("pb_openDoor"))->click();
        QVERIFY(good.drain(200).isEmpty());

        good.send(statusFrame(1, QStringLiteral("0A"), QStringLiteral("V6")).toLatin1(),
                  QHostAddress(QHostAddress::LocalHost), port);
        QTRY_COMPARE(devices.at(1)->software(), QStringLiteral("V6"));
        // The four transmissions of the pending frames end in a report, which the logger writes.
        QSignalSpy reports(devices.at(0), &SIP_Device::logMessage);
        QTRY_VERIFY_WITH_TIMEOUT(reports.count() >= 2, 6000);
        // Compares the complete listing, so one stray file is enough to fail. The window must
        // still be alive: the -shm and -wal files accompany an SQLite database that is open in WAL
        // mode. The parentheses around the list keep its commas from splitting the macro's
        // arguments.
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            (QStringList{QStringLiteral("Doorlinx.ini"), QStringLiteral("History.db"), QStringLiteral("History.db-shm"),
                         QStringLiteral("History.db-wal"), QStringLiteral("Logs")}));
        const QDir logs(QDir(dir.path()).filePath(QStringLiteral("Logs")));
        // An address with slashes, such as "../../outside", must not turn into folders when it
        // reaches the log's file name.
        QCOMPARE(logs.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(logs.entryList(QDir::Files).size(), 1);
        QVERIFY(logs.entryList(QDir::Files).constFirst().startsWith(QLatin1String("RemoteLog_")));
    }

    void largestDatagram_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addRow("from the device") << QStringLiteral("127.0.0.2");
        QTest::addRow("from a stranger") << QStringLiteral("127.0.0.9");
    }

    void largestDatagram()
    {
        QFETCH(QString, from);
        DoorlinxRig rig;
        SIP_Device *a = deviceAt(*rig.window, rig.a.address().toString());
        QSignalSpy messages(a, &SIP_Device::statusUpdate);
        const bool fromDevice = from == rig.a.address().toString();
        std::unique_ptr<Peer> stranger;
        if (!fromDevice)
            stranger = std::make_unique<Peer>(QHostAddress(from));
        Peer &peer = fromDevice ? rig.a : *stranger;
        // 65507 bytes is the most a UDP datagram can carry over IPv4: 65535 less 20 for the IP
        // header and 8 for the UDP header. A larger one could not be sent at all.
        QByteArray huge(65507, 'x');
        // The frame takes the place of the first 32 bytes, so the datagram starts like a valid
        // status and goes wrong afterwards. The total stays at 65507 only while the frame is 32
        // bytes long; a longer one would push it over the limit.
        huge.replace(0, 32, statusFrame(1, QStringLiteral("0A"), QStringLiteral("V1")).toLatin1());
        peer.send(huge, QHostAddress(QHostAddress::LocalHost), rig.clientPort);
        // Serves as an end mark: when V2 shows, the huge datagram sent before it has been dealt
        // with and the counts below are final.
        sendStatus(rig, rig.a, 2, QStringLiteral("0A"), QStringLiteral("V2"));
        QTRY_COMPARE(a->software(), QStringLiteral("V2"));
        if (fromDevice) {
            // From the device's own address both datagrams are reported, the first as malformed.
            // From a stranger only the valid V2 frame may reach the device, hence the count of 1
            // in the other branch.
            QCOMPARE(messages.count(), 2);
            QCOMPARE(messages.first().at(3).toString(), QStringLiteral("Malformed datagram"));
        } else {
            QCOMPARE(messages.count(), 1);
        }
    }

    // 10,000 datagrams from 500 strangers on 127.0.1.x and 127.0.2.x: no answer to any of them,
    // and the device that speaks afterwards is still heard and answered.
    void burstFromFiveHundredStrangers()
    {
        DoorlinxRig rig;
        std::vector<std::unique_ptr<Peer>> strangers;
        strangers.reserve(500);
        for (int i = 0; i < 500; ++i)
            strangers.push_back(
                std::make_unique<Peer>(QHostAddress(QStringLiteral("127.0.%1.%2").arg(1 + i / 250).arg(1 + i % 250))));
        // 20 rounds of 500 make the 10,000. The parity of i + round alternates frame and junk for
        // each stranger: stranger 0 sends a single 'A' in round 0 and a valid frame in round 1.
        // Junk is 1 to 200 bytes long.
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 500; ++i) {
                // Valid "Calling" frames (a device that took one would ignore the later incoming call), and junk.
                const QByteArray datagram =
                    (i + round) % 2 ? statusFrame(quint8(round), QStringLiteral("07"), QStringLiteral("101")).toLatin1()
                                    : QByteArray(1 + (i * 7 + round) % 200, char('A' + i % 26));
                strangers[size_t(i)]->send(datagram, QHostAddress(QHostAddress::LocalHost), rig.clientPort);
            }
        }
        SIP_Device *a = deviceAt(*rig.window, rig.a.address().toString());
        QSignalSpy messages(a, &SIP_Device::statusUpdate);
        // Sent again while unanswered: a full receive buffer may drop it.
        bool answered = false;
        for (int attempt = 0; attempt < 40 && !answered; ++attempt) {
            sendStatus(rig, rig.a, 1, QStringLiteral("01"), QStringLiteral("101"));
            answered = rig.a.receive(500).startsWith("KSRCMD");
        }
        QVERIFY(answered);
        // The first report must be the device's own call. A stranger's "Calling" frame credited to
        // the device would have come before it.
        QCOMPARE(messages.first().at(3).toString(), QStringLiteral("Incoming call"));
        QCOMPARE(a->devStat(), 3);
        // A sample of ten strangers, 0, 50 and so on up to 450. Their indexes are even, so each of
        // them sent valid frames in the ten odd rounds and would have had something to be
        // answered.
        for (int i = 0; i < 500; i += 50)
            QVERIFY(strangers[size_t(i)]->drain(0).isEmpty());
    }

    // A readyRead that finds the socket already drained must not leave Qt's read notifier off.
    void datagramAfterBurstOfOneBatchAndOne()
    {
        WorkDir dir;
        const quint16 port = freePort();
        cUdpHandler handler(QStringLiteral("127.0.0.1"), port);
        QSignalSpy spy(&handler, &cUdpHandler::statusUpdate);
        Peer peer;
        // With N datagrams to a batch, N + 1 leaves one over for a second pass and 2N + 1 leaves
        // one after two full passes. The single datagram after each burst is the real check: it
        // arrives only if the notifier is on again.
        for (int burst : {cUdpHandler::maxDatagramsPerBatch + 1, 1, cUdpHandler::maxDatagramsPerBatch * 2 + 1, 1}) {
            // The spy counts over all bursts, so the target is what has arrived so far plus this
            // burst. The previous round waited for its own total, so nothing is outstanding here.
            const int expected = int(spy.count()) + burst;
            for (int i = 0; i < burst; ++i)
                peer.send(QByteArray::number(i), QHostAddress(QHostAddress::LocalHost), port);
            QTRY_COMPARE_WITH_TIMEOUT(int(spy.count()), expected, 5000);
        }
    }
};

// The generated main accepts names of test functions as arguments, which noIPv4ButLoopback uses to
// run one function in its child process.
QTEST_MAIN(tst_Faults)
#include "tst_faults.moc"
