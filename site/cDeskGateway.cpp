/*
 * Offers a site's devices to desks over an MQTT broker: a retained site and retained device
 * states, passing events and messages, and an answer to the requests it accepts. apply() starts
 * it, connected() begins a check for another gateway on the same base topic, and finishCheck()
 * ends in serve() or refuse(). The state (Off, Checking, Serving, Refused) gates the handlers, so
 * it has to be set before the publishing methods are called. m_devices holds what is kept per
 * device, and the two index hashes point into it by position, so setDevices() rebuilds the three
 * together. Site signals lead to publishState(), desk announcements to updateWatching(), and
 * requests through request() to carryOut().
 */
#include "site/cDeskGateway.h"

#include "alerts/AlertLogic.h"
#include "alerts/cAlertHub.h"
#include "automation/HomeAutomationPayloads.h"
#include "base/DeviceRules.h"
#include "base/Ini.h"
#include "base/SettingsKeys.h"
#include "history/cHistoryStore.h"
#include "net/cUdpHandler.h"
#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"
#include "site/cSite.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QUuid>

#include <algorithm>

using namespace DeskProtocol;

namespace {

// Both published on the status topic and compared with what arrives there, so the two sides cannot
// drift apart.
const QLatin1String online("online");

// Covers the actions that are a plain press of a call button; callIndex is not among them because
// it carries a number. On false `button` keeps its old value.
bool buttonOfAction(const QString &action, cCallButton *button)
{
    static const QHash<QString, cCallButton> buttons{{QStringLiteral("accept"), cCallButton::Accept},
                                                     {QStringLiteral("refuse"), cCallButton::Refuse},
                                                     {QStringLiteral("hangup"), cCallButton::HangUp},
                                                     {QStringLiteral("openDoor"), cCallButton::OpenDoor},
                                                     {QStringLiteral("call"), cCallButton::Call}};
    const auto found = buttons.constFind(action);
    if (found == buttons.cend())
        return false;
    *button = *found;
    return true;
}

} // namespace

// The instance id is made anew for each object, so a restarted gateway counts as another instance
// than the one before it. The signals stay connected for the object's whole life, and the handlers
// test the state themselves. The client has to outlive this object, since the destructor may still
// publish through it.
cDeskGateway::cDeskGateway(cSite *site, cMqttClient *client, QObject *parent)
    : QObject(parent), m_site(site), m_client(client), m_instance(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    connect(m_client, &cMqttClient::connected, this, &cDeskGateway::connected);
    connect(m_client, &cMqttClient::disconnected, this, [this](const QString &reason, int retrySeconds) {
        // A refusal outlasts the connection: its text stays and no new check is begun until
        // apply() is called again.
        if (!m_enabled || m_state == State::Refused)
            return;
        // Back to Checking, as another gateway may take over the site while this one is cut off;
        // serving resumes after the next connect has gone through the check.
        m_state = State::Checking;
        setStatus(tr("Desks: %1 %2, retrying in %3 s").arg(m_client->endpoint(), reason).arg(retrySeconds));
    });
    connect(m_client, &cMqttClient::messageArrived, this, &cDeskGateway::messageArrived);
    connect(m_site, &cSite::deviceListChanged, this, &cDeskGateway::setDevices);
    connect(m_site, &cSite::deviceStateChanged, this, [this](SIP_Device *device) {
        if (!isServing() || !device)
            return;
        const auto index = m_indexByIp.constFind(device->ip());
        if (index != m_indexByIp.cend())
            publishState(m_devices[*index]);
    });
    connect(m_site, &cSite::eventOccurred, this, &cDeskGateway::eventOccurred);
    // The missed rings are the alert hub's count: a ring missed, or seen at any desk or here.
    connect(m_site->alerts(), &cAlertHub::missedChanged, this, [this](const QString &ip) {
        const auto index = m_indexByIp.constFind(ip);
        if (isServing() && index != m_indexByIp.cend())
            publishState(m_devices[*index]);
    });
}

// Withdraws the site on an orderly end, while the client can still send.
cDeskGateway::~cDeskGateway()
{
    stop();
}

// Can be called again with other settings. stop() comes first because it clears and unsubscribes
// the topics under the old base, which the assignment below replaces; it also resets m_enabled and
// lifts an earlier refusal.
void cDeskGateway::apply(bool serve, const QString &baseTopic, bool allowExpert, const QString &ownDesk)
{
    stop();
    m_enabled = serve;
    m_topics = Topics{baseTopic};
    m_allowExpert = allowExpert;
    m_ownDesk = ownDesk;
    if (!serve) {
        setStatus(QString());
        return;
    }
    m_state = State::Checking;
    setStatus(tr("Desks: connecting to %1").arg(m_client->endpoint()));
    // A client that is already connected will not signal it again, so the check is started by
    // hand.
    if (m_client->state() == cMqttClient::State::Connected)
        connected();
}

