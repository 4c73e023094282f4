/*
 * Keeps a desk's copy of the gateway's devices current over MQTT and turns the desk's commands
 * into requests. Incoming messages are sorted by topic: the site and the states are stored and
 * mirrored into the device objects, while live events and device messages are replayed into them.
 * The link goes online only when the broker is connected, the gateway says "online" and a readable
 * site has arrived, which gatewayChanged() brings together. Commands go through send(), which
 * files each under a correlation number until a reply or expire() settles it. After apply(), the
 * client's signals and the expiry timer drive the rest.
 */
#include "site/cDeskLink.h"

#include "alerts/cAlertHub.h"
#include "automation/HomeAutomationPayloads.h"
#include "base/DeviceRules.h"
#include "protocol/SIP_Device.h"
#include "site/cSite.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

using namespace DeskProtocol;

namespace {

// The context has to match the one in the QT_TRANSLATE_NOOP marks below, or the lookup finds no
// translation and returns the text as it is.
QString translated(const char *text)
{
    return QCoreApplication::translate("Doorlinx", text);
}

const char *actionOf(cCallButton button)
{
    switch (button) {
    case cCallButton::Accept:
        return "accept";
    case cCallButton::Refuse:
        return "refuse";
    case cCallButton::HangUp:
        return "hangup";
    case cCallButton::OpenDoor:
        return "openDoor";
    case cCallButton::Call:
        return "call";
    }
    return "";
}

} // namespace

cDeskLink::cDeskLink(cSite *site, cMqttClient *client, QObject *parent)
    : QObject(parent), m_site(site), m_client(client)
{
    connect(m_client, &cMqttClient::connected, this, &cDeskLink::connected);
    connect(m_client, &cMqttClient::disconnected, this, &cDeskLink::disconnected);
    connect(m_client, &cMqttClient::messageArrived, this, &cDeskLink::messageArrived);
    connect(m_site->alerts(), &cAlertHub::missedChanged, this,
            [this](const QString &ip, const QString &, int count, bool) { missedChanged(ip, count); });
    m_expiry = new QTimer(this);
    m_expiry->setInterval(500);
    connect(m_expiry, &QTimer::timeout, this, &cDeskLink::expire);
}

cDeskLink::~cDeskLink()
{
    // A clean goodbye discards the will: the announcement is cleared here instead.
    if (m_client->state() == cMqttClient::State::Connected)
        m_client->stop(m_topics.desk(m_deskLevel), QByteArray());
    else
        m_client->stop();
}

void cDeskLink::setState(State state, const QString &text)
{
    // Set before the text is compared, so isOnline() is already right for slots of statusChanged.
    // A new state with an unchanged text sends no signal.
    m_state = state;
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged(text);
}

void cDeskLink::apply(const cHomeAutomationSettings &connection, const QString &deskName)
{
    // The old connection is closed before the topics and the desk name change. With settings that
    // do not pass, the link stays Off with the reason as its status and the client is not started
    // again.
    m_client->stop();
    m_topics = Topics{connection.baseTopic};
    m_deskName = deskName;
    m_deskLevel = deskName;
    if (const QString problem = deskNameProblem(deskName); !problem.isEmpty()) {
        setState(State::Off, translated(QT_TRANSLATE_NOOP("Doorlinx", "Site offline: %1")).arg(problem));
        return;
    }
    if (const QString problem = connection.validate(); !problem.isEmpty()) {
        setState(State::Off, translated(QT_TRANSLATE_NOOP("Doorlinx", "Site offline: %1")).arg(problem));
        return;
    }
    cMqttClient::Options options = connection.connectionOptions();
    // Two places on one host must not share an id: the broker would drop one for the other.
    options.clientId = connection.clientId.isEmpty() ? QStringLiteral("doorlinx-") + QSysInfo::machineHostName() +
                                                           QStringLiteral("-desk-") + deskName
                                                     : connection.clientId;
    // If the connection dies without a goodbye, the broker publishes this empty payload on the
    // topic where announce() puts the desk's description.
    options.willTopic = m_topics.desk(m_deskLevel);
    options.willPayload = QByteArray();
    setState(State::BrokerOffline, translated(QT_TRANSLATE_NOOP("Doorlinx", "Site offline: connecting to %1:%2"))
                                       .arg(connection.host)
                                       .arg(connection.port));
    m_client->start(options);
    m_expiry->start();
}

void cDeskLink::connected()
{
    // Both flags start over, so the link goes online only on a status and a site received over
    // this connection, not on what the last one left behind. The gatewayChanged() at the end
    // therefore reports the gateway as not connected at first.
    m_siteKnown = false;
    m_gatewayOnline = false;
    m_client->subscribe(m_topics.site(), 0);
    m_client->subscribe(m_topics.status(), 0);
    m_client->subscribe(m_topics.devices("state"), 0);
    m_client->subscribe(m_topics.devices("event"), 0);
    m_client->subscribe(m_topics.devices("message"), 0);
    m_client->subscribe(m_topics.response(m_deskLevel), 0);
    announce();
    gatewayChanged();
}

