// The simulator's device side of the protocol, checked from the client's seat: a UDP peer on
// 127.0.0.1 plays the client and reads the status frames the way the client does.
#include "TestSupport.h"

#include "DoorlinxConfig.h"
#include "base/PasscodeScrambler.h"
#include "events/cEventStream.h"
#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"
#include "sim/SimConfig.h"
#include "sim/SimController.h"
#include "sim/SimDevice.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

using namespace TestSupport;

namespace {

// The client's address as the frames carry it, eight hex digits: 7F000001.
const QString clientHex = ipToHex(QStringLiteral("127.0.0.1"));
const QString passcode = QStringLiteral("1234");

// A status frame as the client takes it apart.
struct Status
{
    // For a frame that fails the check only raw is filled in. The -1 cannot be mistaken for a
    // sequence number, which is 0 to 255.
    bool valid = false;
    int seq = -1;
    QString code;
    QString param; // trimmed, as the client reads it
    // Kept for broken frames too: failure messages print it, and duplicateAndCorrupted() compares
    // and cuts it directly.
    QString raw;
};

// Uses the client's own parseStatusFrame(), so a frame counts as valid here exactly when the
// client's parser accepts it.
Status parse(const QByteArray &datagram)
{
    Status status;
    status.raw = QString::fromLatin1(datagram);
    const StatusFrameFields fields = parseStatusFrame(status.raw);
    status.valid = fields.check == StatusFrameFields::Valid;
    if (!status.valid)
        return status;
    status.seq = fields.seqNr;
    status.code = fields.codeText.toString();
    status.param = fields.parameter.trimmed().toString();
    return status;
}

// The client's reverse shift of the I/O status parameter, written out from its formula.
QString clientDecode(const QString &param, int seqNr)
{
    // Only the first 23 characters are shifted; whatever follows is passed through from this copy.
    QString out = param;
    for (int i = 0; i < out.size() && i < 23; ++i) {
        const int c = out.at(i).unicode() & 0xFF;
        // The key grows by one with each position and starts over after 93, so equal characters
        // next to each other come out different.
        const int k = (seqNr + i) % 94;
        // Takes the key off within the 94 characters from 32 to 125. The 62 is 94 - 32, which
        // keeps the sum from going negative. With number 5 at position 0, '5' is 53: (53 + 62 - 5)
        // % 94 + 32 = 48, which is '0'.
        out[i] = QChar((c + 62 - k) % 94 + 32);
    }
    return out;
}

// Builds prefix (6), address (8), number (2), passcode (4), command (5) and checksum (2), 27
// characters for a five-character command. Number 10 is written "0A". The checksum is worked out
// over whatever is passed in, so a wrong passcode still gives a frame with a correct sum.
QString commandFrame(const QString &command, const QString &code = passcode, int seq = 5)
{
    const QString body = QStringLiteral("KSRCMD") + clientHex +
                         QString::number(seq, 16).rightJustified(2, QLatin1Char('0')).toUpper() + code + command;
    return body + checksum(body);
}

// Here the passcode stands behind the payload, not in front of it. With a payload of three the
// frame has 5 + 8 + 2 + 3 + 4 + 2 = 24 characters, and the payload sits at positions 15 to 17.
QString remoteFrame(const QString &payload, const QString &code = passcode, int seq = 6)
{
    const QString body = QStringLiteral("KSREM") + clientHex +
                         QString::number(seq, 16).rightJustified(2, QLatin1Char('0')).toUpper() + payload + code;
    return body + checksum(body);
}

} // namespace

// The cases drive a SimDevice through two doors: frames sent by the client peer, and direct calls
// such as ring() that an operator would cause. What comes back is read one frame at a time with
// next(), so an unexpected extra frame upsets the check that follows it.
class tst_Simulator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startupSequence();
    void acknowledgementKeys_data();
    void acknowledgementKeys();
    void outgoingCallAndHangUp();
    void incomingCall_data();
    void incomingCall();
    void relayByRemoteFrame();
    void ioShiftRoundTrip_data();
    void ioShiftRoundTrip();
    void ioFramesSurviveTrimming();
    void ignoredFrames_data();
    void ignoredFrames();
    void identificationReplies();
    void dropping();
    void keepAliveCycle();
    void silenceAndReset();
    void duplicateAndCorrupted();
    void operatorCommands();
    void clientIniRoundTrip();
    void everyEventKind();
    void clientIniOddEntries();

private:
    void startDevice();
    void send(const QString &frame);
    // The default leaves ample time for the shortened timings of init(). A case passes more where
    // the device itself has to wait first, as for a relay that runs two seconds.
    Status next(int timeoutMs = 2000);

    std::unique_ptr<WorkDir> workDir;
    std::unique_ptr<Peer> client;
    std::unique_ptr<SimDevice> device;
    // Read when startDevice() builds the device, so a case that needs other settings has to change
    // them before that call.
    SimDeviceConfig config;
    SimTiming timing;
};

