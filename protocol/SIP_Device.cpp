#include "protocol/SIP_Device.h"

#include "base/Ini.h"
#include "protocol/FrameCodec.h"

#include <QMetaMethod>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// ioStatus decodes the positions below this one: of 24 characters, 0 to 22 are shifted back and 23
// stays as received.
constexpr int unshiftedLimit = 23;

// Decimal digit value, or -1 for anything else (also non-ASCII digits).
int digitAt(QStringView text, qsizetype pos)
{
    // There is no bounds check here; ioStatus tests the length before it calls.
    const char16_t u = text[pos].unicode();
    return u >= u'0' && u <= u'9' ? u - u'0' : -1;
}

void increment(quint16 &counter)
{
    // Saturate: a wrap to 0 would make the connection state read as "never reset".
    if (counter < std::numeric_limits<quint16>::max())
        ++counter;
}

// Must stay the index of "Remote" in the table below, as ioStatus compares the received trigger
// digit with it.
constexpr int remoteTrigger = 3;
// Indexed directly by the trigger digit, which ioStatus limits to 0 to 4; a new name needs that
// limit raised too.
const QString triggerNames[] = {QStringLiteral("Unknown"), QStringLiteral("DTMF"), QStringLiteral("Orvix"),
                                QStringLiteral("Remote"), QStringLiteral("Keypad")};

} // namespace

SIP_Device::SIP_Device(const QString &name, const QString &ip, quint16 port, const QString &passcode,
                       const QString &software, const QString &hardware, const QString &id)
    : m_name(name), m_ip(ip), m_replyIp(replyAddress(ip)), m_passcode(passcode), m_software(software),
      m_hardware(hardware), m_id(id), m_port(port)
{
    m_watchdog.owner = this;
    m_watchdog.expired = [](void *owner) { static_cast<SIP_Device *>(owner)->timedOut(); };
}

QTimer *SIP_Device::timerOnUse(QTimer *&timer, const char *name, void (SIP_Device::*off)())
{
    // Made on first use: a thousand devices need not each make three timers before the first frame.
    if (!timer) {
        timer = new QTimer(this);
        // Named so a test can see which of them runs.
        timer->setObjectName(QLatin1String(name));
        timer->setSingleShot(true);
        // A coarse timer may end a relay's seconds 5 % early or late.
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, off);
    }
    return timer;
}

QTimer *SIP_Device::relayTimer(int relay)
{
    return relay == 1 ? timerOnUse(m_relay1Timer, "relay1Timer", &SIP_Device::turnOffRelay1)
                      : timerOnUse(m_relay2Timer, "relay2Timer", &SIP_Device::turnOffRelay2);
}

SIP_Device::SIP_Device(const DeviceRecord &record)
    : SIP_Device(record.name, record.ip, record.port, record.passcode, record.software, record.hardware, record.id)
{}

QSettings &SIP_Device::settings() const
{
    // Made on first use: a thousand devices need not each open the file before the first frame.
    if (!m_settings)
        m_settings = Ini::open();
    return *m_settings;
}

DeviceRecord SIP_Device::record() const
{
    return {m_name, m_ip, m_port, m_passcode, m_software, m_hardware, m_id};
}

void SIP_Device::noteCommandFrom(const QString &what, const QString &origin)
{
    emit deviceEvent(cEventKind::Command, what + QLatin1Char(' ') + originPhrase(origin));
}

QString SIP_Device::originPhrase(const QString &origin)
{
    return origin.startsWith(QLatin1String("at ")) ? origin : QStringLiteral("via ") + origin;
}

void SIP_Device::mirror(const Mirror &state)
{
    m_remCon = RemoteConnection(qBound(0, state.remCon, int(RemoteReconnected)));
    m_devStat = DeviceStatus(qBound(0, state.devStat, int(Connected)));
    m_sipRegistered = m_devStat != SipUnregistered;
    m_relay1 = state.relay1;
    m_relay2 = state.relay2;
    m_callInfo = state.callInfo;
    m_ioInfo = state.ioInfo;
    m_id = state.id;
    m_software = state.software;
    m_hardware = state.hardware;
    m_timeouts = state.timeouts;
    m_resets = state.resets;
    if (state.blocked != m_blocked) {
        m_blocked = state.blocked;
        emit blockedChanged(m_blocked);
    }
    emit stateChanged();
}

