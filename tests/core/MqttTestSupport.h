#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTcpSocket;

// A real mosquitto broker and the command-line clients as the building's automation, for the tests
// of the home-automation bridge. Everything on 127.0.0.1, on ports free when asked for.
namespace MqttTestSupport {

// One run of a tool the tests need (mosquitto, its clients, openssl): a QProcess on Linux. Under
// Wine, which starts Linux programs but can neither wait for nor read them, it runs on the Linux
// side, in tools/wine-host-tools.py, and its absolute paths are given as Linux ones.
class Tool
{
public:
    Tool();
    ~Tool();
    Tool(const Tool &) = delete;
    Tool &operator=(const Tool &) = delete;

    // Set before start(): its standard output unread, its errors appended to `path` or passed on to
    // this test's standard error (otherwise both are dropped or kept for readOutput()).
    void discardOutput() { m_discardOutput = true; }
    void setErrorFile(const QString &path) { m_errorFile = path; }
    void forwardErrors() { m_forwardErrors = true; }
    // Called as standard output arrives.
    void onOutput(std::function<void()> ready) { m_ready = std::move(ready); }

    void start(const QString &program, const QStringList &arguments);
    bool waitForStarted(int timeoutMs);
    bool waitForFinished(int timeoutMs);
    bool running() const;
    // Ended on its own with 0.
    bool succeeded() const;
    void write(const QByteArray &data);
    void closeWrite();
    QByteArray readOutput();
    void kill();

private:
    bool m_discardOutput = false;
    bool m_forwardErrors = false;
    QString m_errorFile;
    std::function<void()> m_ready;
#ifdef Q_OS_WIN
    void readMessages();

    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_buffer;
    QByteArray m_output;
    bool m_started = false;
    bool m_failed = false;
    bool m_finished = false;
    int m_exitCode = -1;
#else
    std::unique_ptr<QProcess> m_process;
#endif
};

// `path` as the tools see it: on Windows under Wine the Linux path of a Windows one.
QString toolPath(const QString &path);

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
    std::unique_ptr<Tool> m_process;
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
    Tool m_process;
    QByteArray m_buffer;
    QList<Message> m_messages;
};

// mosquitto_pub of one message, run to its end.
bool publish(quint16 port, const QString &topic, const QByteArray &payload, bool retained = false,
             const QStringList &login = {});
// A user's "-u" and "-P" arguments of the command-line clients.
QStringList login(const QString &user, const QString &password);

} // namespace MqttTestSupport
