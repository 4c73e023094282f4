#include "automation/HomeAutomationPayloads.h"

#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace HomeAutomation {

namespace {

QString masked(QString text, const QString &passcode)
{
    if (!passcode.isEmpty())
        text.replace(passcode, QString(passcode.size(), QLatin1Char('*')));
    return text;
}

QJsonObject deviceObject(const QString &id, const DeviceState &state)
{
    QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{QString(QStringLiteral("doorlinx_") + id)}},
                       {QStringLiteral("name"), state.name}};
    if (!state.hardware.isEmpty())
        device.insert(QStringLiteral("model"), state.hardware);
    if (!state.software.isEmpty())
        device.insert(QStringLiteral("sw_version"), state.software);
    return device;
}

// The config topic of one entity: <prefix>/<component>/doorlinx_<id>/<object>/config.
QString configTopic(const Topics &topics, const char *component, const QString &id, const char *object)
{
    return topics.discoveryPrefix + QLatin1Char('/') + QLatin1String(component) + QStringLiteral("/doorlinx_") + id +
           QLatin1Char('/') + QLatin1String(object) + QStringLiteral("/config");
}

struct Entity
{
    const char *component;
    const char *object;
};
constexpr Entity ringEntity{"event", "ring"};
constexpr Entity connectivityEntity{"binary_sensor", "connectivity"};
constexpr Entity callStateEntity{"sensor", "call_state"};
constexpr Entity openDoorEntity{"button", "open_door"};
constexpr Entity allEntities[] = {ringEntity, connectivityEntity, callStateEntity, openDoorEntity};

} // namespace

QString deviceTopicId(const QString &ip)
{
    QString id = ip;
    id.replace(QLatin1Char('.'), QLatin1Char('_'));
    return id;
}

bool DeviceState::operator==(const DeviceState &other) const
{
    return name == other.name && ip == other.ip && connection == other.connection && status == other.status &&
           callNumber == other.callNumber && relay1 == other.relay1 && relay2 == other.relay2 &&
           blocked == other.blocked && missed == other.missed && available == other.available &&
           hardware == other.hardware && software == other.software;
}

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
        if (timeouts == 0 && resets <= 1)
            return QStringLiteral("Online") + suffix;
        return QStringLiteral("Online%1 %2-%3").arg(suffix).arg(timeouts).arg(resets);
    default:
        return QString();
    }
}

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
    state.connection =
        masked(connectionText(device.remCon(), device.id(), device.timeouts(), device.resets()), passcode);
    state.status = statusText(device.devStat());
    state.callNumber = masked(device.callInfo(), passcode);
    state.relay1 = device.relay1();
    state.relay2 = device.relay2();
    state.blocked = device.isBlocked();
    state.missed = missed;
    state.available = device.remCon() == SIP_Device::RemoteOnline || device.remCon() == SIP_Device::RemoteReconnected;
    state.hardware = masked(device.hardware(), passcode);
    state.software = masked(device.software(), passcode);
    return state;
}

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

QByteArray eventJson(const cEvent &event, const QString &passcode)
{
    const QJsonObject object{{QStringLiteral("event_type"), QString(event.kindText())},
                             {QStringLiteral("time"), event.isoTime()},
                             {QStringLiteral("detail"), masked(event.detail, passcode)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray resultJson(const QString &command, bool ok, const QString &reason)
{
    const QJsonObject object{
        {QStringLiteral("command"), command}, {QStringLiteral("ok"), ok}, {QStringLiteral("reason"), reason}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QList<Message> discovery(const Topics &topics, const DeviceState &state, bool allowDoorOpening)
{
    const QString id = deviceTopicId(state.ip);
    const QString uniquePrefix = QStringLiteral("doorlinx_") + id + QLatin1Char('_');
    const QJsonArray availability{QJsonObject{{QStringLiteral("topic"), topics.status()}},
                                  QJsonObject{{QStringLiteral("topic"), topics.device(id, "availability")}}};
    const QJsonObject device = deviceObject(id, state);
    const auto entity = [&](const char *object, const QString &name) {
        return QJsonObject{{QStringLiteral("name"), name},
                           {QStringLiteral("unique_id"), QString(uniquePrefix + QLatin1String(object))},
                           {QStringLiteral("availability"), availability},
                           {QStringLiteral("availability_mode"), QStringLiteral("all")},
                           {QStringLiteral("device"), device}};
    };
    const auto compact = [](const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };

    QJsonArray eventTypes;
    for (int kind = 0; kind < eventKindCount; ++kind)
        eventTypes.append(QString(eventKindText(cEventKind(kind))));
    QJsonObject ring = entity(ringEntity.object, QStringLiteral("Ring"));
    ring.insert(QStringLiteral("device_class"), QStringLiteral("doorbell"));
    ring.insert(QStringLiteral("event_types"), eventTypes);
    ring.insert(QStringLiteral("state_topic"), topics.device(id, "event"));

    QJsonObject connectivity = entity(connectivityEntity.object, QStringLiteral("Connectivity"));
    connectivity.insert(QStringLiteral("device_class"), QStringLiteral("connectivity"));
    connectivity.insert(QStringLiteral("state_topic"), topics.device(id, "availability"));
    connectivity.insert(QStringLiteral("payload_on"), QStringLiteral("online"));
    connectivity.insert(QStringLiteral("payload_off"), QStringLiteral("offline"));

    QJsonObject callState = entity(callStateEntity.object, QStringLiteral("Call state"));
    callState.insert(QStringLiteral("state_topic"), topics.device(id, "state"));
    callState.insert(QStringLiteral("value_template"), QStringLiteral("{{ value_json.status }}"));
    callState.insert(QStringLiteral("json_attributes_topic"), topics.device(id, "state"));

    QList<Message> messages{
        {configTopic(topics, ringEntity.component, id, ringEntity.object), compact(ring), true},
        {configTopic(topics, connectivityEntity.component, id, connectivityEntity.object), compact(connectivity), true},
        {configTopic(topics, callStateEntity.component, id, callStateEntity.object), compact(callState), true}};
    QByteArray button;
    if (allowDoorOpening) {
        QJsonObject openDoor = entity(openDoorEntity.object, QStringLiteral("Open door"));
        openDoor.insert(QStringLiteral("command_topic"), topics.device(id, "command"));
        openDoor.insert(QStringLiteral("payload_press"), QStringLiteral("open"));
        button = compact(openDoor);
    }
    messages.append({configTopic(topics, openDoorEntity.component, id, openDoorEntity.object), button, true});
    return messages;
}

QList<Message> discoveryRemoval(const Topics &topics, const QString &id)
{
    QList<Message> messages;
    for (const Entity &entity : allEntities)
        messages.append({configTopic(topics, entity.component, id, entity.object), QByteArray(), true});
    return messages;
}

CommandDecision decideCommand(const QByteArray &payload, bool retained, int devStat, bool allowDoorOpening)
{
    const auto refused = [](const char *reason) { return CommandDecision{false, QLatin1String(reason)}; };
    // A retained command would be carried out again at every reconnect: a retained "open" would
    // open the door each time.
    if (retained)
        return refused("retained command ignored");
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
