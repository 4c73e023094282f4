#include "automation/cHomeAutomationBridge.h"

#include "alerts/cAlertHub.h"
#include "automation/cMqttClient.h"
#include "protocol/SIP_Device.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTimer>

#include <mqtt_protocol.h>

#include <utility>

using namespace HomeAutomation;

cHomeAutomationBridge::cHomeAutomationBridge(QObject *parent) : QObject(parent)
{
    m_client = new cMqttClient(this);
    wire();
}

cHomeAutomationBridge::cHomeAutomationBridge(cMqttClient *shared, QObject *parent)
    : QObject(parent), m_client(shared), m_shared(true)
{
    wire();
}

void cHomeAutomationBridge::wire()
{
    // The shared connection says nothing to a bridge that is switched off.
    connect(m_client, &cMqttClient::connected, this, [this] {
        if (m_active)
            connected();
    });
    connect(m_client, &cMqttClient::disconnected, this, [this](const QString &reason, int retrySeconds) {
        if (m_active)
            disconnected(reason, retrySeconds);
    });
    connect(m_client, &cMqttClient::messageReceived, this,
            [this](const QString &topic, const QByteArray &payload, bool retained) {
                if (m_active)
                    messageReceived(topic, payload, retained);
            });
    connect(m_client, &cMqttClient::writable, this, &cHomeAutomationBridge::flush);
    // The broker sends what it retains right after the subscription; later messages there are only
    // the echo of our own.
    m_leftoverTimer = new QTimer(this);
    m_leftoverTimer->setSingleShot(true);
    m_leftoverTimer->setInterval(leftoverWindowMs);
    connect(m_leftoverTimer, &QTimer::timeout, this, [this] {
        m_client->unsubscribe(m_topics.ownConfigs());
        for (const QString &pattern : std::as_const(m_legacyPatterns))
            m_client->unsubscribe(pattern);
        m_legacyPatterns.clear();
    });
    m_republishTimer = new QTimer(this);
    m_republishTimer->setSingleShot(true);
    m_republishTimer->setInterval(republishQuietMs);
    connect(m_republishTimer, &QTimer::timeout, this, &cHomeAutomationBridge::republishDiscovery);
}

cHomeAutomationBridge::~cHomeAutomationBridge()
{
    // The client still exists here, as QObject deletes children only after this body, so the
    // farewell can be handed over.
    stop();
}

bool cHomeAutomationBridge::isConnected() const
{
    return m_active && m_client->state() == cMqttClient::State::Connected;
}

void cHomeAutomationBridge::setAlertHub(cAlertHub *hub)
{
    if (m_hub)
        disconnect(m_hub, nullptr, this, nullptr);
    m_hub = hub;
    if (hub)
        connect(hub, &cAlertHub::summaryChanged, this, &cHomeAutomationBridge::missedSeen);
}

// Replaces the whole queue: messages still waiting in the old one are dropped.
void cHomeAutomationBridge::setQueueCapacity(int capacity)
{
    m_queue = cOutgoingQueue(capacity);
}

void cHomeAutomationBridge::apply(const cHomeAutomationSettings &settings)
{
    stop();
    m_settings = settings;
    if (!settings.enabled) {
        setStatus(QString());
        return;
    }
    if (const QString problem = settings.validate(); !problem.isEmpty()) {
        setStatus(tr("Home automation: off, %1").arg(problem));
        return;
    }
    // A file that cannot be written keeps no id: one made from this machine and folder stays the same
    // from run to run, so Home Assistant does not see new entities each time.
    if (m_settings.installationId.isEmpty())
        m_settings.installationId = cHomeAutomationSettings::fallbackInstallationId();
    m_topics =
        Topics{settings.baseTopic, settings.discoveryPrefix, m_settings.installationId, QSysInfo::machineHostName()};
    cMqttClient::Options options = m_settings.connectionOptions();
    options.willTopic = m_topics.status();
    options.willPayload = QByteArrayLiteral("offline");
    m_active = true;
    if (m_shared && m_client->state() == cMqttClient::State::Connected) {
        connected();
        return;
    }
    if (m_shared && m_client->state() != cMqttClient::State::Idle) {
        setStatus(tr("Home automation: connecting to %1:%2").arg(settings.host).arg(settings.port));
        return;
    }
    setStatus(tr("Home automation: connecting to %1:%2").arg(settings.host).arg(settings.port));
    m_client->start(options);
}

