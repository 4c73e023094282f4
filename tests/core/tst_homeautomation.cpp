/*
 * Tests the link between the door client and an MQTT broker at three depths: rules and settings
 * without a network, the bridge in this process against a real or faked broker, and the whole
 * client started as a program of its own. Rig carries most of it: it feeds status frames straight
 * into a device, records the frames and events that follow, and sends commands through the broker,
 * while a Watcher collects what is published. The functions ending in _data hold cases and
 * expected values for the test of the same name. A Rig does not start its broker, so a test sets
 * the broker up, starts it and then connects.
 */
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
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>

#include <memory>

#include <cerrno>
#include <mosquitto.h>

using namespace MqttTestSupport;
using TestSupport::statusFrame;

namespace {

const QString deviceIp = TestSupport::deviceAddress().toString();
const QString deviceId = QString(deviceIp).replace(QLatin1Char('.'), QLatin1Char('_'));

// The topics and payloads below are written for the Linux device address, 127.0.0.2; under Wine the
// device is 127.0.0.1 (TestSupport::deviceAddress()).
QString forDevice(QString text)
{
    return text.replace(QLatin1String("127_0_0_2"), deviceId);
}
constexpr quint16 devicePort = 5000;
// Letters that no timestamp, number or JSON key contains, so a leak would show.
const QString passcode = QStringLiteral("Kx9q");

// Joins the leaf to the default base topic and the test device's key: "state" gives
// doorlinx/127_0_0_2/state on Linux. It does not know a rig's settings, so a test with another
// base topic or device has to spell its topics out.
QString topic(const char *leaf)
{
    return QStringLiteral("doorlinx/") + deviceId + QLatin1Char('/') + QLatin1String(leaf);
}

// The config topic of one entity of the test device under the rig's installation.
QString configTopic(const char *component, const char *object, const QString &installation = QStringLiteral("t3st01"),
                    const QString &key = deviceId)
{
    // All four values go in with one arg() call, so a percent sign inside one of them is not taken
    // for a placeholder. With the defaults, "event" and "doorbell" give
    // homeassistant/event/doorlinx_t3st01/127_0_0_2_doorbell/config: key and object share one
    // topic level, joined by an underscore.
    return QStringLiteral("homeassistant/%1/doorlinx_%2/%3_%4/config")
        .arg(QLatin1String(component), installation, key, QLatin1String(object));
}

// A payload that is no JSON object, an empty one included, gives an empty object and no error. A
// lookup in it then returns the caller's default, so many checks pass the value they do not want
// as default, such as toBool(true) where false is expected. A missing field then fails the test
// instead of passing by chance.
QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// The command of each frame the device was sent ("r2000", "102", ...).
QStringList commandsOf(const QStringList &frames)
{
    // Frames of any other kind are left out, so an empty result does not mean that nothing was
    // sent; a test that wants silence on the wire compares the raw frame list instead. The body of
    // a Remote frame is cut to its first three characters, while a Command body is taken whole,
    // which is how the five characters of "r2000" survive.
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
    // By the time this body runs the site has started and the device exists, as all members are
    // initialised first. Frames, status messages and events of the start-up are therefore not
    // recorded. The lambdas run within the emitting call, since everything lives in one thread, so
    // a test can read the lists right after feeding a frame. They hold the address of this Rig,
    // which must stay where it was built.
    Rig()
    {
        QObject::connect(device, &SIP_Device::sendDatagram, device,
                         [this](const QString &, quint16, const QString &frame) { sent << frame; });
        // Status and parameter are joined by a bar, so that a test can look for both in one
        // string, as in "Command via home automation|r2000".
        QObject::connect(device, &SIP_Device::statusUpdate, device,
                         [this](const QString &, const QString &, quint16, const QString &status,
                                const QString &param) { statusMessages << status + QLatin1Char('|') + param; });
        QObject::connect(&site, &cSite::eventOccurred, &site, [this](const cEvent &event) { events << event; });
    }

    // Static, since it runs while the Rig is still being built and must not touch members that do
    // not exist yet. The true it returns has no meaning of its own: it lets the call initialise a
    // member, which fixes its place between the working directory and the site. The passcode goes
    // into the list so that later checks can search the published messages for it.
    static bool writeIni(TestSupport::WorkDir &dir)
    {
        dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(TestSupport::freePort()) + "\n" +
                     TestSupport::deviceListIni({{QStringLiteral("Front door"), deviceIp, QString::number(devicePort),
                                                  passcode, QStringLiteral("V2.10")}}));
        return true;
    }
    // Initialises the device member, so the ini file has to be written and the site built before.
    // The device is looked up by the address that writeIni() put into the list and used at once,
    // so the two must name the same address.
    SIP_Device *started()
    {
        site.start();
        site.updateDeviceList();
        SIP_Device *d = site.device(deviceIp);
        // Two spaces part the model from the board version. discoveryFields() uses the same text
        // and expects it to come out as "SIP Door" and "v1.3".
        d->setHardware(QStringLiteral("SIP Door  v1.3"));
        return d;
    }
    // Takes the device off the list.
    void removeDevice()
    {
        // The order matters: the device leaves the list, the site is told, and only then does the
        // Rig take ownership, so the object is still alive while the site and the bridge let go of
        // it. It lives on until the Rig ends, and the device member stays usable. Call this once
        // per Rig, because a second reset() with the same pointer would delete the object it is
        // meant to keep.
        site.editableDevices()->removeAll(device);
        site.updateDeviceList();
        removed.reset(device);
    }
    // Another intercom on the list, the site's to delete.
    SIP_Device *addDevice(const QString &name, const QString &ip)
    {
        // Starts unheard, with the port of the test device and the other texts empty. Frames for
        // it have to be given to its own getDatagram() with its own address, since frame() and
        // ring() below serve the first device.
        auto *added = new SIP_Device(name, ip, devicePort, QString(), QString(), QString(), QString());
        site.editableDevices()->append(added);
        site.updateDeviceList();
        return added;
    }

    // Hands the device a status frame as if it had come from its own address and port. The
    // sequence number goes up by one per call and, being a quint8, runs from 255 back to 0, which
    // the tests with thousands of frames rely on. In these tests code 01 starts a ring, 02 ends
    // the call and 05 connects it.
    void frame(const char *code, const QString &param = QString())
    {
        device->getDatagram(deviceIp, devicePort, statusFrame(seq++, QLatin1String(code), param));
    }
    // Heard, and logged in at its SIP server: idle and online.
    void goOnline() { frame("4C", QStringLiteral("1")); }
    void ring() { frame("01", QStringLiteral("101")); }

    // Valid settings for the local test broker, with door opening left at its default. The process
    // id in the client id keeps two test runs apart, as a broker drops the older of two
    // connections that use one client id. Tests change the returned copy before they apply it.
    cHomeAutomationSettings settings(quint16 port) const
    {
        cHomeAutomationSettings s;
        s.enabled = true;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.clientId = QStringLiteral("doorlinx-test-%1").arg(QCoreApplication::applicationPid());
        s.installationId = installation;
        return s;
    }

    // Applies fresh settings and waits until the bridge reports a connection; false after five
    // seconds. Door opening is set on every call, so a later call without the argument turns it
    // off again.
    bool connectTo(quint16 port, bool allowDoorOpening = false)
    {
        cHomeAutomationSettings s = settings(port);
        s.allowDoorOpening = allowDoorOpening;
        bridge.apply(s);
        // qWaitFor() runs the event loop between two looks at the condition. A plain sleeping loop
        // would keep this thread's sockets and timers from being served.
        return QTest::qWaitFor([this] { return bridge.isConnected(); }, 5000);
    }

    // Sends `payload` to the device's command topic and returns the one answer on its result topic.
    QJsonObject command(Watcher &watcher, const QByteArray &payload, bool retained = false)
    {
        // Cleared before publishing, so that an answer to an earlier command cannot be taken for
        // this one. It also means that after a call the watcher holds just the messages since that
        // call. Without an answer in five seconds an empty object comes back, in which "ok" and
        // "reason" are both missing.
        watcher.clear();
        publish(broker.port(), topic("command"), payload, retained);
        Message result;
        if (!watcher.waitForTopic(topic("result"), 5000, &result))
            return {};
        return json(result.payload);
    }

    // The order of these members is the order in which they come to life: the directory, a broker
    // that keeps its files there, the ini file, the site and then its device. Moving one above
    // something it uses would have it read a member that is not initialised yet.
    TestSupport::WorkDir dir;
    // Built but not started. Its port is known already, so a test can put it into the settings,
    // add logins or certificates, and start the broker afterwards.
    Broker broker{dir.path()};
    bool written = writeIni(dir);
    // The installation id that settings() hands to the bridge. It equals the default of
    // configTopic(), so the two have to be changed together.
    QString installation = QStringLiteral("t3st01");
    cSite site;
    // Belongs to the site's list until removeDevice() moves it to the pointer below.
    SIP_Device *device = started();
    std::unique_ptr<SIP_Device> removed;
    // A short name for the site's own bridge, taken after started() has run. The site keeps owning
    // it, so the reference is valid as long as the Rig is.
    cHomeAutomationBridge &bridge = *site.homeAutomation();
    QStringList sent;
    QStringList statusMessages;
    QList<cEvent> events;
    quint8 seq = 1;
};

} // namespace

// Qt Test runs the private slots in the order they are declared; a slot ending in _data is no test
// but fills the table for the one of the same name, which then runs once per row. The class has no
// members, and tests build what they need as locals, so rows and tests do not depend on what ran
// before. A new test has to be declared here or it will not run.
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
    void installationIdDrawnForTheBroker_data();
    void installationIdDrawnForTheBroker();
    void queueKeepsLatestAndDropsOldestStateFirst();

    void discoveryFields_data();
    void discoveryFields();
    void discoveryAndRemoval();
    void leftoverDeviceIsRemovedAtConnect();
    void twoClientsShareOneBroker();
    void sharedDeviceIdKeepsAddress();
    void republishIsDebounced();
    void outageEventsAreReplayed();
    void ringAndAcceptOverTheBroker();
    void refusedCommands_data();
    void refusedCommands();
    void retainedOpenNeverOpens();
    void homeAssistantRestartRepublishesDiscovery();
    void brokerRestartIsReconnected();
    void loginAndTls_data();
    void loginAndTls();
    void wrongPasswordIsRetriedWithBackoff();
    void connectionFailuresToldApart_data();
    void connectionFailuresToldApart();
    void failureTexts_data();
    void failureTexts();
    void hostileBroker_data();
    void hostileBroker();
    void stalledBrokerNeverBlocks();
    void badSettingsKeepBridgeOff();
    void killedClientLeavesItsWill();
    void documentedAclHolds();
    void headlessOverSimulator();
};

