// The site engine without any window: routing, the list it stores, and commands given from outside.
#include "TestSupport.h"

#include "DoorlinxConfig.h"
#include "alerts/AlertLogic.h"
#include "automation/cHomeAutomationBridge.h"
#include "base/DeviceListStore.h"
#include "base/DeviceRules.h"
#include "events/CommandLine.h"
#include "events/cEventStream.h"
#include "history/cHistoryStore.h"
#include "protocol/SIP_Device.h"
#include "site/cSite.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace TestSupport;

// Each test starts from two fake devices, a and b, and an ini file that lists them. It builds its
// own cSite on that file, starts it and calls updateDeviceList before using the devices. Input
// reaches the site as frames from a peer's socket, as frames handed straight to a device, or
// through perform; results are read from signal spies, device state and the frames the peers
// receive. Qt Test runs all functions and data rows on one object of this class, so the members
// must be rebuilt in init.
class tst_Site : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void routesToTheDeviceOfTheSender();
    void stateChangeAnnouncedOnlyWhenShownStateChanges();
    void stateChangeOncePerTurnFromEveryCause();
    void perform_data();
    void perform();
    void commandFromOutsideIsRecorded();
    void commandsCarryTheClientAddress();
    void listStoredAtEnd();
    void recordRoundTrip();
    void clientPortRule_data();
    void clientPortRule();
    void eventLineHidesControlCharacters_data();
    void eventLineHidesControlCharacters();

private:
    void ring(Peer &from, const QString &caller = QStringLiteral("Anna"));
    QByteArray commandTo(Peer &peer);

    std::unique_ptr<WorkDir> dir;
    // The two devices the site serves. Under Wine every socket sends from 127.0.0.1, so there B
    // only listens: its address is never a sender's.
    const QString ipA = deviceAddress(1).toString();
#ifdef Q_OS_WIN
    const QString ipB = QStringLiteral("127.0.0.3");
#else
    const QString ipB = deviceAddress(2).toString();
#endif
    std::unique_ptr<Peer> a, b;
    // Written into the ini as the client's port and used by ring as destination, so both sides
    // must take it from here.
    quint16 clientPort = 0;
    // Number of the next frame to send; after a ring the number just used is seq - 1.
    int seq = 1;
};

// Runs before every test function and every data row. The directory has to exist before the ini is
// written, and the peers before the ini names their ports.
void tst_Site::init()
{
    dir = std::make_unique<WorkDir>();
    a = std::make_unique<Peer>(QHostAddress(ipA));
    b = std::make_unique<Peer>(QHostAddress(ipB));
    clientPort = freePort();
    // A is listed first and B second; listStoredAtEnd relies on that order and on the passcode
    // given here.
    dir->writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(clientPort) + "\n" +
                  deviceListIni({{QStringLiteral("A"), ipA, QString::number(a->port()), QStringLiteral("1234")},
                                 {QStringLiteral("B"), ipB, QString::number(b->port()), QStringLiteral("1234")}}));
    seq = 1;
}

// Qt Test calls this even after a failed test, so the next init finds no peer or directory left
// over.
void tst_Site::cleanup()
{
    a.reset();
    b.reset();
    dir.reset();
}

// Only sends the frame. The site sees it once the event loop runs, so callers wait with a QTRY
// macro before looking at the state. The sender's address tells the site which device rings. The
// sequence number is cut to 8 bits, so 256 would go out as 0.
void tst_Site::ring(Peer &from, const QString &caller)
{
    from.send(statusFrame(quint8(seq++), QStringLiteral("01"), caller).toLatin1(), QHostAddress::LocalHost, clientPort);
}

// Returns the body of the first accept, end or open-door command among at most ten frames, or an
// empty array if none comes. The perform test uses the empty result as proof that nothing was
// sent.
QByteArray tst_Site::commandTo(Peer &peer)
{
    // Identification requests may come first; the first command frame that is no request is it.
    for (int i = 0; i < 10; ++i) {
        const QByteArray frame = peer.receive(1500);
        // An empty frame ends the search at once, so a row that expects silence does not go
        // through all ten attempts.
        if (frame.isEmpty())
            return {};
        // The fields view into the text, so it stays alive beside them.
        const QString text = QString::fromLatin1(frame);
        const ClientFrameFields fields = parseClientFrame(text);
        // In a Remote frame only the first three characters of the body are compared, so whatever
        // follows the command does not hide it.
        const QString body =
            fields.kind == ClientFrameFields::Remote ? fields.body.left(3).toString() : fields.body.toString();
        if (body == Command::acceptCall() || body == Command::endCall() || body == Command::openDoor())
            return body.toLatin1();
    }
    return {};
}

