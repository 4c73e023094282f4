/*
 * Plays one intercom on a UDP socket. An incoming datagram passes the silence, drop, format,
 * checksum and passcode checks in handleFrame, is answered, and only then changes a call or an
 * output. Operator actions change the same state directly, and both report through transmit, the
 * one place that writes to the socket. Calls move on by a single-shot timer paired with
 * m_nextStep, so whatever answers or ends a call has to reset both. start() has to run before
 * anything can be received.
 */
#include "sim/SimDevice.h"

#include "protocol/FrameCodec.h"

#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>

namespace {

constexpr int parameterWidth = 24;

bool isHex(const QString &text)
{
    bool ok = false;
    text.toUInt(&ok, 16);
    return ok && !text.isEmpty();
}

// Frames go to a terminal: anything outside printable ASCII is shown as \xNN, and huge
// datagrams are cut, so one datagram stays one readable line.
QString printable(const QString &text)
{
    constexpr int shown = 160;
    QString out;
    for (qsizetype i = 0; i < text.size() && i < shown; ++i) {
        const ushort c = text.at(i).unicode();
        // The backslash is escaped too, as \x5c, so a real one in a frame cannot be mistaken for
        // the start of an escape. A byte of 7 becomes \x07.
        if (c >= 0x20 && c < 0x7F && c != '\\')
            out += text.at(i);
        else
            out += QStringLiteral("\\x") + QString::number(c, 16).rightJustified(2, QLatin1Char('0'));
    }
    if (text.size() > shown)
        out += QStringLiteral("... (%1 characters)").arg(text.size());
    return out;
}

// Anything but 1 to 3 gets the last name, so callers have to pass 1 to 4.
QString outputName(int output)
{
    switch (output) {
    case 1:
        return QStringLiteral("relay 1");
    case 2:
        return QStringLiteral("relay 2");
    case 3:
        return QStringLiteral("I/O 1");
    default:
        return QStringLiteral("I/O 2");
    }
}

constexpr int remoteTrigger = 3;

} // namespace

SimDevice::SimDevice(const SimDeviceConfig &config, const QHostAddress &client, quint16 clientPort,
                     const SimTiming &timing, QObject *parent)
    : QObject(parent), m_config(config), m_client(client), m_clientPort(clientPort), m_timing(timing),
      m_socket(new QUdpSocket(this)), m_keepAliveTimer(new QTimer(this)), m_callTimer(new QTimer(this)),
      m_restartTimer(new QTimer(this)), m_silenceTimer(new QTimer(this)),
      // A restarted simulator must not open with the number the client saw last.
      m_seq(quint8(QRandomGenerator::global()->bounded(256)))
{
    // These three fire once per start; the keep-alive timer is left repeating.
    m_callTimer->setSingleShot(true);
    m_restartTimer->setSingleShot(true);
    m_silenceTimer->setSingleShot(true);
    connect(m_socket, &QUdpSocket::readyRead, this, &SimDevice::readPending);
    connect(m_keepAliveTimer, &QTimer::timeout, this, &SimDevice::keepAlive);
    connect(m_callTimer, &QTimer::timeout, this, &SimDevice::advanceCall);
    connect(m_restartTimer, &QTimer::timeout, this, &SimDevice::sendStartup);
    // Runs only when the silence lasts its full time: stopping the timer early emits no timeout.
    connect(m_silenceTimer, &QTimer::timeout, this, [this]() {
        emit trace(prefix() + QStringLiteral("   speaking again"));
        sendStatus(QStringLiteral("4C"), QStringLiteral("1")); // back registered at once
    });
    // One switch-off timer per output. The lambda copies i and reports value 0 with the trigger
    // and index that setOutput stored when the output was last switched.
    for (int i = 0; i < 4; ++i) {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, i]() {
            m_outputs[i] = false;
            sendIoStatus(i + 1, 0, m_outputTrigger[i], m_outputIndex[i]);
        });
        m_outputTimers[i] = timer;
    }
}

SimDevice::~SimDevice() = default;

bool SimDevice::start()
{
    if (!m_socket->bind(m_config.address, m_config.port)) {
        m_error = m_socket->errorString();
        return false;
    }
    // A QTimer started with 0 would fire on each pass of the event loop, so 0 has to leave it
    // stopped.
    if (m_timing.keepAliveMs > 0)
        m_keepAliveTimer->start(m_timing.keepAliveMs);
    sendStartup();
    return true;
}

