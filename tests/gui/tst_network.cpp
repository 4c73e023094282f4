// The local endpoint: start-up settling of address and port, and the UDP handler on loopback.
#include "GuiTestSupport.h"

#include "app/Doorlinx.h"
#include "base/Ini.h"
#include "net/cUdpHandler.h"
#include "protocol/SIP_Device.h"

#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

using TestSupport::freePort;
using TestSupport::Peer;
using TestSupport::WorkDir;

namespace {

// The address a fresh start should choose here: the first IPv4 one that is not loopback, if any.
QString firstIPv4()
{
    // Kept as the fallback, and returned only after the loop has found no IPv4 address outside
    // loopback.
    QString loopback;
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if (!a.isLoopback())
            return a.toString();
        if (loopback.isEmpty())
            loopback = a.toString();
    }
    return loopback;
}

} // namespace

// Tests drive either a whole Doorlinx window, configured through an ini file written before it is
// constructed, or a bare cUdpHandler. Peer sockets on other loopback addresses play the devices,
// so a datagram's sender can be told from the local endpoint at 127.0.0.1. Each slot whose name
// ends in _data fills the rows that the slot of the same name fetches.
class tst_Network : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, so a dialog left open fails
    // the row that opened it and not a later one.
    void cleanup() { QVERIFY(TestSupport::noModalLeft()); }

    void settling_data()
    {
        QTest::addColumn<QByteArray>("client");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        const QString first = firstIPv4();
        QTest::newRow("absent") << QByteArray() << first << "8112";
        QTest::newRow("not an address") << QByteArray("ip=banana\nport=9000\n") << first << "9000";
        // A well-formed address is not enough: one that no interface here holds is replaced, while
        // the valid port beside it is kept.
        QTest::newRow("not of this machine") << QByteArray("ip=10.255.254.253\nport=9001\n") << first << "9001";
        // 1024 is kept here and 80 is replaced in the next row, so the lowest accepted port lies
        // above 80 and no higher than 1024.
        QTest::newRow("loopback kept") << QByteArray("ip=127.0.0.1\nport=1024\n") << "127.0.0.1"
                                       << "1024";
        QTest::newRow("port 80") << QByteArray("ip=127.0.0.1\nport=80\n") << "127.0.0.1"
                                 << "8112";
        // 70000 does not fit in 16 bits. Cut down to quint16 it would become 4464 (70000 - 65536),
        // so expecting 8112 proves it is rejected and not wrapped.
        QTest::newRow("port 70000") << QByteArray("ip=127.0.0.1\nport=70000\n") << "127.0.0.1"
                                    << "8112";
        // Address and port are settled separately: a bad port falls back without disturbing a good
        // address.
        QTest::newRow("port not a number") << QByteArray("ip=127.0.0.1\nport=eighty\n") << "127.0.0.1"
                                           << "8112";
        QTest::newRow("keys in other case") << QByteArray("IP=127.0.0.1\nPort=9002\n") << "127.0.0.1"
                                            << "9002";
    }

    void settling()
    {
        QFETCH(QByteArray, client);
        QFETCH(QString, ip);
        QFETCH(QString, port);
        WorkDir dir;
        // An empty array stands for a start with no ini file at all, which differs from a file
        // with an empty section.
        if (!client.isEmpty())
            dir.writeIni("[Client]\n" + client);
        // Constructing the window does the settling. No event loop runs before the checks, so the
        // file must be complete when the constructor returns.
        Doorlinx w;
        // Read back from disk by a fresh reader: the settled values are synced at once.
        QSettings ini(dir.path() + QStringLiteral("/Doorlinx.ini"), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Client"));
        // One spelling of each key, whichever case the file used.
        QCOMPARE(ini.childKeys().size(), 2);
        QCOMPARE(Ini::value(ini, QStringLiteral("ip")).toString(), ip);
        QCOMPARE(Ini::value(ini, QStringLiteral("port")).toString(), port);
        // This compares the whole set, so any group or other bit fails it, as does a missing owner
        // bit. Qt reports the owner's rights a second time as the User bits when the current user
        // owns the file.
        QVERIFY(QFile(dir.path() + QStringLiteral("/Doorlinx.ini")).permissions() ==
                (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser));
    }

    void preferredAddress_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("loopback listed first")
            << QStringList{"127.0.0.1", "192.168.1.20", "10.0.0.5"} << "192.168.1.20";
        QTest::newRow("LAN only") << QStringList{"10.0.0.5"} << "10.0.0.5";
        QTest::newRow("loopback only") << QStringList{"127.0.0.1"} << "127.0.0.1";
        QTest::newRow("other loopback address") << QStringList{"127.0.1.1", "172.16.0.2"} << "172.16.0.2";
        QTest::newRow("nothing") << QStringList{} << "127.0.0.1";
    }

    void preferredAddress()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QString, chosen);
        // Fixed lists make the choice testable on any machine, whereas the expected address in
        // settling() depends on the interfaces present.
        QList<QHostAddress> list;
        for (const QString &a : addresses)
            list << QHostAddress(a);
        QCOMPARE(preferredLocalAddress(list).toString(), chosen);
    }

    void portTakenIsShown()
    {
        WorkDir dir;
        QUdpSocket holder;
        // Port 0 lets the system pick a free port. The holder keeps it until the end of the test,
        // so the window's own bind to the same endpoint must fail.
        QVERIFY(holder.bind(QHostAddress(QHostAddress::LocalHost), 0));
        dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(holder.localPort()) + "\n");
        Doorlinx w;
        // Read without running the event loop, so the warning has to be in place once the
        // constructor returns.
        const QString message = w.statusBar()->currentMessage();
        QVERIFY2(message.contains(QStringLiteral("127.0.0.1")), qPrintable(message));
        QVERIFY2(message.contains(QString::number(holder.localPort())), qPrintable(message));
        // A status tip shown and cleared while the mouse crosses a menu does not lose it.
        w.statusBar()->showMessage(QStringLiteral("Closes the application"));
        // Clearing leaves a status bar with no temporary message, so the comparison below holds
        // only if the window puts its warning back at once.
        w.statusBar()->clearMessage();
        QCOMPARE(w.statusBar()->currentMessage(), message);
    }

    void datagramsInOrderFromOneRead()
    {
        WorkDir dir;
        const quint16 port = freePort();
        cUdpHandler handler(QStringLiteral("127.0.0.1"), port);
        QVERIFY(handler.isBound());
        // The spy has to be connected before the event loop first runs. Each recorded emission
        // holds the sender's address, the sender's port and the text, in that order.
        QSignalSpy spy(&handler, &cUdpHandler::statusUpdate);
        Peer peer;
        // Both are queued before the event loop runs, so one readyRead sees them.
        peer.send("first", QHostAddress(QHostAddress::LocalHost), port);
        peer.send("second", QHostAddress(QHostAddress::LocalHost), port);
        // A datagram of zero length still counts as one and must be signalled. A read loop that
        // took size 0 for the end of the queue would never reach the fourth.
        peer.send("", QHostAddress(QHostAddress::LocalHost), port);
        // The explicit length of 9 (3 + 1 + 5) carries the zero byte and what follows it onto the
        // wire. The text delivered ends before that byte, as "cut".
        peer.send(QByteArray("cut\0after", 9), QHostAddress(QHostAddress::LocalHost), port);
        QTRY_COMPARE(spy.count(), 4);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("127.0.0.2"));
        QCOMPARE(spy.at(0).at(1).value<quint16>(), peer.port());
        QCOMPARE(spy.at(0).at(2).toString(), QStringLiteral("first"));
        QCOMPARE(spy.at(1).at(2).toString(), QStringLiteral("second"));
        // A null and an empty QString compare equal, so this accepts either.
        QCOMPARE(spy.at(2).at(2).toString(), QString());
        QCOMPARE(spy.at(3).at(2).toString(), QStringLiteral("cut"));
    }

    // Whatever is queued when the socket is read comes out whole and in order, each datagram with
    // its own sender, across the reads of many datagrams at once and across the bound of one turn.
    void queuedDatagramsKeepSenderAndText_data()
    {
        QTest::addColumn<QString>("bindIp");
        QTest::addColumn<int>("count");
        QTest::addRow("one") << "127.0.0.1" << 1;
        QTest::addRow("more than one read") << "127.0.0.1" << 70;
        QTest::addRow("more than one turn") << "127.0.0.1" << 700;
        // A socket bound to no address sees IPv4 peers in mapped form; they are named in IPv4 form.
        QTest::addRow("dual stack") << "" << 70;
    }

    void queuedDatagramsKeepSenderAndText()
    {
        QFETCH(QString, bindIp);
        QFETCH(int, count);
        WorkDir dir;
        const quint16 port = freePort();
        cUdpHandler handler(bindIp, port);
        if (!handler.isBound())
            QSKIP("no IPv6 on this machine");
        QSignalSpy spy(&handler, &cUdpHandler::statusUpdate);
        Peer first;
        // Two senders with different addresses take turns, so a handler that reused one sender for
        // a whole batch would be caught at the second datagram.
        Peer second(QHostAddress(QStringLiteral("127.0.0.3")));
        QList<QByteArray> sent;
        for (int i = 0; i < count; ++i) {
            // Every fifth is empty, every seventh holds a zero byte with more after it.
            QByteArray datagram = i % 5 == 4 ? QByteArray() : "frame " + QByteArray::number(i);
            // The two rules can meet: i = 6 gives "frame 6" plus the tail, while i = 34 is both a
            // fifth and a seventh, so it holds just the zero byte and the tail and must come out
            // as empty text.
            if (i % 7 == 6)
                datagram += QByteArray("\0tail", 5);
            sent << datagram;
            (i % 2 ? second : first).send(datagram, QHostAddress(QHostAddress::LocalHost), port);
        }
        // Nothing has been read so far, because this wait is the first thing to run the event
        // loop. The whole batch is therefore queued when reading starts.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), count, 20000);
        for (int i = 0; i < count; ++i) {
            const Peer &from = i % 2 ? second : first;
            QCOMPARE(spy.at(i).at(0).toString(), from.address().toString());
            QCOMPARE(spy.at(i).at(1).value<quint16>(), from.port());
            // The expected text is everything before the first zero byte, or the whole datagram
            // when indexOf finds none and returns -1.
            QCOMPARE(spy.at(i).at(2).toString(),
                     QString::fromLatin1(
                         sent.at(i).left(sent.at(i).indexOf('\0') < 0 ? sent.at(i).size() : sent.at(i).indexOf('\0'))));
        }
        // Nothing more arrives later, and the socket still hears what comes next.
        first.send("after", QHostAddress(QHostAddress::LocalHost), port);
        // The exact count matters: a datagram delivered twice would push it past count + 1.
        QTRY_COMPARE(spy.count(), count + 1);
        QCOMPARE(spy.last().at(2).toString(), QStringLiteral("after"));
    }

    void latin1BothWays()
    {
        WorkDir dir;
        const quint16 port = freePort();
        cUdpHandler handler(QStringLiteral("127.0.0.1"), port);
        QSignalSpy spy(&handler, &cUdpHandler::statusUpdate);
        Peer peer;
        // In Latin-1 the last character is the single byte E9. UTF-8 would send the two bytes C3
        // A9 and fail the comparison below.
        handler.sendDatagram(QStringLiteral("127.0.0.2"), peer.port(), QStringLiteral("KSREM\u00e9"));
        QCOMPARE(peer.receive(), QByteArray("KSREM\xe9"));
        // These two bytes are not valid UTF-8, so decoding them that way would give replacement
        // characters instead of the two letters.
        peer.send("\xe9\xff", QHostAddress(QHostAddress::LocalHost), port);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(2).toString(), QStringLiteral("\u00e9\u00ff"));
    }

    void invalidAddressGoesNowhere()
    {
        WorkDir dir;
        cUdpHandler handler(QStringLiteral("127.0.0.1"), freePort());
        Peer peer;
        handler.sendDatagram(QStringLiteral("not.an.address"), peer.port(), QStringLiteral("x"));
        handler.sendDatagram(QString(), peer.port(), QStringLiteral("x"));
        // The valid frame goes last as a marker: had either "x" reached the peer, it would be
        // received ahead of "after".
        handler.sendDatagram(QStringLiteral("127.0.0.2"), peer.port(), QStringLiteral("after"));
        QCOMPARE(peer.receive(), QByteArray("after"));
    }

    void leadingZerosAreDecimal()
    {
        WorkDir dir;
        cUdpHandler handler(QStringLiteral("127.0.0.1"), freePort());
        Peer ten(QHostAddress(QStringLiteral("127.0.0.10")));
        // Read as octal, 010 is 8, so a parser following the C convention would send to 127.0.0.8.
        // This peer listens there on the same port to catch such a frame.
        Peer eight(QHostAddress(QStringLiteral("127.0.0.8")), ten.port());
        handler.sendDatagram(QStringLiteral("127.000.000.010"), ten.port(), QStringLiteral("to ten"));
        QCOMPARE(ten.receive(), QByteArray("to ten"));
        QVERIFY(eight.drain(100).isEmpty());
    }

    void rebindSameAndOther()
    {
        WorkDir dir;
        const quint16 port = freePort();
        cUdpHandler handler(QStringLiteral("127.0.0.1"), port);
        QSignalSpy spy(&handler, &cUdpHandler::statusUpdate);
        Peer peer;

        // The handler already holds this endpoint, so the rebind must not fail against its own
        // socket.
        handler.rebind(QStringLiteral("127.0.0.1"), port);
        QVERIFY(handler.isBound());
        peer.send("again", QHostAddress(QHostAddress::LocalHost), port);
        QTRY_COMPARE(spy.count(), 1);

        const quint16 other = freePort();
        handler.rebind(QStringLiteral("127.0.0.1"), other);
        QVERIFY(handler.isBound());
        QCOMPARE(handler.localPort(), other);
        peer.send("moved", QHostAddress(QHostAddress::LocalHost), other);
        // The spy has been connected since before both rebinds, so its count is cumulative and the
        // signal connection must survive them.
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(2).toString(), QStringLiteral("moved"));
        // Frames leave from the new port too.
        handler.sendDatagram(QStringLiteral("127.0.0.2"), peer.port(), QStringLiteral("out"));
        QHostAddress from;
        quint16 fromPort = 0;
        // The datagram is read straight from the socket because the sender's port is needed, and
        // receive() hands back only the bytes. Waiting first matters, as readDatagram does not
        // block.
        QTRY_VERIFY(peer.socket()->hasPendingDatagrams());
        char data[8];
        peer.socket()->readDatagram(data, sizeof data, &from, &fromPort);
        QCOMPARE(fromPort, other);
    }

    // After a failed bind nothing goes out (Qt would bind an ephemeral port for it), so the warning
    // stays until a bind to the configured endpoint succeeds.
    void unboundSendsNothing()
    {
        WorkDir dir;
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress(QHostAddress::LocalHost), 0));
        dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(holder.localPort()) + "\n" +
                     TestSupport::deviceListIni({{"A", "127.0.0.2", "5000", "1234"}}));
        Doorlinx w;
        const QString message = w.statusBar()->currentMessage();
        // A message here shows that the window's bind failed, which the rest of the test relies
        // on.
        QVERIFY(!message.isEmpty());
        Peer peer;
        QSignalSpy devices(&w, &Doorlinx::deviceListUpdated);
        // Called by name through the meta-object system. The window lives in this thread, so the
        // slot runs before invokeMethod returns and the spy already holds the list.
        QMetaObject::invokeMethod(&w, "updateDeviceList");
        QCOMPARE(devices.size(), 1);
        SIP_Device *device = devices.first().first().value<QList<SIP_Device *>>().first();
        // Emitting the device's own signal sends the frame along the path the window has wired up
        // for real devices.
        emit device->sendDatagram(QStringLiteral("127.0.0.2"), peer.port(), QStringLiteral("frame"));
        QVERIFY(peer.drain(200).isEmpty());
        w.statusBar()->showMessage(QStringLiteral("Closes the application"));
        w.statusBar()->clearMessage();
        QCOMPARE(w.statusBar()->currentMessage(), message);

        cUdpHandler unbound(QStringLiteral("127.0.0.1"), holder.localPort());
        unbound.sendDatagram(QStringLiteral("127.0.0.2"), peer.port(), QStringLiteral("frame"));
        // Asked after the send, so a send that quietly bound the socket would show up here.
        QVERIFY(!unbound.isBound());
        QVERIFY(peer.drain(200).isEmpty());
    }

    // A frame the socket refuses is reported once per cause, and the report goes when frames go out again.
    void sendFailureIsShown()
    {
        WorkDir dir;
        const quint16 port = freePort();
        dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(port) + "\n" +
                     TestSupport::deviceListIni({{"A", "127.0.0.2", "5000", "1234"}}));
        Doorlinx w;
        // The port is free this time, so the bar starts empty and any later message comes from the
        // failed send.
        QCOMPARE(w.statusBar()->currentMessage(), QString());
        QSignalSpy devices(&w, &Doorlinx::deviceListUpdated);
        QMetaObject::invokeMethod(&w, "updateDeviceList");
        SIP_Device *device = devices.first().first().value<QList<SIP_Device *>>().first();
        Peer peer;
        // Larger than any UDP datagram: the socket refuses it at once.
        const QString oversized(70000, QLatin1Char('x'));
        // Each character becomes one Latin-1 byte, so this is 70000 bytes against the 65507 that a
        // UDP datagram over IPv4 can carry.
        emit device->sendDatagram(QStringLiteral("127.0.0.2"), peer.port(), oversized);
        const QString message = w.statusBar()->currentMessage();
        QVERIFY2(message.contains(QStringLiteral("127.0.0.2")) && message.contains(QString::number(peer.port())),
                 qPrintable(message));
        w.statusBar()->showMessage(QStringLiteral("Closes the application"));
        w.statusBar()->clearMessage();
        QCOMPARE(w.statusBar()->currentMessage(), message);

        // A separate handler lets the signals be counted directly, apart from the window's own.
        cUdpHandler handler(QStringLiteral("127.0.0.1"), freePort());
        QSignalSpy failed(&handler, &cUdpHandler::sendFailed);
        QSignalSpy resumed(&handler, &cUdpHandler::sendResumed);
        handler.sendDatagram(QStringLiteral("127.0.0.2"), peer.port(), oversized);
        handler.sendDatagram(QStringLiteral("127.0.0.2"), peer.port(), oversized);
        // Two refusals with the same cause and target give one signal, so a device that keeps
        // sending does not repeat the report.
        QCOMPARE(failed.size(), 1);
        handler.sendDatagram(QStringLiteral("127.0.0.2"), peer.port(), QStringLiteral("fine"));
        QCOMPARE(resumed.size(), 1);
        // None of the oversized frames, including the one sent through the window, may arrive cut
        // short or in pieces.
        QCOMPARE(peer.drain(300), QList<QByteArray>{"fine"});

        // The success above went through the other handler. The window's message goes once a frame
        // leaves through the window itself.
        emit device->sendDatagram(QStringLiteral("127.0.0.2"), peer.port(), QStringLiteral("fine"));
        QCOMPARE(w.statusBar()->currentMessage(), QString());
    }

    // A device typed with leading zeros in the file is sent to by its decimal value, and its replies,
    // which name the sender without zeros, reach it.
    void leadingZerosInFileMatchReplies()
    {
        WorkDir dir;
        const quint16 port = freePort();
        Peer peer;
        // The device gets the peer's real port, so both the address and the port of the reply can
        // match the entry.
        dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(port) + "\n" +
                     TestSupport::deviceListIni({{"Zeros", "127.000.000.002", QString::number(peer.port()), "1234"}}));
        Doorlinx w;
        QSignalSpy devices(&w, &Doorlinx::deviceListUpdated);
        QMetaObject::invokeMethod(&w, "updateDeviceList");
        SIP_Device *device = devices.first().first().value<QList<SIP_Device *>>().first();
        // The text stays as typed in the file, so the zeros have to be dealt with where addresses
        // are used or compared.
        QCOMPARE(device->ip(), QStringLiteral("127.000.000.002"));
        peer.send(TestSupport::statusFrame(1, QStringLiteral("0A"), QString()).toLatin1(),
                  QHostAddress(QHostAddress::LocalHost), port);
        QTRY_COMPARE(device->remCon(), int(SIP_Device::RemoteOnline));
        // Its first frame back is the identification request, to the decimal address.
        QVERIFY(!peer.receive().isEmpty());
    }

    void takenPortOnRebindReportsUnbound()
    {
        WorkDir dir;
        cUdpHandler handler(QStringLiteral("127.0.0.1"), freePort());
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress(QHostAddress::LocalHost), 0));
        // The handler was given a free port before, so a state left over from that first bind
        // would wrongly still read as bound.
        handler.rebind(QStringLiteral("127.0.0.1"), holder.localPort());
        QVERIFY(!handler.isBound());
    }

    void burstIsNotLost()
    {
        WorkDir dir;
        const quint16 port = freePort();
        cUdpHandler handler(QStringLiteral("127.0.0.1"), port);
        QSignalSpy spy(&handler, &cUdpHandler::statusUpdate);
        Peer peer;
        constexpr int burst = 10000;
        for (int i = 0; i < burst; ++i)
            peer.send(QByteArray::number(i), QHostAddress(QHostAddress::LocalHost), port);
        // All the sends finish before the event loop runs, so the socket's receive buffer must
        // hold the whole burst until this wait lets the handler read.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), burst, 20000);
        QCOMPARE(spy.last().at(2).toString(), QString::number(burst - 1));
    }

    // A burst that takes a while to handle must not hold a 100 ms display tick back until its end.
    void tickRunsDuringLongBurst()
    {
        WorkDir dir;
        const quint16 port = freePort();
        cUdpHandler handler(QStringLiteral("127.0.0.1"), port);
        constexpr int burst = 4000;
        int handled = 0;
        // 100 us per datagram: the whole burst needs at least 400 ms of the thread.
        connect(&handler, &cUdpHandler::statusUpdate, &handler, [&handled] {
            ++handled;
            QElapsedTimer busy;
            // Spinning keeps the thread occupied as real work would, and avoids a sleep that could
            // last much longer than 100 us.
            busy.start();
            while (busy.nsecsElapsed() < 100000) {
            }
        });
        QTimer tick;
        int ticksDuringBurst = 0;
        connect(&tick, &QTimer::timeout, &tick, [&] {
            // Only ticks between the first and the last datagram count. One that fires before or
            // after the burst says nothing about whether reading yields to timers.
            if (handled > 0 && handled < burst)
                ++ticksDuringBurst;
        });
        Peer peer;
        // All of it is queued before the event loop runs again.
        for (int i = 0; i < burst; ++i)
            peer.send(QByteArray::number(i), QHostAddress(QHostAddress::LocalHost), port);
        // Started after the sends so that their time is not counted. Ticks fall due at about 100,
        // 200 and 300 ms within a burst of at least 400 ms, so asking for two leaves some slack.
        tick.start(100);
        QTRY_COMPARE_WITH_TIMEOUT(handled, burst, 20000);
        QVERIFY2(ticksDuringBurst >= 2, qPrintable(QString::number(ticksDuringBurst)));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its generated moc code has to be included
// below, after the class is complete.
QTEST_MAIN(tst_Network)
#include "tst_network.moc"