void tst_Site::routesToTheDeviceOfTheSender()
{
#ifdef Q_OS_WIN
    QSKIP("under Wine both devices would send from 127.0.0.1: the sender cannot be told apart");
#endif
    cSite site;
    site.start();
    QSignalSpy listed(&site, &cSite::deviceListChanged);
    site.updateDeviceList();
    // Checked without running the event loop: updateDeviceList has to announce the list directly,
    // and once only.
    QCOMPARE(listed.count(), 1);
    QCOMPARE(site.devices().size(), 2);
    QSignalSpy events(&site, &cSite::eventOccurred);
    ring(*b, QStringLiteral("Bob"));
    QTRY_COMPARE(events.count(), 1);
    const cEvent event = events.at(0).at(0).value<cEvent>();
    QCOMPARE(event.deviceIp, ipB);
    QCOMPARE(event.detail, QStringLiteral("Bob"));
    // The ring came from B's address, so B alone changes state and A keeps its initial one.
    QCOMPARE(site.device(ipB)->devStat(), int(SIP_Device::Ringing));
    QCOMPARE(site.device(ipA)->devStat(), int(SIP_Device::SipUnregistered));
    // An address that is not on the list yields a null pointer, not some default device.
    QVERIFY(!site.device(QStringLiteral("127.0.0.4")));
}

void tst_Site::stateChangeAnnouncedOnlyWhenShownStateChanges()
{
    cSite site;
    site.start();
    site.updateDeviceList();
    SIP_Device *deviceA = site.device(ipA);
    QSignalSpy changed(&site, &cSite::deviceStateChanged);
    ring(*a);
    QTRY_VERIFY(!changed.isEmpty());
    QCOMPARE(deviceA->devStat(), int(SIP_Device::Ringing));
    // How many announcements one ring causes is left open here; what matters is that they all name
    // A.
    QVERIFY(std::all_of(changed.cbegin(), changed.cend(), [deviceA](const QList<QVariant> &args) {
        return args.at(0).value<SIP_Device *>() == deviceA;
    }));
    // The same ring again changes nothing a view shows.
    changed.clear();
    ring(*a);
    // No signal is expected, so the device's sequence number shows that the second ring arrived.
    // The first ring carried 1 and the second 2, seq is now 3, and the wait is for 2.
    QTRY_VERIFY(deviceA->seqNr() == quint16(seq - 1));
    // Gives an announcement still queued for the end of the turn its chance to appear; without
    // this the count of 0 would prove little.
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
}

// Frames, relay timers and the watchdog all change what a view shows; the site tells it once per
// device and turn of the event loop, after the turn.
void tst_Site::stateChangeOncePerTurnFromEveryCause()
{
    cSite site;
    site.start();
    site.updateDeviceList();
    SIP_Device *deviceA = site.device(ipA);
    SIP_Device *deviceB = site.device(ipB);
    QSignalSpy changed(&site, &cSite::deviceStateChanged);
    // Hands the frame to the device directly instead of through a socket, so several frames fall
    // into one turn of the event loop. It also works for B where B cannot send from its own
    // address.
    const auto frame = [this](SIP_Device *d, const char *code, const QString &param = QString()) {
        d->getDatagram(d->replyIp(), d->port(), statusFrame(quint8(seq++), QLatin1String(code), param));
    };
    // Returns the announced devices in order of emission and empties the spy, so each comparison
    // covers only what happened since the last one and would also show a duplicate.
    const auto announced = [&changed] {
        QList<SIP_Device *> devices;
        for (const QList<QVariant> &args : std::as_const(changed))
            devices << args.at(0).value<SIP_Device *>();
        changed.clear();
        return devices;
    };

    frame(deviceA, "0A");
    frame(deviceA, "01", QStringLiteral("17"));
    frame(deviceB, "0A");
    frame(deviceA, "1E", QStringLiteral("0123456789ABCDE105")); // relay 1 on for 5 s
    // Four frames have been handled, yet nothing may be announced before the event loop runs.
    QCOMPARE(changed.count(), 0);
    QCoreApplication::processEvents();
    // Three frames for A and one for B shrink to one announcement each, in the order in which the
    // devices first changed.
    QCOMPARE(announced(), (QList<SIP_Device *>{deviceA, deviceB}));
    QVERIFY(deviceA->relay1());

    // Calls the slot by name instead of waiting out the 5 seconds. invokeMethod returns false if
    // no such invokable method exists, so a renamed slot fails here.
    QVERIFY(QMetaObject::invokeMethod(deviceA, "turnOffRelay1"));
    QCoreApplication::processEvents();
    QCOMPARE(announced(), QList<SIP_Device *>{deviceA});

    QVERIFY(QMetaObject::invokeMethod(deviceB, "timedOut"));
    QCoreApplication::processEvents();
    QCOMPARE(announced(), QList<SIP_Device *>{deviceB});

    deviceB->setBlocked(true);
    QCoreApplication::processEvents();
    QCOMPARE(announced(), QList<SIP_Device *>{deviceB});

    // A device taken off the list is no longer announced.
    site.editableDevices()->removeAll(deviceA);
    // Removing the pointer from the list does not destroy the device; this call makes the site act
    // on the edited list. The device stays alive so that it can still take a frame.
    site.updateDeviceList();
    frame(deviceA, "05", QStringLiteral("17"));
    QCoreApplication::processEvents();
    QCOMPARE(announced(), QList<SIP_Device *>{});
    // Once off the list, the device belongs to the test.
    delete deviceA;
}