void cDeskLink::disconnected(const QString &reason, int retrySeconds)
{
    m_gatewayOnline = false;
    m_siteKnown = false;
    // Only the shown devices are reset; m_states keeps the last states, so gatewayChanged() can
    // put them back.
    for (SIP_Device *device : m_site->devices())
        device->mirror(SIP_Device::Mirror());
    // Short enough for the status bar of the fixed form; the cause goes to the session log.
    qInfo("Doorlinx desk: broker %s: %s", qPrintable(m_client->endpoint()), qPrintable(reason));
    setState(State::BrokerOffline,
             translated(QT_TRANSLATE_NOOP("Doorlinx", "Site offline: no broker, retrying in %1 s")).arg(retrySeconds));
}

void cDeskLink::announce()
{
    if (m_client->state() == cMqttClient::State::Connected)
        m_client->publish(m_topics.desk(m_deskLevel), deskJson({m_deskName, m_watching}), true, 1);
}

void cDeskLink::setWatching(const QStringList &ips)
{
    QStringList ids;
    for (const QString &ip : ips)
        ids.append(ip == QLatin1String("*") ? ip : HomeAutomation::deviceTopicId(ip));
    // An unchanged list is not published again. One set while disconnected is kept, and
    // connected() announces it.
    if (ids == m_watching)
        return;
    m_watching = ids;
    announce();
}

void cDeskLink::messageArrived(const cMqttClient::Message &message)
{
    const QString &topic = message.topic;
    if (topic == m_topics.site()) {
        siteArrived(message.payload);
        return;
    }
    if (topic == m_topics.status()) {
        m_gatewayOnline = message.payload.trimmed() == "online";
        gatewayChanged();
        return;
    }
    if (topic == m_topics.response(m_deskLevel)) {
        // Replies find their request by correlation data alone. One that expire() has already
        // given up is no longer here and is dropped.
        const auto pending = m_pending.find(message.correlationData);
        if (pending == m_pending.end())
            return;
        // Copied and erased before the callback runs: a history export asks for its next page from
        // inside it, and send() then inserts into m_pending, which could invalidate the iterator.
        const Pending request = *pending;
        m_pending.erase(pending);
        const std::optional<Response> response = parseResponse(message.payload);
        const Response answer = response ? *response : Response{false, QStringLiteral("no answer"), {}};
        if (request.done)
            request.done(answer);
        else if (!answer.ok)
            emit m_site->requestRefused(request.ip, answer.reason);
        return;
    }
    QString id;
    QString leaf;
    if (!m_topics.splitDeviceTopic(topic, &id, &leaf))
        return;
    // A state counts when retained too, as that is how a fresh subscription learns it. Events and
    // messages are moments: a retained one would be replayed as if it happened now.
    if (leaf == QLatin1String("state"))
        stateArrived(id, message.payload);
    else if (leaf == QLatin1String("event") && !message.retained)
        eventArrived(id, message.payload);
    else if (leaf == QLatin1String("message") && !message.retained)
        messageOfDevice(id, message.payload);
}

void cDeskLink::siteArrived(const QByteArray &payload)
{
    const std::optional<Site> site = parseSite(payload);
    // An unreadable site takes the link offline but leaves the last device list standing.
    m_siteKnown = site.has_value();
    if (site) {
        QList<DeviceRecord> before;
        for (const SiteDevice &device : std::as_const(m_site_.devices))
            before.append(device.record);
        QList<DeviceRecord> now;
        for (const SiteDevice &device : site->devices)
            now.append(device.record);
        const bool allowedBefore = m_site_.allowExpert;
        m_site_ = *site;
        if (allowedBefore != m_site_.allowExpert)
            emit managingChanged(m_site_.allowExpert);
        // mirrorDevices() makes new objects and schedules the old ones for deletion, so it runs
        // only when the records or their number differ. m_byId has to be refilled right after, or
        // it would point to deleted devices.
        if (now != before || m_site->devices().size() != now.size()) {
            m_site->mirrorDevices(now);
            m_byId.clear();
            for (SIP_Device *device : m_site->devices())
                m_byId.insert(idOf(device->ip()), device);
            for (auto it = m_states.cbegin(); it != m_states.cend(); ++it) {
                if (SIP_Device *device = deviceOf(it.key()))
                    device->mirror(it->mirror);
            }
        }
    }
    gatewayChanged();
}

