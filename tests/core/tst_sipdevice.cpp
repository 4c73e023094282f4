/*
 * Drives SIP_Device objects with hand-built datagrams and checks what they emit, store and time.
 * Most tests build a Fixture, feed status frames into it and compare the recorded messages and
 * frames, the getters and the device's timers; the functions ending in _data supply the rows for
 * the table-driven ones. The watchdog tests work on the one cWatchdog instance that the devices
 * share, so a device left alive by one test would show in the counts of another. Repetitions and
 * timer expiries come from real timers and need the event loop, which is why those tests wait.
 * Frame numbers matter throughout: a status frame that carries the number accepted last counts as
 * a duplicate.
 */
#include "TestSupport.h"
#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"
#include "protocol/cWatchdog.h"

#include <QAbstractEventDispatcher>

#include <QElapsedTimer>
#include <QMap>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using TestSupport::statusFrame;

namespace {

const QString deviceIp = QStringLiteral("10.0.0.7");
constexpr quint16 devicePort = 5000;
// Four characters long, and the tests count on it: a relay frame then has 24 characters, and a
// five-character command has 25 before its checksum.
const QString passcode = QStringLiteral("4711");

// Client address 192.168.1.20 is C0A80114 in every frame.
const QByteArray defaultIni = "[Client]\nip=192.168.1.20\n"
                              "[mainwindow]\nRelay1=Relay 1\nrelay2=Light\n"
                              "[HardwareID]\n1F=Door Station X\n";

// One recorded statusUpdate, without the name and address, which Fixture has compared before it
// stores the message.
struct Message
{
    // Wider than the 8 bits on the wire because the device reports 256 until it has accepted a
    // frame.
    quint16 seqNr;
    QString status;
    QString param;
};

// Looks up a timer by object name among the device's own children. Gives null when the device has
// not made that timer yet, so callers either test the pointer or first bring the timer into being.
QTimer *timer(const SIP_Device &device, const char *name)
{
    return device.findChild<QTimer *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

// A relay or I/O timer runs; the device makes them on first use.
bool running(const SIP_Device &device, const char *name)
{
    // The null check makes a timer that was never made count as not running, so tests can ask for
    // a timer before its first use.
    const QTimer *t = timer(device, name);
    return t && t->isActive();
}

// Repetition timers are the device's unnamed timers.
int pendingTimers(const SIP_Device &device)
{
    // Stopped timers are left out, so the result is the number of sent commands still waiting for
    // an acknowledgement. A timer that is given an object name drops out of this count.
    int count = 0;
    for (const QTimer *t : device.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (t->objectName().isEmpty() && t->isActive())
            ++count;
    }
    return count;
}

// Gives the length each repetition timer was set to, not the time it has left, so the result does
// not depend on how quickly the test runs.
QList<int> pendingIntervals(const SIP_Device &device)
{
    QList<int> intervals;
    for (const QTimer *t : device.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (t->objectName().isEmpty() && t->isActive())
            intervals << t->interval();
    }
    return intervals;
}

// Everything but the watchdog, which every datagram from the device's address may restart.
QString state(const SIP_Device &d)
{
    // Flattens the getters and timer states into one text, so a test can show that nothing changed
    // with a single comparison. A new piece of device state has to be added here, or the rejection
    // and duplicate tests will not notice when it changes.
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    return QStringList{d.software(),
                       d.hardware(),
                       d.id(),
                       d.callInfo(),
                       d.ioInfo(),
                       QString::number(d.sendSeqNr()),
                       QString::number(d.seqNr()),
                       QString::number(d.resets()),
                       QString::number(d.timeouts()),
                       QString::number(d.remCon()),
                       QString::number(d.devStat()),
                       flag(d.relay1()),
                       flag(d.relay2()),
                       flag(d.sipRegistered()),
                       flag(running(d, "relay1Timer")),
                       flag(running(d, "relay2Timer")),
                       flag(running(d, "ioTimer")),
                       QString::number(pendingTimers(d))}
        .join(QLatin1Char('|'));
}

// The parameter as the device shifts it on the wire: each of the first 23 characters moves
// (seqNr + position) places forward within the 94 characters from space.
QString shiftIo(const QString &plain, int seqNr)
{
    QString shifted = plain;
    for (int i = 0; i < qMin<int>(plain.size(), 23); ++i) {
        // With seqNr 90 the first "0" moves 90 places: (16 + 90) % 94 = 12, which is the comma. At
        // position 4 the sum is 94, so k is 0 and that character stays. The results lie between 32
        // and 125, so "~" (126) is never produced and a "~" in the plain text would come out like
        // a blank.
        const int k = (seqNr + i) % 94;
        shifted[i] = QChar((plain.at(i).unicode() - 32 + k) % 94 + 32);
    }
    return shifted;
}

// One device in a fresh working directory, with every frame and message it emits recorded.
struct Fixture
{
    explicit Fixture(const QByteArray &ini = defaultIni, const QString &code = passcode)
    {
        // The settings are written before the device is built, so they are in place however early
        // it reads them.
        dir.writeIni(ini);
        device = std::make_unique<SIP_Device>(QStringLiteral("Door"), deviceIp, devicePort, code, QStringLiteral("sw0"),
                                              QStringLiteral("hw0"), QStringLiteral("id0"));
        SIP_Device *d = device.get();
        // The handlers hold the address of this Fixture, so it must stay where it was built. A
        // frame sent to another address or port is not recorded, and a test that expects it then
        // fails on the count.
        QObject::connect(d, &SIP_Device::sendDatagram, d, [this](const QString &ip, quint16 port, const QString &f) {
            if (ip == deviceIp && port == devicePort)
                frames << f;
        });
        QObject::connect(
            d, &SIP_Device::statusUpdate, d,
            [this](const QString &name, const QString &ip, quint16 seq, const QString &status, const QString &param) {
                // A message with the wrong name or address is dropped here, so it shows up as a
                // missing message in the size checks.
                if (name == QLatin1String("Door") && ip == deviceIp)
                    messages << Message{seq, status, param};
            });
    }

    // Goes in with a sender port other than devicePort, so the tests built on it also show that
    // the device accepts any port from its address.
    void receive(const QString &datagram) { device->getDatagram(deviceIp, 4321, datagram); }
    void feed(quint8 seq, const QString &code, const QString &param) { receive(statusFrame(seq, code, param)); }
    // Takes the next free number, so frames fed this way one after another are not duplicates. The
    // overload with an explicit number leaves nextSeq alone; a test that mixes the two must keep a
    // number from being used twice in a row.
    void feed(const QString &code, const QString &param) { feed(nextSeq++, code, param); }
    Message last() const { return messages.isEmpty() ? Message{0, QStringLiteral("<none>"), {}} : messages.last(); }

    // Declared before the device, so it is destroyed after it and the directory outlives the
    // device that works in it.
    TestSupport::WorkDir dir;
    std::unique_ptr<SIP_Device> device;
    QStringList frames;
    QList<Message> messages;
    // Also read by tests that need the coming number in advance, since shiftIo has to use the
    // number the frame will carry.
    quint8 nextSeq = 0x10;
};

// Stands in for the watchdog's clock while it lives; time moves only by advance().
struct FakeClock
{
    // Only the watchdog's reading of the time is replaced. QTimer objects go on in real time, so
    // advance() wakes nothing by itself: a test calls check() or lets the event loop run
    // afterwards.
    FakeClock()
    {
        cWatchdog::instance().setClock([this] { return ms; });
    }
    // The installed function points into this object, so it has to be taken out before ms goes
    // away.
    ~FakeClock() { cWatchdog::instance().setClock({}); }
    void advance(qint64 by) { ms += by; }

    qint64 ms = 1'000'000;
};

// Timers the object or any of its children hold in the event loop.
int liveTimers(const QObject &object)
{
    // Asks the event loop itself instead of looking for QTimer children, so timers started with
    // QObject::startTimer are counted too. It needs an application object, which the main macro at
    // the end creates.
    auto *dispatcher = QAbstractEventDispatcher::instance(object.thread());
    int count = int(dispatcher->registeredTimers(const_cast<QObject *>(&object)).size());
    for (QObject *child : object.findChildren<QObject *>())
        count += int(dispatcher->registeredTimers(child).size());
    return count;
}

// Builds a command frame as the device should send it: prefix and client address, number,
// passcode, command, checksum. The number is passed as text because its letter case is part of
// what is compared.
QString commandFrame(const QString &seq, const QString &code, const QString &command)
{
    const QString body = QStringLiteral("KSRCMDC0A80114") + seq + code + command;
    return body + checksum(body);
}

// Builds a relay frame, in which the passcode comes after the payload and not before it as in a
// command frame. The payload is one digit for the output and two hex digits for the action: "102"
// is relay 1 for 2 seconds, "201" relay 2 on without an end, "200" relay 2 off.
QString relayFrame(const QString &seq, const QString &payload, const QString &code)
{
    const QString body = QStringLiteral("KSREMC0A80114") + seq + payload + code;
    return body + checksum(body);
}

} // namespace

// Qt Test runs the private slots in the order declared here and calls a slot ending in _data first
// to fill the table of its namesake. The tests keep no members, so what they share is the watchdog
// instance; each must let its devices go before it returns.
class tst_SIP_Device final : public QObject
{
    Q_OBJECT

private slots:

    void interpretation_data();
    void interpretation();
    void rejections_data();
    void rejections();
    void duplicates();
    void identificationExchange();
    void resetRestartsIdentification();
    void remoteAcknowledge();
    void acknowledgeByReply();
    void passcodeNeverShown_data();
    void passcodeNeverShown();
    void ioStatus_data();
    void ioStatus();
    void outgoingFrames();
    void watchdogAndBlocking();
    void watchdogExpiry();
    void watchdogOneTimerForAllDevices();
    void addressFilterFlagsAndEquality();
    void statusReceiversComeAndGo();
    void badInputNeverCorruptsState();
    void repetitionInRealTime();
    void timersArePrecise();
};

// Each row names a starting state and one frame, then lists the message and the complete call
// state expected afterwards. In these rows devStat is 0 at rest, 1 at rest with a SIP login, 2
// after an outgoing 07, 3 after an incoming 01 or 09, and 4 once 05 has connected the call.
void tst_SIP_Device::interpretation_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("emitted");
    QTest::addColumn<int>("devStat");
    QTest::addColumn<QString>("callInfo");
    QTest::addColumn<bool>("sip");
    QTest::addColumn<QString>("software");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("remCon");