void SIP_Device::mirrorStatus(quint16 seqNr, const QString &status, const QString &param)
{
    m_seqNr = seqNr;
    report(status, param);
}

SIP_Device::~SIP_Device()
{
    for (QTimer *timer : {m_relay1Timer, m_relay2Timer, m_ioTimer}) {
        if (timer)
            timer->stop();
    }
    if (cWatchdog *watchdog = cWatchdog::existing())
        watchdog->disarm(m_watchdog);
}

void SIP_Device::setIp(const QString &ip)
{
    // Both forms have to change together: transmit sends to m_ip, while getDatagram compares the
    // sender with m_replyIp.
    m_ip = ip;
    m_replyIp = replyAddress(ip);
}

void SIP_Device::setBlocked(bool block)
{
    const bool changed = block != m_blocked;
    // A visitor still ringing when the door is unblocked is offered from now on.
    const bool stillRinging = changed && !block && m_blockedRinging && m_devStat <= SipRegistered;
    m_blocked = block;
    m_blockedRinging = false;
    if (block)
        cWatchdog::instance().disarm(m_watchdog);
    else if (m_remCon > RemoteTimedOut)
        restartWatchdog();
    if (stillRinging) {
        m_devStat = Ringing;
        m_callInfo = m_blockedCaller;
        m_ringRefused = false;
        m_ringAnswered = false;
    }
    if (changed) {
        emit blockedChanged(block);
        emit stateChanged();
    }
    if (stillRinging)
        emit deviceEvent(cEventKind::Ring, m_callInfo);
}

void SIP_Device::incSendSeqNr()
{
    // Runs from 1 to 255 and skips 0 on wrapping: 254 gives 255, and 255 gives 255 % 255 + 1 = 1.
    m_sendSeqNr = m_sendSeqNr % 255 + 1;
}

void SIP_Device::setLocalAddress(const QString &ip)
{
    m_localAddressHex = ipToHex(ip);
}

QString SIP_Device::localAddressHex()
{
    if (!m_localAddressHex.isEmpty())
        return m_localAddressHex;
    return ipToHex(Ini::value(settings(), Settings::clientIp).toString());
}

QString SIP_Device::commandFrame(const QString &addressHex, QStringView command, bool upperCaseSeqNr) const
{
    // The leading :: picks the free function from FrameCodec; the plain name would find this
    // member. The number is read here but moved on in transmit, so a frame should be built right
    // before it is sent.
    return ::commandFrame(addressHex, m_sendSeqNr, m_passcode, command, upperCaseSeqNr);
}

void SIP_Device::transmit(const QString &frame)
{
    // Advance first, so whatever the send triggers already sees the next number.
    incSendSeqNr();
    emit sendDatagram(m_ip, m_port, frame);
}

QString SIP_Device::masked(QString text) const
{
    const qsizetype size = m_passcode.size();
    if (size == 0)
        return text;
    // Searched first: nearly every text holds no passcode, and only then are the stars made and
    // replace() sets up its matcher (two of each per datagram otherwise).
    if (text.contains(m_passcode))
        text.replace(m_passcode, QString(size, QLatin1Char('*')));
    // An echo cut short may end in the passcode's first characters or start with its last ones.
    // Three of four leave a dozen guesses; fewer are left, as any text holds them by chance.
    constexpr qsizetype fewestShown = 3;
    const QStringView passcode(m_passcode);
    for (qsizetype n = std::min(size - 1, text.size()); n >= fewestShown; --n) {
        if (QStringView(text).right(n) == passcode.left(n)) {
            text.replace(text.size() - n, n, QString(n, QLatin1Char('*')));
            break;
        }
    }
    for (qsizetype n = std::min(size - 1, text.size()); n >= fewestShown; --n) {
        if (QStringView(text).left(n) == passcode.right(n)) {
            text.replace(0, n, QString(n, QLatin1Char('*')));
            break;
        }
    }
    return text;
}

void SIP_Device::connectNotify(const QMetaMethod &signal)
{
    // Never cleared again: a disconnect may come with the connections locked, where asking
    // whether any is left would wait for itself; emitting to nobody costs only the emission.
    if (signal == QMetaMethod::fromSignal(&SIP_Device::statusUpdate))
        m_statusReceived = true;
}

