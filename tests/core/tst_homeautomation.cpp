#include "MqttTestSupport.h"
#include "TestSupport.h"
#include "alerts/cAlertHub.h"
#include "automation/HomeAutomationPayloads.h"
#include "automation/cHomeAutomationBridge.h"
#include "automation/cHomeAutomationSettings.h"
#include "automation/cMqttClient.h"
#include "automation/cOutgoingQueue.h"
#include "events/cEventStream.h"
#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"
#include "site/cSite.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>

#include <memory>

using namespace MqttTestSupport;
using TestSupport::statusFrame;

namespace {

const QString deviceIp = QStringLiteral("127.0.0.2");
const QString deviceId = QStringLiteral("127_0_0_2");
constexpr quint16 devicePort = 5000;
// Letters that no timestamp, number or JSON key contains, so a leak would show.
const QString passcode = QStringLiteral("Kx9q");

QString topic(const char *leaf)
{
    return QStringLiteral("doorlinx/") + deviceId + QLatin1Char('/') + QLatin1String(leaf);
}

QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// The command of each frame the device was sent ("r2000", "102", ...).
QStringList commandsOf(const QStringList &frames)
{
    QStringList commands;
    for (const QString &frame : frames) {
        const ClientFrameFields fields = parseClientFrame(frame);
        if (fields.kind == ClientFrameFields::Remote)
            commands << fields.body.left(3).toString();
        else if (fields.kind == ClientFrameFields::Command)
            commands << fields.body.toString();
    }
    return commands;
}

// One intercom in the device list of a site of its own (its bridge, its events, its perform), in a
// fresh working directory with a broker of its own. Frames reach the device straight, not over UDP.
struct Rig
{
    Rig()
    {
        QObject::connect(device, &SIP_Device::sendDatagram, device,
                         [this](const QString &, quint16, const QString &frame) { sent << frame; });
        QObject::connect(device, &SIP_Device::statusUpdate, device,
                         [this](const QString &, const QString &, quint16, const QString &status,
                                const QString &param) { statusMessages << status + QLatin1Char('|') + param; });
        QObject::connect(&site, &cSite::eventOccurred, &site, [this](const cEvent &event) { events << event; });
    }

    static bool writeIni(TestSupport::WorkDir &dir)
    {
        dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(TestSupport::freePort()) + "\n" +
                     TestSupport::deviceListIni({{QStringLiteral("Front door"), deviceIp, QString::number(devicePort),
                                                  passcode, QStringLiteral("V2.10")}}));
        return true;
    }
    SIP_Device *started()
    {
        site.start();
        site.updateDeviceList();
        SIP_Device *d = site.device(deviceIp);
        d->setHardware(QStringLiteral("SIP Door  v1.3"));
        return d;
    }
    // Takes the device off the list.
    void removeDevice()
    {
        site.editableDevices()->removeAll(device);
        site.updateDeviceList();
        removed.reset(device);
    }

    void frame(const char *code, const QString &param = QString())
    {
        device->getDatagram(deviceIp, devicePort, statusFrame(seq++, QLatin1String(code), param));
    }
    // Heard, and logged in at its SIP server: idle and online.
    void goOnline() { frame("4C", QStringLiteral("1")); }
    void ring() { frame("01", QStringLiteral("101")); }

    cHomeAutomationSettings settings(quint16 port) const
    {
        cHomeAutomationSettings s;
        s.enabled = true;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.clientId = QStringLiteral("doorlinx-test-%1").arg(QCoreApplication::applicationPid());
        return s;
    }

    bool connectTo(quint16 port, bool allowDoorOpening = false)
    {
        cHomeAutomationSettings s = settings(port);
        s.allowDoorOpening = allowDoorOpening;
        bridge.apply(s);
        return QTest::qWaitFor([this] { return bridge.isConnected(); }, 5000);
    }

    // Sends `payload` to the device's command topic and returns the one answer on its result topic.
    QJsonObject command(Watcher &watcher, const QByteArray &payload, bool retained = false)
    {
        watcher.clear();
        publish(broker.port(), topic("command"), payload, retained);
        Message result;
        if (!watcher.waitForTopic(topic("result"), 5000, &result))
            return {};
        return json(result.payload);
    }

    TestSupport::WorkDir dir;
    Broker broker{dir.path()};
    bool written = writeIni(dir);
    cSite site;
    SIP_Device *device = started();
    std::unique_ptr<SIP_Device> removed;
    cHomeAutomationBridge &bridge = *site.homeAutomation();
    QStringList sent;
    QStringList statusMessages;
    QList<cEvent> events;
    quint8 seq = 1;
};

} // namespace

class tst_HomeAutomation : public QObject
{
    Q_OBJECT

private slots:
    void commandRules_data();
    void commandRules();
    void settingsValidation_data();
    void settingsValidation();
    void settingsRoundTrip();
    void settingsOfAnEarlierVersion();
    void queueKeepsLatestAndDropsOldestStateFirst();

    void discoveryAndRemoval_data();
    void discoveryAndRemoval();
    void leftoverDeviceIsRemovedAtConnect();
    void ringAndAcceptOverTheBroker();
    void refusedCommands_data();
    void refusedCommands();
    void retainedOpenNeverOpens();
    void homeAssistantRestartRepublishesDiscovery();
    void brokerRestartIsReconnected();
    void loginAndTls_data();
    void loginAndTls();
    void wrongPasswordIsRetriedWithBackoff();
    void hostileBroker_data();
    void hostileBroker();
    void stalledBrokerNeverBlocks();
    void badSettingsKeepBridgeOff();
    void killedClientLeavesItsWill();
    void headlessOverSimulator();
};

