#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QSocketNotifier;
class QTimer;
struct mosquitto;
struct mosquitto_message;

// One MQTT 5 connection through libmosquitto, driven by the Qt event loop of the calling thread:
// the socket is watched with QSocketNotifiers, a timer keeps the connection alive, and no thread of
// the library is started. It connects without blocking, and after every loss or failed attempt tries
// again, 1 s later at first, the wait doubling up to 60 s.
class cMqttClient final : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString host;
        int port = 1883;
        bool tls = false;
        QString caFile;
        QString certFile;
        QString keyFile;
        QString username;
        QString password;
        QString clientId;
        QString willTopic; // the broker publishes willPayload there, retained, if we vanish
        QByteArray willPayload;
        int keepAliveSeconds = 30;
    };

    enum class State { Idle, Connecting, Connected, Waiting };

    // A message as received, with the MQTT 5 request properties it carried (empty when none).
    struct Message
    {
        QString topic;
        QByteArray payload;
        bool retained = false;
        QString responseTopic;
        QByteArray correlationData;
    };

    static constexpr int firstRetrySeconds = 1;
    static constexpr int lastRetrySeconds = 60;
    // A broker that accepts the connection but never answers it.
    static constexpr int connackTimeoutMs = 10000;

    explicit cMqttClient(QObject *parent = nullptr);
    ~cMqttClient() override;

    // Connects, and keeps connecting until stop().
    void start(const Options &options);
    // Publishes the farewell (retained) if connected, disconnects cleanly and stays idle.
    void stop(const QString &farewellTopic = QString(), const QByteArray &farewell = QByteArray());

    // Hands a message to the library; false while not connected or when the library refused it.
    bool publish(const QString &topic, const QByteArray &payload, bool retained, int qos = 0);
    // With the MQTT 5 response topic and correlation data of a request or of its response (either
    // may be empty).
    bool publish(const QString &topic, const QByteArray &payload, int qos, const QString &responseTopic,
                 const QByteArray &correlationData);
    // `options` are MQTT 5 subscription options (no local, retain as published, ...).
    bool subscribe(const QString &pattern, int options);
    bool unsubscribe(const QString &pattern);
    // The library still has bytes to write: hold further messages back until writable().
    bool backlogged() const;

    State state() const { return m_state; }
    QString endpoint() const;
    // The wait before the next attempt, while waiting.
    int retrySeconds() const { return m_retrySeconds; }
    int attempts() const { return m_attempts; }

    // Why a connection failed, from the library's code, errno and what it logged meanwhile: refused,
    // timed out, no route, an unknown CA, a certificate for another host, a key of another
    // certificate, a port without TLS, ...
    static QString failureText(int rc, int error, const QStringList &libraryLog);

signals:
    void connected();
    // The connection failed or was lost; the next attempt comes in `retrySeconds`.
    void disconnected(QString reason, int retrySeconds);
    void messageReceived(QString topic, QByteArray payload, bool retained);
    // The same message whole, with its request properties; emitted right after messageReceived.
    void messageArrived(const cMqttClient::Message &message);
    // The library's backlog has been written.
    void writable();

private:
    void connectNow();
    void failed(const QString &reason);
    void afterLoop(int rc);
    void watchSocket();
    void unwatchSocket();
    void readable();
    void writeReady();
    void dispatch();
    void destroyHandle();

    // The library's callbacks, in the .cpp: they only note what they saw here.
    friend struct cMqttClientCallbacks;

    Options m_options;
    mosquitto *m_mosq = nullptr;
    State m_state = State::Idle;
    int m_socket = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer *m_miscTimer = nullptr;
    QTimer *m_retryTimer = nullptr;
    QTimer *m_connackTimer = nullptr;
    int m_retrySeconds = firstRetrySeconds;
    int m_attempts = 0;
    // What the callbacks saw during one library call, handled once it has returned.
    bool m_connackSeen = false;
    int m_connackCode = 0;
    QList<Message> m_incoming;
    QStringList m_libraryLog; // the library's errors and warnings of this attempt
};
