/*
 * Runs one MQTT 5 session on the Qt event loop, from the first connect through lost links to the
 * next attempt. connectNow() builds a library handle and starts connecting; from then on the
 * socket notifiers and a one-second timer call into the library and pass each result code to
 * afterLoop(), which moves the state on, refreshes the notifiers and hands out messages. The
 * library's callbacks run inside such calls and only store what they saw in the client's members.
 * A failed attempt or a lost link ends in failed(), which drops the handle and arms the retry
 * timer.
 */
#include "automation/cMqttClient.h"

#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The library keeps global state (OpenSSL among it): set up once for the process, never torn down,
// so a client made late can still connect.
void initLibrary()
{
    // The initialiser of a function-local static runs once, even if several threads make their
    // first client together.
    static const bool done = [] {
        mosquitto_lib_init();
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

// What the library says of a TLS failure (OpenSSL's words, in its log), as the operator's cause.
QString tlsCause(const QStringList &log)
{
    // The order of the tests matters, as one failure can log several lines: the specific causes
    // come before the general ones. A log with both "certificate verify failed" and "certificate
    // has expired" is thus reported as expired, not as an unknown CA.
    const QString all = log.join(QLatin1Char('\n'));
    const auto has = [&all](const char *text) { return all.contains(QLatin1String(text), Qt::CaseInsensitive); };
    if (has("host name verification failed"))
        return QStringLiteral("TLS: the broker's certificate is not for this host name");
    if (has("key values mismatch") || has("Unable to load client key"))
        return QStringLiteral("TLS: the key file does not belong to the client certificate");
    if (has("Unable to load client cert"))
        return QStringLiteral("TLS: the client certificate cannot be read");
    if (has("Unable to load CA") || has("no certificate or crl found"))
        return QStringLiteral("TLS: the CA file holds no certificate");
    if (has("certificate has expired"))
        return QStringLiteral("TLS: the broker's certificate has expired");
    if (has("certificate verify failed"))
        return QStringLiteral("TLS: the broker's certificate is not signed by the CA file (unknown CA)");
    if (has("wrong version number") || has("unexpected eof") || has("packet length too long") ||
        has("record layer failure") || has("http request"))
        return QStringLiteral("TLS: the port does not speak TLS (a plain MQTT port?)");
    // Tested last, since an alert may accompany several of the causes above and says least by
    // itself.
    if (has("alert"))
        return QStringLiteral("TLS: the broker refused the handshake (does it want a client certificate?)");
    return QStringLiteral("TLS error");
}

// These run while a library call is still on the stack, so they must not destroy the handle or
// emit signals whose receivers might; afterLoop() acts on their notes later.
struct cMqttClientCallbacks
{
    static void log(mosquitto *, void *self, int level, const char *text)
    {
        auto *client = static_cast<cMqttClient *>(self);
        // The level is a bit mask. The first 16 lines are kept and later ones dropped, so a
        // long-lived connection cannot grow the list.
        if ((level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)) != 0 && client->m_libraryLog.size() < 16)
            client->m_libraryLog.append(QString::fromUtf8(text));
    }

    static void connack(mosquitto *, void *self, int rc, int, const mosquitto_property *)
    {
        auto *client = static_cast<cMqttClient *>(self);
        // The code means something only while the flag is set; afterLoop() takes the flag back
        // when it handles the answer.
        client->m_connackSeen = true;
        client->m_connackCode = rc;
    }

    static void message(mosquitto *, void *self, const mosquitto_message *message, const mosquitto_property *props)
    {
        auto *client = static_cast<cMqttClient *>(self);
        // A flood of commands must not grow without end while one library call runs.
        if (client->m_incoming.size() >= 1000)
            return;
        // The library frees the message after the callback, so topic and payload are copied here.
        cMqttClient::Message incoming{QString::fromUtf8(message->topic),
                                      QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
                                      message->retain,
                                      {},
                                      {}};
        char *responseTopic = nullptr;
        // The library allocates the string it returns, so it is freed here once copied; the same
        // goes for the correlation data below.
        if (mosquitto_property_read_string(props, MQTT_PROP_RESPONSE_TOPIC, &responseTopic, false)) {
            incoming.responseTopic = QString::fromUtf8(responseTopic);
            std::free(responseTopic);
        }
        void *correlation = nullptr;
        uint16_t correlationLength = 0;
        if (mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &correlation, &correlationLength,
                                           false)) {
            incoming.correlationData = QByteArray(static_cast<const char *>(correlation), correlationLength);
            std::free(correlation);
        }
        client->m_incoming.append(incoming);
    }
};