void cHomeAutomationBridge::stop()
{
    m_leftoverTimer->stop();
    m_republishTimer->stop();
    m_outage.clear();
    if (m_shared) {
        // The connection goes on for the others; only the bridge's subscriptions end.
        if (m_active && m_client->state() == cMqttClient::State::Connected) {
            m_client->unsubscribe(m_topics.base + QStringLiteral("/+/command"));
            if (!m_stateByGateway)
                m_client->unsubscribe(m_topics.status());
            if (m_settings.discovery) {
                m_client->unsubscribe(m_topics.ownConfigs());
                for (const QString &pattern : std::as_const(m_legacyPatterns))
                    m_client->unsubscribe(pattern);
                m_client->unsubscribe(m_topics.discoveryStatus());
            }
        }
        m_legacyPatterns.clear();
    } else if (m_client->state() != cMqttClient::State::Idle) {
        m_client->stop(m_topics.status(), QByteArrayLiteral("offline"));
    }
    m_active = false;
    m_queue.clear();
    forgetPublished();
}

void cHomeAutomationBridge::forgetPublished()
{
    m_published.clear();
    m_idHolder.clear();
    m_heldId.clear();
}

void cHomeAutomationBridge::setStatus(const QString &text)
{
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged(text);
}

void cHomeAutomationBridge::setDevices(const QList<SIP_Device *> &devices)
{
    QHash<QString, QPointer<SIP_Device>> byId;
    m_tracked.clear();
    for (SIP_Device *device : devices) {
        const QString id = deviceTopicId(device->ip());
        m_tracked.append({device, id});
        byId.insert(id, device);
    }
    const QList<QString> before = m_byId.keys();
    m_byId = byId;
    for (const QString &id : before) {
        if (!m_byId.contains(id))
            forgetDevice(id);
    }
    QSet<QString> ips;
    for (SIP_Device *device : devices)
        ips.insert(device->ip());
    for (auto it = m_missed.begin(); it != m_missed.end();)
        it = ips.contains(it.key()) ? std::next(it) : m_missed.erase(it);
    // New devices, and renamed ones, go out now; the others are as published.
    publishAll();
}

void cHomeAutomationBridge::forgetDevice(const QString &id)
{
    const auto last = m_published.constFind(id);
    const QString key = last != m_published.cend() ? deviceKey(*last) : QString();
    m_published.remove(id);
    if (const QString held = m_heldId.take(id); !held.isEmpty())
        m_idHolder.remove(held);
    if (!isConnected())
        return;
    // Empty retained payloads: the broker forgets the device, Home Assistant removes its entities.
    if (m_settings.discovery && !key.isEmpty()) {
        for (const Message &message : discoveryRemoval(m_topics, key))
            push(message.topic, message.payload, true, cOutgoingQueue::Kind::Control);
    }
    push(m_topics.device(id, "availability"), QByteArray(), true, cOutgoingQueue::Kind::Control);
    push(m_topics.device(id, "state"), QByteArray(), true, cOutgoingQueue::Kind::Control);
}

SIP_Device *cHomeAutomationBridge::deviceById(const QString &id) const
{
    // Null for an unknown id and also for a device deleted since setDevices.
    return m_byId.value(id).data();
}

