/*
 * Turns what a gateway and its desks exchange into compact JSON and back, and takes desk and
 * device names out of broker topics. Writers and parsers come in pairs that share their key names,
 * so a key changed on one side has to change on the other. Parsers of raw payloads start with
 * objectOf(), read fields through text() and number(), and give nullopt when a payload lacks what
 * makes it usable; other missing or mistyped fields fall back to defaults. Stored events and calls
 * work on QJsonObject instead, as they travel as rows inside a response. Nothing here keeps state
 * between calls.
 */
#include "site/DeskProtocol.h"

#include "automation/HomeAutomationPayloads.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace DeskProtocol {

namespace {

// QJsonObject holds its keys sorted, so the output order does not follow the order of the
// initializer lists below; messageJson() imitates that sorted order by hand.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A JSON object, or none: anything else from the broker is no payload of ours.
std::optional<QJsonObject> objectOf(const QByteArray &payload)
{
    // The shift binds tighter than the comparison: the cap is 1 << 20 = 1048576 bytes, and a
    // payload of just that size is still parsed. An empty payload, which is how a retained topic
    // is cleared, ends here as well, so a caller that cares must test for it itself.
    if (payload.isEmpty() || payload.size() > 1 << 20)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Replaces the passcode wherever it occurs, also inside a longer run, by as many asterisks, so the
// length of the text stays: with passcode "1234", "912345" becomes "9****5". An empty passcode has
// to be skipped, as QString::replace() would find an empty match between the characters.
QString masked(QString text, const QString &passcode)
{
    if (!passcode.isEmpty())
        text.replace(passcode, QString(passcode.size(), QLatin1Char('*')));
    return text;
}

// A missing key and a value that is no string both give an empty text, so callers that must tell
// those cases apart look at the object itself, as parseRequest() does.
QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// toInt() gives 0 for a missing key, a non-number, a fraction or a value beyond int, and the
// bounds apply after that. With 0 to 65535, a port of 70000 becomes 65535 and "80" as a string
// becomes 0.
int number(const QJsonObject &object, const char *key, int low, int high)
{
    return qBound(low, object.value(QLatin1String(key)).toInt(), high);
}

} // namespace

// Accepts exactly two levels below the base. With base "home", "home/x/state" gives "x" and
// "state", while "home/site" has no second level and "home/desk/x/request" has one too many. The
// shape alone decides, not whether a device has that id. On false both outputs keep their old
// values.
bool Topics::splitDeviceTopic(const QString &topic, QString *id, QString *leaf) const
{
    const QString prefix = base + QLatin1Char('/');
    if (!topic.startsWith(prefix))
        return false;
    // A view into `topic`, not a copy: the parts become strings of their own before it goes out of
    // scope.
    const QStringView rest = QStringView(topic).sliced(prefix.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash <= 0 || rest.indexOf(QLatin1Char('/'), slash + 1) >= 0)
        return false;
    *id = rest.left(slash).toString();
    *leaf = rest.sliced(slash + 1).toString();
    return true;
}

// Cuts the desk out between the fixed ends: with base "home", "home/desk/front/request" has 23
// characters, less 10 for the prefix and 8 for the suffix leaves the 5 of "front". The name then
// has to pass the same rule as a configured one, so callers get a usable desk name or an empty
// string.
QString Topics::deskOfRequest(const QString &topic) const
{
    const QString prefix = base + QStringLiteral("/desk/");
    const QLatin1String suffix("/request");
    if (!topic.startsWith(prefix) || !topic.endsWith(suffix))
        return QString();
    const QString desk = topic.mid(prefix.size(), topic.size() - prefix.size() - suffix.size());
    return deskNameProblem(desk).isEmpty() ? desk : QString();
}

// The returned text is both verdict and explanation, so callers test it with isEmpty(). Slash
// separates topic levels in MQTT, plus and hash are its wildcards; a name with one of them would
// address other topics than its own.
QString deskNameProblem(const QString &name)
{
    // Trimming serves this test alone: a name of blanks is refused, but blanks around a real name
    // stay part of it and of the topic.
    if (name.trimmed().isEmpty())
        return QStringLiteral("the desk name is empty");
    // Counted in UTF-16 units, as QString does; 64 still passes.
    if (name.size() > 64)
        return QStringLiteral("the desk name is longer than 64 characters");
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#') || c.unicode() < 0x20 ||
            c.unicode() == 0x7f)
            return QStringLiteral("a desk name holds no /, +, # or control character");
    }
    return QString();
}

