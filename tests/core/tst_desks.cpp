// A gateway and two desks on a real broker: one ring, one answer, every desk told.
#include "MqttTestSupport.h"
#include "TestSupport.h"

#include "alerts/cAlertHub.h"
#include "automation/cMqttClient.h"
#include "history/cHistoryStore.h"
#include "site/DeskProtocol.h"
#include "site/cDeskGateway.h"
#include "site/cDeskLink.h"
#include "site/cSite.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace MqttTestSupport;

// Lets a message be held in a QVariant, as recorded or queued signal arguments are; init()
// registers the type at run time.
Q_DECLARE_METATYPE(cMqttClient::Message)

namespace {

const QString deviceIp = TestSupport::deviceAddress().toString();
const QString deviceId = QString(deviceIp).replace(QLatin1Char('.'), QLatin1Char('_'));

// The requests below name the Linux device address, 127.0.0.2; under Wine the device is 127.0.0.1
// (TestSupport::deviceAddress()).
QByteArray forDevice(QByteArray text)
{
    return text.replace("127_0_0_2", deviceId.toLatin1());
}
const QString passcode = QStringLiteral("4711");

// Builds the [Broker] group. An MQTT broker drops the older of two clients with the same id, so
// callers pass a prefix of their own for each place on one broker, and the process id keeps
// parallel test runs apart: "doorlinx-gw-" in process 321 gives "doorlinx-gw-321". The group is
// left open at the end, so a caller can append further lines such as a username before the next
// group starts.
QByteArray brokerIni(quint16 port, const QString &clientId)
{
    return "[Broker]\nhost=127.0.0.1\nport=" + QByteArray::number(port) + "\nclientId=" + clientId.toUtf8() +
           QByteArray::number(QCoreApplication::applicationPid()) + '\n';
}

// One site in a folder of its own: the gateway or a desk, made and started in it (its settings
// keep the absolute path), so several live side by side in one test.
struct Place
{
    Place(const QByteArray &ini, bool gateway)
    {
        // The working directory belongs to the whole process, so it is changed only while the site
        // is made and started, and then given back. Places therefore have to be made one after the
        // other, in one thread.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QFile file(QStringLiteral("Doorlinx.ini"));
        if (file.open(QIODevice::WriteOnly))
            file.write(ini);
        // Closing writes the text out before cSite reads its settings from the file.
        file.close();
        site = std::make_unique<cSite>();
        site->start();
        // A desk's ini has no device list to load; its devices come over the broker, which
        // desksOnline() waits for.
        if (gateway)
            site->updateDeviceList();
        QDir::setCurrent(previous);
    }
    // Declared before the site, so it is destroyed after it: the site still finds its folder and
    // files while it shuts down.
    QTemporaryDir dir;
    std::unique_ptr<cSite> site;
};

// A gateway process, as `doorlinx --headless` runs it.
std::unique_ptr<QProcess> startHeadless(const QString &workDir, const QString &runtimeDir)
{
    // Returns without waiting for the process to be up, so callers use waitForStarted(). The fixed
    // locale keeps the output from depending on the machine's language, and the merged channels
    // let readAll() see what the run writes to standard error as well; the check for "another
    // gateway" relies on both.
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), runtimeDir);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(workDir);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Has to come before start(): on Windows it sets the flags the process is created with, and
    // endRun() depends on the console they give it.
    TestSupport::onOwnConsole(*process);
    process->start(TestSupport::clientBinary(), {QStringLiteral("--headless"), QStringLiteral("--quiet")});
    return process;
}

// The gateway, its device (a socket playing the intercom) and the desks "Reception" and
// "Guard Room", on a broker of their own.
struct Rig
{
    // A constructor cannot end the test that calls it, so the result is only kept in started, and
    // tests check that before they go on.
    Rig()
    {
        broker = std::make_unique<Broker>(work.path());
        started = broker->start();
    }

    // `login`: more lines of the [Broker] group.
    QByteArray gatewayIni(const QString &clientId = QStringLiteral("doorlinx-gw-"), const QByteArray &login = {}) const
    {
        // The login lines follow brokerIni() directly because they belong to its group, and they
        // must end in a newline so that "[Desks]" starts a line of its own. The allowExpert line
        // falls into the [Desks] group for the same reason of place. The intercom's real port goes
        // into the device list, so the gateway and the socket that plays the device find each
        // other.
        return "[Client]\nip=127.0.0.1\nport=" + QByteArray::number(gatewayPort) + '\n' +
               brokerIni(broker->port(), clientId) + login + "[Desks]\nserve=true\n" +
               (allowExpert ? "allowExpert=true\n" : "") + "[Site]\ndeskName=Lobby\n" +
               TestSupport::deviceListIni(
                   {{QStringLiteral("Front Door"), deviceIp, QString::number(intercom.port()), passcode}});
    }
    QByteArray deskIni(const QString &name, const QByteArray &login = {}) const
    {
        // The name is kept whole as deskName but loses its spaces in the client id: "Guard Room"
        // becomes "doorlinx-desk-GuardRoom" and the process id.
        return "[Site]\nsource=broker\ndeskName=" + name.toUtf8() + '\n' +
               brokerIni(broker->port(), QStringLiteral("doorlinx-desk-") + QString(name).remove(QLatin1Char(' '))) +
               login;
    }

    bool startGateway()
    {
        // The ini is put together here, so allowExpert has to be set before this call. The wait
        // runs the event loop, in which the gateway inside this process connects and makes its
        // checks; it counts as started once it serves, not once it is connected.
        gateway = std::make_unique<Place>(gatewayIni(), true);
        return QTest::qWaitFor([this] { return gateway->site->gateway()->isServing(); }, 10000);
    }
    bool startDesks()
    {
        // Needs a serving gateway somewhere on the broker, in this process or in one of its own,
        // or the wait runs out after ten seconds. The two names reappear in the tests as the desk
        // that answered, changed or looked at something.
        deskA = std::make_unique<Place>(deskIni(QStringLiteral("Reception")), false);
        deskB = std::make_unique<Place>(deskIni(QStringLiteral("Guard Room")), false);
        return QTest::qWaitFor([this] { return desksOnline(); }, 10000);
    }
    bool desksOnline() const
    {
        // Both desks must have been made. Being online is not enough: until the device list has
        // come over the broker, a desk has no device to give, and the tests use deviceOf() without
        // a null check.
        for (const Place *desk : {deskA.get(), deskB.get()}) {
            if (!desk->site->desk()->isOnline() || !desk->site->device(deviceIp))
                return false;
        }
        return true;
    }

    // A status frame from the intercom to the gateway.
    void frame(const char *code, const QString &param = QString())
    {
        // The frame leaves from the intercom's own socket, so it carries the address and, with it,
        // the port that the gateway's device list names. The sequence number goes up with each
        // frame, from 1 through 255 and then on from 0.
        intercom.send(TestSupport::statusFrame(seq++, QLatin1String(code), param).toLatin1(), QHostAddress::LocalHost,
                      gatewayPort);
    }
    // The tests wait for SipRegistered after this frame and for Ringing after ring(). The sending
    // itself returns at once, so a test has to wait before it relies on the new state.
    void goOnline() { frame("4C", QStringLiteral("1")); }
    void ring() { frame("01", QStringLiteral("101")); }
    // The command frames the gateway sent the intercom that carry `command`.
    int commandsSent(const QString &command)
    {
        // Reading takes the datagrams out of the socket, those with other commands too, so a call
        // counts what has come since the last drain and a second call does not see it again. It
        // takes about 300 ms, whether something arrives or not. A caller that polls has to add up
        // the results.
        int found = 0;
        for (const QByteArray &datagram : intercom.drain(300)) {
            if (datagram.startsWith("KSRCMD") && datagram.contains(command.toLatin1()))
                ++found;
        }
        return found;
    }
    // Null as long as the place does not know the device, for example after it was removed from
    // the list.
    static SIP_Device *deviceOf(const Place &place) { return place.site->device(deviceIp); }

    // Members are destroyed from the bottom up: desks and gateway go first, then the broker they
    // are connected to, and last the folder with the broker's configuration. Keep this order when
    // adding a member.
    QTemporaryDir work;
    std::unique_ptr<Broker> broker;
    bool started = false;
    // Bound as soon as the rig is made, so its port, chosen by the system, is known when
    // gatewayIni() writes it into the device list.
    TestSupport::Peer intercom{QHostAddress(deviceIp)};
    quint16 gatewayPort = TestSupport::freePort();
    // Read by gatewayIni(); a change after startGateway() has no effect on the running gateway.
    bool allowExpert = false;
    std::unique_ptr<Place> gateway;
    std::unique_ptr<Place> deskA;
    std::unique_ptr<Place> deskB;
    quint8 seq = 1;
};