// The farewell goes out only from a gateway that serves and is connected. One that was refused
// must not clear the site topic, as the site retained there belongs to the other gateway.
void cDeskGateway::stop()
{
    if (m_state == State::Serving && m_client->state() == cMqttClient::State::Connected) {
        // The site goes with the gateway; the states stay retained for the next one to replace.
        m_client->publish(m_topics.site(), QByteArray(), true, 1);
        m_client->unsubscribe(m_topics.desks());
        m_client->unsubscribe(m_topics.requests());
        m_client->unsubscribe(m_topics.site());
        m_client->unsubscribe(m_topics.status());
        m_client->unsubscribe(claimTopic());
    }
    m_enabled = false;
    // Set before updateWatching(), which then finds no device to be watched and drops the message
    // connections.
    m_state = State::Off;
    m_desks.clear();
    updateWatching();
}

// Emits on a change alone, so callers may set the same text repeatedly.
void cDeskGateway::setStatus(const QString &text)
{
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged(text);
}

// Runs at each connect, not just the first, and forgets what the last check found: the other
// gateway may have gone or come in the meantime. The findings are cleared before subscribing,
// since the subscriptions fill them again.
void cDeskGateway::connected()
{
    if (!m_enabled || m_state == State::Refused)
        return;
    m_state = State::Checking;
    m_otherInstance.clear();
    m_otherOnline = false;
    m_claimsAnswered.clear();
    m_rivalsServing.clear();
    // What the broker retains of a gateway comes with the subscriptions, before the echo of the
    // probe: once the probe is back, the check has seen all there is.
    m_client->subscribe(m_topics.site(), 0);
    m_client->subscribe(m_topics.status(), 0);
    m_client->subscribe(claimTopic(), 0);
    // The instance id in the topic makes the echo unmistakable: another gateway's probe goes to a
    // different topic.
    const QString probe = m_topics.base + QStringLiteral("/gateway/") + m_instance;
    m_client->subscribe(probe, 0);
    publishClaim("checking");
    // At the subscriptions' own quality, so its echo comes behind what they retain, not past it.
    m_client->publish(probe, m_instance.toUtf8(), false, 1);
}

// The order of the tests matters. Claims, site and status are taken in both while checking and
// while serving; during the check the only other message that counts is the probe's echo;
// announcements and requests are looked at just while serving.
void cDeskGateway::messageArrived(const cMqttClient::Message &message)
{
    if (!m_enabled || m_state == State::Off || m_state == State::Refused)
        return;
    const QString &topic = message.topic;
    if (topic == claimTopic()) {
        claimArrived(message);
        return;
    }
    if (topic == m_topics.site()) {
        // Three cases: a foreign site is remembered, an empty payload means the site was
        // withdrawn, and the rest, which is this gateway's own echo or an unreadable payload,
        // leaves the finding as it was.
        if (const std::optional<Site> site = parseSite(message.payload); site && site->instance != m_instance)
            m_otherInstance = site->instance;
        else if (message.payload.isEmpty())
            m_otherInstance.clear();
        return;
    }
    if (topic == m_topics.status()) {
        // Correcting the status cannot go round in circles: the echo of the correction reads
        // "online" and does not trigger another.
        m_otherOnline = message.payload.trimmed() == online;
        // Someone's will (a refused second gateway killed later) must not take this site offline.
        if (m_state == State::Serving && !m_otherOnline)
            m_client->publish(m_topics.status(), QByteArray(online.data(), online.size()), true, 1);
        return;
    }
    if (m_state == State::Checking) {
        if (topic == m_topics.base + QStringLiteral("/gateway/") + m_instance)
            finishCheck();
        return;
    }
    const QString desksPrefix = m_topics.base + QStringLiteral("/desks/");
    if (topic.startsWith(desksPrefix)) {
        const QString desk = topic.mid(desksPrefix.size());
        // The name becomes a key in m_desks and may be shown as the desk's name, so it has to pass
        // the same rule as one taken from a request topic.
        if (deskNameProblem(desk).isEmpty())
            deskAnnounced(desk, message.payload);
        return;
    }
    if (const QString desk = m_topics.deskOfRequest(topic); !desk.isEmpty())
        request(message, desk);
}

// Called by the probe's echo. A retained site alone does not stop this gateway: if its owner died,
// the will has set the status to offline, and the site may be taken over. Only a site together
// with "online", or a rival heard to serve during the check, leads to a refusal.
void cDeskGateway::finishCheck()
{
    m_client->unsubscribe(m_topics.base + QStringLiteral("/gateway/") + m_instance);
    if (!m_otherInstance.isEmpty() && m_otherOnline) {
        refuse(m_otherInstance);
        return;
    }
    if (!m_rivalsServing.isEmpty()) {
        // The lowest id is the one that stays when several serve, so it is the one to name.
        refuse(*std::min_element(m_rivalsServing.cbegin(), m_rivalsServing.cend()));
        return;
    }
    serve();
}

// Ends both a failed check and stepDown(). From here on connected() and messageArrived() return at
// once, until apply() starts over.
void cDeskGateway::refuse(const QString &other)
{
    m_state = State::Refused;
    const QString text = tr("Desks: another gateway (%1) already serves %2 on %3; this one does not serve")
                             .arg(other, m_topics.base, m_client->endpoint());
    setStatus(text);
    emit refused(text);
}