quint16 SimDevice::localPort() const
{
    return m_socket->localPort();
}

bool SimDevice::output(int number) const
{
    return number >= 1 && number <= 4 && m_outputs[number - 1];
}

QString SimDevice::prefix() const
{
    // Shows the configured port: a device set to port 0 reads 0 here, while localPort() has the
    // real one.
    return QStringLiteral("%1 (%2:%3)").arg(m_config.name, m_config.address.toString()).arg(m_config.port);
}

QString SimDevice::describe() const
{
    // Indexed by the value of Call, so the texts have to keep the order of that enum.
    static const char *const calls[] = {"idle", "dialing", "calling", "ringing out", "ringing in", "connected"};
    QString text = QStringLiteral("%1  passcode %2  id %3  call %4")
                       .arg(prefix(), m_config.passcode, m_config.id, QLatin1String(calls[int(m_call)]));
    if (m_call != Call::Idle)
        text += QStringLiteral(" (%1)").arg(m_callInfo);
    for (int i = 0; i < 4; ++i)
        text += QStringLiteral("  %1 %2").arg(outputName(i + 1),
                                              m_outputs[i] ? QStringLiteral("on") : QStringLiteral("off"));
    if (isSilent())
        text += QStringLiteral("  silent");
    if (m_dropPercent > 0)
        text += QStringLiteral("  dropping %1%").arg(m_dropPercent);
    return text;
}

QString SimDevice::shiftIoParameter(const QString &text, quint8 seq)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size() && i < 23; ++i) {
        const int c = out.at(i).unicode();
        if (c < 32 || c > 125)
            continue; // outside the 94 characters the client's reverse shift can restore
        // With seq 100 and i 2, k is 102 % 94 = 8, and "0" (48) becomes (16 + 8) % 94 + 32 = 56,
        // an "8". A "}" moved by 1 wraps round to a space.
        const int k = int((seq + i) % 94);
        out[i] = QChar(ushort((c - 32 + k) % 94 + 32));
    }
    return out;
}

// The leading :: picks the free function; without it the name would find this method and recurse.
// Code "5" goes out as "05", and "123" as "12".
QString SimDevice::statusFrame(quint8 seq, const QString &code, const QString &param)
{
    // An operator may type a one-digit or over-long code; a frame always carries two characters.
    return ::statusFrame(seq, code.left(2).rightJustified(2, QLatin1Char('0')), param);
}

// --- receiving ---------------------------------------------------------------------------------

void SimDevice::readPending()
{
    // Drains the socket, as readyRead may not be emitted again while datagrams are left unread.
    // Latin-1 turns each byte into one character, so positions in the frame hold.
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        handleFrame(QString::fromLatin1(datagram.data()));
    }
}

void SimDevice::handleFrame(const QString &frame)
{
    const auto received = [this, &frame](const QString &remark) {
        emit trace(prefix() + QStringLiteral(" <- \"") + printable(frame) + QStringLiteral("\"") +
                   (remark.isEmpty() ? QString() : QStringLiteral("  ") + remark));
    };
    // Tested before dropping, so frames that arrive during silence use up no drop credit.
    if (isSilent()) {
        received(QStringLiteral("not answered: silent"));
        return;
    }
    if (dropThis()) {
        received(QStringLiteral("dropped"));
        return;
    }

    const ClientFrameFields fields = parseClientFrame(frame);
    if (fields.kind == ClientFrameFields::None) {
        received(QStringLiteral("ignored: not a command or remote frame"));
        return;
    }
    if (!fields.checksumOk) {
        received(QStringLiteral("ignored: checksum error"));
        return;
    }
    if (fields.passcode != m_config.passcode) {
        received(QStringLiteral("ignored: wrong passcode"));
        return;
    }
    // Traced before handling, so the operator sees the received line above the answers it causes.
    received({});
    if (fields.kind == ClientFrameFields::Command)
        handleCommand(fields.address.toString(), fields.body.toString());
    else
        handleRemote(frame, fields.body.toString());
}