void SIP_Device::report(const QString &status, const QString &param)
{
    if (!m_offline && m_statusReceived)
        emit statusUpdate(m_name, m_ip, m_seqNr, status, param);
    if (m_log)
        emit logMessage(m_name, m_ip, m_seqNr, status, param);
}

void SIP_Device::sendCommand(const QString &command, const QString &origin)
{
    const QString address = localAddressHex();
    const bool remote = Command::isRemote(command);
    const QString frame =
        remote ? remoteFrame(address, m_sendSeqNr, command, m_passcode) : commandFrame(address, command, true);
    const QString key = remote ? frame : address + command;

    // The same key again restarts its entry: one timer per key, never a stray one.
    auto entry = m_pending.find(key);
    if (entry == m_pending.end()) {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        // Repetitions 1000 ms apart, not anywhere from 950 to 1050 as a coarse timer gives them.
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, key] { resend(key); });
        entry = m_pending.insert(key, PendingFrame{timer, 0, remote});
    }
    entry->transmissions = 1;
    entry->timer->start(repeatIntervalMs);
    // The entry exists before the frame leaves, so even an answer given during the send finds it.
    transmit(frame);
    if (!origin.isEmpty())
        report(QStringLiteral("Command ") + originPhrase(origin), masked(command));
    noteClientCommand(command, origin);
}

void SIP_Device::noteClientCommand(const QString &command, const QString &origin)
{
    const QString via = origin.isEmpty() ? QString() : originPhrase(origin);
    const auto detail = [&via](const QString &text) {
        return via.isEmpty() ? text : text.isEmpty() ? via : text + QLatin1Char(' ') + via;
    };
    // The operator's own part of a call, whichever window or button sent it.
    // A button pressed twice for one ring is one answer.
    if (m_devStat == Ringing && command == Command::acceptCall()) {
        if (!m_ringAnswered)
            emit deviceEvent(cEventKind::Answered, detail(m_callInfo));
        m_ringAnswered = true;
    } else if (m_devStat == Ringing && command == Command::endCall()) {
        if (!m_ringRefused)
            emit deviceEvent(cEventKind::Refused, detail(m_callInfo));
        m_ringRefused = true;
    } else if (!via.isEmpty() && command == Command::endCall() && (m_devStat == Connected || m_devStat == Calling)) {
        // The device reports only that the call ended; this says who ended it.
        emit deviceEvent(cEventKind::Command, QStringLiteral("hang-up ") + via);
    } else if (!via.isEmpty() && command == Command::openDoor()) {
        // The device reports the relay it switched later; this says who asked for it.
        emit deviceEvent(cEventKind::Door, detail(QStringLiteral("Open Door")));
    } else if (command.size() == 5 && command.startsWith(Command::callIndex(0).left(2)) &&
               command.endsWith(QLatin1Char('0'))) {
        // Index 0 is never sent; it also stands for digits that are not hex.
        if (const int index = hexByteAt(command, 2); index > 0)
            emit deviceEvent(cEventKind::Call, detail(QStringLiteral("Call Index: %1").arg(index)));
    }
}

void SIP_Device::resend(const QString &key)
{
    const auto entry = m_pending.find(key);
    // The entry may have been acknowledged in the meantime; then there is nothing left to repeat.
    if (entry == m_pending.end())
        return;
    if (entry->transmissions < transmissionsPerFrame) {
        // Count and timer are set before the send because an answer given during it can erase the
        // entry; entry must not be used after transmit.
        ++entry->transmissions;
        entry->timer->start(repeatIntervalMs);
        // A remote frame goes out unchanged; a command gets a fresh sequence number and checksum.
        const QString frame =
            entry->remote ? key
                          : commandFrame(key.left(8), QStringView(key).sliced(qMin<qsizetype>(8, key.size())), true);
        transmit(frame);
        return;
    }
    // The last repeat has had its full interval too. The entry goes before the signals, so a slot
    // that sends the same command again gets a new entry instead of having it removed here.
    dropPending(key);
    const QString shown = masked(key);
    report(QStringLiteral("Remote not acknowldeged"), shown);
    emit deviceEvent(cEventKind::Unanswered, shown);
}