// Two gateways that connect at the same moment may both find nothing retained. So each says what
// it does on the claim topic (never retained: a claim is only true while it is being made):
// "checking" at every connect, "serving" once it serves, "withdrawn" when it stops serving for
// another. Whoever hears a rival's claim answers once with its own, so each hears the other
// whichever subscribed first. A gateway that hears a rival serve before its own check is over does
// not serve; of two that serve, the one with the lower instance id keeps serving and the other
// steps down. The one that stays puts its site, status and states back once the other has
// withdrawn, as the other may have overwritten them. The lowest serving id never steps down, so
// one gateway always serves; an established gateway's retained site and status turn every later
// one away before it claims to serve.
QString cDeskGateway::claimTopic() const
{
    return m_topics.base + QStringLiteral("/gateway/claim");
}

void cDeskGateway::publishClaim(const char *state)
{
    const QJsonObject claim{{QStringLiteral("instance"), m_instance}, {QStringLiteral("state"), QLatin1String(state)}};
    m_client->publish(claimTopic(), QJsonDocument(claim).toJson(QJsonDocument::Compact), false, 1);
}

// Suppose "a" and "b" both serve. "b" hears the claim of "a", finds it lower and steps down; "a"
// hears "b", finds it higher and answers "serving" once. When "withdrawn" comes from "b", "a"
// publishes its own data again. The ids are compared as strings, which gives both sides the same
// order.
void cDeskGateway::claimArrived(const cMqttClient::Message &message)
{
    // Claims are sent unretained, so a retained one says nothing about what a gateway is doing
    // now.
    if (message.retained)
        return;
    const QJsonObject claim = QJsonDocument::fromJson(message.payload).object();
    const QString rival = claim.value(QLatin1String("instance")).toString();
    const QString state = claim.value(QLatin1String("state")).toString();
    // The gateway is subscribed to the topic it publishes on and hears its own claims.
    if (rival.isEmpty() || rival == m_instance)
        return;
    // Ids come from the broker: made-up ones must not pile up.
    if (m_claimsAnswered.size() > 1000)
        m_claimsAnswered.clear();
    if (m_rivalsServing.size() > 1000)
        m_rivalsServing.clear();
    if (state == QLatin1String("withdrawn")) {
        m_rivalsServing.remove(rival);
        if (isServing())
            reassert();
        return;
    }
    if (state == QLatin1String("serving")) {
        // While checking, a serving rival is just noted and gets no answer; finishCheck() weighs
        // it once the probe is back.
        if (!isServing()) {
            m_rivalsServing.insert(rival);
            return;
        }
        if (rival < m_instance) {
            stepDown(rival);
            return;
        }
    } else if (state != QLatin1String("checking")) {
        return;
    }
    // Heard once, answered once: the rival may have subscribed after this one's claim went out.
    if (m_claimsAnswered.contains(rival + QLatin1Char(' ') + state))
        return;
    // The key includes the state, so a rival that goes on from "checking" to "serving" is answered
    // again. Without this memory two gateways would keep answering each other's answers.
    m_claimsAnswered.insert(rival + QLatin1Char(' ') + state);
    // Refused and switched-off gateways do not get this far, as messageArrived() turns them back,
    // so "checking" is true whenever this one does not serve.
    publishClaim(isServing() ? "serving" : "checking");
}

// Unlike stop(), this leaves the site topic alone, since the rival keeps serving under it. The
// state changes before updateWatching(), so that the devices' messages are let go, and refuse()
// comes last because it emits the signal that may end the process.
void cDeskGateway::stepDown(const QString &rival)
{
    m_client->unsubscribe(m_topics.desks());
    m_client->unsubscribe(m_topics.requests());
    m_desks.clear();
    m_state = State::Refused;
    updateWatching();
    // The last this one sends (before a headless run ends on the refusal): the one that stays then
    // puts back what this one may have overwritten.
    publishClaim("withdrawn");
    refuse(rival);
}

// Forced, because the comparison with the last published state looks at what this gateway sent,
// not at what the rival put on the broker since.
void cDeskGateway::reassert()
{
    m_client->publish(m_topics.status(), QByteArray(online.data(), online.size()), true, 1);
    publishSite();
    for (Device &entry : m_devices)
        publishState(entry, true);
}

// The state comes first: publishSite() and publishState() do nothing unless serving. Desks and
// requests are subscribed last, so the site and the states are sent before a request can be
// carried out.
void cDeskGateway::serve()
{
    m_state = State::Serving;
    publishClaim("serving");
    setStatus(tr("Desks: serving %1 on %2").arg(m_topics.base, m_client->endpoint()));
    m_client->publish(m_topics.status(), QByteArray(online.data(), online.size()), true, 1);
    publishSite();
    // Forced, as after a reconnect the broker may hold states from someone else, or none.
    for (Device &entry : m_devices)
        publishState(entry, true);
    m_client->subscribe(m_topics.desks(), 0);
    m_client->subscribe(m_topics.requests(), 0);
}