// A client of the test's own that sends what a desk could, forged payloads too.
struct RawDesk
{
    explicit RawDesk(quint16 port, const QString &user = QString(), const QString &password = QString())
    {
        cMqttClient::Options options;
        options.host = QStringLiteral("127.0.0.1");
        options.port = port;
        options.username = user;
        options.password = password;
        // The id is the same for any RawDesk of this process. Two of them connected to one broker
        // at a time would push each other out, so one has to be gone before the next is made.
        options.clientId = QStringLiteral("doorlinx-raw-%1").arg(QCoreApplication::applicationPid());
        // Connected before start(), so that no message can come in ahead of the recording. The
        // lambda keeps a pointer to this object, which must therefore stay where it was made.
        QObject::connect(&client, &cMqttClient::messageArrived, &client,
                         [this](const cMqttClient::Message &message) { received << message; });
        client.start(options);
    }
    bool ready()
    {
        // Waits for the connection first, then subscribes. Nothing here reports that the
        // subscription stands, so the short wait gives it time to reach the broker before ask()
        // sends a request whose answer it has to catch.
        if (!QTest::qWaitFor([this] { return client.state() == cMqttClient::State::Connected; }, 5000))
            return false;
        client.subscribe(QStringLiteral("doorlinx/desk/Mallory/#"), 0);
        QTest::qWait(100);
        return true;
    }
    // The response to one request, or nothing within a few seconds.
    std::optional<DeskProtocol::Response> ask(const QByteArray &payload, const QString &responseTopic)
    {
        // Two things keep an old answer from being taken for this one: earlier messages are
        // dropped, and the correlation number goes up with each request ("1", "2", ...), so an
        // answer that comes late for the previous request does not match.
        received.clear();
        const QByteArray correlation = QByteArray::number(++next);
        client.publish(QStringLiteral("doorlinx/desk/Mallory/request"), payload, 1, responseTopic, correlation);
        const bool answered = QTest::qWaitFor(
            [&] {
                for (const cMqttClient::Message &m : std::as_const(received)) {
                    if (m.correlationData == correlation && m.topic == responseTopic)
                        return true;
                }
                return false;
            },
            3000);
        if (!answered)
            return std::nullopt;
        // Looks the answer up again to read it. No event loop runs between the wait and this
        // search, so the message that ended the wait is still there.
        for (const cMqttClient::Message &m : std::as_const(received)) {
            if (m.correlationData == correlation && m.topic == responseTopic)
                return DeskProtocol::parseResponse(m.payload);
        }
        return std::nullopt;
    }
    cMqttClient client;
    QList<cMqttClient::Message> received;
    // Raised before use, so the first request carries 1.
    int next = 0;
};

} // namespace

// Qt Test runs these slots one after the other, with init() before each test and each of its data
// rows, and the rows come from the function of the same name ending in _data. The two round-trip
// tests call DeskProtocol directly; the others build a Rig of their own, with broker, gateway and
// desks as needed, so no state passes from one test to the next. A data row thus costs a fresh
// broker and gateway.
class tst_Desks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void payloadsRoundTrip();
    void statusMessageRoundTrip_data();
    void statusMessageRoundTrip();
    void ringAnsweredAtOneDeskIsAnsweredAtAll();
    void callIndexAndBlockFromADesk();
    void messagesOnlyWhileADeskWatches();
    void historyPagesOnADesk();
    void missedRingSeenAtOneDeskIsSeenAtAll();
    void forgedRequestsAreRefused_data();
    void forgedRequestsAreRefused();
    void listAndExpertRequests_data();
    void listAndExpertRequests();
    void deviceListFromADeskReachesEveryDesk();
    void brokerRestartResyncsWithoutReplayedRings();
    void gatewayKilledAndBackAndASecondOneRefused();
    void twoGatewaysAtOnceOneServes_data();
    void twoGatewaysAtOnceOneServes();
    void documentedDeskAclHolds();
};

void tst_Desks::init()
{
    // Runs before each test and data row; registering the same type again changes nothing.
    qRegisterMetaType<cMqttClient::Message>();
}

void tst_Desks::payloadsRoundTrip()
{
    // What the gateway says, a desk reads back whole; no passcode is part of it.
    SIP_Device device(QStringLiteral("Front Door"), deviceIp, 5000, passcode, QStringLiteral("V2"),
                      QStringLiteral("SIP Door"), QStringLiteral("SIM-1"));
    const DeskProtocol::State state = DeskProtocol::stateOf(device, 2, 7, QStringLiteral("Reception"));
    const QByteArray json = DeskProtocol::stateJson(device, state);
    // Searches the raw text rather than one field, so the passcode would be found wherever in the
    // state it turned up.
    QVERIFY(!json.contains(passcode.toUtf8()));
    const std::optional<DeskProtocol::State> back = DeskProtocol::parseState(json);
    QVERIFY(back);
    QVERIFY(DeskProtocol::sameState(*back, state));
    // The home automation's fields are on the same topic.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    for (const char *key : {"name", "ip", "connection", "status", "call_number", "relay1", "relay2", "blocked"})
        QVERIFY2(object.contains(QLatin1String(key)), key);

    DeskProtocol::Site site;
    site.instance = QStringLiteral("abc");
    DeviceRecord record = device.record();
    // A desk's record carries no passcode, so the one to compare with has none either.
    record.passcode.clear();
    site.devices.append({deviceId, record});
    const std::optional<DeskProtocol::Site> siteBack = DeskProtocol::parseSite(DeskProtocol::siteJson(site));
    QVERIFY(siteBack);
    QCOMPARE(siteBack->devices.size(), 1);
    QCOMPARE(siteBack->devices.first().record, record);

    // A history row and a call come back whole, the passcode masked out of the detail.
    cCall call;
    call.id = 42;
    // The milliseconds are there on purpose: with 42 seconds added the call ends at 16:10:07.123,
    // and a format that rounded to seconds would fail the comparison of the ends.
    call.start.time = QDateTime(QDate(2026, 12, 18), QTime(16, 9, 25, 123), Qt::UTC);
    call.start.deviceName = QStringLiteral("Front Door");
    call.start.deviceIp = deviceIp;
    call.start.detail = QStringLiteral("101");
    call.end = call.start.time.addSecs(42);
    call.outcome = cCallOutcome::DoorOpened;
    const std::optional<cCall> callBack = DeskProtocol::parseCall(DeskProtocol::callJson(call));
    QVERIFY(callBack);
    QCOMPARE(callBack->id, call.id);
    QCOMPARE(callBack->start, call.start);
    QCOMPARE(callBack->end, call.end);
    QCOMPARE(callBack->outcome, call.outcome);
    cStoredEvent stored{7, call.start};
    // The detail holds the passcode in the middle of other text, so the masking has to work inside
    // it: "code 4711" must leave as "code ****".
    stored.event.detail = QStringLiteral("code ") + passcode;
    const QJsonObject row = DeskProtocol::storedEventJson(stored, passcode);
    QCOMPARE(row.value(QLatin1String("detail")).toString(), QStringLiteral("code ****"));
    // A row whose id is a text is not read as an event at all, rather than with a made-up id.
    QVERIFY(!DeskProtocol::parseStoredEvent(QJsonObject{{QStringLiteral("id"), QStringLiteral("x")}}));

    // A desk's name becomes one level of its topics, as in doorlinx/desk/Reception/request. A
    // slash would split that level, "+" and "#" are MQTT wildcards, and an empty name would leave
    // the level empty. A space is allowed, as "Guard Room" shows below.
    for (const QString &bad :
         {QString(), QStringLiteral("a/b"), QStringLiteral("a+"), QStringLiteral("#"), QStringLiteral("x\ny")})
        QVERIFY2(!DeskProtocol::deskNameProblem(bad).isEmpty(), qPrintable(bad));
    QVERIFY(DeskProtocol::deskNameProblem(QStringLiteral("Guard Room")).isEmpty());
}

