/*
 * Plays a set of devices that send UDP status frames from loopback addresses and measures what the
 * client spends on them. A Blaster owns one socket per device and a sender thread that runs one
 * posted job at a time. The counters turn model or device signals into a number, and waitFor runs
 * the event loop until that number is reached or stands still. burstCost combines these: send a
 * burst, wait for its arrival, and divide the calling thread's CPU time by the frames received.
 * Fill the tables with warmUp first if the cost at full length is wanted.
 */
#include "BenchSupport.h"

#include "DoorlinxConfig.h"
#include "base/DeviceListStore.h"
#include "base/Ini.h"
#include "base/PasscodeScrambler.h"
#include "monitor/cStatusWindow.h"
#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"
#include "site/cSite.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTableView>
#include <QTimer>

#include <QUdpSocket>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Bench {

namespace {

double seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Kinds of frames a device sends in turn: idle, SIP login, a ringing call.
struct Kind
{
    const char *code;
    const char *param;
};
// sendNext picks the entry by sequence number modulo 3, so a change in the number of entries must
// be matched there.
constexpr Kind kinds[] = {{"0A", ""}, {"4C", "1"}, {"08", "1001"}};

// Belongs to the watched widget and goes with it; the int it increments belongs to the caller and
// must live as long.
class PaintCounter final : public QObject
{
public:
    PaintCounter(QWidget *widget, int *counter) : QObject(widget), counter(counter) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++*counter;
        // False passes the event on, so the widget still paints.
        return false;
    }

private:
    int *counter;
};

} // namespace

// Covers the calling thread alone, so time spent in the sender thread stays out of it.
double threadCpu()
{
    return seconds(CLOCK_THREAD_CPUTIME_ID);
}

double processCpu()
{
    return seconds(CLOCK_PROCESS_CPUTIME_ID);
}

long peakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            // A line such as "VmHWM:    5120 kB" gives 5120. If the file or the line is missing,
            // getrusage answers instead, also in KiB on Linux.
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QByteArray statusFrame(int seq, const char *code, const QByteArray &param)
{
    // The leading :: selects the protocol's global function; without it the name would mean this
    // one.
    return ::statusFrame(quint8(seq), QLatin1String(code), QString::fromLatin1(param)).toLatin1();
}

QString deviceIp(int i)
{
    return QStringLiteral("127.77.%1.%2").arg(i / 250).arg(i % 250 + 2);
}

Scratch::Scratch() : previous(QDir::currentPath())
{
    // The current folder belongs to the whole process. Ini::fileName is relative, so settings
    // opened from now on land in the scratch folder.
    QDir::setCurrent(dir.path());
}

Scratch::~Scratch()
{
    // Runs before the members are destroyed, so the process has left the folder by the time dir
    // goes.
    QDir::setCurrent(previous);
}

void Scratch::writeIni(quint16 clientPort, const QList<QString> &ips, const QList<quint16> &ports) const
{
    Bench::writeIni(clientPort, ips, ports);
}

void writeIni(quint16 clientPort, const QList<QString> &ips, const QList<quint16> &ports)
{
    QSettings ini(QString::fromLatin1(Ini::fileName), QSettings::IniFormat);
    Ini::setValue(ini, Settings::clientIp, QStringLiteral("127.0.0.1"));
    Ini::setValue(ini, Settings::clientPort, QString::number(clientPort));
    // What an earlier run leaves behind, so start-up reads an installation, not a first start.
    for (const Settings::Position &window :
         {Settings::mainWindowPosition, Settings::statusWindowPosition, Settings::advancedControlsPosition})
        Ini::setPosition(ini, window, {0, 0});
    Ini::setValue(ini, Settings::relay1, QStringLiteral("Relay 1"));
    Ini::setValue(ini, Settings::relay2, QStringLiteral("Relay 2"));
    QList<DeviceRecord> devices;
    // ips sets the number of devices; where ports is shorter, 9000 fills in.
    for (int i = 0; i < ips.size(); ++i)
        devices.append({QStringLiteral("Door %1").arg(i + 1), ips.at(i), ports.value(i, 9000), QStringLiteral("1234"),
                        QString(), QString(), QString()});
    DeviceListStore::store(ini, devices, {}, QString::fromLatin1(DoorlinxConfig::passcodeKey));
    ini.sync();
}

quint16 freePort()
{
    QUdpSocket probe;
    // Port 0 lets the system choose. The socket closes on return and nothing reserves the number,
    // so bind it soon.
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

// Sockets, ports and frames are complete before the thread starts, because the thread uses them
// without a lock.
Blaster::Blaster(int devices) : seq(size_t(devices), 0)
{
    for (int i = 0; i < devices; ++i) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, deviceIp(i).toLatin1().constData(), &address.sin_addr);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            std::perror("bind device socket");
            std::exit(2);
        }
        socklen_t length = sizeof address;
        // The bind asked for port 0; this reads back the port the system assigned.
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        sockets.push_back(fd);
        socketPorts.push_back(ntohs(address.sin_port));
    }
    for (const Kind &kind : kinds) {
        std::vector<QByteArray> bySeq;
        // Building 3 times 255 frames here keeps formatting out of the sending loop. Sequence s is
        // stored at index s - 1.
        for (int s = 1; s <= 255; ++s)
            bySeq.push_back(statusFrame(s, kind.code, kind.param));
        frames.push_back(std::move(bySeq));
    }
    // At least 1, as sendNext takes a remainder by it.
    active = qMax(1, devices);
    thread = std::thread([this] {
        // Named, so a profile tells the sender from the client.
        pthread_setname_np(pthread_self(), "blaster");
        loop();
    });
}