    // Starting states (see interpretation()): idle, registered, calling "out", ringing "in",
    // connected "talk", and connectedReg / callingReg with the SIP login before the call.
    auto row = [](const char *name, const char *start, const char *code, const QString &param, const char *status,
                  const QString &emitted, int devStat, const char *callInfo, bool sip, const char *software = "sw0",
                  const QString &id = QStringLiteral("id0"), int remCon = 1) {
        // The values must be streamed in the order of the columns above, with the same types. The
        // name goes through "%s" because addRow takes a format string.
        QTest::addRow("%s", name) << QString::fromLatin1(start) << QString::fromLatin1(code) << param
                                  << QString::fromLatin1(status) << emitted << devStat << QString::fromLatin1(callInfo)
                                  << sip << QString::fromLatin1(software) << id << remCon;
    };
    const QString none;

    row("01 idle", "idle", "01", "Anna 12", "Incoming call", "Anna 12", 3, "Anna 12", false);
    row("01 registered", "registered", "01", "Anna", "Incoming call", "Anna", 3, "Anna", true);
    // The message is reported with its own text, but a call already under way keeps its state and
    // its callInfo. The 09 row on a connected device shows the same for data calls.
    row("01 while calling out", "calling", "01", "Bob", "Incoming call", "Bob", 2, "out", false);
    row("09 registered", "registered", "09", "data", "Incoming call (data)", "data", 3, "data", true);
    row("09 connected", "connected", "09", "x", "Incoming call (data)", "x", 4, "talk", false);
    row("02 ringing", "ringing", "02", "bye", "Call ended", "bye", 0, "-", false);
    // Ending a call falls back to 1 while the SIP login lasts and to 0 without it; compare "02
    // ringing", which ends at 0.
    row("02 calling registered", "callingReg", "02", none, "Call ended", none, 1, "-", true);
    row("02 idle registered", "registered", "02", none, "Call ended", none, 1, "-", true);
    // 08 sets no call state: the 02 after it ends nothing and leaves its text.
    row("02 registered after ring 08", "registeredRing", "02", none, "Call ended", none, 1, "ring", true);
    row("03 connected registered", "connectedReg", "03", "done", "Call finished", "done", 1, "-", true);
    row("03 connected", "connected", "03", none, "Call finished", none, 0, "-", false);
    // A missed call is only reported: the state stays 3 and callInfo stays "in".
    row("04 ringing", "ringing", "04", "gone", "Call missed", "gone", 3, "in", false);
    row("05 ringing", "ringing", "05", "talk 2", "Connected", "talk 2", 4, "talk 2", false);
    row("05 calling", "calling", "05", "ok", "Connected", "ok", 4, "ok", false);
    // 05 connects only a call that is ringing or being placed. From rest the message appears, but
    // neither devStat nor callInfo moves.
    row("05 idle", "idle", "05", "ok", "Connected", "ok", 0, "-", false);
    row("06", "idle", "06", "123", "Dialing", "123", 0, "-", false);
    row("07 idle", "idle", "07", "Carl", "Calling", "Carl", 2, "Carl", false);
    row("07 registered", "registered", "07", "Carl", "Calling", "Carl", 2, "Carl", true);
    row("07 ringing", "ringing", "07", "Carl", "Calling", "Carl", 3, "in", false);
    // 08 replaces callInfo in any state but leaves devStat alone, here at 4 and in the next row at
    // 0.
    row("08 connected", "connected", "08", "ring", "Call ringing", "ring", 4, "ring", false);
    row("08 idle", "idle", "08", "ring", "Call ringing", "ring", 0, "ring", false);
    // 0A ends a call like 02 does. Without a text it leaves the stored software version as it was;
    // with one, the text becomes the new version.
    row("0A empty ends call", "connectedReg", "0A", none, "System idle", none, 1, "-", true);
    row("0A version ends call", "calling", "0A", "V2.10", "System idle - Firmware version", "V2.10", 0, "-", false,
        "V2.10");
    row("0a lower case", "idle", "0a", "V3.0", "System idle - Firmware version", "V3.0", 0, "-", false, "V3.0");
    // The blanks at both ends go and the inner one stays: "  V4 beta  " is emitted and stored as
    // "V4 beta".
    row("0A padded both ends", "idle", "0A", "  V4 beta  ", "System idle - Firmware version", "V4 beta", 0, "-", false,
        "V4 beta");
    row("14", "idle", "14", "SN 0042", "Device ID", "SN 0042", 0, "-", false, "sw0", "SN 0042");
    // Unlike 0A, an empty 14 does overwrite what was stored.
    row("14 empty", "idle", "14", none, "Device ID", none, 0, "-", false, "sw0", none);
    row("3C", "ringing", "3C", "bus data", "OEM BUS", "bus data", 3, "in", false);
    // Only the first character of a 4C parameter decides, so "1abc" and "3 x" below count as 1 and
    // 3. For 1 to 4 the message carries no parameter; another character gives an empty status and
    // passes the text through.
    row("4C 1 idle", "idle", "4C", "1", "Login to SIP-server successful", none, 1, "-", true);
    row("4C 1 during call", "connected", "4C", "1abc", "Login to SIP-server successful", none, 4, "talk", true);
    row("4C 2", "idle", "4C", "2", "Login to SIP-server failed", none, 0, "-", false);
    row("4C 3 registered", "registered", "4C", "3", "Logout from SIP-server successful", none, 0, "-", false);
    // A logout during a call clears the login but leaves devStat at 4. Only a device at rest
    // changes its devStat with the login, as the row above shows.
    row("4C 3 during call", "connectedReg", "4C", "3 x", "Logout from SIP-server successful", none, 4, "talk", false);
    row("4C 4", "registered", "4C", "4", "Logout from SIP-server failed", none, 1, "-", true);
    row("4C 5", "idle", "4C", "5abc", "", "5abc", 0, "-", false);
    row("4C empty", "registered", "4C", none, "", none, 1, "-", true);
    row("1E command key", "idle", "1E", "C0A80114r2000", "Remote Acknowledge", "C0A80114r2000", 0, "-", false);
    // Both occurrences are replaced, not just the first.
    row("1E masks the passcode", "idle", "1E", "x4711y4711z", "Remote Acknowledge", "x****y****z", 0, "-", false);
    row("32 bootloader", "idle", "32", "boot ok", "Response to bootloader commando", "boot ok", 0, "-", false);
    row("32 echo of a frame never pending", "idle", "32", QStringLiteral("KSREMC0A80114061024711E3"),
        "Response to bootloader commando", QStringLiteral("KSREMC0A8011406102****E3"), 0, "-", false);
    // An identification reply has eleven characters: eight free ones, "b" and two hex digits. This
    // has ten, so it is shown as ordinary text even though the device is waiting for its first
    // reply.
    row("32 too short for a reply", "idle", "32", "12345678b1", "Response to bootloader commando", "12345678b1", 0, "-",
        false);
    // An unknown code is reported without its parameter and changes no call state. Codes that are
    // not hex, such as "zz" and "G1" below, end up here as well.
    row("00", "connected", "00", "x", "Unknown status message", none, 4, "talk", false);
    row("0B", "idle", "0B", "x", "Unknown status message", none, 0, "-", false);
    row("FF", "idle", "FF", none, "Unknown status message", none, 0, "-", false);
    row("not hex", "ringing", "zz", "x", "Unknown status message", none, 3, "in", false);
    row("half hex", "idle", "G1", "x", "Unknown status message", none, 0, "-", false);
    // A reset goes to devStat 0 and not 1, although sipRegistered stays true; this is where the
    // two part. It also sets remCon to 3.
    row("52 from a registered call", "connectedReg", "52", "boot", "Reset", none, 0, "-", true, "sw0",
        QStringLiteral("id0"), 3);
}

void tst_SIP_Device::interpretation()
{
    QFETCH(QString, start);
    QFETCH(QString, code);
    QFETCH(QString, param);
    QFETCH(QString, status);
    QFETCH(QString, emitted);
    QFETCH(int, devStat);
    QFETCH(QString, callInfo);
    QFETCH(bool, sip);
    QFETCH(QString, software);
    QFETCH(QString, id);
    QFETCH(int, remCon);

    // The frames that bring a fresh device into each starting state. Even "idle" feeds one, so
    // that the frame under test is not the first accepted one, which would also set off the
    // identification request.
    const QMap<QString, QList<QPair<QString, QString>>> starts{
        {QStringLiteral("idle"), {{"06", ""}}},
        {QStringLiteral("registered"), {{"4C", "1"}}},
        {QStringLiteral("registeredRing"), {{"4C", "1"}, {"08", "ring"}}},
        {QStringLiteral("calling"), {{"07", "out"}}},
        {QStringLiteral("ringing"), {{"01", "in"}}},
        {QStringLiteral("connected"), {{"01", "in"}, {"05", "talk"}}},
        {QStringLiteral("connectedReg"), {{"4C", "1"}, {"01", "in"}, {"05", "talk"}}},
        {QStringLiteral("callingReg"), {{"4C", "1"}, {"07", "out"}}},
    };
    // An unknown name would give an empty list, and the row would run from a fresh device without
    // anyone noticing.
    QVERIFY(starts.contains(start));

    Fixture f;
    for (const auto &[startCode, startParam] : starts.value(start))
        f.feed(startCode, startParam);
    const qsizetype before = f.messages.size();
    // Noted before feeding, because feed() moves nextSeq on.
    const quint8 seq = f.nextSeq;
    f.feed(code, param);

    // One datagram gives one message, whatever the code.
    QCOMPARE(f.messages.size(), before + 1);
    QCOMPARE(f.last().seqNr, seq);
    QCOMPARE(f.last().status, status);
    QCOMPARE(f.last().param, emitted);
    QCOMPARE(f.device->devStat(), devStat);
    QCOMPARE(f.device->callInfo(), callInfo);
    QCOMPARE(f.device->sipRegistered(), sip);
    QCOMPARE(f.device->software(), software);
    QCOMPARE(f.device->id(), id);
    QCOMPARE(f.device->remCon(), remCon);
    QCOMPARE(f.device->seqNr(), seq);
    // Among the rows only the reset ends with remCon 3, so the expected reset count can be read
    // off that column.
    QCOMPARE(f.device->resets(), quint16(remCon == 3 ? 1 : 0));
    QCOMPARE(f.device->hardware(), QStringLiteral("hw0"));
    // No row here may touch hardware, relays or I/O text: those belong to the identification,
    // relay and I/O tests.
    QVERIFY(!f.device->relay1() && !f.device->relay2());
    QCOMPARE(f.device->ioInfo(), QStringLiteral("-"));
}