void tst_Desks::statusMessageRoundTrip_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("param");
    QTest::addRow("plain") << QStringLiteral("System idle") << QString();
    QTest::addRow("quotes and backslashes") << QStringLiteral("say \"hi\"") << QStringLiteral("C:\\door\\\"1\"");
    // JSON requires characters below 0x20 to be escaped, while 0x7f may stand as it is, so both
    // sides of that border are here. The space before "end" matters to the compiler: a hex escape
    // takes in as many hex digits as follow, and without the space the "e" would become part of
    // \x7f.
    QTest::addRow("control characters") << QStringLiteral("a\tb") << QString::fromLatin1("\x01\n\r\x1f\x7f end");
    // Covers a character of Latin-1, one beyond it and, with U+1F6AA, one outside the first 65536
    // code points, which a QString holds as two units that must stay together.
    QTest::addRow("beyond ASCII") << QStringLiteral("T\u00fcr") << QStringLiteral("\u20ac \U0001F6AA \u00ff");
}

void tst_Desks::statusMessageRoundTrip()
{
    // A status message comes back whole, and any JSON reader sees the same object in it.
    QFETCH(QString, status);
    QFETCH(QString, param);
    // 65535 is the largest number a quint16 holds, so a sequence number cut to a smaller or signed
    // type on the way would show.
    const QByteArray json = DeskProtocol::messageJson(65535, status, param);
    const std::optional<DeskProtocol::Message> back = DeskProtocol::parseMessage(json);
    QVERIFY2(back, json.constData());
    QCOMPARE(back->seqNr, quint16(65535));
    QCOMPARE(back->status, status);
    QCOMPARE(back->param, param);
    // Comparing the whole object with one from Qt's own parser finds a wrong escape, a number
    // written as text and also a field too many.
    const QJsonObject object{
        {QStringLiteral("seq"), 65535}, {QStringLiteral("status"), status}, {QStringLiteral("param"), param}};
    QCOMPARE(QJsonDocument::fromJson(json).object(), object);
}

void tst_Desks::ringAnsweredAtOneDeskIsAnsweredAtAll()
{
    TestSupport::WorkDir dir;
    Rig rig;
    QVERIFY(rig.started);
    QVERIFY(rig.startGateway());
    QVERIFY(rig.startDesks());
    // A desk has no socket, no log files and no history file of its own.
    QVERIFY(!rig.deskA->site->endpoint());
    QVERIFY(!QFileInfo::exists(rig.deskA->dir.path() + QStringLiteral("/Logs")));
    QVERIFY(!QFileInfo::exists(rig.deskA->dir.path() + QStringLiteral("/History.db")));
    // Nor does the passcode reach it.
    QCOMPARE(Rig::deviceOf(*rig.deskA)->passcode(), QString());

    // The frame goes from the intercom to the gateway and from there over the broker to the desks,
    // so a desk that shows the new state proves the whole path.
    rig.goOnline();
    QTRY_COMPARE_WITH_TIMEOUT(Rig::deviceOf(*rig.deskB)->devStat(), int(SIP_Device::SipRegistered), 5000);
    // The spies have to be in place before the ring, since they record only what is emitted after
    // they are made.
    QSignalSpy ringsA(rig.deskA->site->alerts(), &cAlertHub::ringStarted);
    QSignalSpy ringsB(rig.deskB->site->alerts(), &cAlertHub::ringStarted);
    rig.ring();
    QTRY_COMPARE_WITH_TIMEOUT(rig.deskA->site->alerts()->alertOf(deviceIp), cRingAlert::Ringing, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.deskB->site->alerts()->alertOf(deviceIp), cRingAlert::Ringing, 5000);
    QCOMPARE(ringsA.size(), 1);
    QCOMPARE(ringsB.size(), 1);
    // The alert and the device's state are waited for separately. The accept below is meant for a
    // ringing device, so both desks must have that state too.
    QTRY_COMPARE_WITH_TIMEOUT(Rig::deviceOf(*rig.deskA)->devStat(), int(SIP_Device::Ringing), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(Rig::deviceOf(*rig.deskB)->devStat(), int(SIP_Device::Ringing), 5000);
    // Throws away what the gateway has sent the intercom so far, so that the count of accepts
    // further down starts from nothing.
    rig.intercom.drain(200);

    QSignalSpy elsewhereA(rig.deskA->site.get(), &cSite::answeredElsewhere);
    QSignalSpy elsewhereB(rig.deskB->site.get(), &cSite::answeredElsewhere);
    QSignalSpy refusedB(rig.deskB->site.get(), &cSite::requestRefused);
    // What the notifications are told: where the ring went, at the desk that offered it and not
    // at the one that took it.
    QSignalSpy toldA(rig.deskA->site->alerts(), &cAlertHub::answeredElsewhere);
    QSignalSpy toldB(rig.deskB->site->alerts(), &cAlertHub::answeredElsewhere);
    // Success here means that the desk has sent its request on. What became of it shows later: as
    // answeredElsewhere at the other desk, or as requestRefused at this one.
    QVERIFY(rig.deskA->site->perform(deviceIp, cCallButton::Accept, QLatin1String(cSite::windowOrigin)));
    QTRY_COMPARE_WITH_TIMEOUT(elsewhereB.size(), 1, 5000);
    // The second argument of the signal names the desk that answered.
    QCOMPARE(elsewhereB.first().at(1).toString(), QStringLiteral("Reception"));
    QCOMPARE(rig.deskB->site->alerts()->alertOf(deviceIp), cRingAlert::None);
    QCOMPARE(elsewhereA.size(), 0);
    QCOMPARE(toldB.size(), 1);
    QCOMPARE(toldB.first(), (QVariantList{deviceIp, QStringLiteral("Front Door"), QStringLiteral("Reception")}));
    QCOMPARE(toldA.size(), 0);

    // Guard Room still sees the ring (the intercom has not said otherwise yet): its accept is refused.
    QCOMPARE(Rig::deviceOf(*rig.deskB)->devStat(), int(SIP_Device::Ringing));
    // The desk's own check lets the accept pass because its device still rings, so perform()
    // succeeds. It is the gateway that knows the ring is taken, and its refusal comes back over
    // the broker.
    QVERIFY(rig.deskB->site->perform(deviceIp, cCallButton::Accept, QLatin1String(cSite::windowOrigin)));
    QTRY_COMPARE_WITH_TIMEOUT(refusedB.size(), 1, 5000);
    QCOMPARE(refusedB.first().at(1).toString(), QStringLiteral("answered at Reception"));
    QVERIFY(rig.deskB->site->perform(deviceIp, cCallButton::Refuse, QLatin1String(cSite::windowOrigin)));
    QTRY_COMPARE_WITH_TIMEOUT(refusedB.size(), 2, 5000);
    // Second refusal, second argument. Refusing a ring that another desk has answered is turned
    // down for the same reason as accepting it, so one desk cannot end the other's call this way.
    QCOMPARE(refusedB.at(1).at(1).toString(), QStringLiteral("answered at Reception"));
    // One accept reached the intercom, no refusal.
    QCOMPARE(rig.commandsSent(QStringLiteral("r2000")), 1);
    QCOMPARE(rig.commandsSent(QStringLiteral("r3000")), 0);

    // The gateway's history says who answered.
    cHistoryStore *history = rig.gateway->site->history();
    QVERIFY(history && history->isOpen());
    // Events may still be waiting to be written; flush() brings them into the store before page()
    // reads it.
    history->flush();
    cHistoryFilter answered;
    answered.kinds = {cEventKind::Answered};
    const QList<cStoredEvent> rows = history->page(answered, std::nullopt, 10);
    // One row although three requests were made for this ring: those the gateway refused do not
    // count as answers.
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows.first().event.detail.endsWith(QLatin1String("at Reception")), qPrintable(rows.first().event.detail));
}