cMqttClient::cMqttClient(QObject *parent) : QObject(parent)
{
    initLibrary();
    // The library needs a regular call even when the socket is silent: it sends the keep-alive
    // pings and notices when their answers stay out.
    m_miscTimer = new QTimer(this);
    m_miscTimer->setInterval(1000);
    connect(m_miscTimer, &QTimer::timeout, this, [this] {
        if (m_mosq && m_socket >= 0)
            afterLoop(mosquitto_loop_misc(m_mosq));
    });
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &cMqttClient::connectNow);
    m_connackTimer = new QTimer(this);
    m_connackTimer->setSingleShot(true);
    // Covers the whole way to the broker's answer: TCP connect, TLS handshake and CONNACK share
    // the one limit.
    connect(m_connackTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::Connecting)
            failed(QStringLiteral("timed out: no answer from the broker within %1 s").arg(connackTimeoutMs / 1000));
    });
}

cMqttClient::~cMqttClient()
{
    // Called without a farewell topic, so nothing is published in place of the discarded will. An
    // owner that wants a farewell must call stop() with one before destroying the client.
    stop();
}

QString cMqttClient::endpoint() const
{
    return m_options.host + QLatin1Char(':') + QString::number(m_options.port);
}

void cMqttClient::start(const Options &options)
{
    // Ends a running session or a pending retry first, so start() may be called in any state; the
    // new options then count from the first attempt on.
    stop();
    m_options = options;
    m_retrySeconds = firstRetrySeconds;
    m_attempts = 0;
    connectNow();
}

void cMqttClient::stop(const QString &farewellTopic, const QByteArray &farewell)
{
    // Without this a client stopped while Waiting would connect again when the timer fires.
    m_retryTimer->stop();
    m_connackTimer->stop();
    m_miscTimer->stop();
    if (m_mosq && m_state == State::Connected) {
        // MQTT discards the will on a clean DISCONNECT, so the farewell is said here. Both packets
        // are small and the socket is non-blocking: a few writes send them or give up at once.
        if (!farewellTopic.isEmpty())
            publish(farewellTopic, farewell, true, 1);
        // This may only queue the packet, and the event loop gets no further turn with this
        // handle, so the loop below pushes the bytes out by hand.
        mosquitto_disconnect(m_mosq);
        for (int i = 0; i < 8 && m_socket >= 0 && mosquitto_want_write(m_mosq); ++i) {
            if (mosquitto_loop_write(m_mosq, 1) != MOSQ_ERR_SUCCESS)
                break;
        }
    }
    destroyHandle();
    m_state = State::Idle;
}

// Must not run inside a library callback, as it frees the handle the library is still using.
// Messages received but not yet dispatched are lost with it.
void cMqttClient::destroyHandle()
{
    unwatchSocket();
    if (m_mosq) {
        mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
    }
    m_incoming.clear();
    // A CONNACK left over from this handle would otherwise make the next attempt look answered.
    m_connackSeen = false;
}

