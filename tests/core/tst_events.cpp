/*
 * Checks which events a stream reports for the frames, commands and timeouts of real device
 * objects. A fixture feeds status frames straight into a device, collects the frames the device
 * wants to send, and records the stream's events as text. Most cases are rows of short step
 * strings that the fixture plays in order before the whole event list is compared. The remaining
 * tests cover the logging flags, a command nobody acknowledges, a changing device list and the
 * texts of the event kinds.
 */
#include "TestSupport.h"
#include "events/cEventStream.h"
#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using TestSupport::statusFrame;

namespace {

const QString deviceIp = QStringLiteral("10.0.0.7");
constexpr quint16 devicePort = 5000;
const QString passcode = QStringLiteral("4711");

// Client address 192.168.1.20 is C0A80114 in every frame; relay 2 has a caption of its own.
const QByteArray ini = "[Client]\nip=192.168.1.20\n[MainWindow]\nrelay1=Relay 1\nrelay2=Gate\n";

// The I/O status parameter as a device shifts it for the frame with sequence number `seqNr`.
QString shiftIo(const QString &plain, int seqNr)
{
    QString shifted = plain;
    // Shifts within the 94 characters from code 32 on, by the sequence number plus the position.
    // With number 16, '0' at position 0 becomes 16 + 16 = 32, which is '@'; 'q' at position 10
    // gives 81 + 26 = 107, wraps to 13 and becomes '-'. From position 23 on the text stays as it
    // is.
    for (int i = 0; i < qMin<int>(plain.size(), 23); ++i)
        shifted[i] = QChar((plain.at(i).unicode() - 32 + (seqNr + i) % 94) % 94 + 32);
    return shifted;
}

// A real device in a fresh working directory, on a real stream, with every event recorded as
// "kind|detail".
struct Fixture
{
    Fixture()
    {
        // The working directory has already changed, as `dir` is the first member. The ini is
        // written before the device is created, so it is in place for the device's constructor.
        dir.writeIni(ini);
        device = std::make_unique<SIP_Device>(QStringLiteral("Door"), deviceIp, devicePort, passcode, QString(),
                                              QString(), QString());
        // Frames the device wants to send end up in a list here, where "ack" finds the last one.
        QObject::connect(device.get(), &SIP_Device::sendDatagram, device.get(),
                         [this](const QString &, quint16, const QString &frame) { sent << frame; });
        stream.setDevices({device.get()});
        QObject::connect(&stream, &cEventStream::eventOccurred, &stream, [this](const cEvent &e, SIP_Device *from) {
            // A failed comparison leaves the handler, so an event from a wrong device is not
            // recorded either.
            QCOMPARE(from, device.get());
            events << e.kindText() + QLatin1Char('|') + e.detail;
        });
    }

    void frame(const QString &code, const QString &param)
    {
        // No socket is involved. The number goes up with each frame, so neighbouring frames
        // differ, and it wraps from FF to 00.
        device->getDatagram(deviceIp, 4321, statusFrame(seq++, code, param));
    }

    // One step of a sequence: "CC param" a status frame with code CC; "> cmd" a command of the client;
    // "ack" the device's acknowledgement of the last frame sent; "io S V T I" an I/O status report
    // (source, value in hex, trigger, call index in hex); "timeout" the watchdog running out.
    void step(const QString &text)
    {
        // Everything after the first space, so "0A " is code 0A with an empty parameter.
        const QString rest = text.section(QLatin1Char(' '), 1);
        if (text.startsWith(QLatin1String("> "))) {
            device->sendCommand(rest);
        } else if (text == QLatin1String("ack")) {
            QVERIFY(!sent.isEmpty());
            // A remote frame with a three-character command is 24 characters long, checksum
            // included, and is sent back whole. From a command frame come the address at 6 and the
            // command at 20, as in "C0A80114r2000"; sequence number and passcode are left out.
            const QString last = sent.last();
            // A command is acknowledged by its key, a remote frame by the frame itself.
            frame(QStringLiteral("1E"),
                  last.startsWith(QLatin1String("KSREM")) ? last.left(24) : last.mid(6, 8) + last.mid(20, 5));
        } else if (text.startsWith(QLatin1String("io "))) {
            const QStringList f = rest.split(QLatin1Char(' '));
            // "1 02 3 00" becomes "0000000000q1302": eight zeros, call index, 'q', source,
            // trigger, value. The shift uses `seq` as it stands, which is the number frame() sends
            // next; raising it in between would make the report unreadable.
            const QString plain = QStringLiteral("00000000") + f[3] + QLatin1Char('q') + f[0] + f[2] + f[1];
            frame(QStringLiteral("46"), shiftIo(plain, seq));
        } else if (text == QLatin1String("timeout")) {
            // Called by name through the meta-object, so no test has to sit out the real 30
            // seconds. It fails if the device has no such slot.
            QVERIFY(QMetaObject::invokeMethod(device.get(), "timedOut"));
        } else {
            frame(text.left(2), rest);
        }
    }