void tst_HomeAutomation::commandRules_data()
{
    // Qt Test stores a plain string literal as a QString, which suits the QString columns. The
    // payload column is a QByteArray, so its values have to be wrapped by hand, or the row would
    // not match the column type. The values of a row follow the order of the columns.
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("retained");
    QTest::addColumn<QString>("state"); // none (no such device), new, idle, ringing, connected, timeout, blocked
    QTest::addColumn<bool>("allowDoor");
    QTest::addColumn<QString>("reason"); // empty: carried out
    QTest::addColumn<QString>("frame");

    // Traced through the test: the device is brought online and rung, the payload passes
    // decideCommand(), perform() carries it out, and the one command sent to the device is r2000.
    QTest::addRow("accept while ringing") << QByteArray("accept") << false << "ringing" << false << ""
                                          << "r2000";
    QTest::addRow("refuse while ringing") << QByteArray("refuse") << false << "ringing" << false << ""
                                          << "r3000";
    QTest::addRow("hangup while connected") << QByteArray("hangup") << false << "connected" << false << ""
                                            << "r3000";
    QTest::addRow("open while idle, allowed") << QByteArray("open") << false << "idle" << true << ""
                                              << "102";
    // A line break at the end, as a shell pipe may leave it, does not make the command unknown.
    QTest::addRow("trailing newline") << QByteArray("accept\n") << false << "ringing" << false << ""
                                      << "r2000";
    QTest::addRow("accept while idle") << QByteArray("accept") << false << "idle" << false << "device not ringing"
                                       << "";
    // Once the call stands, refuse no longer applies, although hangup does and sends the same
    // r3000 that refuse sends while ringing.
    QTest::addRow("refuse while connected")
        << QByteArray("refuse") << false << "connected" << false << "device not ringing"
        << "";
    QTest::addRow("hangup while idle") << QByteArray("hangup") << false << "idle" << false << "no call"
                                       << "";
    // The device is online and in a call, so nothing but the missing permission can refuse here.
    QTest::addRow("open not allowed") << QByteArray("open") << false << "connected" << false
                                      << "door opening not allowed"
                                      << "";
    // Online, idle and with door opening allowed: the same values as the row that opens the door,
    // except for the retained flag. So it is that flag which refuses.
    QTest::addRow("retained open") << QByteArray("open") << true << "idle" << true << "retained command ignored"
                                   << "";
    QTest::addRow("retained accept") << QByteArray("accept") << true << "ringing" << false << "retained command ignored"
                                     << "";
    // decideCommand() is not told the address, so this answer can come from perform() alone. For
    // that, the payload's part must have let the command pass.
    QTest::addRow("unknown device") << QByteArray("open") << false << "none" << true << "unknown device"
                                    << "";
    // decideCommand() gets the same four values here as in the row above, so the difference
    // between "unknown device" and "device offline" is made by the site.
    QTest::addRow("never heard") << QByteArray("open") << false << "new" << true << "device offline"
                                 << "";
    QTest::addRow("timed out") << QByteArray("accept") << false << "timeout" << false << "device offline"
                               << "";
    // The device has been heard and door opening is allowed, which leaves the block as the one
    // reason to refuse.
    QTest::addRow("blocked") << QByteArray("open") << false << "blocked" << true << "device blocked"
                             << "";
    // Commands are matched by case: "OPEN" is not "open", even where opening is allowed.
    QTest::addRow("unknown command") << QByteArray("OPEN") << false << "idle" << true << "unknown command"
                                     << "";
    // An empty payload is what clearing a retained topic sends, and it must not count as a
    // command.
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

    // No broker is started: the row goes through the two functions a command passes, without a
    // connection.
    Rig rig;
    // The states build on each other. "connected" goes online, rings and then gets code 05, while
    // "new" and "none" leave the device unheard.
    if (state != QLatin1String("new") && state != QLatin1String("none"))
        rig.goOnline();
    if (state == QLatin1String("ringing") || state == QLatin1String("connected"))
        rig.ring();
    if (state == QLatin1String("connected"))
        rig.frame("05", QStringLiteral("101"));
    // Called by name through the meta-object, which works whether or not the slot is public. It
    // puts the device where its watchdog would, without waiting for the time to run out.
    if (state == QLatin1String("timeout"))
        QMetaObject::invokeMethod(rig.device, "timedOut");
    if (state == QLatin1String("blocked"))
        rig.device->setBlocked(true);

    // The payload's part, then the site's: the path a command from the broker takes.
    rig.sent.clear();
    // The permission to open doors goes in here as a plain argument, so the rules can be checked
    // without settings or a bridge.
    const HomeAutomation::CommandDecision decision =
        HomeAutomation::decideCommand(payload, retained, rig.device->devStat(), allowDoor);
    QString refusal = decision.reason;
    if (decision.ok) {
        const QString ip = state == QLatin1String("none") ? QStringLiteral("127.0.0.99") : deviceIp;
        refusal = rig.site.perform(ip, decision.button, QLatin1String(cHomeAutomationBridge::commandOrigin)).refusal;
    }
    QCOMPARE(refusal, reason);
    // Checked for refused rows as well: with an empty frame column the list must be empty, so a
    // command that is both refused and sent fails.
    QCOMPARE(commandsOf(rig.sent), frame.isEmpty() ? QStringList() : QStringList{frame});
}

void tst_HomeAutomation::settingsValidation_data()
{
    // The field names the setting to change, and the value is its new content. The word "present"
    // is no path: the test replaces it by a file that exists. An empty field changes nothing,
    // which is how the defaults are checked.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem"); // a part of the message; empty: valid

    QTest::addRow("defaults") << ""
                              << ""
                              << "";
    // The port rows sit on the edges of the range: 0 and 65536 are just outside it, 65535 is the
    // last value allowed.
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
    // The CA file is set to an existing file in this case, so that the missing key is the one
    // thing left to complain about.
    QTest::addRow("certificate without key") << "certFile"
                                             << "present"
                                             << "needs its key file";
    // In MQTT # and + are wildcards for subscriptions and may not stand in a topic that is
    // published to, so a base topic with one could not be used.
    QTest::addRow("wildcard base topic") << "baseTopic"
                                         << "door/#"
                                         << "wildcards";
    // Two slashes in a row make a level with an empty name, which MQTT itself would allow. The
    // settings refuse it.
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
    // Any content will do: the row "tls, CA present" expects no complaint about this file, so
    // validate() does not look for a real certificate in it. A bad one shows when connecting.
    file.write("certificate");
    file.close();
    const QString path = value == QLatin1String("present") ? present : value;

    cHomeAutomationSettings s;
    // The values arrive as text. 65536 has to fit into the port setting unchanged, or it would
    // wrap to 0 and the row would no longer test the upper edge.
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
    // Holds for every row, not just for the host with a line break. There the line feed and the
    // escape character both have to come out as "?", since the message is printed to standard
    // error.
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
        // The inner block ends the life of this QSettings, and its destructor writes what is still
        // pending. The checks below then start from a new object. The relative name points into
        // the working directory of the test.
        QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        // There is no file yet, so what comes back are the defaults of load(). Door opening is off
        // unless somebody turns it on.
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
        // The equals sign and the semicolon have a meaning in ini files. The password has to come
        // back whole, not cut at one of them.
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
    // The port must not be left in the old section as well, or one setting would have two places
    // that can disagree.
    QVERIFY(!settings.contains(QStringLiteral("HomeAutomation/port")));
    // The installation id is drawn once, when the bridge is first on, and names the default client.
    QVERIFY(back.installationId.isEmpty());
    // True means that an id was drawn and stored now. The same call three lines down returns
    // false, because there is one already, and the id stays the same.
    QVERIFY(cHomeAutomationSettings::ensureInstallationId(settings));
    const QString id = cHomeAutomationSettings::load(settings).installationId;
    // Lower-case letters and digits only, so the id can go into topics, entity names and client
    // ids without being changed.
    QVERIFY2(QRegularExpression(QStringLiteral("^[a-z0-9]{6}$")).match(id).hasMatch(), qPrintable(id));
    QVERIFY(!cHomeAutomationSettings::ensureInstallationId(settings));
    QCOMPARE(cHomeAutomationSettings::load(settings).installationId, id);
    // With the connection it names, shared by the bridge and the desks.
    QCOMPARE(settings.value(QStringLiteral("Broker/installationId")).toString(), id);
    // The default client id has the form doorlinx-host-id. The id is what keeps two installations
    // on machines of the same name apart.
    QCOMPARE(cHomeAutomationSettings::load(settings).effectiveClientId(),
             QStringLiteral("doorlinx-%1-%2").arg(QSysInfo::machineHostName(), id));
    // Two draws in a row must differ. Six characters out of 36 allow about 2.2 billion ids, so an
    // evenly drawn id hardly ever repeats by chance.
    QVERIFY(cHomeAutomationSettings::newInstallationId() != cHomeAutomationSettings::newInstallationId());
    // Without a file to keep it, the id is the same from run to run in one folder.
    const QString fallback = cHomeAutomationSettings::fallbackInstallationId();
    QVERIFY2(QRegularExpression(QStringLiteral("^[a-z0-9]{6}$")).match(fallback).hasMatch(), qPrintable(fallback));
    QCOMPARE(cHomeAutomationSettings::fallbackInstallationId(), fallback);
    // An explicit client id stays as it is.
    cHomeAutomationSettings named = cHomeAutomationSettings::load(settings);
    // An explicit client id takes the place of the whole default name, without the installation id
    // being added. The installation id itself stays stored, as the last check of this block shows.
    named.clientId = QStringLiteral("gate-1");
    QVERIFY(named.store(settings));
    QCOMPARE(cHomeAutomationSettings::load(settings).effectiveClientId(), QStringLiteral("gate-1"));
    QCOMPARE(cHomeAutomationSettings::load(settings).installationId, id);

    // A hand-edited port that is no number is refused, not taken as some default.
    settings.setValue(QStringLiteral("Broker/port"), QStringLiteral("18x3"));
    // load() has no way to report the bad text itself, so what it puts into the settings must be
    // something validate() rejects.
    QVERIFY(!cHomeAutomationSettings::load(settings).validate().isEmpty());
}

// Drawn only when something connects with the default client id, and kept where an earlier file
// has it even when a value without one is stored.
void tst_HomeAutomation::installationIdDrawnForTheBroker_data()
{
    // The ini text is the whole file. The second column is the expected return value of
    // ensureInstallationId(): whether it drew an id.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("drawn");
    QTest::addRow("nothing on") << QByteArray("[HomeAutomation]\nenabled=false\n") << false;
    QTest::addRow("bridge on") << QByteArray("[HomeAutomation]\nenabled=true\n") << true;
    // The bridge is not on here, yet an id is needed: serving the desks also connects to the
    // broker.
    QTest::addRow("gateway serving desks") << QByteArray("[Desks]\nserve=true\n") << true;
    QTest::addRow("kept in the old place")
        << QByteArray("[HomeAutomation]\nenabled=true\ninstallationId=old123\n") << false;
}