bool SIP_Device::dropPending(const QString &key)
{
    const auto entry = m_pending.find(key);
    if (entry == m_pending.end())
        return false;
    // Fetched first, as erase makes the entry invalid.
    QTimer *timer = entry->timer;
    m_pending.erase(entry);
    // deleteLater acts only once the event loop runs, so until then the timer has to be kept from
    // calling resend.
    timer->stop();
    timer->disconnect();
    // Deferred: this may run inside the very timer's timeout.
    timer->deleteLater();
    return true;
}

void SIP_Device::acknowledge(const QString &key)
{
    dropPending(key);
}

void SIP_Device::restartWatchdog()
{
    // One shared timer for all devices; a datagram only notes the time and its place in the order.
    cWatchdog::instance().heard(m_watchdog);
}

qint64 SIP_Device::watchdogRemainingMs() const
{
    if (!m_watchdog.armed)
        return 0;
    // Never negative. A result of 0 means either not armed or run out, and watchdogExpired treats
    // both alike.
    return qMax<qint64>(0, watchdogMs - (cWatchdog::instance().now() - m_watchdog.lastHeard));
}

void SIP_Device::watchdogExpired()
{
    // A datagram heard in the meantime leaves time remaining, and the expiry is then ignored.
    if (watchdogRemainingMs() > 0)
        return;
    cWatchdog::instance().disarm(m_watchdog);
    timedOut();
}

void SIP_Device::timedOut()
{
    increment(m_timeouts);
    m_remCon = RemoteTimedOut;
    const DeviceStatus previous = m_devStat;
    m_devStat = SipUnregistered;
    callLeft(previous, m_callInfo);
    emit deviceEvent(cEventKind::Offline, QStringLiteral("no datagram for 30 s"));
    emit stateChanged();
}

void SIP_Device::turnOffRelay1()
{
    m_relay1 = false;
    m_ioInfo = QStringLiteral("-");
    emit stateChanged();
}

void SIP_Device::turnOffRelay2()
{
    m_relay2 = false;
    m_ioInfo = QStringLiteral("-");
    emit stateChanged();
}

void SIP_Device::ioOff()
{
    if (m_ioInfo == QLatin1String("-"))
        return;
    m_ioInfo = QStringLiteral("-");
    emit stateChanged();
}

SIP_Device::Shown SIP_Device::shown() const
{
    return {m_callInfo, m_ioInfo, m_software, m_hardware, m_id,    m_resets,
            m_timeouts, m_remCon, m_devStat,  m_relay1,   m_relay2};
}

void SIP_Device::getDatagram(QString ip, quint16 /*port*/, QString datagram)
{
    // Replies name the sender without leading zeros, whatever was typed for the device.
    if (ip != m_replyIp)
        return;
    if (m_blocked) {
        noteBlockedFrame(datagram);
        return;
    }
    restartWatchdog();

    const StatusFrameFields frame = parseStatusFrame(datagram);
    if (frame.check == StatusFrameFields::Malformed) {
        report(QStringLiteral("Malformed datagram"), QString());
        return;
    }
    if (frame.check == StatusFrameFields::ChecksumError) {
        report(QStringLiteral("Checksum error"), QString());
        return;
    }
    const int seqNr = frame.seqNr;
    if (seqNr == m_seqNr) {
        report(QStringLiteral("Duplicate sequence number"), QString());
        return;
    }
    m_seqNr = quint16(seqNr);

    // The raw text only matches replies against the frames sent; whatever is shown, logged, stored
    // or notified starts from the masked one, as a device may echo its passcode at any place.
    const QString raw = frame.parameter.trimmed().toString();
    const QString parameter = masked(raw);
    const int code = frame.code;
    const Shown before = shown();
    // A reset reports itself below.
    if (m_remCon == RemoteTimedOut && code != 0x52)
        emit deviceEvent(cEventKind::Online, QStringLiteral("after timeout"));
    m_remCon = m_resets == 0 && m_timeouts == 0 ? RemoteOnline : RemoteReconnected;
    if (m_identStep == 0) {
        m_identStep = 1;
        transmit(commandFrame(localAddressHex(), Command::identifyType(), false));
    }
    QString status;
    QString param = parameter;
    interpret(code, raw, parameter, status, param);
    // Texts decoded from the raw parameter (I/O status, identification) are masked as well.
    report(status, masked(param));
    if (shown() != before)
        emit stateChanged();
}