// Names the record's fields one by one rather than writing the record as a whole, so a passcode
// left in it has no way into the payload. A new field needs a key here and in parseSite().
QByteArray siteJson(const Site &site)
{
    QJsonArray devices;
    for (const SiteDevice &device : site.devices) {
        devices.append(QJsonObject{{QStringLiteral("topic_id"), device.topicId},
                                   {QStringLiteral("name"), device.record.name},
                                   {QStringLiteral("ip"), device.record.ip},
                                   {QStringLiteral("port"), int(device.record.port)},
                                   {QStringLiteral("software"), device.record.software},
                                   {QStringLiteral("hardware"), device.record.hardware},
                                   {QStringLiteral("device_id"), device.record.id}});
    }
    return compact({{QStringLiteral("instance"), site.instance},
                    {QStringLiteral("version"), site.version},
                    {QStringLiteral("relay1_caption"), site.relay1Caption},
                    {QStringLiteral("relay2_caption"), site.relay2Caption},
                    {QStringLiteral("allow_expert"), site.allowExpert},
                    {QStringLiteral("devices"), devices}});
}

// The instance is what marks a payload as a site, since gateways tell each other apart by it. An
// empty payload, sent when a site is withdrawn, gives nullopt just like a damaged one.
std::optional<Site> parseSite(const QByteArray &payload)
{
    const std::optional<QJsonObject> object = objectOf(payload);
    if (!object || text(*object, "instance").isEmpty())
        return std::nullopt;
    Site site;
    site.instance = text(*object, "instance");
    site.version = text(*object, "version");
    site.relay1Caption = text(*object, "relay1_caption");
    site.relay2Caption = text(*object, "relay2_caption");
    site.allowExpert = object->value(QLatin1String("allow_expert")).toBool();
    // A missing list, or one that is no array, runs this loop zero times and leaves a site without
    // devices.
    for (const auto &value : object->value(QLatin1String("devices")).toArray()) {
        // An entry that is no object turns into an empty one here and is then dropped by the test
        // for id and address below; the other entries stay.
        const QJsonObject device = value.toObject();
        SiteDevice entry;
        entry.topicId = text(device, "topic_id");
        entry.record.name = text(device, "name");
        entry.record.ip = text(device, "ip");
        entry.record.port = quint16(number(device, "port", 0, 65535));
        entry.record.software = text(device, "software");
        entry.record.hardware = text(device, "hardware");
        entry.record.id = text(device, "device_id");
        if (!entry.topicId.isEmpty() && !entry.record.ip.isEmpty())
            site.devices.append(entry);
    }
    return site;
}

// Compares the fields stateOf() fills in. The gateway skips a publish when this is true, so a
// field added to the state has to be added here too, or a change in it alone would not reach the
// desks.
bool sameState(const State &a, const State &b)
{
    const SIP_Device::Mirror &x = a.mirror;
    const SIP_Device::Mirror &y = b.mirror;
    return x.remCon == y.remCon && x.devStat == y.devStat && x.relay1 == y.relay1 && x.relay2 == y.relay2 &&
           x.blocked == y.blocked && x.timeouts == y.timeouts && x.resets == y.resets && x.callInfo == y.callInfo &&
           x.ioInfo == y.ioInfo && x.id == y.id && x.software == y.software && x.hardware == y.hardware &&
           a.missed == b.missed && a.ring == b.ring && a.answeredAt == b.answeredAt;
}