void tst_Simulator::init()
{
    workDir = std::make_unique<WorkDir>();
    // Comes before any device, because a device is constructed with the address and port of this
    // peer.
    client = std::make_unique<Peer>(QHostAddress(QStringLiteral("127.0.0.1")));
    // One test object serves all cases, so config and timing are set back to their defaults first;
    // otherwise a hardware code or keep-alive set by one case would reach the next.
    config = SimDeviceConfig();
    config.name = QStringLiteral("Test Door");
    config.address = QHostAddress(QStringLiteral("127.0.0.9"));
    config.passcode = passcode;
    config.id = QStringLiteral("SIM-9");
    timing = SimTiming();
    // With 0 no keep-alive is sent. Frames arriving by the clock would otherwise land between the
    // ones a case expects.
    timing.keepAliveMs = 0;
    // The steps of a call and the restart are cut to fractions of a second so that the cases need
    // not wait for them.
    timing.stepMs = 20;
    timing.answerAfterMs = 100;
    timing.restartMs = 50;
}

void tst_Simulator::cleanup()
{
    // Taken down in the reverse order of init(), so the device is gone before the peer it sends
    // to. After operatorCommands() the pointer is already null, which reset() accepts.
    device.reset();
    client.reset();
    workDir.reset();
}

// Starts the device and takes its three start-up frames off the socket, so the next call of next()
// returns the first frame that the case itself has caused.
void tst_Simulator::startDevice()
{
    device = std::make_unique<SimDevice>(config, client->address(), client->port(), timing);
    QVERIFY2(device->start(), qPrintable(device->errorString()));
    // The start-up sequence is checked on its own; the other cases begin after it.
    for (int i = 0; i < 3; ++i)
        QVERIFY(next().valid);
}

void tst_Simulator::send(const QString &frame)
{
    // The port is asked from the running device, as it is the one its socket really has.
    client->send(frame.toLatin1(), config.address, device->localPort());
}

Status tst_Simulator::next(int timeoutMs)
{
    return parse(client->receive(timeoutMs));
}

void tst_Simulator::startupSequence()
{
    // Not started through startDevice(), which would swallow the very frames that are checked
    // here.
    device = std::make_unique<SimDevice>(config, client->address(), client->port(), timing);
    QVERIFY(device->start());
    // The three are initialised from left to right, so they take the frames in the order of
    // arrival.
    const Status idle = next(), login = next(), id = next();
    for (const Status &s : {idle, login, id})
        QVERIFY2(s.valid, qPrintable(s.raw));
    QCOMPARE(idle.code, QStringLiteral("0A"));
    QCOMPARE(idle.param, config.firmware);
    QCOMPARE(login.code, QStringLiteral("4C"));
    QCOMPARE(login.param, QStringLiteral("1"));
    QCOMPARE(id.code, QStringLiteral("14"));
    QCOMPARE(id.param, QStringLiteral("SIM-9"));
    // Neighbouring frames need different numbers, because the client takes a repeated number for a
    // duplicate and drops the frame.
    QVERIFY(idle.seq != login.seq && login.seq != id.seq);

    // A second simulator on the same address and port cannot start, and says why.
    SimDeviceConfig same = config;
    // Takes over the port that the first device really holds, so the second one meets an address
    // and port already in use.
    same.port = device->localPort();
    SimDevice second(same, client->address(), client->port(), timing);
    QVERIFY(!second.start());
    QVERIFY(!second.errorString().isEmpty());
}

// The key is the parameter of the acknowledgement, by which a client can match it to what it sent.
// For a command it is the address and the command, without number and passcode; for a remote frame
// it is the frame itself, up to 24 characters.
void tst_Simulator::acknowledgementKeys_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("key");
    QTest::addRow("accept while idle") << commandFrame(QStringLiteral("r2000")) << clientHex + QStringLiteral("r2000");
    QTest::addRow("hang up while idle") << commandFrame(QStringLiteral("r3000")) << clientHex + QStringLiteral("r3000");
    QTest::addRow("expert command") << commandFrame(QStringLiteral("c12AB")) << clientHex + QStringLiteral("c12AB");
    // Written out by hand because commandFrame() makes the digits upper case. The checksum is
    // taken over the lower-case text, so the spelling of the number is the one thing unusual here.
    QTest::addRow("lower-case sequence digits")
        << QString(QStringLiteral("KSRCMD") + clientHex + QStringLiteral("0a") + passcode + QStringLiteral("r3000") +
                   checksum(QStringLiteral("KSRCMD") + clientHex + QStringLiteral("0a") + passcode +
                            QStringLiteral("r3000")))
        << clientHex + QStringLiteral("r3000");
    const QString opener = remoteFrame(QStringLiteral("102"));
    QTest::addRow("door opener") << opener << opener;
    const QString relay2 = remoteFrame(QStringLiteral("200"));
    QTest::addRow("relay 2 off") << relay2 << relay2;
    // A payload of seven makes 28 characters, and the parameter holds 24: the key loses the last
    // two of the passcode and the checksum.
    const QString longer = remoteFrame(QStringLiteral("1020304"));
    QTest::addRow("longer payload, cut to the parameter") << longer << longer.left(24);
}

void tst_Simulator::acknowledgementKeys()
{
    QFETCH(QString, frame);
    QFETCH(QString, key);
    startDevice();
    send(frame);
    const Status ack = next();
    QVERIFY2(ack.valid, qPrintable(ack.raw));
    QCOMPARE(ack.code, QStringLiteral("1E"));
    QCOMPARE(ack.param, key);
    // Applies to the two plain relay frames. The longer one has 28 characters and is left out by
    // the size.
    if (frame.startsWith(QLatin1String("KSREM")) && frame.size() == 24) {
        // The client reads the relay of an acknowledged relay frame at parameter positions 15..17.
        QCOMPARE(ack.param.mid(15, 3), frame.mid(15, 3));
    }
}

