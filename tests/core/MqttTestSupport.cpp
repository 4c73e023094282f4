/*
 * Runs the mosquitto and openssl command line programs for tests that need a real MQTT broker.
 * Tool starts one program and has two bodies: elsewhere it wraps QProcess, while on Windows it
 * sends JSON lines over a local socket to a helper that runs the program on the host. Broker
 * writes a configuration from the login, ACL and TLS settings made before start(), launches
 * mosquitto and waits until its port accepts connections. Watcher keeps a mosquitto_sub running
 * and collects what it prints as messages, and publish() sends through mosquitto_pub, so a test
 * can wait for what the broker really delivered.
 */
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

#include <utility>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdio>
#include <windows.h>
#endif

namespace MqttTestSupport {

#ifdef Q_OS_WIN
// Gives the path as a program on the host must spell it. Without Wine, or when Wine has no name
// for it, the path comes back unchanged.
QString toolPath(const QString &path)
{
    // Wine's own call for it, where Wine is.
    using UnixName = char *(CDECL *)(LPCWSTR);
    // Looked up once per process. Only Wine's kernel32 exports this function, so on Windows itself
    // the pointer is null.
    static const auto unixName =
        reinterpret_cast<UnixName>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name"));
    if (!unixName)
        return path;
    // Kept in a local because utf16() points into it during the call below.
    const QString native = QDir::toNativeSeparators(path);
    char *name = unixName(reinterpret_cast<LPCWSTR>(native.utf16()));
    if (!name)
        return path;
    const QString result = QString::fromLocal8Bit(name);
    // Wine allocates the name on the process heap and leaves freeing it to the caller, so it is
    // copied into the result first.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

Tool::Tool() = default;

Tool::~Tool()
{
    kill();
}

// Sends the request and returns; whether the program started, its output and its exit code come
// later as messages that readMessages() turns into flags.
void Tool::start(const QString &program, const QStringList &arguments)
{
    static const QRegularExpression windowsPath(QStringLiteral("^[A-Za-z]:[/\\\\]"));
    QJsonArray args;
    for (const QString &argument : arguments)
        args.append(windowsPath.match(argument).hasMatch() ? toolPath(argument) : argument);
    m_socket = std::make_unique<QTcpSocket>();
    // waitForReadyRead() emits this signal too, so the direct readMessages() call in the wait
    // loops usually finds nothing left. It matters when waiting inside a readyRead handler, where
    // Qt does not emit the signal again.
    QObject::connect(m_socket.get(), &QTcpSocket::readyRead, m_socket.get(), [this] { readMessages(); });
    m_socket->connectToHost(QHostAddress::LocalHost, quint16(qEnvironmentVariableIntValue("DOORLINX_HOST_TOOLS_PORT")));
    if (!m_socket->waitForConnected(5000)) {
        m_failed = true;
        return;
    }
    const QJsonObject request{{QStringLiteral("token"), qEnvironmentVariable("DOORLINX_HOST_TOOLS_TOKEN")},
                              {QStringLiteral("program"), program},
                              {QStringLiteral("args"), args}};
    // Compact JSON holds no raw line break, so the newline marks the end of the message.
    m_socket->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
}

// Handles each complete line as one JSON object; the first known key decides what it means. TCP
// may deliver half a line, which stays in m_buffer until the rest arrives.
void Tool::readMessages()
{
    m_buffer += m_socket->readAll();
    qsizetype end;
    bool output = false;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QJsonObject message = QJsonDocument::fromJson(m_buffer.left(end)).object();
        m_buffer.remove(0, end + 1);
        if (message.contains(QLatin1String("started"))) {
            m_started = true;
        } else if (message.contains(QLatin1String("error"))) {
            std::fprintf(stderr, "tool: %s\n", qPrintable(message.value(QLatin1String("error")).toString()));
            m_failed = true;
        } else if (message.contains(QLatin1String("out"))) {
            if (!m_discardOutput) {
                // Output travels as base64 because a JSON string cannot carry arbitrary bytes.
                m_output += QByteArray::fromBase64(message.value(QLatin1String("out")).toString().toLatin1());
                output = true;
            }
        } else if (message.contains(QLatin1String("err"))) {
            const QByteArray text = QByteArray::fromBase64(message.value(QLatin1String("err")).toString().toLatin1());
            if (m_forwardErrors) {
                std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
            } else if (!m_errorFile.isEmpty()) {
                QFile log(m_errorFile);
                if (log.open(QIODevice::WriteOnly | QIODevice::Append))
                    log.write(text);
            }
        } else if (message.contains(QLatin1String("exit"))) {
            // An exit value that is not a number becomes -1, which succeeded() counts as failure.
            m_exitCode = message.value(QLatin1String("exit")).toInt(-1);
            m_finished = true;
        }
    }
    // Called once after all complete lines are handled, so the callback finds the whole batch in
    // readOutput() instead of being called for each chunk.
    if (output && m_ready)
        m_ready();
}

// Reads messages until the start is reported, an error arrives, the connection drops or the time
// is up.
bool Tool::waitForStarted(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_started && !m_failed && m_socket && m_socket->state() == QAbstractSocket::ConnectedState &&
           !deadline.hasExpired()) {
        // At least 1 ms, since the remaining time can reach 0 after the loop's check, and is -1
        // for a deadline that never expires.
        if (m_socket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            readMessages();
    }
    return m_started;
}

// Needs the helper's exit message: a connection lost before it ends the wait with false.
bool Tool::waitForFinished(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_finished && !m_failed && m_socket && m_socket->state() == QAbstractSocket::ConnectedState &&
           !deadline.hasExpired()) {
        if (m_socket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            readMessages();
    }
    return m_finished;
}

bool Tool::running() const
{
    return m_started && !m_finished && m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool Tool::succeeded() const
{
    return m_finished && m_exitCode == 0;
}

void Tool::write(const QByteArray &data)
{
    if (m_socket)
        m_socket->write(QJsonDocument(QJsonObject{{QStringLiteral("in"), QString::fromLatin1(data.toBase64())}})
                            .toJson(QJsonDocument::Compact) +
                        '\n');
}

void Tool::closeWrite()
{
    if (m_socket)
        m_socket->write(QByteArrayLiteral("{\"close\":true}\n"));
}

// Hands over the output and leaves the buffer empty, so each byte is returned once, as with
// QProcess.
QByteArray Tool::readOutput()
{
    return std::exchange(m_output, QByteArray());
}

void Tool::kill()
{
    if (!m_socket)
        return;
    // Ended and waited for, as on Linux: a broker started again on its port must not find it there.
    if (running()) {
        m_socket->write(QByteArrayLiteral("{\"kill\":true}\n"));
        waitForFinished(5000);
    }
    // A closed connection ends the program too.
    m_socket->abort();
    // Without a socket a second kill(), such as the destructor's after Broker::kill(), returns at
    // once.
    m_socket.reset();
}
#else
QString toolPath(const QString &path)
{
    return path;
}

Tool::Tool() : m_process(std::make_unique<QProcess>())
{}

// QProcess's own destructor ends a program that is still running.
Tool::~Tool() = default;

// The output options must be set before this call, because QProcess applies redirections only when
// it launches the program.
void Tool::start(const QString &program, const QStringList &arguments)
{
    if (m_discardOutput)
        m_process->setStandardOutputFile(QProcess::nullDevice());
    // Forwarding wins over the error file, and the file over discarding. So run() silences both
    // streams, while Broker, which discards output but names an error file, still gets its log.
    if (m_forwardErrors)
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else if (!m_errorFile.isEmpty())
        m_process->setStandardErrorFile(m_errorFile, QIODevice::Append);
    else if (m_discardOutput)
        m_process->setStandardErrorFile(QProcess::nullDevice());
    if (m_ready)
        QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(), m_ready);
    m_process->start(program, arguments);
}

bool Tool::waitForStarted(int timeoutMs)
{
    return m_process->waitForStarted(timeoutMs);
}

// QProcess also answers false for a program that has already ended, so ask while it is starting or
// running, as run() does.
bool Tool::waitForFinished(int timeoutMs)
{
    return m_process->waitForFinished(timeoutMs);
}

bool Tool::running() const
{
    return m_process->state() == QProcess::Running;
}

bool Tool::succeeded() const
{
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return m_process->state() == QProcess::NotRunning && m_process->exitStatus() == QProcess::NormalExit &&
           m_process->exitCode() == 0;
}

void Tool::write(const QByteArray &data)
{
    m_process->write(data);
}

void Tool::closeWrite()
{
    m_process->closeWriteChannel();
}

QByteArray Tool::readOutput()
{
    return m_process->readAllStandardOutput();
}

void Tool::kill()
{
    m_process->kill();
    m_process->waitForFinished(5000);
}
#endif

// Listening on port 0 lets the system choose. The port is released on return so the broker can
// bind it; 0 means none could be had.
quint16 freeTcpPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

// True only when the program ended in time with exit code 0; one that could not be started fails
// at the wait.
bool run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    Tool process;
    // openssl and mosquitto_passwd talk on stderr even when all is well.
    process.discardOutput();
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        return false;
    }
    return process.succeeded();
}