void SimDevice::handleCommand(const QString &address, const QString &command)
{
    // Identification and bootloader commands are answered by their code 32 reply alone.
    if (command.startsWith(QLatin1Char('a'))) {
        // With the default configuration the type query is answered by the address and "bA1", the
        // PCB query by the address and "b13". Any other command starting with "a" is echoed.
        QString reply;
        if (command == Command::identifyType())
            reply = address + QLatin1Char('b') + m_config.hardwareCode.left(2);
        else if (command == Command::identifyPcb())
            reply = address + QLatin1Char('b') + m_config.pcbMajor + m_config.pcbMinor;
        else
            reply = address + command;
        sendStatus(QStringLiteral("32"), reply);
        return;
    }
    // Goes out before the command acts, so it precedes the call frames, and is sent even when the
    // command then does nothing.
    sendStatus(QStringLiteral("1E"), address + command);
    executeCommand(command);
}

void SimDevice::handleRemote(const QString &frame, const QString &payload)
{
    // The acknowledgement carries the whole frame; a longer one than the parameter cannot.
    sendStatus(QStringLiteral("1E"), frame.left(parameterWidth));
    executeRemote(payload);
}

void SimDevice::executeCommand(const QString &command)
{
    // "r1050" calls index 5 and "r11A0" index 26: the two digits after "r1" are hexadecimal. Index
    // 0 starts no call.
    if (command.startsWith(QLatin1String("r1")) && command.endsWith(QLatin1Char('0')) && isHex(command.mid(2, 2))) {
        const int index = command.mid(2, 2).toInt(nullptr, 16);
        if (index >= 1)
            callOut(index);
        return;
    }
    // The client can accept only an incoming call; an outgoing one is answered by its timer or the
    // operator.
    if (command == Command::acceptCall()) {
        if (m_call == Call::RingingIn)
            answer();
        return;
    }
    // Code 02 marks an end asked for by the client; hangUp uses 03 and 04.
    if (command == Command::endCall() && m_call != Call::Idle)
        endCall(QStringLiteral("02"));
}

void SimDevice::executeRemote(const QString &payload)
{
    // at(0) needs a non-empty string; an empty payload gets a null character here and fails the
    // size test below.
    const QChar output = payload.isEmpty() ? QChar() : payload.at(0);
    if (payload.size() != 3 || output < QLatin1Char('1') || output > QLatin1Char('4') || !isHex(payload.mid(1)))
        return;
    // "20A" switches output 2 on for 10 seconds. m_callIndex keeps its value after a call has
    // ended, so an idle device has to report 0 explicitly.
    setOutput(output.digitValue(), payload.mid(1).toInt(nullptr, 16), remoteTrigger,
              m_call == Call::Idle ? 0 : m_callIndex);
}

// --- calls ---------------------------------------------------------------------------------------

void SimDevice::callOut(int index)
{
    if (m_call != Call::Idle)
        return; // busy: the command was acknowledged, nothing else happens
    m_callIndex = index;
    m_callInfo = QString::number(index);
    m_call = Call::Dialing;
    sendStatus(QStringLiteral("06"), m_callInfo);
    // With the default timing the call is Calling after 300 ms, RingingOut after 600 ms and
    // Connected after 3600 ms.
    m_nextStep = Step::Calling;
    m_callTimer->start(m_timing.stepMs);
}

void SimDevice::advanceCall()
{
    switch (m_nextStep) {
    case Step::Calling:
        m_call = Call::Calling;
        sendStatus(QStringLiteral("07"), m_callInfo);
        m_nextStep = Step::RingingOut;
        m_callTimer->start(m_timing.stepMs);
        break;
    case Step::RingingOut:
        m_call = Call::RingingOut;
        sendStatus(QStringLiteral("08"), m_callInfo);
        // With answerAfterMs at 0 no timer is left running, and the call rings until it is
        // answered or ended from outside.
        m_nextStep = m_timing.answerAfterMs > 0 ? Step::Connect : Step::None;
        if (m_nextStep == Step::Connect)
            m_callTimer->start(m_timing.answerAfterMs);
        break;
    case Step::Connect:
        answer();
        break;
    case Step::None:
        break;
    }
}