void SIP_Device::noteBlockedFrame(const QString &datagram)
{
    // Only the event: no state, no message, no watchdog, no sequence number is touched.
    const StatusFrameFields frame = parseStatusFrame(datagram);
    if (frame.check != StatusFrameFields::Valid)
        return;
    switch (frame.code) {
    case 0x01:
    case 0x09:
        if (!m_blockedRinging) {
            m_blockedRinging = true;
            // What the device showed is kept beside the block.
            m_blockedCaller = masked(frame.parameter.trimmed().toString());
            emit deviceEvent(cEventKind::Ring, m_blockedCaller.isEmpty()
                                                   ? QStringLiteral("blocked")
                                                   : QStringLiteral("blocked: ") + m_blockedCaller);
        }
        break;
    case 0x02:
    case 0x03:
    case 0x0A:
        m_blockedRinging = false;
        break;
    default:
        break;
    }
}

void SIP_Device::interpret(int code, const QString &raw, const QString &parameter, QString &status, QString &param)
{
    switch (code) {
    case 0x01:
    case 0x09:
        status = code == 0x01 ? QStringLiteral("Incoming call") : QStringLiteral("Incoming call (data)");
        // Relies on the order of the states, with both idle ones below Calling. A call frame
        // repeated while the device rings or talks sets the status text but raises no second Ring
        // event.
        if (m_devStat <= SipRegistered) {
            m_devStat = Ringing;
            m_callInfo = parameter;
            m_ringRefused = false;
            m_ringAnswered = false;
            emit deviceEvent(cEventKind::Ring, parameter);
        }
        break;
    case 0x02:
        status = QStringLiteral("Call ended");
        callEnded();
        break;
    case 0x03:
        status = QStringLiteral("Call finished");
        callEnded();
        break;
    // Only the text is set here; the Missed event comes from callLeft when the ringing state is
    // left.
    case 0x04:
        status = QStringLiteral("Call missed");
        break;
    case 0x05:
        status = QStringLiteral("Connected");
        // Without a call being set up the frame changes no state and raises no event.
        if (m_devStat == Calling || m_devStat == Ringing) {
            m_devStat = Connected;
            m_callInfo = parameter;
            emit deviceEvent(cEventKind::Connected, parameter);
        }
        break;
    case 0x06:
        status = QStringLiteral("Dialing");
        break;
    case 0x07:
        status = QStringLiteral("Calling");
        if (m_devStat <= SipRegistered) {
            m_devStat = Calling;
            m_callInfo = parameter;
        }
        break;
    case 0x08:
        status = QStringLiteral("Call ringing");
        m_callInfo = parameter;
        break;
    case 0x0A:
        if (parameter.isEmpty()) {
            status = QStringLiteral("System idle");
        } else {
            status = QStringLiteral("System idle - Firmware version");
            m_software = parameter;
        }
        // Idle also closes a call whose own end frame did not arrive; when that one did, callEnded
        // finds no call and does nothing.
        callEnded();
        break;
    case 0x14:
        status = QStringLiteral("Device ID");
        m_id = parameter;
        break;
    case 0x1E:
        status = QStringLiteral("Remote Acknowledge");
        // Gets the raw text, since a masked passcode would match no key in m_pending.
        remoteAcknowledge(raw);
        break;
    case 0x32:
        identificationReply(raw, status, param);
        break;
    case 0x3C:
        status = QStringLiteral("OEM BUS");
        break;
    case 0x46:
        status = QStringLiteral("I/O status");
        param = ioStatus(raw);
        break;
    case 0x4C:
        sipRegistration(parameter, status, param);
        break;
    case 0x52:
        status = QStringLiteral("Reset");
        param.clear();
        reset();
        break;
    default:
        status = QStringLiteral("Unknown status message");
        param.clear();
        break;
    }
}

void SIP_Device::callEnded()
{
    // Without a call there is nothing to end, so an end frame followed by an idle frame gives one
    // event.
    if (m_devStat < Calling)
        return;
    // Both are copied because the fields are reset before callLeft raises the event with the old
    // values.
    const DeviceStatus previous = m_devStat;
    const QString info = m_callInfo;
    // m_sipRegistered remembers the login during the call, when m_devStat can't show it.
    m_devStat = m_sipRegistered ? SipRegistered : SipUnregistered;
    m_callInfo = QStringLiteral("-");
    callLeft(previous, info);
}