void cDeskLink::gatewayChanged()
{
    // Without a broker the status is the one set by apply() or disconnected(), and the gateway's
    // must not replace it.
    if (m_client->state() != cMqttClient::State::Connected)
        return;
    if (m_gatewayOnline && m_siteKnown) {
        // Asked before setState() changes it: the stored states are mirrored here only on the way
        // to online. Those that came in before that were stored by stateArrived() without being
        // shown.
        const bool wasOnline = m_state == State::Online;
        setState(State::Online, QString());
        if (!wasOnline) {
            for (auto it = m_states.cbegin(); it != m_states.cend(); ++it) {
                if (SIP_Device *device = deviceOf(it.key())) {
                    device->mirror(it->mirror);
                }
            }
        }
        return;
    }
    if (m_state == State::Online) {
        // Nothing shown may pretend to be current: every device greyed until the gateway is back.
        for (SIP_Device *device : m_site->devices()) {
            device->mirror(SIP_Device::Mirror());
        }
    }
    setState(State::GatewayOffline,
             translated(QT_TRANSLATE_NOOP("Doorlinx", "Site offline: the gateway is not connected")));
}

void cDeskLink::stateArrived(const QString &id, const QByteArray &payload)
{
    // An empty payload is how a retained topic is cleared in MQTT, so the stored state goes too.
    if (payload.isEmpty()) {
        m_states.remove(id);
        return;
    }
    const std::optional<DeskProtocol::State> state = parseState(payload);
    if (!state)
        return;
    // The old count is read before the new state replaces it. Storing comes before markSeen()
    // below for a reason: if that leads to missedChanged(), it finds the new count of 0 and sends
    // no "seen" request back to the gateway.
    const int missedBefore = m_states.value(id).missed;
    m_states.insert(id, *state);
    SIP_Device *device = deviceOf(id);
    if (!device || m_state != State::Online)
        return;
    device->mirror(state->mirror);
    // Answered at another desk: the ring is withdrawn here at once, and said where it went.
    if (!state->answeredAt.isEmpty() && state->answeredAt != m_deskName && m_elsewhere.value(id) != state->ring &&
        state->mirror.devStat >= SIP_Device::Ringing) {
        // Remembering the ring keeps a repeated state with the same ring number from announcing it
        // again, and eventArrived() uses the entry to hold back the rest of that ring.
        m_elsewhere.insert(id, state->ring);
        m_site->alerts()->withdraw(device->ip());
        emit m_site->answeredElsewhere(device->ip(), state->answeredAt);
    }
    // Seen or called back at another desk: seen here too.
    if (missedBefore > 0 && state->missed == 0 && m_site->alerts()->unseenMissed(device->ip()) > 0)
        m_site->alerts()->markSeen(device->ip());
}

void cDeskLink::eventArrived(const QString &id, const QByteArray &payload)
{
    SIP_Device *device = deviceOf(id);
    const std::optional<Event> event = parseEvent(payload);
    if (!device || !event || m_state != State::Online)
        return;
    // The rest of a ring another desk took is that desk's business.
    const bool elsewhere = event->ring > 0 && m_elsewhere.value(id) == event->ring;
    // With ring 7 taken elsewhere, its Answered, Connected and Door events stop here; its other
    // kinds still reach the device, and so do the events of ring 8.
    if (elsewhere && (event->kind == cEventKind::Answered || event->kind == cEventKind::Connected ||
                      event->kind == cEventKind::Door))
        return;
    device->mirrorEvent(event->kind, event->detail);
}

void cDeskLink::messageOfDevice(const QString &id, const QByteArray &payload)
{
    SIP_Device *device = deviceOf(id);
    const std::optional<Message> message = parseMessage(payload);
    if (device && message)
        device->mirrorStatus(message->seqNr, message->status, message->param);
}

void cDeskLink::missedChanged(const QString &ip, int count)
{
    // Seen here: seen for every desk.
    const QString id = idOf(ip);
    // A request is sent only while the gateway's last state still has missed calls; otherwise
    // there is nothing to clear for the other desks.
    if (count == 0 && m_states.value(id).missed > 0) {
        Request request;
        request.action = QStringLiteral("seen");
        request.device = id;
        send(request, ip);
    }
}

bool cDeskLink::send(Request request, const QString &ip, const Answer &done)
{
    // When nothing can be sent, the refusal is delivered before send() returns: to `done` if there
    // is one, otherwise as requestRefused.
    if (m_client->state() != cMqttClient::State::Connected || m_state != State::Online) {
        if (done)
            done({false, m_status, {}});
        else
            emit m_site->requestRefused(ip, m_status);
        return false;
    }
    // The number is new for each request of this link, and the entry is filed before publishing,
    // so a reply finds it however soon it comes.
    const QByteArray correlation = QByteArray::number(m_nextRequest++);
    m_pending.insert(correlation, {ip, done, QDateTime::currentMSecsSinceEpoch() + requestTimeoutMs});
    return m_client->publish(m_topics.request(m_deskLevel), requestJson(request), 1, m_topics.response(m_deskLevel),
                             correlation);
}