void cHomeAutomationBridge::connected()
{
    setStatus(tr("Home automation: connected to %1").arg(m_client->endpoint()));
    m_queue.clear();
    forgetPublished();
    // As published: a retained command must be recognised as one (MQTT 5 clears the flag otherwise).
    m_client->subscribe(m_topics.base + QStringLiteral("/+/command"), MQTT_SUB_OPT_RETAIN_AS_PUBLISHED);
    push(m_topics.status(), QByteArrayLiteral("online"), true, cOutgoingQueue::Kind::Control);
    // Another client on the same base topic that stops says "offline" there for both (a gateway
    // serving desks answers that itself).
    if (!m_stateByGateway)
        m_client->subscribe(m_topics.status(), 0);
    if (m_settings.discovery) {
        // The retained configs under this installation's own node name everything an earlier run
        // published, removed devices too, and nothing another client published.
        m_client->subscribe(m_topics.ownConfigs(), 0);
        // And what an earlier version published for the listed devices, under the address alone.
        m_legacyPatterns.clear();
        for (const Tracked &tracked : std::as_const(m_tracked)) {
            m_legacyPatterns.append(m_topics.discoveryPrefix + QStringLiteral("/+/doorlinx_") + tracked.id +
                                    QStringLiteral("/+/config"));
            m_client->subscribe(m_legacyPatterns.last(), 0);
        }
        m_leftoverTimer->start();
        m_client->subscribe(m_topics.discoveryStatus(), 0);
        const Message bridge = bridgeDiscovery(m_topics);
        push(bridge.topic, bridge.payload, true, cOutgoingQueue::Kind::Control);
    }
    publishAll();
    // What happened meanwhile, with its own time: told, never as a fresh ring.
    const QList<QPair<QString, QByteArray>> outage = std::exchange(m_outage, {});
    for (const auto &[id, payload] : outage)
        push(m_topics.device(id, "event"), payload, false, cOutgoingQueue::Kind::Event);
}

void cHomeAutomationBridge::disconnected(const QString &reason, int retrySeconds)
{
    m_leftoverTimer->stop();
    m_republishTimer->stop();
    // Events not yet sent wait with those of the outage; the state is sent anew when it comes.
    for (; !m_queue.isEmpty(); m_queue.pop()) {
        const cOutgoingQueue::Entry &entry = m_queue.front();
        const QString prefix = m_topics.base + QLatin1Char('/');
        if (entry.kind == cOutgoingQueue::Kind::Event && entry.topic.startsWith(prefix) &&
            entry.topic.endsWith(QLatin1String("/event"))) {
            const QString id = entry.topic.mid(prefix.size()).section(QLatin1Char('/'), 0, 0);
            QJsonObject object = QJsonDocument::fromJson(entry.payload).object();
            object.insert(QStringLiteral("replayed"), true);
            keepForLater(id, QJsonDocument(object).toJson(QJsonDocument::Compact));
        }
    }
    m_queue.clear();
    forgetPublished();
    setStatus(tr("Home automation: %1 %2, retrying in %3 s").arg(m_client->endpoint(), reason).arg(retrySeconds));
}

void cHomeAutomationBridge::publishAll()
{
    if (!isConnected())
        return;
    for (const Tracked &tracked : std::as_const(m_tracked)) {
        if (tracked.device)
            publishState(tracked.device, tracked.id);
    }
}

void cHomeAutomationBridge::deviceStateChanged(SIP_Device *device)
{
    if (!isConnected() || !device)
        return;
    const QString id = deviceTopicId(device->ip());
    if (m_byId.value(id) == device)
        publishState(device, id);
}

void cHomeAutomationBridge::publishState(SIP_Device *device, const QString &id)
{
    DeviceState state = stateOf(*device, m_missed.value(device->ip()));
    claimDeviceId(id, &state);
    const auto last = m_published.constFind(id);
    const bool known = last != m_published.cend();
    if (known && *last == state)
        return;
    if (m_settings.discovery && (!known || !last->sameIdentity(state))) {
        // The device told its ID: its entities move to the key that stays when its address changes.
        if (known && deviceKey(*last) != deviceKey(state)) {
            for (const Message &message : discoveryRemoval(m_topics, deviceKey(*last)))
                push(message.topic, message.payload, true, cOutgoingQueue::Kind::Control);
        }
        publishDiscovery(state);
    }
    if (!known || last->available != state.available) {
        push(m_topics.device(id, "availability"),
             state.available ? QByteArrayLiteral("online") : QByteArrayLiteral("offline"), true,
             cOutgoingQueue::Kind::State);
    }
    if (!m_stateByGateway)
        push(m_topics.device(id, "state"), stateJson(state), true, cOutgoingQueue::Kind::State);
    m_published.insert(id, state);
}