    // Must stay the first member: the stream and the device are built after it, in the new
    // directory, and destroyed before the old one is restored.
    TestSupport::WorkDir dir;
    cEventStream stream;
    std::unique_ptr<SIP_Device> device;
    QStringList sent;
    QStringList events;
    quint8 seq = 0x10;
};

} // namespace

class tst_Events final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its "_data" namesake by name and runs it once for each row.
    void sequences_data();
    void sequences();
    void flagsDoNotHideEvents();
    void unacknowledgedCommand();
    void streamFollowsTheDeviceList();
    void kindTexts();
};

void tst_Events::sequences_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    const QStringList none;
    // The start-up of a device: firmware, SIP login, id; then its keep-alives again and again.
    const QStringList startup{QStringLiteral("0A V2.10"), QStringLiteral("4C 1"), QStringLiteral("14 ID42")};
    // The start-up is played before the steps of each row but is not part of the expected list, so
    // a start-up that reports anything fails all rows.
    auto row = [&](const char *name, const QStringList &steps, const QStringList &expected) {
        QTest::addRow("%s", name) << startup + steps << expected;
    };

    row("keep-alives and rejects are no events",
        {"4C 1", "14 ID42", "0A V2.10", "0A ", "4C 1", "3C bus", "FF x", "4C 2", "32 C0A80114bA1", "06 116"}, none);
    // Four frames, three events: 08 and 05 together give a single "connected".
    row("ring then connected then ended", {"01 12345", "08 12345", "05 12345", "02 12345"},
        {"ring|12345", "connected|12345", "ended|12345"});
    row("ring then idle is missed", {"01 Visitor", "04 Visitor", "0A "}, {"ring|Visitor", "missed|Visitor"});
    row("ring answered from the client", {"01 Anna", "> r2000", "ack", "05 Anna", "03 Anna"},
        {"ring|Anna", "answered|Anna", "connected|Anna", "ended|Anna"});
    // Repeated commands within one ring count once. Eve's ring begins afresh, so accepting her is
    // reported although Bob was refused just before.
    row("accept or refuse pressed twice counts once",
        {"01 Anna", "> r2000", "> r2000", "05 Anna", "03 Anna", "01 Bob", "> r3000", "> r3000", "02 Bob", "01 Eve",
         "> r2000"},
        {"ring|Anna", "answered|Anna", "connected|Anna", "ended|Anna", "ring|Bob", "refused|Bob", "ended|Bob",
         "ring|Eve", "answered|Eve"});
    // The same 02 that ends a refused call makes this one missed, because no connection came after
    // the answer.
    row("answered but never connected is missed", {"01 Anna", "> r2000", "ack", "02 Anna"},
        {"ring|Anna", "answered|Anna", "missed|Anna"});
    row("ring refused from the client", {"01 Bob", "> r3000", "ack", "02 Bob"},
        {"ring|Bob", "refused|Bob", "ended|Bob"});
    // If the refusal outlived Bob's ring, the idle frame would close Eve's ring without the
    // "missed".
    row("a refusal counts for its own ring only", {"01 Bob", "> r3000", "02 Bob", "01 Eve", "0A "},
        {"ring|Bob", "refused|Bob", "ended|Bob", "ring|Eve", "missed|Eve"});
    row("ring while calling out is no ring", {"> r1740", "07 116", "01 Eve", "03 116"},
        {"call|Call Index: 116", "ended|116"});
    // The two digits after "r1" are the call index in hex: 74 is 116.
    row("call out connected", {"> r1740", "ack", "06 116", "07 116", "08 116", "05 116", "03 116"},
        {"call|Call Index: 116", "connected|116", "ended|116"});
    // Lower-case hex is understood as well: 0a is 10.
    row("call out with a typed index", {"> r10a0", "ack", "07 10", "0A "}, {"call|Call Index: 10", "ended|10"});
    row("hang up and accept while idle are no events", {"> r3000", "> r2000", "05 x", "02 x"}, none);
    // The acknowledgement and the report with trigger 3 tell of the same opening, which must give
    // one event. In "102" the 1 is the relay and 02 the seconds.
    row("door acknowledged", {"> 102", "ack", "io 1 02 3 00"}, {"door|Relay 1 activated for 2 seconds"});
    // Relay frames of the expert window, acknowledged: relay at 15, action at 16 and 17.
    row("relay 2 acknowledged with its caption", {"1E KSREMC0A8011412201"}, {"door|Relay 2 (Gate) switched on"});
    row("relay 1 for ten seconds", {"1E KSREMC0A801141210A"}, {"door|Relay 1 activated for 10 seconds"});
    row("relay switched off is no door", {"1E KSREMC0A8011412100", "io 1 00 1 07", "io 3 01 1 07"}, none);
    // Value 05 gives five seconds, trigger 4 the keypad, and 0C the call index 12.
    row("door by keypad", {"io 1 05 4 0C"}, {"door|Relay 1 activated for 5 seconds by Keypad (Call Index: 12)"});
    row("door by DTMF during a call", {"01 Anna", "05 Anna", "io 2 01 1 65", "03 Anna"},
        {"ring|Anna", "connected|Anna", "door|Gate switched on by DTMF (Call Index: 101)", "ended|Anna"});
    // The first frame after the timeout brings the device back; the second adds nothing.
    row("timeout and back", {"timeout", "4C 1", "4C 1"}, {"offline|no datagram for 30 s", "online|after timeout"});
    // The open ring is closed as missed before the device goes offline, and the next 01 is a new
    // ring.
    row("timeout while ringing", {"01 Anna", "timeout", "0A V2.10", "01 Anna"},
        {"ring|Anna", "missed|Anna", "offline|no datagram for 30 s", "online|after timeout", "ring|Anna"});
    row("timeout then reset", {"timeout", "52 "}, {"offline|no datagram for 30 s", "online|after reset"});
    // A reset ends the call first, and the device comes back online without having been reported
    // offline.
    row("reset during a call", {"01 Anna", "05 Anna", "52 ", "0A V2.10"},
        {"ring|Anna", "connected|Anna", "ended|Anna", "online|after reset"});
}

