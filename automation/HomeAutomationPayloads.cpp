/*
 * Turns the state, events and settings of the intercoms into MQTT topics and JSON payloads, and
 * judges the commands that come back. Nothing here sends or remembers anything: the functions work
 * from their arguments, and the caller keeps the last DeviceState and does the publishing.
 * stateOf() takes a snapshot of a device, from which stateJson() makes the state payload and
 * discovery() the Home Assistant configs that point at the state, event, availability and command
 * topics. The words must agree across functions: the discovery templates test the fields
 * eventJson() writes, the options come from statusText(), and the buttons press what
 * decideCommand() accepts.
 */
#include "automation/HomeAutomationPayloads.h"

#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace HomeAutomation {

namespace {

// Puts one asterisk for each character of the passcode wherever it occurs, so "call 1234" with
// passcode "1234" becomes "call ****". An empty passcode must be skipped, because replacing an
// empty string would match between all characters and fill the text with insertions.
QString masked(QString text, const QString &passcode)
{
    if (!passcode.isEmpty())
        text.replace(passcode, QString(passcode.size(), QLatin1Char('*')));
    return text;
}

// "Simulated intercom  v1.3": the device type and, after two blanks, the board's version.
QJsonObject deviceObject(const Topics &topics, const QString &key, const DeviceState &state)
{
    // The identifier is built from the key, not from the address, so a device with a reported ID
    // stays the same device in Home Assistant after it moves. The node in front keeps it apart
    // from the devices of other installations.
    QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{QString(topics.node() + QLatin1Char('_') + key)}},
                       {QStringLiteral("name"), state.name},
                       {QStringLiteral("manufacturer"), QLatin1String(manufacturer)},
                       {QStringLiteral("via_device"), topics.node()}};
    // In "Simulated intercom  v1.3" the first double blank is at 18: the 18 characters before it
    // give the model, the rest, trimmed, gives "v1.3". Without a double blank the whole text is
    // the model and there is no board version.
    const qsizetype gap = state.hardware.indexOf(QLatin1String("  "));
    const QString model = (gap < 0 ? state.hardware : state.hardware.left(gap)).trimmed();
    const QString board = gap < 0 ? QString() : state.hardware.mid(gap).trimmed();
    // Empty values are left out of the config rather than sent as empty strings, since a device
    // may not have told them yet. When they arrive, sameIdentity() differs and the config is sent
    // again.
    if (!model.isEmpty())
        device.insert(QStringLiteral("model"), model);
    if (!board.isEmpty())
        device.insert(QStringLiteral("hw_version"), board);
    if (!state.software.isEmpty())
        device.insert(QStringLiteral("sw_version"), state.software);
    return device;
}

QJsonObject origin()
{
    return QJsonObject{{QStringLiteral("name"), QLatin1String(programName)},
                       {QStringLiteral("sw_version"), QStringLiteral(DOORLINX_VERSION)},
                       {QStringLiteral("support_url"), QStringLiteral(DOORLINX_HOMEPAGE)}};
}

// The config topic of one entity: <prefix>/<component>/doorlinx_<installation>/<key>_<object>/config.
QString configTopic(const Topics &topics, const char *component, const QString &key, const char *object)
{
    // discovery() and discoveryTopics() both build their topics here, which is what lets a removal
    // hit exactly the topics that were published. The doorbell of key "id_SIM_2" ends in
    // "/id_SIM_2_doorbell/config".
    return topics.discoveryPrefix + QLatin1Char('/') + QLatin1String(component) + QLatin1Char('/') + topics.node() +
           QLatin1Char('/') + key + QLatin1Char('_') + QLatin1String(object) + QStringLiteral("/config");
}

// One kind of entity a device has. The component is the Home Assistant platform level of the
// config topic; the object ends both the topic and the unique_id, so changing either text leaves
// the old entity behind on brokers that already hold it.
struct Entity
{
    const char *component;
    const char *object;
};
constexpr Entity doorbellEntity{"event", "doorbell"};
constexpr Entity callEntity{"event", "call"};
constexpr Entity connectivityEntity{"binary_sensor", "connectivity"};
constexpr Entity callStateEntity{"sensor", "call_state"};
constexpr Entity acceptEntity{"button", "accept"};
constexpr Entity refuseEntity{"button", "refuse"};
constexpr Entity hangUpEntity{"button", "hangup"};
constexpr Entity openDoorEntity{"button", "open_door"};
// Must name each entity discovery() can publish. One left out would not be removed with its
// device, and the bridge would take its retained config for a leftover and clear it.
constexpr Entity allEntities[] = {doorbellEntity, callEntity,   connectivityEntity, callStateEntity,
                                  acceptEntity,   refuseEntity, hangUpEntity,       openDoorEntity};

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QString deviceTopicId(const QString &ip)
{
    QString id = ip;
    id.replace(QLatin1Char('.'), QLatin1Char('_'));
    return id;
}