void tst_HomeAutomation::commandRules_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("retained");
    QTest::addColumn<QString>("state"); // none (no such device), new, idle, ringing, connected, timeout, blocked
    QTest::addColumn<bool>("allowDoor");
    QTest::addColumn<QString>("reason"); // empty: carried out
    QTest::addColumn<QString>("frame");

    QTest::addRow("accept while ringing") << QByteArray("accept") << false << "ringing" << false << ""
                                          << "r2000";
    QTest::addRow("refuse while ringing") << QByteArray("refuse") << false << "ringing" << false << ""
                                          << "r3000";
    QTest::addRow("hangup while connected") << QByteArray("hangup") << false << "connected" << false << ""
                                            << "r3000";
    QTest::addRow("open while idle, allowed") << QByteArray("open") << false << "idle" << true << ""
                                              << "102";
    QTest::addRow("trailing newline") << QByteArray("accept\n") << false << "ringing" << false << ""
                                      << "r2000";
    QTest::addRow("accept while idle") << QByteArray("accept") << false << "idle" << false << "device not ringing"
                                       << "";
    QTest::addRow("refuse while connected")
        << QByteArray("refuse") << false << "connected" << false << "device not ringing"
        << "";
    QTest::addRow("hangup while idle") << QByteArray("hangup") << false << "idle" << false << "no call"
                                       << "";
    QTest::addRow("open not allowed") << QByteArray("open") << false << "connected" << false
                                      << "door opening not allowed"
                                      << "";
    QTest::addRow("retained open") << QByteArray("open") << true << "idle" << true << "retained command ignored"
                                   << "";
    QTest::addRow("retained accept") << QByteArray("accept") << true << "ringing" << false << "retained command ignored"
                                     << "";
    QTest::addRow("unknown device") << QByteArray("open") << false << "none" << true << "unknown device"
                                    << "";
    QTest::addRow("never heard") << QByteArray("open") << false << "new" << true << "device offline"
                                 << "";
    QTest::addRow("timed out") << QByteArray("accept") << false << "timeout" << false << "device offline"
                               << "";
    QTest::addRow("blocked") << QByteArray("open") << false << "blocked" << true << "device blocked"
                             << "";
    QTest::addRow("unknown command") << QByteArray("OPEN") << false << "idle" << true << "unknown command"
                                     << "";
    QTest::addRow("empty") << QByteArray() << false << "idle" << true << "unknown command"
                           << "";
}

void tst_HomeAutomation::commandRules()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, retained);
    QFETCH(QString, state);
    QFETCH(bool, allowDoor);
    QFETCH(QString, reason);
    QFETCH(QString, frame);

    Rig rig;
    if (state != QLatin1String("new") && state != QLatin1String("none"))
        rig.goOnline();
    if (state == QLatin1String("ringing") || state == QLatin1String("connected"))
        rig.ring();
    if (state == QLatin1String("connected"))
        rig.frame("05", QStringLiteral("101"));
    if (state == QLatin1String("timeout"))
        QMetaObject::invokeMethod(rig.device, "timedOut");
    if (state == QLatin1String("blocked"))
        rig.device->setBlocked(true);

    // The payload's part, then the site's: the path a command from the broker takes.
    rig.sent.clear();
    const HomeAutomation::CommandDecision decision =
        HomeAutomation::decideCommand(payload, retained, rig.device->devStat(), allowDoor);
    QString refusal = decision.reason;
    if (decision.ok) {
        const QString ip = state == QLatin1String("none") ? QStringLiteral("127.0.0.99") : deviceIp;
        refusal = rig.site.perform(ip, decision.button, QLatin1String(cHomeAutomationBridge::commandOrigin)).refusal;
    }
    QCOMPARE(refusal, reason);
    QCOMPARE(commandsOf(rig.sent), frame.isEmpty() ? QStringList() : QStringList{frame});
}

void tst_HomeAutomation::settingsValidation_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem"); // a part of the message; empty: valid

    QTest::addRow("defaults") << ""
                              << ""
                              << "";
    QTest::addRow("port 0") << "port"
                            << "0"
                            << "1 to 65535";
    QTest::addRow("port 65536") << "port"
                                << "65536"
                                << "1 to 65535";
    QTest::addRow("port 65535") << "port"
                                << "65535"
                                << "";
    QTest::addRow("empty host") << "host"
                                << ""
                                << "host must not be empty";
    QTest::addRow("tls without CA") << "tls"
                                    << ""
                                    << "needs a CA file";
    QTest::addRow("tls, CA missing") << "tls"
                                     << "/nonexistent/ca.crt"
                                     << "does not exist";
    QTest::addRow("tls, CA present") << "tls"
                                     << "present"
                                     << "";
    QTest::addRow("certificate without key") << "certFile"
                                             << "present"
                                             << "needs its key file";
    QTest::addRow("wildcard base topic") << "baseTopic"
                                         << "door/#"
                                         << "wildcards";
    QTest::addRow("empty level") << "baseTopic"
                                 << "door//linx"
                                 << "between single slashes";
    QTest::addRow("empty prefix") << "discoveryPrefix"
                                  << ""
                                  << "must not be empty";
    QTest::addRow("password without user") << "password"
                                           << "secret"
                                           << "needs a user name";
    // Cut short at the zero by the library, so the broker would get another password than the one set.
    QTest::addRow("password with a zero character")
        << "password" << QString::fromLatin1("sec\0ret", 7) << "cannot hold a zero character";
    // The message names the host, printable: no line of standard error can be forged through it.
    QTest::addRow("host with a line break") << "host"
                                            << "broker\nDoorlinx: connected\x1b[2J"
                                            << "The broker host broker?Doorlinx: connected?[2J is no host name";
}

