#include "TestSupport.h"
#include "net/cUdpHandler.h"
#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"

#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <memory>

using TestSupport::statusFrame;

// A device object behind a real UDP handler on 127.0.0.1, with a socket on 127.0.0.2 as the intercom.
class tst_ProtocolUdp final : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
};

void tst_ProtocolUdp::roundTrip()
{
    TestSupport::WorkDir dir;
    dir.writeIni("[Client]\nip=127.0.0.1\nport=0\n");

    // An ephemeral port, found free just before the handler takes it; retried a few times.
    std::unique_ptr<cUdpHandler> handler;
    quint16 clientPort = 0;
    for (int attempt = 0; attempt < 5 && !(handler && handler->isBound()); ++attempt) {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        clientPort = probe.localPort();
        probe.close();
        handler = std::make_unique<cUdpHandler>(QStringLiteral("127.0.0.1"), clientPort);
    }
    QVERIFY(handler->isBound());

    TestSupport::Peer intercom(QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(intercom.port() != 0);
    const QHostAddress client(QStringLiteral("127.0.0.1"));

    SIP_Device device(QStringLiteral("Gate"), QStringLiteral("127.0.0.2"), intercom.port(), QStringLiteral("12#4"),
                      QString(), QString(), QString());
    connect(handler.get(), &cUdpHandler::statusUpdate, &device, &SIP_Device::getDatagram);
    connect(&device, &SIP_Device::sendDatagram, handler.get(), &cUdpHandler::sendDatagram);
    QSignalSpy messages(&device, &SIP_Device::statusUpdate);

    // A status frame from the intercom arrives as state and a message, and the client asks who it is.
    intercom.send(statusFrame(0x07, QStringLiteral("0A"), QStringLiteral("V2.10")).toLatin1(), client, clientPort);
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 3000);
    QCOMPARE(messages.at(0).at(1).toString(), QStringLiteral("127.0.0.2"));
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

QTEST_GUILESS_MAIN(tst_ProtocolUdp)
#include "tst_protocol_udp.moc"