// The whole list is compared, so an extra event or a changed order fails as surely as a missing
// one. A new fixture for each row keeps rows apart.
void tst_Events::sequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    Fixture f;
    for (const QString &s : std::as_const(steps))
        f.step(s);
    QCOMPARE(f.events, expected);
}

void tst_Events::flagsDoNotHideEvents()
{
    // The status window's offline switch hides messages, never events.
    Fixture f;
    f.device->setOffline(true);
    f.device->setLogEnabled(false);
    QSignalSpy messages(f.device.get(), &SIP_Device::statusUpdate);
    // The frames match the missed ring among the rows, so the same two events are due while the
    // message signal stays silent.
    f.step(QStringLiteral("01 Anna"));
    f.step(QStringLiteral("0A "));
    QCOMPARE(messages.count(), 0);
    QCOMPARE(f.events, (QStringList{"ring|Anna", "missed|Anna"}));
}

void tst_Events::unacknowledgedCommand()
{
    Fixture f;
    f.step(QStringLiteral("4C 1"));
    f.step(QStringLiteral("> 102"));
    // Kept before the repeats begin, to be compared with the frame named in the report.
    const QString remoteFrame = f.sent.last();
    QVERIFY(f.events.isEmpty());
    // Four transmissions a second apart, then the report.
    QTRY_COMPARE_WITH_TIMEOUT(f.events.size(), 1, 8000);
    // The detail is the frame as sent, with asterisks in place of the passcode and its old
    // checksum left on.
    QCOMPARE(f.events.first(),
             QStringLiteral("unanswered|") + QString(remoteFrame).replace(passcode, QStringLiteral("****")));
    QVERIFY(!f.events.first().contains(passcode));
}