void cDeskLink::expire()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // A request filed at 10,000 ms has its deadline at 15,000 and is given up at the first
        // tick from then on; with a tick every 500 ms that is normally within half a second.
        if (it->deadline > now) {
            ++it;
            continue;
        }
        const Pending request = *it;
        it = m_pending.erase(it);
        const QString reason = QStringLiteral("the gateway did not answer");
        if (request.done)
            request.done({false, reason, {}});
        else
            emit m_site->requestRefused(request.ip, reason);
    }
}

QString cDeskLink::perform(const QString &ip, cCallButton button, uint callIndex)
{
    // The same check as at the gateway, on the mirrored state, so nothing hopeless is asked for.
    SIP_Device *device = deviceOf(idOf(ip));
    if (!device)
        return QStringLiteral("unknown device");
    const bool online =
        device->remCon() == SIP_Device::RemoteOnline || device->remCon() == SIP_Device::RemoteReconnected;
    if (QString refusal = DeviceRules::commandRefusal(button, device->devStat(), online, device->isBlocked(),
                                                      DeviceRules::CommandScope::Views);
        !refusal.isEmpty())
        return refusal;
    // Index 0 is the plain call: 5 goes out as action "callIndex" with index 5, 116 is the highest
    // accepted, and 117 is refused before anything is sent.
    if (button == cCallButton::Call && callIndex > 116)
        return QStringLiteral("no such call index");
    Request request;
    request.action = QLatin1String(actionOf(button));
    request.device = idOf(ip);
    if (button == cCallButton::Call && callIndex > 0) {
        request.action = QStringLiteral("callIndex");
        request.index = int(callIndex);
    }
    // The ring number last received for the device goes along, which ties the button to that ring
    // and not to a later one.
    if (button == cCallButton::Accept || button == cCallButton::Refuse || button == cCallButton::HangUp)
        request.ring = m_states.value(request.device).ring;
    return send(request, ip) ? QString() : m_status;
}

bool cDeskLink::setBlocked(const QString &ip, bool blocked)
{
    if (!deviceOf(idOf(ip)))
        return false;
    // Only asks: the mirrored device is left as it is, and a true result does not mean that it is
    // blocked yet.
    Request request;
    request.action = QStringLiteral("block");
    request.device = idOf(ip);
    request.on = blocked;
    return send(request, ip);
}

// The request belongs to no device, so the ip is empty. Given a `done`, the reply, a refusal to
// send and a time-out all go to it instead of requestRefused.
bool cDeskLink::requestHistory(const QJsonObject &query, const Answer &done)
{
    Request request;
    request.action = QStringLiteral("history");
    request.query = query;
    return send(request, QString(), done);
}

bool cDeskLink::requestCalls(const QJsonObject &query, const Answer &done)
{
    Request request;
    request.action = QStringLiteral("calls");
    request.query = query;
    return send(request, QString(), done);
}

// The new device is named by its ip, while editDevice() and removeDevice() use the topic id. None
// of the three touches the local list; its changes come in through siteArrived().
bool cDeskLink::addDevice(const DeviceRecord &record)
{
    Request request;
    request.action = QStringLiteral("addDevice");
    request.name = record.name;
    request.ip = record.ip;
    request.port = QString::number(record.port);
    request.passcode = record.passcode;
    return send(request, record.ip);
}

bool cDeskLink::editDevice(const QString &ip, const QString &name, quint16 port, const std::optional<QString> &passcode)
{
    Request request;
    request.action = QStringLiteral("editDevice");
    request.device = idOf(ip);
    request.name = name;
    request.port = QString::number(port);
    request.passcode = passcode;
    return send(request, ip);
}

bool cDeskLink::removeDevice(const QString &ip)
{
    Request request;
    request.action = QStringLiteral("removeDevice");
    request.device = idOf(ip);
    return send(request, ip);
}

bool cDeskLink::sendFrame(const QString &ip, const QString &kind, const QString &payload)
{
    Request request;
    request.action = QStringLiteral("expert");
    request.device = idOf(ip);
    request.kind = kind;
    request.payload = payload;
    return send(request, ip);
}

// Gives nullptr for an id the site has not named, so callers have to test it. A state can come in
// before the site does; stateArrived() stores it all the same.
SIP_Device *cDeskLink::deviceOf(const QString &id) const
{
    return m_byId.value(id);
}

QString cDeskLink::idOf(const QString &ip) const
{
    return HomeAutomation::deviceTopicId(ip);
}
