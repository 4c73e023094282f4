#include "MqttTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace MqttTestSupport {

quint16 freeTcpPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

bool run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    // openssl and mosquitto_passwd talk on stderr even when all is well.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

Broker::Broker(const QString &dir) : m_dir(dir), m_port(freeTcpPort())
{}

Broker::~Broker()
{
    kill();
}

void Broker::requireLogin(const QString &user, const QString &password)
{
    m_passwordFile = m_dir + QStringLiteral("/passwords");
    QFile::remove(m_passwordFile);
    run(QStringLiteral("mosquitto_passwd"),
        {QStringLiteral("-b"), QStringLiteral("-c"), m_passwordFile, user, password});
}

void Broker::addUser(const QString &user, const QString &password)
{
    if (m_passwordFile.isEmpty()) {
        requireLogin(user, password);
        return;
    }
    run(QStringLiteral("mosquitto_passwd"), {QStringLiteral("-b"), m_passwordFile, user, password});
}

void Broker::useTls(const Tls &tls)
{
    m_tls = tls;
}

bool Broker::start()
{
    QByteArray config = "listener " + QByteArray::number(m_port) + " 127.0.0.1\npersistence false\n";
#ifdef Q_OS_UNIX
    // Run as root, mosquitto would change to its own user, who cannot read the test's files.
    if (const passwd *user = getpwuid(geteuid()))
        config += QByteArray("user ") + user->pw_name + '\n';
#endif
    if (m_passwordFile.isEmpty())
        config += "allow_anonymous true\n";
    else
        config += "allow_anonymous false\npassword_file " + m_passwordFile.toUtf8() + '\n';
    if (!m_aclFile.isEmpty())
        config += "acl_file " + m_aclFile.toUtf8() + '\n';
    if (!m_tls.caFile.isEmpty()) {
        config += "cafile " + m_tls.caFile.toUtf8() + "\ncertfile " + m_tls.certFile.toUtf8() + "\nkeyfile " +
                  m_tls.keyFile.toUtf8() + '\n';
    }
    const QString configFile = m_dir + QStringLiteral("/mosquitto.conf");
    QFile file(configFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(config);
    file.close();

    m_process = std::make_unique<QProcess>();
    // Its log, for a failing test to look at.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(m_dir + QStringLiteral("/mosquitto.log"), QIODevice::Append);
    m_process->start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), configFile});
    if (!m_process->waitForStarted(5000))
        return false;
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(200))
            return true;
        if (m_process->state() != QProcess::Running)
            return false;
        QThread::msleep(50);
    }
    return false;
}

void Broker::kill()
{
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished(5000);
    m_process.reset();
}

bool makeCertificates(const QString &dir, Broker::Tls *tls)
{
    const QString openssl = QStringLiteral("openssl");
    const QString ca = dir + QStringLiteral("/ca.crt"), caKey = dir + QStringLiteral("/ca.key");
    const QString csr = dir + QStringLiteral("/server.csr"), ext = dir + QStringLiteral("/server.ext");
    tls->caFile = ca;
    tls->certFile = dir + QStringLiteral("/server.crt");
    tls->keyFile = dir + QStringLiteral("/server.key");
    QFile extFile(ext);
    if (!extFile.open(QIODevice::WriteOnly))
        return false;
    extFile.write("subjectAltName=IP:127.0.0.1\n");
    extFile.close();
    const QString days = QStringLiteral("2");
    return run(openssl,
               {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"), caKey, QStringLiteral("-out"), ca,
                QStringLiteral("-days"), days, QStringLiteral("-subj"), QStringLiteral("/CN=Doorlinx test CA")}) &&
           run(openssl, {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                         QStringLiteral("-nodes"), QStringLiteral("-keyout"), tls->keyFile, QStringLiteral("-out"), csr,
                         QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}) &&
           run(openssl,
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr, QStringLiteral("-CA"), ca,
                QStringLiteral("-CAkey"), caKey, QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                tls->certFile, QStringLiteral("-days"), days, QStringLiteral("-extfile"), ext});
}

Watcher::Watcher(quint16 port, const QStringList &login, const QString &probeTopic)
    : m_port(port), m_login(login), m_probeTopic(probeTopic)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { read(); });
    const QStringList arguments{QStringLiteral("-h"),
                                QStringLiteral("127.0.0.1"),
                                QStringLiteral("-p"),
                                QString::number(port),
                                QStringLiteral("-V"),
                                QStringLiteral("5"),
                                QStringLiteral("--retain-as-published"),
                                QStringLiteral("-F"),
                                QStringLiteral("%r %t %p"),
                                QStringLiteral("-t"),
                                QStringLiteral("#")};
    m_process.start(QStringLiteral("mosquitto_sub"), arguments + login);
}

Watcher::~Watcher()
{
    m_process.kill();
    m_process.waitForFinished(2000);
}

bool Watcher::ready()
{
    if (!m_process.waitForStarted(5000))
        return false;
    const QString probe = m_probeTopic;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        publish(m_port, probe, "ready", false, m_login);
        if (waitForTopic(probe, 500)) {
            clear();
            return true;
        }
    }
    return false;
}

void Watcher::read()
{
    m_buffer += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        if (second < 0)
            continue;
        m_messages.append({QString::fromUtf8(line.mid(first + 1, second - first - 1)), line.mid(second + 1),
                           line.left(first) == "1"});
    }
}

bool Watcher::waitFor(const std::function<bool(const Message &)> &match, int timeoutMs, Message *found)
{
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype checked = 0;
    for (;;) {
        for (; checked < m_messages.size(); ++checked) {
            if (match(m_messages.at(checked))) {
                if (found)
                    *found = m_messages.at(checked);
                return true;
            }
        }
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
}

bool Watcher::waitForTopic(const QString &topic, int timeoutMs, Message *found)
{
    return waitFor([&topic](const Message &m) { return m.topic == topic; }, timeoutMs, found);
}

QStringList login(const QString &user, const QString &password)
{
    return {QStringLiteral("-u"), user, QStringLiteral("-P"), password};
}

bool publish(quint16 port, const QString &topic, const QByteArray &payload, bool retained, const QStringList &login)
{
    QStringList arguments{
        QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
        QStringLiteral("-V"), QStringLiteral("5"),         QStringLiteral("-t"), topic,
        QStringLiteral("-m"), QString::fromUtf8(payload)};
    if (retained)
        arguments << QStringLiteral("-r");
    arguments << login;
    return run(QStringLiteral("mosquitto_pub"), arguments, 10000);
}

} // namespace MqttTestSupport