// Follows a call from the client's side: acknowledgement, progress, connection, a second call that
// must not disturb it, and the hang-up.
void tst_Simulator::outgoingCallAndHangUp()
{
    startDevice();
    send(commandFrame(QStringLiteral("r1740")));
    const Status ack = next();
    QCOMPARE(ack.code, QStringLiteral("1E"));
    // The acknowledgement comes before the first status of the call, so it has to be taken off the
    // socket first.
    QCOMPARE(ack.param, clientHex + QStringLiteral("r1740"));
    QStringList codes;
    for (int i = 0; i < 4; ++i) {
        const Status s = next();
        QVERIFY2(s.valid, qPrintable(s.raw));
        // The command carries the number in hex and the status frames report it in decimal: 74 is
        // 7 * 16 + 4 = 116.
        QCOMPARE(s.param, QStringLiteral("116"));
        codes << s.code;
    }
    QCOMPARE(codes, (QStringList{"06", "07", "08", "05"}));
    QCOMPARE(device->call(), SimDevice::Call::Connected);

    // A second call while connected is acknowledged and changes nothing.
    send(commandFrame(QStringLiteral("r1650"), passcode, 7));
    QCOMPARE(next().code, QStringLiteral("1E"));
    // The wait is longer than the 20 ms step and the 100 ms until an answer, so a second call that
    // did start would show up here.
    QVERIFY(client->drain(150).isEmpty());

    send(commandFrame(QStringLiteral("r3000"), passcode, 8));
    QCOMPARE(next().code, QStringLiteral("1E"));
    const Status ended = next(), idle = next();
    QCOMPARE(ended.code, QStringLiteral("02"));
    QCOMPARE(idle.code, QStringLiteral("0A"));
    // The idle frame after a call has an empty parameter, unlike the one at start-up, which names
    // the firmware.
    QCOMPARE(idle.param, QString());
    QCOMPARE(device->call(), SimDevice::Call::Idle);
}

// The list mixes two things: entries that begin with 'r' are commands for the test to send at that
// point, the others are status codes it has to receive.
void tst_Simulator::incomingCall_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("codes");
    QTest::addRow("accept, then hang up") << QStringLiteral("r2000") << QStringList{"05", "r3000", "02", "0A"};
    QTest::addRow("refuse") << QStringLiteral("r3000") << QStringList{"02", "0A"};
}

void tst_Simulator::incomingCall()
{
    QFETCH(QString, command);
    QFETCH(QStringList, codes);
    startDevice();
    device->ring(QStringLiteral("Mr Smith"));
    const Status ring = next();
    QCOMPARE(ring.code, QStringLiteral("01"));
    QCOMPARE(ring.param, QStringLiteral("Mr Smith"));

    send(commandFrame(command));
    // Only the key is compared; the code of an acknowledgement is checked by
    // acknowledgementKeys().
    QCOMPARE(next().param, clientHex + command);
    // Starts away from the 5 that commandFrame() used for the first command, so a later command
    // does not look like a repetition of it.
    int seq = 9;
    for (const QString &code : std::as_const(codes)) {
        if (code.startsWith(QLatin1Char('r'))) {
            send(commandFrame(code, passcode, seq++));
            QCOMPARE(next().param, clientHex + code);
            continue;
        }
        const Status s = next();
        QCOMPARE(s.code, code);
        // The caller's name goes with the frames of the call; the idle frame that closes it has
        // none.
        if (code != QLatin1String("0A"))
            QCOMPARE(s.param, QStringLiteral("Mr Smith"));
    }
    QCOMPARE(device->call(), SimDevice::Call::Idle);
}

void tst_Simulator::relayByRemoteFrame()
{
    startDevice();
    send(remoteFrame(QStringLiteral("102")));
    QCOMPARE(next().code, QStringLiteral("1E"));
    const Status on = next();
    QCOMPARE(on.code, QStringLiteral("46"));
    // The shift depends on the sequence number, so a parameter can be decoded only with the number
    // of the frame it came in.
    const QString event = clientDecode(on.param, on.seq);
    // Eight characters stand in front, which mid(8) skips, and seven describe the event.
    QCOMPARE(event.size(), 15);
    QCOMPARE(event.mid(8), QStringLiteral("00q1302")); // index 0, relay 1, remote, 2 s
    QVERIFY(device->output(1));

    // The switch-off event comes by itself when the two seconds have run out.
    const Status off = next(3500);
    QCOMPARE(off.code, QStringLiteral("46"));
    // The same report with a time of 00, which is how switching off is told.
    QCOMPARE(clientDecode(off.param, off.seq).mid(8), QStringLiteral("00q1300"));
    QVERIFY(!device->output(1));

    // "01" switches on for good; "00" switches off at once.
    send(remoteFrame(QStringLiteral("401"), passcode, 7));
    QCOMPARE(next().code, QStringLiteral("1E"));
    const Status io2 = next();
    // Output 4 with the time 01, which this device takes as on without an end, so no switch-off
    // event is awaited before the "00" is sent.
    QCOMPARE(clientDecode(io2.param, io2.seq).mid(8), QStringLiteral("00q4301"));
    QVERIFY(device->output(4));
    send(remoteFrame(QStringLiteral("400"), passcode, 8));
    QCOMPARE(next().code, QStringLiteral("1E"));
    const Status io2off = next();
    QCOMPARE(clientDecode(io2off.param, io2off.seq).mid(8), QStringLiteral("00q4300"));
    QVERIFY(!device->output(4));
}