Blaster::~Blaster()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex so the sender cannot miss it between testing its condition and going
        // to sleep.
        quit = true;
    }
    wake.notify_all();
    // A job already running is finished first, so this can take as long as that job. The sockets
    // may close only after the join.
    thread.join();
    for (int fd : sockets)
        close(fd);
}

QList<QString> Blaster::ips() const
{
    QList<QString> out;
    for (int i = 0; i < devices(); ++i)
        out << deviceIp(i);
    return out;
}

QList<quint16> Blaster::ports() const
{
    return QList<quint16>(socketPorts.begin(), socketPorts.end());
}

void Blaster::setTarget(quint16 clientPort)
{
    target = clientPort;
}

// Continues the same per-device sequence as sendNext. That sequence has no lock, so call this from
// within a job or while none runs.
void Blaster::sendOne(int device, const char *code, const QByteArray &param)
{
    int &s = seq[size_t(device)];
    // Runs 1 to 255 and back to 1, skipping 0.
    s = s % 255 + 1;
    const QByteArray frame = statusFrame(s, code, param);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(target);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(sockets[size_t(device)], frame.constData(), size_t(frame.size()), 0, reinterpret_cast<sockaddr *>(&to),
           sizeof to);
    ++sentCount;
}

void Blaster::sendNext()
{
    const int device = next;
    next = (next + 1) % active;
    int &s = seq[size_t(device)];
    s = s % 255 + 1;
    // Sequence 1 takes kinds[1], 2 takes kinds[2] and 3 takes kinds[0]. As 255 is divisible by 3,
    // the rotation continues evenly across the wrap to 1.
    const QByteArray &frame = frames[size_t(s % 3)][size_t(s - 1)];
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(target);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(sockets[size_t(device)], frame.constData(), size_t(frame.size()), 0, reinterpret_cast<sockaddr *>(&to),
           sizeof to);
    ++sentCount;
}

// There is one job slot: this waits for the previous job to end, then returns without waiting for
// the new one. Calling it from inside a job would block forever, since the slot is freed only
// after that job returns.
void Blaster::post(std::function<void()> work)
{
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [this] { return !job; });
    running = true;
    job = std::move(work);
    wake.notify_all();
}

void Blaster::burst(int count)
{
    post([this, count] {
        for (int i = 0; i < count; ++i)
            sendNext();
    });
    // Returns once the sender has made all its send calls; the receiver may still have the frames
    // to read.
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [this] { return !job; });
}

void Blaster::paced(int perSecond, int ms)
{
    post([this, perSecond, ms] {
        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        // 2000 per second for 500 ms makes 1000 frames.
        const long long total = (long long)perSecond * ms / 1000;
        for (long long done = 0; done < total;) {
            // Frames due by now, sent in the ~1 ms slices a busy site would produce.
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - start).count();
            // Counted from the start, not from the last slice: at 2000 per second, 20 are due
            // after 10 ms. A late wake-up is made good in the next slice.
            const long long due = std::min(total, (long long)perSecond * elapsed / 1000000);
            for (; done < due; ++done)
                sendNext();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
}

// Sends fixed groups at an even average rate, where paced sends whatever has become due. perWake
// must be at least 1, or the loop would not advance.
void Blaster::trickle(int perSecond, int ms, int perWake)
{
    post([this, perSecond, ms, perWake] {
        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        const long long total = (long long)perSecond * ms / 1000;
        for (long long done = 0; done < total;) {
            for (int i = 0; i < perWake && done < total; ++i, ++done)
                sendNext();
            // With 100 per second and groups of 5, the pauses end 50, 100, 150 ms after the start.
            // Fixed deadlines keep sending time from adding up as drift.
            std::this_thread::sleep_until(start + std::chrono::microseconds(done * 1000000 / perSecond));
        }
    });
}

// The work runs on the sender thread, so it may use sendOne or sendNext but none of the functions
// that post a job. periodMs must be above 0.
void Blaster::periodic(int periodMs, int ms, std::function<void(Blaster &)> work)
{
    post([this, periodMs, ms, work] {
        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        // A period of 100 over 250 ms gives three rounds, at 0, 100 and 200 ms. A round that
        // overruns delays the next one but does not cancel it.
        for (int k = 0; k * periodMs < ms; ++k) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(k * periodMs));
            work(*this);
        }
    });
}

