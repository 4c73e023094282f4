#include "TestSupport.h"
#include "net/cUdpHandler.h"
#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"

#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <memory>

using TestSupport::statusFrame;

// A device object behind a real UDP handler on 127.0.0.1, with a socket on 127.0.0.2 as the intercom
// (on Windows 127.0.0.1 on a port of its own).
class tst_ProtocolUdp final : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void senderTexts();
};

namespace {

// A handler on 127.0.0.1 at an ephemeral port, found free just before the handler takes it;
// retried a few times.
std::unique_ptr<cUdpHandler> boundHandler(quint16 &clientPort)
{
    std::unique_ptr<cUdpHandler> handler;
    for (int attempt = 0; attempt < 5 && !(handler && handler->isBound()); ++attempt) {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0))
            continue;
        clientPort = probe.localPort();
        probe.close();
        handler = std::make_unique<cUdpHandler>(QStringLiteral("127.0.0.1"), clientPort);
    }
    return handler;
}

} // namespace

void tst_ProtocolUdp::roundTrip()
{
    TestSupport::WorkDir dir;
    dir.writeIni("[Client]\nip=127.0.0.1\nport=0\n");

    quint16 clientPort = 0;
    const std::unique_ptr<cUdpHandler> handler = boundHandler(clientPort);
    QVERIFY(handler && handler->isBound());

    const QString deviceIp = TestSupport::deviceAddress().toString();
    TestSupport::Peer intercom{QHostAddress(deviceIp)};
    QVERIFY(intercom.port() != 0);
    const QHostAddress client(QStringLiteral("127.0.0.1"));

    SIP_Device device(QStringLiteral("Gate"), deviceIp, intercom.port(), QStringLiteral("12#4"), QString(), QString(),
                      QString());
    connect(handler.get(), &cUdpHandler::statusUpdate, &device, &SIP_Device::getDatagram);
    connect(&device, &SIP_Device::sendDatagram, handler.get(), &cUdpHandler::sendDatagram);
    QSignalSpy messages(&device, &SIP_Device::statusUpdate);

    // A status frame from the intercom arrives as state and a message, and the client asks who it is.
    intercom.send(statusFrame(0x07, QStringLiteral("0A"), QStringLiteral("V2.10")).toLatin1(), client, clientPort);
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 3000);
    QCOMPARE(messages.at(0).at(1).toString(), deviceIp);
    QCOMPARE(messages.at(0).at(2).value<quint16>(), quint16(7));
    QCOMPARE(messages.at(0).at(3).toString(), QStringLiteral("System idle - Firmware version"));
    QCOMPARE(device.software(), QStringLiteral("V2.10"));
    QCOMPARE(device.remCon(), 1);
    const QByteArray request = intercom.receive(3000);
    QCOMPARE(request, QByteArray("KSRCMD7F00000100"
                                 "12#4a0FFC") +
                          checksum(QStringLiteral("KSRCMD7F0000010012#4a0FFC")).toLatin1());

    // The door opener goes out as a remote frame; the intercom's acknowledgement stops its repetition.
    device.sendCommand(QStringLiteral("102"));
    const QByteArray door = intercom.receive(3000);
    const QString doorText = QStringLiteral("KSREM7F00000101102") + QStringLiteral("12#4");
    QCOMPARE(door, (doorText + checksum(doorText)).toLatin1());
    intercom.send(statusFrame(0x08, QStringLiteral("1E"), QString::fromLatin1(door)).toLatin1(), client, clientPort);
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 2, 3000);
    QCOMPARE(messages.at(1).at(3).toString(), QStringLiteral("Remote Acknowledge"));
    QCOMPARE(messages.at(1).at(4).toString(), QString::fromLatin1(door).replace(QStringLiteral("12#4"), "****"));
    QVERIFY(device.relay1());

    // Garbage on the wire is reported, not acted on; and nothing was sent again.
    intercom.send(QByteArray("\x00\xff garbage", 10), client, clientPort);
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 3, 3000);
    QCOMPARE(messages.at(2).at(3).toString(), QStringLiteral("Malformed datagram"));
    QVERIFY(intercom.drain(1300).isEmpty());
    QCOMPARE(messages.count(), 3);
    QCOMPARE(device.sendSeqNr(), quint16(2));
}

// The texts given for senders name them in what is received, data and all; one in another spelling
// than received datagrams get does not rename its sender.
void tst_ProtocolUdp::senderTexts()
{
#ifdef Q_OS_WIN
    QSKIP("under Wine every socket on the loopback sends from 127.0.0.1");
#endif
    quint16 clientPort = 0;
    const std::unique_ptr<cUdpHandler> handler = boundHandler(clientPort);
    QVERIFY(handler && handler->isBound());
    const QString known = QStringLiteral("127.0.0.2");
    const QString zeroes = QStringLiteral("127.0.0.03");
    handler->useSenderTexts({known, zeroes});
    QSignalSpy received(handler.get(), &cUdpHandler::statusUpdate);
    const QHostAddress client(QStringLiteral("127.0.0.1"));
    TestSupport::Peer first(QHostAddress(QStringLiteral("127.0.0.2")));
    TestSupport::Peer second(QHostAddress(QStringLiteral("127.0.0.3")));
    QVERIFY(first.port() != 0 && second.port() != 0);
    for (int round = 0; round < 2; ++round) {
        first.send("one", client, clientPort);
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2 * round + 1, 3000);
        second.send("two", client, clientPort);
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2 * round + 2, 3000);
    }
    for (int i = 0; i < received.count(); ++i) {
        const QString from = received.at(i).at(0).toString();
        if (i % 2 == 0) {
            QCOMPARE(from, known);
            QCOMPARE(from.constData(), known.constData());
        } else {
            QCOMPARE(from, QStringLiteral("127.0.0.3"));
        }
        QCOMPARE(received.at(i).at(2).toString(), QString::fromLatin1(i % 2 == 0 ? "one" : "two"));
    }
}

QTEST_GUILESS_MAIN(tst_ProtocolUdp)
#include "tst_protocol_udp.moc"