void tst_Simulator::ioShiftRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("event report") << QStringLiteral("000000000Cq1405");
    QTest::addRow("every character from space to }") << [] {
        QString all;
        for (int c = 32; c <= 125; ++c)
            all += QChar(c);
        // Cut to the 23 positions that are shifted, which leaves the characters from blank (32) to
        // '6' (54).
        return all.left(23);
    }();
    // Blank (32) and '}' (125) are the first and last characters of the shifted range, where an
    // error in the wrap-around would show first.
    QTest::addRow("ends at the edges") << QStringLiteral(" }} a }");
    // The letters a to w fill positions 0 to 22, so XYZ begins at 23, the first position that is
    // not shifted.
    QTest::addRow("position 23 and beyond unchanged") << QStringLiteral("abcdefghijklmnopqrstuvwXYZ");
}

void tst_Simulator::ioShiftRoundTrip()
{
    QFETCH(QString, text);
    // Runs through every value of a one-byte number, including 94 and 188, where the key starts
    // over.
    for (int seq = 0; seq < 256; ++seq) {
        const QString shifted = SimDevice::shiftIoParameter(text, quint8(seq));
        QCOMPARE(shifted.size(), text.size());
        QCOMPARE(shifted.mid(23), text.mid(23));
        QCOMPARE(clientDecode(shifted, seq), text);
        // At position 0 the key is the number modulo 94. It is zero for 0, 94 and 188, where the
        // first character rightly stays as it is, so these are left out.
        if (text.size() > 1 && seq % 94 != 0)
            QVERIFY(shifted.at(0) != text.at(0)); // the shift is not a no-op
    }
}

void tst_Simulator::ioFramesSurviveTrimming()
{
    // Over more than 94 sequence numbers some shifted texts would start or end with a blank, which
    // the client trims away; every event must still decode to its full report.
    startDevice();
    for (int i = 0; i < 120; ++i) {
        device->ioEvent(3, 1, 1, 7);
        const Status s = next();
        QVERIFY2(s.valid && s.code == QLatin1String("46"), qPrintable(s.raw));
        // Index 7 comes out as 07 after the eight zeros, then q, output 3, the 1 of the third
        // argument and the time 01.
        QCOMPARE(clientDecode(s.param, s.seq), QStringLiteral("0000000007q3101"));
    }
}

// Each row is a frame the device has to pass over without a reply. Most differ from a good frame
// in one respect, so a row that fails points to the check concerned.
void tst_Simulator::ignoredFrames_data()
{
    QTest::addColumn<QString>("frame");
    const QString good = commandFrame(QStringLiteral("r2000"));
    QString badSum = good;
    // Position 26 is the last of the 27 characters, the second checksum digit. It is swapped for
    // another valid hex digit, so the form stays right and only the sum is wrong.
    badSum[26] = badSum[26] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    QTest::addRow("command, wrong checksum") << badSum;
    // The checksum matches this text, so nothing but the passcode can be the reason for ignoring
    // it.
    QTest::addRow("command, wrong passcode") << commandFrame(QStringLiteral("r2000"), QStringLiteral("4321"));
    QTest::addRow("command, lower-case checksum") << []() -> QString {
        // A sequence number whose checksum has a letter in it, so lower case makes a difference.
        for (int seq = 0; seq < 256; ++seq) {
            // The first 25 characters are the frame without its checksum. Numbers are tried until
            // the sum contains a letter, because digits alone would look the same in lower case
            // and the frame would be a good one.
            const QString body = commandFrame(QStringLiteral("r1740"), passcode, seq).left(25);
            if (checksum(body) != checksum(body).toLower())
                return body + checksum(body).toLower();
        }
        return QString();
    }();
    QTest::addRow("command, one character short") << good.left(26);
    QTest::addRow("remote, wrong passcode") << remoteFrame(QStringLiteral("102"), QStringLiteral("FFFF"));
    QString badRemote = remoteFrame(QStringLiteral("102"));
    // Position 5 is the first digit of the address, turned from 7 into D. The checksum is left as
    // it was and no longer fits.
    badRemote[5] = QLatin1Char('D');
    QTest::addRow("remote, changed address") << badRemote;
    // This is what devices send to clients; a device that receives one must not answer it.
    QTest::addRow("status frame") << statusFrame(1, QStringLiteral("0A"), QString());
    QTest::addRow("empty") << QString();
    // The length is given because the text starts with a zero byte, where a length found by
    // searching for the terminator would be 0.
    QTest::addRow("binary") << QString::fromLatin1(QByteArray("\x00\xff\x01KSRCMD\n", 11));
    QTest::addRow("prefix only") << QStringLiteral("KSREM");
}