void tst_HomeAutomation::settingsValidation()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, problem);

    TestSupport::WorkDir dir;
    const QString present = dir.path() + QStringLiteral("/ca.crt");
    QFile file(present);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("certificate");
    file.close();
    const QString path = value == QLatin1String("present") ? present : value;

    cHomeAutomationSettings s;
    if (field == QLatin1String("port"))
        s.port = value.toInt();
    else if (field == QLatin1String("host"))
        s.host = value;
    else if (field == QLatin1String("tls"))
        s.tls = true, s.caFile = path;
    else if (field == QLatin1String("certFile"))
        s.tls = true, s.caFile = present, s.certFile = path;
    else if (field == QLatin1String("baseTopic"))
        s.baseTopic = value;
    else if (field == QLatin1String("discoveryPrefix"))
        s.discoveryPrefix = value;
    else if (field == QLatin1String("password"))
        s.password = value;

    const QString message = s.validate();
    QVERIFY(
        std::none_of(message.cbegin(), message.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }));
    if (problem.isEmpty())
        QCOMPARE(message, QString());
    else
        QVERIFY2(message.contains(problem), qPrintable(message));
}

void tst_HomeAutomation::settingsRoundTrip()
{
    TestSupport::WorkDir dir;
    {
        QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        const cHomeAutomationSettings absent = cHomeAutomationSettings::load(settings);
        QCOMPARE(absent.enabled, false);
        QCOMPARE(absent.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(absent.port, 1883);
        QCOMPARE(absent.baseTopic, QStringLiteral("doorlinx"));
        QCOMPARE(absent.discoveryPrefix, QStringLiteral("homeassistant"));
        QCOMPARE(absent.discovery, true);
        QCOMPARE(absent.allowDoorOpening, false);
        QVERIFY(absent.effectiveClientId().startsWith(QLatin1String("doorlinx-")));

        cHomeAutomationSettings s = absent;
        s.enabled = true;
        s.port = 8883;
        s.username = QStringLiteral("desk");
        s.password = QStringLiteral("p=w;rd");
        s.allowDoorOpening = true;
        QVERIFY(s.store(settings));
    }
    QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    const cHomeAutomationSettings back = cHomeAutomationSettings::load(settings);
    QCOMPARE(back.enabled, true);
    QCOMPARE(back.port, 8883);
    QCOMPARE(back.password, QStringLiteral("p=w;rd"));
    QCOMPARE(back.allowDoorOpening, true);
#ifdef Q_OS_UNIX
    // It holds the broker password: the owner's alone.
    QCOMPARE(QFile::permissions(QStringLiteral("Doorlinx.ini")) & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
#endif
    // The broker's keys live under [Broker], shared with the desks; the bridge's own stay.
    QCOMPARE(settings.value(QStringLiteral("Broker/port")).toString(), QStringLiteral("8883"));
    QCOMPARE(settings.value(QStringLiteral("HomeAutomation/allowDoorOpening")).toString(), QStringLiteral("true"));
    QVERIFY(!settings.contains(QStringLiteral("HomeAutomation/port")));
    // A hand-edited port that is no number is refused, not taken as some default.
    settings.setValue(QStringLiteral("Broker/port"), QStringLiteral("18x3"));
    QVERIFY(!cHomeAutomationSettings::load(settings).validate().isEmpty());
}

void tst_HomeAutomation::settingsOfAnEarlierVersion()
{
    // The broker's keys only under [HomeAutomation], as earlier versions wrote them, one of them
    // also under [Broker]: [Broker] wins, the rest is read from the old place.
    TestSupport::WorkDir dir;
    dir.writeIni("[HomeAutomation]\nenabled=true\nhost=broker.example\nport=1884\nusername=desk\n"
                 "password=pw\nbaseTopic=site1\nallowDoorOpening=true\n[Broker]\nport=1885\n");
    QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    cHomeAutomationSettings s = cHomeAutomationSettings::load(settings);
    QCOMPARE(s.enabled, true);
    QCOMPARE(s.host, QStringLiteral("broker.example"));
    QCOMPARE(s.port, 1885);
    QCOMPARE(s.username, QStringLiteral("desk"));
    QCOMPARE(s.password, QStringLiteral("pw"));
    QCOMPARE(s.baseTopic, QStringLiteral("site1"));
    QCOMPARE(s.allowDoorOpening, true);

    // Written back: the connection under [Broker] only, nothing changed by the move.
    QVERIFY(s.store(settings));
    QSettings back(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    QCOMPARE(back.value(QStringLiteral("Broker/host")).toString(), QStringLiteral("broker.example"));
    QCOMPARE(back.value(QStringLiteral("Broker/password")).toString(), QStringLiteral("pw"));
    for (const char *key : {"host", "port", "username", "password", "baseTopic"})
        QVERIFY2(!back.contains(QStringLiteral("HomeAutomation/") + QLatin1String(key)), key);
    QCOMPARE(back.value(QStringLiteral("HomeAutomation/enabled")).toString(), QStringLiteral("true"));
    const cHomeAutomationSettings again = cHomeAutomationSettings::load(back);
    QCOMPARE(again.host, s.host);
    QCOMPARE(again.port, s.port);
    QCOMPARE(again.baseTopic, s.baseTopic);
}

void tst_HomeAutomation::queueKeepsLatestAndDropsOldestStateFirst()
{
    using Kind = cOutgoingQueue::Kind;
    cOutgoingQueue queue(3);
    queue.push({QStringLiteral("a/state"), "1", true, Kind::State});
    queue.push({QStringLiteral("a/event"), "ring", false, Kind::Event});
    queue.push({QStringLiteral("a/state"), "2", true, Kind::State}); // replaces "1" in its place
    queue.push({QStringLiteral("b/state"), "1", true, Kind::State});
    QCOMPARE(queue.size(), 3);
    QCOMPARE(queue.front().payload, QByteArray("2"));

    // Full: the oldest state goes, never an event while a state can go.
    queue.push({QStringLiteral("a/event"), "ended", false, Kind::Event});
    QCOMPARE(queue.droppedStates(), 1);
    QCOMPARE(queue.droppedEvents(), 0);
    QCOMPARE(queue.front().payload, QByteArray("ring"));
    queue.push({QStringLiteral("c/state"), "1", true, Kind::State});       // drops b/state
    queue.push({QStringLiteral("a/event"), "door", false, Kind::Event});   // drops c/state
    queue.push({QStringLiteral("a/event"), "online", false, Kind::Event}); // only events left: the oldest goes
    QCOMPARE(queue.droppedEvents(), 1);
    // Control messages are never dropped and do not count against the states and events.
    queue.push({QStringLiteral("status"), "online", true, Kind::Control});
    QCOMPARE(queue.size(), 4);
    QStringList order;
    while (!queue.isEmpty()) {
        order << QString::fromUtf8(queue.front().payload);
        queue.pop();
    }
    QCOMPARE(order, QStringList({"ended", "door", "online", "online"}));
}

void tst_HomeAutomation::discoveryAndRemoval_data()
{
    QTest::addColumn<bool>("allowDoor");
    QTest::addRow("door opening off") << false;
    QTest::addRow("door opening on") << true;
}

void tst_HomeAutomation::discoveryAndRemoval()
{
    QFETCH(bool, allowDoor);
    Rig rig;
    QVERIFY(rig.broker.start());
    Watcher watcher(rig.broker.port());
    QVERIFY(watcher.ready());
    rig.goOnline();
    QVERIFY(rig.connectTo(rig.broker.port(), allowDoor));

    Message status;
    QVERIFY(watcher.waitForTopic(QStringLiteral("doorlinx/status"), 5000, &status));
    QCOMPARE(status.payload, QByteArray("online"));
    QVERIFY(status.retained);
    Message availability;
    QVERIFY(watcher.waitForTopic(topic("availability"), 5000, &availability));
    QCOMPARE(availability.payload, QByteArray("online"));

    const QString node = QStringLiteral("/doorlinx_") + deviceId + QLatin1Char('/');
    const auto config = [&](const char *component, const char *object) {
        Message m;
        const QString name = QStringLiteral("homeassistant/") + QLatin1String(component) + node +
                             QLatin1String(object) + QStringLiteral("/config");
        if (!watcher.waitForTopic(name, 5000, &m))
            qWarning("no config on %s", qPrintable(name));
        return m;
    };
    const Message ring = config("event", "ring");
    const Message connectivity = config("binary_sensor", "connectivity");
    const Message callState = config("sensor", "call_state");
    const Message button = config("button", "open_door");
    for (const Message &m : {ring, connectivity, callState})
        QVERIFY2(m.retained && !m.payload.isEmpty(), qPrintable(m.topic));

    // Every entity: on the one device, available only while bridge and device both are.
    for (const Message &m : {ring, connectivity, callState, button}) {
        if (m.payload.isEmpty())
            continue;
        const QJsonObject entity = json(m.payload);
        const QJsonObject device = entity.value(QLatin1String("device")).toObject();
        QCOMPARE(device.value(QLatin1String("identifiers")).toArray().first().toString(),
                 QStringLiteral("doorlinx_") + deviceId);
        QCOMPARE(device.value(QLatin1String("name")).toString(), QStringLiteral("Front door"));
        QCOMPARE(device.value(QLatin1String("model")).toString(), QStringLiteral("SIP Door  v1.3"));
        QCOMPARE(device.value(QLatin1String("sw_version")).toString(), QStringLiteral("V2.10"));
        QCOMPARE(entity.value(QLatin1String("availability_mode")).toString(), QStringLiteral("all"));
        const QJsonArray available = entity.value(QLatin1String("availability")).toArray();
        QCOMPARE(available.size(), 2);
        QCOMPARE(available.at(0).toObject().value(QLatin1String("topic")).toString(),
                 QStringLiteral("doorlinx/status"));
        QCOMPARE(available.at(1).toObject().value(QLatin1String("topic")).toString(), topic("availability"));
        QVERIFY(!entity.value(QLatin1String("unique_id")).toString().isEmpty());
    }
    const QJsonObject event = json(ring.payload);
    QCOMPARE(event.value(QLatin1String("device_class")).toString(), QStringLiteral("doorbell"));
    QCOMPARE(event.value(QLatin1String("state_topic")).toString(), topic("event"));
    QVERIFY(event.value(QLatin1String("event_types")).toArray().contains(QStringLiteral("ring")));
    const QJsonObject sensor = json(connectivity.payload);
    QCOMPARE(sensor.value(QLatin1String("device_class")).toString(), QStringLiteral("connectivity"));
    QCOMPARE(sensor.value(QLatin1String("state_topic")).toString(), topic("availability"));
    QCOMPARE(json(callState.payload).value(QLatin1String("state_topic")).toString(), topic("state"));

    if (allowDoor) {
        const QJsonObject press = json(button.payload);
        QCOMPARE(press.value(QLatin1String("name")).toString(), QStringLiteral("Open door"));
        QCOMPARE(press.value(QLatin1String("command_topic")).toString(), topic("command"));
        QCOMPARE(press.value(QLatin1String("payload_press")).toString(), QStringLiteral("open"));
    } else {
        // Door opening off: an empty retained config removes a button an earlier run offered.
        QVERIFY(button.retained);
        QVERIFY(button.payload.isEmpty());
    }

    // The device leaves the list: its entities and retained topics are removed.
    watcher.clear();
    rig.removeDevice();
    for (const char *component : {"event", "binary_sensor", "sensor", "button"}) {
        QVERIFY(watcher.waitFor([&](const Message &m) {
            return m.topic.startsWith(QStringLiteral("homeassistant/") + QLatin1String(component) + node) &&
                   m.retained && m.payload.isEmpty();
        }));
    }
    QVERIFY(watcher.waitFor([](const Message &m) { return m.topic == topic("state") && m.payload.isEmpty(); }));
}

void tst_HomeAutomation::leftoverDeviceIsRemovedAtConnect()
{
    Rig rig;
    QVERIFY(rig.broker.start());
    // What an earlier run left of a device that is no longer listed.
    const QString gone = QStringLiteral("doorlinx/10_9_9_9/availability");
    QVERIFY(publish(rig.broker.port(), gone, "online", true));
    Watcher watcher(rig.broker.port());
    QVERIFY(watcher.ready());
    QVERIFY(rig.connectTo(rig.broker.port()));
    QVERIFY(watcher.waitFor([&](const Message &m) { return m.topic == gone && m.payload.isEmpty(); }));
    QVERIFY(watcher.waitFor([](const Message &m) {
        return m.topic == QLatin1String("homeassistant/event/doorlinx_10_9_9_9/ring/config") && m.retained &&
               m.payload.isEmpty();
    }));
    // The listed device keeps its entities (its button is absent anyway: door opening is off).
    QVERIFY(!watcher.waitFor(
        [](const Message &m) {
            return m.topic.contains(deviceId) && m.payload.isEmpty() && !m.topic.contains(QLatin1String("/button/"));
        },
        300));
}

void tst_HomeAutomation::ringAndAcceptOverTheBroker()
{
    Rig rig;
    QVERIFY(rig.broker.start());
    Watcher watcher(rig.broker.port());
    QVERIFY(watcher.ready());
    rig.goOnline();
    QVERIFY(rig.connectTo(rig.broker.port()));
    QVERIFY(watcher.waitFor([](const Message &m) {
        return m.topic == topic("state") &&
               json(m.payload).value(QLatin1String("status")) == QLatin1String("SIP registered");
    }));

    rig.ring();
    Message event;
    QVERIFY(watcher.waitForTopic(topic("event"), 5000, &event));
    QVERIFY(!event.retained);
    const QJsonObject ring = json(event.payload);
    QCOMPARE(ring.value(QLatin1String("event_type")).toString(), QStringLiteral("ring"));
    QCOMPARE(ring.value(QLatin1String("detail")).toString(), QStringLiteral("101"));
    const QDateTime time = QDateTime::fromString(ring.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
    QVERIFY(time.isValid());
    QCOMPARE(time.timeSpec(), Qt::UTC);
    Message state;
    QVERIFY(watcher.waitFor(
        [](const Message &m) {
            return m.topic == topic("state") &&
                   json(m.payload).value(QLatin1String("status")) == QLatin1String("Ringing");
        },
        5000, &state));
    QVERIFY(state.retained);
    const QJsonObject fields = json(state.payload);
    QCOMPARE(fields.value(QLatin1String("name")).toString(), QStringLiteral("Front door"));
    QCOMPARE(fields.value(QLatin1String("ip")).toString(), deviceIp);
    QCOMPARE(fields.value(QLatin1String("connection")).toString(), QStringLiteral("Online"));
    QCOMPARE(fields.value(QLatin1String("call_number")).toString(), QStringLiteral("101"));
    QCOMPARE(fields.value(QLatin1String("relay1")).toBool(true), false);
    QCOMPARE(fields.value(QLatin1String("blocked")).toBool(true), false);
    QCOMPARE(fields.value(QLatin1String("missed")).toInt(-1), 0);

    rig.sent.clear();
    const QJsonObject result = rig.command(watcher, "accept");
    QCOMPARE(result.value(QLatin1String("command")).toString(), QStringLiteral("accept"));
    QCOMPARE(result.value(QLatin1String("ok")).toBool(false), true);
    QCOMPARE(commandsOf(rig.sent), QStringList{QStringLiteral("r2000")});
    // Recorded with where it came from, in the history's stream and the status window's messages.
    QVERIFY(std::any_of(rig.events.cbegin(), rig.events.cend(), [](const cEvent &e) {
        return e.kind == cEventKind::Answered && e.detail == QLatin1String("101 via home automation");
    }));
    QVERIFY(rig.statusMessages.contains(QStringLiteral("Command via home automation|r2000")));
    // Only one answer per command.
    QTest::qWait(300);
    int answers = 0;
    for (const Message &m : watcher.messages())
        answers += m.topic == topic("result");
    QCOMPARE(answers, 1);

    // The call ends and the ring is missed: the event and the count reach the automation.
    rig.frame("02", QStringLiteral("101"));
    rig.ring();
    rig.frame("04", QStringLiteral("101"));
    rig.frame("02", QStringLiteral("101"));
    QVERIFY(watcher.waitFor([](const Message &m) {
        return m.topic == topic("event") &&
               json(m.payload).value(QLatin1String("event_type")) == QLatin1String("missed");
    }));
    // The state goes out once for the turn: both rings count, as the accepted one never connected.
    QVERIFY(watcher.waitFor([](const Message &m) {
        return m.topic == topic("state") && json(m.payload).value(QLatin1String("missed")).toInt() == 2;
    }));
    // The watchdog: the device goes offline for the automation too.
    QMetaObject::invokeMethod(rig.device, "timedOut");
    QVERIFY(
        watcher.waitFor([](const Message &m) { return m.topic == topic("availability") && m.payload == "offline"; }));

    for (const Message &m : watcher.messages())
        QVERIFY2(!m.payload.contains(passcode.toUtf8()), qPrintable(m.topic));
}

void tst_HomeAutomation::refusedCommands_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("allowDoor");
    QTest::addColumn<QString>("reason");
    QTest::addRow("open not allowed") << "connected" << false << "door opening not allowed";
    QTest::addRow("open for an offline device") << "timeout" << true << "device offline";
    QTest::addRow("open for a blocked device") << "blocked" << true << "device blocked";
}

void tst_HomeAutomation::refusedCommands()
{
    QFETCH(QString, state);
    QFETCH(bool, allowDoor);
    QFETCH(QString, reason);
    Rig rig;
    QVERIFY(rig.broker.start());
    Watcher watcher(rig.broker.port());
    QVERIFY(watcher.ready());
    rig.goOnline();
    if (state == QLatin1String("connected")) {
        rig.ring();
        rig.frame("05", QStringLiteral("101"));
    } else if (state == QLatin1String("timeout")) {
        QMetaObject::invokeMethod(rig.device, "timedOut");
    } else {
        rig.device->setBlocked(true);
    }
    QVERIFY(rig.connectTo(rig.broker.port(), allowDoor));
    rig.sent.clear();
    const int eventsBefore = int(rig.events.size());

    const QJsonObject result = rig.command(watcher, "open");
    QCOMPARE(result.value(QLatin1String("ok")).toBool(true), false);
    QCOMPARE(result.value(QLatin1String("reason")).toString(), reason);
    QTest::qWait(200);
    QCOMPARE(rig.sent, QStringList());
    QCOMPARE(rig.events.size(), eventsBefore);
}

void tst_HomeAutomation::retainedOpenNeverOpens()
{
    Rig rig;
    QVERIFY(rig.broker.start());
    Watcher watcher(rig.broker.port());
    QVERIFY(watcher.ready());
    rig.goOnline();
    QVERIFY(rig.connectTo(rig.broker.port(), true));
    rig.sent.clear();

    // Published retained while the bridge listens, and found retained at the next connection.
    QJsonObject result = rig.command(watcher, "open", true);
    QCOMPARE(result.value(QLatin1String("reason")).toString(), QStringLiteral("retained command ignored"));
    watcher.clear();
    rig.bridge.stop();
    QVERIFY(rig.connectTo(rig.broker.port(), true));
    Message answer;
    QVERIFY(watcher.waitForTopic(topic("result"), 5000, &answer));
    QCOMPARE(json(answer.payload).value(QLatin1String("ok")).toBool(true), false);
    QTest::qWait(200);
    QCOMPARE(commandsOf(rig.sent), QStringList());

    // A live one still opens, and says so in the history.
    result = rig.command(watcher, "open");
    QCOMPARE(result.value(QLatin1String("ok")).toBool(false), true);
    QCOMPARE(commandsOf(rig.sent), QStringList{QStringLiteral("102")});
    QVERIFY(std::any_of(rig.events.cbegin(), rig.events.cend(), [](const cEvent &e) {
        return e.kind == cEventKind::Door && e.detail == QLatin1String("Open Door via home automation");
    }));
}

void tst_HomeAutomation::homeAssistantRestartRepublishesDiscovery()
{
    Rig rig;
    QVERIFY(rig.broker.start());
    Watcher watcher(rig.broker.port());
    QVERIFY(watcher.ready());
    rig.goOnline();
    QVERIFY(rig.connectTo(rig.broker.port()));
    const QString config = QStringLiteral("homeassistant/event/doorlinx_") + deviceId + QStringLiteral("/ring/config");
    QVERIFY(watcher.waitForTopic(config));
    QTest::qWait(300);
    watcher.clear();

    QVERIFY(publish(rig.broker.port(), QStringLiteral("homeassistant/status"), "offline"));
    QTest::qWait(300);
    QVERIFY(!watcher.waitForTopic(config, 100));
    QVERIFY(publish(rig.broker.port(), QStringLiteral("homeassistant/status"), "online"));
    Message again;
    QVERIFY(watcher.waitForTopic(config, 5000, &again));
    QVERIFY(!again.payload.isEmpty());
}

void tst_HomeAutomation::brokerRestartIsReconnected()
{
    Rig rig;
    QVERIFY(rig.broker.start());
    rig.goOnline();
    QVERIFY(rig.connectTo(rig.broker.port()));
    QSignalSpy statuses(&rig.bridge, &cHomeAutomationBridge::statusChanged);

    rig.broker.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.bridge.isConnected(), 5000);
    QVERIFY(rig.bridge.statusText().contains(QLatin1String("retrying in")));
    QVERIFY(rig.broker.start());
    Watcher watcher(rig.broker.port());
    QVERIFY(watcher.ready());
    // The broker kept nothing (no persistence): status and state come anew.
    QTRY_VERIFY_WITH_TIMEOUT(rig.bridge.isConnected(), 10000);
    QVERIFY(watcher.waitFor(
        [](const Message &m) { return m.topic == QLatin1String("doorlinx/status") && m.payload == "online"; }));
    QVERIFY(watcher.waitForTopic(topic("state")));
    QCOMPARE(rig.bridge.statusText(),
             QStringLiteral("Home automation: connected to 127.0.0.1:%1").arg(rig.broker.port()));
}

void tst_HomeAutomation::loginAndTls_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addRow("user and password") << false;
    QTest::addRow("TLS with a CA of its own") << true;
}

void tst_HomeAutomation::loginAndTls()
{
    QFETCH(bool, tls);
    Rig rig;
    cHomeAutomationSettings s = rig.settings(rig.broker.port());
    if (tls) {
        Broker::Tls files;
        QVERIFY(makeCertificates(rig.dir.path(), &files));
        rig.broker.useTls(files);
        s.tls = true;
        s.caFile = files.caFile;
    } else {
        rig.broker.requireLogin(QStringLiteral("doorlinx"), QStringLiteral("s3cret"));
        s.username = QStringLiteral("doorlinx");
        s.password = QStringLiteral("s3cret");
    }
    QVERIFY(rig.broker.start());
    rig.bridge.apply(s);
    QTRY_VERIFY_WITH_TIMEOUT(rig.bridge.isConnected(), 10000);
    QCOMPARE(rig.bridge.statusText(),
             QStringLiteral("Home automation: connected to 127.0.0.1:%1").arg(rig.broker.port()));
}

void tst_HomeAutomation::wrongPasswordIsRetriedWithBackoff()
{
    Rig rig;
    rig.broker.requireLogin(QStringLiteral("doorlinx"), QStringLiteral("s3cret"));
    QVERIFY(rig.broker.start());
    cHomeAutomationSettings s = rig.settings(rig.broker.port());
    s.username = QStringLiteral("doorlinx");
    s.password = QStringLiteral("wrong-password");
    QSignalSpy statuses(&rig.bridge, &cHomeAutomationBridge::statusChanged);
    rig.bridge.apply(s);
    // Refused, said so, and tried again a second, then two seconds later.
    QTRY_VERIFY_WITH_TIMEOUT(rig.bridge.statusText().contains(QLatin1String("retrying in 2 s")), 8000);
    QStringList texts;
    for (const QList<QVariant> &args : statuses)
        texts << args.at(0).toString();
    const QString first =
        QStringLiteral("Home automation: 127.0.0.1:%1 the broker refused the connection (").arg(rig.broker.port());
    QVERIFY2(texts.size() >= 3 && texts.at(1).startsWith(first) &&
                 texts.at(1).endsWith(QLatin1String("retrying in 1 s")),
             qPrintable(texts.join(QLatin1Char('\n'))));
    QVERIFY(!rig.bridge.isConnected());
    for (const QString &text : texts)
        QVERIFY(!text.contains(QLatin1String("wrong-password")));
}

void tst_HomeAutomation::hostileBroker_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addRow("garbage") << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n\xff\xfe\x00\x01", 31);
    QTest::addRow("closes mid-packet") << QByteArray("\x20\x03\x00", 3);
    QTest::addRow("claims a huge packet") << QByteArray("\x30\xff\xff\xff\x7f\x00", 6);
    QTest::addRow("malformed connack") << QByteArray("\x20\x02\x07\x00", 4);
}