// Rows of datagrams the device must refuse, with the reason it gives. Length comes first, then the
// two separators, then the checksum: replacing "#" by "+" also spoils the sum, yet the row expects
// "Malformed datagram".
void tst_SIP_Device::rejections_data()
{
    QTest::addColumn<QString>("datagram");
    QTest::addColumn<QString>("status");

    const QString good = statusFrame(0x30, QStringLiteral("05"), QStringLiteral("talk"));
    QString lowerCase;
    // Tries parameters p0, p1 and so on until the checksum contains a letter, since digits alone
    // look the same in lower case. If none did, the text would stay empty and its row would fail
    // with "Malformed datagram" instead of passing unnoticed.
    for (int i = 0; i < 100 && lowerCase.isEmpty(); ++i) {
        const QString frame = statusFrame(0x30, QStringLiteral("05"), QStringLiteral("p%1").arg(i));
        if (frame.right(2) != frame.right(2).toLower())
            lowerCase = frame.left(30) + frame.right(2).toLower();
    }
    QString wrongSum = good;
    // Changes the last digit to another valid hex digit, so the sum is wrong but readable.
    wrongSum[31] = good.at(31) == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    QString noHash = good;
    noHash[2] = QLatin1Char('+');
    QString noAt = good;
    noAt[5] = QLatin1Char('#');
    QString wide = good;
    wide[2] = QChar(0xFF03); // a full-width "#"

    QTest::addRow("empty") << QString() << "Malformed datagram";
    QTest::addRow("one character") << "#"
                                   << "Malformed datagram";
    QTest::addRow("31 characters") << good.left(31) << "Malformed datagram";
    // The first 32 characters are a good frame, so this shows that a longer datagram is not cut to
    // size and accepted.
    QTest::addRow("33 characters") << good + QLatin1Char('0') << "Malformed datagram";
    QTest::addRow("very long") << good.repeated(64) << "Malformed datagram";
    QTest::addRow("no #") << noHash << "Malformed datagram";
    QTest::addRow("no @") << noAt << "Malformed datagram";
    QTest::addRow("separator outside Latin-1") << wide << "Malformed datagram";
    QTest::addRow("checksum in lower case") << lowerCase << "Checksum error";
    QTest::addRow("checksum wrong") << wrongSum << "Checksum error";
    QTest::addRow("checksum not hex") << good.left(30) + QStringLiteral("zz") << "Checksum error";
    QTest::addRow("checksum blanks") << good.left(30) + QStringLiteral("  ") << "Checksum error";
}

void tst_SIP_Device::rejections()
{
    QFETCH(QString, datagram);
    QFETCH(QString, status);
    // Guards the table itself: a row of 32 characters must break the checksum or a separator,
    // otherwise it would be a good frame and prove nothing.
    QVERIFY(datagram.size() != 32 || datagram.right(2) != checksum(datagram.left(30)) || datagram.at(2) != '#' ||
            datagram.at(5) != '@');

    Fixture f;

    // Before any accepted frame: reported with 256 and nothing starts, not even identification.
    const QString fresh = state(*f.device);
    f.receive(datagram);
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(f.last().seqNr, quint16(256));
    QCOMPARE(f.last().status, status);
    QCOMPARE(f.last().param, QString());
    // The comparison also covers remCon, which therefore stays 0: a refused frame does not count
    // as contact with the device.
    QCOMPARE(state(*f.device), fresh);
    QVERIFY(f.frames.isEmpty());
    // The watchdog starts even so, because a datagram from the device's address shows that
    // something is alive there, however garbled it is.
    QVERIFY(f.device->watchdogArmed());

    // After one: reported with the last accepted number, state untouched but for the watchdog.
    f.feed(0x21, QStringLiteral("07"), QStringLiteral("out"));
    const QString calling = state(*f.device);
    const qsizetype framesBefore = f.frames.size();
    // Disarmed (with remCon 1 unblocking does not re-arm), so only the rejected frame can re-arm it.
    f.device->setBlocked(true);
    f.device->setBlocked(false);
    QVERIFY(!f.device->watchdogArmed());
    f.receive(datagram);
    // Three in all: the first refusal, the accepted 07 and the second refusal. Blocking and
    // unblocking add none.
    QCOMPARE(f.messages.size(), 3);
    QCOMPARE(f.last().seqNr, quint16(0x21));
    QCOMPARE(f.last().status, status);
    QCOMPARE(f.last().param, QString());
    QCOMPARE(state(*f.device), calling);
    QCOMPARE(f.frames.size(), framesBefore);
    QVERIFY(f.device->watchdogArmed());
}

// Shows that a frame is compared only with the number accepted last, not with a history or an
// order of numbers.
void tst_SIP_Device::duplicates()
{
    Fixture f;
    // The very first frame is accepted whatever its number, also 0.
    f.feed(0x00, QStringLiteral("07"), QStringLiteral("out"));
    QCOMPARE(f.last().status, QStringLiteral("Calling"));
    QCOMPARE(f.device->seqNr(), quint16(0));

    f.feed(0x05, QStringLiteral("06"), QString());
    const QString afterFive = state(*f.device);
    // The same number twice, and a third time, even with other content: only the watchdog moves.
    for (int copy = 0; copy < 2; ++copy) {
        f.feed(0x05, QStringLiteral("05"), QStringLiteral("talk"));
        QCOMPARE(f.last().status, QStringLiteral("Duplicate sequence number"));
        QCOMPARE(f.last().seqNr, quint16(5));
        QCOMPARE(f.last().param, QString());
        QCOMPARE(state(*f.device), afterFive);
    }
    QCOMPARE(f.device->devStat(), 2);

    // Any other number, even a lower one, is accepted.
    f.feed(0x03, QStringLiteral("05"), QStringLiteral("talk"));
    QCOMPARE(f.last().status, QStringLiteral("Connected"));
    QCOMPARE(f.last().seqNr, quint16(3));
    QCOMPARE(f.device->devStat(), 4);
    // Five messages: 00, 05, two duplicates and 03.
    QCOMPARE(f.messages.size(), 5);

    // Characters that are no hex number read as 0.
    f.feed(0x00, QStringLiteral("06"), QString());
    f.receive(QStringLiteral("zz#06@") + QString(24, QLatin1Char(' ')) +
              checksum(QStringLiteral("zz#06@") + QString(24, QLatin1Char(' '))));
    QCOMPARE(f.last().status, QStringLiteral("Duplicate sequence number"));
    QCOMPARE(f.last().seqNr, quint16(0));
}

// Follows the two requests by which the device learns its hardware text. The first accepted frame
// triggers a0FFC; its reply gives the type and triggers a0FFB; the reply to that gives the board
// version, which is appended to the type.
void tst_SIP_Device::identificationExchange()
{
    // Keys in another letter case than the code asks for, and a code received in lower case.
    Fixture f("[client]\nIP=192.168.1.20\n[hardwareid]\n1F=Door Station X\n");
    // Moves the counter to 11 so the number needs a letter. sendSeqNr() is the number the next
    // frame will use, not the last one used.
    for (int i = 0; i < 11; ++i)
        f.device->incSendSeqNr();
    QCOMPARE(f.device->sendSeqNr(), quint16(11));

    f.feed(QStringLiteral("06"), QString());
    // The number 11 is expected as "0b" in lower case, whereas outgoingFrames expects 255 as "FF".
    // Both are compared exactly, so a change of formatting shows in one of the two tests.
    QCOMPARE(f.frames, QStringList{commandFrame(QStringLiteral("0b"), passcode, QStringLiteral("a0FFC"))});
    QCOMPARE(f.last().status, QStringLiteral("Dialing"));
    QCOMPARE(f.device->sendSeqNr(), quint16(12));

    // Only the first accepted frame asks; nothing is pending, so nothing is repeated.
    f.feed(QStringLiteral("06"), QString());
    QCOMPARE(f.frames.size(), 1);
    QCOMPARE(pendingTimers(*f.device), 0);

    // After eight ignored characters and "b" comes the code 1f. It finds the key 1F of the
    // settings file, so the letter case of the code does not matter.
    f.feed(QStringLiteral("32"), QStringLiteral("00000000b1f"));
    QCOMPARE(f.last().status, QStringLiteral("Device type"));
    QCOMPARE(f.last().param, QStringLiteral("Door Station X"));
    QCOMPARE(f.device->hardware(), QStringLiteral("Door Station X"));
    QCOMPARE(f.frames.size(), 2);
    QCOMPARE(f.frames.last(), commandFrame(QStringLiteral("0c"), passcode, QStringLiteral("a0FFB")));

    // The second reply has the same shape but is read as a version: "13" becomes v1.3, one digit
    // on each side of the point. Which meaning applies depends on how far the exchange has got,
    // not on the reply.
    f.feed(QStringLiteral("32"), QStringLiteral("00000000b13"));
    QCOMPARE(f.last().status, QStringLiteral("PCB version"));
    QCOMPARE(f.last().param, QStringLiteral("v1.3"));
    QCOMPARE(f.device->hardware(), QStringLiteral("Door Station X  v1.3"));
    QCOMPARE(f.frames.size(), 2);

    // Once done, a further reply is shown as it came, without a status text.
    f.feed(QStringLiteral("32"), QStringLiteral("00000000b24"));
    QCOMPARE(f.last().status, QString());
    QCOMPARE(f.last().param, QStringLiteral("00000000b24"));
    QCOMPARE(f.device->hardware(), QStringLiteral("Door Station X  v1.3"));
    QCOMPARE(f.frames.size(), 2);
    QCOMPARE(pendingTimers(*f.device), 0);
}