// Sends the complete list each time; being retained, it replaces the former one and also reaches
// desks that connect later.
void cDeskGateway::publishSite()
{
    if (!isServing())
        return;
    Site site;
    site.instance = m_instance;
    site.version = QCoreApplication::applicationVersion();
    site.relay1Caption = Ini::value(m_site->settings(), Settings::relay1).toString();
    site.relay2Caption = Ini::value(m_site->settings(), Settings::relay2).toString();
    site.allowExpert = m_allowExpert;
    for (const Device &entry : std::as_const(m_devices)) {
        if (!entry.device)
            continue;
        // A copy, so that clearing the passcode leaves the device's own record as it is.
        DeviceRecord record = entry.device->record();
        record.passcode.clear();
        site.devices.append({entry.id, record});
    }
    m_client->publish(m_topics.site(), siteJson(site), true, 1);
}

// Sends a state when it differs from the last one sent, which lets callers call it freely after
// anything that might have changed. `force` skips the comparison for when the broker's copy is in
// doubt.
void cDeskGateway::publishState(Device &entry, bool force)
{
    if (!entry.device || !isServing())
        return;
    const int missed = m_site->alerts() ? m_site->alerts()->unseenMissed(entry.device->ip()) : 0;
    const DeskProtocol::State state = DeskProtocol::stateOf(*entry.device, missed, entry.ring, entry.answeredAt);
    // `sent` is needed next to the comparison: a device whose first state happens to equal the
    // default one would otherwise not be published.
    if (!force && entry.sent && sameState(state, entry.published))
        return;
    entry.published = state;
    entry.sent = true;
    m_client->publish(m_topics.device(entry.id, "state"), stateJson(*entry.device, state), true, 1);
}

// Entries are carried over by topic id, so ring count, answering desk and last published state
// survive a reordered or edited list. A pointer or reference into m_devices from before this call
// is no longer valid afterwards.
void cDeskGateway::setDevices(const QList<SIP_Device *> &devices)
{
    QHash<QString, Device> before;
    for (const Device &entry : std::as_const(m_devices))
        before.insert(entry.id, entry);
    m_devices.clear();
    m_indexById.clear();
    m_indexByIp.clear();
    for (SIP_Device *device : devices) {
        const QString id = HomeAutomation::deviceTopicId(device->ip());
        // Taking the entry out leaves in `before` just the devices that are gone, whose retained
        // states are cleared below. An id not found gives a fresh entry.
        Device entry = before.take(id);
        entry.device = device;
        entry.id = id;
        entry.watched = false;
        // The size before the append is the position the entry is about to get.
        m_indexById.insert(id, int(m_devices.size()));
        m_indexByIp.insert(device->ip(), int(m_devices.size()));
        m_devices.append(entry);
    }
    if (isServing()) {
        // A removed device's state goes with it.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            m_client->publish(m_topics.device(it.key(), "state"), QByteArray(), true, 1);
        publishSite();
        for (Device &entry : m_devices)
            publishState(entry);
    }
    updateWatching();
}

// The bookkeeping runs even while not serving, so the ring count is right once serving begins. The
// entry is found by the address in the event, as `device` can be null.
void cDeskGateway::eventOccurred(const cEvent &event, SIP_Device *device)
{
    const auto index = m_indexByIp.constFind(event.deviceIp);
    if (index == m_indexByIp.cend())
        return;
    Device &entry = m_devices[*index];
    switch (event.kind) {
    case cEventKind::Ring:
        // A new ring is open to each desk again: if ring 4 was answered at "Reception", this makes
        // it ring 5 with nobody's name on it.
        ++entry.ring;
        entry.answeredAt.clear();
        break;
    case cEventKind::Answered:
        // Answered here, in the window, by the automation: all of it is this process's desk.
        if (entry.answeredAt.isEmpty())
            entry.answeredAt = m_ownDesk;
        break;
    default:
        break;
    }
    if (!isServing() || !device)
        return;
    // Sent after the count went up, so a ring event carries its own number, the one a desk returns
    // when it answers. The passcode is passed along to be masked out of the detail, which is why a
    // null device ends the method above.
    m_client->publish(m_topics.device(entry.id, "event"), eventJson(event, device->passcode(), entry.ring), false, 1);
    // The ring count and who answered are the gateway's own, not the device's: the device's change
    // signal may not come with them, so their state goes out on the next turn (unchanged: not sent).
    // A missed ring comes with the alert hub's missedChanged.
    if (event.kind != cEventKind::Ring && event.kind != cEventKind::Answered)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, ip = event.deviceIp] {
            // Looked up again by address: the device list may have been rebuilt before this turn,
            // and a reference kept from the event would then point nowhere.
            const auto again = m_indexByIp.constFind(ip);
            if (isServing() && again != m_indexByIp.cend())
                publishState(m_devices[*again]);
        },
        Qt::QueuedConnection);
}