void tst_HomeAutomation::installationIdDrawnForTheBroker()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, drawn);
    TestSupport::WorkDir dir;
    // Written before QSettings opens the file, which then reads this content.
    dir.writeIni(ini);
    QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    const QString before = cHomeAutomationSettings::load(settings).installationId;
    QCOMPARE(cHomeAutomationSettings::ensureInstallationId(settings), drawn);
    const QString after = cHomeAutomationSettings::load(settings).installationId;
    if (drawn) {
        QVERIFY(before.isEmpty());
        QVERIFY2(QRegularExpression(QStringLiteral("^[a-z0-9]{6}$")).match(after).hasMatch(), qPrintable(after));
        QCOMPARE(settings.value(QStringLiteral("Broker/installationId")).toString(), after);
    } else {
        // Nothing may change when nothing is drawn: the id stays empty where nothing connects, and
        // stays "old123" where the old section already held one.
        QCOMPARE(after, before);
    }
    // A connection stored without an id (as a fresh dialog would) leaves the one there is.
    cHomeAutomationSettings blank = cHomeAutomationSettings::load(settings);
    // An empty id in the value means "not known", not "delete it". If store() wrote it through,
    // the next start would draw a new id and the entities in Home Assistant would come up a second
    // time under other names.
    blank.installationId.clear();
    QVERIFY(blank.store(settings));
    QCOMPARE(cHomeAutomationSettings::load(settings).installationId, after);
}

