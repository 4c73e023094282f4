#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A real mosquitto broker and the command-line clients as the building's automation, for the tests
// of the home-automation bridge. Everything on 127.0.0.1, on ports free when asked for.
namespace MqttTestSupport {

// A TCP port on 127.0.0.1 that is free right now.
quint16 freeTcpPort();

// Runs a program to its end (at most `timeoutMs`); true when it ended with 0.
bool run(const QString &program, const QStringList &arguments, int timeoutMs = 15000);

// A broker of its own, with a configuration file written into `dir`.
class Broker
{
public:
    struct Tls
    {
        QString caFile, certFile, keyFile;
    };

    explicit Broker(const QString &dir);
    ~Broker();

    // Only this user may connect (a password file made with mosquitto_passwd).
    void requireLogin(const QString &user, const QString &password);
    // One more user of the password file.
    void addUser(const QString &user, const QString &password);
    // Who may read and write what: a mosquitto acl_file.
    void useAclFile(const QString &path) { m_aclFile = path; }
    void useTls(const Tls &tls);
    // Starts on port(); false when the broker does not listen within a few seconds.
    bool start();
    void kill();
    quint16 port() const { return m_port; }

private:
    QString m_dir;
    quint16 m_port;
    QString m_passwordFile;
    QString m_aclFile;
    Tls m_tls;
    std::unique_ptr<QProcess> m_process;
};

// A CA and a server certificate for 127.0.0.1 signed by it, made with openssl in `dir`.
bool makeCertificates(const QString &dir, Broker::Tls *tls);

struct Message
{
    QString topic;
    QByteArray payload;
    bool retained = false;
};

// mosquitto_sub on '#', retained flags as published: everything the bridge says.
class Watcher
{
public:
    // `login`: "-u", user, "-P", password for a broker that wants one; the probe then goes to a topic
    // that user may write.
    explicit Watcher(quint16 port, const QStringList &login = {},
                     const QString &probeTopic = QStringLiteral("probe/watcher"));
    ~Watcher();
    // Waits until the subscription stands (a probe message of its own comes back).
    bool ready();
    // The first message seen from now on or already seen since the last clear() that `match` accepts.
    bool waitFor(const std::function<bool(const Message &)> &match, int timeoutMs = 5000, Message *found = nullptr);
    bool waitForTopic(const QString &topic, int timeoutMs = 5000, Message *found = nullptr);
    QList<Message> messages() const { return m_messages; }
    void clear() { m_messages.clear(); }

private:
    void read();

    quint16 m_port;
    QStringList m_login;
    QString m_probeTopic;
    QProcess m_process;
    QByteArray m_buffer;
    QList<Message> m_messages;
};

// mosquitto_pub of one message, run to its end.
bool publish(quint16 port, const QString &topic, const QByteArray &payload, bool retained = false,
             const QStringList &login = {});
// A user's "-u" and "-P" arguments of the command-line clients.
QStringList login(const QString &user, const QString &password);

} // namespace MqttTestSupport
