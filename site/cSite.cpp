#include "site/cSite.h"

#include "DoorlinxConfig.h"
#include "alerts/cAlertHub.h"
#include "automation/cHomeAutomationBridge.h"
#include "automation/cMqttClient.h"
#include "base/DeviceRules.h"
#include "base/Ini.h"
#include "base/SettingsKeys.h"
#include "events/cEventStream.h"
#include "history/cHistoryStore.h"
#include "history/cRetention.h"
#include "monitor/cLogger.h"
#include "net/cUdpHandler.h"
#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"
#include "site/cDeskGateway.h"
#include "site/cDeskLink.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>

#include <utility>

namespace {

// The texts are the main window's, so one translation serves the window and a headless run.
QString translated(const char *text)
{
    return QCoreApplication::translate("Doorlinx", text);
}

// Parsed and written back, so "192.168.001.5" style texts settle to one spelling.
QString normalisedAddress(const QString &text)
{
    const QHostAddress address(text);
    return address.isNull() ? QString() : address.toString();
}

QList<QHostAddress> localIPv4Addresses()
{
    QList<QHostAddress> found;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            found << address;
    }
    return found;
}

// [Site] source=broker: the window is a desk, a view of a gateway on the broker.
bool isDeskSource(QSettings &settings)
{
    return Ini::value(settings, Settings::siteSource)
               .toString()
               .trimmed()
               .compare(QLatin1String("broker"), Qt::CaseInsensitive) == 0;
}

} // namespace

cSite::cSite(QObject *parent)
    : QObject(parent), m_settings(Ini::open()), m_passcodeKey(QString::fromLatin1(DoorlinxConfig::passcodeKey)),
      // A desk keeps no log files of its own: the gateway's are the site's.
      m_logger(isDeskSource(*m_settings) ? nullptr : std::make_unique<cLogger>()),
      m_events(std::make_unique<cEventStream>()), m_alerts(std::make_unique<cAlertHub>()),
      m_broker(std::make_unique<cMqttClient>()), m_automation(std::make_unique<cHomeAutomationBridge>(m_broker.get())),
      m_gateway(std::make_unique<cDeskGateway>(this, m_broker.get()))
{
    connect(m_events.get(), &cEventStream::eventOccurred, this, &cSite::eventOccurred);
    // Straight from the stream, so an alert never waits for a view.
    connect(m_events.get(), &cEventStream::eventOccurred, m_alerts.get(), &cAlertHub::eventOccurred);
    connect(m_events.get(), &cEventStream::eventOccurred, this,
            [this](const cEvent &, SIP_Device *device) { noteChanged(device); });
    m_automation->setAlertHub(m_alerts.get());
    m_automation->setPerformer([this](const QString &ip, cCallButton button) {
        return perform(ip, button, QLatin1String(cHomeAutomationBridge::commandOrigin)).refusal;
    });
    connect(m_events.get(), &cEventStream::eventOccurred, m_automation.get(), &cHomeAutomationBridge::eventOccurred);
    connect(this, &cSite::deviceListChanged, m_automation.get(), &cHomeAutomationBridge::setDevices);
    connect(this, &cSite::deviceStateChanged, m_automation.get(), &cHomeAutomationBridge::deviceStateChanged);
}

cSite::~cSite()
{
    // Says goodbye on the broker while the devices still exist.
    const DeskProtocol::Topics topics{cHomeAutomationSettings::load(*m_settings).baseTopic};
    const bool wasDesk = m_desk != nullptr;
    const bool owner = !wasDesk && m_broker->state() == cMqttClient::State::Connected &&
                       m_gateway->state() != cDeskGateway::State::Refused;
    m_desk.reset();
    m_gateway.reset();
    m_automation.reset();
    if (owner)
        m_broker->stop(topics.status(), QByteArrayLiteral("offline"));
    m_broker.reset();
    if (m_started && wasDesk) {
        if (!writeSettings())
            qWarning("Doorlinx: %s could not be saved; changes of this run are lost", Ini::fileName);
    } else if (m_started) {
        // A view has stored what it edited; a headless run stores here what it changed.
        QList<DeviceRecord> records;
        for (const SIP_Device *device : std::as_const(m_devices))
            records.append(device->record());
        if (records != m_lastStored)
            DeviceListStore::store(*m_settings, records, m_listSpellings, m_passcodeKey);
        // No view is left to tell: the terminal or the session log gets it.
        if (!writeSettings())
            qWarning("Doorlinx: %s could not be saved; changes of this run are lost", Ini::fileName);
    }
    m_logger.reset();
    m_endpoint.reset();
    m_events->setDevices({});
    qDeleteAll(m_devices);
    m_devices.clear();
    // Events of a run that ended before the history was opened still go into the file.
    if (m_history && m_history->queued() > 0)
        openHistory();
    m_retention.reset();
    m_history.reset();
}