void tst_HomeAutomation::settingsOfAnEarlierVersion()
{
    // The broker's keys only under [HomeAutomation], as earlier versions wrote them, one of them
    // also under [Broker]: [Broker] wins, the rest is read from the old place.
    TestSupport::WorkDir dir;
    // The port stands in both sections with different values, 1884 in the old one and 1885 in the
    // new, so the result shows which section was read.
    dir.writeIni("[HomeAutomation]\nenabled=true\nhost=broker.example\nport=1884\nusername=desk\n"
                 "password=pw\nbaseTopic=site1\nallowDoorOpening=true\ninstallationId=old123\n"
                 "[Broker]\nport=1885\n");
    QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    cHomeAutomationSettings s = cHomeAutomationSettings::load(settings);
    QCOMPARE(s.enabled, true);
    QCOMPARE(s.host, QStringLiteral("broker.example"));
    // 1885 is the value under [Broker]. The host and the others come from the old section because
    // [Broker] does not have them, so the choice is made key by key.
    QCOMPARE(s.port, 1885);
    QCOMPARE(s.username, QStringLiteral("desk"));
    QCOMPARE(s.password, QStringLiteral("pw"));
    QCOMPARE(s.baseTopic, QStringLiteral("site1"));
    QCOMPARE(s.allowDoorOpening, true);
    QCOMPARE(s.installationId, QStringLiteral("old123"));
    // Found in the old place: nothing new is drawn, so Home Assistant keeps its entities.
    QVERIFY(!cHomeAutomationSettings::ensureInstallationId(settings));

    // Written back: the connection under [Broker] only, nothing changed by the move.
    QVERIFY(s.store(settings));
    // A second object, opened after store(), so that the checks look at the stored keys and not at
    // the value that was stored.
    QSettings back(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    QCOMPARE(back.value(QStringLiteral("Broker/host")).toString(), QStringLiteral("broker.example"));
    QCOMPARE(back.value(QStringLiteral("Broker/password")).toString(), QStringLiteral("pw"));
    QCOMPARE(back.value(QStringLiteral("Broker/installationId")).toString(), QStringLiteral("old123"));
    // Each moved key must be gone from the old section. A copy left there would turn up again as
    // soon as the key is missing under [Broker].
    for (const char *key : {"host", "port", "username", "password", "baseTopic", "installationId"})
        QVERIFY2(!back.contains(QStringLiteral("HomeAutomation/") + QLatin1String(key)), key);
    // Turning the bridge on is its own setting and not part of the connection, so it stays where
    // it was.
    QCOMPARE(back.value(QStringLiteral("HomeAutomation/enabled")).toString(), QStringLiteral("true"));
    const cHomeAutomationSettings again = cHomeAutomationSettings::load(back);
    QCOMPARE(again.host, s.host);
    QCOMPARE(again.port, s.port);
    QCOMPARE(again.baseTopic, s.baseTopic);
    QCOMPARE(again.installationId, s.installationId);
}

void tst_HomeAutomation::queueKeepsLatestAndDropsOldestStateFirst()
{
    using Kind = cOutgoingQueue::Kind;
    // Three places, which states and events share. The pushes below run it full.
    cOutgoingQueue queue(3);
    // The fields are topic, payload, retained flag and kind. The kind decides what may be replaced
    // or dropped, and the topic finds the state to replace.
    queue.push({QStringLiteral("a/state"), "1", true, Kind::State});
    queue.push({QStringLiteral("a/event"), "ring", false, Kind::Event});
    queue.push({QStringLiteral("a/state"), "2", true, Kind::State}); // replaces "1" in its place
    queue.push({QStringLiteral("b/state"), "1", true, Kind::State});
    // Four pushes but three entries: a/state with "2", the ring, and b/state. The newer state took
    // the first place of the older one. Events on one topic are not merged, as the two on a/event
    // further down show.
    QCOMPARE(queue.size(), 3);
    QCOMPARE(queue.front().payload, QByteArray("2"));

    // Full: the oldest state goes, never an event while a state can go.
    queue.push({QStringLiteral("a/event"), "ended", false, Kind::Event});
    // Pushing "ended" removed a/state with "2", although the ring is next in line and the new
    // message is an event itself. Replacing "1" by "2" earlier did not count as a drop.
    QCOMPARE(queue.droppedStates(), 1);
    QCOMPARE(queue.droppedEvents(), 0);
    QCOMPARE(queue.front().payload, QByteArray("ring"));
    // From here the queue holds ring, b/state, ended. This push makes it ring, ended, c/state; the
    // next gives ring, ended, door; and the last, with no state left to give up, lets the ring go:
    // ended, door, online.
    queue.push({QStringLiteral("c/state"), "1", true, Kind::State});       // drops b/state
    queue.push({QStringLiteral("a/event"), "door", false, Kind::Event});   // drops c/state
    queue.push({QStringLiteral("a/event"), "online", false, Kind::Event}); // only events left: the oldest goes
    QCOMPARE(queue.droppedEvents(), 1);
    // Control messages are never dropped and do not count against the states and events.
    queue.push({QStringLiteral("status"), "online", true, Kind::Control});
    // Four entries in a queue of three: the control message comes on top.
    QCOMPARE(queue.size(), 4);
    QStringList order;
    while (!queue.isEmpty()) {
        order << QString::fromUtf8(queue.front().payload);
        queue.pop();
    }
    // The two "online" are different messages: the first is the device event, the second the
    // control message on the status topic, which was pushed last and leaves last.
    QCOMPARE(order, QStringList({"ended", "door", "online", "online"}));
}

void tst_HomeAutomation::discoveryFields_data()
{
    QTest::addColumn<bool>("allowDoor");
    QTest::addColumn<QString>("reportedId"); // the ID the device told, or empty
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("topic");    // the config topic below homeassistant/
    QTest::addColumn<QString>("field");    // a path into its JSON, levels split by '/'
    QTest::addColumn<QString>("expected"); // the value as compact JSON; "absent": empty payload

    const QString door = QStringLiteral("event/doorlinx_abc123/127_0_0_2_doorbell");
    const QString call = QStringLiteral("event/doorlinx_abc123/127_0_0_2_call");
    const QString link = QStringLiteral("binary_sensor/doorlinx_abc123/127_0_0_2_connectivity");
    const QString state = QStringLiteral("sensor/doorlinx_abc123/127_0_0_2_call_state");
    const QString accept = QStringLiteral("button/doorlinx_abc123/127_0_0_2_accept");
    const QString open = QStringLiteral("button/doorlinx_abc123/127_0_0_2_open_door");
    const QString bridge = QStringLiteral("binary_sensor/doorlinx_abc123/bridge");
    const QString d = QStringLiteral("doorlinx");
    // addRow() takes a printf format, so the name goes in as an argument and a percent sign in it
    // would do no harm. The return type is spelled out because a lambda would otherwise return a
    // copy and not the row to be filled.
    const auto row = [](const char *name) -> QTestData & { return QTest::addRow("%s", name); };

    // The doorbell carries rings only, live ones; every other kind and replays go to "Call".
    row("doorbell class") << false << "" << d << door << "device_class"
                          << R"("doorbell")";
    row("doorbell types") << false << "" << d << door << "event_types"
                          << R"(["ring"])";
    row("doorbell template")
        << false << "" << d << door << "value_template"
        << R"("{{ value if value_json.event_type == 'ring' and value_json.replayed is not defined else '{}' }}")";
    row("doorbell topic") << false << "" << d << door << "state_topic"
                          << R"("doorlinx/127_0_0_2/event")";
    row("call name") << false << "" << d << call << "name"
                     << R"("Call")";
    // "null" also stands for a field that is missing: the test puts the value into a JSON array,
    // where an undefined value turns into null.
    row("call has no class") << false << "" << d << call << "device_class"
                             << "null";
    row("call types")
        << false << "" << d << call << "event_types"
        << R"(["ring","answered","refused","missed","call","connected","ended","door","unanswered","offline","online","command"])";
    // The mirror image of the doorbell's template. A live ring gives '{}' here and passes there,
    // and for a replayed ring or another kind it is the other way round, so each event shows up at
    // one of the two entities.
    row("call template")
        << false << "" << d << call << "value_template"
        << R"("{{ '{}' if value_json.event_type == 'ring' and value_json.replayed is not defined else value }}")";
    // Connectivity reads "off" for a silent door: only the bridge makes it unavailable.
    row("connectivity availability") << false << "" << d << link << "availability"
                                     << R"([{"topic":"doorlinx/status"}])";
    // The topic that makes other entities unavailable is the state of this one, so "offline" reads
    // as off and not as unknown.
    row("connectivity state") << false << "" << d << link << "state_topic"
                              << R"("doorlinx/127_0_0_2/availability")";
    row("connectivity off") << false << "" << d << link << "payload_off"
                            << R"("offline")";
    // Two topics are listed: the bridge's status and the device's own availability.
    row("other entities gated by both")
        << false << "" << d << state << "availability"
        << R"([{"topic":"doorlinx/status"},{"topic":"doorlinx/127_0_0_2/availability"}])";
    row("call state enum") << false << "" << d << state << "device_class"
                           << R"("enum")";
    row("call state options") << false << "" << d << state << "options"
                              << R"(["SIP unregistered","SIP registered","Calling","Ringing","Connected"])";
    // An empty status is turned into 'None', as the empty text is not one of the options of an
    // enum sensor.
    row("call state template") << false << "" << d << state << "value_template"
                               << R"("{{ value_json.status if value_json.status else 'None' }}")";
    row("accept button") << false << "" << d << accept << "payload_press"
                         << R"("accept")";
    row("refuse button") << false << "" << d << QStringLiteral("button/doorlinx_abc123/127_0_0_2_refuse")
                         << "payload_press"
                         << R"("refuse")";
    row("hang-up button") << false << "" << d << QStringLiteral("button/doorlinx_abc123/127_0_0_2_hangup") << "name"
                          << R"("Hang up")";
    row("button command topic") << false << "" << d << accept << "command_topic"
                                << R"("doorlinx/127_0_0_2/command")";
    // With door opening off the message is still sent, but with an empty payload: retained, that
    // removes a button which an earlier run with door opening on has left at the broker.
    row("open door off") << false << "" << d << open << ""
                         << "absent";
    row("open door on") << true << "" << d << open << "payload_press"
                        << R"("open")";
    // The device registry.
    row("identifiers by address") << false << "" << d << door << "device/identifiers"
                                  << R"(["doorlinx_abc123_127_0_0_2"])";
    row("unique id") << false << "" << d << door << "unique_id"
                     << R"("doorlinx_abc123_127_0_0_2_doorbell")";
    row("name") << false << "" << d << door << "device/name"
                << R"("Front door")";
    row("manufacturer") << false << "" << d << door << "device/manufacturer"
                        << R"("Veltrona")";
    row("model without the gap") << false << "" << d << door << "device/model"
                                 << R"("SIP Door")";
    row("board version") << false << "" << d << door << "device/hw_version"
                         << R"("v1.3")";
    row("software") << false << "" << d << door << "device/sw_version"
                    << R"("V2.10")";
    row("via the bridge") << false << "" << d << door << "device/via_device"
                          << R"("doorlinx_abc123")";
    row("origin name") << false << "" << d << call << "origin/name"
                       << R"("Doorlinx")";
    // The version comes from the build as a macro, so this row needs no change with a new release.
    row("origin version") << false << "" << d << call << "origin/sw_version"
                          << QStringLiteral("\"%1\"").arg(QStringLiteral(DOORLINX_TEST_VERSION));
    row("origin url") << false << "" << d << link << "origin/support_url"
                      << R"("https://veltrona.example/doorlinx/")";
    // A device that told its ID keeps its entities when its address changes.
    row("identifiers by ID") << false << "SIM/2 x" << d << QStringLiteral("event/doorlinx_abc123/id_SIM_2_x_doorbell")
                             << "device/identifiers"
                             << R"(["doorlinx_abc123_id_SIM_2_x"])";
    // The slash and the space of "SIM/2 x" both become underscores, and id_ goes in front. A slash
    // left in would add a level to the topic.
    row("unique id by ID") << false << "SIM/2 x" << d << QStringLiteral("sensor/doorlinx_abc123/id_SIM_2_x_call_state")
                           << "unique_id"
                           << R"("doorlinx_abc123_id_SIM_2_x_call_state")";
    // Just the identity of the entity follows the ID. The topics that carry its data still go by
    // the address, so the two forms appear side by side in one message.
    row("state topic by address") << false << "SIM/2 x" << d
                                  << QStringLiteral("sensor/doorlinx_abc123/id_SIM_2_x_call_state") << "state_topic"
                                  << R"("doorlinx/127_0_0_2/state")";
    // Another base topic: its own status and device topics.
    row("base topic in availability") << false << ""
                                      << "names" << state << "availability"
                                      << R"([{"topic":"names/status"},{"topic":"names/127_0_0_2/availability"}])";
    // The bridge's own device.
    row("bridge name") << false << "" << d << bridge << "device/name"
                       << R"("Doorlinx on gatehouse")";
    // The same text that the devices name in via_device, which ties them to the bridge in the
    // registry.
    row("bridge identifiers") << false << "" << d << bridge << "device/identifiers"
                              << R"(["doorlinx_abc123"])";
    row("bridge state") << false << "" << d << bridge << "state_topic"
                        << R"("doorlinx/status")";
    row("bridge has no availability") << false << "" << d << bridge << "availability"
                                      << "null";
}

void tst_HomeAutomation::discoveryFields()
{
    QFETCH(bool, allowDoor);
    QFETCH(QString, reportedId);
    QFETCH(QString, base);
    QFETCH(QString, topic);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    // Done for both texts, because expected values contain the device key too, in topics and in
    // identifiers.
    topic = forDevice(topic);
    expected = forDevice(expected);

    // Base topic, discovery prefix, installation id and the host name, in this order. The last one
    // shows up in the bridge's name, "Doorlinx on gatehouse".
    const HomeAutomation::Topics topics{base, QStringLiteral("homeassistant"), QStringLiteral("abc123"),
                                        QStringLiteral("gatehouse")};
    // The state is filled by hand, so no device, site or broker is needed: discovery() builds its
    // messages from these values alone.
    HomeAutomation::DeviceState state;
    state.name = QStringLiteral("Front door");
    state.ip = deviceIp;
    state.hardware = QStringLiteral("SIP Door  v1.3");
    state.software = QStringLiteral("V2.10");
    state.deviceId = reportedId;
    QList<HomeAutomation::Message> messages = HomeAutomation::discovery(topics, state, allowDoor);
    // The bridge's own messages join the device's, so one search serves both sorts of rows.
    messages.append(HomeAutomation::bridgeDiscovery(topics));
    const QString wanted = QStringLiteral("homeassistant/") + topic + QStringLiteral("/config");
    const auto found = std::find_if(messages.cbegin(), messages.cend(),
                                    [&](const HomeAutomation::Message &m) { return m.topic == wanted; });
    QVERIFY2(found != messages.cend(), qPrintable(wanted));
    QVERIFY(found->retained);
    // The message has to be there with an empty payload. A message that is missing altogether has
    // failed above already, as it would leave an old entity at the broker.
    if (expected == QLatin1String("absent")) {
        QVERIFY(found->payload.isEmpty());
        return;
    }
    QJsonValue value = json(found->payload);
    // Goes down one level per part: "device/name" takes the object under device, then its name. A
    // part that does not exist gives an undefined value, whose toObject() is empty, so a wrong
    // path ends in "null" and not in a crash.
    for (const QString &level : field.split(QLatin1Char('/')))
        value = value.toObject().value(level);
    // A JSON document can hold an array or an object at the top but no bare string, so the value
    // is wrapped in an array and the brackets are cut off again: ["doorbell"] becomes "doorbell"
    // with its quotes.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    QCOMPARE(QString::fromUtf8(text.mid(1, text.size() - 2)), expected);
}

void tst_HomeAutomation::discoveryAndRemoval()
{
    Rig rig;
    QVERIFY(rig.broker.start());
    // Subscribed before the bridge connects, so that nothing of the first round is missed.
    Watcher watcher(rig.broker.port());
    QVERIFY(watcher.ready());
    // Heard before the connection is made, which is why the availability arrives as "online"
    // further down and not as "offline".
    rig.goOnline();
    QVERIFY(rig.connectTo(rig.broker.port()));

    Message status;
    QVERIFY(watcher.waitForTopic(QStringLiteral("doorlinx/status"), 5000, &status));
    QCOMPARE(status.payload, QByteArray("online"));
    QVERIFY(status.retained);
    Message availability;
    QVERIFY(watcher.waitForTopic(topic("availability"), 5000, &availability));
    QCOMPARE(availability.payload, QByteArray("online"));
    Message bridge;
    QVERIFY(watcher.waitForTopic(QStringLiteral("homeassistant/binary_sensor/doorlinx_t3st01/bridge/config"), 5000,
                                 &bridge));
    QVERIFY(bridge.retained && !bridge.payload.isEmpty());
    for (const char *object : {"doorbell", "call"}) {
        Message config;
        QVERIFY(watcher.waitForTopic(configTopic("event", object), 5000, &config));
        QVERIFY(config.retained && !config.payload.isEmpty());
    }

    // The device leaves the list: its entities and retained topics are removed, the bridge's stays.
    watcher.clear();
    // The watcher has just been cleared, so the empty payloads looked for below can only be the
    // answer to this removal.
    rig.removeDevice();
    // The entities that got a config with content. The open-door button is not among them, as this
    // connection does not allow door opening.
    for (const auto &entity :
         {std::pair{"event", "doorbell"}, std::pair{"event", "call"}, std::pair{"binary_sensor", "connectivity"},
          std::pair{"sensor", "call_state"}, std::pair{"button", "accept"}, std::pair{"button", "refuse"},
          std::pair{"button", "hangup"}}) {
        const QString name = configTopic(entity.first, entity.second);
        // To MQTT an empty retained message means "forget what is stored here". Without the
        // retained flag the old config would stay at the broker and the entity would come back
        // with the next subscriber.
        QVERIFY2(
            watcher.waitFor([&](const Message &m) { return m.topic == name && m.retained && m.payload.isEmpty(); }),
            qPrintable(name));
    }
    QVERIFY(watcher.waitFor([](const Message &m) { return m.topic == topic("state") && m.payload.isEmpty(); }));
    // Waits for something that must not come, so the test spends the full 300 ms here. Any message
    // on the bridge's config topic would fail it, not only an empty one.
    QVERIFY(!watcher.waitFor([](const Message &m) { return m.topic.endsWith(QLatin1String("/bridge/config")); }, 300));
}

void tst_HomeAutomation::leftoverDeviceIsRemovedAtConnect()
{
    Rig rig;
    QVERIFY(rig.broker.start());
    // What an earlier run of this installation left of a device no longer listed, and what another
    // client (another installation, same base topic) publishes of its own device.
    const QString gone = configTopic("event", "doorbell", rig.installation, QStringLiteral("10_9_9_9"));
    // Names the base topic and the key of the device, which is what tells this installation's
    // leftover from topics that belong to others.
    const QByteArray goneConfig = R"({"state_topic":"doorlinx/10_9_9_9/event"})";
    QVERIFY(publish(rig.broker.port(), gone, goneConfig, true));
    QVERIFY(publish(rig.broker.port(), QStringLiteral("doorlinx/10_9_9_9/availability"), "online", true));
    // Same base topic, other installation id: this has to be left alone.
    const QString other = configTopic("event", "doorbell", QStringLiteral("0ther9"), QStringLiteral("10_8_8_8"));
    QVERIFY(publish(rig.broker.port(), other, R"({"state_topic":"doorlinx/10_8_8_8/event"})", true));
    QVERIFY(publish(rig.broker.port(), QStringLiteral("doorlinx/10_8_8_8/availability"), "online", true));
    // What a version before the installation id left: of the listed door on this base topic, of the
    // same address on another base topic, and of a door that is not listed.
    const QString legacy = forDevice(QStringLiteral("homeassistant/event/doorlinx_127_0_0_2/ring/config"));
    QVERIFY(
        publish(rig.broker.port(), legacy, forDevice(R"({"state_topic":"doorlinx/127_0_0_2/event"})").toUtf8(), true));
    const QString legacyOtherBase =
        forDevice(QStringLiteral("homeassistant/sensor/doorlinx_127_0_0_2/call_state/config"));
    QVERIFY(publish(rig.broker.port(), legacyOtherBase,
                    forDevice(R"({"state_topic":"names/127_0_0_2/state"})").toUtf8(), true));
    const QString legacyUnlisted = QStringLiteral("homeassistant/event/doorlinx_10_7_7_7/ring/config");
    QVERIFY(publish(rig.broker.port(), legacyUnlisted, R"({"state_topic":"doorlinx/10_7_7_7/event"})", true));
    Watcher watcher(rig.broker.port());
    QVERIFY(watcher.ready());
    rig.goOnline();
    QVERIFY(rig.connectTo(rig.broker.port()));
    // Of the three configs in the old form this is the one to go: the door is listed and its state
    // topic lies under this bridge's base topic. The other two each miss one of these conditions.
    QVERIFY(watcher.waitFor([&](const Message &m) { return m.topic == legacy && m.payload.isEmpty(); }));
    QVERIFY(watcher.waitFor([&](const Message &m) { return m.topic == gone && m.payload.isEmpty(); }));
    QVERIFY(watcher.waitFor([](const Message &m) {
        return m.topic == QLatin1String("doorlinx/10_9_9_9/availability") && m.payload.isEmpty();
    }));
    // Nothing of the other client's, and the listed device keeps its entities.
    QVERIFY(!watcher.waitFor(
        [&](const Message &m) {
            // What must not be cleared: the other installation's topics, the two old configs that
            // cannot be told to be ours, and those of the listed device. Two empty messages for
            // the listed device are expected and left out: the old config itself, and the
            // open-door button, which is empty because door opening is off.
            return m.payload.isEmpty() && (m.topic.contains(QLatin1String("10_8_8_8")) || m.topic == legacyOtherBase ||
                                           m.topic == legacyUnlisted ||
                                           (m.topic.contains(deviceId) && m.topic != legacy &&
                                            !m.topic.endsWith(QLatin1String("_open_door/config"))));
        },
        500));
}

void tst_HomeAutomation::twoClientsShareOneBroker()
{
    // Two installations with the default client id and base topic, each with its own door.
    Rig first;
    QVERIFY(first.broker.start());
    Watcher watcher(first.broker.port());
    QVERIFY(watcher.ready());
    const QString secondIp = QStringLiteral("127.0.0.3");
    // Declared before the second bridge, so that it is destroyed after it and the bridge does not
    // outlive a device it was given.
    SIP_Device secondDoor(QStringLiteral("Garage"), secondIp, devicePort, QString(), QString(), QString(), QString());
    // A bridge without a site: it gets its devices through setDevices() and is enough to play the
    // other installation.
    cHomeAutomationBridge second;
    second.setDevices({&secondDoor});
    secondDoor.getDatagram(secondIp, devicePort, statusFrame(1, QLatin1String("4C"), QStringLiteral("1")));
    first.goOnline();

    cHomeAutomationSettings a = first.settings(first.broker.port());
    // Emptied so that the default name is built from the installation id. With the rig's explicit
    // client id both would connect under one name and the broker would drop one each time the
    // other came.
    a.clientId.clear();
    a.installationId = QStringLiteral("aaaaa1");
    cHomeAutomationSettings b = a;
    b.installationId = QStringLiteral("bbbbb2");
    // The condition everything below rests on, checked first so that a failure here is not
    // mistaken for trouble with the broker.
    QVERIFY(a.effectiveClientId() != b.effectiveClientId());
    first.bridge.apply(a);
    second.apply(b);
    QTRY_VERIFY_WITH_TIMEOUT(first.bridge.isConnected() && second.isConnected(), 5000);
    const QString garage = configTopic("event", "doorbell", b.installationId, QStringLiteral("127_0_0_3"));
    QVERIFY(watcher.waitForTopic(garage));
    QVERIFY(watcher.waitForTopic(configTopic("event", "doorbell", a.installationId)));
    // Neither throws the other off the broker: no will fires, the status never flips.
    QTest::qWait(1500);
    // All messages since the start are looked at. If one client had thrown the other off, the
    // broker would have published its will, and the status would have left "online" at least once.
    for (const Message &m : watcher.messages())
        QVERIFY2(!(m.topic == QLatin1String("doorlinx/status") && m.payload != "online"), m.payload.constData());

    // The first empties its list and starts over: it removes its own door only.
    first.removeDevice();
    first.bridge.apply(a);
    QTRY_VERIFY_WITH_TIMEOUT(first.bridge.isConnected(), 5000);
    QVERIFY(watcher.waitFor([&](const Message &m) {
        return m.topic == configTopic("event", "doorbell", a.installationId) && m.payload.isEmpty();
    }));
    // Leaves time for a wrong removal, and for the status after the restart, to arrive before the
    // messages are gone through.
    QTest::qWait(500);
    Message lastStatus;
    for (const Message &m : watcher.messages()) {
        // (The second's own empty "Open door" config says door opening is off there.)
        QVERIFY2(!(m.topic.contains(QLatin1String("127_0_0_3")) && m.payload.isEmpty() &&
                   !m.topic.endsWith(QLatin1String("_open_door/config"))),
                 qPrintable(m.topic));
        // Overwritten by each later status, so the last one in order of arrival is left. An
        // "offline" in between is allowed, since both clients share this topic, as long as an
        // "online" follows.
        if (m.topic == QLatin1String("doorlinx/status"))
            lastStatus = m;
    }
    // The farewell of the first's restart does not leave the second's entities unavailable.
    QCOMPARE(lastStatus.payload, QByteArray("online"));
    QVERIFY(second.isConnected());
}

void tst_HomeAutomation::sharedDeviceIdKeepsAddress()
{
    Rig rig;
    QVERIFY(rig.broker.start());
    Watcher watcher(rig.broker.port());
    QVERIFY(watcher.ready());
    // Two doors that report one ID (a copied configuration): the first goes by it, the other by its
    // address, so neither takes the other's entities.
    const QString otherIp = QStringLiteral("127.0.0.3");
    SIP_Device &twin = *rig.addDevice(QStringLiteral("Twin"), otherIp);
    rig.frame("4C", QStringLiteral("1"));
    // Both get the ID before the bridge connects, so the clash is there from the first discovery
    // on. "SIM-1" appears as id_SIM_1 in the topic.
    for (SIP_Device *device : {rig.device, &twin})
        device->setId(QStringLiteral("SIM-1"));
    // Fed directly, with its own address and its own sequence number, since the rig's frame()
    // speaks for the first device.
    twin.getDatagram(otherIp, devicePort, statusFrame(1, QLatin1String("4C"), QStringLiteral("1")));
    QVERIFY(rig.connectTo(rig.broker.port()));
    Message first, second;
    QVERIFY(watcher.waitForTopic(configTopic("event", "doorbell", rig.installation, QStringLiteral("id_SIM_1")), 5000,
                                 &first));
    QVERIFY(watcher.waitForTopic(configTopic("event", "doorbell", rig.installation, QStringLiteral("127_0_0_3")), 5000,
                                 &second));
    // The names show which door got which key: the first on the list holds the shared ID, the
    // second falls back to 127_0_0_3.
    QCOMPARE(json(first.payload).value(QLatin1String("device")).toObject().value(QLatin1String("name")).toString(),
             QStringLiteral("Front door"));
    QCOMPARE(json(second.payload).value(QLatin1String("device")).toObject().value(QLatin1String("name")).toString(),
             QStringLiteral("Twin"));
}

void tst_HomeAutomation::republishIsDebounced()
{
    Rig rig;
    QVERIFY(rig.broker.start());
    Watcher watcher(rig.broker.port());
    QVERIFY(watcher.ready());
    rig.goOnline();
    QVERIFY(rig.connectTo(rig.broker.port()));
    const QString config = configTopic("event", "doorbell");
    QVERIFY(watcher.waitForTopic(config));
    // Lets the rest of the first discovery come in, so that the clear() below removes it and the
    // count at the end starts from zero.
    QTest::qWait(300);
    watcher.clear();

    // Fifty "online" in one go, as a flapping or flooding publisher sends them.
    Tool burst;
    // With -l the tool sends every line of its input as a message of its own over one connection.
    // Fifty separate calls would be too slow to count as one burst.
    burst.start(QStringLiteral("mosquitto_pub"),
                {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                 QString::number(rig.broker.port()), QStringLiteral("-t"), QStringLiteral("homeassistant/status"),
                 QStringLiteral("-l")});
    QVERIFY(burst.waitForStarted(5000));
    burst.write(QByteArray("online\n").repeated(50));
    burst.closeWrite();
    QVERIFY(burst.waitForFinished(5000));
    QVERIFY(watcher.waitForTopic(config, 5000));
    // Once the quiet time is over, no second round follows.
    QTest::qWait(cHomeAutomationBridge::republishQuietMs + 500);
    int published = 0;
    // The comparison counts as 1 or 0, so this adds up the messages on the config topic, the one
    // waited for above included.
    for (const Message &m : watcher.messages())
        published += m.topic == config;
    // One round for fifty requests: none would mean the restart was missed, two that the burst was
    // not taken together.
    QCOMPARE(published, 1);
}

void tst_HomeAutomation::outageEventsAreReplayed()
{
    Rig rig;
    QVERIFY(rig.broker.start());
    rig.goOnline();
    QVERIFY(rig.connectTo(rig.broker.port()));
    rig.broker.kill();
    // The rings have to wait until the bridge has noticed the loss. Before that it would hand its
    // events to the dead connection instead of keeping them.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.bridge.isConnected(), 5000);

    // Five rings while the broker is away, then more events than are kept.
    const QDateTime outage = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 5; ++i) {
        // Ring, then code 02 without a connected call in between: that makes two events, ring and
        // missed, so five turns give the ten counted below.
        rig.ring();
        rig.frame("02", QStringLiteral("101"));
    }
    const QDateTime afterRings = QDateTime::currentDateTimeUtc();
    QCOMPARE(rig.bridge.outageEvents(), 10); // ring and missed, five times
    QCOMPARE(rig.bridge.droppedOutageEvents(), 0);
    QTest::qWait(20); // the rings' times lie before the reconnection

    QVERIFY(rig.broker.start());
    // Events are not retained, so the watcher has to be subscribed before the bridge is back, or
    // it would miss them. The bridge's waiting time between two attempts leaves room for that.
    Watcher watcher(rig.broker.port());
    QVERIFY(watcher.ready());
    QTRY_VERIFY_WITH_TIMEOUT(rig.bridge.isConnected(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(int(std::count_if(watcher.messages().cbegin(), watcher.messages().cend(),
                                                [](const Message &m) { return m.topic == topic("event"); })),
                              10, 5000);
    int rings = 0;
    for (const Message &m : watcher.messages()) {
        if (m.topic != topic("event"))
            continue;
        const QJsonObject event = json(m.payload);
        // All ten carry the mark, the missed ones too. The doorbell's template relies on it to
        // stay quiet for rings that are long over.
        QCOMPARE(event.value(QLatin1String("replayed")).toBool(false), true);
        const QDateTime time = QDateTime::fromString(event.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
        // The time must be that of the ring and not of the sending, so it has to lie before the
        // end of the loop above. One millisecond is allowed at the start, as the times are cut to
        // whole milliseconds.
        QVERIFY2(time >= outage.addMSecs(-1) && time <= afterRings, qPrintable(time.toString(Qt::ISODateWithMs)));
        rings += event.value(QLatin1String("event_type")) == QLatin1String("ring");
    }
    QCOMPARE(rings, 5);
    // What has been sent is gone from the store, so the next outage starts with an empty one.
    QCOMPARE(rig.bridge.outageEvents(), 0);

    // Bounded: the oldest go first, and are counted.
    rig.broker.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.bridge.isConnected(), 5000);
    // Two events per turn, so the loop makes twice as many as fit. Half of them stay, the other
    // half are counted as dropped; the counter stood at 0 before.
    for (int i = 0; i < cHomeAutomationBridge::outageCapacity; ++i) {
        rig.ring();
        rig.frame("02", QStringLiteral("101"));
    }
    QCOMPARE(rig.bridge.outageEvents(), cHomeAutomationBridge::outageCapacity);
    QCOMPARE(rig.bridge.droppedOutageEvents(), cHomeAutomationBridge::outageCapacity);
}

void tst_HomeAutomation::ringAndAcceptOverTheBroker()
{
    Rig rig;
    QVERIFY(rig.broker.start());
    Watcher watcher(rig.broker.port());
    QVERIFY(watcher.ready());
    rig.goOnline();
    QVERIFY(rig.connectTo(rig.broker.port()));
    // The state before the ring is waited for first, so the "Ringing" further down is known to
    // come from the ring.
    QVERIFY(watcher.waitFor([](const Message &m) {
        return m.topic == topic("state") &&
               json(m.payload).value(QLatin1String("status")) == QLatin1String("SIP registered");
    }));

    rig.ring();
    Message event;
    QVERIFY(watcher.waitForTopic(topic("event"), 5000, &event));
    // A retained event would be given to every new subscriber, and a door would seem to ring
    // whenever Home Assistant starts.
    QVERIFY(!event.retained);
    const QJsonObject ring = json(event.payload);
    QCOMPARE(ring.value(QLatin1String("event_type")).toString(), QStringLiteral("ring"));
    QCOMPARE(ring.value(QLatin1String("detail")).toString(), QStringLiteral("101"));
    const QDateTime time = QDateTime::fromString(ring.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
    QVERIFY(time.isValid());
    // Read back as UTC, so the text carries its zone and does not depend on the local time of the
    // receiver.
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
    // The default is the opposite of what is wanted, here and in the next two checks, so a field
    // left out of the state fails.
    QCOMPARE(fields.value(QLatin1String("relay1")).toBool(true), false);
    QCOMPARE(fields.value(QLatin1String("blocked")).toBool(true), false);
    QCOMPARE(fields.value(QLatin1String("missed")).toInt(-1), 0);

    // The frames sent so far, while the device came online and rang, are not of interest: the list
    // must hold the answer to this command alone.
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
    // The second ring has its own number in the count: with the accepted ring, which ended without
    // code 05, it makes the two that the state shows as missed.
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

    // Rung again and connected, then hung up from the automation: the history says who ended it.
    rig.ring();
    // Hanging up needs a call, so the ring is connected first. Without this the answer would be
    // "no call".
    rig.frame("05", QStringLiteral("101"));
    QCOMPARE(rig.command(watcher, "hangup").value(QLatin1String("ok")).toBool(false), true);
    QVERIFY(std::any_of(rig.events.cbegin(), rig.events.cend(), [](const cEvent &e) {
        return e.kind == cEventKind::Command && e.detail == QLatin1String("hang-up via home automation");
    }));
    // The watchdog: the device goes offline for the automation too.
    QMetaObject::invokeMethod(rig.device, "timedOut");
    QVERIFY(
        watcher.waitFor([](const Message &m) { return m.topic == topic("availability") && m.payload == "offline"; }));

    // Covers what has come in since the last command, as command() clears the watcher. The
    // passcode is in the device list, so the client knows it and could let it slip into a state or
    // a result.
    for (const Message &m : watcher.messages())
        QVERIFY2(!m.payload.contains(passcode.toUtf8()), qPrintable(m.topic));
}

void tst_HomeAutomation::refusedCommands_data()
{
    // A few of the refusals from commandRules(), this time through the broker and back, to see
    // that the reason reaches the result topic.
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("allowDoor");
    QTest::addColumn<QString>("reason");
    // In a call and online, so the missing permission is the one thing in the way.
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
        // The last branch stands for "blocked". A new state in the table needs a branch of its own
        // above, or it would end up here.
        rig.device->setBlocked(true);
    }
    QVERIFY(rig.connectTo(rig.broker.port(), allowDoor));
    rig.sent.clear();
    // Counted after connecting, so that events from setting up the state do not disturb the
    // comparison.
    const int eventsBefore = int(rig.events.size());

    const QJsonObject result = rig.command(watcher, "open");
    QCOMPARE(result.value(QLatin1String("ok")).toBool(true), false);
    QCOMPARE(result.value(QLatin1String("reason")).toString(), reason);
    // The checks below are for things that must not happen, so a late frame or event gets some
    // time to show itself.
    QTest::qWait(200);
    // Compares the raw frames and not commandsOf(), which would pass over frames of other kinds.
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
    // Door opening is allowed, so that the retained flag is what stands between the message and
    // the door.
    QVERIFY(rig.connectTo(rig.broker.port(), true));
    rig.sent.clear();

    // Published retained while the bridge listens, and found retained at the next connection.
    QJsonObject result = rig.command(watcher, "open", true);
    QCOMPARE(result.value(QLatin1String("reason")).toString(), QStringLiteral("retained command ignored"));
    watcher.clear();
    // Ends the connection, so that the next one subscribes anew. The broker then hands over the
    // stored "open" again, the way it would after each restart of the client.
    rig.bridge.stop();
    QVERIFY(rig.connectTo(rig.broker.port(), true));
    Message answer;
    QVERIFY(watcher.waitForTopic(topic("result"), 5000, &answer));
    // The stored command is answered as refused. It is not passed over in silence, so somebody who
    // published it retained by mistake can see why nothing happens.
    QCOMPARE(json(answer.payload).value(QLatin1String("ok")).toBool(true), false);
    QTest::qWait(200);
    QCOMPARE(commandsOf(rig.sent), QStringList());

    // A live one still opens, and says so in the history.
    result = rig.command(watcher, "open");
    QCOMPARE(result.value(QLatin1String("ok")).toBool(false), true);
    // The old retained "open" is still at the broker, but only the live one may have reached the
    // device: one command in the whole test.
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
    const QString config = configTopic("event", "doorbell");
    QVERIFY(watcher.waitForTopic(config));
    QTest::qWait(300);
    watcher.clear();

    // Home Assistant going away is no reason to publish. The wait that follows gives a wrong round
    // of discovery time to arrive.
    QVERIFY(publish(rig.broker.port(), QStringLiteral("homeassistant/status"), "offline"));
    QTest::qWait(300);
    QVERIFY(!watcher.waitForTopic(config, 100));
    // Nothing but this word changes between the two halves, so the new round can be put down to
    // "online".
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
    // The text has to say that it tries again, so that the user does not take the loss for final.
    QVERIFY(rig.bridge.statusText().contains(QLatin1String("retrying in")));
    QVERIFY(rig.broker.start());
    Watcher watcher(rig.broker.port());
    QVERIFY(watcher.ready());
    // The broker kept nothing (no persistence): status and state come anew.
    QTRY_VERIFY_WITH_TIMEOUT(rig.bridge.isConnected(), 10000);
    QVERIFY(watcher.waitFor(
        [](const Message &m) { return m.topic == QLatin1String("doorlinx/status") && m.payload == "online"; }));
    // The new broker knows nothing, so this state must have been published again after the
    // reconnection, although nothing about the door has changed.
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
#ifdef Q_OS_WIN
    if (tls)
        QSKIP("under Wine the bridge's TLS handshake with the Linux broker fails (\"TLS error\"), not yet looked into");
#endif
    // Not started yet: the login or the certificates have to be in the broker's configuration
    // first, and the start comes after both branches.
    Rig rig;
    cHomeAutomationSettings s = rig.settings(rig.broker.port());
    if (tls) {
        Broker::Tls files;
        QVERIFY(makeCertificates(rig.dir.path(), &files));
        rig.broker.useTls(files);
        s.tls = true;
        // The test's own CA is not known to the system, so the connection can only succeed if the
        // client checks against this file.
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

void tst_HomeAutomation::connectionFailuresToldApart_data()
{
    // The broker and client columns are words the test turns into a set-up. The cause is a part of
    // the status text, so the words around it may change.
    QTest::addColumn<QString>("broker"); // tls, plain or none
    QTest::addColumn<QString>("client"); // what the client is given
    QTest::addColumn<QString>("cause");
    QTest::addRow("nothing on the port") << "none"
                                         << "plain"
                                         << "connection refused";
    QTest::addRow("plain port") << "plain"
                                << "tls"
                                << "the port does not speak TLS";
    // The broker is sound, and the client trusts a different CA that is made for this row.
    QTest::addRow("unknown CA") << "tls"
                                << "other CA"
                                << "not signed by the CA file (unknown CA)";
    QTest::addRow("certificate of another host") << "tls wrong host"
                                                 << "tls"
                                                 << "not for this host name";
    QTest::addRow("key of another certificate") << "tls"
                                                << "mismatched key"
                                                << "key file does not belong";
}

void tst_HomeAutomation::connectionFailuresToldApart()
{
    QFETCH(QString, broker);
    QFETCH(QString, client);
    QFETCH(QString, cause);
#ifdef Q_OS_WIN
    if (broker == QLatin1String("none"))
        QSKIP("under Wine a refused connection reads \"connection lost\"");
    // A port without TLS, and every TLS failure, read "TLS error" there: the handshake with the
    // Linux broker fails even with the right CA (loginAndTls), not yet looked into.
    QSKIP("under Wine every TLS failure reads \"TLS error\"");
#endif
    Rig rig;
    Broker::Tls files;
    // Made for every row, also for those without TLS at the broker, since a client that speaks TLS
    // needs an existing CA file to get past validate().
    QVERIFY(makeCertificates(rig.dir.path(), &files));
    const QString dir = rig.dir.path();
    const QString openssl = QStringLiteral("openssl");
    if (broker == QLatin1String("tls wrong host")) {
        // Signed by the right CA, but for a name the client never asked for.
        QVERIFY(run(openssl, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/wrong.key", "-out",
                              dir + "/wrong.csr", "-subj", "/CN=elsewhere.invalid"}));
        QVERIFY(run(openssl, {"x509", "-req", "-in", dir + "/wrong.csr", "-CA", files.caFile, "-CAkey", dir + "/ca.key",
                              "-CAcreateserial", "-out", dir + "/wrong.crt", "-days", "2"}));
        rig.broker.useTls({files.caFile, dir + "/wrong.crt", dir + "/wrong.key"});
    } else if (broker == QLatin1String("tls")) {
        rig.broker.useTls(files);
    }
    // For "none" the broker is not started, so its port is one on which nothing listens.
    if (broker != QLatin1String("none"))
        QVERIFY(rig.broker.start());

    cHomeAutomationSettings s = rig.settings(rig.broker.port());
    // Starts from a set-up that would work; the branches below then spoil one thing each.
    if (client != QLatin1String("plain")) {
        s.tls = true;
        s.caFile = files.caFile;
    }
    if (client == QLatin1String("other CA")) {
        s.caFile = dir + "/other-ca.crt";
        QVERIFY(run(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/other-ca.key", "-out",
                              s.caFile, "-days", "2", "-subj", "/CN=Another CA"}));
    } else if (client == QLatin1String("mismatched key")) {
        // A proper certificate with the key of the CA in place of its own. Both files exist, so
        // the settings are valid and the mismatch shows up when the connection is set up.
        s.certFile = files.certFile;
        s.keyFile = dir + "/ca.key";
    }
    // The failure has to come from the connection. If the settings were refused, the bridge would
    // stay off and the wait below would run out.
    QVERIFY2(s.validate().isEmpty(), qPrintable(s.validate()));
    rig.bridge.apply(s);
    QTRY_VERIFY_WITH_TIMEOUT(rig.bridge.statusText().contains(QLatin1String("retrying in")), 10000);
    QVERIFY2(rig.bridge.statusText().contains(cause), qPrintable(rig.bridge.statusText()));
    // The library's general phrase for any TLS failure would tell the user nothing, so it must not
    // replace or follow the cause.
    QVERIFY(!rig.bridge.statusText().contains(QLatin1String("A TLS error occurred")));
}

void tst_HomeAutomation::failureTexts_data()
{
    // A return code of the library, the system error that goes with it, the log lines and the
    // sentence for the user. Each row calls the function directly, so failures that are hard to
    // bring about, such as a cut link, can be checked too.
    QTest::addColumn<int>("rc");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("text");
    QTest::addRow("refused") << int(MOSQ_ERR_ERRNO) << ECONNREFUSED << ""
                             << "connection refused: nothing listens on the port";
    QTest::addRow("timed out") << int(MOSQ_ERR_ERRNO) << ETIMEDOUT << ""
                               << "timed out";
    QTest::addRow("no route") << int(MOSQ_ERR_ERRNO) << EHOSTUNREACH << ""
                              << "no route to the host";
    // Shares its text with the row above: for the user an unreachable host and an unreachable
    // network come to the same.
    QTest::addRow("no network") << int(MOSQ_ERR_ERRNO) << ENETUNREACH << ""
                                << "no route to the host";
    QTest::addRow("reset") << int(MOSQ_ERR_ERRNO) << ECONNRESET << ""
                           << "connection reset by the broker";
    QTest::addRow("cut link") << int(MOSQ_ERR_KEEPALIVE) << 0 << ""
                              << "no answer within the keep-alive time: the link may be cut";
    QTest::addRow("lost") << int(MOSQ_ERR_CONN_LOST) << 0 << ""
                          << "connection lost";
    QTest::addRow("no such host") << int(MOSQ_ERR_EAI) << 0 << ""
                                  << "the host name was not found";
    QTest::addRow("unknown CA") << int(MOSQ_ERR_TLS) << 0
                                << "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
                                << "TLS: the broker's certificate is not signed by the CA file (unknown CA)";
    // This log holds both lines, and the second is the one that otherwise means an unknown CA. The
    // host name has to be looked for first, or every wrong name would be reported as a wrong CA.
    QTest::addRow("host name") << int(MOSQ_ERR_TLS) << 0
                               << "Error: host name verification failed.\nOpenSSL Error[0]: error:0A000086:SSL "
                                  "routines::certificate verify failed"
                               << "TLS: the broker's certificate is not for this host name";
    QTest::addRow("plain port") << int(MOSQ_ERR_TLS) << 0
                                << "OpenSSL Error[0]: error:0A00010B:SSL routines::wrong version number"
                                << "TLS: the port does not speak TLS (a plain MQTT port?)";
    QTest::addRow("key") << int(MOSQ_ERR_TLS) << 0
                         << "OpenSSL Error[0]: error:05800074:x509 certificate routines::key values mismatch"
                         << "TLS: the key file does not belong to the client certificate";
    // Without a log line that tells more, the general text is what remains.
    QTest::addRow("other TLS") << int(MOSQ_ERR_TLS_HANDSHAKE) << 0 << ""
                               << "TLS error";
}

void tst_HomeAutomation::failureTexts()
{
    QFETCH(int, rc);
    QFETCH(int, error);
    QFETCH(QString, log);
    QFETCH(QString, text);
    // An empty log has to become an empty list by hand, because splitting an empty string gives a
    // list with one empty entry.
    QCOMPARE(cMqttClient::failureText(rc, error, log.isEmpty() ? QStringList() : log.split(QLatin1Char('\n'))), text);
}

void tst_HomeAutomation::wrongPasswordIsRetriedWithBackoff()
{
    Rig rig;
    rig.broker.requireLogin(QStringLiteral("doorlinx"), QStringLiteral("s3cret"));
    QVERIFY(rig.broker.start());
    cHomeAutomationSettings s = rig.settings(rig.broker.port());
    s.username = QStringLiteral("doorlinx");
    s.password = QStringLiteral("wrong-password");
    // Connected before apply(), so that the first status text is recorded as well.
    QSignalSpy statuses(&rig.bridge, &cHomeAutomationBridge::statusChanged);
    rig.bridge.apply(s);
    // Refused, said so, and tried again a second, then two seconds later.
    QTRY_VERIFY_WITH_TIMEOUT(rig.bridge.statusText().contains(QLatin1String("retrying in 2 s")), 8000);
    QStringList texts;
    for (const QList<QVariant> &args : statuses)
        texts << args.at(0).toString();
    const QString first =
        QStringLiteral("Home automation: 127.0.0.1:%1 the broker refused the connection (").arg(rig.broker.port());
    // The size is tested first, as at(1) needs at least two entries. The first text is from the
    // start of the attempt, the second reports the refusal with a wait of 1 s, and the wait of 2 s
    // that ended the loop above comes later.
    QVERIFY2(texts.size() >= 3 && texts.at(1).startsWith(first) &&
                 texts.at(1).endsWith(QLatin1String("retrying in 1 s")),
             qPrintable(texts.join(QLatin1Char('\n'))));
    QVERIFY(!rig.bridge.isConnected());
    // These texts are shown to the user and printed, so the password must not be in one of them,
    // not even in a refusal.
    for (const QString &text : texts)
        QVERIFY(!text.contains(QLatin1String("wrong-password")));
}

void tst_HomeAutomation::hostileBroker_data()
{
    // The length is given with each answer because all of them contain a zero byte, at which a
    // QByteArray made from a plain literal would end.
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
    // Port 0 lets the system pick a free one, which serverPort() then tells.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        // One signal may stand for several waiting connections, so all of them are taken.
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++connections;
            // The socket and the answer are copied into the lambda, which runs long after this
            // function has returned. The socket is also the context, so the connection ends with
            // it.
            connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
                socket->readAll();
                // disconnectFromHost() closes after the written bytes are out, so the client gets
                // the whole answer and then the end of the connection.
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
    // A ring is handled as usual while the bridge is in trouble: the state follows at once,
    // without waiting for the broker.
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
        // Qt now takes at most one byte from the system at a time, and after the first answer
        // nobody reads it. The system's buffers fill up, and the client's socket stops taking
        // data.
        peer->setReadBufferSize(1);
        connect(peer, &QTcpSocket::readyRead, peer, [&] {
            // Marks on the socket that it has been answered. Without this a second readyRead would
            // send the answer again.
            if (peer->property("answered").toBool())
                return;
            peer->setProperty("answered", true);
            peer->write(QByteArray("\x20\x03\x00\x00\x00", 5));
        });
    });
    rig.goOnline();
    // Set before apply(), and small, so that the limit is reached soon after the socket is full.
    rig.bridge.setQueueCapacity(50);
    rig.bridge.apply(rig.settings(server.serverPort()));
    QTRY_VERIFY_WITH_TIMEOUT(rig.bridge.isConnected(), 5000);

    // Far more than the socket buffers hold: each ring and its end is an event.
    const QString big(200, QLatin1Char('x'));
    // Ends with the first event lost, so the 20000 turns are just an upper bound for systems with
    // large buffers. States go before events when the queue is full, so a lost event shows that
    // there was no state left to drop.
    for (int i = 0; i < 20000 && rig.bridge.droppedEvents() == 0; ++i) {
        rig.frame("01", big.left(24));
        rig.frame("02", big.left(24));
        // The events are let through now and then, so that the client gets to write. Doing it on
        // every turn would make the loop much slower.
        if (i % 500 == 0)
            QCoreApplication::processEvents();
    }
    QVERIFY(rig.bridge.droppedEvents() > 0);
    // Control messages are not counted against the capacity of 50, so a few more are allowed here.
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
    // Checked right after apply(), without waiting: the settings are judged before a connection is
    // tried. The text names the file, so the user can see which path is wrong.
    QCOMPARE(rig.bridge.statusText(),
             QStringLiteral("Home automation: off, The CA file %1 does not exist.").arg(s.caFile));
    // Longer than the first retry of one second, so a bridge that tried in spite of its settings
    // would show itself, with a working broker on the port.
    QTest::qWait(1500);
    QVERIFY(!rig.bridge.isConnected());

    s.enabled = false;
    s.tls = false;
    rig.bridge.apply(s);
    // Off by choice is no problem to report, so the text is empty, and the message from before is
    // gone.
    QCOMPARE(rig.bridge.statusText(), QString());
}