void cHomeAutomationBridge::publishDiscovery(const DeviceState &state)
{
    for (const Message &message : discovery(m_topics, state, m_settings.allowDoorOpening))
        push(message.topic, message.payload, true, cOutgoingQueue::Kind::Control);
}

void cHomeAutomationBridge::eventOccurred(const cEvent &event, SIP_Device *device)
{
    if (event.kind == cEventKind::Missed)
        m_missed[event.deviceIp] += 1;
    if (!device)
        return;
    const QString id = deviceTopicId(event.deviceIp);
    if (!m_byId.contains(id))
        return;
    // With a gateway serving desks the gateway tells the events.
    if (m_stateByGateway)
        return;
    if (!isConnected()) {
        if (m_active && m_client->state() != cMqttClient::State::Idle)
            keepForLater(id, eventJson(event, device->passcode(), true));
        return;
    }
    push(m_topics.device(id, "event"), eventJson(event, device->passcode()), false, cOutgoingQueue::Kind::Event);
    // The state follows with the site's deviceStateChanged, once for the turn's events.
}

void cHomeAutomationBridge::claimDeviceId(const QString &id, DeviceState *state)
{
    const QString held = m_heldId.value(id);
    if (held != state->deviceId && !held.isEmpty()) {
        m_idHolder.remove(held);
        m_heldId.remove(id);
    }
    if (state->deviceId.isEmpty())
        return;
    // Two listed devices that report one ID would share their entities: the first keeps it, the
    // other goes by its address.
    const QString holder = m_idHolder.value(state->deviceId);
    if (holder.isEmpty()) {
        m_idHolder.insert(state->deviceId, id);
        m_heldId.insert(id, state->deviceId);
    } else if (holder != id) {
        state->deviceId.clear();
    }
}

void cHomeAutomationBridge::keepForLater(const QString &id, const QByteArray &payload)
{
    if (m_outage.size() >= outageCapacity) {
        m_outage.removeFirst();
        ++m_outageDropped;
    }
    m_outage.append({id, payload});
}

void cHomeAutomationBridge::republishDiscovery()
{
    if (!isConnected() || !m_settings.discovery)
        return;
    const Message bridge = bridgeDiscovery(m_topics);
    push(bridge.topic, bridge.payload, true, cOutgoingQueue::Kind::Control);
    // As last published: a device whose reported ID another one holds keeps its address key.
    for (const Tracked &tracked : std::as_const(m_tracked)) {
        if (const auto last = m_published.constFind(tracked.id); tracked.device && last != m_published.cend())
            publishDiscovery(*last);
    }
}

void cHomeAutomationBridge::leftoverConfig(const QString &topic, const QByteArray &payload)
{
    if (topic == bridgeDiscovery(m_topics).topic)
        return;
    for (const DeviceState &state : std::as_const(m_published)) {
        if (discoveryTopics(m_topics, deviceKey(state)).contains(topic))
            return;
    }
    // Ours, from an earlier run, of a device no longer listed or of a key it no longer has.
    push(topic, QByteArray(), true, cOutgoingQueue::Kind::Control);
    const QString id = deviceTopicIdOfConfig(m_topics, payload);
    if (!id.isEmpty() && !m_byId.contains(id)) {
        push(m_topics.device(id, "availability"), QByteArray(), true, cOutgoingQueue::Kind::Control);
        push(m_topics.device(id, "state"), QByteArray(), true, cOutgoingQueue::Kind::Control);
    }
}