// Takes a snapshot of the device and adds what the gateway counts itself. The passcode is masked
// at this point, before the state is kept or compared, so the copy held for sameState() has it
// masked as well.
State stateOf(const SIP_Device &device, int missed, int ring, const QString &answeredAt)
{
    const QString passcode = device.passcode();
    State state;
    state.mirror.remCon = device.remCon();
    state.mirror.devStat = device.devStat();
    state.mirror.relay1 = device.relay1();
    state.mirror.relay2 = device.relay2();
    state.mirror.blocked = device.isBlocked();
    state.mirror.callInfo = masked(device.callInfo(), passcode);
    state.mirror.ioInfo = masked(device.ioInfo(), passcode);
    state.mirror.id = masked(device.id(), passcode);
    state.mirror.software = masked(device.software(), passcode);
    state.mirror.hardware = masked(device.hardware(), passcode);
    state.mirror.timeouts = device.timeouts();
    state.mirror.resets = device.resets();
    state.missed = missed;
    state.ring = ring;
    state.answeredAt = answeredAt;
    return state;
}

// Needs the device the state was taken from, as the home automation's fields are derived from it
// anew. A desk's callInfo is filled from "call_number", so it shows the automation's call number
// and not the mirror's own text.
QByteArray stateJson(const SIP_Device &device, const State &state)
{
    // The home automation's fields first, so one topic serves both.
    const HomeAutomation::DeviceState automation = HomeAutomation::stateOf(device, state.missed);
    const SIP_Device::Mirror &m = state.mirror;
    return compact({{QStringLiteral("name"), automation.name},
                    {QStringLiteral("ip"), automation.ip},
                    {QStringLiteral("connection"), automation.connection},
                    {QStringLiteral("status"), automation.status},
                    {QStringLiteral("call_number"), automation.callNumber},
                    {QStringLiteral("relay1"), m.relay1},
                    {QStringLiteral("relay2"), m.relay2},
                    {QStringLiteral("blocked"), m.blocked},
                    {QStringLiteral("missed"), state.missed},
                    {QStringLiteral("rem_con"), m.remCon},
                    {QStringLiteral("dev_stat"), m.devStat},
                    {QStringLiteral("io_info"), m.ioInfo},
                    {QStringLiteral("device_id"), m.id},
                    {QStringLiteral("software"), m.software},
                    {QStringLiteral("hardware"), m.hardware},
                    {QStringLiteral("timeouts"), int(m.timeouts)},
                    {QStringLiteral("resets"), int(m.resets)},
                    {QStringLiteral("ring"), state.ring},
                    {QStringLiteral("answered_at"), state.answeredAt}});
}

// The presence of "dev_stat" tells a full state from some other JSON object. "name", "ip",
// "connection" and "status" are not read back: they are there for the home automation.
std::optional<State> parseState(const QByteArray &payload)
{
    const std::optional<QJsonObject> object = objectOf(payload);
    if (!object || !object->contains(QLatin1String("dev_stat")))
        return std::nullopt;
    State state;
    SIP_Device::Mirror &m = state.mirror;
    // Clamped between the two named constants, so a payload with a number outside them still
    // yields a value in the range; a missing key counts as 0 before the clamping.
    m.remCon = number(*object, "rem_con", SIP_Device::RemoteOffline, SIP_Device::RemoteReconnected);
    m.devStat = number(*object, "dev_stat", SIP_Device::SipUnregistered, SIP_Device::Connected);
    m.relay1 = object->value(QLatin1String("relay1")).toBool();
    m.relay2 = object->value(QLatin1String("relay2")).toBool();
    m.blocked = object->value(QLatin1String("blocked")).toBool();
    m.callInfo = text(*object, "call_number");
    m.ioInfo = text(*object, "io_info");
    m.id = text(*object, "device_id");
    m.software = text(*object, "software");
    m.hardware = text(*object, "hardware");
    // The bounds make the cast lossless: 70000 is cut to 65535, where a bare cast would wrap it to
    // 4464.
    m.timeouts = quint16(number(*object, "timeouts", 0, 65535));
    m.resets = quint16(number(*object, "resets", 0, 65535));
    state.missed = number(*object, "missed", 0, 1 << 30);
    state.ring = number(*object, "ring", 0, 1 << 30);
    state.answeredAt = text(*object, "answered_at");
    return state;
}