void tst_Desks::callIndexAndBlockFromADesk()
{
    TestSupport::WorkDir dir;
    Rig rig;
    QVERIFY(rig.started);
    QVERIFY(rig.startGateway());
    QVERIFY(rig.startDesks());
    rig.goOnline();
    QTRY_COMPARE_WITH_TIMEOUT(Rig::deviceOf(*rig.deskB)->devStat(), int(SIP_Device::SipRegistered), 5000);
    rig.intercom.drain(200);

    // The call index goes over the broker to the gateway, which makes the frame for the intercom;
    // index 5 is looked for in it as r1050.
    QVERIFY(rig.deskB->site->perform(deviceIp, cCallButton::Call, QLatin1String(cSite::windowOrigin), 5));
    int calls = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Added up, because commandsSent() empties the socket: a frame found in one poll is
            // gone in the next.
            calls += rig.commandsSent(QStringLiteral("r1050"));
            return calls > 0;
        },
        5000));
    // The wait ends with the first poll that finds something, so a frame sent twice in that span
    // would give 2 here.
    QCOMPARE(calls, 1);
    cHistoryStore *history = rig.gateway->site->history();
    history->flush();
    cHistoryFilter placed;
    placed.kinds = {cEventKind::Call};
    const QList<cStoredEvent> rows = history->page(placed, std::nullopt, 10);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().event.detail, QStringLiteral("Call Index: 5 at Guard Room"));
    // A desk checks what it can before asking: no index beyond the phone book is ever sent.
    QCOMPARE(rig.deskB->site->perform(deviceIp, cCallButton::Call, QLatin1String(cSite::windowOrigin), 117).refusal,
             QStringLiteral("no such call index"));

    // Disable Remote Connection at one desk: blocked at the gateway and at every desk.
    rig.deskA->site->setBlocked(deviceIp, true, QLatin1String(cSite::windowOrigin));
    QTRY_VERIFY_WITH_TIMEOUT(Rig::deviceOf(*rig.gateway)->isBlocked(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(Rig::deviceOf(*rig.deskB)->isBlocked(), 5000);
    rig.deskB->site->setBlocked(deviceIp, false, QLatin1String(cSite::windowOrigin));
    QTRY_VERIFY_WITH_TIMEOUT(!Rig::deviceOf(*rig.deskA)->isBlocked(), 5000);
}

void tst_Desks::messagesOnlyWhileADeskWatches()
{
    TestSupport::WorkDir dir;
    Rig rig;
    QVERIFY(rig.started);
    QVERIFY(rig.startGateway());
    QVERIFY(rig.startDesks());
    // An independent client that receives what is published on the broker, so the test judges the
    // traffic itself and not only what the desks make of it.
    Watcher watcher(rig.broker->port());
    QVERIFY(watcher.ready());
    const QString messageTopic = QStringLiteral("doorlinx/") + deviceId + QStringLiteral("/message");
    QStringList shownA;
    QObject::connect(
        Rig::deviceOf(*rig.deskA), &SIP_Device::statusUpdate, rig.deskA->site.get(),
        [&](const QString &, const QString &, quint16, const QString &status, const QString &) { shownA << status; });

    // Nobody watches: the gateway publishes no message at all.
    rig.goOnline();
    QTRY_COMPARE_WITH_TIMEOUT(Rig::deviceOf(*rig.deskA)->devStat(), int(SIP_Device::SipRegistered), 5000);
    // That nothing is sent can only be shown by waiting a while. The line before proves that the
    // frame was handled: the device's state reaches the desk even when no message is published.
    QVERIFY(!watcher.waitForTopic(messageTopic, 500));
    QCOMPARE(rig.gateway->site->gateway()->messagesPublished(), 0);

    // Reception opens its status window on all devices: it gets the messages.
    rig.deskA->site->desk()->setWatching({QStringLiteral("*")});
    // The wish to watch travels over the broker. Ringing before the gateway has it would publish
    // no message, and the wait for one would fail.
    QTRY_VERIFY_WITH_TIMEOUT(rig.gateway->site->gateway()->desks().value(QStringLiteral("Reception")).watching ==
                                 QStringList{QStringLiteral("*")},
                             5000);
    rig.ring();
    QVERIFY(watcher.waitForTopic(messageTopic, 5000));
    QTRY_VERIFY_WITH_TIMEOUT(!shownA.isEmpty(), 5000);

    // Closed again: no more messages.
    rig.deskA->site->desk()->setWatching({});
    QTRY_VERIFY_WITH_TIMEOUT(
        rig.gateway->site->gateway()->desks().value(QStringLiteral("Reception")).watching.isEmpty(), 5000);
    // The messages of the ring are still in the list and waitForTopic() looks at past ones as
    // well, so they have to go first.
    watcher.clear();
    // The count runs on over the gateway's life, so the later check compares with this value and
    // not with 0.
    const int published = rig.gateway->site->gateway()->messagesPublished();
    rig.frame("02");
    QVERIFY(!watcher.waitForTopic(messageTopic, 500));
    QCOMPARE(rig.gateway->site->gateway()->messagesPublished(), published);

    // A desk that goes away takes its announcement with it.
    rig.deskB.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.gateway->site->gateway()->desks().contains(QStringLiteral("Guard Room")), 5000);
}

void tst_Desks::historyPagesOnADesk()
{
    TestSupport::WorkDir dir;
    Rig rig;
    QVERIFY(rig.started);
    QVERIFY(rig.startGateway());
    QVERIFY(rig.startDesks());
    rig.goOnline();
    rig.ring();
    // Once the ring has reached the desk, the gateway has surely taken it in, so the query below
    // is not sent too early.
    QTRY_COMPARE_WITH_TIMEOUT(rig.deskA->site->alerts()->alertOf(deviceIp), cRingAlert::Ringing, 5000);

    // The answer comes later through the callback, which stores it here. The variable therefore
    // has to outlive the request; the test waits until it is filled.
    std::optional<DeskProtocol::Response> page;
    // Asks for one device and one kind of event. Coming online is no ring, so exactly one event is
    // expected although two frames were sent.
    const QJsonObject query{{QStringLiteral("ip"), deviceIp},
                            {QStringLiteral("kinds"), QJsonArray{QStringLiteral("ring")}}};
    QVERIFY(rig.deskA->site->desk()->requestHistory(query, [&](const DeskProtocol::Response &r) { page = r; }));
    QTRY_VERIFY_WITH_TIMEOUT(page.has_value(), 5000);
    QVERIFY2(page->ok, qPrintable(page->reason));
    // The body is checked as the JSON the desk receives, with the kind as a text, since that is
    // the form other readers of the protocol rely on.
    const QJsonArray events = page->body.value(QLatin1String("events")).toArray();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().toObject().value(QLatin1String("kind")).toString(), QStringLiteral("ring"));
    QCOMPARE(events.first().toObject().value(QLatin1String("ip")).toString(), deviceIp);
}

void tst_Desks::missedRingSeenAtOneDeskIsSeenAtAll()
{
    TestSupport::WorkDir dir;
    Rig rig;
    QVERIFY(rig.started);
    QVERIFY(rig.startGateway());
    QVERIFY(rig.startDesks());
    rig.goOnline();
    rig.ring();
    // The ring is over after these two frames and no desk has accepted it, so it counts as missed:
    // one unseen ring at the gateway and at both desks.
    rig.frame("04", QStringLiteral("101"));
    rig.frame("02", QStringLiteral("101"));
    for (const Place *place : {rig.gateway.get(), rig.deskA.get(), rig.deskB.get()})
        QTRY_COMPARE_WITH_TIMEOUT(place->site->alerts()->unseenMissed(deviceIp), 1, 5000);

    // Looked at in Reception: seen at the gateway and in the Guard Room too.
    rig.deskA->site->alerts()->markSeen(deviceIp);
    QTRY_COMPARE_WITH_TIMEOUT(rig.gateway->site->alerts()->unseenMissed(deviceIp), 0, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.deskB->site->alerts()->unseenMissed(deviceIp), 0, 5000);
    cHistoryStore *history = rig.gateway->site->history();
    history->flush();
    cHistoryFilter commands;
    commands.kinds = {cEventKind::Command};
    const QList<cStoredEvent> rows = history->page(commands, std::nullopt, 10);
    // One row for three places: the gateway and Guard Room take over the mark without recording it
    // again. The text names the desk where somebody looked.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().event.detail, QStringLiteral("seen at Reception"));
}

void tst_Desks::forgedRequestsAreRefused_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("reason");
    // The rows go from the outside in: text that is no JSON object, an action missing or unknown,
    // a field of the wrong type, a device not in the list, and last a proper request that does not
    // fit the device's state or range.
    QTest::addRow("no json") << QByteArray("accept") << QStringLiteral("the request is no JSON object");
    QTest::addRow("array") << QByteArray("[1,2]") << QStringLiteral("the request is no JSON object");
    QTest::addRow("no action") << QByteArray("{}") << QStringLiteral("unknown action");
    QTest::addRow("unknown action") << QByteArray(R"({"action":"format","device":"127_0_0_2"})")
                                    << QStringLiteral("unknown action");
    // The number is checked although the device does not ring either: the reason expected is the
    // one about the type, so that check has to come first.
    QTest::addRow("ring no number") << QByteArray(R"({"action":"accept","device":"127_0_0_2","ring":"x"})")
                                    << QStringLiteral("ring and index are numbers");
    QTest::addRow("no such device") << QByteArray(R"({"action":"accept","device":"10_0_0_1"})")
                                    << QStringLiteral("no such device");
    // A well-formed request for a known device, refused only because the device is registered and
    // idle when the test sends it.
    QTest::addRow("not in this state") << QByteArray(R"({"action":"accept","device":"127_0_0_2"})")
                                       << QStringLiteral("device not ringing");
    // A desk stops such an index itself before it asks. Sent without that check, it has to be
    // stopped again at the gateway.
    QTest::addRow("index out of range") << QByteArray(R"({"action":"callIndex","device":"127_0_0_2","index":999})")
                                        << QStringLiteral("no such call index");
}