// The stream gets bare pointers and the test owns the devices, so the list can be changed and a
// device deleted while the stream lives.
void tst_Events::streamFollowsTheDeviceList()
{
    TestSupport::WorkDir dir;
    dir.writeIni(ini);
    auto a = std::make_unique<SIP_Device>(QStringLiteral("Front"), QStringLiteral("10.0.0.1"), 5000, passcode,
                                          QString(), QString(), QString());
    auto b = std::make_unique<SIP_Device>(QStringLiteral("Garage"), QStringLiteral("10.0.0.2"), 5000, passcode,
                                          QString(), QString(), QString());
    cEventStream stream;
    QSignalSpy spy(&stream, &cEventStream::eventOccurred);
    // The sender is recorded next to the spy, so the pointer can be compared with the device
    // itself.
    QList<SIP_Device *> senders;
    QObject::connect(&stream, &cEventStream::eventOccurred, &stream,
                     [&senders](const cEvent &, SIP_Device *device) { senders << device; });
    // Twice the same list: still one event per ring.
    stream.setDevices({a.get(), b.get()});
    stream.setDevices({a.get(), b.get()});

    const QDateTime before = QDateTime::currentDateTimeUtc();
    b->getDatagram(QStringLiteral("10.0.0.2"), 1, statusFrame(1, QStringLiteral("01"), QStringLiteral("0815")));
    QCOMPARE(spy.count(), 1);
    const auto event = spy.at(0).at(0).value<cEvent>();
    QCOMPARE(senders, QList<SIP_Device *>{b.get()});
    QCOMPARE(event.deviceName, QStringLiteral("Garage"));
    QCOMPARE(event.deviceIp, QStringLiteral("10.0.0.2"));
    QCOMPARE(event.kind, cEventKind::Ring);
    QCOMPARE(event.detail, QStringLiteral("0815"));
    QCOMPARE(event.time.timeSpec(), Qt::UTC);
    QVERIFY(event.time >= before && event.time <= QDateTime::currentDateTimeUtc());
    QVERIFY(event.isoTime().endsWith(QLatin1Char('Z')));
    QCOMPARE(event.isoTime().size(), 24); // yyyy-MM-ddTHH:mm:ss.zzzZ

    // A device left out of the list is no longer heard; one deleted is simply gone.
    stream.setDevices({a.get()});
    // Garage was still ringing, so this idle frame would have given a "missed" had the stream
    // still listened.
    b->getDatagram(QStringLiteral("10.0.0.2"), 1, statusFrame(2, QStringLiteral("0A"), QString()));
    QCOMPARE(spy.count(), 1);
    a->getDatagram(QStringLiteral("10.0.0.1"), 1, statusFrame(1, QStringLiteral("01"), QStringLiteral("Anna")));
    QCOMPARE(spy.count(), 2);
    // Deleted while still in the stream's list, so the next setDevices() meets a device that no
    // longer exists.
    a.reset();
    stream.setDevices({b.get()});
    b->getDatagram(QStringLiteral("10.0.0.2"), 1, statusFrame(3, QStringLiteral("01"), QStringLiteral("Bob")));
    QCOMPARE(spy.count(), 3);
}

// The texts stand in the order of the enumeration and are checked in both directions. A new kind
// fails the count until its text is added here at the same place.
void tst_Events::kindTexts()
{
    const QStringList texts{"ring",  "answered", "refused",    "missed",  "call",   "connected",
                            "ended", "door",     "unanswered", "offline", "online", "command"};
    QCOMPARE(eventKindCount, int(texts.size()));
    for (int i = 0; i < eventKindCount; ++i) {
        QCOMPARE(QString(eventKindText(cEventKind(i))), texts.at(i));
        QCOMPARE(eventKindFromText(texts.at(i)), std::optional<cEventKind>(cEventKind(i)));
    }
    // Reading is case-sensitive, and unknown or empty text gives no value.
    QVERIFY(!eventKindFromText(u"Ring"));
    QVERIFY(!eventKindFromText(u""));
}

// Runs on a QCoreApplication: timers and waiting work, and no display is needed.
QTEST_GUILESS_MAIN(tst_Events)
#include "tst_events.moc"