void tst_Simulator::ignoredFrames()
{
    QFETCH(QString, frame);
    startDevice();
    // Attached after the start-up, so the first entry recorded belongs to the frame under test.
    QSignalSpy trace(device.get(), &SimDevice::trace);
    send(frame);
    // Silence alone could also mean that the frame never arrived, so the trace is asked next for
    // the word "ignored".
    QVERIFY(client->drain(300).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!trace.isEmpty(), 1000);
    QVERIFY2(trace.first().first().toString().contains(QLatin1String("ignored")),
             qPrintable(trace.first().first().toString()));
    // Still alive and answering.
    send(commandFrame(QStringLiteral("r2000")));
    QCOMPARE(next().code, QStringLiteral("1E"));
}

void tst_Simulator::identificationReplies()
{
    // Values unlike each other, so that the two replies below cannot be confused.
    config.hardwareCode = QStringLiteral("B7");
    config.pcbMajor = QLatin1Char('2');
    config.pcbMinor = QLatin1Char('4');
    startDevice();
    send(commandFrame(QStringLiteral("a0FFC"), passcode, 0));
    const Status type = next();
    QCOMPARE(type.code, QStringLiteral("32"));
    // The length is checked before at(8) is used, since QString::at() must not be called beyond
    // the end.
    QVERIFY(type.param.size() >= 11);
    QCOMPARE(type.param.at(8), QLatin1Char('b'));
    QCOMPARE(type.param.mid(9, 2), QStringLiteral("B7"));

    send(commandFrame(QStringLiteral("a0FFB"), passcode, 1));
    const Status pcb = next();
    QCOMPARE(pcb.code, QStringLiteral("32"));
    QVERIFY(pcb.param.size() >= 11);
    QCOMPARE(pcb.param.at(8), QLatin1Char('b'));
    // The two single characters for the board, 2 and 4, are sent side by side where the other
    // reply has the hardware code.
    QCOMPARE(pcb.param.mid(9, 2), QStringLiteral("24"));
    // Answered by the reply alone, no separate acknowledgement.
    QVERIFY(client->drain(150).isEmpty());
}

// Dropping follows a fixed pattern and not chance: at 50 percent the first frame is lost, the
// second answered and the third lost again. The case relies on this order.
void tst_Simulator::dropping()
{
    startDevice();
    device->setDropPercent(50);
    const QString frame = commandFrame(QStringLiteral("r2000"));
    send(frame);
    QVERIFY(client->drain(200).isEmpty()); // the first is dropped
    // The same text with the same sequence number, as when a client repeats a frame that got no
    // answer; it has to be acknowledged.
    send(frame);
    QCOMPARE(next().code, QStringLiteral("1E"));
    send(frame);
    QVERIFY(client->drain(200).isEmpty());

    // Four frames and not one, since a single lost frame would also fit the pattern of 50 percent.
    device->setDropPercent(100);
    for (int i = 0; i < 4; ++i)
        send(frame);
    QVERIFY(client->drain(300).isEmpty());

    device->setDropPercent(0);
    send(frame);
    QCOMPARE(next().code, QStringLiteral("1E"));
}

void tst_Simulator::keepAliveCycle()
{
    // Short enough for two full rounds to pass quickly. It is set before startDevice() because the
    // device is built with this timing.
    timing.keepAliveMs = 50;
    startDevice();
    QStringList idle;
    for (int i = 0; i < 6; ++i)
        idle << next().code;
    // The keep-alive sends one frame at a time and goes round the three codes, beginning with 4C.
    QCOMPARE(idle, (QStringList{"4C", "14", "0A", "4C", "14", "0A"}));

    // "System idle" would end the client's call: never during one.
    device->ring(QStringLiteral("Visitor"));
    QStringList ringing;
    // The ring and six keep-alives: without the rule two full rounds would fit in, and with them
    // an idle frame.
    for (int i = 0; i < 7; ++i)
        ringing << next().code;
    QCOMPARE(ringing.first(), QStringLiteral("01"));
    QVERIFY2(!ringing.contains(QStringLiteral("0A")), qPrintable(ringing.join(u' ')));
}

void tst_Simulator::silenceAndReset()
{
    timing.keepAliveMs = 200;
    startDevice();
    QCOMPARE(next().code, QStringLiteral("4C")); // the first keep-alive
    device->fallSilent(700);
    QVERIFY(device->isSilent());
    send(commandFrame(QStringLiteral("r2000")));
    // Keep-alives are due every 200 ms, so 500 ms of quiet is more than their absence by chance,
    // and it ends before the silence of 700 ms does.
    QVERIFY(client->drain(500).isEmpty()); // neither keep-alive nor an answer
    const Status back = next(1500);
    QVERIFY2(back.valid, qPrintable(back.raw));
    // A 4C again, not the 14 that would follow the 4C read before the silence.
    QCOMPARE(back.code, QStringLiteral("4C"));
    QVERIFY(!device->isSilent());

    timing.keepAliveMs = 0;
    // This resets the pointer and destroys the device; device->reset() further down is the
    // simulator's own restart.
    device.reset();
    // Takes away keep-alives the old device had already sent, which startDevice() would otherwise
    // count among the new start-up frames.
    client->drain(50);
    startDevice();
    device->ring(QStringLiteral("Visitor"));
    QCOMPARE(next().code, QStringLiteral("01"));
    device->reset();
    const Status reset = next();
    QCOMPARE(reset.code, QStringLiteral("52"));
    QCOMPARE(reset.param, QString());
    // The restart ends the ringing without a status of its own for the call: 52 comes first and
    // the start-up frames follow it.
    QCOMPARE(device->call(), SimDevice::Call::Idle);
    QStringList again;
    for (int i = 0; i < 3; ++i)
        again << next().code;
    QCOMPARE(again, (QStringList{"0A", "4C", "14"}));
}