void tst_Desks::forgedRequestsAreRefused()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, reason);
    payload = forDevice(payload);
    TestSupport::WorkDir dir;
    Rig rig;
    QVERIFY(rig.started);
    QVERIFY(rig.startGateway());
    rig.goOnline();
    // Waits for the registered state, since the row "not in this state" expects a refusal for a
    // known device that simply does not ring.
    QTRY_COMPARE_WITH_TIMEOUT(Rig::deviceOf(*rig.gateway)->devStat(), int(SIP_Device::SipRegistered), 5000);
    RawDesk raw(rig.broker->port());
    QVERIFY(raw.ready());
    // Clears away what the gateway sent when the device came online, so that later datagrams
    // belong to the request.
    rig.intercom.drain(100);

    const std::optional<DeskProtocol::Response> answer =
        raw.ask(payload, QStringLiteral("doorlinx/desk/Mallory/response"));
    QVERIFY(answer);
    // A refusal is still an answer: the sender is told that it failed and why, instead of being
    // left to time out.
    QVERIFY(!answer->ok);
    QCOMPARE(answer->reason, reason);
    // Nothing reached the intercom, and the gateway serves on.
    QCOMPARE(rig.commandsSent(QStringLiteral("r2000")), 0);
    QVERIFY(rig.gateway->site->gateway()->isServing());
    // A response topic outside the desk's own is never answered.
    QVERIFY(!raw.ask(payload, QStringLiteral("doorlinx/") + deviceId + QStringLiteral("/command")));
}

void tst_Desks::listAndExpertRequests_data()
{
    QTest::addColumn<bool>("allowExpert");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("reason"); // empty: carried out
    // The gateway's list after it, "name/ip/port/passcode" or a name; none: unchanged; "-": empty.
    QTest::addColumn<QStringList>("listAfter");
    QTest::addColumn<QByteArray>("sent"); // what the intercom gets, empty: nothing

    const QString managed = QStringLiteral("the device list is managed at the gateway");
    // Left without its closing brace so that the rows can complete it. The passcode has three
    // characters and is expected back as "12*F", filled up with F to four.
    const QByteArray add =
        R"({"action":"addDevice","name":"Back Door","ip":"127.0.0.3","port":"5000","passcode":"12*")";
    QTest::addRow("add, not allowed") << false << add + "}" << managed << QStringList{} << QByteArray();
    // The new device is expected at the head of the list although it was added last and has the
    // higher address, so the test also holds the gateway to its order.
    QTest::addRow("add") << true << add + "}" << QString()
                         << QStringList{QStringLiteral("Back Door/127.0.0.3/5000/12*F"), QStringLiteral("Front Door")}
                         << QByteArray();
    QTest::addRow("add, duplicate address")
        << true << QByteArray(R"({"action":"addDevice","name":"Again","ip":"127.0.0.2","port":"5000"})")
        << QStringLiteral("Couldn't add device. A device with this IP address already exists.") << QStringList{}
        << QByteArray();
    QTest::addRow("add, no name") << true << QByteArray(R"({"action":"addDevice","ip":"127.0.0.3","port":"5000"})")
                                  << QStringLiteral("A name is required to add the device.") << QStringList{}
                                  << QByteArray();
    QTest::addRow("add, bad address") << true
                                      << QByteArray(
                                             R"({"action":"addDevice","name":"X","ip":"127.0.0.300","port":"5000"})")
                                      << QStringLiteral("The IP entered is not a valid IPv4 address.") << QStringList{}
                                      << QByteArray();
    // 1024 lies one below the lowest port allowed.
    QTest::addRow("add, bad port")
        << true << QByteArray(R"({"action":"addDevice","name":"X","ip":"127.0.0.3","port":"1024"})")
        << QStringLiteral("The port entered is invalid. The port must be a integer value between 1025 and 65534.")
        << QStringList{} << QByteArray();
    QTest::addRow("add, bad passcode")
        << true << QByteArray(R"({"action":"addDevice","name":"X","ip":"127.0.0.3","port":"5000","passcode":"12A"})")
        << QStringLiteral("The passcode entered is invalid. The passcode may only contain the numbers 0-9 and the "
                          "characters '*' and '#'.")
        << QStringList{} << QByteArray();
    // The port has to be a JSON text. A number is refused as the wrong type even though 5000
    // itself would be in range.
    QTest::addRow("add, port a number") << true
                                        << QByteArray(
                                               R"({"action":"addDevice","name":"X","ip":"127.0.0.3","port":5000})")
                                        << QStringLiteral("name, ip, port, passcode, kind and payload are texts")
                                        << QStringList{} << QByteArray();
    // Without a passcode the stored one stays: a desk never knows it.
    QTest::addRow("edit") << true
                          << QByteArray(
                                 R"({"action":"editDevice","device":"127_0_0_2","name":"Main Door","port":"5001"})")
                          << QString() << QStringList{QStringLiteral("Main Door/127.0.0.2/5001/4711")} << QByteArray();
    QTest::addRow("edit, not allowed")
        << false << QByteArray(R"({"action":"editDevice","device":"127_0_0_2","name":"Main Door","port":"5001"})")
        << managed << QStringList{} << QByteArray();
    QTest::addRow("edit, unknown device")
        << true << QByteArray(R"({"action":"editDevice","device":"10_0_0_1","name":"X","port":"5001"})")
        << QStringLiteral("no such device") << QStringList{} << QByteArray();
    // The dash stands for a list that is empty afterwards, because an empty list in this column
    // already means that nothing has changed.
    QTest::addRow("remove") << true << QByteArray(R"({"action":"removeDevice","device":"127_0_0_2"})") << QString()
                            << QStringList{QStringLiteral("-")} << QByteArray();
    QTest::addRow("remove, not allowed") << false << QByteArray(R"({"action":"removeDevice","device":"127_0_0_2"})")
                                         << managed << QStringList{} << QByteArray();
    QTest::addRow("remove, unknown device") << true << QByteArray(R"({"action":"removeDevice","device":"10_0_0_1"})")
                                            << QStringLiteral("no such device") << QStringList{} << QByteArray();
    // The passcode goes into the frame at the gateway.
    QTest::addRow("remote frame") << true
                                  << QByteArray(
                                         R"({"action":"expert","device":"127_0_0_2","kind":"remote","payload":"1FF"})")
                                  << QString() << QStringList{} << QByteArray("1FF4711");
    // The two kinds put the passcode in different places: for "remote" it follows the payload, 1FF
    // and 4711 giving 1FF4711, while for "command" it goes in front, giving 4711a0FFC.
    QTest::addRow("command frame")
        << true << QByteArray(R"({"action":"expert","device":"127_0_0_2","kind":"command","payload":"a0FFC"})")
        << QString() << QStringList{} << QByteArray("4711a0FFC");
    QTest::addRow("frame, not allowed")
        << false << QByteArray(R"({"action":"expert","device":"127_0_0_2","kind":"remote","payload":"1FF"})")
        << QStringLiteral("expert frames are sent at the gateway only") << QStringList{} << QByteArray();
    // G is no hex digit. The row below gets the same reason for a kind that does not exist, so a
    // sender cannot put a whole frame of its own on the wire.
    QTest::addRow("frame, malformed")
        << true << QByteArray(R"({"action":"expert","device":"127_0_0_2","kind":"remote","payload":"1G0"})")
        << QStringLiteral("no such frame") << QStringList{} << QByteArray();
    QTest::addRow("frame, unknown kind")
        << true << QByteArray(R"({"action":"expert","device":"127_0_0_2","kind":"raw","payload":"KSREM"})")
        << QStringLiteral("no such frame") << QStringList{} << QByteArray();
    QTest::addRow("frame, unknown device")
        << true << QByteArray(R"({"action":"expert","device":"10_0_0_1","kind":"remote","payload":"1FF"})")
        << QStringLiteral("no such device") << QStringList{} << QByteArray();
}