// `ring` is the device's ring count at this event. A desk hands the same number back in its
// request, which lets the gateway tell an answer to this ring from a late one.
QByteArray eventJson(const cEvent &event, const QString &passcode, int ring)
{
    return compact({{QStringLiteral("event_type"), QString(event.kindText())},
                    {QStringLiteral("time"), event.isoTime()},
                    {QStringLiteral("detail"), masked(event.detail, passcode)},
                    {QStringLiteral("ring"), ring}});
}

// An unknown kind rejects the event, because there is no neutral kind to fall back on. The time is
// not checked, unlike in parseStoredEvent(): it can come back invalid, and whoever uses it has to
// test that.
std::optional<Event> parseEvent(const QByteArray &payload)
{
    const std::optional<QJsonObject> object = objectOf(payload);
    if (!object)
        return std::nullopt;
    const std::optional<cEventKind> kind = eventKindFromText(text(*object, "event_type"));
    if (!kind)
        return std::nullopt;
    Event event;
    event.kind = *kind;
    event.detail = text(*object, "detail");
    event.time = QDateTime::fromString(text(*object, "time"), Qt::ISODateWithMs);
    event.ring = number(*object, "ring", 0, 1 << 30);
    return event;
}

namespace {

// A JSON string of `text`: quotes, backslashes and control characters escaped, the rest UTF-8.
QByteArray jsonString(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        // The backslash goes in ahead of the character, which the else branch below then appends
        // itself, so a quote comes out as backslash and quote.
        if (c == u'"' || c == u'\\')
            escaped += u'\\';
        if (c.unicode() < 0x20)
            escaped += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    // Encoded once at the end, not per character: the loop sees the two halves of a surrogate pair
    // separately, and they form valid UTF-8 only together.
    return '"' + escaped.toUtf8() + '"';
}

} // namespace

// Sequence number 7 with status "A" and param "x" gives {"param":"x","seq":7,"status":"A"}, the
// form parseMessage() reads with the ordinary JSON parser.
QByteArray messageJson(quint16 seqNr, const QString &status, const QString &param)
{
    // Written by hand, in the order QJsonDocument writes it: a watched device sends one a frame, and
    // a QJsonObject for three fields cost the gateway half as much as the publish itself.
    return "{\"param\":" + jsonString(param) + ",\"seq\":" + QByteArray::number(seqNr) +
           ",\"status\":" + jsonString(status) + '}';
}

// Being a JSON object is enough; absent fields give 0 and empty texts.
std::optional<Message> parseMessage(const QByteArray &payload)
{
    const std::optional<QJsonObject> object = objectOf(payload);
    if (!object)
        return std::nullopt;
    return Message{quint16(number(*object, "seq", 0, 65535)), text(*object, "status"), text(*object, "param")};
}

QByteArray deskJson(const DeskInfo &desk)
{
    return compact(
        {{QStringLiteral("name"), desk.name}, {QStringLiteral("watching"), QJsonArray::fromStringList(desk.watching)}});
}

// Limits what a desk can make the gateway hold: the name is cut to 64 characters, the filter ends
// at 10000 entries, and entries that are no strings are skipped. An empty name is let through, and
// the caller puts the desk's topic name in its place.
std::optional<DeskInfo> parseDesk(const QByteArray &payload)
{
    const std::optional<QJsonObject> object = objectOf(payload);
    if (!object)
        return std::nullopt;
    DeskInfo desk;
    desk.name = text(*object, "name").left(64);
    for (const auto &value : object->value(QLatin1String("watching")).toArray()) {
        if (value.isString() && desk.watching.size() < 10000)
            desk.watching.append(value.toString());
    }
    return desk;
}