void tst_Simulator::duplicateAndCorrupted()
{
    startDevice();
    device->sendStatus(QStringLiteral("3C"), QStringLiteral("bus"));
    const Status sound = next();
    device->sendDuplicate();
    const Status duplicate = next();
    // The raw text is compared, so the number and the checksum have to be repeated as well.
    QCOMPARE(duplicate.raw, sound.raw);

    device->sendCorrupted();
    const Status corrupted = next();
    QVERIFY(!corrupted.valid);
    // Still full length: 6 characters in front, 24 of parameter and 2 of checksum.
    QCOMPARE(corrupted.raw.size(), 32);
    // parse() fills in no parameter for an invalid frame, so it is cut from the raw text: left(30)
    // takes off the checksum and right(24) the front. It can still be read, so the damage lies
    // elsewhere.
    QCOMPARE(corrupted.raw.left(30).right(24).trimmed(), QStringLiteral("1"));

    // The client rejects a repeated number as a duplicate: the next frame must differ from the
    // last one it accepted, also across the 255 to 0 wrap.
    int previous = sound.seq;
    // More than 256 frames, so the number passes from 255 to 0 at least once whatever it began
    // with.
    for (int i = 0; i < 300; ++i) {
        device->sendStatus(QStringLiteral("3C"), QString());
        const Status s = next();
        QVERIFY(s.valid);
        QVERIFY(s.seq != previous);
        previous = s.seq;
    }
}

void tst_Simulator::operatorCommands()
{
    startDevice();
    SimController controller;
    // release() leaves the device member null, so cleanup() does not delete the object, and
    // send(), which reads the port through that member, cannot be used in this case.
    auto *owned = device.release();
    controller.addDevice(owned);
    QSignalSpy output(&controller, &SimController::output);
    QSignalSpy quit(&controller, &SimController::quitRequested);

    // Nonsense never reaches the network and never ends the simulator.
    const QStringList nonsense = {QStringLiteral("ring"),
                                  QStringLiteral("ring 7"),
                                  QStringLiteral("io 1 5 1"),
                                  QStringLiteral("io 1 1 256"),
                                  QStringLiteral("io 1 1 1 9"),
                                  QStringLiteral("drop 1 101"),
                                  QStringLiteral("silent 1 -4"),
                                  QStringLiteral("silent 1 nan"),
                                  QStringLiteral("send 1 ABC"),
                                  QStringLiteral("wait x"),
                                  QStringLiteral("frobnicate"),
                                  QStringLiteral("ring \"unterminated"),
                                  QString(QChar(0)) + QStringLiteral("\x01\x7f"),
                                  QStringLiteral("   "),
                                  QStringLiteral("# a comment")};
    for (const QString &line : nonsense)
        controller.enqueue(line);
    QVERIFY(client->drain(200).isEmpty());
    QVERIFY(quit.isEmpty());
    // Of the 15 lines the blank one and the comment need no reply, so the bound counts the faulty
    // ones with one to spare.
    QVERIFY(output.size() >= 12);

    // The quotes keep a device name with a blank together. What follows is the caller and needs
    // none: both words arrive as one parameter.
    controller.enqueue(QStringLiteral("ring \"Test Door\" Mrs Jones"));
    const Status ring = next();
    QCOMPARE(ring.code, QStringLiteral("01"));
    QCOMPARE(ring.param, QStringLiteral("Mrs Jones"));
    // The same device, this time chosen by its address instead of its name.
    controller.enqueue(QStringLiteral("hangup 127.0.0.9"));
    QCOMPARE(next().code, QStringLiteral("04")); // missed, then idle
    QCOMPARE(next().code, QStringLiteral("0A"));

    // "wait" holds back what follows it; the end of input quits once the queue has run.
    controller.enqueue(QStringLiteral("wait 0.3"));
    controller.enqueue(QStringLiteral("io all 2 0 1 255"));
    // Called while the wait is still running, so it must not quit at once; the io line behind the
    // wait has to go out first.
    controller.endOfInput();
    QVERIFY(controller.isWaiting());
    QVERIFY(client->drain(100).isEmpty());
    QVERIFY(quit.isEmpty());
    const Status io = next();
    // The arguments appear as index 255 in hex (FF), q, output 2, the 1 and a time of 00 for off.
    QCOMPARE(clientDecode(io.param, io.seq).mid(8), QStringLiteral("FFq2100"));
    QTRY_COMPARE_WITH_TIMEOUT(quit.size(), 1, 1000);
}