void tst_HomeAutomation::hostileBroker()
{
    QFETCH(QByteArray, answer);
    Rig rig;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++connections;
            connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
                socket->readAll();
                socket->write(answer);
                socket->disconnectFromHost();
            });
        }
    });
    rig.goOnline();
    rig.bridge.apply(rig.settings(server.serverPort()));
    // Refused with a reason, and tried again: the client goes on with its work meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(connections >= 2, 8000);
    QVERIFY2(rig.bridge.statusText().contains(QLatin1String("retrying in")), qPrintable(rig.bridge.statusText()));
    QVERIFY(!rig.bridge.isConnected());
    rig.ring();
    QCOMPARE(rig.device->devStat(), int(SIP_Device::Ringing));
}

void tst_HomeAutomation::stalledBrokerNeverBlocks()
{
    Rig rig;
    // Accepts the connection, answers it, then reads nothing more.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket *peer = nullptr;
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        peer = server.nextPendingConnection();
        peer->setReadBufferSize(1);
        connect(peer, &QTcpSocket::readyRead, peer, [&] {
            if (peer->property("answered").toBool())
                return;
            peer->setProperty("answered", true);
            peer->write(QByteArray("\x20\x03\x00\x00\x00", 5));
        });
    });
    rig.goOnline();
    rig.bridge.setQueueCapacity(50);
    rig.bridge.apply(rig.settings(server.serverPort()));
    QTRY_VERIFY_WITH_TIMEOUT(rig.bridge.isConnected(), 5000);

    // Far more than the socket buffers hold: each ring and its end is an event.
    const QString big(200, QLatin1Char('x'));
    for (int i = 0; i < 20000 && rig.bridge.droppedEvents() == 0; ++i) {
        rig.frame("01", big.left(24));
        rig.frame("02", big.left(24));
        if (i % 500 == 0)
            QCoreApplication::processEvents();
    }
    QVERIFY(rig.bridge.droppedEvents() > 0);
    QVERIFY(rig.bridge.queuedMessages() <= 50 + 8);
    // Still the client's own: the device goes on being served.
    rig.frame("01", QStringLiteral("101"));
    QCOMPARE(rig.device->devStat(), int(SIP_Device::Ringing));
}