void tst_SIP_Device::resetRestartsIdentification()
{
    Fixture f;
    f.feed(QStringLiteral("32"), QStringLiteral("xxxxxxxxb1F")); // the first frame may be the reply itself
    QCOMPARE(f.frames.size(), 2);
    // The 25 characters cover everything before the checksum: 6 of prefix, 8 of address, 2 of
    // number, 4 of passcode and 5 of command.
    QVERIFY(f.frames.at(0).endsWith(QStringLiteral("a0FFC") + checksum(f.frames.at(0).left(25))));
    QVERIFY(f.frames.at(1).contains(QStringLiteral("a0FFB")));
    f.feed(QStringLiteral("32"), QStringLiteral("xxxxxxxxb21"));
    QCOMPARE(f.device->hardware(), QStringLiteral("Door Station X  v2.1"));
    f.feed(QStringLiteral("01"), QStringLiteral("in"));
    // Index 3, I/O 1, by Remote, switched on. nextSeq is read for the shift before feed() uses it
    // up, so both work with the same number. The event is there to give ioInfo a text that the
    // reset must clear.
    f.feed(QStringLiteral("46"), shiftIo(QStringLiteral("0000000003q3301"), f.nextSeq));
    QCOMPARE(f.device->ioInfo(), QStringLiteral("3 (Remote)"));

    f.feed(QStringLiteral("52"), QStringLiteral("boot"));
    QCOMPARE(f.last().status, QStringLiteral("Reset"));
    QCOMPARE(f.last().param, QString());
    QCOMPARE(f.device->remCon(), 3);
    QCOMPARE(f.device->resets(), quint16(1));
    QCOMPARE(f.device->devStat(), 0);
    QCOMPARE(f.device->callInfo(), QStringLiteral("-"));
    QCOMPARE(f.device->ioInfo(), QStringLiteral("-"));
    // The reset itself sends nothing; the device waits for the next frame before it asks again.
    QCOMPARE(f.frames.size(), 2);

    // The next accepted frame asks again, and the new reply replaces the old text.
    f.feed(QStringLiteral("06"), QString());
    QCOMPARE(f.frames.size(), 3);
    QVERIFY(f.frames.last().contains(QStringLiteral("a0FFC")));
    // remCon stays 3 after the reset and does not fall back to 1 with the next good frame.
    QCOMPARE(f.device->remCon(), 3);
    f.feed(QStringLiteral("32"), QStringLiteral("xxxxxxxxb2A"));
    // 2A has no entry in the settings file, so the code itself is shown. The exchange goes on
    // regardless and the version is still appended.
    QCOMPARE(f.last().param, QStringLiteral("Unknown hardware ID: 0x2A"));
    QCOMPARE(f.device->hardware(), QStringLiteral("Unknown hardware ID: 0x2A"));
    f.feed(QStringLiteral("32"), QStringLiteral("xxxxxxxxb30"));
    QCOMPARE(f.device->hardware(), QStringLiteral("Unknown hardware ID: 0x2A  v3.0"));
    QCOMPARE(f.frames.size(), 4);

    // A code with a key separator never reaches another key of the file.
    f.feed(QStringLiteral("52"), QString());
    f.feed(QStringLiteral("32"), QStringLiteral("xxxxxxxxb/1"));
    QCOMPARE(f.last().param, QStringLiteral("Unknown hardware ID: 0x/1"));
}

// Covers what a Remote Acknowledge does: it stops the repetition whose key it names, and if it
// echoes a relay frame it also sets the relay display. For a command the key is the client address
// and the command; for a relay frame it is the frame as sent.
void tst_SIP_Device::remoteAcknowledge()
{
    Fixture f;
    f.device->sendCommand(QStringLiteral("r2000"));
    f.device->sendCommand(QStringLiteral("102"));
    QCOMPARE(f.frames.size(), 2);
    QCOMPARE(pendingTimers(*f.device), 2);

    // A command key stops that command's repetition and touches no relay.
    f.feed(QStringLiteral("1E"), QStringLiteral("C0A80114r2000"));
    QCOMPARE(f.last().status, QStringLiteral("Remote Acknowledge"));
    QCOMPARE(f.last().param, QStringLiteral("C0A80114r2000"));
    QCOMPARE(pendingTimers(*f.device), 1);
    QVERIFY(!f.device->relay1() && !f.device->relay2());

    // The door frame echoed whole: relay 1 on for 2 s, passcode masked in the message.
    const QString door = f.frames.at(1);
    // The second frame sent, so number 01. "102" went out as a relay frame, while "r2000" became a
    // command frame.
    QCOMPARE(door, relayFrame(QStringLiteral("01"), QStringLiteral("102"), passcode));
    f.feed(QStringLiteral("1E"), door);
    QCOMPARE(f.last().param, QString(door).replace(passcode, QStringLiteral("****")));
    QVERIFY(!f.last().param.contains(passcode));
    QCOMPARE(pendingTimers(*f.device), 0);
    QVERIFY(f.device->relay1());
    // The action 02 is a time in seconds: 2 * 1000 ms.
    QCOMPARE(timer(*f.device, "relay1Timer")->interval(), 2000);

    // A relay frame that was never pending still reports the relay: relay 2 on for 10 s.
    const QString relay2 = relayFrame(QStringLiteral("07"), QStringLiteral("20A"), passcode);
    QCOMPARE(relay2.size(), 24);
    f.feed(QStringLiteral("1E"), relay2);
    QVERIFY(f.device->relay2());
    QTimer *relay2Timer = timer(*f.device, "relay2Timer");
    // The action is hex, so 0A means 10 seconds and not a malformed decimal.
    QVERIFY(relay2Timer->isActive());
    QCOMPARE(relay2Timer->interval(), 10000);
    QCOMPARE(f.last().param,
             relayFrame(QStringLiteral("07"), QStringLiteral("20A"), passcode).replace(passcode, "****"));

    f.feed(QStringLiteral("1E"), relayFrame(QStringLiteral("08"), QStringLiteral("201"), passcode));
    QVERIFY(f.device->relay2());
    // Action 01 means on without an end. The timer from the 10 second frame has to stop, or it
    // would turn the relay off later.
    QVERIFY(!relay2Timer->isActive());
    f.feed(QStringLiteral("1E"), relayFrame(QStringLiteral("09"), QStringLiteral("200"), passcode));
    QVERIFY(!f.device->relay2());
    // Not hex reads as 0; a frame naming I/O 1 touches no relay.
    f.feed(QStringLiteral("1E"), relayFrame(QStringLiteral("0A"), QStringLiteral("1zz"), passcode));
    // "zz" reads as 0, which is the action for off, so relay 1, on since the door frame, goes off.
    QVERIFY(!f.device->relay1());
    f.feed(QStringLiteral("1E"), relayFrame(QStringLiteral("0B"), QStringLiteral("301"), passcode));
    QVERIFY(!f.device->relay1() && !f.device->relay2());

    // The relay timer's expiry shows the relay off and clears the event.
    f.feed(QStringLiteral("1E"), relayFrame(QStringLiteral("0C"), QStringLiteral("205"), passcode));
    f.feed(QStringLiteral("46"), shiftIo(QStringLiteral("0000000001q2305"), f.nextSeq));
    QCOMPARE(f.device->ioInfo(), QStringLiteral("1 (Remote)"));
    // Calls the slot by name instead of waiting the 5 seconds. invokeMethod gives false when no
    // such slot exists, so a renamed slot fails here.
    QVERIFY(QMetaObject::invokeMethod(f.device.get(), "turnOffRelay2"));
    QVERIFY(!f.device->relay2());
    QCOMPARE(f.device->ioInfo(), QStringLiteral("-"));
}

// Shows that code 32 can also acknowledge a pending entry, though only 1E reports a relay. Masking
// must not depend on whether the entry was still pending, which is why the same echo is sent
// twice.
void tst_SIP_Device::acknowledgeByReply()
{
    // A code 32 reply that echoes a pending key acknowledges it, and its echo is masked too.
    Fixture f;
    f.device->sendCommand(QStringLiteral("r3000"));
    f.device->sendCommand(QStringLiteral("102"));
    const QString door = f.frames.at(1);
    // One pending entry for the command and one for the door frame; the two replies below take
    // them away one at a time.
    QCOMPARE(pendingTimers(*f.device), 2);
    f.feed(QStringLiteral("32"), QStringLiteral("C0A80114r3000"));
    QCOMPARE(f.last().status, QStringLiteral("Response to bootloader commando"));
    QCOMPARE(f.last().param, QStringLiteral("C0A80114r3000"));
    QCOMPARE(pendingTimers(*f.device), 1);
    f.feed(QStringLiteral("32"), door);
    QCOMPARE(f.last().param, QString(door).replace(passcode, QStringLiteral("****")));
    QCOMPARE(pendingTimers(*f.device), 0);
    QVERIFY(!f.device->relay1()); // only a Remote Acknowledge reports a relay
    // The same echo again, no longer pending: masked all the same.
    f.feed(QStringLiteral("32"), door);
    QCOMPARE(f.last().param, QString(door).replace(passcode, QStringLiteral("****")));
    // A reply that is no echo of a frame of ours is shown as it came, but for the passcode.
    f.feed(QStringLiteral("32"), QStringLiteral("boot 0815"));
    QCOMPARE(f.last().param, QStringLiteral("boot 0815"));
    f.feed(QStringLiteral("32"), QStringLiteral("boot 4711"));
    QCOMPARE(f.last().param, QStringLiteral("boot ****"));
}