void cMqttClient::connectNow()
{
    // A fresh handle per attempt: nothing of a failed session (half-read packets, queued messages)
    // reaches the next one.
    destroyHandle();
    m_libraryLog.clear();
    ++m_attempts;
    m_state = State::Connecting;
    const QByteArray clientId = m_options.clientId.toUtf8();
    // Without an id of our own a clean session is required, hence the null pointer together with
    // true. The last argument comes back to the callbacks as `self`.
    m_mosq = mosquitto_new(clientId.isEmpty() ? nullptr : clientId.constData(), true, this);
    if (!m_mosq) {
        failed(QStringLiteral("the MQTT library could not make a client"));
        return;
    }
    // The version, the credentials, the will and TLS all shape the connection's opening, so they
    // are set before connecting.
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_v5_callback_set(m_mosq, &cMqttClientCallbacks::connack);
    mosquitto_message_v5_callback_set(m_mosq, &cMqttClientCallbacks::message);
    mosquitto_log_callback_set(m_mosq, &cMqttClientCallbacks::log);

    if (!m_options.username.isEmpty()) {
        const QByteArray user = m_options.username.toUtf8();
        const QByteArray password = m_options.password.toUtf8();
        mosquitto_username_pw_set(m_mosq, user.constData(), password.isEmpty() ? nullptr : password.constData());
    }
    // The will is part of the CONNECT packet; it is registered with QoS 1 and retained, like the
    // farewell in stop().
    if (!m_options.willTopic.isEmpty()) {
        const QByteArray topic = m_options.willTopic.toUtf8();
        mosquitto_will_set(m_mosq, topic.constData(), int(m_options.willPayload.size()),
                           m_options.willPayload.constData(), 1, true);
    }
    if (m_options.tls) {
        // File names are converted to the system's encoding, unlike the strings sent over MQTT,
        // which are UTF-8.
        const QByteArray ca = m_options.caFile.toLocal8Bit();
        const QByteArray cert = m_options.certFile.toLocal8Bit();
        const QByteArray key = m_options.keyFile.toLocal8Bit();
        // The library wants the client certificate and its key together or neither of them; an
        // empty name is passed as null, meaning not given.
        const int rc = mosquitto_tls_set(m_mosq, ca.constData(), nullptr, cert.isEmpty() ? nullptr : cert.constData(),
                                         key.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            failed(QStringLiteral("TLS set-up failed (%1)").arg(failureText(rc, errno, m_libraryLog)));
            return;
        }
    }

    const QByteArray host = m_options.host.toUtf8();
    // Cleared so that an old error is not blamed on this attempt, and saved right after the call,
    // before other code can change it.
    errno = 0;
    const int rc = mosquitto_connect_async(m_mosq, host.constData(), m_options.port, m_options.keepAliveSeconds);
    const int savedErrno = errno;
    if (rc != MOSQ_ERR_SUCCESS) {
        failed(failureText(rc, savedErrno, m_libraryLog));
        return;
    }
    // The call above only began the connection; the notifiers made here carry it on, and the state
    // stays Connecting until afterLoop() sees the CONNACK.
    watchSocket();
    m_miscTimer->start();
    m_connackTimer->start(connackTimeoutMs);
}

QString cMqttClient::failureText(int rc, int error, const QStringList &libraryLog)
{
    // `error` counts only for MOSQ_ERR_ERRNO and `libraryLog` only for the two TLS codes; the
    // other codes speak for themselves.
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        switch (error) {
        case ECONNREFUSED:
            return QStringLiteral("connection refused: nothing listens on the port");
        case ETIMEDOUT:
            return QStringLiteral("timed out");
        case EHOSTUNREACH:
        case ENETUNREACH:
            return QStringLiteral("no route to the host");
        case ECONNRESET:
            return QStringLiteral("connection reset by the broker");
        case EPIPE:
            return QStringLiteral("connection closed by the broker");
        // The library pointed to errno, but no error was set there.
        case 0:
            return QStringLiteral("connection lost");
        default:
            return QString::fromLocal8Bit(std::strerror(error));
        }
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        return tlsCause(libraryLog);
    case MOSQ_ERR_CONN_LOST:
        return QStringLiteral("connection lost");
    case MOSQ_ERR_KEEPALIVE:
        return QStringLiteral("no answer within the keep-alive time: the link may be cut");
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_LOOKUP:
        return QStringLiteral("the host name was not found");
    case MOSQ_ERR_PROTOCOL:
    case MOSQ_ERR_MALFORMED_PACKET:
        return QStringLiteral("the broker sent something that is not MQTT");
    case MOSQ_ERR_TIMEOUT:
        return QStringLiteral("timed out");
    default:
        return QString::fromUtf8(mosquitto_strerror(rc));
    }
}