void tst_Desks::listAndExpertRequests()
{
    QFETCH(bool, allowExpert);
    QFETCH(QByteArray, payload);
    QFETCH(QString, reason);
    QFETCH(QStringList, listAfter);
    QFETCH(QByteArray, sent);
    // The rows use both spellings of the address, with underscores as the device's id and with
    // dots as its ip, and both have to match the address the rig really uses. The expected list
    // entries get the same treatment.
    payload = forDevice(payload).replace("127.0.0.2", deviceIp.toLatin1());
    for (QString &entry : listAfter)
        entry.replace(QLatin1String("127.0.0.2"), deviceIp);
    TestSupport::WorkDir dir;
    Rig rig;
    // Set before startGateway(), which writes it into the ini.
    rig.allowExpert = allowExpert;
    QVERIFY(rig.started);
    QVERIFY(rig.startGateway());
    RawDesk raw(rig.broker->port());
    QVERIFY(raw.ready());
    // Everything on the broker, to look for passcodes in.
    QList<cMqttClient::Message> seen;
    // A second recording beside raw.received, because ask() empties that one. This list keeps the
    // traffic from the subscription to the end of the test.
    QObject::connect(&raw.client, &cMqttClient::messageArrived, &raw.client,
                     [&seen](const cMqttClient::Message &message) { seen << message; });
    raw.client.subscribe(QStringLiteral("doorlinx/#"), 0);
    // The site was published before this client subscribed, so seeing it now means that the wide
    // subscription stands and that the messages after it will be recorded too.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(seen.cbegin(), seen.cend(),
                                         [](const cMqttClient::Message &m) { return m.topic == "doorlinx/site"; }),
                             5000);
    rig.intercom.drain(100);

    const std::optional<DeskProtocol::Response> answer =
        raw.ask(payload, QStringLiteral("doorlinx/desk/Mallory/response"));
    QVERIFY(answer);
    QCOMPARE(answer->reason, reason);
    // The reason and the result must agree: a request is carried out exactly when no reason is
    // given.
    QCOMPARE(answer->ok, reason.isEmpty());

    const QList<SIP_Device *> &devices = rig.gateway->site->devices();
    // An empty column covers refused requests and expert frames. Neither may touch the list, nor
    // the passcode stored in it.
    if (listAfter.isEmpty()) {
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices.first()->name(), QStringLiteral("Front Door"));
        QCOMPARE(devices.first()->passcode(), passcode);
    } else {
        // Turned into a truly empty list only here, after the check above, which would otherwise
        // take it for unchanged.
        if (listAfter == QStringList{QStringLiteral("-")})
            listAfter.clear();
        QCOMPARE(devices.size(), listAfter.size());
        for (int i = 0; i < devices.size(); ++i) {
            const SIP_Device *device = devices.at(i);
            const QString full = QStringLiteral("%1/%2/%3/%4")
                                     .arg(device->name(), device->ip())
                                     .arg(device->port())
                                     .arg(device->passcode());
            QCOMPARE(listAfter.at(i).contains(u'/') ? full : device->name(), listAfter.at(i));
        }
        // Stored, and republished for every desk.
        QSettings ini(rig.gateway->dir.path() + QStringLiteral("/Doorlinx.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("DeviceList/device/size")).toInt(), int(listAfter.size()));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(seen.cbegin(), seen.cend(),
                        [&](const cMqttClient::Message &m) {
                            // Other topics pass through this list as well, so a message counts
                            // only if it is on the site's topic and can be read as a site.
                            const std::optional<DeskProtocol::Site> site = DeskProtocol::parseSite(m.payload);
                            return m.topic == "doorlinx/site" && site && site->devices.size() == listAfter.size();
                        }),
            5000);
    }
    int frames = 0;
    for (const QByteArray &datagram : rig.intercom.drain(300))
        frames += !sent.isEmpty() && datagram.startsWith("KSR") && datagram.contains(sent);
    QCOMPARE(frames, sent.isEmpty() ? 0 : 1);
    // No passcode leaves the gateway: only the request itself carries the one typed.
    QTest::qWait(200);
    for (const cMqttClient::Message &m : std::as_const(seen)) {
        if (m.topic.endsWith(QLatin1String("/request")))
            continue;
        for (const char *secret : {"4711", "12*F"})
            QVERIFY2(!m.payload.contains(secret), qPrintable(m.topic + QLatin1String(": ") + m.payload));
    }
}

void tst_Desks::deviceListFromADeskReachesEveryDesk()
{
    TestSupport::WorkDir dir;
    Rig rig;
    rig.allowExpert = true;
    QVERIFY(rig.started);
    QVERIFY(rig.startGateway());
    QVERIFY(rig.startDesks());
    // The permission comes from the gateway over the broker, so it may arrive a moment after the
    // desk is online.
    QTRY_VERIFY_WITH_TIMEOUT(rig.deskA->site->desk()->mayManage(), 5000);
    DeviceRecord record;
    record.name = QStringLiteral("Back Door");
    record.ip = QStringLiteral("127.0.0.3");
    record.port = 5000;
    record.passcode = QStringLiteral("99");
    // A desk does not change its own list. It sends the record to the gateway and sees the new
    // device when the gateway publishes the list again, at the same time as the other desks.
    QVERIFY(rig.deskA->site->desk()->addDevice(record));
    QTRY_VERIFY_WITH_TIMEOUT(rig.deskB->site->device(record.ip), 5000);
    QCOMPARE(rig.deskB->site->device(record.ip)->passcode(), QString());
    // Two characters filled up with F to four: "99" is stored as "99FF". The copy the desk got has
    // no passcode at all.
    QCOMPARE(rig.gateway->site->device(record.ip)->passcode(), QStringLiteral("99FF"));
    // The desk that removes a device need not be the one that added it; this one even takes away
    // the device the gateway started with.
    QVERIFY(rig.deskB->site->desk()->removeDevice(deviceIp));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.deskA->site->device(deviceIp), 5000);
    // Needs no wait of its own: the desk can only have learned of the removal from the gateway,
    // which has therefore done it.
    QVERIFY(!rig.gateway->site->device(deviceIp));
    // The gateway's History says who changed the list.
    cHistoryStore *history = rig.gateway->site->history();
    history->flush();
    cHistoryFilter commands;
    commands.kinds = {cEventKind::Command};
    QStringList details;
    for (const cStoredEvent &stored : history->page(commands, std::nullopt, 10))
        details << stored.event.deviceIp + QLatin1Char(' ') + stored.event.detail;
    // The page lists the newest event first, so the removal stands before the addition that came
    // earlier.
    QCOMPARE(details, (QStringList{deviceIp + QStringLiteral(" removed at Guard Room"),
                                   record.ip + QStringLiteral(" added at Reception")}));

    // With the default the desks are told they may not, and the gateway refuses.
    TestSupport::WorkDir other;
    // The first rig is still running. The two do not meet, because each has its own broker, folder
    // and ports.
    Rig strict;
    QVERIFY(strict.started);
    QVERIFY(strict.startGateway());
    QVERIFY(strict.startDesks());
    QVERIFY(!strict.deskA->site->desk()->mayManage());
    QSignalSpy refused(strict.deskA->site.get(), &cSite::requestRefused);
    // The desk sends the request even though it has been told that it may not. The decision is
    // made at the gateway, so the permission shown at a desk is information and not the guard.
    QVERIFY(strict.deskA->site->desk()->removeDevice(deviceIp));
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 1, 5000);
    QCOMPARE(refused.first().at(1).toString(), QStringLiteral("the device list is managed at the gateway"));
    QVERIFY(strict.gateway->site->device(deviceIp));
}