void tst_HomeAutomation::killedClientLeavesItsWill()
{
    // No Rig here: the client is a process of its own, because a bridge inside the test could not
    // be killed without the test.
    TestSupport::WorkDir dir;
    Broker broker(dir.path());
    QVERIFY(broker.start());
    Watcher watcher(broker.port());
    QVERIFY(watcher.ready());
    QTemporaryDir runtime;
    // The port of the client is a free one, so it does not clash with a client that runs on the
    // same machine. The client id holds the process id of the test for the same reason.
    dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(TestSupport::freePort()) +
                 "\n[HomeAutomation]\nenabled=true\nhost=127.0.0.1\nport=" + QByteArray::number(broker.port()) +
                 "\nclientId=doorlinx-will-" + QByteArray::number(QCoreApplication::applicationPid()) + "\n" +
                 TestSupport::deviceListIni({{QStringLiteral("Gate"), deviceIp, QStringLiteral("5000"), passcode}}));
    auto client = TestSupport::startClient(dir.path(), runtime.path());
    QVERIFY(client->waitForStarted(5000));
    // Waited for first, as the broker learns the will when the client connects. The long limit
    // covers the start of the whole program.
    QVERIFY(watcher.waitFor(
        [](const Message &m) { return m.topic == QLatin1String("doorlinx/status") && m.payload == "online"; }, 15000));
    // Discovery of the listed device, offline until it is heard.
    QVERIFY(
        watcher.waitFor([](const Message &m) { return m.topic == topic("availability") && m.payload == "offline"; }));

    client->kill(); // SIGKILL: no farewell of its own
    QVERIFY(client->waitForFinished(5000));
    Message will;
    // The client was killed and could not send this, so it is the broker that publishes it, as
    // MQTT has it for a connection that ends without a goodbye.
    QVERIFY(watcher.waitFor(
        [](const Message &m) { return m.topic == QLatin1String("doorlinx/status") && m.payload == "offline"; }, 10000,
        &will));
    // Retained, so that a Home Assistant that starts later also learns that the client is gone.
    QVERIFY(will.retained);
}