void tst_HomeAutomation::badSettingsKeepBridgeOff()
{
    Rig rig;
    QVERIFY(rig.broker.start());
    cHomeAutomationSettings s = rig.settings(rig.broker.port());
    s.tls = true;
    s.caFile = rig.dir.path() + QStringLiteral("/missing-ca.crt");
    rig.bridge.apply(s);
    QCOMPARE(rig.bridge.statusText(),
             QStringLiteral("Home automation: off, The CA file %1 does not exist.").arg(s.caFile));
    QTest::qWait(1500);
    QVERIFY(!rig.bridge.isConnected());

    s.enabled = false;
    s.tls = false;
    rig.bridge.apply(s);
    QCOMPARE(rig.bridge.statusText(), QString());
}

void tst_HomeAutomation::killedClientLeavesItsWill()
{
    TestSupport::WorkDir dir;
    Broker broker(dir.path());
    QVERIFY(broker.start());
    Watcher watcher(broker.port());
    QVERIFY(watcher.ready());
    QTemporaryDir runtime;
    dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(TestSupport::freePort()) +
                 "\n[HomeAutomation]\nenabled=true\nhost=127.0.0.1\nport=" + QByteArray::number(broker.port()) +
                 "\nclientId=doorlinx-will-" + QByteArray::number(QCoreApplication::applicationPid()) + "\n" +
                 TestSupport::deviceListIni({{QStringLiteral("Gate"), deviceIp, QStringLiteral("5000"), passcode}}));
    auto client = TestSupport::startClient(dir.path(), runtime.path());
    QVERIFY(client->waitForStarted(5000));
    QVERIFY(watcher.waitFor(
        [](const Message &m) { return m.topic == QLatin1String("doorlinx/status") && m.payload == "online"; }, 15000));
    // Discovery of the listed device, offline until it is heard.
    QVERIFY(
        watcher.waitFor([](const Message &m) { return m.topic == topic("availability") && m.payload == "offline"; }));

    client->kill(); // SIGKILL: no farewell of its own
    QVERIFY(client->waitForFinished(5000));
    Message will;
    QVERIFY(watcher.waitFor(
        [](const Message &m) { return m.topic == QLatin1String("doorlinx/status") && m.payload == "offline"; }, 10000,
        &will));
    QVERIFY(will.retained);
}