void SimDevice::ring(const QString &caller)
{
    if (m_call != Call::Idle) {
        emit trace(prefix() + QStringLiteral("   busy: end the call first"));
        return;
    }
    m_call = Call::RingingIn;
    // Clears the index left by an earlier outgoing call, so outputs switched by remote frames
    // during this one report 0.
    m_callIndex = 0;
    m_callInfo = caller;
    sendStatus(QStringLiteral("01"), m_callInfo);
}

void SimDevice::answer()
{
    if (m_call == Call::Idle || m_call == Call::Connected) {
        emit trace(prefix() + QStringLiteral("   no call to answer"));
        return;
    }
    // The operator may answer while the call is still dialing or ringing out; a step left pending
    // would then push the connected call back.
    m_callTimer->stop();
    m_nextStep = Step::None;
    m_call = Call::Connected;
    sendStatus(QStringLiteral("05"), m_callInfo);
}

void SimDevice::hangUp()
{
    if (m_call == Call::Idle) {
        emit trace(prefix() + QStringLiteral("   no call to end"));
        return;
    }
    // 04 ends an incoming call that was not picked up, 03 a call in any other state.
    endCall(m_call == Call::RingingIn ? QStringLiteral("04") : QStringLiteral("03"));
}

void SimDevice::endCall(const QString &code)
{
    m_callTimer->stop();
    m_nextStep = Step::None;
    // Sent before m_callInfo is cleared, because the frame carries it. The idle frame that follows
    // has an empty parameter, where the start-up one carries the firmware.
    sendStatus(code, m_callInfo);
    m_call = Call::Idle;
    m_callInfo.clear();
    sendStatus(QStringLiteral("0A"), QString());
}

// --- outputs -------------------------------------------------------------------------------------

void SimDevice::ioEvent(int output, int value, int trigger, int index)
{
    // Takes the same path as a remote frame, so a value of 2 or more here also switches the output
    // off again later.
    setOutput(output, value, trigger, index);
}

void SimDevice::setOutput(int output, int value, int trigger, int index)
{
    // output has to be 1 to 4, as it indexes the arrays; executeRemote checks this before it
    // calls.
    const int i = output - 1;
    m_outputs[i] = value != 0;
    m_outputTrigger[i] = trigger;
    m_outputIndex[i] = index;
    // An earlier switch-off time must not cut the new state short. Value 0 is off, 1 is on until
    // changed, and 2 or more is on for that many seconds.
    m_outputTimers[i]->stop();
    if (value >= 2)
        m_outputTimers[i]->start(value * 1000);
    sendIoStatus(output, value, trigger, index);
}

void SimDevice::sendIoStatus(int output, int value, int trigger, int index)
{
    const QString plain = QStringLiteral("00000000") + hexField(index) + QLatin1Char('q') + QString::number(output) +
                          QString::number(trigger) + hexField(value);
    // The client trims the parameter before reversing the shift, so a blank at either end of the
    // shifted text would be lost: take the next sequence number that avoids one.
    quint8 seq = m_seq;
    QString shifted;
    // The first character is "0", 16 places above space, so seq 78 would turn it into (16 + 78) %
    // 94 = 0, a blank, and 79 is tried next. After eight tries the last result is sent as it is.
    for (int attempt = 0; attempt < 8; ++attempt) {
        ++seq;
        shifted = shiftIoParameter(plain, seq);
        if (shifted.front() != QLatin1Char(' ') && shifted.back() != QLatin1Char(' '))
            break;
    }
    m_seq = seq;
    // The frame has to carry the very number used for the shift, so it is built here: sendStatus
    // would take a new one.
    transmit(statusFrame(seq, QStringLiteral("46"), shifted),
             QStringLiteral("I/O status %1 = %2 (%3)").arg(outputName(output)).arg(value).arg(plain));
}

// --- sending -------------------------------------------------------------------------------------

void SimDevice::sendStatus(const QString &code, const QString &param)
{
    // The number is used up even if transmit then holds the frame back during silence.
    const quint8 seq = nextSeq();
    transmit(statusFrame(seq, code, param));
}

void SimDevice::sendStartup()
{
    sendStatus(QStringLiteral("0A"), m_config.firmware);
    sendStatus(QStringLiteral("4C"), QStringLiteral("1"));
    if (!m_config.id.isEmpty())
        sendStatus(QStringLiteral("14"), m_config.id);
}