void tst_HomeAutomation::documentedAclHolds()
{
    // The acl_file block of each page, as a reader would copy it (indentation aside).
    const auto aclOf = [](const QString &path, const char *heading) {
        // Any failure gives an empty list: no file, no heading, no block. The two checks after the
        // lambda turn that into a failed test, since the first list must contain a known line and
        // the second must equal the first.
        QFile doc(path);
        if (!doc.open(QIODevice::ReadOnly | QIODevice::Text))
            return QStringList();
        const QString text = QString::fromUtf8(doc.readAll());
        const qsizetype section = text.indexOf(QLatin1String(heading));
        // Looks from the heading on, so an earlier block on the page is not taken. Each of the
        // three positions is -1 if the one before it was not found.
        const qsizetype open = section < 0 ? -1 : text.indexOf(QLatin1String("```conf\n"), section);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1String("```"), open + 7);
        if (close < 0)
            return QStringList();
        QStringList lines;
        // The opening mark with its line break is eight characters long, so the text starts at
        // open + 8. The search for the end began at open + 7, behind the opening back-ticks, which
        // would otherwise be found again.
        for (const QString &line : text.mid(open + 8, close - open - 8).split(QLatin1Char('\n')))
            lines << line.trimmed();
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    };
    const QStringList lines =
        aclOf(QStringLiteral(DOORLINX_DOCS_DIR "/SECURITY.md"), "### The home-automation bridge (MQTT)");
    QVERIFY(lines.contains(QLatin1String("user automation")));
    // The rules stand on two pages, and this keeps them the same. Whoever changes one page has to
    // change the other.
    QCOMPARE(aclOf(QStringLiteral(DOORLINX_DOCS_DIR "/HOME-AUTOMATION.md"), "## Setting up Home Assistant"), lines);

    Rig rig;
    const QString acl = rig.dir.path() + QStringLiteral("/acl");
    QFile aclFile(acl);
    QVERIFY(aclFile.open(QIODevice::WriteOnly));
    // The broker runs with the very text of the page, so a mistake in the documentation shows up
    // as a failure below.
    aclFile.write(lines.join(QLatin1Char('\n')).toUtf8());
    aclFile.close();
    rig.broker.addUser(QStringLiteral("doorlinx"), QStringLiteral("client-pw"));
    rig.broker.addUser(QStringLiteral("automation"), QStringLiteral("ha-pw"));
    rig.broker.useAclFile(acl);
    QVERIFY(rig.broker.start());
    const QStringList automation = login(QStringLiteral("automation"), QStringLiteral("ha-pw"));
    // What the automation can read, which is everything of ours; its probe is a status it may write.
    Watcher watcher(rig.broker.port(), automation, QStringLiteral("homeassistant/status"));
    QVERIFY(watcher.ready());

    cHomeAutomationSettings s = rig.settings(rig.broker.port());
    s.username = QStringLiteral("doorlinx");
    s.password = QStringLiteral("client-pw");
    rig.goOnline();
    rig.bridge.apply(s);
    QTRY_VERIFY_WITH_TIMEOUT(rig.bridge.isConnected(), 5000);
    const QString config = configTopic("event", "doorbell");
    // The client may publish its state and discovery: the automation reads them.
    QVERIFY(watcher.waitFor([](const Message &m) { return m.topic == topic("state") && !m.payload.isEmpty(); }));
    QVERIFY(watcher.waitForTopic(config));
    QTest::qWait(300);

    // The automation can make it republish...
    watcher.clear();
    QVERIFY(publish(rig.broker.port(), QStringLiteral("homeassistant/status"), "online", false, automation));
    QVERIFY(watcher.waitForTopic(config, 5000));

    // ...but cannot speak for the client or its devices: none of this reaches anyone.
    const QList<QPair<QString, QByteArray>> forbidden{{topic("availability"), "offline"},
                                                      {topic("state"), R"({"status":"Connected"})"},
                                                      {topic("event"), R"({"event_type":"ring"})"},
                                                      {QStringLiteral("doorlinx/status"), "offline"},
                                                      {configTopic("button", "open_door"), R"({"name":"x"})"}};
    // The results are not looked at: what counts is whether a message gets through to a reader,
    // not what the sender is told.
    for (const auto &[name, payload] : forbidden)
        publish(rig.broker.port(), name, payload, true, automation);
    // It can command: the answer comes after whatever the broker did with the messages before.
    rig.ring();
    QVERIFY(watcher.waitFor([](const Message &m) { return m.topic == topic("event"); }));
    watcher.clear();
    const QStringList framesBefore = rig.sent;
    QVERIFY(publish(rig.broker.port(), topic("command"), "accept", false, automation));
    Message result;
    QVERIFY(watcher.waitForTopic(topic("result"), 5000, &result));
    QCOMPARE(json(result.payload).value(QLatin1String("ok")).toBool(false), true);
    // Shows that the command went on to the device, beyond the answer on the result topic.
    QVERIFY(rig.sent.size() > framesBefore.size());
    for (const Message &m : watcher.messages()) {
        for (const auto &[name, payload] : forbidden)
            QVERIFY2(!(m.topic == name && m.payload == payload), qPrintable(name));
    }
    QVERIFY(rig.bridge.isConnected());

    // The client's own login cannot command its doors.
    rig.sent.clear();
    watcher.clear();
    // The right topic and a valid command, but under the client's login. The rules give that login
    // the right to read commands, not to write them.
    publish(rig.broker.port(), topic("command"), "refuse", false,
            login(QStringLiteral("doorlinx"), QStringLiteral("client-pw")));
    QVERIFY(!watcher.waitForTopic(topic("result"), 500));
    // Together with the missing answer this shows that the command did not arrive at all, rather
    // than being refused.
    QCOMPARE(rig.sent, QStringList());
}