// The port is chosen once, so a broker started again after kill() is found at the same address.
Broker::Broker(const QString &dir) : m_dir(dir), m_port(freeTcpPort())
{}

Broker::~Broker()
{
    kill();
}

// Begins a new password file, dropping users added earlier. A non-empty m_passwordFile is also
// what makes start() refuse anonymous clients.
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
    // Without -c the file is extended and the earlier users stay.
    run(QStringLiteral("mosquitto_passwd"), {QStringLiteral("-b"), m_passwordFile, user, password});
}

void Broker::useTls(const Tls &tls)
{
    m_tls = tls;
}

bool Broker::start()
{
    // Without persistence a restarted broker has forgotten its retained messages and sessions.
    QByteArray config = "listener " + QByteArray::number(m_port) + " 127.0.0.1\npersistence false\n";
#ifdef Q_OS_UNIX
    // Run as root, mosquitto would change to its own user, who cannot read the test's files.
    if (const passwd *user = getpwuid(geteuid()))
        config += QByteArray("user ") + user->pw_name + '\n';
#else
    // Under Wine the broker runs on the Linux side as the user Wine names.
    if (const QByteArray user = qgetenv("USERNAME"); !user.isEmpty())
        config += "user " + user + '\n';
#endif
    // Anonymous access is stated either way, so the outcome does not hang on mosquitto's default.
    if (m_passwordFile.isEmpty())
        config += "allow_anonymous true\n";
    else
        config += "allow_anonymous false\npassword_file " + toolPath(m_passwordFile).toUtf8() + '\n';
    if (!m_aclFile.isEmpty())
        config += "acl_file " + toolPath(m_aclFile).toUtf8() + '\n';
    // The CA file stands for all three; makeCertificates() sets them together.
    if (!m_tls.caFile.isEmpty()) {
        config += "cafile " + toolPath(m_tls.caFile).toUtf8() + "\ncertfile " + toolPath(m_tls.certFile).toUtf8() +
                  "\nkeyfile " + toolPath(m_tls.keyFile).toUtf8() + '\n';
    }
    const QString configFile = m_dir + QStringLiteral("/mosquitto.conf");
    QFile file(configFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(config);
    file.close();

    m_process = std::make_unique<Tool>();
    // Its log, for a failing test to look at.
    m_process->discardOutput();
    m_process->setErrorFile(m_dir + QStringLiteral("/mosquitto.log"));
    m_process->start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), configFile});
    if (!m_process->waitForStarted(5000))
        return false;
    // A started process need not be listening yet, so the port is tried until a connection
    // succeeds, with 50 ms between tries.
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(200))
            return true;
        if (!m_process->running())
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
    m_process.reset();
}