// Every row presses one button on device A. The same button can be judged differently by origin:
// with A ringing, the tray's door opening is refused for want of a call, while the automation's
// goes out.
void tst_Site::perform_data()
{
    QTest::addColumn<bool>("ringing");
    QTest::addColumn<cCallButton>("button");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QByteArray>("sent"); // empty: nothing may go out
    QTest::addColumn<QString>("refusal");

    const QString views = QStringLiteral("tray");
    const QString automation = QLatin1String(cHomeAutomationBridge::commandOrigin);
    const QString window = QLatin1String(cSite::windowOrigin);
    QTest::addRow("accept while ringing")
        << true << cCallButton::Accept << views << Command::acceptCall().toLatin1() << "";
    QTest::addRow("refuse while ringing")
        << true << cCallButton::Refuse << window << Command::endCall().toLatin1() << "";
    QTest::addRow("open door while ringing") << true << cCallButton::OpenDoor << views << QByteArray() << "no call";
    QTest::addRow("hang up while ringing") << true << cCallButton::HangUp << window << QByteArray() << "no call";
    QTest::addRow("accept while idle") << false << cCallButton::Accept << views << QByteArray() << "device not ringing";
    QTest::addRow("open door while idle") << false << cCallButton::OpenDoor << window << QByteArray() << "no call";
    QTest::addRow("call while ringing") << true << cCallButton::Call << window << QByteArray() << "call in progress";
    // The automation's own door switch was checked by the bridge; it needs the device heard.
    QTest::addRow("automation opens while ringing")
        << true << cCallButton::OpenDoor << automation << Command::openDoor().toLatin1() << "";
    QTest::addRow("automation, never heard")
        << false << cCallButton::OpenDoor << automation << QByteArray() << "device offline";
}

void tst_Site::perform()
{
    QFETCH(bool, ringing);
    QFETCH(cCallButton, button);
    QFETCH(QString, origin);
    QFETCH(QByteArray, sent);
    QFETCH(QString, refusal);
    cSite site;
    site.start();
    site.updateDeviceList();
    if (ringing) {
        ring(*a);
        QTRY_VERIFY(site.device(ipA)->devStat() == SIP_Device::Ringing);
    }
    // Throws away what the site has sent so far, so that a command found below comes from perform.
    a->drain(300);
    b->drain(0);
    QCOMPARE(site.perform(ipA, button, origin).refusal, refusal);
    QCOMPARE(commandTo(*a), sent);
    // Only the device named: the other one hears nothing of it.
    QCOMPARE(commandTo(*b), QByteArray());
    // An unknown address is refused with this text in every row, including those whose button and
    // origin succeed on A.
    QCOMPARE(site.perform(QStringLiteral("127.0.0.9"), button, origin).refusal, QStringLiteral("unknown device"));
}