void tst_HomeAutomation::headlessOverSimulator()
{
    TestSupport::WorkDir dir;
    Broker broker(dir.path());
    QVERIFY(broker.start());
    Watcher watcher(broker.port());
    QVERIFY(watcher.ready());
    QTemporaryDir runtime;
    // Serves as XDG_RUNTIME_DIR below, which has to be open to its owner alone.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#ifdef Q_OS_WIN
    // Under Wine the simulator sends from 127.0.0.1 whatever it binds.
    const QString ip = TestSupport::deviceAddress().toString();
#else
    const QString ip = QStringLiteral("127.0.0.43");
#endif
    QString id = ip;
    id.replace(QLatin1Char('.'), QLatin1Char('_'));
    const quint16 port = TestSupport::freePort(QHostAddress(ip));
    // One file for both programs: the client reads the device list from it, and the simulator gets
    // the same name with --ini, so both agree on address, port and passcode.
    dir.writeIni("[Client]\nip=127.0.0.1\nport=" + QByteArray::number(TestSupport::freePort()) +
                 "\n[HomeAutomation]\nenabled=true\nhost=127.0.0.1\nport=" + QByteArray::number(broker.port()) +
                 "\nclientId=doorlinx-headless-" + QByteArray::number(QCoreApplication::applicationPid()) + "\n" +
                 TestSupport::deviceListIni({{QStringLiteral("Front Door"), ip, QString::number(port), passcode}}));

    // Starts a program in the test's directory without a display, which shows that --headless does
    // without one. The caller owns the process, so an early return of the test ends it too.
    const auto start = [&](const QString &program, const QStringList &arguments) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("TMPDIR"), runtime.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // A fixed language, as the test compares printed words.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(dir.path());
        TestSupport::onOwnConsole(*process);
        process->start(program, arguments);
        return process;
    };
    const QString simulatorProgram = TestSupport::builtProgram(QStringLiteral("sim/doorlinx-sim"));
    if (!QFileInfo::exists(simulatorProgram))
        QSKIP("built without the simulator");
    const auto client = start(TestSupport::clientBinary(), {QStringLiteral("--headless")});
    QVERIFY(client->waitForStarted(5000));
    const QString deviceTopic = QStringLiteral("doorlinx/") + id + QLatin1Char('/');
    // The client is up and has published the door before the simulator starts, so the ring cannot
    // come too early to be seen.
    QVERIFY(watcher.waitFor([&](const Message &m) { return m.topic == deviceTopic + QLatin1String("availability"); },
                            15000));

    QFile script(QStringLiteral("sequence.txt"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The pause after the ring is the time in which the "accept" has to arrive; the hang-up then
    // ends a connected call. With "quit" the simulator ends by itself, which is waited for below.
    script.write("wait 1\nring 1 Anna\nwait 4\nhangup 1\nwait 1\nquit\n");
    script.close();
    const auto simulator =
        start(simulatorProgram, {"--ini", "Doorlinx.ini", "--no-console", "--script", "sequence.txt"});
    QVERIFY(simulator->waitForStarted(5000));
    QVERIFY(watcher.waitFor(
        [&](const Message &m) {
            return m.topic == deviceTopic + QLatin1String("event") &&
                   json(m.payload).value(QLatin1String("event_type")) == QLatin1String("ring");
        },
        10000));
    // Sent once the ring has been seen, as it would be refused with "device not ringing" before.
    QVERIFY(publish(broker.port(), deviceTopic + QLatin1String("command"), "accept"));
    Message result;
    QVERIFY(watcher.waitForTopic(deviceTopic + QLatin1String("result"), 5000, &result));
    QCOMPARE(json(result.payload).value(QLatin1String("ok")).toBool(false), true);
    // The simulated door takes the call; the automation sees it connected, then ended.
    for (const char *kind : {"answered", "connected", "ended"}) {
        // One wait per kind, so a failure names the step that did not come.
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
    TestSupport::endRun(*client);
    // An orderly end with exit code 0, unlike the killed client above: here the "offline" has to
    // come from the client and not from its will.
    QVERIFY(client->waitForFinished(5000));
    QCOMPARE(client->exitCode(), 0);
    QVERIFY(watcher.waitFor(
        [](const Message &m) { return m.topic == QLatin1String("doorlinx/status") && m.payload == "offline"; }));
    const QString errors = QString::fromUtf8(client->readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("Home automation: connected to 127.0.0.1:%1").arg(broker.port())),
             qPrintable(errors));
    const QString events = QString::fromUtf8(client->readAllStandardOutput());
    // A line on standard output has tabs between kind, device name, address and detail. The detail
    // holds the caller's name from the script and the origin of the command.
    QVERIFY2(events.contains(QStringLiteral("answered\tFront Door\t%1\tAnna via home automation").arg(ip)),
             qPrintable(events));
    // The whole run is covered, as this watcher has not been cleared since the start.
    for (const Message &m : watcher.messages())
        QVERIFY2(!m.payload.contains(passcode.toUtf8()), qPrintable(m.topic));
}

// The guiless form sets up a QCoreApplication, so the tests run without a display. The moc file is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_HomeAutomation)
#include "tst_homeautomation.moc"