// An empty payload means the desk has left. One that cannot be parsed changes nothing, so the
// desk's earlier announcement stays in force.
void cDeskGateway::deskAnnounced(const QString &desk, const QByteArray &payload)
{
    if (payload.isEmpty()) {
        m_desks.remove(desk);
    } else if (std::optional<DeskInfo> info = parseDesk(payload)) {
        if (info->name.isEmpty())
            info->name = desk;
        m_desks.insert(desk, *info);
    }
    updateWatching();
}

// Rebuilds the union of what the desks watch and then connects or disconnects where that differs
// from before. If one desk watches "a" and another "a" and "b", the second one leaving takes away
// "b" alone. To be called after a change of the desks, the devices or the serving state.
void cDeskGateway::updateWatching()
{
    m_watchAll = false;
    m_watchedIds.clear();
    for (const DeskInfo &desk : std::as_const(m_desks)) {
        for (const QString &id : desk.watching) {
            if (id == QLatin1String("*"))
                m_watchAll = true;
            else
                m_watchedIds.insert(id);
        }
    }
    // Only a watched device's messages are listened to: without a watching desk a device reports
    // to nobody, as on a headless run.
    for (Device &entry : m_devices) {
        const bool watched = isServing() && (m_watchAll || m_watchedIds.contains(entry.id));
        if (watched == entry.watched || !entry.device)
            continue;
        entry.watched = watched;
        if (!watched) {
            // The connected lambda cannot be named, so the null slot removes each statusUpdate
            // connection from this device to this object.
            disconnect(entry.device, &SIP_Device::statusUpdate, this, nullptr);
            continue;
        }
        // The lambda gets the id by value, since the entry moves or disappears when the list is
        // rebuilt.
        const QString id = entry.id;
        connect(
            entry.device, &SIP_Device::statusUpdate, this,
            [this, id](const QString &, const QString &, quint16 seqNr, const QString &status, const QString &param) {
                if (!isServing())
                    return;
                ++m_messagesPublished;
                // Neither retained nor acknowledged: it is a live view, and the retained state
                // tells a desk that comes later where the device stands.
                m_client->publish(m_topics.device(id, "message"), messageJson(seqNr, status, param), false, 0);
            });
    }
}

// The pointer leads into m_devices and holds until setDevices() runs again; do not keep it.
cDeskGateway::Device *cDeskGateway::entryOf(const QString &id)
{
    const auto index = m_indexById.constFind(id);
    return index == m_indexById.cend() ? nullptr : &m_devices[*index];
}

// The desk is known from the topic, not from anything in the payload. A request that passes the
// first test gets one response, be it a result or the reason for a refusal.
void cDeskGateway::request(const cMqttClient::Message &message, const QString &desk)
{
    // Answers go only where this desk may read them, never to a topic the request names at will.
    const QString responsePrefix = m_topics.base + QStringLiteral("/desk/") + desk + QLatin1Char('/');
    // Dropped without a response, as there is no proper topic to send one to. A retained request
    // would come again with every new subscription and be carried out each time.
    if (!message.responseTopic.startsWith(responsePrefix) || message.retained)
        return;
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    // Desk names come from the broker: the counts of many made-up ones must not pile up.
    if (m_requestBudget.size() > 1000)
        m_requestBudget.clear();
    QPair<qint64, int> &budget = m_requestBudget[desk];
    // The count belongs to one clock second and starts over with the next. A desk not seen before
    // starts from a zero entry, which this test replaces as well.
    if (budget.first != second)
        budget = {second, 0};
    // Counted before the comparison: the request that reaches the limit still passes, the next one
    // does not. Refused requests count too.
    if (++budget.second > requestsPerSecond) {
        respond(message, {false, QStringLiteral("too many requests"), {}});
        return;
    }
    QString reason;
    const std::optional<Request> parsed = parseRequest(message.payload, &reason);
    if (!parsed) {
        respond(message, {false, reason, {}});
        return;
    }
    // The name people read, if the desk has announced itself, else its topic name. The same text
    // goes into the device's record and is compared when two desks answer one ring.
    const QString name = m_desks.contains(desk) ? m_desks.value(desk).name : desk;
    respond(message, carryOut(*parsed, name));
}