// Shared by callEnded, timedOut and reset, which pass the state they have just left. Ringing
// without a refusal gives Missed; a refused ring, Calling and Connected give Ended; the idle
// states give nothing.
void SIP_Device::callLeft(DeviceStatus previousDevStat, const QString &info)
{
    if (previousDevStat < Calling)
        return;
    // A refused ring was dealt with; only one that nobody took is missed.
    const bool missed = previousDevStat == Ringing && !m_ringRefused;
    m_ringRefused = false;
    emit deviceEvent(missed ? cEventKind::Missed : cEventKind::Ended, info);
}

void SIP_Device::remoteAcknowledge(const QString &parameter)
{
    dropPending(parameter);
    // An acknowledged relay frame carries the relay at 15 and its action at 16 and 17.
    if (parameter.size() < 18)
        return;
    const QChar relay = parameter.at(15);
    if (relay != QLatin1Char('1') && relay != QLatin1Char('2'))
        return;
    QTimer *timer = relayTimer(relay == QLatin1Char('1') ? 1 : 2);
    bool &on = relay == QLatin1Char('1') ? m_relay1 : m_relay2;
    const int value = hexByteAt(parameter, 16);
    if (value >= 2)
        timer->start(value * 1000);
    else
        timer->stop();
    on = value != 0;
    if (on) {
        const int number = relay == QLatin1Char('1') ? 1 : 2;
        const QString caption = relayCaption(number);
        QString detail = QStringLiteral("Relay %1").arg(number);
        if (!caption.isEmpty() && caption != detail)
            detail += QStringLiteral(" (") % caption % QLatin1Char(')');
        detail += value == 1 ? QStringLiteral(" switched on") : QStringLiteral(" activated for %1 seconds").arg(value);
        emit deviceEvent(cEventKind::Door, detail);
    }
}

void SIP_Device::identificationReply(const QString &parameter, QString &status, QString &param)
{
    // A reply may echo one of our frames after it stopped being pending (or one the advanced
    // controls sent, never pending).
    dropPending(parameter);
    if (parameter.size() < 11 || parameter.at(8) != QLatin1Char('b')) {
        status = QStringLiteral("Response to bootloader commando");
        return;
    }
    const QString code = parameter.mid(9, 2);
    if (m_identStep == 1) {
        status = QStringLiteral("Device type");
        // A slash or backslash would address another key of the file.
        const bool plainCode = !code.contains(QLatin1Char('/')) && !code.contains(QLatin1Char('\\'));
        const QString name =
            plainCode
                ? Ini::value(settings(), QLatin1String(Settings::hardwareIdGroup) + QLatin1Char('/') + code).toString()
                : QString();
        param = name.isEmpty() ? QStringLiteral("Unknown hardware ID: 0x") + code : name;
        m_hardware = param;
        m_identStep = 2;
        transmit(commandFrame(localAddressHex(), Command::identifyPcb(), false));
    } else if (m_identStep == 2) {
        status = QStringLiteral("PCB version");
        param = QStringLiteral("v") % code.at(0) % QLatin1Char('.') % code.at(1);
        m_hardware += QStringLiteral("  ") + param;
        m_identStep = 3;
    }
}

void SIP_Device::sipRegistration(const QString &parameter, QString &status, QString &param)
{
    const char16_t sub = parameter.isEmpty() ? u'\0' : parameter.at(0).unicode();
    switch (sub) {
    case u'1':
        status = QStringLiteral("Login to SIP-server successful");
        m_sipRegistered = true;
        // During a call only the flag above changes; m_devStat keeps the call, and callEnded later
        // picks the idle state from the flag.
        if (m_devStat == SipUnregistered)
            m_devStat = SipRegistered;
        break;
    case u'2':
        status = QStringLiteral("Login to SIP-server failed");
        break;
    case u'3':
        status = QStringLiteral("Logout from SIP-server successful");
        m_sipRegistered = false;
        if (m_devStat == SipRegistered)
            m_devStat = SipUnregistered;
        break;
    case u'4':
        status = QStringLiteral("Logout from SIP-server failed");
        break;
    default:
        return;
    }
    param.clear();
}

