#pragma once

#include "events/cEvent.h"
#include "history/cCallHistory.h"
#include "protocol/SIP_Device.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What a gateway and its desks say to each other on the broker, free of the broker: topics, the
// site, the states, events and messages, and the requests with their responses. Payloads are UTF-8
// JSON; no passcode is ever part of one.
namespace DeskProtocol {

struct Topics
{
    QString base;

    QString site() const { return base + QStringLiteral("/site"); }
    // "online"/"offline": the process that owns the devices (the will of its connection).
    QString status() const { return base + QStringLiteral("/status"); }
    QString desk(const QString &desk) const { return base + QStringLiteral("/desks/") + desk; }
    QString desks() const { return base + QStringLiteral("/desks/+"); }
    QString request(const QString &desk) const
    {
        return base + QStringLiteral("/desk/") + desk + QStringLiteral("/request");
    }
    QString requests() const { return base + QStringLiteral("/desk/+/request"); }
    QString response(const QString &desk) const
    {
        return base + QStringLiteral("/desk/") + desk + QStringLiteral("/response");
    }
    QString device(const QString &id, const char *leaf) const
    {
        return base + QLatin1Char('/') + id + QLatin1Char('/') + QLatin1String(leaf);
    }
    QString devices(const char *leaf) const { return base + QStringLiteral("/+/") + QLatin1String(leaf); }
    // The device topic id and leaf of a topic under the base, or empty ones.
    bool splitDeviceTopic(const QString &topic, QString *id, QString *leaf) const;
    // The desk named by a request topic, or empty.
    QString deskOfRequest(const QString &topic) const;
};

// Empty when `name` can be a desk's topic level, else why not.
QString deskNameProblem(const QString &name);

struct SiteDevice
{
    QString topicId;
    DeviceRecord record; // without the passcode
};

struct Site
{
    QString instance;
    QString version;
    QString relay1Caption;
    QString relay2Caption;
    bool allowExpert = false;
    QList<SiteDevice> devices;
};
QByteArray siteJson(const Site &site);
std::optional<Site> parseSite(const QByteArray &payload);

// A device's full state: the home-automation state's fields, and what a desk needs beyond them.
struct State
{
    SIP_Device::Mirror mirror;
    int missed = 0;
    int ring = 0;       // counts the device's rings since the gateway started
    QString answeredAt; // the desk that answered ring `ring` ("Reception"), while it goes on
};
bool sameState(const State &a, const State &b);
State stateOf(const SIP_Device &device, int missed, int ring, const QString &answeredAt);
QByteArray stateJson(const SIP_Device &device, const State &state);
std::optional<State> parseState(const QByteArray &payload);

QByteArray eventJson(const cEvent &event, const QString &passcode, int ring);
struct Event
{
    cEventKind kind = cEventKind::Ring;
    QString detail;
    QDateTime time;
    int ring = 0;
};
std::optional<Event> parseEvent(const QByteArray &payload);

QByteArray messageJson(quint16 seqNr, const QString &status, const QString &param);
struct Message
{
    quint16 seqNr = 0;
    QString status;
    QString param;
};
std::optional<Message> parseMessage(const QByteArray &payload);

// A desk's announcement: its name as people read it, and the status window's device filter while
// it is open ("*" all devices, else device topic ids).
struct DeskInfo
{
    QString name;
    QStringList watching;
};
QByteArray deskJson(const DeskInfo &desk);
std::optional<DeskInfo> parseDesk(const QByteArray &payload);

struct Request
{
    // accept, refuse, call, callIndex, hangup, openDoor, block, seen, history, calls, and where the
    // gateway allows them addDevice, editDevice, removeDevice, expert
    QString action;
    QString device;    // topic id
    int ring = 0;      // the ring the desk answers (0: none)
    int index = 0;     // callIndex
    bool on = false;   // block
    QJsonObject query; // history, calls
    // addDevice, editDevice: the fields as typed (the port as text). The passcode goes to the
    // gateway only; editDevice without one keeps the stored passcode.
    QString name;
    QString ip;
    QString port;
    std::optional<QString> passcode;
    // expert: "remote" with three hex digits, or "command" with a letter and four hex digits.
    QString kind;
    QString payload;
};
// Null with `reason` set when the payload is no request.
std::optional<Request> parseRequest(const QByteArray &payload, QString *reason);
QByteArray requestJson(const Request &request);

QByteArray responseJson(bool ok, const QString &reason, const QJsonObject &extra = {});
struct Response
{
    bool ok = false;
    QString reason;
    QJsonObject body;
};
std::optional<Response> parseResponse(const QByteArray &payload);

// History rows and calls as the gateway serves them: {"id", "time", "name", "ip", "kind", "detail"},
// a call adding "end" (empty without one) and "outcome". `passcode` is masked out of the detail.
QJsonObject storedEventJson(const cStoredEvent &stored, const QString &passcode = QString());
std::optional<cStoredEvent> parseStoredEvent(const QJsonObject &object);
QJsonObject callJson(const cCall &call, const QString &passcode = QString());
std::optional<cCall> parseCall(const QJsonObject &object);

} // namespace DeskProtocol