// Actions that need no listed device, or look it up themselves, branch off first; the others share
// the lookup below. Each path ends in a response, and those that touch a device publish its state
// before returning, which sends nothing if nothing changed.
Response cDeskGateway::carryOut(const Request &request, const QString &deskName)
{
    if (request.action == QLatin1String("history"))
        return {true, QString(), historyPage(request.query)};
    if (request.action == QLatin1String("calls"))
        return {true, QString(), callsPage(request.query)};
    if (request.action == QLatin1String("addDevice") || request.action == QLatin1String("editDevice") ||
        request.action == QLatin1String("removeDevice"))
        return deviceListRequest(request, deskName);
    if (request.action == QLatin1String("expert"))
        return expertRequest(request, deskName);
    Device *entry = entryOf(request.device);
    if (!entry || !entry->device)
        return {false, QStringLiteral("no such device"), {}};
    SIP_Device *device = entry->device;
    const QString origin = QStringLiteral("at ") + deskName;
    const QString ip = device->ip();

    if (request.action == QLatin1String("seen")) {
        if (m_site->alerts())
            m_site->alerts()->markSeen(ip);
        device->noteCommandFrom(QStringLiteral("seen"), origin);
        publishState(*entry);
        return {true, QString(), {}};
    }
    if (request.action == QLatin1String("block")) {
        // Blocking a blocked device succeeds without being recorded a second time.
        if (device->isBlocked() != request.on) {
            device->setBlocked(request.on);
            device->noteCommandFrom(request.on ? QStringLiteral("block") : QStringLiteral("unblock"), origin);
        }
        publishState(*entry);
        return {true, QString(), {}};
    }

    // Accept, refuse and hangup belong to a ring, call and openDoor do not. Say ring 5 was
    // answered at "Reception": another desk naming ring 5, or none, hears "answered at Reception"
    // while the device still rings or talks, and one naming ring 4 hears that the ring is over.
    // "Reception" itself passes and can hang up.
    const bool answering = request.action == QLatin1String("accept") || request.action == QLatin1String("refuse") ||
                           request.action == QLatin1String("hangup");
    // One answer per ring: whoever took it first keeps it.
    if (answering && !entry->answeredAt.isEmpty() && entry->answeredAt != deskName &&
        (request.ring == 0 || request.ring == entry->ring) && device->devStat() >= SIP_Device::Ringing)
        return {false, QStringLiteral("answered at ") + entry->answeredAt, {}};
    // Catches a button pressed on an old notice after the device has rung again. Ring 0 names no
    // ring and is not checked.
    if (answering && request.ring > 0 && request.ring != entry->ring)
        return {false, QStringLiteral("that ring is over"), {}};

    QString refusal;
    if (request.action == QLatin1String("callIndex")) {
        // The range is tested before the cast, so a negative index is refused and does not turn
        // into a huge unsigned number.
        refusal = request.index >= 1 && request.index <= 116
                      ? m_site->perform(ip, cCallButton::Call, origin, uint(request.index)).refusal
                      : QStringLiteral("no such call index");
    } else {
        cCallButton button{};
        if (!buttonOfAction(request.action, &button))
            return {false, QStringLiteral("unknown action"), {}};
        // Read before the button is pressed, as pressing it may change the device's status, and
        // the clearing below has to use the same answer as the setting.
        const bool ringing = device->devStat() == SIP_Device::Ringing;
        // Entered ahead of perform(), so an Answered event raised by it finds the desk's name and
        // eventOccurred() leaves it. A refused accept takes the name back, and the ring stays open
        // for others.
        if (button == cCallButton::Accept && ringing)
            entry->answeredAt = deskName;
        refusal = m_site->perform(ip, button, origin).refusal;
        if (!refusal.isEmpty() && button == cCallButton::Accept && ringing)
            entry->answeredAt.clear();
    }
    publishState(*entry);
    if (!refusal.isEmpty())
        return {false, refusal, {}};
    return {true, QString(), {}};
}