void Blaster::loop()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return quit || job; });
            // Tested before the job, so one that was posted but not begun is dropped at shutdown.
            if (quit)
                return;
            // Copied, not moved: job has to stay set while the work runs, because post and burst
            // read it as "busy".
            work = job;
        }
        // Run without the mutex, so other threads can still lock it to wait or to request the end.
        work();
        {
            std::lock_guard<std::mutex> lock(mutex);
            job = nullptr;
            running = false;
        }
        idle.notify_all();
    }
}

MessageCounter::MessageCounter(QWidget *window) : statusWindow(window)
{
    // Without a window given, the top-level widgets are searched, and the last status window found
    // is used.
    if (!statusWindow) {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qobject_cast<cStatusWindow *>(top))
                statusWindow = top;
        }
    }
    if (!statusWindow) {
        std::fprintf(stderr, "no status window\n");
        std::exit(2);
    }
    QAbstractItemModel *shown = statusWindow->findChild<QTableView *>(QStringLiteral("tv_status"))->model();
    // Counts signals, not rows: an insertion of several rows adds one. The connections last as
    // long as the model, so this counter must stay in place until then.
    QObject::connect(shown, &QAbstractItemModel::rowsInserted, shown, [this] { ++received; });
    QObject::connect(shown, &QAbstractItemModel::dataChanged, shown, [this] { ++received; });
}

SiteCounter::SiteCounter(cSite *site)
{
    QObject::connect(site, &cSite::deviceListChanged, &context,
                     [this](const QList<SIP_Device *> &devices) { follow(devices); });
    // Devices already present announce no list change, so they are connected here.
    follow(site->devices());
}

void SiteCounter::follow(const QList<SIP_Device *> &devices)
{
    for (SIP_Device *device : devices) {
        // A device that stays in the list through a change is passed in again; without this its
        // updates would count twice.
        QObject::disconnect(device, &SIP_Device::statusUpdate, &context, nullptr);
        QObject::connect(device, &SIP_Device::statusUpdate, &context, [this] { ++received; });
    }
}

QWidget *MessageCounter::tableViewport() const
{
    // A table view paints its cells on the viewport, so this is the widget to give to
    // installPaintCounter.
    return statusWindow->findChild<QTableView *>(QStringLiteral("tv_status"))->viewport();
}

// The timeout runs from the last change in progress, not from the start, so a slow but moving run
// is not cut off. False means progress stood still for longer than timeoutMs.
bool waitFor(const std::function<bool()> &done, const std::function<long long()> &progress, int timeoutMs)
{
    // Wakes the loop now and then, so a lost frame ends the wait instead of blocking it. One timer
    // for the whole run: starting timers is not what is measured.
    static QTimer *wake = [] {
        auto *timer = new QTimer(QCoreApplication::instance());
        // Every 50 ms is also how finely the timeout is checked when nothing else happens. The
        // timer is a child of the application, which must exist before the first call.
        timer->start(50);
        return timer;
    }();
    Q_UNUSED(wake);
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    long long last = progress();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const long long now = progress();
        if (now != last) {
            last = now;
            sinceProgress.restart();
        } else if (sinceProgress.elapsed() > timeoutMs) {
            return false;
        }
    }
    return true;
}

void installPaintCounter(QWidget *widget, int *counter)
{
    widget->installEventFilter(new PaintCounter(widget, counter));
}

bool warmUp(Blaster &blaster, const std::function<long long()> &count)
{
    // Devices take turns, so each sends one frame more than rowsPerDevice: 4 devices at 100 rows
    // would make 404 frames.
    const long long total = (long long)blaster.devices() * (cStatusWindow::rowsPerDevice + 1);
    bool ok = true;
    for (long long sent = 0; sent < total; sent += burstSize) {
        const long long before = count();
        // The last burst may be shorter than the others.
        const int n = int(std::min<long long>(burstSize, total - sent));
        blaster.burst(n);
        // The wait stands before "&& ok" so that it still runs after an earlier failure; the other
        // order would skip it.
        ok = waitFor([&] { return count() >= before + n; }, count) && ok;
    }
    return ok;
}

BurstCost burstCost(Blaster &blaster, const std::function<long long()> &count, int reps)
{
    // Starts far above any real cost so the first repetition replaces it.
    BurstCost cost{1e9, 0};
    for (int rep = 0; rep < reps; ++rep) {
        constexpr int bursts = 200;
        const long long before = count();
        const double cpu0 = threadCpu();
        for (int b = 0; b < bursts; ++b) {
            // Taken afresh for each burst, so a frame lost earlier does not make all later waits
            // run into the timeout.
            const long long expected = count() + burstSize;
            blaster.burst(burstSize);
            waitFor([&] { return count() >= expected; }, count);
        }
        const double cpu = threadCpu() - cpu0;
        const long long got = count() - before;
        // Losses add up over all repetitions, while the cost below keeps the cheapest one, which
        // other load disturbed least.
        cost.lost += (long long)bursts * burstSize - got;
        // 0.5 s of CPU time for 10000 received frames is 50 microseconds per frame.
        cost.usPerFrame = std::min(cost.usPerFrame, cpu / double(got) * 1e6);
    }
    return cost;
}

} // namespace Bench