void cSite::start(History history)
{
    if (m_started)
        return;
    m_started = true;
    const Ini::ReadPass readPass(*m_settings);
    checkConfigFile();
    if (!m_logger) {
        // A desk: the devices are the gateway's; no socket, no log files, no history file here.
        m_desk = std::make_unique<cDeskLink>(this, m_broker.get());
        m_history = std::make_unique<cHistoryStore>();
        applyBroker();
        return;
    }
    setupNetwork();
    setupHistory();
    if (history == History::OpenNow)
        openHistory();
    loadDeviceList();
    // Connects later, from the event loop: by then the first announcement has named the devices.
    applyBroker();
}

QString cSite::deskName() const
{
    const QString name = Ini::value(*m_settings, Settings::siteDeskName).toString().trimmed();
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

void cSite::applyBroker()
{
    const auto isTrue = [this](const Settings::Key &key) {
        return Ini::value(*m_settings, key).toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) ==
               0;
    };
    // The default client id names this Doorlinx.ini: drawn once, when anything first goes on the broker.
    if (cHomeAutomationSettings::ensureInstallationId(*m_settings))
        save();
    // A desk connects with it too.
    if (m_desk && cHomeAutomationSettings::load(*m_settings).installationId.isEmpty()) {
        Ini::setValue(*m_settings, Settings::brokerInstallationId, cHomeAutomationSettings::newInstallationId());
        save();
    }
    const cHomeAutomationSettings connection = cHomeAutomationSettings::load(*m_settings);
    const DeskProtocol::Topics topics{connection.baseTopic};
    if (m_desk) {
        m_desk->apply(connection, deskName());
        return;
    }
    const bool serve = isTrue(Settings::desksServe);
    const bool wasOwner =
        m_broker->state() == cMqttClient::State::Connected && m_gateway->state() != cDeskGateway::State::Refused;
    m_gateway->stop();
    m_automation->stop();
    if (wasOwner)
        m_broker->stop(m_brokerStatusTopic, QByteArrayLiteral("offline"));
    else
        m_broker->stop();
    m_automation->setStateByGateway(serve);
    m_brokerStatusTopic = topics.status();
    const QString problem = connection.validate();
    if (!serve || !problem.isEmpty()) {
        // The bridge alone, or nothing: it starts the connection itself when switched on.
        m_automation->apply(connection);
        return;
    }
    m_gateway->apply(serve, topics.base, isTrue(Settings::desksAllowExpert), deskName());
    cMqttClient::Options options = connection.connectionOptions();
    options.willTopic = topics.status();
    options.willPayload = QByteArrayLiteral("offline");
    m_broker->start(options);
    m_automation->apply(connection);
}

void cSite::setNotice(Notice cause, const QString &text)
{
    if (m_notices[cause] == text)
        return;
    m_notices[cause] = text;
    emit noticeChanged(cause, text);
}

void cSite::checkConfigFile()
{
    const QString path = QString::fromLatin1(Ini::fileName);
    const Ini::FileKind kind = Ini::refused(path) ? Ini::FileKind::Special : Ini::kindOf(path);
    const bool readOnly = Ini::isReadOnly(path) || kind == Ini::FileKind::Foreign || kind == Ini::FileKind::Special;
    bool blocked = readOnly;
    QString notice;
    if (kind == Ini::FileKind::Special)
        notice = translated(QT_TRANSLATE_NOOP("Doorlinx", "Doorlinx.ini is not a regular file: not read or saved"));
    else if (kind == Ini::FileKind::Link)
        notice = translated(QT_TRANSLATE_NOOP("Doorlinx", "Doorlinx.ini is a symbolic link: changes are not saved"));
    else if (kind == Ini::FileKind::Foreign)
        notice =
            translated(QT_TRANSLATE_NOOP("Doorlinx", "Doorlinx.ini belongs to another user: changes are not saved"));
    else if (readOnly)
        notice = translated(QT_TRANSLATE_NOOP("Doorlinx", "Doorlinx.ini is read-only: changes are not saved"));
    const bool formatError = m_settings->status() == QSettings::FormatError;
    if (!readOnly && (formatError || Ini::isDamaged(*m_settings) || !DeviceListStore::isIntact(*m_settings))) {
        // Start-up writes the file back at once; what it could not read would be gone without a copy.
        if (Ini::keepBackup(path)) {
            notice =
                translated(QT_TRANSLATE_NOOP("Doorlinx", "Doorlinx.ini was damaged: a copy is in Doorlinx.ini.bak"));
        } else {
            blocked = true;
            notice = translated(
                QT_TRANSLATE_NOOP("Doorlinx", "Doorlinx.ini was damaged and cannot be copied: changes are not saved"));
        }
    }
    Ini::setWritesBlocked(path, blocked);
    setNotice(ConfigFile, notice);
    if (formatError && !blocked) {
        // Write what could be read at once, so the file is whole again and saves can be judged.
        m_settings->setValue(Settings::rewriteProbe.path(), true);
        m_settings->remove(Settings::rewriteProbe.path());
        save();
    }
}