// Writes the demo settings, checks how they are stored, reads them back as a setup, and finally
// makes sure that a file already there is not overwritten.
void tst_Simulator::clientIniRoundTrip()
{
    QString message;
    QVERIFY(SimConfig::writeDemoIni(workDir->path(), QStringLiteral("127.0.0.1"), 9123, &message));
    const QString path = workDir->path() + QStringLiteral("/Doorlinx.ini");
    // Windows has no mode bits: the file takes its folder's ACL there.
#ifndef Q_OS_WIN
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
#endif

    // Stored scrambled, the way the client stores them.
    QSettings raw(path, QSettings::IniFormat);
    const QString key = QString::fromLatin1(DoorlinxConfig::passcodeKey);
    // QSettings numbers array entries from 1 in the file, so device/1 is the first device. Its
    // address goes into the scrambling and has to be the one stored with it.
    QCOMPARE(raw.value(QStringLiteral("DeviceList/device/1/authentication")).toString(),
             scramblePasscode(QStringLiteral("1234"), QStringLiteral("127.0.0.2"), key, false));
    // The number of entries that QSettings keeps next to an array; reading the array back depends
    // on it.
    QCOMPARE(raw.value(QStringLiteral("DeviceList/device/size")).toInt(), 3);

    const SimSetup setup = SimConfig::readClientIni(path);
    QCOMPARE(setup.clientIp, QStringLiteral("127.0.0.1"));
    QCOMPARE(setup.clientPort, quint16(9123));
    QCOMPARE(setup.devices.size(), 3);
    QStringList names, passcodes, addresses;
    for (const SimDeviceConfig &d : setup.devices) {
        names << d.name;
        passcodes << d.passcode;
        addresses << d.address.toString();
    }
    QCOMPARE(names, (QStringList{"Front Door", "Garage", "Lobby"}));
    QCOMPARE(passcodes, (QStringList{"1234", "2580", "3690"}));
    // Each one is what an operator types into Add Device: four of 0-9, * and #, no F padding.
    static const QRegularExpression typeable(QRegularExpression::anchoredPattern(QStringLiteral("[0-9*#]{4}")));
    // The default passcode of a new SimDeviceConfig is added to the list, since it has to be
    // typeable as well.
    for (const QString &p : std::as_const(passcodes) + QStringList{SimDeviceConfig().passcode})
        QVERIFY2(typeable.match(p).hasMatch(), qPrintable(p));
    QCOMPARE(addresses, (QStringList{"127.0.0.2", "127.0.0.3", "127.0.0.4"}));

    // An existing file is the client's: it is left alone.
    raw.setValue(QStringLiteral("Client/port"), QStringLiteral("9999"));
    // Puts the changed port into the file now, because readClientIni() is given the path and not
    // this object.
    raw.sync();
    QVERIFY(SimConfig::writeDemoIni(workDir->path(), QStringLiteral("127.0.0.1"), 9123, &message));
    // The call before reported success although it wrote nothing: the port is still the changed
    // one and not 9123.
    QCOMPARE(SimConfig::readClientIni(path).clientPort, quint16(9999));
}

void tst_Simulator::clientIniOddEntries()
{
    const QString key = QString::fromLatin1(DoorlinxConfig::passcodeKey);
    const QByteArray scrambled =
        scramblePasscode(QStringLiteral("12*#"), QStringLiteral("10.0.0.7"), key, false).toLatin1();
    QSettings ini(workDir->path() + QStringLiteral("/Doorlinx.ini"), QSettings::IniFormat);
    // Group and key names are in another case than elsewhere in this file, here and in the rows
    // below; the reader has to find them all the same.
    ini.setValue(QStringLiteral("CLIENT/IP"), QStringLiteral("127.0.0.1"));
    ini.setValue(QStringLiteral("CLIENT/Port"), QStringLiteral("80")); // below 1024: 8112, as the client does
    ini.beginGroup(QStringLiteral("devicelist"));
    ini.beginWriteArray(QStringLiteral("Device"));
    // Two of the five rows survive. The repeated address is dropped in favour of the first entry
    // and without a warning; the missing port and the bad address each give one.
    const struct
    {
        const char *name, *ip, *port;
    } rows[] = {{"Kept", "10.0.0.7", "1500"},
                {"Same address", "10.0.0.7", "1600"},
                {"No port", "10.0.0.8", ""},
                {"Bad address", "garden", "1500"},
                {"Second", "10.0.0.9", "1501"}};
    for (int i = 0; i < 5; ++i) {
        ini.setArrayIndex(i);
        ini.setValue(QStringLiteral("NAME"), QLatin1String(rows[i].name));
        ini.setValue(QStringLiteral("ip"), QLatin1String(rows[i].ip));
        ini.setValue(QStringLiteral("Port"), QLatin1String(rows[i].port));
        ini.setValue(QStringLiteral("authentication"), QString::fromLatin1(scrambled));
    }
    ini.endArray();
    ini.endGroup();
    // The reader opens the file by name, so the values have to be on disk before it is called.
    ini.sync();

    const SimSetup setup = SimConfig::readClientIni(QStringLiteral("Doorlinx.ini"));
    QCOMPARE(setup.clientPort, quint16(8112));
    QCOMPARE(setup.devices.size(), 2);
    QCOMPARE(setup.devices.at(0).name, QStringLiteral("Kept"));
    QCOMPARE(setup.devices.at(0).port, quint16(1500));
    QCOMPARE(setup.devices.at(0).passcode, QStringLiteral("12*#"));
    QCOMPARE(setup.devices.at(1).name, QStringLiteral("Second"));
    QCOMPARE(setup.warnings.size(), 2); // no port, bad address

    // A missing file is told through the warnings of the setup that comes back.
    QVERIFY(!SimConfig::readClientIni(QStringLiteral("missing.ini")).warnings.isEmpty());

    SimDeviceConfig device;
    QString error;
    // The parts are address, port, passcode and name. Only the first three colons separate, so
    // "Back: Gate" keeps its own, and the short passcode 12 is filled up with F to four places.
    QVERIFY(SimConfig::parseDeviceOption(QStringLiteral("127.0.0.5:8111:12:Back: Gate"), &device, &error));
    QCOMPARE(device.passcode, QStringLiteral("12FF"));
    QCOMPARE(device.name, QStringLiteral("Back: Gate"));
    // The same object is passed again. Without a passcode in the text it gets the default 0000 and
    // does not keep the 12FF from before.
    QVERIFY(SimConfig::parseDeviceOption(QStringLiteral("127.0.0.6:8111"), &device, &error));
    QCOMPARE(device.passcode, QStringLiteral("0000"));
    // In turn: no port, port 0, a port above 65535, a host name instead of an address, a passcode
    // of five characters, and one with letters.
    for (const char *bad :
         {"127.0.0.5", "127.0.0.5:0", "127.0.0.5:70000", "host:8111", "127.0.0.5:8111:12345", "127.0.0.5:8111:ab"})
        QVERIFY2(!SimConfig::parseDeviceOption(QLatin1String(bad), &device, &error), bad);
}