// A command frame names the client's address from the configuration as it was at start, and as the
// operator changed it since.
void tst_Site::commandsCarryTheClientAddress()
{
    cSite site;
    site.start();
    site.updateDeviceList();
    // Sends through the device itself, past the state checks of perform, so no ring is needed. It
    // reads just one frame, unlike commandTo, which is why the peer is drained first. The address
    // is copied out before the text it views into goes away.
    const auto addressOfNextCommand = [&](Peer &peer) {
        peer.drain(0);
        site.device(ipA)->sendCommand(Command::openDoor());
        const QString text = QString::fromLatin1(peer.receive(1500));
        return parseClientFrame(text).address.toString();
    };
    QCOMPARE(addressOfNextCommand(*a), ipToHex(QStringLiteral("127.0.0.1")));
    // The port is passed unchanged, so only the address differs between the two commands.
    site.setClientAddress(QStringLiteral("127.0.0.5"), QString::number(clientPort));
    QCOMPARE(addressOfNextCommand(*a), ipToHex(QStringLiteral("127.0.0.5")));
}

// The inner scope destroys the site before the history is opened, so the check at the end reads
// what was stored, not what the running site holds.
void tst_Site::commandFromOutsideIsRecorded()
{
    {
        cSite site;
        site.start();
        site.updateDeviceList();
        ring(*a);
        QTRY_VERIFY(site.device(ipA)->devStat() == SIP_Device::Ringing);
        QSignalSpy events(&site, &cSite::eventOccurred);
        QVERIFY(site.perform(ipA, cCallButton::Accept, QStringLiteral("mqtt")));
        QStringList kinds;
        for (const QList<QVariant> &args : std::as_const(events))
            kinds << QString(args.at(0).value<cEvent>().kindText()) + QLatin1Char(' ') +
                         args.at(0).value<cEvent>().detail;
        // The spy was set after the ring, so it holds two events: the answer with the caller's
        // name, then the command with its button and origin.
        QCOMPARE(kinds, QStringList({QStringLiteral("answered Anna"), QStringLiteral("command accept via mqtt")}));
        // The window's own button is the operator's: no command event.
        events.clear();
#ifdef Q_OS_WIN
        // B cannot send from its own address under Wine: its ring is handed to it directly.
        SIP_Device *deviceB = site.device(ipB);
        deviceB->getDatagram(deviceB->replyIp(), deviceB->port(),
                             statusFrame(quint8(seq++), QStringLiteral("01"), QStringLiteral("Anna")));
#else
        ring(*b);
#endif
        QTRY_VERIFY(site.device(ipB)->devStat() == SIP_Device::Ringing);
        // Drops the events of B's ring, so the count below covers the refusal alone.
        events.clear();
        QVERIFY(site.perform(ipB, cCallButton::Refuse, QLatin1String(cSite::windowOrigin)));
        QCOMPARE(events.count(), 1);
        QCOMPARE(events.at(0).at(0).value<cEvent>().kind, cEventKind::Refused);
    }
    cHistoryStore store;
    QVERIFY(store.open());
    const QList<cStoredEvent> stored = store.page({}, std::nullopt, 10);
    // Searches the page for the entry, so neither its position nor the other events stored beside
    // it matter.
    QVERIFY(std::any_of(stored.cbegin(), stored.cend(), [this](const cStoredEvent &e) {
        return e.event.kind == cEventKind::Command && e.event.detail == QLatin1String("accept via mqtt") &&
               e.event.deviceIp == ipA;
    }));
}

void tst_Site::listStoredAtEnd()
{
    {
        cSite site;
        site.start();
        site.updateDeviceList();
        // Edited in place, as the dialogs do, and never announced: the end stores it all the same.
        site.device(ipB)->setName(QStringLiteral("Back Door"));
    }
    // Opened only after the site is destroyed, because the renamed device is written at that
    // point. The path is relative to the current directory.
    QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    const DeviceListStore::Loaded loaded = DeviceListStore::load(ini, QString::fromLatin1(DoorlinxConfig::passcodeKey));
    QCOMPARE(loaded.devices.size(), 2);
    QCOMPARE(loaded.devices.at(1).name, QStringLiteral("Back Door"));
    // The passcode was not edited; it must survive being written by the site and read back with
    // the same key.
    QCOMPARE(loaded.devices.at(1).passcode, QStringLiteral("1234"));
}