void cMqttClient::failed(const QString &reason)
{
    // Read before the state changes below. A session that had been up starts again at the shortest
    // wait, while repeated failures keep doubling it.
    const bool wasConnected = m_state == State::Connected;
    destroyHandle();
    m_miscTimer->stop();
    m_connackTimer->stop();
    m_state = State::Waiting;
    if (wasConnected)
        m_retrySeconds = firstRetrySeconds;
    // The wait in force is kept apart from the doubled one, so the signal names the time the timer
    // was really given. Successive failures wait 1, 2, 4, 8, 16, 32, 60 and then 60 s each time.
    const int wait = m_retrySeconds;
    m_retryTimer->start(wait * 1000);
    m_retrySeconds = std::min(m_retrySeconds * 2, lastRetrySeconds);
    // Emitted last, when state and timer are settled, so a receiver may call start() or stop()
    // from its slot.
    emit disconnected(reason, wait);
}

void cMqttClient::watchSocket()
{
    // Called after every successful library call, so it returns early while the descriptor is the
    // same and makes new notifiers only when it has changed.
    const int socket = m_mosq ? mosquitto_socket(m_mosq) : -1;
    if (socket == m_socket)
        return;
    unwatchSocket();
    m_socket = socket;
    if (socket < 0)
        return;
    m_readNotifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &cMqttClient::readable);
    // Starts enabled because a non-blocking connect reports its completion as writability;
    // afterLoop() switches it off once nothing is left to write.
    m_writeNotifier = new QSocketNotifier(socket, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &cMqttClient::writeReady);
}

void cMqttClient::unwatchSocket()
{
    // Off before the library closes the descriptor, which may be reused at once; deleted later, as
    // this may run inside one of their own signals.
    for (QSocketNotifier *notifier : {m_readNotifier, m_writeNotifier}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->disconnect(this);
            notifier->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    // Reset together with the notifiers, so that a new connection given the same descriptor number
    // is still watched afresh.
    m_socket = -1;
}

void cMqttClient::readable()
{
    if (m_mosq)
        afterLoop(mosquitto_loop_read(m_mosq, 1));
}

void cMqttClient::writeReady()
{
    if (!m_mosq)
        return;
    afterLoop(mosquitto_loop_write(m_mosq, 1));
    // afterLoop() may have dropped the handle or the connection, so both are checked again before
    // receivers are told to send more.
    if (m_mosq && m_state == State::Connected && !mosquitto_want_write(m_mosq))
        emit writable();
}

void cMqttClient::afterLoop(int rc)
{
    // Saved first, as the signals and Qt calls below may overwrite the value that belongs to `rc`.
    const int savedErrno = errno;
    if (!m_mosq)
        return;
    // Looked at before `rc`: a broker that refuses may close the link at once, and its stated
    // reason tells more than a lost connection.
    if (m_connackSeen && m_state == State::Connecting) {
        m_connackSeen = false;
        if (m_connackCode != 0) {
            failed(QStringLiteral("the broker refused the connection (%1)")
                       .arg(QString::fromUtf8(mosquitto_reason_string(m_connackCode))));
            return;
        }
        m_connackTimer->stop();
        // Warnings from the handshake must not be taken for the cause of a later loss.
        m_libraryLog.clear();
        m_state = State::Connected;
        m_retrySeconds = firstRetrySeconds;
        emit connected();
        // A receiver of connected() may have called stop().
        if (!m_mosq)
            return;
    }
    // The library can close the socket and still report success, which is treated as a loss too.
    // Messages that came in with the same call are then discarded, not dispatched.
    if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(m_mosq) < 0) {
        failed(rc == MOSQ_ERR_SUCCESS ? QStringLiteral("connection closed by the broker")
                                      : failureText(rc, savedErrno, m_libraryLog));
        return;
    }
    watchSocket();
    // An idle socket is nearly always writable, so a notifier left on would fire without pause and
    // keep the event loop busy.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(mosquitto_want_write(m_mosq));
    // Comes last because receivers may stop or restart the client, after which nothing here may
    // rely on the old handle.
    dispatch();
}

