#pragma once

#include "base/DeviceRules.h"

#include "events/cEvent.h"

#include <QByteArray>
#include <QList>
#include <QString>

class SIP_Device;

// What the bridge says on which topic, free of the broker: topics, JSON payloads, discovery and the
// rules for commands. The texts in the payloads are the stored English ones, whatever the language.
namespace HomeAutomation {

// A device's address as one topic level: the dots become underscores ("127_0_0_2").
QString deviceTopicId(const QString &ip);

// The state of one device as the automation sees it.
struct DeviceState
{
    QString name;
    QString ip;
    QString connection; // "Offline", "Online (ID)", "Timeout", ...
    QString status;     // "SIP unregistered", "Ringing", ...
    QString callNumber;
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
        return name == other.name && hardware == other.hardware && software == other.software;
    }
};

// The device's state now; `missed` counts the rings it missed that nobody has looked at yet. The
// passcode is masked in every text taken from the device.
DeviceState stateOf(const SIP_Device &device, int missed);
// The English texts of the connection and call state, as the main window's display words them.
QString connectionText(int remCon, const QString &id, int timeouts, int resets);
QString statusText(int devStat);

QByteArray stateJson(const DeviceState &state);
QByteArray eventJson(const cEvent &event, const QString &passcode);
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

    QString status() const { return base + QStringLiteral("/status"); }
    QString device(const QString &id, const char *leaf) const
    {
        return base + QLatin1Char('/') + id + QLatin1Char('/') + QLatin1String(leaf);
    }
    QString discoveryStatus() const { return discoveryPrefix + QStringLiteral("/status"); }
};

// The Home Assistant discovery configs of one device: the ring event, the connectivity, the call
// state and, only while door opening is allowed, the "Open door" button (else an empty config that
// removes it).
QList<Message> discovery(const Topics &topics, const DeviceState &state, bool allowDoorOpening);
// Empty retained configs removing every entity of the device with this topic id.
QList<Message> discoveryRemoval(const Topics &topics, const QString &id);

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