void SimDevice::keepAlive()
{
    // Returns before the turn is counted, so the cycle resumes where it stopped.
    if (isSilent())
        return;
    // Cycles through what the start-up sequence told, so a client started later, or restarted,
    // learns the firmware and the id too. "System idle" only while idle: it ends a call.
    const int kind = m_keepAliveTurn++ % 3;
    // With an id and no call the turns send 4C, 14 and 0A, 30 seconds a round at the default
    // interval. The id turn without an id, and the idle turn during a call, send 4C instead.
    if (kind == 1 && !m_config.id.isEmpty())
        sendStatus(QStringLiteral("14"), m_config.id);
    else if (kind == 2 && m_call == Call::Idle)
        sendStatus(QStringLiteral("0A"), m_config.firmware);
    else
        sendStatus(QStringLiteral("4C"), QStringLiteral("1")); // a SIP registration refresh
}

// Drops the call and the outputs without their usual end and I/O frames; code 52 alone tells the
// client, and the start-up sequence follows after restartMs. The timers are stopped so that no old
// call step or switch-off fires afterwards. Silence and drop settings stay in force.
void SimDevice::reset()
{
    m_callTimer->stop();
    m_nextStep = Step::None;
    m_call = Call::Idle;
    m_callInfo.clear();
    for (int i = 0; i < 4; ++i) {
        m_outputTimers[i]->stop();
        m_outputs[i] = false;
    }
    sendStatus(QStringLiteral("52"), QString());
    m_restartTimer->start(m_timing.restartMs);
}

// Call and output timers run on during silence, so state can change with no frame sent. A further
// call starts the time anew; 0 or less ends the silence at once.
void SimDevice::fallSilent(int ms)
{
    if (ms <= 0) {
        m_silenceTimer->stop();
        return;
    }
    m_silenceTimer->start(ms);
}

bool SimDevice::isSilent() const
{
    return m_silenceTimer->isActive();
}

void SimDevice::setDropPercent(int percent)
{
    m_dropPercent = qBound(0, percent, 100);
    // Spread evenly, starting with the very next frame.
    m_dropCredit = 99;
}

// At 25 percent the credit reaches 99 + 25 = 124, so the first frame is dropped and 24 is left; at
// 49, 74 and 99 frames pass, and the fifth is dropped again.
bool SimDevice::dropThis()
{
    if (m_dropPercent == 0)
        return false;
    m_dropCredit += m_dropPercent;
    if (m_dropCredit < 100)
        return false;
    m_dropCredit -= 100;
    return true;
}

void SimDevice::sendDuplicate()
{
    if (m_lastSent.isEmpty()) {
        emit trace(prefix() + QStringLiteral("   nothing sent yet"));
        return;
    }
    // Repeats the frame with its old sequence number and leaves m_seq alone.
    transmit(m_lastSent, QStringLiteral("duplicate"));
}

void SimDevice::sendCorrupted()
{
    const quint8 seq = nextSeq();
    const QString frame = statusFrame(seq, QStringLiteral("4C"), QStringLiteral("1"));
    // The last two characters are the checksum in hex. Adding 1 modulo 256 gives a different value
    // in every case, FF becoming 00.
    const int wrong = (frame.right(2).toInt(nullptr, 16) + 1) % 256;
    const QString lastSent = m_lastSent;
    transmit(frame.left(frame.size() - 2) + hexField(wrong), QStringLiteral("wrong checksum"));
    m_lastSent = lastSent; // a later duplicate repeats the last sound frame
}

quint8 SimDevice::nextSeq()
{
    return ++m_seq; // wraps from 255 to 0; never the number just used
}

void SimDevice::transmit(const QString &frame, const QString &remark)
{
    const QString line = prefix() + QStringLiteral(" -> \"") + printable(frame) + QStringLiteral("\"");
    if (isSilent()) {
        emit trace(line + QStringLiteral("  not sent: silent"));
        return;
    }
    m_socket->writeDatagram(frame.toLatin1(), m_client, m_clientPort);
    // Set only past the silence test, so a frame that was held back is not what sendDuplicate
    // repeats.
    m_lastSent = frame;
    emit trace(line + (remark.isEmpty() ? QString() : QStringLiteral("  ") + remark));
}