// Couples the simulator with a real SIP_Device and cEventStream and plays through calls, relays,
// loss and silence. The steps build on one another: each starts from the call state that the one
// before has left.
void tst_Simulator::everyEventKind()
{
    startDevice();
    // The client's side: a real device object behind the client socket, on a real event stream.
    SIP_Device door(QStringLiteral("Test Door"), config.address.toString(), device->localPort(), passcode, {}, {}, {});
    // The address and port from the signal are not needed, because send() already aims at the one
    // simulated device.
    QObject::connect(&door, &SIP_Device::sendDatagram, &door,
                     [this](const QString &, quint16, const QString &frame) { send(frame); });
    // From here on this handler takes the datagrams off the client socket, so next() and drain()
    // are of no use in the rest of the case.
    QObject::connect(client->socket(), &QUdpSocket::readyRead, &door, [this, &door] {
        // One readyRead can stand for several datagrams, so all that are waiting are read before
        // returning.
        while (client->socket()->hasPendingDatagrams()) {
            QByteArray data(int(client->socket()->pendingDatagramSize()), '\0');
            client->socket()->readDatagram(data.data(), data.size());
            door.getDatagram(config.address.toString(), device->localPort(), QString::fromLatin1(data));
        }
    });
    cEventStream stream;
    stream.setDevices({&door});
    QStringList kinds;
    QObject::connect(&stream, &cEventStream::eventOccurred, &stream,
                     [&kinds](const cEvent &event) { kinds << event.kindText(); });
    QStringList all;
    // Compares everything seen since the start and not just the new events, so an event too many
    // or out of order makes the next comparison fail. The waiting runs the event loop that both
    // sides need.
    const auto expect = [&kinds, &all](const QStringList &more, int timeoutMs = 3000) {
        all += more;
        QTRY_COMPARE_WITH_TIMEOUT(kinds, all, timeoutMs);
    };

    device->ring(QStringLiteral("Anna"));
    expect({"ring"});
    door.sendCommand(QStringLiteral("r2000"));
    expect({"answered", "connected"});
    door.sendCommand(QStringLiteral("102"));
    expect({"door"});
    device->hangUp();
    expect({"ended"});
    device->ring(QStringLiteral("Bob"));
    expect({"ring"});
    // The same r3000 that hangs up a connected call refuses one that is still ringing, which gives
    // "refused" before "ended".
    door.sendCommand(QStringLiteral("r3000"));
    expect({"refused", "ended"});
    device->ring(QStringLiteral("Eve"));
    // The caller gives up before anyone answers, so "missed" takes the place of "ended".
    device->hangUp();
    expect({"ring", "missed"});
    door.sendCommand(QStringLiteral("r1740"));
    expect({"call", "connected"});
    device->hangUp();
    expect({"ended"});
    // Output 1 for 5 seconds, with 4 as third argument and index 12: an opening reported by the
    // device without any command from the client.
    device->ioEvent(1, 5, 4, 12);
    expect({"door"});
    device->setDropPercent(100);
    door.sendCommand(QStringLiteral("r2000"));
    // The command gets no acknowledgement at all. The event comes only once the client's side has
    // given up waiting, hence the longer limit.
    expect({"unanswered"}, 8000);
    device->setDropPercent(0);
    // Silence past the watchdog: its expiry is invoked rather than waited for.
    device->fallSilent(60000);
    // Called by name through the meta-object system, which reports false if no such method can be
    // invoked, so a renamed slot would fail here.
    QVERIFY(QMetaObject::invokeMethod(&door, "timedOut"));
    expect({"offline"});
    device->fallSilent(0);
    device->ring(QStringLiteral("Back"));
    // The first frame after the silence is the ring; it has to bring the device back online before
    // the ring itself is told.
    expect({"online", "ring"});
    // The ring from "Back" is still open, so the restart counts it as missed before the device is
    // reported online again.
    device->reset();
    expect({"missed", "online"});
}

// A QCoreApplication is enough for the sockets and timers used here, so the cases run without a
// display.
QTEST_GUILESS_MAIN(tst_Simulator)
#include "tst_simulator.moc"