// Each row gives a parameter as received and as it may be shown, for the passcode "3*9#". A full
// passcode becomes as many asterisks as it has characters, so the text keeps its length.
void tst_SIP_Device::passcodeNeverShown_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("shown");

    // Echoes of a client frame cut at any place, and the passcode where no echo is expected.
    QTest::addRow("32 without its first character") << "32"
                                                    << "SRCMD7F000001003*9#a0FFC"
                                                    << "SRCMD7F00000100****a0FFC";
    QTest::addRow("32 without the prefix") << "32"
                                           << "7F000001003*9#a0FFCDB"
                                           << "7F00000100****a0FFCDB";
    QTest::addRow("3C carrying a frame") << "3C"
                                         << "KSRCMD7F000001003*9#a0FF"
                                         << "KSRCMD7F00000100****a0FF";
    QTest::addRow("1E not one of ours") << "1E"
                                        << "003*9#a0FFC"
                                        << "00****a0FFC";
    QTest::addRow("01 caller text") << "01"
                                    << "call 3*9# now"
                                    << "call **** now";
    QTest::addRow("0A firmware text") << "0A"
                                      << "V3*9#"
                                      << "V****";
    QTest::addRow("14 device id") << "14"
                                  << "3*9#3*9#"
                                  << "********";
    // The search must go on after a partial match: the first "3*9" is followed by a "3" and not
    // "#", so only the complete copy that starts at the fourth character is masked.
    QTest::addRow("06 beside a near copy") << "06"
                                           << "3*93*9#9#"
                                           << "3*9****9#";
    // An echo cut inside the passcode: its first three characters at the end, its last three at
    // the start; two alone are left, as a text holds them by chance.
    QTest::addRow("32 cut after three of four") << "32"
                                                << "KSRCMD7F000001003*9"
                                                << "KSRCMD7F00000100***";
    QTest::addRow("32 starting with the last three") << "32"
                                                     << "*9#a0FFCDB"
                                                     << "***a0FFCDB";
    // The leading "9#" is only two characters of the passcode and stays, the full copy becomes
    // four asterisks and the cut one at the end three.
    QTest::addRow("3C both ends cut") << "3C"
                                      << "9#a0FFC3*9#a0FF3*9"
                                      << "9#a0FFC****a0FF***";
    QTest::addRow("01 last three, then the first three") << "01"
                                                         << "*9# calls 3*9"
                                                         << "*** calls ***";
    QTest::addRow("0A firmware ending in three") << "0A"
                                                 << "V3*9"
                                                 << "V***";
    QTest::addRow("32 two characters stay") << "32"
                                            << "9#a0FFCDB7F000001003*"
                                            << "9#a0FFCDB7F000001003*";
    // The first three characters count as a cut passcode only at the end of a text, and the last
    // three only at the start. Here they stand at the start, so they stay.
    QTest::addRow("14 the first three at the start stay") << "14"
                                                          << "3*9 ok"
                                                          << "3*9 ok";
}

// Checks every outlet for the received text: the status message, the log, the stored texts and the
// details of device events. Masking just the message would leave the others open.
void tst_SIP_Device::passcodeNeverShown()
{
    QFETCH(QString, code);
    QFETCH(QString, param);
    QFETCH(QString, shown);
    // Contains "*" and "#", so it also shows that the passcode is searched for as plain text, that
    // asterisks already there do no harm, and that a "#" in the parameter is not taken for the
    // frame's separator.
    const QString secret = QStringLiteral("3*9#");
    Fixture f(defaultIni, secret);
    // logMessage is sent only while logging is on; without this the list would stay empty.
    f.device->setLogEnabled(true);
    QStringList logged;
    QStringList details;
    QObject::connect(
        f.device.get(), &SIP_Device::logMessage, f.device.get(),
        [&logged](const QString &, const QString &, quint16, const QString &, const QString &p) { logged << p; });
    QObject::connect(f.device.get(), &SIP_Device::deviceEvent, f.device.get(),
                     [&details](cEventKind, const QString &detail) { details << detail; });

    f.feed(code, param);
    QCOMPARE(f.last().param, shown);
    QCOMPARE(logged, QStringList{shown});
    const QStringList stored{f.device->callInfo(), f.device->software(), f.device->id()};
    for (const QString &text : stored + details) {
        QVERIFY2(!text.contains(secret), qPrintable(text));
        // A text may not end with the first three characters of the passcode or begin with its
        // last three, the two traces a cut echo leaves.
        QVERIFY2(!text.endsWith(secret.left(3)) && !text.startsWith(secret.right(3)), qPrintable(text));
    }
    // An incoming call must send exactly one event, with the masked text as its detail; for the
    // other codes the loop above is enough.
    if (code == QLatin1String("01"))
        QCOMPARE(details, QStringList{shown});
}

// Rows for code 46, given in plain text and shifted by the test. Source 1 and 2 are the relays, 3
// and 4 the I/Os; trigger 0 to 4 is valid. The names "Relay 1" and "Light" come from the settings
// file.
void tst_SIP_Device::ioStatus_data()
{
    QTest::addColumn<int>("seq");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("emitted");
    QTest::addColumn<QString>("ioInfo");
    QTest::addColumn<bool>("relay1");
    QTest::addColumn<bool>("relay2");
    QTest::addColumn<QString>("timerName");
    QTest::addColumn<int>("interval");

    const QString none;
    // Plain layout: 8 free characters, index (2 hex), "q", source, trigger, action (2 hex).
    QTest::addRow("relay 1 for 5 s by keypad") << 0x5A << none << "000000000Cq1405"
                                               << "Relay 1 activated for 5 seconds by Keypad (Call Index: 12)"
                                               << "12 (Keypad)" << true << false << "relay1Timer" << 5000;
    QTest::addRow("I/O 1 on by DTMF") << 0x33 << none << "0000000007q3101"
                                      << "I/O 1 switched on by DTMF (Call Index: 7)"
                                      << "7 (DTMF)" << false << false << none << 0;
    // Index FF is shown as "invalid index" and not as 255, while 100 in a row below is an ordinary
    // index.
    QTest::addRow("I/O 2 invalid index") << 0x90 << none << "00000000FFq4203"
                                         << "I/O 2 activated for 3 seconds by Orvix (Call Index: invalid index)"
                                         << "invalid index (Orvix)" << false << false << none << 0;
    // The first event turns relay 2 on, so there is something to turn off. After the off event no
    // relay timer is needed; ioTimer keeps the event on display for 2 seconds.
    QTest::addRow("relay 2 off by remote") << 0x11 << "0000000003q2301"
                                           << "0000000003q2300"
                                           << "Light switched off by Remote (Call Index: 3)"
                                           << "3 (Remote)" << false << false << "ioTimer" << 2000;
    // The number 254 is beyond 94, so the shift starts at 254 % 94 = 66. Action 01 has no end and
    // starts no timer.
    QTest::addRow("relay 1 on, unknown trigger, wrapping shift") << 0xFE << none << "0000000064q1001"
                                                                 << "Relay 1 switched on by Unknown (Call Index: 100)"
                                                                 << "100 (Unknown)" << true << false << none << 0;
    // With number 0 the shift equals the position: the first character stays as it is and the
    // second moves by one. FF is the longest time, 255 seconds.
    QTest::addRow("relay 2 on for 255 s at sequence 0") << 0x00 << none << "abcdefgh00q22FF"
                                                        << "Light activated for 255 seconds by Orvix (Call Index: 0)"
                                                        << "0 (Orvix)" << false << true << "relay2Timer" << 255000;
    // From here on the rows do not fit the layout. The text is still shifted back and shown in
    // plain, but ioInfo, relays and timers stay as they were.
    QTest::addRow("source 5") << 0x42 << none << "000000000Cq5405"
                              << "000000000Cq5405"
                              << "-" << false << false << none << 0;
    QTest::addRow("source 0") << 0x42 << none << "000000000Cq0405"
                              << "000000000Cq0405"
                              << "-" << false << false << none << 0;
    QTest::addRow("trigger 5") << 0x42 << none << "000000000Cq1505"
                               << "000000000Cq1505"
                               << "-" << false << false << none << 0;
    QTest::addRow("no q") << 0x42 << none << "000000000Cx1405"
                          << "000000000Cx1405"
                          << "-" << false << false << none << 0;
    // One short of the 15 characters that 8 free ones, the index, "q", source, trigger and a
    // two-digit action take up.
    QTest::addRow("14 characters") << 0x42 << none << "000000000Cq140"
                                   << "000000000Cq140"
                                   << "-" << false << false << none << 0;
    // The longest parameter a frame can hold. The shift covers 23 characters, so the "X" at the
    // end must come through as it is.
    QTest::addRow("24 characters, the last one unshifted") << 0x77 << none << "ABCDEFGHIJKLMNOPQRSTUVWX"
                                                           << "ABCDEFGHIJKLMNOPQRSTUVWX"
                                                           << "-" << false << false << none << 0;
}

void tst_SIP_Device::ioStatus()
{
    QFETCH(int, seq);
    QFETCH(QString, before);
    QFETCH(QString, plain);
    QFETCH(QString, emitted);
    QFETCH(QString, ioInfo);
    QFETCH(bool, relay1);
    QFETCH(bool, relay2);
    QFETCH(QString, timerName);
    QFETCH(int, interval);

    Fixture f;
    if (!before.isEmpty()) {
        // Any number other than seq will do, as two equal ones in a row would make the second
        // frame a duplicate. The mask brings 256 back to 0.
        const int beforeSeq = (seq + 1) & 0xFF;
        f.feed(quint8(beforeSeq), QStringLiteral("46"), shiftIo(before, beforeSeq));
    }
    const QString shifted = shiftIo(plain, seq);
    QCOMPARE(shifted.trimmed(), shifted); // the frame's padding must not eat a shifted blank
    // Makes sure the row really tests the shift. A single character at number 0 would not move,
    // hence the condition on the size.
    if (plain.size() > 1)
        QVERIFY(shifted != plain);
    f.feed(quint8(seq), QStringLiteral("46"), shifted);

    QCOMPARE(f.last().status, QStringLiteral("I/O status"));
    QCOMPARE(f.last().param, emitted);
    QCOMPARE(f.device->ioInfo(), ioInfo);
    QCOMPARE(f.device->relay1(), relay1);
    QCOMPARE(f.device->relay2(), relay2);
    // Checks the three timers in turn, so a row fails when the expected one is idle and also when
    // another one runs. An empty timerName means that none may run.
    for (const char *name : {"relay1Timer", "relay2Timer", "ioTimer"}) {
        QCOMPARE(running(*f.device, name), timerName == QLatin1String(name));
        if (running(*f.device, name))
            QCOMPARE(timer(*f.device, name)->interval(), interval);
    }
    QCOMPARE(f.device->devStat(), 0);
}