void tst_HomeAutomation::headlessOverSimulator()
{
    TestSupport::WorkDir dir;
    Broker broker(dir.path());
    QVERIFY(broker.start());
    Watcher watcher(broker.port());
    QVERIFY(watcher.ready());
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString ip = QStringLiteral("127.0.0.43");
    const QString id = QStringLiteral("127_0_0_43");
    const quint16 port = TestSupport::freePort(QHostAddress(ip));
    dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(TestSupport::freePort()) +
                 "\n[HomeAutomation]\nenabled=true\nhost=127.0.0.1\nport=" + QByteArray::number(broker.port()) +
                 "\nclientId=doorlinx-headless-" + QByteArray::number(QCoreApplication::applicationPid()) + "\n" +
                 TestSupport::deviceListIni({{QStringLiteral("Front Door"), ip, QString::number(port), passcode}}));

    const auto start = [&](const QString &program, const QStringList &arguments) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("TMPDIR"), runtime.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(dir.path());
        process->start(program, arguments);
        return process;
    };
    const QString binaries = QFileInfo(TestSupport::clientBinary()).absolutePath();
    if (!QFileInfo::exists(binaries + QStringLiteral("/sim/doorlinx-sim")))
        QSKIP("built without the simulator");
    const auto client = start(TestSupport::clientBinary(), {QStringLiteral("--headless")});
    QVERIFY(client->waitForStarted(5000));
    const QString deviceTopic = QStringLiteral("doorlinx/") + id + QLatin1Char('/');
    QVERIFY(watcher.waitFor([&](const Message &m) { return m.topic == deviceTopic + QLatin1String("availability"); },
                            15000));

    QFile script(QStringLiteral("sequence.txt"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("wait 1\nring 1 Anna\nwait 4\nhangup 1\nwait 1\nquit\n");
    script.close();
    const auto simulator = start(binaries + QStringLiteral("/sim/doorlinx-sim"),
                                 {"--ini", "Doorlinx.ini", "--no-console", "--script", "sequence.txt"});
    QVERIFY(simulator->waitForStarted(5000));
    QVERIFY(watcher.waitFor(
        [&](const Message &m) {
            return m.topic == deviceTopic + QLatin1String("event") &&
                   json(m.payload).value(QLatin1String("event_type")) == QLatin1String("ring");
        },
        10000));
    QVERIFY(publish(broker.port(), deviceTopic + QLatin1String("command"), "accept"));
    Message result;
    QVERIFY(watcher.waitForTopic(deviceTopic + QLatin1String("result"), 5000, &result));
    QCOMPARE(json(result.payload).value(QLatin1String("ok")).toBool(false), true);
    // The simulated door takes the call; the automation sees it connected, then ended.
    for (const char *kind : {"answered", "connected", "ended"}) {
        QVERIFY2(watcher.waitFor(
                     [&](const Message &m) {
                         return m.topic == deviceTopic + QLatin1String("event") &&
                                json(m.payload).value(QLatin1String("event_type")) == QLatin1String(kind);
                     },
                     10000),
                 kind);
    }
    QVERIFY(simulator->waitForFinished(20000));

    // A clean stop says offline itself, and the run printed its connection.
    client->terminate();
    QVERIFY(client->waitForFinished(5000));
    QCOMPARE(client->exitCode(), 0);
    QVERIFY(watcher.waitFor(
        [](const Message &m) { return m.topic == QLatin1String("doorlinx/status") && m.payload == "offline"; }));
    const QString errors = QString::fromUtf8(client->readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("Home automation: connected to 127.0.0.1:%1").arg(broker.port())),
             qPrintable(errors));
    const QString events = QString::fromUtf8(client->readAllStandardOutput());
    QVERIFY2(events.contains(QLatin1String("answered\tFront Door\t127.0.0.43\tAnna via home automation")),
             qPrintable(events));
    for (const Message &m : watcher.messages())
        QVERIFY2(!m.payload.contains(passcode.toUtf8()), qPrintable(m.topic));
}

QTEST_GUILESS_MAIN(tst_HomeAutomation)
#include "tst_homeautomation.moc"