void cHomeAutomationBridge::missedSeen()
{
    // The operator has looked: the hub counts no missed rings any more.
    if (!m_hub || m_hub->summary().missed != 0 || m_missed.isEmpty())
        return;
    const QList<QString> seen = m_missed.keys();
    m_missed.clear();
    for (const QString &ip : seen) {
        const QString id = deviceTopicId(ip);
        if (SIP_Device *device = deviceById(id); device && isConnected())
            publishState(device, id);
    }
}

void cHomeAutomationBridge::messageReceived(const QString &topic, const QByteArray &payload, bool retained)
{
    if (m_settings.discovery && topic == m_topics.discoveryStatus()) {
        // Home Assistant has (re)started and forgotten what it was told: once it has said so, not
        // once per message (a flapping or flooding publisher would multiply the whole discovery).
        if (payload.trimmed() == "online")
            m_republishTimer->start();
        return;
    }
    if (m_settings.discovery && retained && !payload.isEmpty() && m_leftoverTimer->isActive() &&
        topic.startsWith(m_topics.discoveryPrefix + QLatin1Char('/'))) {
        const QString node = topic.section(QLatin1Char('/'), -3, -3);
        if (node == m_topics.node()) {
            leftoverConfig(topic, payload);
            return;
        }
        // An entity of a listed device from before the installation id, which would stand beside
        // the device's entities of today.
        const QString id = node.mid(9);
        if (node.startsWith(QLatin1String("doorlinx_")) && m_byId.contains(id) &&
            isLegacyConfig(m_topics, id, topic, payload)) {
            push(topic, QByteArray(), true, cOutgoingQueue::Kind::Control);
            return;
        }
    }
    if (topic == m_topics.status()) {
        if (!m_stateByGateway && payload != "online")
            push(m_topics.status(), QByteArrayLiteral("online"), true, cOutgoingQueue::Kind::Control);
        return;
    }
    const QString prefix = m_topics.base + QLatin1Char('/');
    if (!topic.startsWith(prefix))
        return;
    const QStringView rest = QStringView(topic).sliced(prefix.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash <= 0 || rest.indexOf(QLatin1Char('/'), slash + 1) >= 0)
        return;
    const QString id = rest.left(slash).toString();
    const QStringView leaf = rest.sliced(slash + 1);
    if (leaf == QLatin1String("command"))
        command(id, payload, retained);
}

void cHomeAutomationBridge::command(const QString &id, const QByteArray &payload, bool retained)
{
    SIP_Device *device = deviceById(id);
    CommandDecision decision =
        decideCommand(payload, retained, device ? device->devStat() : -1, m_settings.allowDoorOpening);
    if (decision.ok && !device)
        decision = {false, QStringLiteral("unknown device")};
    if (decision.ok) {
        decision.reason = m_perform ? m_perform(device->ip(), decision.button) : QStringLiteral("unavailable");
        decision.ok = decision.reason.isEmpty();
    }
    const QString name = QString::fromUtf8(payload.trimmed().left(32));
    push(m_topics.device(id, "result"), resultJson(name, decision.ok, decision.reason), false,
         cOutgoingQueue::Kind::Control);
}

void cHomeAutomationBridge::push(const QString &topic, const QByteArray &payload, bool retained,
                                 cOutgoingQueue::Kind kind)
{
    m_queue.push({topic, payload, retained, kind});
    flush();
}

void cHomeAutomationBridge::flush()
{
    // If publishing led back here through writable(), the inner call would pop the entry that the
    // outer loop still holds by reference.
    if (m_flushing)
        return;
    m_flushing = true;
    // One message at a time while the socket takes them; the rest waits for writable().
    while (!m_queue.isEmpty() && isConnected() && !m_client->backlogged()) {
        const cOutgoingQueue::Entry &entry = m_queue.front();
        // The entry is removed only after the client has taken it; on failure it stays at the
        // front for the next flush, which keeps the order.
        if (!m_client->publish(entry.topic, entry.payload, entry.retained))
            break;
        m_queue.pop();
    }
    m_flushing = false;
}