// Checks the form of a request, not whether its action has the fields it needs; that is left to
// whoever carries it out. `reason` is written without a null test, so it must point to a string,
// and it stays untouched on success.
std::optional<Request> parseRequest(const QByteArray &payload, QString *reason)
{
    const std::optional<QJsonObject> object = objectOf(payload);
    if (!object) {
        *reason = QStringLiteral("the request is no JSON object");
        return std::nullopt;
    }
    // An action not listed here is refused before the gateway looks at it, so a new one needs an
    // entry here besides its handling there.
    static const QStringList actions{
        QStringLiteral("accept"),       QStringLiteral("refuse"),    QStringLiteral("call"),
        QStringLiteral("callIndex"),    QStringLiteral("hangup"),    QStringLiteral("openDoor"),
        QStringLiteral("block"),        QStringLiteral("seen"),      QStringLiteral("history"),
        QStringLiteral("calls"),        QStringLiteral("addDevice"), QStringLiteral("editDevice"),
        QStringLiteral("removeDevice"), QStringLiteral("expert")};
    Request request;
    request.action = text(*object, "action");
    if (!actions.contains(request.action)) {
        *reason = QStringLiteral("unknown action");
        return std::nullopt;
    }
    request.device = text(*object, "device");
    const QJsonValue ring = object->value(QLatin1String("ring"));
    const QJsonValue index = object->value(QLatin1String("index"));
    // Checked before the conversion because toInt() would quietly turn "3" into 0, and ring 0
    // means that no particular ring is named. Leaving a field out is allowed; an explicit null is
    // not undefined and is refused.
    if ((!ring.isUndefined() && !ring.isDouble()) || (!index.isUndefined() && !index.isDouble())) {
        *reason = QStringLiteral("ring and index are numbers");
        return std::nullopt;
    }
    request.ring = ring.toInt();
    request.index = index.toInt();
    request.on = object->value(QLatin1String("on")).toBool();
    request.query = object->value(QLatin1String("query")).toObject();
    // The port is a text too, as typed: 5060 without quotes is refused, "5060" passes.
    for (const char *key : {"name", "ip", "port", "passcode", "kind", "payload"}) {
        const QJsonValue value = object->value(QLatin1String(key));
        if (!value.isUndefined() && !value.isString()) {
            *reason = QStringLiteral("name, ip, port, passcode, kind and payload are texts");
            return std::nullopt;
        }
    }
    request.name = text(*object, "name");
    request.ip = text(*object, "ip");
    request.port = text(*object, "port");
    // Tells an absent passcode from an empty one: without the key the optional stays unset, which
    // an edit takes as keeping the stored passcode, while "" sets it to an empty text.
    if (object->contains(QLatin1String("passcode")))
        request.passcode = text(*object, "passcode");
    request.kind = text(*object, "kind");
    request.payload = text(*object, "payload");
    return request;
}

// Leaves out what equals the default, so that parseRequest() restores the same values from the
// missing keys.
QByteArray requestJson(const Request &request)
{
    QJsonObject object{{QStringLiteral("action"), request.action}, {QStringLiteral("device"), request.device}};
    if (request.ring > 0)
        object.insert(QStringLiteral("ring"), request.ring);
    if (request.action == QLatin1String("callIndex"))
        object.insert(QStringLiteral("index"), request.index);
    // Sent for false as well, so that a request to unblock says so outright.
    if (request.action == QLatin1String("block"))
        object.insert(QStringLiteral("on"), request.on);
    if (!request.query.isEmpty())
        object.insert(QStringLiteral("query"), request.query);
    const auto add = [&object](const char *key, const QString &value) {
        if (!value.isEmpty())
            object.insert(QLatin1String(key), value);
    };
    add("name", request.name);
    add("ip", request.ip);
    add("port", request.port);
    add("kind", request.kind);
    add("payload", request.payload);
    // Tested for presence, not for content as in add() above: a passcode set to an empty text
    // still goes out and stays distinct from none.
    if (request.passcode)
        object.insert(QStringLiteral("passcode"), *request.passcode);
    return compact(object);
}