void cMqttClient::dispatch()
{
    // Messages are handed on only once the library call has returned, so a receiver may publish.
    while (!m_incoming.isEmpty() && m_state == State::Connected) {
        // Taken out as a copy: a receiver that calls stop() empties the list, and the state test
        // then skips the second signal and ends the loop.
        const Message message = m_incoming.takeFirst();
        emit messageReceived(message.topic, message.payload, message.retained);
        if (m_state == State::Connected)
            emit messageArrived(message);
    }
}

// True means the library accepted the message, not that the broker has it; what is still queued
// when the connection fails goes with the handle. An empty payload is sent with length 0, which,
// when retained, removes the topic's retained message at the broker.
bool cMqttClient::publish(const QString &topic, const QByteArray &payload, bool retained, int qos)
{
    if (!m_mosq || m_state != State::Connected)
        return false;
    const QByteArray name = topic.toUtf8();
    const int rc = mosquitto_publish(m_mosq, nullptr, name.constData(), int(payload.size()),
                                     payload.isEmpty() ? nullptr : payload.constData(), qos, retained);
    if (rc != MOSQ_ERR_SUCCESS)
        return false;
    // The notifier is usually off between calls, so bytes the library could not write at once
    // would wait for the next loop call without this.
    if (m_writeNotifier && mosquitto_want_write(m_mosq))
        m_writeNotifier->setEnabled(true);
    return true;
}

// Sends without the retain flag, as a request or an answer concerns only those listening now.
bool cMqttClient::publish(const QString &topic, const QByteArray &payload, int qos, const QString &responseTopic,
                          const QByteArray &correlationData)
{
    if (!m_mosq || m_state != State::Connected)
        return false;
    mosquitto_property *props = nullptr;
    const QByteArray response = responseTopic.toUtf8();
    if (!response.isEmpty())
        mosquitto_property_add_string(&props, MQTT_PROP_RESPONSE_TOPIC, response.constData());
    if (!correlationData.isEmpty())
        mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, correlationData.constData(),
                                      uint16_t(std::min<qsizetype>(correlationData.size(), 65535)));
    const QByteArray name = topic.toUtf8();
    const int rc = mosquitto_publish_v5(m_mosq, nullptr, name.constData(), int(payload.size()),
                                        payload.isEmpty() ? nullptr : payload.constData(), qos, false, props);
    // The library does not take over the property list, so it is freed here whether or not the
    // publish succeeded.
    mosquitto_property_free_all(&props);
    if (rc != MOSQ_ERR_SUCCESS)
        return false;
    if (m_writeNotifier && mosquitto_want_write(m_mosq))
        m_writeNotifier->setEnabled(true);
    return true;
}

// Asks for QoS 1. True means the request was handed over; the broker's answer to it is not
// examined. Patterns are not remembered and each connection begins with a clean session, so the
// caller must subscribe again after every connected().
bool cMqttClient::subscribe(const QString &pattern, int options)
{
    if (!m_mosq || m_state != State::Connected)
        return false;
    const QByteArray name = pattern.toUtf8();
    const bool done =
        mosquitto_subscribe_v5(m_mosq, nullptr, name.constData(), 1, options, nullptr) == MOSQ_ERR_SUCCESS;
    if (m_writeNotifier && mosquitto_want_write(m_mosq))
        m_writeNotifier->setEnabled(true);
    return done;
}

bool cMqttClient::unsubscribe(const QString &pattern)
{
    if (!m_mosq || m_state != State::Connected)
        return false;
    const QByteArray name = pattern.toUtf8();
    const bool done = mosquitto_unsubscribe(m_mosq, nullptr, name.constData()) == MOSQ_ERR_SUCCESS;
    if (m_writeNotifier && mosquitto_want_write(m_mosq))
        m_writeNotifier->setEnabled(true);
    return done;
}

bool cMqttClient::backlogged() const
{
    // Also false when there is no handle, so false alone does not mean that publish() will
    // succeed.
    return m_mosq && mosquitto_want_write(m_mosq);
}