// Compares the frames the device sends character for character, together with the counter and the
// repetition that sending sets up.
void tst_SIP_Device::outgoingFrames()
{
    Fixture f(defaultIni, QStringLiteral("FFFF"));
    f.device->sendCommand(QStringLiteral("r3000"));
    QCOMPARE(f.frames.last(), commandFrame(QStringLiteral("00"), QStringLiteral("FFFF"), QStringLiteral("r3000")));
    for (int i = 0; i < 4; ++i)
        f.device->incSendSeqNr();
    QCOMPARE(f.device->sendSeqNr(), quint16(5));

    // The worked examples, byte for byte.
    f.device->sendCommand(QStringLiteral("r2000"));
    // The last two characters are the sum of the character codes before them, modulo 256, in hex:
    // 1575 leaves 39, which is 27. For the relay frame below it is 1349, leaving 69, which is 45.
    QCOMPARE(f.frames.last(), QStringLiteral("KSRCMDC0A8011405FFFFr200027"));
    f.device->sendCommand(QStringLiteral("102"));
    QCOMPARE(f.frames.last(), QStringLiteral("KSREMC0A8011406102FFFF45"));
    f.device->sendCommand(QStringLiteral("r10c0"));
    QCOMPARE(f.frames.last(), commandFrame(QStringLiteral("07"), QStringLiteral("FFFF"), QStringLiteral("r10c0")));

    // After 255 the numbers run on from 1; 0 is never used again.
    while (f.device->sendSeqNr() != 255)
        f.device->incSendSeqNr();
    f.device->sendCommand(QStringLiteral("r2000"));
    // The number 255 is still used; only the step after it skips 0, as the next frame shows with
    // 01.
    QVERIFY(f.frames.last().startsWith(QStringLiteral("KSRCMDC0A80114FF")));
    f.device->sendCommand(QStringLiteral("r3000"));
    QVERIFY(f.frames.last().startsWith(QStringLiteral("KSRCMDC0A8011401")));
    QCOMPARE(f.device->sendSeqNr(), quint16(2));

    // Another client address, another address field.
    Fixture g("[Client]\nip=10.0.0.1\n", QStringLiteral("1234"));
    g.device->sendCommand(QStringLiteral("r2000"));
    QCOMPARE(g.frames.last(), QStringLiteral("KSRCMD0A00000100") + QStringLiteral("1234r2000") +
                                  checksum(QStringLiteral("KSRCMD0A000001001234r2000")));
    // Repeated a second later: the pending timer, right after sending.
    QCOMPARE(pendingIntervals(*g.device), QList<int>{1000});
    // Same key again while pending: still one entry, one timer.
    g.device->sendCommand(QStringLiteral("r2000"));
    // Sending the same command again sends a second frame with the next number, but renews the
    // pending entry instead of adding one. Otherwise both would repeat on their own.
    QCOMPARE(pendingTimers(*g.device), 1);
    QCOMPARE(g.frames.size(), 2);
    QVERIFY(g.frames.at(1).startsWith(QStringLiteral("KSRCMD0A00000101")));
}

// Walks one device through contact, blocking, silence and return. remCon goes from 1 after the
// first frame to 2 after a timeout and 3 once the device is heard again.
void tst_SIP_Device::watchdogAndBlocking()
{
    Fixture f;
    FakeClock clock;
    // Unblocking a device that was never heard must not start its watchdog, or it would report a
    // timeout for a device that was never there.
    f.device->setBlocked(false);
    QVERIFY(!f.device->watchdogArmed());

    f.feed(QStringLiteral("01"), QStringLiteral("in"));
    QVERIFY(f.device->watchdogArmed());
    // The product's figure, not the code's own constant: a changed constant must fail here.
    QCOMPARE(f.device->watchdogRemainingMs(), 30000);
    QCOMPARE(f.device->remCon(), 1);

    // An early expiry leaves it armed for the rest of the 30 s.
    clock.advance(5000);
    // Stands for a wake-up that comes too early. The device must compare the time itself: 30000 -
    // 5000 leaves 25000 ms, so no timeout may be counted.
    QVERIFY(QMetaObject::invokeMethod(f.device.get(), "watchdogExpired"));
    QCOMPARE(f.device->timeouts(), quint16(0));
    QCOMPARE(f.device->remCon(), 1);
    QVERIFY(f.device->watchdogArmed());
    QCOMPARE(f.device->watchdogRemainingMs(), 25000);

    // Blocked: the watchdog stops and datagrams are ignored without a message.
    f.device->setBlocked(true);
    QVERIFY(f.device->isBlocked());
    QVERIFY(!f.device->watchdogArmed());
    const QString blocked = state(*f.device);
    const qsizetype messages = f.messages.size();
    f.feed(QStringLiteral("05"), QStringLiteral("talk"));
    f.receive(QStringLiteral("junk"));
    QCOMPARE(f.messages.size(), messages);
    QCOMPARE(state(*f.device), blocked);
    QVERIFY(!f.device->watchdogArmed());
    // With remCon 1 unblocking waits for the next datagram.
    f.device->setBlocked(false);
    QVERIFY(!f.device->watchdogArmed());

    // Silence: a timeout is counted, the call state drops, relays and registration stay.
    f.feed(QStringLiteral("1E"), relayFrame(QStringLiteral("01"), QStringLiteral("101"), passcode));
    f.feed(QStringLiteral("4C"), QStringLiteral("1"));
    // Calls the timeout directly instead of letting the time run out; watchdogExpiry covers the
    // way through the clock.
    QVERIFY(QMetaObject::invokeMethod(f.device.get(), "timedOut"));
    QCOMPARE(f.device->timeouts(), quint16(1));
    QCOMPARE(f.device->remCon(), 2);
    QCOMPARE(f.device->devStat(), 0);
    QVERIFY(f.device->relay1());
    QVERIFY(f.device->sipRegistered());
    // The text of the last call stays on display, although devStat has dropped to 0.
    QCOMPARE(f.device->callInfo(), QStringLiteral("in"));
    f.receive(QStringLiteral("junk"));
    // A refused datagram restarts the watchdog but does not end the state after a timeout; that
    // takes an accepted frame.
    QCOMPARE(f.device->remCon(), 2);
    f.feed(QStringLiteral("06"), QString());
    QCOMPARE(f.device->remCon(), 3);

    // With remCon 3 unblocking restarts the watchdog at once.
    f.device->setBlocked(true);
    QVERIFY(!f.device->watchdogArmed());
    f.device->setBlocked(false);
    QVERIFY(f.device->watchdogArmed());
}

// Runs the shared watchdog through its own check() and its real timer on a faked clock, first for
// one device and then for several that are due at different times.
void tst_SIP_Device::watchdogExpiry()
{
    Fixture f;
    FakeClock clock;
    cWatchdog &watchdog = cWatchdog::instance();
    QSignalSpy events(f.device.get(), &SIP_Device::deviceEvent);

    // Expired at 30 s after the last frame, not before; until then the timer does not wake.
    f.feed(QStringLiteral("01"), QStringLiteral("in"));
    QCOMPARE(watchdog.expiryTimer()->interval(), SIP_Device::watchdogMs);
    // A later frame postpones it by the time between the two.
    clock.advance(10000);
    f.feed(QStringLiteral("10"), QString());
    clock.advance(29999);
    watchdog.check();
    QCOMPARE(f.device->timeouts(), quint16(0));
    QVERIFY(f.device->watchdogArmed());
    QCOMPARE(f.device->watchdogRemainingMs(), 1);
    // The timer drives it: set for the front's expiry, 1 ms away, not for a whole interval.
    QVERIFY(watchdog.expiryTimer()->isActive());
    QCOMPARE(watchdog.expiryTimer()->interval(), 1);
    clock.advance(1);
    // From here the real timer has to do the work: it wakes after 1 ms of real time and finds that
    // the faked clock has reached the expiry. The wait keeps the event loop running.
    QTRY_COMPARE_WITH_TIMEOUT(f.device->timeouts(), quint16(1), 2000);
    QCOMPARE(f.device->remCon(), 2);
    QVERIFY(!f.device->watchdogArmed());
    QCOMPARE(events.last().at(0).value<cEventKind>(), cEventKind::Offline);
    QCOMPARE(events.last().at(1).toString(), QStringLiteral("no datagram for 30 s"));
    // Once per silence: nothing more until a frame re-arms it.
    clock.advance(60000);
    // A minute more of silence adds nothing, because the expired device has left the watchdog's
    // list.
    watchdog.check();
    QCOMPARE(f.device->timeouts(), quint16(1));
    f.feed(QStringLiteral("06"), QString());
    QCOMPARE(f.device->remCon(), 3);
    clock.advance(30000);
    watchdog.check();
    QCOMPARE(f.device->timeouts(), quint16(2));

    // Several devices: due in the order last heard; destroyed ones, also by another device's expiry,
    // leave nothing behind.
    const int before = watchdog.armedCount();
    std::unique_ptr<SIP_Device> d[4];
    for (int i = 0; i < 4; ++i) {
        const QString ip = QStringLiteral("10.0.1.%1").arg(i + 1);
        d[i] =
            std::make_unique<SIP_Device>(QString::number(i), ip, devicePort, passcode, QString(), QString(), QString());
        // Junk is enough to arm the watchdog and spares building a frame.
        d[i]->getDatagram(ip, devicePort, QStringLiteral("junk"));
    }
    QCOMPARE(watchdog.armedCount(), before + 4);
    d[2].reset();
    QCOMPARE(watchdog.armedCount(), before + 3);
    clock.advance(1);
    // Hearing device 0 again moves it behind the others, so the order is now 1, 3, 0, although it
    // was armed first.
    d[0]->getDatagram(d[0]->ip(), devicePort, QStringLiteral("junk"));
    // Destroys device 3 from within the expiry of device 1. Both are due in the same check(), so
    // the watchdog must not go on with an entry it picked out before the signal.
    QObject::connect(d[1].get(), &SIP_Device::deviceEvent, d[1].get(), [&d] { d[3].reset(); });
    clock.advance(29999);
    // Devices 1 and 3 have now been silent for exactly 30000 ms and device 0 for 29999, so only
    // device 0 may still be armed afterwards.
    watchdog.check();
    QCOMPARE(d[1]->timeouts(), quint16(1));
    QVERIFY(!d[3]);
    QCOMPARE(d[0]->timeouts(), quint16(0));
    QCOMPARE(d[0]->watchdogRemainingMs(), 1);
    QCOMPARE(watchdog.armedCount(), before + 1);
    clock.advance(1);
    watchdog.check();
    QCOMPARE(d[0]->timeouts(), quint16(1));
    QCOMPARE(watchdog.armedCount(), before);
    // Nothing armed: the timer stops.
    QVERIFY(!watchdog.expiryTimer()->isActive());
}

