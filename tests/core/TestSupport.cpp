/*
 * Gives tests a throwaway working directory, UDP sockets that play devices, device lists in ini
 * form and control of client processes. A WorkDir comes first where code uses relative paths,
 * since it moves the whole process into its folder until it is destroyed. A Peer waits by running
 * the event loop, so code under test in the same process goes on working meanwhile. Processes are
 * run in a fixed order: onOwnConsole() before the start, endRun() to ask for the end, then a wait
 * by the caller. On Windows the asking goes through the run's console, elsewhere through a signal.
 */
#include "TestSupport.h"

#include "DoorlinxConfig.h"
#include "base/PasscodeScrambler.h"
#include "protocol/FrameCodec.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUdpSocket>

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#endif

namespace TestSupport {

WorkDir::WorkDir() : previous(QDir::currentPath())
{
    // dir is declared before previous, so the folder exists and the old path is stored by the time
    // this switches over.
    QDir::setCurrent(dir.path());
}

WorkDir::~WorkDir()
{
    // The destructor's body runs before dir is destroyed, so the process has left the folder when
    // QTemporaryDir removes it.
    QDir::setCurrent(previous);
}

void WorkDir::writeIni(const QByteArray &text) const
{
    QFile file(dir.filePath(QStringLiteral("Doorlinx.ini")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

QByteArray WorkDir::readIni() const
{
    QFile file(dir.filePath(QStringLiteral("Doorlinx.ini")));
    // QSettings ends the lines in CR LF on Windows; the tests compare the text with LF only.
    QIODevice::OpenMode mode = QIODevice::ReadOnly;
#ifdef Q_OS_WIN
    mode |= QIODevice::Text;
#endif
    // A file that cannot be opened reads as empty, the same as one without content.
    return file.open(mode) ? file.readAll() : QByteArray();
}

QHostAddress deviceAddress(int n)
{
#ifdef Q_OS_WIN
    Q_UNUSED(n);
    return QHostAddress(QHostAddress::LocalHost);
#else
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(n + 1));
#endif
}

quint16 freePort(const QHostAddress &address)
{
    QUdpSocket probe;
    // Port 0 lets the system choose. The probe closes on return, which frees the port for the
    // caller to bind.
    probe.bind(address, 0);
    return probe.localPort();
}

Peer::Peer(const QHostAddress &address, quint16 port) : m_address(address), m_socket(std::make_unique<QUdpSocket>())
{
    m_socket->bind(address, port);
}

Peer::~Peer() = default;

quint16 Peer::port() const
{
    return m_socket->localPort();
}

void Peer::send(const QByteArray &datagram, const QHostAddress &to, quint16 port)
{
    m_socket->writeDatagram(datagram, to, port);
}

QByteArray Peer::receive(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!m_socket->hasPendingDatagrams() && !deadline.hasExpired())
        QTest::qWait(5);
    if (!m_socket->hasPendingDatagrams())
        return {};
    // pendingDatagramSize() gives -1 when nothing is pending, hence the lower bound. An empty
    // datagram returns the same as a timeout.
    QByteArray data(int(qMax<qint64>(0, m_socket->pendingDatagramSize())), '\0');
    m_socket->readDatagram(data.data(), data.size());
    return data;
}

QList<QByteArray> Peer::drain(int timeoutMs)
{
    QList<QByteArray> all;
    QDeadlineTimer deadline(timeoutMs);
    // Runs at least once, even with a timeout of 0, and uses up the whole timeout however much has
    // arrived.
    do {
        QTest::qWait(5);
        while (m_socket->hasPendingDatagrams()) {
            QByteArray data(int(qMax<qint64>(0, m_socket->pendingDatagramSize())), '\0');
            m_socket->readDatagram(data.data(), data.size());
            all << data;
        }
    } while (!deadline.hasExpired());
    return all;
}

// Entries count from 1 and the size key closes the list, the layout QSettings uses for arrays. In
// the passcode, backslashes are doubled before quotes are escaped; the other way round would
// double the escapes just added.
QByteArray deviceListIni(const QList<IniDevice> &devices)
{
    const QString key = QString::fromLatin1(DoorlinxConfig::passcodeKey);
    QByteArray text = "[DeviceList]\n";
    for (int i = 0; i < devices.size(); ++i) {
        const QByteArray prefix = "device\\" + QByteArray::number(i + 1) + "\\";
        const IniDevice &d = devices[i];
        text += prefix + "name=" + d.name.toUtf8() + "\n";
        text += prefix + "ip=" + d.ip.toUtf8() + "\n";
        if (!d.port.isEmpty())
            text += prefix + "port=" + d.port.toUtf8() + "\n";
        // Quoted and escaped as QSettings writes it, so any printable scrambled text survives.
        text += prefix + "authentication=\"" +
                scramblePasscode(d.passcode, d.ip, key, false).toUtf8().replace("\\", "\\\\").replace("\"", "\\\"") +
                "\"\n";
        if (!d.software.isEmpty())
            text += prefix + "software=" + d.software.toUtf8() + "\n";
    }
    return text + "device\\size=" + QByteArray::number(devices.size()) + "\n";
}

QString clientBinary()
{
    return builtProgram(QStringLiteral("doorlinx"));
}

QString builtProgram(const QString &name)
{
#ifdef Q_OS_WIN
    return qEnvironmentVariable("DOORLINX_BINARY_DIR") + QLatin1Char('/') + name + QStringLiteral(".exe");
#else
    return qEnvironmentVariable("DOORLINX_BINARY_DIR") + QLatin1Char('/') + name;
#endif
}

#ifdef Q_OS_WIN
qint64 headlessProcessOf(qint64 pid)
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        const bool headless = QString::fromWCharArray(entry.szExeFile)
                                  .compare(QLatin1String("doorlinx-headless.exe"), Qt::CaseInsensitive) == 0;
        if (headless && (entry.th32ProcessID == DWORD(pid) || entry.th32ParentProcessID == DWORD(pid)))
            found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

namespace {
BOOL WINAPI passConsoleEvent(DWORD)
{
    // TRUE marks the event as handled, so the default handler, which would end this process, is
    // not reached.
    return TRUE;
}
} // namespace

void onOwnConsole(QProcess &process)
{
    // A console of its own, as a start from a terminal has, for endRun() to press Ctrl+C in.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
        args->flags = (args->flags & ~DWORD(CREATE_NO_WINDOW)) | CREATE_NEW_CONSOLE;
    });
}

// This test joins the run's console for the moment it takes and lets the event pass itself (by a
// handler: ignoring Ctrl+C instead would be inherited by the runs started later).
void endRun(QProcess &process)
{
    const qint64 headless = headlessProcessOf(process.processId());
    // A process has at most one console, so it must leave its own before it can attach to another.
    FreeConsole();
    if (!AttachConsole(DWORD(headless ? headless : process.processId())))
        return;
    SetConsoleCtrlHandler(passConsoleEvent, TRUE);
    // Group 0 addresses all processes on the console, this one included, which is why the handler
    // goes in first.
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    FreeConsole();
}
#else
void onOwnConsole(QProcess &)
{}

void endRun(QProcess &process)
{
    // Only asks for the end; the caller waits for it with waitForFinished().
    process.terminate();
}
#endif

std::unique_ptr<QProcess> startClient(const QString &workDir, const QString &runtimeDir)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), runtimeDir);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(workDir);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(clientBinary(), {});
    return process;
}

} // namespace TestSupport