QString deviceKey(const DeviceState &state)
{
    if (state.deviceId.isEmpty())
        return deviceTopicId(state.ip);
    // One topic level of plain characters, whatever the device calls itself.
    QString key = QStringLiteral("id_") + state.deviceId;
    for (QChar &c : key) {
        // isLetterOrNumber() also accepts letters outside ASCII, hence the second test. A "/"
        // would add a topic level and "+" or "#" are MQTT wildcards, so they become underscores
        // too: "SIM/2" gives "id_SIM_2".
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    return key;
}

// The bridge publishes nothing for a device whose state equals the last one sent. A new field must
// be added here as well, or a change in it alone would never go out.
bool DeviceState::operator==(const DeviceState &other) const
{
    return name == other.name && ip == other.ip && connection == other.connection && status == other.status &&
           callNumber == other.callNumber && relay1 == other.relay1 && relay2 == other.relay2 &&
           blocked == other.blocked && missed == other.missed && available == other.available &&
           hardware == other.hardware && software == other.software && deviceId == other.deviceId;
}

// The ID is shown only while the device is online, as in "Online (SIM_2)". An unlisted remCon
// gives an empty text.
QString connectionText(int remCon, const QString &id, int timeouts, int resets)
{
    const QString suffix = id.isEmpty() ? QString() : QStringLiteral(" (") + id + QLatin1Char(')');
    switch (remCon) {
    case SIP_Device::RemoteOffline:
        return QStringLiteral("Offline");
    case SIP_Device::RemoteOnline:
        return QStringLiteral("Online") + suffix;
    case SIP_Device::RemoteTimedOut:
        return QStringLiteral("Timeout");
    case SIP_Device::RemoteReconnected:
        // A reconnected device without timeouts and with at most one reset reads as plain
        // "Online". Otherwise the counters follow: 3 timeouts and 2 resets give "Online (SIM_2)
        // 3-2".
        if (timeouts == 0 && resets <= 1)
            return QStringLiteral("Online") + suffix;
        return QStringLiteral("Online%1 %2-%3").arg(suffix).arg(timeouts).arg(resets);
    default:
        return QString();
    }
}

// These texts are also the options of the call state sensor in discovery(). An unlisted devStat
// gives an empty text, which the sensor's template turns into "None".
QString statusText(int devStat)
{
    switch (devStat) {
    case SIP_Device::SipUnregistered:
        return QStringLiteral("SIP unregistered");
    case SIP_Device::SipRegistered:
        return QStringLiteral("SIP registered");
    case SIP_Device::Calling:
        return QStringLiteral("Calling");
    case SIP_Device::Ringing:
        return QStringLiteral("Ringing");
    case SIP_Device::Connected:
        return QStringLiteral("Connected");
    default:
        return QString();
    }
}

DeviceState stateOf(const SIP_Device &device, int missed)
{
    const QString passcode = device.passcode();
    DeviceState state;
    state.name = masked(device.name(), passcode);
    state.ip = device.ip();
    // Masked after it is put together, because the text can carry the reported ID.
    state.connection =
        masked(connectionText(device.remCon(), device.id(), device.timeouts(), device.resets()), passcode);
    state.status = statusText(device.devStat());
    state.callNumber = masked(device.callInfo(), passcode);
    state.deviceId = masked(device.id(), passcode);
    state.relay1 = device.relay1();
    state.relay2 = device.relay2();
    state.blocked = device.isBlocked();
    state.missed = missed;
    // A reconnected device counts as available just like one that is online; offline and timed out
    // ones do not. This decides the "online" or "offline" on the device's availability topic.
    state.available = device.remCon() == SIP_Device::RemoteOnline || device.remCon() == SIP_Device::RemoteReconnected;
    state.hardware = masked(device.hardware(), passcode);
    state.software = masked(device.software(), passcode);
    return state;
}

// Availability, hardware, software and the reported ID are not in this payload: the first has its
// own topic, the others go into the discovery config. The "status" key is read by the call state
// template, so the two must change together.
QByteArray stateJson(const DeviceState &state)
{
    const QJsonObject object{{QStringLiteral("name"), state.name},
                             {QStringLiteral("ip"), state.ip},
                             {QStringLiteral("connection"), state.connection},
                             {QStringLiteral("status"), state.status},
                             {QStringLiteral("call_number"), state.callNumber},
                             {QStringLiteral("relay1"), state.relay1},
                             {QStringLiteral("relay2"), state.relay2},
                             {QStringLiteral("blocked"), state.blocked},
                             {QStringLiteral("missed"), state.missed}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray eventJson(const cEvent &event, const QString &passcode, bool replayed)
{
    QJsonObject object{{QStringLiteral("event_type"), QString(event.kindText())},
                       {QStringLiteral("time"), event.isoTime()},
                       {QStringLiteral("detail"), masked(event.detail, passcode)}};
    // The key is written only when true, because the discovery templates ask whether it is
    // defined, not what it holds. A "replayed": false would make the doorbell drop a live ring and
    // the call entity take it.
    if (replayed)
        object.insert(QStringLiteral("replayed"), true);
    return compact(object);
}

// The answer to a command. The reason is empty when the command was carried out, otherwise it
// tells why not.
QByteArray resultJson(const QString &command, bool ok, const QString &reason)
{
    const QJsonObject object{
        {QStringLiteral("command"), command}, {QStringLiteral("ok"), ok}, {QStringLiteral("reason"), reason}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Two names for one device are at work: the id, from the address, leads to the topics it is
// published on, while the key names its configs and entities. A device with a reported ID that
// changes its address thus keeps its entities, and their configs point to the new topics.
QList<Message> discovery(const Topics &topics, const DeviceState &state, bool allowDoorOpening)
{
    const QString id = deviceTopicId(state.ip);
    const QString key = deviceKey(state);
    const QString uniquePrefix = topics.node() + QLatin1Char('_') + key + QLatin1Char('_');
    const QJsonObject bridgeOnline{{QStringLiteral("topic"), topics.status()}};
    const QJsonArray bothOnline{bridgeOnline,
                                QJsonObject{{QStringLiteral("topic"), topics.device(id, "availability")}}};
    const QJsonObject device = deviceObject(topics, key, state);
    // The fields all entities share. With the mode "all" an entity is available only while each
    // topic in its list says "online", so the bridge's "offline" greys out the entities of all its
    // devices at once.
    const auto entity = [&](const Entity &which, const QString &name, const QJsonArray &availability) {
        return QJsonObject{{QStringLiteral("name"), name},
                           {QStringLiteral("unique_id"), QString(uniquePrefix + QLatin1String(which.object))},
                           {QStringLiteral("availability"), availability},
                           {QStringLiteral("availability_mode"), QStringLiteral("all")},
                           {QStringLiteral("device"), device},
                           {QStringLiteral("origin"), origin()}};
    };
    // Retained, so that Home Assistant finds the configs on the broker when it subscribes later
    // than they were sent.
    const auto message = [&](const Entity &which, const QJsonObject &config) {
        return Message{configTopic(topics, which.component, key, which.object), compact(config), true};
    };

    // A doorbell automation fires on every state change of its entity: it sees live rings only. A
    // template that renders "{}" makes Home Assistant drop the message without a word.
    QJsonObject doorbell = entity(doorbellEntity, QStringLiteral("Doorbell"), bothOnline);
    doorbell.insert(QStringLiteral("device_class"), QStringLiteral("doorbell"));
    doorbell.insert(QStringLiteral("event_types"), QJsonArray{QString(eventKindText(cEventKind::Ring))});
    doorbell.insert(QStringLiteral("state_topic"), topics.device(id, "event"));
    // A live ring passes through whole; a ring with "replayed", or an event of another type,
    // renders as "{}". The call entity listens on the same topic with the opposite condition, so
    // each event reaches exactly one of the two.
    doorbell.insert(QStringLiteral("value_template"),
                    QStringLiteral("{{ value if value_json.event_type == 'ring' and value_json.replayed is not "
                                   "defined else '{}' }}"));

    // Everything else, and a ring told after an outage, which must not ring a chime now.
    QJsonArray callTypes;
    // Counts through the enum, so the kinds must be numbered from 0 without gaps up to
    // eventKindCount. Ring is among them because a replayed ring arrives at this entity.
    for (int kind = 0; kind < eventKindCount; ++kind)
        callTypes.append(QString(eventKindText(cEventKind(kind))));
    QJsonObject call = entity(callEntity, QStringLiteral("Call"), bothOnline);
    call.insert(QStringLiteral("event_types"), callTypes);
    call.insert(QStringLiteral("state_topic"), topics.device(id, "event"));
    call.insert(QStringLiteral("value_template"),
                QStringLiteral("{{ '{}' if value_json.event_type == 'ring' and value_json.replayed is not defined "
                               "else value }}"));

    // Gated by the bridge alone: a door that fell silent reads "off", not "unavailable".
    QJsonObject connectivity = entity(connectivityEntity, QStringLiteral("Connectivity"), QJsonArray{bridgeOnline});
    connectivity.insert(QStringLiteral("device_class"), QStringLiteral("connectivity"));
    connectivity.insert(QStringLiteral("state_topic"), topics.device(id, "availability"));
    connectivity.insert(QStringLiteral("payload_on"), QStringLiteral("online"));
    connectivity.insert(QStringLiteral("payload_off"), QStringLiteral("offline"));

    // An enum sensor accepts only values from its options, so they are made by statusText() itself
    // instead of being written out a second time.
    QJsonArray options;
    for (int devStat : {SIP_Device::SipUnregistered, SIP_Device::SipRegistered, SIP_Device::Calling,
                        SIP_Device::Ringing, SIP_Device::Connected})
        options.append(statusText(devStat));
    QJsonObject callState = entity(callStateEntity, QStringLiteral("Call state"), bothOnline);
    callState.insert(QStringLiteral("device_class"), QStringLiteral("enum"));
    callState.insert(QStringLiteral("options"), options);
    callState.insert(QStringLiteral("state_topic"), topics.device(id, "state"));
    // A state the device has not told yet is unknown ("None"), never a value outside the options.
    callState.insert(QStringLiteral("value_template"),
                     QStringLiteral("{{ value_json.status if value_json.status else 'None' }}"));
    // The same JSON also supplies the attributes, so the call number, the relays and the missed
    // count show up on this sensor without entities of their own.
    callState.insert(QStringLiteral("json_attributes_topic"), topics.device(id, "state"));

    // The press text is sent to the command topic as it stands and must be a word decideCommand()
    // knows.
    const auto button = [&](const Entity &which, const QString &name, const char *press) {
        QJsonObject config = entity(which, name, bothOnline);
        config.insert(QStringLiteral("command_topic"), topics.device(id, "command"));
        config.insert(QStringLiteral("payload_press"), QLatin1String(press));
        return message(which, config);
    };

    QList<Message> messages{message(doorbellEntity, doorbell),
                            message(callEntity, call),
                            message(connectivityEntity, connectivity),
                            message(callStateEntity, callState),
                            button(acceptEntity, QStringLiteral("Accept"), "accept"),
                            button(refuseEntity, QStringLiteral("Refuse"), "refuse"),
                            button(hangUpEntity, QStringLiteral("Hang up"), "hangup")};
    // Both branches write to the same topic, so withdrawing the permission removes a button
    // published earlier. decideCommand() checks the permission again, since a client can send
    // "open" without having the button.
    if (allowDoorOpening)
        messages.append(button(openDoorEntity, QStringLiteral("Open door"), "open"));
    else
        messages.append(
            {configTopic(topics, openDoorEntity.component, key, openDoorEntity.object), QByteArray(), true});
    return messages;
}

QStringList discoveryTopics(const Topics &topics, const QString &key)
{
    QStringList names;
    for (const Entity &entity : allEntities)
        names.append(configTopic(topics, entity.component, key, entity.object));
    return names;
}

// Covers the whole list, the "Open door" button included, whether or not it was published: an
// empty retained message on a topic that holds nothing changes nothing there.
QList<Message> discoveryRemoval(const Topics &topics, const QString &key)
{
    QList<Message> messages;
    for (const QString &name : discoveryTopics(topics, key))
        messages.append({name, QByteArray(), true});
    return messages;
}

// The identifier is the bare node, the same value deviceObject() gives as "via_device", which ties
// the intercoms to this device. There is no availability list: with the status topic in it, a lost
// bridge would read "unavailable" instead of "off".
Message bridgeDiscovery(const Topics &topics)
{
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{topics.node()}},
        {QStringLiteral("name"), QStringLiteral("%1 on %2").arg(QLatin1String(programName), topics.host)},
        {QStringLiteral("manufacturer"), QLatin1String(manufacturer)},
        {QStringLiteral("model"), QLatin1String(programName)},
        {QStringLiteral("sw_version"), QStringLiteral(DOORLINX_VERSION)}};
    // Its own connection to the broker: the will says "offline" when it vanishes.
    const QJsonObject config{{QStringLiteral("name"), QStringLiteral("Broker connection")},
                             {QStringLiteral("unique_id"), QString(topics.node() + QStringLiteral("_bridge"))},
                             {QStringLiteral("device_class"), QStringLiteral("connectivity")},
                             {QStringLiteral("state_topic"), topics.status()},
                             {QStringLiteral("payload_on"), QStringLiteral("online")},
                             {QStringLiteral("payload_off"), QStringLiteral("offline")},
                             {QStringLiteral("device"), device},
                             {QStringLiteral("origin"), origin()}};
    return {topics.discoveryPrefix + QStringLiteral("/binary_sensor/") + topics.node() +
                QStringLiteral("/bridge/config"),
            compact(config), true};
}

bool isLegacyConfig(const Topics &topics, const QString &id, const QString &topic, const QByteArray &config)
{
    const QString node = QStringLiteral("doorlinx_") + id;
    // Counted from the end, so a discovery prefix of several levels does no harm: in
    // ".../event/doorlinx_127_0_0_2/doorbell/config" the third level from the end is the node.
    if (!topic.startsWith(topics.discoveryPrefix + QLatin1Char('/')) || topic.section(QLatin1Char('/'), -3, -3) != node)
        return false;
    const QJsonObject object = QJsonDocument::fromJson(config).object();
    // The closing slash matters: without it "127_0_0_2" would also match the topics of
    // "127_0_0_20".
    const QString own = topics.base + QLatin1Char('/') + id + QLatin1Char('/');
    // Buttons have a command topic but no state topic, so both are tried. A payload that is not a
    // JSON object yields empty strings and so false.
    return object.value(QLatin1String("state_topic")).toString().startsWith(own) ||
           object.value(QLatin1String("command_topic")).toString().startsWith(own);
}

QString deviceTopicIdOfConfig(const Topics &topics, const QByteArray &config)
{
    const QString state = QJsonDocument::fromJson(config).object().value(QLatin1String("state_topic")).toString();
    const QString prefix = topics.base + QLatin1Char('/');
    if (!state.startsWith(prefix))
        return QString();
    const QStringList levels = state.mid(prefix.size()).split(QLatin1Char('/'));
    // With base "home", "home/127_0_0_2/state" leaves two levels and gives "127_0_0_2". The
    // bridge's own "home/status" leaves one and gives nothing, as does a button's config, which
    // has no state topic.
    return levels.size() == 2 ? levels.first() : QString();
}

// Judges the payload in a fixed order: retained, then the word, then the permission for the door.
// On a refusal the button keeps its default, Accept, so a caller must look at ok before using it.
CommandDecision decideCommand(const QByteArray &payload, bool retained, int devStat, bool allowDoorOpening)
{
    const auto refused = [](const char *reason) { return CommandDecision{false, QLatin1String(reason)}; };
    // A retained command would be carried out again at every reconnect: a retained "open" would
    // open the door each time.
    if (retained)
        return refused("retained command ignored");
    // Blanks and line ends around the word are dropped, but case counts: "open\n" is accepted,
    // "Open" is an unknown command.
    const QByteArray command = payload.trimmed();
    cCallButton button;
    if (command == "accept")
        button = cCallButton::Accept;
    else if (command == "refuse")
        button = cCallButton::Refuse;
    else if (command == "hangup")
        button = devStat == SIP_Device::Ringing ? cCallButton::Refuse : cCallButton::HangUp;
    else if (command == "open")
        button = cCallButton::OpenDoor;
    else
        return refused("unknown command");
    if (button == cCallButton::OpenDoor && !allowDoorOpening)
        return refused("door opening not allowed");
    return CommandDecision{true, QString(), button};
}

} // namespace HomeAutomation