// Makes a test CA, then a server key and signing request, then has the CA sign it. The first
// failing step stops the chain; the paths in `tls` are set before that, so use them only on true.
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
    // TLS clients that connect by address compare it with this entry.
    extFile.write("subjectAltName=IP:127.0.0.1\n");
    extFile.close();
    const QString days = QStringLiteral("2");
    // -nodes leaves the keys unencrypted, so neither openssl nor the broker asks for a passphrase.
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
    m_process.forwardErrors();
    m_process.onOutput([this] { read(); });
    // The format prints retain flag, topic and payload, which read() takes apart. Without
    // --retain-as-published, an MQTT 5 option, the broker would clear the flag on messages
    // published while subscribed. The filter # leaves out topics beginning with $.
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
}

// A running mosquitto_sub may not have subscribed yet, so probes are published until one comes
// back. A probe sent too early is lost, hence the repeats; it is not retained, so the broker keeps
// none.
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
    m_buffer += m_process.readOutput();
    qsizetype end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        // "1 a/b on off" has its first spaces at 1 and 5: retained, topic "a/b", payload "on off".
        // Topics must hold no space and payloads no line break.
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        if (second < 0)
            continue;
        m_messages.append({QString::fromUtf8(line.mid(first + 1, second - first - 1)), line.mid(second + 1),
                           line.left(first) == "1"});
    }
}

// Messages received before the call count too, and a match stays in the list. The list is searched
// before the deadline is checked, so a timeout of 0 still looks once.
bool Watcher::waitFor(const std::function<bool(const Message &)> &match, int timeoutMs, Message *found)
{
    const QDeadlineTimer deadline(timeoutMs);
    // An index stays valid when read() appends during the wait, and spares testing a message
    // twice.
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
        // Runs the event loop, through which new output reaches read(); a plain sleep would not.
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

// True when mosquitto_pub exits with 0 within ten seconds. The payload passes as a text argument,
// so it must be valid UTF-8. An empty retained payload removes the topic's retained message.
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