bool cSite::writeSettings()
{
    // An error stays the status of a settings object for good (a format error from the load too): a
    // fresh one, which writes what is pending as it opens, tells whether this write gets through.
    if (m_settings->status() != QSettings::NoError)
        m_settings = Ini::open();
    return Ini::sync(*m_settings);
}

bool cSite::save()
{
    const bool saved = writeSettings();
    QString notice;
    // Refused at start, the file's own notice tells already.
    if (Ini::refused(QString::fromLatin1(Ini::fileName)))
        notice = !m_notices[ConfigFile].isEmpty()
                     ? QString()
                     : translated(QT_TRANSLATE_NOOP("Doorlinx", "Doorlinx.ini was replaced: changes are not saved"));
    else if (!saved)
        notice = translated(QT_TRANSLATE_NOOP("Doorlinx", "Doorlinx.ini not saved: changes may be lost"));
    setNotice(Save, notice);
    return saved;
}

void cSite::setupNetwork()
{
    const Settings::Key &ipKey = Settings::clientIp;
    const Settings::Key &portKey = Settings::clientPort;

    const QString storedIp = normalisedAddress(Ini::value(*m_settings, ipKey).toString());
    const std::optional<quint16> storedPort = DeviceRules::clientPort(Ini::value(*m_settings, portKey).toString());

    const QList<QHostAddress> addresses = localIPv4Addresses();
    const bool known = !storedIp.isEmpty() && (m_keepStoredAddress || addresses.contains(QHostAddress(storedIp)));
    if (!known)
        Ini::setValue(*m_settings, ipKey, preferredLocalAddress(addresses).toString());
    if (!storedPort)
        Ini::setValue(*m_settings, portKey, QString::fromLatin1(Settings::defaultPort));
    // Read back: a read-only file keeps what it holds, so use what was chosen.
    const QString ip = known ? storedIp : preferredLocalAddress(addresses).toString();
    save();

    m_clientIp = Ini::value(*m_settings, ipKey).toString();
    m_endpoint = std::make_unique<cUdpHandler>(ip, storedPort.value_or(DeviceRules::defaultClientPort));
    connect(m_endpoint.get(), &cUdpHandler::sendFailed, this,
            [this](const QString &deviceIp, quint16 devicePort, const QString &reason) {
                setNotice(Send, translated(QT_TRANSLATE_NOOP("Doorlinx", "Cannot send to %1 port %2: %3"))
                                    .arg(deviceIp)
                                    .arg(devicePort)
                                    .arg(reason));
            });
    connect(m_endpoint.get(), &cUdpHandler::sendResumed, this, [this] { setNotice(Send, QString()); });
    connect(m_endpoint.get(), &cUdpHandler::statusUpdate, this, &cSite::routeDatagram);
    showBindResult();
}

void cSite::showBindResult()
{
    if (m_endpoint->isBound()) {
        setNotice(Bind, QString());
        return;
    }
    const QString address = m_endpoint->localIp().isEmpty() ? translated(QT_TRANSLATE_NOOP("Doorlinx", "(no address)"))
                                                            : m_endpoint->localIp();
    setNotice(Bind,
              translated(QT_TRANSLATE_NOOP("Doorlinx",
                                           "Cannot use %1 port %2: the address is not available or the port is taken"))
                  .arg(address, QString::number(m_endpoint->localPort())));
}