// Shows that a thousand armed devices share one timer in the event loop and hold none themselves,
// and that the watchdog lets go of its timer when the last of them is destroyed.
void tst_SIP_Device::watchdogOneTimerForAllDevices()
{
    TestSupport::WorkDir dir;
    dir.writeIni(defaultIni);
    std::vector<std::unique_ptr<SIP_Device>> devices;
    for (int i = 0; i < 1000; ++i) {
        // Splits the index so the last number stays within 1 to 250: 0 gives 0 and 1, 999 gives 3
        // and 250. The addresses must differ, as a device is told apart by its address.
        const QString ip = QStringLiteral("10.2.%1.%2").arg(i / 250).arg(i % 250 + 1);
        devices.push_back(std::make_unique<SIP_Device>(QStringLiteral("D%1").arg(i), ip, devicePort, passcode,
                                                       QString(), QString(), QString()));
        devices.back()->getDatagram(ip, devicePort, QStringLiteral("junk"));
    }
    for (const auto &d : devices) {
        QVERIFY(d->watchdogArmed());
        QCOMPARE(liveTimers(*d), 0);
    }
    const cWatchdog &watchdog = cWatchdog::instance();
    // An exact count, not a difference, so it also fails if an earlier test left an armed device
    // behind.
    QCOMPARE(watchdog.armedCount(), 1000);
    QCOMPARE(liveTimers(watchdog), 1);
    devices.clear();
    QCOMPARE(watchdog.armedCount(), 0);
    QCOMPARE(liveTimers(watchdog), 0);
}

// The messages reach whoever listens at the time, however receivers came and went before.
void tst_SIP_Device::statusReceiversComeAndGo()
{
    TestSupport::WorkDir dir;
    dir.writeIni(defaultIni);
    SIP_Device device(QStringLiteral("Door"), deviceIp, devicePort, passcode, QString(), QString(), QString());
    quint8 seq = 0x20;
    // Each call uses a new number, since a duplicate would send the message with another status.
    const auto feed = [&] { device.getDatagram(deviceIp, devicePort, statusFrame(seq++, QStringLiteral("0A"), {})); };
    feed(); // nobody listens

    int first = 0;
    auto context = std::make_unique<QObject>();
    const QMetaObject::Connection connection =
        connect(&device, &SIP_Device::statusUpdate, context.get(), [&first] { ++first; });
    feed();
    QCOMPARE(first, 1);
    QVERIFY(disconnect(connection));
    feed();
    QCOMPARE(first, 1);

    QSignalSpy spy(&device, &SIP_Device::statusUpdate);
    int second = 0;
    connect(&device, &SIP_Device::statusUpdate, context.get(), [&second] { ++second; });
    // Destroying the context object ends its connection, so second must stay 0 although nobody
    // called disconnect.
    context.reset(); // a receiver gone without a disconnect of its own
    feed();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(second, 0);

    // Cuts every connection from the device's signals, the spy's included, so the next message
    // goes unheard. A new spy must then receive messages as usual.
    device.disconnect();
    feed();
    QCOMPARE(spy.count(), 1);
    QSignalSpy again(&device, &SIP_Device::statusUpdate);
    feed();
    QCOMPARE(again.count(), 1);
    QCOMPARE(again.at(0).at(3).toString(), QStringLiteral("System idle"));
}

void tst_SIP_Device::addressFilterFlagsAndEquality()
{
    Fixture f;
    QSignalSpy logs(f.device.get(), &SIP_Device::logMessage);
    const QString frame = statusFrame(0x01, QStringLiteral("01"), QStringLiteral("in"));

    // Other senders are ignored silently, also by the watchdog; the sender port is not compared.
    f.device->getDatagram(QStringLiteral("10.0.0.70"), devicePort, frame);
    f.device->getDatagram(QStringLiteral("10.0.0.007"), devicePort, frame);
    QVERIFY(f.messages.isEmpty());
    QVERIFY(!f.device->watchdogArmed());
    QCOMPARE(f.device->remCon(), 0);

    f.receive(frame);
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(logs.count(), 0);

    f.device->setLogEnabled(true);
    f.device->setOffline(true);
    f.feed(QStringLiteral("05"), QStringLiteral("talk"));
    QCOMPARE(f.messages.size(), 1);
    // The log line arrives even though offline suppresses the status message, so the two are
    // independent.
    QCOMPARE(logs.count(), 1);
    QCOMPARE(logs.at(0).at(0).toString(), QStringLiteral("Door"));
    QCOMPARE(logs.at(0).at(1).toString(), deviceIp);
    QCOMPARE(logs.at(0).at(3).toString(), QStringLiteral("Connected"));
    QCOMPARE(logs.at(0).at(4).toString(), QStringLiteral("talk"));
    QCOMPARE(f.device->devStat(), 4); // offline only hides the message

    f.device->setOffline(false);
    f.receive(QStringLiteral("bad"));
    QCOMPARE(f.messages.size(), 2);
    QCOMPARE(logs.count(), 2);
    QCOMPARE(logs.at(1).at(3).toString(), QStringLiteral("Malformed datagram"));

    const SIP_Device same(QStringLiteral("Other"), deviceIp, 1, QString(), {}, {}, {});
    const SIP_Device padded(QStringLiteral("Door"), QStringLiteral("010.0.0.7"), devicePort, passcode, {}, {}, {});
    // Name, port and passcode differ here and the devices are still equal: only the address text
    // counts. The padded address below makes two devices unequal although the rest matches.
    QVERIFY(*f.device == same);
    QVERIFY(!(*f.device == padded));
}

// Feeds random input to two devices, one with a passcode and one without, and checks after each
// datagram that one message came out and the values stayed in range.
void tst_SIP_Device::badInputNeverCorruptsState()
{
    Fixture f;
    Fixture noCode(defaultIni, QString());
    // A fixed seed gives the same inputs in each run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    // Makes 0 to maxLength characters. With printable set about eight in ten lie between blank and
    // "~"; the others go up to 0x2FF, and one in ten is a separator, so that some inputs look
    // almost like frames.
    auto randomText = [&random](int maxLength, bool printable) {
        QString text;
        const int length = int(random.bounded(maxLength + 1));
        for (int i = 0; i < length; ++i) {
            const quint32 pick = random.bounded(10);
            char16_t c = printable && pick < 8 ? char16_t(32 + random.bounded(95)) : char16_t(random.bounded(0x300));
            if (pick == 9)
                c = random.bounded(2) ? u'#' : u'@';
            text += QChar(c);
        }
        return text;
    };
    const QStringList codes{"01", "02", "05", "07", "0A", "14", "1E", "32", "46", "4C", "52", "00", "zz", "#@"};

    for (int round = 0; round < 3000; ++round) {
        for (Fixture *target : {&f, &noCode}) {
            SIP_Device &d = *target->device;
            const QString before = state(d);
            const qsizetype messages = target->messages.size();
            // Four kinds of input: plain noise, noise with the separators put in, frames with a
            // correct checksum but random content, and outgoing commands. The third kind gets past
            // the checks and reaches the code that interprets parameters.
            const quint32 kind = random.bounded(4);
            if (kind == 0) {
                target->receive(randomText(40, false));
            } else if (kind == 1) {
                target->receive(randomText(1, true) + randomText(1, true) + QLatin1Char('#') + randomText(2, false) +
                                QLatin1Char('@') + randomText(26, true));
            } else if (kind == 2) {
                // Two times out of three a code from the list, otherwise random text filled up to
                // two characters so that the frame keeps its length.
                const QString code = random.bounded(3) ? codes.at(int(random.bounded(codes.size())))
                                                       : randomText(2, false).leftJustified(2, QLatin1Char('0'));
                target->feed(quint8(random.bounded(256)), code, randomText(24, random.bounded(2)));
            } else {
                d.sendCommand(random.bounded(2) ? randomText(7, false) : QStringLiteral("102"));
                // Sending a command gives no status message, so the check on the count below does
                // not apply. The event loop does not run in this test either, so no repetition can
                // add a report.
                continue;
            }
            QCOMPARE(target->messages.size(), messages + 1);
            const QString status = target->last().status;
            // For these three the device must be exactly as before. Other messages may change it,
            // within the ranges below.
            if (status == QLatin1String("Malformed datagram") || status == QLatin1String("Checksum error") ||
                status == QLatin1String("Duplicate sequence number"))
                QCOMPARE(state(d), before);
            QVERIFY(d.devStat() >= 0 && d.devStat() <= 4);
            QVERIFY(d.remCon() >= 0 && d.remCon() <= 3);
            // 256 is allowed here because it stands for no accepted frame yet; the number for
            // sending never goes beyond 255.
            QVERIFY(d.seqNr() <= 256);
            QVERIFY(d.sendSeqNr() <= 255);
            if (target == &f && status.startsWith(QLatin1String("Remote")))
                QVERIFY(!target->last().param.contains(passcode));
        }
    }
}