namespace {

// The filter a desk's history query names; what it does not name does not filter.
cHistoryFilter filterOf(const QJsonObject &query)
{
    cHistoryFilter filter;
    filter.deviceIp = query.value(QLatin1String("ip")).toString();
    // Kinds this gateway does not know are skipped, so one unknown name does not spoil the query.
    for (const auto &kind : query.value(QLatin1String("kinds")).toArray()) {
        if (const std::optional<cEventKind> known = eventKindFromText(kind.toString()))
            filter.kinds.append(*known);
    }
    // An absent limit parses from an empty text into an invalid time.
    filter.from = QDateTime::fromString(query.value(QLatin1String("from")).toString(), Qt::ISODateWithMs);
    filter.to = QDateTime::fromString(query.value(QLatin1String("to")).toString(), Qt::ISODateWithMs);
    return filter;
}

// The row after which a page continues, usually the last one the desk has. Just id and time are
// filled in; without an "after" object there is none, and the page starts at the beginning.
std::optional<cStoredEvent> afterOf(const QJsonObject &query)
{
    const QJsonObject last = query.value(QLatin1String("after")).toObject();
    if (last.isEmpty())
        return std::nullopt;
    cStoredEvent stored;
    stored.id = last.value(QLatin1String("id")).toString().toLongLong();
    stored.event.time = QDateTime::fromString(last.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
    return stored;
}

} // namespace

// Looked up per row by the callers, since one page can mix devices. Empty when the address is not
// in the list.
QString cDeskGateway::passcodeOf(const QString &ip) const
{
    const auto index = m_indexByIp.constFind(ip);
    if (index == m_indexByIp.cend() || !m_devices.at(*index).device)
        return {};
    return m_devices.at(*index).device->passcode();
}

// "open" lets a desk tell a history that is not available from one without matching events; both
// come with an empty list.
QJsonObject cDeskGateway::historyPage(const QJsonObject &query)
{
    cHistoryStore *store = m_site->history();
    QJsonArray rows;
    if (!store || !store->isOpen())
        return {{QStringLiteral("events"), rows}, {QStringLiteral("open"), false}};
    // A missing limit counts as 100, then the bounds apply: 0 or a negative number gives one row,
    // a very large one gives historyPageLimit.
    const int limit = qBound(1, query.value(QLatin1String("limit")).toInt(100), historyPageLimit);
    store->flush();
    for (const cStoredEvent &stored : store->page(filterOf(query), afterOf(query), limit))
        rows.append(storedEventJson(stored, passcodeOf(stored.event.deviceIp)));
    return {{QStringLiteral("events"), rows}, {QStringLiteral("open"), true}};
}

// Works as historyPage() does, but for calls put together from events. "more" says whether calls
// remain, and "next", where present, has the id and time in the form afterOf() reads, so a desk
// can send it back as "after".
QJsonObject cDeskGateway::callsPage(const QJsonObject &query)
{
    cHistoryStore *store = m_site->history();
    QJsonArray rows;
    if (!store || !store->isOpen())
        return {{QStringLiteral("calls"), rows}, {QStringLiteral("open"), false}};
    cCallFilter filter;
    filter.events = filterOf(query);
    // Calls are chosen by outcome; event kinds in the query are dropped so that they cannot hide
    // the events a call is made of.
    filter.events.kinds.clear();
    for (const auto &outcome : query.value(QLatin1String("outcomes")).toArray()) {
        // Compares with the text of each outcome; a text that fits none adds nothing to the
        // filter.
        for (int i = 0; i < callOutcomeCount; ++i) {
            if (outcome.toString() == callOutcomeText(cCallOutcome(i)))
                filter.outcomes.append(cCallOutcome(i));
        }
    }
    const int limit = qBound(1, query.value(QLatin1String("limit")).toInt(100), historyPageLimit);
    store->flush();
    cCallHistory calls(store);
    const cCallHistory::Page page = calls.page(filter, afterOf(query), limit);
    for (const cCall &call : page.calls)
        rows.append(callJson(call, passcodeOf(call.start.deviceIp)));
    QJsonObject answer{
        {QStringLiteral("calls"), rows}, {QStringLiteral("more"), page.more}, {QStringLiteral("open"), true}};
    if (page.next)
        answer.insert(QStringLiteral("next"), storedEventJson(*page.next));
    return answer;
}

namespace {

// The checks of the device dialogs, with their texts: empty when the fields pass.
QString nameAndPortProblem(const Request &request)
{
    // The first problem found is the one reported, in the order name, port, passcode.
    if (QString problem = DeviceRules::nameProblem(request.name); !problem.isEmpty())
        return problem;
    if (!DeviceRules::isValidPort(request.port))
        return QStringLiteral("The port entered is invalid. The port must be a integer value between 1025 and 65534.");
    // Checked only if one was sent. Fewer than four characters can pass here, as paddedPasscode()
    // is applied before the passcode is stored.
    if (request.passcode && (request.passcode->size() > 4 || !DeviceRules::isValidPasscode(*request.passcode))) {
        return QStringLiteral("The passcode entered is invalid. The passcode may only contain the numbers 0-9 and "
                              "the characters '*' and '#'.");
    }
    return {};
}

// The position is worked out from the names in the list, so the device must not be in it at that
// moment: an edit takes it out first, or it would be listed twice.
void placeByName(QList<SIP_Device *> *list, SIP_Device *device)
{
    QStringList names;
    names.reserve(list->size());
    for (const SIP_Device *listed : std::as_const(*list))
        names << listed->name();
    list->insert(DeviceRules::placeByName(names, device->name()), device);
}

} // namespace

// Refusals come before the first change, so a refused request leaves the list as it was. Adding,
// editing and removing then share the end: the site is told, the list saved, the change recorded
// and signalled.
Response cDeskGateway::deviceListRequest(const Request &request, const QString &deskName)
{
    if (!m_allowExpert)
        return {false, QStringLiteral("the device list is managed at the gateway"), {}};
    // Someone at the gateway has the list open; two edits at once could overwrite each other.
    if (m_listBusy)
        return {false, QStringLiteral("the device list is being edited at the gateway"), {}};
    QList<SIP_Device *> *list = m_site->editableDevices();
    SIP_Device *removed = nullptr;
    SIP_Device *changed = nullptr;
    QString what;
    if (request.action == QLatin1String("addDevice")) {
        if (request.name.isEmpty())
            return {false, QStringLiteral("A name is required to add the device."), {}};
        if (!DeviceRules::isDottedIPv4(request.ip))
            return {false, QStringLiteral("The IP entered is not a valid IPv4 address."), {}};
        if (const QString problem = nameAndPortProblem(request); !problem.isEmpty())
            return {false, problem, {}};
        // The address has to be unique because devices are found by it, in m_indexByIp as well as
        // in the site.
        if (m_site->device(request.ip))
            return {false, QStringLiteral("Couldn't add device. A device with this IP address already exists."), {}};
        quint16 port = 0;
        // Called again for the number alone: nameAndPortProblem() has already accepted this text,
        // so the result needs no test.
        DeviceRules::isValidPort(request.port, &port);
        changed = new SIP_Device(request.name, request.ip, port,
                                 DeviceRules::paddedPasscode(request.passcode.value_or(QString())), QString(),
                                 QString(), QString());
        placeByName(list, changed);
        what = QStringLiteral("added ") + request.ip;
    } else {
        Device *entry = entryOf(request.device);
        if (!entry || !entry->device)
            return {false, QStringLiteral("no such device"), {}};
        // Kept apart from `entry`, which points into m_devices and may be gone once the site has
        // announced the changed list.
        SIP_Device *device = entry->device;
        if (request.action == QLatin1String("removeDevice")) {
            // Recorded while the device is still listed: the History keeps who removed it.
            device->noteCommandFrom(QStringLiteral("removed"), QStringLiteral("at ") + deskName);
            list->removeAll(device);
            // Cuts the device's outgoing signals at once, as the object itself lives on until
            // deleteLater() takes effect.
            QObject::disconnect(device, nullptr, nullptr, nullptr);
            removed = device;
            what = QStringLiteral("removed ") + device->ip();
        } else {
            if (const QString problem = nameAndPortProblem(request); !problem.isEmpty())
                return {false, problem, {}};
            quint16 port = 0;
            DeviceRules::isValidPort(request.port, &port);
            // An edit changes name, port and passcode. The address stays, and with it the topic id
            // derived from it, so the device's retained state and ring count carry on.
            device->setName(request.name);
            device->setPort(port);
            // A desk never learns the passcode: without a new one the stored one stays.
            if (request.passcode)
                device->setPasscode(DeviceRules::paddedPasscode(*request.passcode));
            // Taken out and put in again because a new name may belong at another place.
            list->removeAll(device);
            placeByName(list, device);
            what = QStringLiteral("edited ") + device->ip();
            changed = device;
        }
    }
    m_site->updateDeviceList();
    m_site->save();
    // Recorded after the update, the other way round from a removal: an added device is not listed
    // before that, and the record is meant to find it in the list.
    if (changed)
        changed->noteCommandFrom(request.action == QLatin1String("addDevice") ? QStringLiteral("added")
                                                                              : QStringLiteral("edited"),
                                 QStringLiteral("at ") + deskName);
    // Views that got the previous list may still hold the removed device until this turn ends.
    if (removed)
        removed->deleteLater();
    qInfo("Doorlinx desks: device list %s at %s", qPrintable(what), qPrintable(deskName));
    emit deviceListEdited();
    return {true, QString(), {}};
}

// Sends one frame chosen by the desk. It needs the same permission as editing the device list, and
// the payload has to match the pattern of its kind before a frame is built from it.
Response cDeskGateway::expertRequest(const Request &request, const QString &deskName)
{
    if (!m_allowExpert)
        return {false, QStringLiteral("expert frames are sent at the gateway only"), {}};
    Device *entry = entryOf(request.device);
    if (!entry || !entry->device)
        return {false, QStringLiteral("no such device"), {}};
    // What the Advanced Controls window can build: a selector and two digits, a letter and four.
    static const QRegularExpression remote(QStringLiteral("^[1-9A-F][0-9A-F]{2}$"));
    // "A00FF" and "a00FF" pass, "A00ff" does not: the letter may have either case, the digits must
    // be upper case. For a remote payload "1F0" passes and "0F0" does not, as its selector starts
    // at 1.
    static const QRegularExpression command(QStringLiteral("^[A-Za-z][0-9A-F]{4}$"));
    // Kind and payload have to agree, so a command's payload sent as "remote" is refused.
    const bool isRemote = request.kind == QLatin1String("remote") && remote.match(request.payload).hasMatch();
    const bool isCommand = request.kind == QLatin1String("command") && command.match(request.payload).hasMatch();
    if (!isRemote && !isCommand)
        return {false, QStringLiteral("no such frame"), {}};
    if (!m_site->endpoint())
        return {false, QStringLiteral("no endpoint"), {}};
    SIP_Device *device = entry->device;
    const QString localHex = ipToHex(Ini::value(m_site->settings(), Settings::clientIp).toString());
    // The passcode goes in here, at the gateway; sent once, unacknowledged, as from the window.
    const QString frame = isCommand ? commandFrame(localHex, device->sendSeqNr(), device->passcode(), request.payload)
                                    : remoteFrame(localHex, device->sendSeqNr(), request.payload, device->passcode());
    // Advanced after the frame was built with the current number, so the next frame to this device
    // gets a new one.
    device->incSendSeqNr();
    m_site->endpoint()->sendDatagram(device->ip(), device->port(), frame);
    // Records that a frame was sent and from which desk, not what was in it.
    device->noteCommandFrom(QStringLiteral("frame"), QStringLiteral("at ") + deskName);
    return {true, QString(), {}};
}

// The correlation data goes back as it came, which lets a desk with several requests under way
// match each response to its request.
void cDeskGateway::respond(const cMqttClient::Message &message, const Response &response)
{
    m_client->publish(message.responseTopic, responseJson(response.ok, response.reason, response.body), 1, QString(),
                      message.correlationData);
}
