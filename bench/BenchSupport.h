#pragma once

// Shared pieces of the benchmarks: clocks, a scratch working directory with a device list, and a
// sender thread that plays many devices on loopback without costing the measured thread anything.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <QObject>

class QWidget;
class SIP_Device;
class cSite;

namespace Bench {

// CPU seconds of the calling thread, and of the whole process (all threads).
double threadCpu();
double processCpu();
// Peak resident set of this process in KiB (VmHWM).
long peakRssKiB();

// Builds "<seq>#<code>@<param padded to 24><checksum>".
QByteArray statusFrame(int seq, const char *code, const QByteArray &param);

// The address device `i` sends from: 127.77.x.y, apart from the addresses the tests use.
QString deviceIp(int i);

// Writes Doorlinx.ini in the working directory: Client/ip=127.0.0.1, Client/port, one device entry
// per address (port from `ports`, else 9000), and what an earlier run leaves behind.
void writeIni(quint16 clientPort, const QList<QString> &ips, const QList<quint16> &ports);

// A fresh temporary working directory, made current, holding Doorlinx.ini.
class Scratch
{
public:
    Scratch();
    ~Scratch();
    // Writes Client/ip=127.0.0.1, Client/port and one device entry per address/port pair.
    void writeIni(quint16 clientPort, const QList<QString> &ips, const QList<quint16> &ports) const;

private:
    QTemporaryDir dir;
    QString previous;
};

// An ephemeral UDP port on 127.0.0.1 that is free right now.
quint16 freePort();

// One POSIX socket per device on its own loopback address; sends status frames round robin
// from a thread of its own, so the GUI thread's CPU time is the client's alone.
class Blaster
{
public:
    explicit Blaster(int devices);
    ~Blaster();
    int devices() const { return int(sockets.size()); }
    QList<QString> ips() const;
    QList<quint16> ports() const;
    void setTarget(quint16 clientPort);
    // Frames sent round robin come from the first `n` devices only.
    void setActive(int n) { active = qBound(1, n, devices()); }
    // Sends `count` frames and returns once they are all in the target's socket buffer; the
    // caller sleeps meanwhile.
    void burst(int count);
    // Starts sending `perSecond` frames a second for `ms` milliseconds; returns at once.
    void paced(int perSecond, int ms);
    // Starts sending `perSecond` frames a second for `ms` milliseconds, `perWake` frames per wake-up
    // of the sender, as a real site trickles them in; returns at once.
    void trickle(int perSecond, int ms, int perWake);
    // Runs `job` on the sender thread once every `periodMs` for `ms`; returns at once.
    void periodic(int periodMs, int ms, std::function<void(Blaster &)> job);
    // Sends one frame from device `device`, with that device's next sequence number.
    void sendOne(int device, const char *code, const QByteArray &param);
    bool busy() const { return running.load(); }
    long long sent() const { return sentCount.load(); }

private:
    void sendNext();
    void post(std::function<void()> job);
    void loop();

    std::vector<int> sockets;
    std::vector<quint16> socketPorts;
    std::vector<int> seq;
    // frames[kind][seq - 1]
    std::vector<std::vector<QByteArray>> frames;
    quint16 target = 0;
    int next = 0;
    int active = 1;
    std::atomic<long long> sentCount{0};
    std::atomic<bool> running{false};

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::function<void()> job;
    bool quit = false;
    std::thread thread;
};

// Counts messages as they reach the status window's table (one row inserted or one replacement).
class MessageCounter
{
public:
    // Finds the status window among the top-level widgets (or uses `statusWindow`).
    explicit MessageCounter(QWidget *statusWindow = nullptr);
    long long count() const { return received.load(); }
    QWidget *window() const { return statusWindow; }
    QWidget *tableViewport() const;

private:
    QWidget *statusWindow = nullptr;
    std::atomic<long long> received{0};
};

// Counts the status messages the devices of a site report: what a status window would receive, with
// no window behind them. Follows the list as the site announces it.
class SiteCounter
{
public:
    explicit SiteCounter(cSite *site);
    long long count() const { return received.load(); }

private:
    void follow(const QList<SIP_Device *> &devices);
    QObject context;
    std::atomic<long long> received{0};
};

// Processes events until `done()` or until `timeoutMs` passes without progress in `progress()`.
// Returns false on the timeout.
bool waitFor(const std::function<bool()> &done, const std::function<long long()> &progress, int timeoutMs = 2000);

// Datagrams a burst sends: the most the handler reads in one turn of the event loop.
inline constexpr int burstSize = 256;

// Sends every device its rows of the status table and one more, in bursts, waiting for each; false
// when some did not arrive in time.
bool warmUp(Blaster &blaster, const std::function<long long()> &count);

// CPU of the calling thread per received datagram over `reps` runs of 200 bursts: the best run, and
// the datagrams lost over all runs.
struct BurstCost
{
    double usPerFrame = 0;
    long long lost = 0;
};
BurstCost burstCost(Blaster &blaster, const std::function<long long()> &count, int reps);

// Counts paint events of one widget.
void installPaintCounter(QWidget *widget, int *counter);

} // namespace Bench