// Every timer that paces a frame or ends a relay or I/O display is precise: a coarse one may fire
// 5 % early or late, so repetitions would not come 1000 ms apart.
void tst_SIP_Device::timersArePrecise()
{
    Fixture f;
    f.device->sendCommand(QStringLiteral("r2000"));
    f.device->sendCommand(QStringLiteral("102"));
    // A QCOMPARE that fails in a lambda leaves only the lambda, so the test has to ask
    // currentTestFailed() after each call and stop by itself.
    const auto checkPending = [&f] {
        int count = 0;
        for (const QTimer *t : f.device->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!t->objectName().isEmpty() || !t->isActive())
                continue;
            ++count;
            QCOMPARE(t->timerType(), Qt::PreciseTimer);
            QCOMPARE(t->interval(), SIP_Device::repeatIntervalMs);
            QVERIFY(t->isSingleShot());
        }
        QCOMPARE(count, 2);
    };
    checkPending();
    if (QTest::currentTestFailed())
        return;
    // Each repetition starts its timer again, as precise as the first time.
    QTRY_COMPARE_WITH_TIMEOUT(f.frames.size(), 4, 5000);
    checkPending();
    if (QTest::currentTestFailed())
        return;

    // I/O events: relay 2 on for 5 s, relay 1 off (its event stays shown 2 s); then the door frame
    // acknowledged: relay 1 on for 2 s.
    f.feed(QStringLiteral("46"), shiftIo(QStringLiteral("0000000001q2305"), f.nextSeq));
    f.feed(QStringLiteral("46"), shiftIo(QStringLiteral("0000000001q1300"), f.nextSeq));
    f.feed(QStringLiteral("1E"), relayFrame(QStringLiteral("08"), QStringLiteral("102"), passcode));
    for (const auto &[name, interval] :
         {std::pair{"relay1Timer", 2000}, std::pair{"relay2Timer", 5000}, std::pair{"ioTimer", 2000}}) {
        const QTimer *t = timer(*f.device, name);
        QVERIFY2(t && t->isActive(), name);
        QCOMPARE(t->timerType(), Qt::PreciseTimer);
        QCOMPARE(t->interval(), interval);
    }
}

// Lets five devices send at the same time and records everything with its time, then checks the
// records once all reports are in. Running them side by side keeps the test to a few seconds. They
// stand for a command, the door frame, an acknowledged command, two commands at once and a command
// sent again.
void tst_SIP_Device::repetitionInRealTime()
{
    TestSupport::WorkDir dir;
    dir.writeIni(defaultIni);
    struct Event
    {
        qint64 at;
        QString text;
    };
    // Keyed by device address. Both maps and the clock are declared before the devices because the
    // handlers write to them by reference, and so they outlive the devices.
    QMap<QString, QList<Event>> sent;
    QMap<QString, QList<Event>> reports;
    QElapsedTimer clock;
    clock.start();

    std::vector<std::unique_ptr<SIP_Device>> devices;
    // The vector owns the device, and the returned pointer stays good as the vector grows because
    // the device itself is not moved. The handlers take a copy of ip, as they run long after this
    // call has ended.
    auto make = [&](const QString &ip) {
        devices.push_back(std::make_unique<SIP_Device>(QStringLiteral("D"), ip, devicePort, passcode, QString(),
                                                       QString(), QString()));
        SIP_Device *d = devices.back().get();
        connect(d, &SIP_Device::sendDatagram, d, [&, ip](const QString &, quint16, const QString &frame) {
            sent[ip] << Event{clock.elapsed(), frame};
        });
        connect(d, &SIP_Device::statusUpdate, d,
                [&, ip](const QString &, const QString &, quint16, const QString &status, const QString &param) {
                    // Compared letter by letter with what the device sends. If the text changes
                    // there and not here, no report is recorded and the wait below runs out.
                    if (status == QLatin1String("Remote not acknowldeged"))
                        reports[ip] << Event{clock.elapsed(), param};
                });
        return d;
    };
    const QString command = QStringLiteral("10.0.0.1"), door = QStringLiteral("10.0.0.2"),
                  acked = QStringLiteral("10.0.0.3"), two = QStringLiteral("10.0.0.4"),
                  again = QStringLiteral("10.0.0.5");

    make(command)->sendCommand(QStringLiteral("r2000"));
    make(door)->sendCommand(QStringLiteral("102"));
    SIP_Device *ackedDevice = make(acked);
    ackedDevice->sendCommand(QStringLiteral("r3000"));
    // Acknowledged before the event loop has run, so not even the first repetition may follow.
    ackedDevice->getDatagram(acked, devicePort, statusFrame(1, QStringLiteral("1E"), QStringLiteral("C0A80114r3000")));
    SIP_Device *twoDevice = make(two);
    twoDevice->sendCommand(QStringLiteral("r2000"));
    SIP_Device *againDevice = make(again);
    againDevice->sendCommand(QStringLiteral("r2000"));
    QTimer::singleShot(500, twoDevice, [twoDevice] { twoDevice->sendCommand(QStringLiteral("r3000")); });
    // Half a second later the first entry is still waiting for its first repetition, so this send
    // meets a pending entry and not a finished one.
    QTimer::singleShot(500, againDevice, [againDevice] { againDevice->sendCommand(QStringLiteral("r2000")); });

    // Waits for the last report of each device that should give one; the acknowledged device is
    // left out because it never reports.
    QTRY_VERIFY_WITH_TIMEOUT(reports.value(command).size() == 1 && reports.value(door).size() == 1 &&
                                 reports.value(two).size() == 2 && reports.value(again).size() == 1,
                             9000);
    // Long enough for any stray repetition or second report to show.
    QTest::qWait(1300);

    auto frames = [&](const QString &ip, const QString &part) {
        QList<Event> found;
        for (const Event &e : sent.value(ip)) {
            if (e.text.contains(part))
                found << e;
        }
        return found;
    };
    // True when neighbouring events are 900 to 3000 ms apart. The lower limit is the strict one: a
    // repetition that comes too early would mean a second timer for the same entry.
    auto checkGaps = [](const QList<Event> &events) {
        for (int i = 1; i < events.size(); ++i) {
            const qint64 gap = events.at(i).at - events.at(i - 1).at;
            // Loose above: a loaded machine (the sanitizer run) delivers timers late.
            if (gap < 900 || gap > 3000)
                return false;
        }
        return true;
    };
    auto reportDelay = [](const Event &first, const Event &report) { return report.at - first.at; };

    // A command: four transmissions with four sequence numbers, one report 4 s after the first.
    const QList<Event> commandFrames = frames(command, QStringLiteral("r2000"));
    QCOMPARE(commandFrames.size(), 4);
    for (int i = 0; i < 4; ++i) {
        // A repeated command is built anew with the next number, so the four frames differ in
        // number and checksum: 00 to 03.
        const QString seq = QStringLiteral("0%1").arg(i);
        QCOMPARE(commandFrames.at(i).text, commandFrame(seq, passcode, QStringLiteral("r2000")));
    }
    QVERIFY(checkGaps(commandFrames));
    QCOMPARE(reports.value(command).size(), 1);
    QCOMPARE(reports.value(command).at(0).text, QStringLiteral("C0A80114r2000"));
    const qint64 commandDelay = reportDelay(commandFrames.first(), reports.value(command).at(0));
    // Sent at 0, 1, 2 and 3 s, with the report due at 4 s when the last wait ends without an
    // answer. The upper limit only allows for a slow machine.
    QVERIFY2(commandDelay >= 3700 && commandDelay <= 9000, QByteArray::number(commandDelay).constData());

    // The door frame: four times unchanged while the number advances, reported with "****".
    const QList<Event> doorFrames = sent.value(door);
    QCOMPARE(doorFrames.size(), 4);
    const QString doorFrame = relayFrame(QStringLiteral("00"), QStringLiteral("102"), passcode);
    for (const Event &e : doorFrames)
        QCOMPARE(e.text, doorFrame);
    QVERIFY(checkGaps(doorFrames));
    // The counter moves on with each transmission even though the frame keeps its number 00. The
    // door device was the second one made, hence index 1.
    QCOMPARE(devices.at(1)->sendSeqNr(), quint16(4));
    QCOMPARE(reports.value(door).size(), 1);
    // The checksum is that of the frame as sent, not of the masked text, so it is taken from
    // doorFrame.
    QCOMPARE(reports.value(door).at(0).text, QStringLiteral("KSREMC0A8011400102****") + doorFrame.right(2));
    const qint64 doorDelay = reportDelay(doorFrames.first(), reports.value(door).at(0));
    QVERIFY2(doorDelay >= 3700 && doorDelay <= 9000, QByteArray::number(doorDelay).constData());

    // Acknowledged at once: sent once, never reported.
    QCOMPARE(frames(acked, QStringLiteral("r3000")).size(), 1);
    QVERIFY(reports.value(acked).isEmpty());

    // Two commands within a second: each repeats itself and each is reported once.
    const QList<Event> firstOfTwo = frames(two, QStringLiteral("r2000"));
    const QList<Event> secondOfTwo = frames(two, QStringLiteral("r3000"));
    QCOMPARE(firstOfTwo.size(), 4);
    QCOMPARE(secondOfTwo.size(), 4);
    QVERIFY(checkGaps(firstOfTwo));
    QVERIFY(checkGaps(secondOfTwo));
    QCOMPARE(reports.value(two).size(), 2);
    QCOMPARE(reports.value(two).at(0).text, QStringLiteral("C0A80114r2000"));
    QCOMPARE(reports.value(two).at(1).text, QStringLiteral("C0A80114r3000"));
    // The total rules out frames that belong to neither command.
    QCOMPARE(sent.value(two).size(), 8);

    // The same command again after 500 ms restarts its entry: five transmissions, no stray one
    // at 1 s, one report 4 s after the restart.
    const QList<Event> againFrames = sent.value(again);
    // One at the start, then four more from the restart: about 0, 500, 1500, 2500 and 3500 ms,
    // with the report near 4500. Without the restart there would be a frame at 1000 ms.
    QCOMPARE(againFrames.size(), 5);
    const qint64 restartGap = againFrames.at(1).at - againFrames.at(0).at;
    QVERIFY2(restartGap >= 400 && restartGap <= 800, QByteArray::number(restartGap).constData());
    // Skips the first frame, as the 500 ms before the restart would fall below the lower limit.
    QVERIFY(checkGaps(againFrames.mid(1)));
    QCOMPARE(reports.value(again).size(), 1);
    const qint64 againDelay = reportDelay(againFrames.at(1), reports.value(again).at(0));
    QVERIFY2(againDelay >= 3700 && againDelay <= 9000, QByteArray::number(againDelay).constData());

    // After its report or acknowledgement an entry must be gone, together with its timer.
    for (const auto &d : devices)
        QCOMPARE(pendingTimers(*d), 0);
}

// Runs the class with a QCoreApplication, which gives the timers an event loop without needing a
// display. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(tst_SIP_Device)
#include "tst_sipdevice.moc"
