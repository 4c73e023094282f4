#pragma once

#include "base/DeviceRules.h"

#include "events/cEvent.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class SIP_Device;

// What the bridge says on which topic, free of the broker: topics, JSON payloads, discovery and the
// rules for commands. The texts in the payloads are the stored English ones, whatever the language.
namespace HomeAutomation {

// A device's address as one topic level: the dots become underscores ("127_0_0_2").
QString deviceTopicId(const QString &ip);

// The texts the discovery names the program by.
inline constexpr char programName[] = "Doorlinx";
inline constexpr char manufacturer[] = "Veltrona";

// The state of one device as the automation sees it.
struct DeviceState
{
    QString name;
    QString ip;
    QString connection; // "Offline", "Online (ID)", "Timeout", ...
    QString status;     // "SIP unregistered", "Ringing", ...
    QString callNumber;
    QString deviceId; // the ID the device reported ("Online (ID)"), empty until it has
    bool relay1 = false;
    bool relay2 = false;
    bool blocked = false;
    int missed = 0;
    bool available = false; // heard and not timed out
    // For discovery only.
    QString hardware;
    QString software;

    bool operator==(const DeviceState &other) const;
    bool operator!=(const DeviceState &other) const { return !(*this == other); }
    // Whether the discovery config of the device must be sent again.
    bool sameIdentity(const DeviceState &other) const
    {
        return name == other.name && hardware == other.hardware && software == other.software &&
               deviceId == other.deviceId;
    }
};

// The device's state now; `missed` counts the rings it missed that nobody has looked at yet. The
// passcode is masked in every text taken from the device.
DeviceState stateOf(const SIP_Device &device, int missed);
// The English texts of the connection and call state, as the main window's display words them.
QString connectionText(int remCon, const QString &id, int timeouts, int resets);
QString statusText(int devStat);

QByteArray stateJson(const DeviceState &state);
// `replayed`: told after an outage of the broker, with the event's own time; never a fresh ring.
QByteArray eventJson(const cEvent &event, const QString &passcode, bool replayed = false);
QByteArray resultJson(const QString &command, bool ok, const QString &reason);

struct Message
{
    QString topic;
    QByteArray payload; // empty on a retained topic: removes what the broker keeps there
    bool retained = true;
};

struct Topics
{
    QString base;
    QString discoveryPrefix;
    // The installation id (random, stored once): every node id and unique_id carries it, so two
    // clients on one broker never take each other's entities, whatever their devices' addresses.
    QString installation;
    QString host; // names the bridge's own device ("Doorlinx on HOST")

    QString status() const { return base + QStringLiteral("/status"); }
    QString device(const QString &id, const char *leaf) const
    {
        return base + QLatin1Char('/') + id + QLatin1Char('/') + QLatin1String(leaf);
    }
    QString discoveryStatus() const { return discoveryPrefix + QStringLiteral("/status"); }
    // The discovery node of this installation: <prefix>/<component>/<node>/<object>/config.
    QString node() const { return QStringLiteral("doorlinx_") + installation; }
    // Every discovery config this installation can have published, and nothing of anyone else.
    QString ownConfigs() const
    {
        return discoveryPrefix + QStringLiteral("/+/") + node() + QStringLiteral("/+/config");
    }
};

// What names a device in Home Assistant: its reported ID when known, so the entities stay with a
// door that gets another address ("id_SIM_2"), else its address ("127_0_0_2").
QString deviceKey(const DeviceState &state);

// The Home Assistant discovery configs of one device: the doorbell (rings only), the call events,
// the connectivity, the call state, the call buttons and, only while door opening is allowed, the
// "Open door" button (else an empty config that removes it).
QList<Message> discovery(const Topics &topics, const DeviceState &state, bool allowDoorOpening);
// Empty retained configs removing every entity of the device with this key.
QList<Message> discoveryRemoval(const Topics &topics, const QString &key);
// The bridge's own device, which every intercom is connected through: its connection to the broker.
Message bridgeDiscovery(const Topics &topics);
// The config topics one device's entities use, by its key.
QStringList discoveryTopics(const Topics &topics, const QString &key);
// Whether a retained config is one an earlier version published for the device of this topic level
// under these topics: <prefix>/<component>/doorlinx_<id>/<object>/config, reading or writing the
// device's topics below this base. Those carried neither installation nor base topic.
bool isLegacyConfig(const Topics &topics, const QString &id, const QString &topic, const QByteArray &config);
// The address topic level of the device a retained config of ours was published for (from its
// state topic), or empty.
QString deviceTopicIdOfConfig(const Topics &topics, const QByteArray &config);

// A command payload of the automation: the button it asks for, or why it is not one. Whether the
// device's state allows it is cSite::perform's to say.
struct CommandDecision
{
    bool ok = false;
    QString reason; // why it is refused; empty when ok
    cCallButton button = cCallButton::Accept;
};
// `devStat` is the device's call state: "hangup" while it rings refuses the call.
CommandDecision decideCommand(const QByteArray &payload, bool retained, int devStat, bool allowDoorOpening);

} // namespace HomeAutomation