QString SIP_Device::ioStatus(const QString &parameter)
{
    // The device shifts each character by (sequence number + position) within the 94 printable
    // characters from space; the last of the 24 positions is never shifted.
    QString text = parameter;
    const qsizetype shifted = qMin<qsizetype>(text.size(), unshiftedLimit);
    for (qsizetype i = 0; i < shifted; ++i) {
        // Read as unsigned, so that characters above 127 do not turn negative.
        const int c = uchar(text.at(i).toLatin1());
        // Uses the number of this very frame, which getDatagram has stored before it calls
        // interpret. With number 5, position 10 has the shift 15: a received quote mark (34) gives
        // (34 + 62 - 15 + 94) % 94 + 32 = 113, the letter "q". The added 94 keeps the sum from
        // going below zero.
        const int k = int((m_seqNr + i) % 94);
        text[i] = QLatin1Char(char((c + 62 - k + 94) % 94 + 32));
    }

    // A switching event has the call index at 8 and 9, "q" at 10, source at 11, trigger at 12 and
    // value at 13 and 14, hence at least 15 characters. "05q1302" from position 8 on means index
    // 5, relay 1, Remote, 2 seconds. Other texts are returned decoded but uninterpreted.
    if (text.size() < 15 || text.at(10) != QLatin1Char('q'))
        return text;
    const int source = digitAt(text, 11);
    const int trigger = digitAt(text, 12);
    if (source < 1 || source > 4 || trigger < 0 || trigger > 4)
        return text;
    const int value = hexByteAt(text, 13);
    const int index = hexByteAt(text, 8);
    const QString indexText = index == 255 ? QStringLiteral("invalid index") : QString::number(index);

    QString event;
    // Sources 1 and 2 are relays, whose state is updated here along with fetching the caption; 3
    // and 4 only add to the text.
    if (source <= 2)
        event = switchRelay(source, value);
    else
        event = source == 3 ? QStringLiteral("I/O 1") : QStringLiteral("I/O 2");
    if (value == 0)
        event += QStringLiteral(" switched off");
    else if (value == 1)
        event += QStringLiteral(" switched on");
    else
        event += QStringLiteral(" activated for %1 seconds").arg(value);

    const QString &by = triggerNames[trigger];
    event += QStringLiteral(" by ") % by % QStringLiteral(" (Call Index: ") % indexText % QLatin1Char(')');
    m_ioInfo = indexText % QStringLiteral(" (") % by % QLatin1Char(')');
    // A relay switched by a remote frame was already reported by its acknowledgement.
    if (source <= 2 && value != 0 && trigger != remoteTrigger)
        emit deviceEvent(cEventKind::Door, event);
    return event;
}

QString SIP_Device::switchRelay(int relay, int value)
{
    QTimer *timer = relayTimer(relay);
    bool &on = relay == 1 ? m_relay1 : m_relay2;
    if (value == 0) {
        timer->stop();
        on = false;
        // Keeps the event on screen for a moment after the relay went off.
        timerOnUse(m_ioTimer, "ioTimer", &SIP_Device::ioOff)->start(2000);
    } else if (value == 1) {
        timer->stop();
        on = true;
    } else {
        timer->start(value * 1000);
        on = true;
    }
    return relayCaption(relay);
}

QString SIP_Device::relayCaption(int relay) const
{
    return Ini::value(settings(), relay == 1 ? Settings::relay1 : Settings::relay2).toString();
}

void SIP_Device::reset()
{
    // State and call text are saved first, as both are overwritten before callLeft reports the
    // call that the reset cut off.
    const DeviceStatus previous = m_devStat;
    const QString info = m_callInfo;
    m_remCon = RemoteReconnected;
    m_devStat = SipUnregistered;
    // Makes the next accepted frame ask for type and board version again.
    m_identStep = 0;
    increment(m_resets);
    m_callInfo = QStringLiteral("-");
    m_ioInfo = QStringLiteral("-");
    callLeft(previous, info);
    // getDatagram leaves out its own Online event for the reset code, so a reset that follows a
    // timeout gives just this one.
    emit deviceEvent(cEventKind::Online, QStringLiteral("after reset"));
}
