#pragma once

#include "protocol/FrameCodec.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QProcess;
class QUdpSocket;

// Widget-free helpers; the GUI ones are in GuiTestSupport.h.
namespace TestSupport {

// Makes a fresh temporary directory the working directory (Doorlinx.ini and Logs/ are relative).
class WorkDir
{
public:
    WorkDir();
    ~WorkDir();
    QString path() const { return dir.path(); }
    // Writes `text` as Doorlinx.ini in the working directory.
    void writeIni(const QByteArray &text) const;
    QByteArray readIni() const;

private:
    QTemporaryDir dir;
    QString previous;
};

// A UDP port on `address` that is free right now.
quint16 freePort(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));

// The address of the `n`-th device a test plays (from 1): 127.0.0.(n+1). Under Wine a socket bound
// there still sends from 127.0.0.1, so on Windows every device is 127.0.0.1 on a port of its own, and
// only one device at a time can be told apart by its sender.
QHostAddress deviceAddress(int n = 1);

// A UDP socket bound to `address` on an ephemeral port, playing a device or a peer.
class Peer
{
public:
    explicit Peer(const QHostAddress &address = deviceAddress(), quint16 port = 0);
    ~Peer();
    quint16 port() const;
    QHostAddress address() const { return m_address; }
    void send(const QByteArray &datagram, const QHostAddress &to, quint16 port);
    // Waits up to `timeoutMs` for one datagram and returns it (empty on timeout).
    QByteArray receive(int timeoutMs = 2000);
    // Everything already received or arriving within `timeoutMs`.
    QList<QByteArray> drain(int timeoutMs = 200);
    QUdpSocket *socket() const { return m_socket.get(); }

private:
    QHostAddress m_address;
    std::unique_ptr<QUdpSocket> m_socket;
};

// The client executable of this build, and the client started as a process of its own in `workDir`,
// headless, with `runtimeDir` as its TMPDIR and XDG_RUNTIME_DIR so its single-instance name meets no
// other copy.
QString clientBinary();
// A program of this build by its name below the build folder ("doorlinx", "sim/doorlinx-sim"), with
// ".exe" on Windows.
QString builtProgram(const QString &name);

// Runs of doorlinx --headless end as a terminal or the service manager ends them: SIGTERM on Linux,
// Ctrl+C on the run's console on Windows, which onOwnConsole() gives it before it starts.
void onOwnConsole(QProcess &process);
void endRun(QProcess &process);
#ifdef Q_OS_WIN
// doorlinx.exe hands over by starting doorlinx-headless.exe beside it: that child of `pid`, or
// `pid` itself when it is that program; 0 when none runs.
qint64 headlessProcessOf(qint64 pid);
#endif
std::unique_ptr<QProcess> startClient(const QString &workDir, const QString &runtimeDir);

// One entry of a hand-written device list; an empty port or software leaves that key out.
struct IniDevice
{
    QString name, ip, port, passcode;
    QString software = {};
};
// The group "DeviceList" of Doorlinx.ini holding `devices`, their passcodes scrambled with the build's key.
QByteArray deviceListIni(const QList<IniDevice> &devices);

// The codec's status frame builder, so tests build frames exactly as devices do.
using ::statusFrame;

} // namespace TestSupport