void cSite::setClientAddress(const QString &ip, const QString &port)
{
    Ini::setValue(*m_settings, Settings::clientIp, ip);
    Ini::setValue(*m_settings, Settings::clientPort, port);
    save();
    m_clientIp = Ini::value(*m_settings, Settings::clientIp).toString();
    for (SIP_Device *device : std::as_const(m_devices))
        device->setLocalAddress(m_clientIp);
    m_endpoint->rebind(ip, quint16(port.toUInt()));
    showBindResult();
}

void cSite::setupHistory()
{
    m_history = std::make_unique<cHistoryStore>();
    const auto tell = [this](const QString &message) {
        m_lastProblem = message;
        emit problem(message);
    };
    connect(m_history.get(), &cHistoryStore::problem, this, tell);
    connect(m_logger.get(), &cLogger::problem, this, tell);
    m_history->expectOpen();
    connect(m_events.get(), &cEventStream::eventOccurred, m_history.get(),
            [store = m_history.get()](const cEvent &event) { store->append(event); });

    m_retention = std::make_unique<cRetention>(m_history.get());
    bool valid = false;
    int days = Ini::value(*m_settings, Settings::historyKeepDays).toInt(&valid);
    // A hand-edited value that is no number must not turn the clean-up off.
    if (!valid || days < 0)
        days = cRetention::defaultDays;
    // Nor may one that is no number remove log files: anything but a positive number keeps them.
    const int logDays = qMax(0, Ini::value(*m_settings, Settings::logKeepDays).toInt());
    m_historyDays = days;
    m_logDays = logDays;
}

void cSite::openHistory()
{
    // A desk reads the gateway's history; it keeps no file of its own.
    if (!m_history || m_historyOpened || m_desk)
        return;
    m_historyOpened = true;
    m_history->open();
    // After start-up, so a large clean-up never delays the first frame.
    QTimer::singleShot(0, m_retention.get(), [this, days = m_historyDays, logDays = m_logDays] {
        m_retention->setDays(days);
        m_retention->setLogDays(logDays);
    });
}

void cSite::setHistoryDays(int days)
{
    if (m_desk)
        return;
    openHistory();
    Ini::setValue(*m_settings, Settings::historyKeepDays, days);
    Ini::sync(*m_settings);
    m_retention->setDays(days);
}

void cSite::setLogDays(int days)
{
    if (m_desk)
        return;
    openHistory();
    Ini::setValue(*m_settings, Settings::logKeepDays, days);
    Ini::sync(*m_settings);
    m_retention->setLogDays(days);
}

void cSite::loadDeviceList()
{
    const DeviceListStore::Loaded stored = DeviceListStore::load(*m_settings, m_passcodeKey);
    m_listSpellings = stored.groupSpellings;
    if (stored.canonical)
        m_storedDevices = stored.devices;
    for (const DeviceRecord &record : stored.devices)
        m_devices.append(new SIP_Device(record));
}

void cSite::updateDeviceList()
{
    QList<DeviceRecord> records;
    records.reserve(m_devices.size());
    m_routes.clear();
    if (m_desk) {
        // The gateway keeps the list; a desk stores none of it, sends and logs nothing itself.
        for (SIP_Device *device : std::as_const(m_devices)) {
            disconnect(device, &SIP_Device::stateChanged, this, nullptr);
            connect(device, &SIP_Device::stateChanged, this, [this, device] { noteChanged(device); });
        }
        m_listed = QSet<const SIP_Device *>(m_devices.cbegin(), m_devices.cend());
        m_events->setDevices(m_devices);
        m_alerts->setDevices(m_devices);
        emit deviceListChanged(m_devices);
        return;
    }
    for (SIP_Device *device : std::as_const(m_devices)) {
        records.append(device->record());
        device->setLocalAddress(m_clientIp);
        // Received datagrams reach a device through the route of its address (routeDatagram),
        // so a datagram costs the same whatever the number of devices.
        m_routes[device->replyIp()].append(device);
        disconnect(device, &SIP_Device::sendDatagram, m_endpoint.get(), &cUdpHandler::sendDatagram);
        disconnect(device, &SIP_Device::logMessage, m_logger.get(), &cLogger::logMessage);
        disconnect(device, &SIP_Device::stateChanged, this, nullptr);
        connect(device, &SIP_Device::sendDatagram, m_endpoint.get(), &cUdpHandler::sendDatagram);
        connect(device, &SIP_Device::logMessage, m_logger.get(), &cLogger::logMessage);
        connect(device, &SIP_Device::stateChanged, this, [this, device] { noteChanged(device); });
    }
    m_listed = QSet<const SIP_Device *>(m_devices.cbegin(), m_devices.cend());
    // At start-up, writing back what the file was just found to hold, key for key, would only cost a
    // rewrite of the file (1000 devices: 7000 keys and a sync) before the first frame. Every later
    // call writes, as the file may have changed meanwhile.
    if (!m_storedDevices || *m_storedDevices != records)
        DeviceListStore::store(*m_settings, records, m_listSpellings, m_passcodeKey);
    // The endpoint names each sender with the route's own text, which is the device's too: with
    // a thousand devices the texts are rarely in the cache, and equal data is not read to compare.
    if (m_endpoint)
        m_endpoint->useSenderTexts(m_routes.keys());
    m_storedDevices.reset();
    m_lastStored = records;
    m_listSpellings.clear();
    m_events->setDevices(m_devices);
    m_alerts->setDevices(m_devices);
    emit deviceListChanged(m_devices);
}