// The verdict goes in after the extra fields, so an "ok" or "reason" among them is replaced and
// cannot contradict it.
QByteArray responseJson(bool ok, const QString &reason, const QJsonObject &extra)
{
    QJsonObject object = extra;
    object.insert(QStringLiteral("ok"), ok);
    object.insert(QStringLiteral("reason"), reason);
    return compact(object);
}

// The body is the entire object, "ok" and "reason" included. A payload without a boolean "ok"
// reads as a refusal.
std::optional<Response> parseResponse(const QByteArray &payload)
{
    const std::optional<QJsonObject> object = objectOf(payload);
    if (!object)
        return std::nullopt;
    return Response{object->value(QLatin1String("ok")).toBool(), text(*object, "reason"), *object};
}

// The id travels as a string because JSON numbers are commonly read as doubles, which are exact
// only up to 2^53, while an id is a 64-bit integer. With the default, empty passcode the detail
// goes out unmasked.
QJsonObject storedEventJson(const cStoredEvent &stored, const QString &passcode)
{
    return {{QStringLiteral("id"), QString::number(stored.id)},
            {QStringLiteral("time"), stored.event.isoTime()},
            {QStringLiteral("name"), stored.event.deviceName},
            {QStringLiteral("ip"), stored.event.deviceIp},
            {QStringLiteral("kind"), QString(stored.event.kindText())},
            {QStringLiteral("detail"), masked(stored.event.detail, passcode)}};
}

// Id, kind and time are required, the texts are not. An empty or missing id fails the number
// conversion, so the one flag covers both cases.
std::optional<cStoredEvent> parseStoredEvent(const QJsonObject &object)
{
    cStoredEvent stored;
    bool numeric = false;
    stored.id = text(object, "id").toLongLong(&numeric);
    const std::optional<cEventKind> kind = eventKindFromText(text(object, "kind"));
    stored.event.time = QDateTime::fromString(text(object, "time"), Qt::ISODateWithMs);
    if (!numeric || !kind || !stored.event.time.isValid())
        return std::nullopt;
    stored.event.time = stored.event.time.toUTC();
    stored.event.kind = *kind;
    stored.event.deviceName = text(object, "name");
    stored.event.deviceIp = text(object, "ip");
    stored.event.detail = text(object, "detail");
    return stored;
}

// A call is the row of its start event with two keys added, which lets parseCall() reuse
// parseStoredEvent() for the common part.
QJsonObject callJson(const cCall &call, const QString &passcode)
{
    QJsonObject object = storedEventJson({call.id, call.start}, passcode);
    object.insert(QStringLiteral("end"), call.end.isValid() ? call.end.toUTC().toString(Qt::ISODateWithMs) : QString());
    object.insert(QStringLiteral("outcome"), QString(callOutcomeText(call.outcome)));
    return object;
}

std::optional<cCall> parseCall(const QJsonObject &object)
{
    const std::optional<cStoredEvent> start = parseStoredEvent(object);
    if (!start)
        return std::nullopt;
    cCall call;
    call.id = start->id;
    call.start = start->event;
    // The empty "end" of a call without one parses to an invalid time, which is how cCall marks
    // it.
    call.end = QDateTime::fromString(text(object, "end"), Qt::ISODateWithMs).toUTC();
    const QString outcome = text(object, "outcome");
    // Goes through the outcomes and compares their texts, so there is no second table to keep in
    // step with callOutcomeText(). A text that matches none rejects the call.
    for (int i = 0; i < callOutcomeCount; ++i) {
        if (outcome == callOutcomeText(cCallOutcome(i))) {
            call.outcome = cCallOutcome(i);
            return call;
        }
    }
    return std::nullopt;
}

} // namespace DeskProtocol