void tst_Desks::brokerRestartResyncsWithoutReplayedRings()
{
    TestSupport::WorkDir dir;
    Rig rig;
    QVERIFY(rig.started);
    QVERIFY(rig.startGateway());
    QVERIFY(rig.startDesks());
    rig.goOnline();
    rig.ring();
    QTRY_COMPARE_WITH_TIMEOUT(rig.deskA->site->alerts()->alertOf(deviceIp), cRingAlert::Ringing, 5000);
    // Made after the first ring has arrived, so anything it records from here on would be a ring
    // started anew.
    QSignalSpy ringsA(rig.deskA->site->alerts(), &cAlertHub::ringStarted);

    rig.broker->kill();
    QTRY_COMPARE_WITH_TIMEOUT(rig.deskA->site->desk()->state(), cDeskLink::State::BrokerOffline, 5000);
    QVERIFY(rig.deskA->site->desk()->statusText().startsWith(QLatin1String("Site offline")));
    // Without the broker the desk cannot know how the device is, so it shows it as offline instead
    // of keeping the last state.
    QCOMPARE(Rig::deviceOf(*rig.deskA)->remCon(), int(SIP_Device::RemoteOffline));
    // Started again on the same port, which the ini files of gateway and desks name; they connect
    // again by themselves.
    QVERIFY(rig.broker->start());
    // Back from the gateway's retained state (the broker kept nothing), the ring still going on,
    // but not rung anew.
    QTRY_VERIFY_WITH_TIMEOUT(rig.desksOnline(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Rig::deviceOf(*rig.deskA)->devStat(), int(SIP_Device::Ringing), 5000);
    // Leaves time for a ring that comes late, as the check that follows is for something that must
    // not happen.
    QTest::qWait(300);
    QCOMPARE(ringsA.size(), 0);
}

void tst_Desks::gatewayKilledAndBackAndASecondOneRefused()
{
    TestSupport::WorkDir dir;
    Rig rig;
    QVERIFY(rig.started);
    // This gateway runs as a process of its own, because the test has to kill it without giving it
    // a chance to say goodbye, which a gateway inside the test process could not show.
    QTemporaryDir gatewayDir;
    QTemporaryDir runtime;
    // Open to its owner only, as a directory used for XDG_RUNTIME_DIR has to be.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        // The braces end the file's life, and so write it out, before the gateway is started on
        // it.
        QFile ini(gatewayDir.path() + QStringLiteral("/Doorlinx.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(rig.gatewayIni(QStringLiteral("doorlinx-gwproc-")));
    }
    auto gateway = startHeadless(gatewayDir.path(), runtime.path());
    QVERIFY(gateway->waitForStarted(5000));
    // The desks come online only when a gateway serves, so this also waits for the process to be
    // ready.
    QVERIFY(rig.startDesks());

    // A second gateway on the same base topic says so and gives up. (On Windows the single-instance
    // guard is per user, not per runtime folder: a second run there is refused before it meets the
    // broker, so only Linux sees this.)
#ifndef Q_OS_WIN
    {
        QTemporaryDir secondDir;
        QTemporaryDir secondRuntime;
        QFile::setPermissions(secondRuntime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile ini(secondDir.path() + QStringLiteral("/Doorlinx.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Its client id differs from the first gateway's; with the same one the broker would cut
        // off the first and there would be no contest to see. Its own runtime folder keeps the
        // single-instance guard from stopping it earlier.
        ini.write("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(TestSupport::freePort()) + '\n' +
                  brokerIni(rig.broker->port(), QStringLiteral("doorlinx-second-")) + "[Desks]\nserve=true\n");
        ini.close();
        auto second = startHeadless(secondDir.path(), secondRuntime.path());
        // Nothing ends this run from outside: it has to stop by itself, normally and with a code
        // other than 0.
        QVERIFY(second->waitForFinished(15000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QVERIFY(second->exitCode() != 0);
        QVERIFY2(second->readAll().contains("another gateway"), "no reason given");
    }
#endif
    // ... and the first serves on.
    QTest::qWait(300);
    QVERIFY(rig.desksOnline());

    gateway->kill(); // no farewell: the broker tells with the will
    QVERIFY(gateway->waitForFinished(5000));
    for (const Place *desk : {rig.deskA.get(), rig.deskB.get()}) {
        // The whole text is compared, since it sets a missing gateway apart from a missing broker,
        // at which the text also starts with "Site offline".
        QTRY_COMPARE_WITH_TIMEOUT(desk->site->desk()->statusText(),
                                  QStringLiteral("Site offline: the gateway is not connected"), 5000);
        QCOMPARE(desk->site->device(deviceIp)->remCon(), int(SIP_Device::RemoteOffline));
    }
    // Same folder and same ini, so it comes back under the same client id and with the same device
    // list, and the desks find it without being restarted.
    gateway = startHeadless(gatewayDir.path(), runtime.path());
    QVERIFY(gateway->waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(rig.desksOnline(), 15000);
    QCOMPARE(rig.deskB->site->desk()->statusText(), QString());
    // Ends the run in the orderly way, unlike the kill above; it only asks, so the wait below is
    // still needed.
    TestSupport::endRun(*gateway);
    QVERIFY(gateway->waitForFinished(5000));
}

void tst_Desks::twoGatewaysAtOnceOneServes_data()
{
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<int>("stagger"); // 0: both made in the same turn of the event loop; 1: the second
                                      // once the first is connected and checking; 2: once it serves
    QTest::addRow("same turn") << false << 0;
    QTest::addRow("same turn, the other made first") << true << 0;
    QTest::addRow("second while the first checks") << false << 1;
    QTest::addRow("second once the first serves") << false << 2;
}

// Two gateways on one base topic, made at the same moment or nearly: exactly one serves, the other
// says why it does not, and the desks see the one that serves, its site and its states. Instance
// ids are drawn anew each round, so which one wins varies.
void tst_Desks::twoGatewaysAtOnceOneServes()
{
    QFETCH(bool, reversed);
    QFETCH(int, stagger);
    TestSupport::WorkDir dir;
    Rig rig;
    QVERIFY(rig.started);
    const quint16 otherPort = TestSupport::freePort();
    const QByteArray otherIni = "[Client]\nip=127.0.0.1\nport=" + QByteArray::number(otherPort) + '\n' +
                                brokerIni(rig.broker->port(), QStringLiteral("doorlinx-gw2-")) +
                                "[Desks]\nserve=true\n[Site]\ndeskName=Annex\n" +
                                TestSupport::deviceListIni({{QStringLiteral("Annex Door"), QStringLiteral("127.0.0.3"),
                                                             QStringLiteral("5070"), QStringLiteral("1234")}});
    Watcher watcher(rig.broker->port());
    QVERIFY(watcher.ready());
    constexpr int rounds = 4;
    for (int round = 0; round < rounds; ++round) {
        std::unique_ptr<Place> first;
        std::unique_ptr<Place> second;
        // The lambdas decide which ini is made first; a always means the gateway made first, b the
        // second, whatever ini they got.
        const auto makeFirst = [&] { first = std::make_unique<Place>(reversed ? otherIni : rig.gatewayIni(), true); };
        const auto makeSecond = [&] { second = std::make_unique<Place>(reversed ? rig.gatewayIni() : otherIni, true); };
        makeFirst();
        if (stagger == 1) {
            // Made in the turn the first one connects and sends its probe, so its check is surely
            // still going (polling for that state can miss it: the echo may come within a poll).
            QMetaObject::Connection made =
                QObject::connect(first->site->broker(), &cMqttClient::connected, first->site->broker(), [&] {
                    // The check for second keeps a later connect from making another one, and the
                    // check of the state makes sure the first gateway has not decided yet. If that
                    // state is never met here, the wait below fails.
                    if (!second && first->site->gateway()->state() == cDeskGateway::State::Checking)
                        makeSecond();
                });
            QVERIFY(QTest::qWaitFor([&] { return second != nullptr; }, 5000));
            QObject::disconnect(made);
        }
        if (stagger == 2) {
            // Serving, and the broker holds its site: from then on it is the one there.
            QVERIFY(QTest::qWaitFor([&] { return first->site->gateway()->isServing(); }, 5000));
            // Instance ids are new in each round, so a site that the watcher recorded in an
            // earlier round does not match and the watcher need not be cleared.
            const QByteArray instance = first->site->gateway()->instance().toUtf8();
            QVERIFY(watcher.waitFor(
                [&](const Message &m) {
                    return m.topic == QLatin1String("doorlinx/site") && m.payload.contains(instance);
                },
                5000));
        }
        if (!second)
            makeSecond();
        cDeskGateway *a = first->site->gateway();
        cDeskGateway *b = second->site->gateway();
        // What a headless run ends on, with 1.
        QSignalSpy refusedA(a, &cDeskGateway::refused);
        QSignalSpy refusedB(b, &cDeskGateway::refused);
        // Settled means one serving and the other refused. Two that serve, two that are refused,
        // or one still checking all keep the wait going.
        const auto settled = [&] {
            return (a->isServing() && b->state() == cDeskGateway::State::Refused) ||
                   (b->isServing() && a->state() == cDeskGateway::State::Refused);
        };
        QVERIFY2(QTest::qWaitFor(settled, 10000),
                 qPrintable(QStringLiteral("round %1: %2 | %3").arg(round).arg(a->statusText(), b->statusText())));
        cDeskGateway *winner = a->isServing() ? a : b;
        cDeskGateway *loser = winner == a ? b : a;
        // The loser names the instance it lost to, so the text is checked against the winner's id
        // and not just for being there.
        QVERIFY2(loser->statusText().contains(QLatin1String("another gateway (") + winner->instance() + u')'),
                 qPrintable(loser->statusText()));
        // The spies are picked crosswise: if a wins, b must have been refused once and a not at
        // all.
        QCOMPARE((winner == a ? refusedB : refusedA).size(), 1);
        QCOMPARE((winner == a ? refusedA : refusedB).size(), 0);
        // It stays so, and a desk that comes now finds the one that serves.
        QTest::qWait(300);
        QVERIFY(settled());
        Place desk(rig.deskIni(QStringLiteral("Reception")), false);
        QVERIFY(QTest::qWaitFor([&] { return desk.site->desk()->isOnline(); }, 10000));
        // The desk may have the site a moment after it is online. The instance id tells which
        // gateway it listens to, and the one device in the list shows that the states come from
        // the same one.
        QTRY_COMPARE_WITH_TIMEOUT(desk.site->desk()->site().instance, winner->instance(), 5000);
        const Place *winning = winner == a ? first.get() : second.get();
        QTRY_COMPARE_WITH_TIMEOUT(desk.site->devices().size(), 1, 5000);
        QCOMPARE(desk.site->devices().first()->ip(), winning->site->devices().first()->ip());
        if (stagger == 2) // one that already serves is never displaced
            QVERIFY2(winner == a,
                     qPrintable(QStringLiteral("round %1: %2 | %3").arg(round).arg(a->statusText(), b->statusText())));
        // Gone cleanly between rounds: no site is left for the next pair to find.
        second.reset();
        first.reset();
    }
}

// The acl_file blocks of the broker sections of docs/SECURITY.md (the bridge's, then the desks'),
// as a reader would copy them.
QStringList documentedAcl()
{
    QFile doc(QStringLiteral(DOORLINX_SECURITY_DOC));
    if (!doc.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString text = QString::fromUtf8(doc.readAll());
    QStringList lines;
    for (const char *section : {"### The home-automation bridge (MQTT)", "### Desks over the broker"}) {
        // The opening fence with its newline is 8 characters long. The search for the closing
        // fence starts at open + 7, past the opening backquotes, so it cannot find the opening
        // fence again, and the text between begins at open + 8. If a heading or fence is missing,
        // the result is empty instead of half a list.
        const qsizetype start = text.indexOf(QLatin1String(section));
        const qsizetype open = text.indexOf(QLatin1String("```conf\n"), start);
        const qsizetype close = text.indexOf(QLatin1String("```"), open + 7);
        if (start < 0 || open < 0 || close < open)
            return {};
        for (const QString &line : text.mid(open + 8, close - open - 8).split(QLatin1Char('\n')))
            lines << line.trimmed();
    }
    return lines;
}

void tst_Desks::documentedDeskAclHolds()
{
    TestSupport::WorkDir dir;
    Rig rig;
    // The rig has started a broker without logins. Users and access list go into the
    // configuration, so the broker is stopped, set up and started again before anything connects.
    rig.broker->kill();
    const QStringList lines = documentedAcl();
    // Fails here if the document could not be read or its block has changed, before a broker runs
    // with an empty list. In a pattern line mosquitto puts the user's name for %u, so Reception
    // may write to doorlinx/desk/Reception/request.
    QVERIFY(lines.contains(QLatin1String("pattern write doorlinx/desk/%u/request")));
    const QString acl = rig.work.path() + QStringLiteral("/acl");
    QFile aclFile(acl);
    QVERIFY(aclFile.open(QIODevice::WriteOnly));
    aclFile.write(lines.join(QLatin1Char('\n')).toUtf8());
    aclFile.close();
    rig.broker->addUser(QStringLiteral("doorlinx"), QStringLiteral("gw-pw"));
    rig.broker->addUser(QStringLiteral("Reception"), QStringLiteral("r-pw"));
    rig.broker->addUser(QStringLiteral("Guard Room"), QStringLiteral("g-pw"));
    rig.broker->addUser(QStringLiteral("automation"), QStringLiteral("ha-pw"));
    rig.broker->useAclFile(acl);
    QVERIFY(rig.broker->start());

    // Made by hand instead of with startGateway(), to pass the login lines. They end in a newline,
    // as gatewayIni() needs.
    rig.gateway = std::make_unique<Place>(
        rig.gatewayIni(QStringLiteral("doorlinx-gw-"), "username=doorlinx\npassword=gw-pw\n"), true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.gateway->site->gateway()->isServing(), 10000);
    rig.deskA =
        std::make_unique<Place>(rig.deskIni(QStringLiteral("Reception"), "username=Reception\npassword=r-pw\n"), false);
    // The user is named exactly like the desk, space included, because the pattern builds the
    // desk's topics from the login.
    rig.deskB = std::make_unique<Place>(
        rig.deskIni(QStringLiteral("Guard Room"), "username=Guard Room\npassword=g-pw\n"), false);
    QTRY_VERIFY_WITH_TIMEOUT(rig.desksOnline(), 10000);

    // What a desk does works under its own login.
    rig.goOnline();
    rig.ring();
    QTRY_COMPARE_WITH_TIMEOUT(rig.deskB->site->alerts()->alertOf(deviceIp), cRingAlert::Ringing, 5000);
    QSignalSpy elsewhere(rig.deskB->site.get(), &cSite::answeredElsewhere);
    QTRY_COMPARE_WITH_TIMEOUT(Rig::deviceOf(*rig.deskA)->devStat(), int(SIP_Device::Ringing), 5000);
    QVERIFY(rig.deskA->site->perform(deviceIp, cCallButton::Accept, QLatin1String(cSite::windowOrigin)));
    // That the other desk hears of it proves the request, the gateway's handling and the
    // announcement all pass the access list.
    QTRY_COMPARE_WITH_TIMEOUT(elsewhere.size(), 1, 5000);

    // Reception cannot ask as Guard Room, nor the automation at all: no answer, nothing done (a
    // block would be carried out in any state).
    for (const auto &[user, password, desk] :
         {std::tuple{"Reception", "r-pw", "Guard Room"}, std::tuple{"automation", "ha-pw", "automation"}}) {
        // Made and destroyed within one pass of the loop, so the next one can use the same client
        // id.
        RawDesk raw(rig.broker->port(), QLatin1String(user), QLatin1String(password));
        QVERIFY(QTest::qWaitFor([&] { return raw.client.state() == cMqttClient::State::Connected; }, 5000));
        const QString base = QStringLiteral("doorlinx/desk/") + QLatin1String(desk);
        // Subscribes to the very topic named as response topic below, so an answer that got
        // through would be recorded.
        raw.client.subscribe(base + QStringLiteral("/response"), 0);
        raw.client.publish(base + QStringLiteral("/request"),
                           forDevice(R"({"action":"block","device":"127_0_0_2","on":true})"), 1,
                           base + QStringLiteral("/response"), "1");
        // Nothing is expected to come, so there is no event to wait for, only time to let pass.
        // The gateway's device is checked as well, in case the request were carried out without an
        // answer.
        QTest::qWait(500);
        QVERIFY2(raw.received.isEmpty(), user);
        QVERIFY2(!Rig::deviceOf(*rig.gateway)->isBlocked(), user);
    }
    // The same request as Reception itself is carried out.
    RawDesk own(rig.broker->port(), QStringLiteral("Reception"), QStringLiteral("r-pw"));
    QVERIFY(QTest::qWaitFor([&] { return own.client.state() == cMqttClient::State::Connected; }, 5000));
    // The counterpart to the loop above: the same payload from a login that owns the topic has to
    // work, which shows that the silence there was due to the sender and not to the request. The
    // result is read at the gateway's device, so no subscription is needed.
    own.client.publish(QStringLiteral("doorlinx/desk/Reception/request"),
                       forDevice(R"({"action":"block","device":"127_0_0_2","on":true})"), 1,
                       QStringLiteral("doorlinx/desk/Reception/response"), "2");
    QTRY_VERIFY_WITH_TIMEOUT(Rig::deviceOf(*rig.gateway)->isBlocked(), 5000);
}

// Runs with a QCoreApplication: the sockets and timers get their event loop, and no display is
// needed.
QTEST_GUILESS_MAIN(tst_Desks)
#include "tst_desks.moc"