void tst_Site::recordRoundTrip()
{
    const DeviceRecord record{QStringLiteral("Gate"), QStringLiteral("10.0.0.7"), 9001,
                              QStringLiteral("12*#"), QStringLiteral("V1.2"),     QStringLiteral("HW3"),
                              QStringLiteral("ID-7")};
    // No site is needed here. The record passes through the constructor and back out of record(),
    // so a compared field lost on the way makes the two differ. A new field needs a value other
    // than its default above to be covered.
    const SIP_Device device(record);
    QCOMPARE(device.record(), record);
    QCOMPARE(device.port(), quint16(9001));
}

void tst_Site::clientPortRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port"); // -1: none, the default applies

    QTest::addRow("plain") << "8113" << 8113;
    QTest::addRow("blanks around") << " 2000 " << 2000;
    QTest::addRow("lowest") << "1024" << 1024;
    QTest::addRow("below") << "1023" << -1;
    QTest::addRow("highest") << "65535" << 65535;
    QTest::addRow("above 16 bits") << "65536" << -1;
    // 73648 - 65536 = 8112, which lies within 1024 to 65535. The range must therefore be checked
    // before the number is cut to 16 bits.
    QTest::addRow("wraps to a valid port") << "73648" << -1;
    QTest::addRow("not a number") << "80a" << -1;
    QTest::addRow("empty") << "" << -1;
}

void tst_Site::clientPortRule()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    const std::optional<quint16> found = DeviceRules::clientPort(text);
    // A missing port is folded to -1, a value no quint16 can take, so one int column covers both
    // outcomes.
    QCOMPARE(found.has_value() ? int(*found) : -1, port);
}

// Each hidden character becomes exactly one question mark and the rest stays in place. In the
// escape sequence only the ESC character is replaced; the "[2J" after it is harmless text without
// it and remains.
void tst_Site::eventLineHidesControlCharacters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("printed");
    QTest::addRow("line feed") << QStringLiteral("Front\nDoor") << QStringLiteral("Front?Door");
    QTest::addRow("escape sequence") << QStringLiteral("An\x1b[2Jna") << QStringLiteral("An?[2Jna");
    QTest::addRow("tab, carriage return, DEL, C1")
        << QStringLiteral("a\tb\rc\x7f\u0085d") << QStringLiteral("a?b?c??d");
    // Characters that turn or reorder what the terminal shows after them.
    QTest::addRow("right-to-left override") << QStringLiteral("Door\u202Etxt.exe") << QStringLiteral("Door?txt.exe");
    // Traced: the isolate before "a" gives one mark, the closing isolate and the right-to-left
    // mark after it give two, and the mark after "b" gives one.
    QTest::addRow("isolates and marks") << QStringLiteral("\u2066a\u2069\u200Fb\u061C") << QStringLiteral("?a??b?");
    QTest::addRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029c") << QStringLiteral("a?b?c");
    // The Hebrew letters run right to left as well, but they are ordinary letters; only the
    // invisible characters that control direction are replaced.
    QTest::addRow("letters of any script stay")
        << QStringLiteral("Gr\u00f6\u00dfe \u05d3\u05dc\u05ea") << QStringLiteral("Gr\u00f6\u00dfe \u05d3\u05dc\u05ea");
}

// The same text goes into the device name and the detail, so both fields are checked. The line is
// split by tabs into time, kind, name, address and detail; a raw tab in a name would shift the
// columns and a line feed would start a new line.
void tst_Site::eventLineHidesControlCharacters()
{
    QFETCH(QString, name);
    QFETCH(QString, printed);
    cEvent event;
    // A fixed UTC time with milliseconds keeps the expected text the same in every time zone: 123
    // ms prints as ".123", followed by "Z".
    event.time = QDateTime(QDate(2026, 12, 18), QTime(16, 9, 25, 123), Qt::UTC);
    event.deviceName = name;
    event.deviceIp = QStringLiteral("127.0.0.2");
    event.kind = cEventKind::Ring;
    event.detail = name;
    QCOMPARE(CommandLine::eventLine(event),
             QStringLiteral("2026-12-18T16:09:25.123Z\tring\t") + printed + QStringLiteral("\t127.0.0.2\t") + printed);
}

// Runs the tests under a QCoreApplication, which supplies the event loop for sockets, timers and
// queued signals without a display. The moc file is included below because the Q_OBJECT class is
// defined in this source file, not in a header.
QTEST_GUILESS_MAIN(tst_Site)
#include "tst_site.moc"