void cSite::routeDatagram(const QString &ip, quint16 port, const QString &datagram)
{
    const auto route = m_routes.constFind(ip);
    if (route == m_routes.constEnd())
        return;
    // A copy (it shares the list's data): a device's reaction may not change the list under the loop.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const QList<SIP_Device *> devices = *route;
    for (SIP_Device *device : devices)
        device->getDatagram(ip, port, datagram);
}

void cSite::noteChanged(SIP_Device *device)
{
    // A removed device may still speak until it is deleted; nobody shows it any more.
    if (!device || !m_listed.contains(device) || m_changedSet.contains(device))
        return;
    if (m_changed.isEmpty())
        QMetaObject::invokeMethod(this, &cSite::announceChanges, Qt::QueuedConnection);
    m_changed.append(device);
    m_changedSet.insert(device);
}

void cSite::announceChanges()
{
    // Whatever a turn of the event loop changed of a device goes out once, after it.
    const QList<QPointer<SIP_Device>> changed = std::exchange(m_changed, {});
    m_changedSet.clear();
    for (const QPointer<SIP_Device> &device : changed) {
        if (device && m_listed.contains(device.data()))
            emit deviceStateChanged(device.data());
    }
}

SIP_Device *cSite::device(const QString &ip) const
{
    for (SIP_Device *device : m_devices) {
        if (device->ip() == ip)
            return device;
    }
    return nullptr;
}

cSite::Outcome cSite::perform(const QString &ip, cCallButton button, const QString &origin, uint callIndex)
{
    if (m_desk)
        return {m_desk->perform(ip, button, callIndex)};
    SIP_Device *target = device(ip);
    if (!target)
        return {QStringLiteral("unknown device")};
    const bool automation = origin == QLatin1String(cHomeAutomationBridge::commandOrigin);
    const bool online =
        target->remCon() == SIP_Device::RemoteOnline || target->remCon() == SIP_Device::RemoteReconnected;
    const QString refusal = DeviceRules::commandRefusal(button, target->devStat(), online, target->isBlocked(),
                                                        automation ? DeviceRules::CommandScope::Automation
                                                                   : DeviceRules::CommandScope::Views);
    if (!refusal.isEmpty())
        return {refusal};
    const QString command = Command::forButton(button, callIndex);
    if (origin == QLatin1String(windowOrigin)) {
        target->sendCommand(command);
    } else if (automation || origin.startsWith(QLatin1String("at "))) {
        // The status window, the log and the answer or door event say "via home automation", or
        // for a desk "at Reception".
        target->sendCommand(command, origin);
    } else {
        target->sendCommand(command);
        target->noteCommandFrom(callButtonKey(button), origin);
    }
    return {};
}

void cSite::setBlocked(const QString &ip, bool blocked, const QString &origin)
{
    if (m_desk) {
        m_desk->setBlocked(ip, blocked);
        return;
    }
    SIP_Device *target = device(ip);
    if (!target || target->isBlocked() == blocked)
        return;
    target->setBlocked(blocked);
    if (origin != QLatin1String(windowOrigin))
        target->noteCommandFrom(blocked ? QStringLiteral("block") : QStringLiteral("unblock"), origin);
}

void cSite::mirrorDevices(const QList<DeviceRecord> &records)
{
    const QList<SIP_Device *> old = m_devices;
    m_devices.clear();
    for (const DeviceRecord &record : records)
        m_devices.append(new SIP_Device(record));
    updateDeviceList();
    for (SIP_Device *device : old)
        device->deleteLater();
}
