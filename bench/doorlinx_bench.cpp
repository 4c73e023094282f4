// Benchmarks of the client's hot paths. Each figure is measured in a child process of its own and
// reported as a ratio against a baseline measured in the same run: a bare QUdpSocket loop, the
// same client with fewer devices, or a plain window with the same widgets.
//
//   doorlinx_bench [--quick]           run everything, print the table
//   doorlinx_bench --alerts [--quick]  only the rows of the alerts (Device Overview, tray)
//   doorlinx_bench --engine [--quick]  only the engine's ingest (cSite, no window), ABAB against bare
//   doorlinx_bench child <what> ...    one measurement, printed as key=value pairs
#include "BenchSupport.h"

#include "alerts/cDeviceOverview.h"
#include "app/Doorlinx.h"
#include "app/ui_Doorlinx.h"
#include "monitor/cLogger.h"
#include "monitor/cStatusWindow.h"
#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"
#include "site/cSite.h"
#include "widgets/StyleSheets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QMainWindow>
#include <QMap>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace Bench;

namespace {

// Taken from the status window itself, so the prefill loops below, which insert rowsPerDevice + 1
// messages per device, follow its limit when that changes.
constexpr int rowsPerDevice = cStatusWindow::rowsPerDevice;
const QString readOnlyStyle = StyleSheets::readOnlyLineEdit();

void report(const QMap<QString, double> &values)
{
    QString line;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        line += it.key() + QLatin1Char('=') + QString::number(it.value(), 'g', 8) + QLatin1Char(' ');
    std::printf("%s\n", qPrintable(line.trimmed()));
    // Stdout is a pipe here and so fully buffered. Flushing hands the line over before the
    // caller's windows, sockets and threads are torn down.
    std::fflush(stdout);
}

// Waits inside an event loop, so timers, sockets and repaints go on being served. The thread
// sleeps while nothing is due, which is why waiting this way adds next to no CPU time to the idle
// measurements.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Bursts until every device holds its full share of rows, so what follows is the steady state.
// A window with the main window's widget tree and nothing behind it.
struct MinimalWindow
{
    // Builds the generated widget tree and style sheet without a Doorlinx object behind them. It
    // serves as the floor for start-up time, memory and the display tick.
    MinimalWindow()
    {
        ui.setupUi(&window);
        window.setStyleSheet(readOnlyStyle);
    }
    QMainWindow window;
    Ui_Doorlinx ui;
};

// ---- (1) ingest ------------------------------------------------------------------------------

// `logged` devices have their log file switched on, as the status window's box does; `overview`: the
// Device Overview window is shown throughout, following every device. With a `trickleRate`, frames are
// paced at that rate, `perWake` per wake-up of the sender, instead of bursts.
int ingest(bool bare, int devices, int active, int logged = 0, bool overview = false, int trickleRate = 0,
           int perWake = 1)
{
    // Comes first because it switches the working directory, where the ini file is then written.
    // As the first local it is also destroyed last, after the client objects that ran in that
    // directory.
    Scratch scratch;
    Blaster blaster(devices);
    // One port number ties both ends together: the blaster sends to it, and either the bare socket
    // binds it or the ini file hands it to the client.
    const quint16 port = freePort();
    blaster.setTarget(port);

    // The lambdas below capture these locals by reference, so they must outlive all event
    // processing in this function. Destruction runs in reverse order of declaration: the two
    // counters go before the site and the window they watch.
    std::atomic<long long> bareCount{0};
    std::unique_ptr<QUdpSocket> socket;
    std::unique_ptr<Doorlinx> window;
    std::unique_ptr<cSite> site;
    std::unique_ptr<MessageCounter> counter;
    std::unique_ptr<SiteCounter> siteCounter;
    std::function<long long()> count;
    QByteArray buffer;
    // The baseline does the least a Qt receiver can: read each datagram with its sender and count
    // it. Warm-up and measurement are then the same as for the client, so the two figures can be
    // divided.
    if (bare) {
        socket = std::make_unique<QUdpSocket>();
        socket->bind(QHostAddress(QHostAddress::LocalHost), port);
        // Set after bind(), because the option goes to the native socket, which does not exist
        // before. The 4 MiB is a request that leaves room for whole bursts while this thread is
        // asleep; the system may grant less.
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
        QObject::connect(socket.get(), &QUdpSocket::readyRead, socket.get(), [&] {
            // Reads until nothing is pending, since QUdpSocket does not signal readyRead again
            // while a datagram it has announced stays unread. One readyRead may stand for many
            // datagrams of a burst.
            while (socket->hasPendingDatagrams()) {
                buffer.resize(socket->pendingDatagramSize());
                QHostAddress sender;
                quint16 senderPort = 0;
                socket->readDatagram(buffer.data(), buffer.size(), &sender, &senderPort);
                ++bareCount;
            }
        });
        count = [&] { return bareCount.load(); };
    } else if (!overview) {
        // The engine alone, as a headless run has it: no window, no status table.
        scratch.writeIni(port, blaster.ips(), blaster.ports());
        // The ini file is already in place at this point, with the port and the blaster's
        // addresses. The device list is updated before devices() is read below, as the log switch
        // works on that list.
        site = std::make_unique<cSite>();
        site->start();
        site->updateDeviceList();
        // Bounded by the list as well as by `logged`, so a number above the device count just
        // switches on the log of every device.
        for (int i = 0; i < logged && i < site->devices().size(); ++i)
            site->devices().at(i)->setLogEnabled(true);
        siteCounter = std::make_unique<SiteCounter>(site.get());
        count = [&] { return siteCounter->count(); };
    } else {
        scratch.writeIni(port, blaster.ips(), blaster.ports());
        window = std::make_unique<Doorlinx>();
        if (logged > 0) {
            // The connection lasts as long as `context`, which ends with this block. The direct
            // call runs updateDeviceList before it returns, so a list announced during it still
            // finds the lambda connected, while later announcements leave the log switches alone.
            QObject context;
            QObject::connect(window.get(), &Doorlinx::deviceListUpdated, &context, [logged](QList<SIP_Device *> list) {
                for (int i = 0; i < logged && i < list.size(); ++i)
                    list.at(i)->setLogEnabled(true);
            });
            QMetaObject::invokeMethod(window.get(), "updateDeviceList", Qt::DirectConnection);
        }
        // Without an argument the counter looks for the status window among the top-level widgets,
        // so the client has to exist first.
        counter = std::make_unique<MessageCounter>();
        count = [&] { return counter->count(); };
        // Shown before the warm-up, so the overview is already there while the devices fill their
        // rows and its cost is part of the steady state. A window that is not exposed in time ends
        // the child with status 2, which run() reports.
        window->showDeviceOverview();
        if (!QTest::qWaitForWindowExposed(window->deviceOverview()))
            return 2;
    }
    // A warm-up that falls short does not stop the run. It is passed on as warm=0 next to the
    // figures.
    const bool warm = warmUp(blaster, count);
    // All devices hold their rows; from here on only `active` of them send.
    blaster.setActive(active);

    if (trickleRate > 0) {
        // Paced: one or two datagrams per wake-up, as a site sends them, not bursts into a sleeping
        // thread. Every wake-up costs its poll and context switch.
        constexpr int ms = 3000;
        // The warm-up has already moved the counter, so progress is measured from here. At 100000
        // frames a second, 3000 ms offer 300000 frames.
        const long long before = count();
        const long long offered = (long long)trickleRate * ms / 1000;
        const double cpu0 = threadCpu();
        blaster.trickle(trickleRate, ms, perWake);
        // This call processes the events, so the receiving under measurement happens inside it. It
        // ends when the sender is done and the offered frames have arrived, or after 500 ms
        // without a new one; the shortfall then appears as `lost`. The sender thread's CPU time is
        // not in threadCpu().
        waitFor([&] { return !blaster.busy() && count() - before >= offered; }, count, 500);
        const double cpu = threadCpu() - cpu0;
        const long long got = count() - before;
        report({{QStringLiteral("us_per_frame"), got > 0 ? cpu / double(got) * 1e6 : 0},
                {QStringLiteral("lost"), double(offered - got)},
                {QStringLiteral("warm"), warm ? 1.0 : 0.0}});
        return 0;
    }
    // An unset, non-numeric, zero or negative BENCH_REPS gives 3 runs. Children inherit the
    // environment, so setting it for the driver reaches every ingest child it starts.
    const int reps = qEnvironmentVariableIntValue("BENCH_REPS") > 0 ? qEnvironmentVariableIntValue("BENCH_REPS") : 3;
    const BurstCost cost = burstCost(blaster, count, reps);
    report({{QStringLiteral("us_per_frame"), cost.usPerFrame},
            {QStringLiteral("lost"), double(cost.lost)},
            {QStringLiteral("warm"), warm ? 1.0 : 0.0}});
    return 0;
}

// ---- (2) status window insertion ---------------------------------------------------------------

struct StatusWindowRig
{
    // `list` holds plain pointers into `devices`. They stay valid while the vector grows, because
    // growing moves the unique_ptrs and not the devices they own. The window receives the list
    // once, complete, before the first insert().
    explicit StatusWindowRig(int n)
    {
        for (int i = 0; i < n; ++i) {
            devices.push_back(std::make_unique<SIP_Device>(QStringLiteral("Door %1").arg(i + 1), deviceIp(i), 9000,
                                                           QStringLiteral("1234"), QString(), QString(), QString()));
            list << devices.back().get();
            names << devices.back()->name();
            ips << devices.back()->ip();
        }
        window.deviceListUpdated(list);
    }
    // One message of device i, as a device would emit it (a fresh parameter text each time).
    void insert(long long k)
    {
        // Everything follows from k: the device in turn, a sequence number from 1 to 255, one of
        // three texts, and k itself as the parameter. With 10 devices, k = 257 gives device 7,
        // sequence number 3, "Call ringing" and "257". The rig needs at least one device, as k is
        // reduced modulo the list size.
        static const QString statuses[] = {QStringLiteral("System idle"),
                                           QStringLiteral("Login to SIP-server successful"),
                                           QStringLiteral("Call ringing")};
        const int i = int(k % list.size());
        window.statusUpdate(names.at(i), ips.at(i), quint16(k % 255 + 1), statuses[k % 3], QString::number(k));
    }
    // The order of members matters on destruction: the window, declared last, goes first, while
    // the devices it was given still exist, and the scratch directory goes last.
    Scratch scratch;
    std::vector<std::unique_ptr<SIP_Device>> devices;
    QList<SIP_Device *> list;
    QList<QString> names;
    QList<QString> ips;
    cStatusWindow window;
};

// Fills the table to its limit, then times further insertions in one of two ways: hidden, in tight
// batches that show the cost of the insertion alone, or visible, with a turn of the event loop
// after every message so that repainting is included.
int insertion(int n, bool visible)
{
    StatusWindowRig rig(n);
    int paints = 0;
    if (visible) {
        rig.window.show();
        if (!QTest::qWaitForWindowExposed(&rig.window))
            return 2;
        // An item view paints its rows on the viewport and not on the view widget itself, so the
        // counter has to sit there.
        installPaintCounter(rig.window.findChild<QTableView *>(QStringLiteral("tv_status"))->viewport(), &paints);
    }
    long long k = 0;
    // k walks through the devices in turn, so each of them gets exactly rowsPerDevice + 1
    // messages, one more than its share. What is timed afterwards is the table at its limit and
    // not its growth.
    for (; k < (long long)n * (rowsPerDevice + 1); ++k)
        rig.insert(k);
    QCoreApplication::processEvents();

    QElapsedTimer wall;
    double cpu0 = 0;
    long long done = 0;
    if (!visible) {
        // Tight, as in one read of a burst; the event loop gets a turn every batch. Best of three,
        // as other load on the machine only ever adds.
        constexpr long long total = 200000;
        double best = 1e9, bestRate = 0;
        for (int rep = 0; rep < 3; ++rep) {
            // Two clocks run side by side: CPU time gives the cost per message, wall time the
            // rate. 0.5 s of CPU for the 200000 messages would be 2.5 us each.
            const double start = threadCpu();
            wall.start();
            for (long long i = 0; i < total; ++i) {
                rig.insert(k++);
                // With burstSize 256 the event loop gets its turn at i = 0, 256, 512 and so on up
                // to 199936, which is 782 turns per repetition.
                if (i % burstSize == 0)
                    QCoreApplication::processEvents();
            }
            const double us = (threadCpu() - start) / double(total) * 1e6;
            // The lowest CPU cost picks the repetition, and its rate is kept along with it, so
            // both reported figures describe the same run.
            if (us < best) {
                best = us;
                bestRate = double(total) / (double(wall.nsecsElapsed()) * 1e-9);
            }
        }
        report({{QStringLiteral("per_s"), bestRate},
                {QStringLiteral("us_cpu"), best},
                {QStringLiteral("paints_per_s"), 0},
                {QStringLiteral("rows"), double(rig.window.findChild<QTableView *>()->model()->rowCount())}});
        return 0;
    } else {
        // One message per turn of the event loop, as when messages trickle in one datagram at a time.
        paints = 0;
        // Both clocks start after the prefill, and the paint count has just been set back to zero,
        // so the repaints of the prefill do not enter the rate.
        cpu0 = threadCpu();
        wall.start();
        while (wall.elapsed() < 2000) {
            rig.insert(k++);
            ++done;
            QCoreApplication::processEvents();
        }
    }
    // The loop ends at the first check past 2000 ms, so the last turn may overrun. The rates are
    // divided by the time that really passed.
    const double seconds = double(wall.nsecsElapsed()) * 1e-9;
    const double cpu = threadCpu() - cpu0;
    report({{QStringLiteral("per_s"), double(done) / seconds},
            {QStringLiteral("us_cpu"), cpu / double(done) * 1e6},
            {QStringLiteral("paints_per_s"), double(paints) / seconds},
            {QStringLiteral("rows"), double(rig.window.findChild<QTableView *>()->model()->rowCount())}});
    return 0;
}

// ---- (2a) how long a row takes to show ------------------------------------------------------------

// Messages trickle in at `perSecond` (a 10 ms timer at 100/s) into the shown window; each is timed
// from its statusUpdate to the end of the first paint of the table's rows that follows it.
int latency(int n, int perSecond, int ms)
{
    StatusWindowRig rig(n);
    rig.window.show();
    if (!QTest::qWaitForWindowExposed(&rig.window))
        return 2;
    long long k = 0;
    for (; k < (long long)n * (rowsPerDevice + 1); ++k)
        rig.insert(k);
    // Lets the repaints caused by the prefill finish before the paint filter is installed.
    runFor(300);
    QWidget *rows = rig.window.findChild<QTableView *>(QStringLiteral("tv_status"))->viewport();
    QElapsedTimer clock;
    clock.start();
    std::vector<double> waiting, delays;
    // An event filter sees the paint event before the widget handles it. It therefore lets the
    // event through and posts a zero timer, which fires from the event loop once the painting is
    // over, so that a delay includes the painting itself.
    struct PaintWatch final : QObject
    {
        std::function<void()> painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                QTimer::singleShot(0, this, painted);
            return false;
        }
    } watch;
    // One paint can show several new rows, so all waiting messages are settled together. Messages
    // stamped at 10, 20 and 30 ms and a paint finished at 35 ms give delays of 25, 15 and 5 ms.
    // Clearing the list keeps later repaints from counting them again.
    watch.painted = [&] {
        const double now = double(clock.nsecsElapsed()) * 1e-6;
        for (double at : waiting)
            delays.push_back(now - at);
        waiting.clear();
    };
    rows->installEventFilter(&watch);
    QTimer sender;
    // The stamp is taken after insert() has returned, so the time of the insertion itself is not
    // part of the delay.
    QObject::connect(&sender, &QTimer::timeout, &sender, [&] {
        rig.insert(k++);
        waiting.push_back(double(clock.nsecsElapsed()) * 1e-6);
    });
    const double cpu0 = threadCpu();
    // Integer division into whole milliseconds: 100 a second is a 10 ms timer, 300 a second
    // becomes 3 ms. A rate above 1000 gives 0, a timer that fires on each turn of the event loop.
    // The rate must not be zero.
    sender.start(1000 / perSecond);
    runFor(ms);
    sender.stop();
    const double cpu = threadCpu() - cpu0;
    // Gives the last rows time to be painted and counted. The CPU time was read before this, so
    // the wait does not dilute the share of a core.
    runFor(300);
    // Sorted, the middle element is the median and the last one the maximum. With no paint seen
    // the list is empty, and both are reported as 0.
    std::sort(delays.begin(), delays.end());
    report({{QStringLiteral("messages"), double(delays.size())},
            {QStringLiteral("median_ms"), delays.empty() ? 0 : delays[delays.size() / 2]},
            {QStringLiteral("max_ms"), delays.empty() ? 0 : delays.back()},
            {QStringLiteral("core_percent"), cpu / (ms / 1000.0) * 100}});
    return 0;
}

// ---- (2b) sustained load with the table visible ------------------------------------------------

QTimer *displayTimer(QObject *window)
{
    for (QTimer *timer : window->findChildren<QTimer *>()) {
        if (timer->interval() == 100 && timer->isActive())
            return timer;
    }
    std::fprintf(stderr, "no display timer\n");
    std::exit(2);
}

// Runs the whole client with both windows visible under a constant stream, and watches from inside
// its own display timer whether ticks come late and how far receiving falls behind sending.
int sustained(int devices, int rate, int ms)
{
    Scratch scratch;
    Blaster blaster(devices);
    const quint16 port = freePort();
    blaster.setTarget(port);
    scratch.writeIni(port, blaster.ips(), blaster.ports());
    Doorlinx window;
    window.show();
    MessageCounter counter;
    counter.window()->show();
    if (!QTest::qWaitForWindowExposed(&window) || !QTest::qWaitForWindowExposed(counter.window()))
        return 2;
    const auto count = [&] { return counter.count(); };
    warmUp(blaster, count);
    // The paint counter is installed after this pause, so repaints left over from the warm-up are
    // not counted.
    runFor(300);

    int paints = 0;
    installPaintCounter(counter.tableViewport(), &paints);
    QElapsedTimer clock;
    std::vector<double> ticks;
    long long maxBacklog = 0;
    // Both counters already hold the warm-up. Taking their starting values off makes sent and
    // received comparable from here on.
    const long long base = count();
    const long long sentBase = blaster.sent();
    // Runs on each display tick and notes its time and the backlog. With 1200 frames sent and 1150
    // received since the start, the backlog is 50. No events are processed between this connection
    // and clock.start(), so a tick cannot read the clock before it runs.
    QObject::connect(displayTimer(&window), &QTimer::timeout, &window, [&] {
        ticks.push_back(double(clock.nsecsElapsed()) * 1e-6);
        maxBacklog = std::max(maxBacklog, (blaster.sent() - sentBase) - (count() - base));
    });
    clock.start();
    const double cpu0 = threadCpu();
    blaster.paced(rate, ms);
    // True when the sender has finished and all it sent has been counted; false after two seconds
    // without a new message. Waiting for the sender too matters, as early on the two counts may be
    // equal for a moment.
    const bool complete =
        waitFor([&] { return !blaster.busy() && count() - base >= blaster.sent() - sentBase; }, count, 2000);
    const double seconds = double(clock.nsecsElapsed()) * 1e-9;
    const double cpu = threadCpu() - cpu0;

    double shortest = 1e9, longest = 0;
    int outside = 0;
    // Starts at 1 because a gap needs two ticks. Gaps of exactly 80 or 120 ms still count as on
    // time. With fewer than two ticks the loop does not run, and tick_min_ms keeps its starting
    // value of 1e9.
    for (size_t i = 1; i < ticks.size(); ++i) {
        const double gap = ticks[i] - ticks[i - 1];
        shortest = std::min(shortest, gap);
        longest = std::max(longest, gap);
        if (gap < 80 || gap > 120)
            ++outside;
    }
    const double sent = double(blaster.sent() - sentBase);
    report({{QStringLiteral("offered_per_s"), sent / (ms / 1000.0)},
            {QStringLiteral("received_ratio"), double(count() - base) / sent},
            {QStringLiteral("complete"), complete ? 1 : 0},
            {QStringLiteral("tick_min_ms"), shortest},
            {QStringLiteral("tick_max_ms"), longest},
            {QStringLiteral("ticks"), double(ticks.size())},
            {QStringLiteral("ticks_outside"), double(outside)},
            {QStringLiteral("max_backlog"), double(maxBacklog)},
            {QStringLiteral("paints_per_s"), paints / seconds},
            {QStringLiteral("cpu_share"), cpu / seconds}});
    return 0;
}

// ---- (3) start-up ------------------------------------------------------------------------------

class FirstPaint final : public QObject
{
public:
    // Installed on the application object, the filter sees the events of all widgets, so a child
    // widget of the window that paints first counts as well.
    explicit FirstPaint(QWidget *window) : window(window) { qApp->installEventFilter(this); }
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // isWidgetType() has to come before the cast, as events for objects that are not widgets
        // pass through here too. The flag is set before the paint is carried out, but
        // showAndWait() looks at it after processEvents() has returned, so that paint is included
        // in the time.
        if (event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget *>(object)->window() == window)
            painted = true;
        return false;
    }
    QWidget *window;
    bool painted = false;
};

double showAndWait(QWidget *window, const QElapsedTimer &since)
{
    FirstPaint first(window);
    window->show();
    QTimer guard;
    // WaitForMoreEvents sleeps until something happens. This timer wakes it at least every 50 ms,
    // so the limit of ten seconds is checked even when no paint arrives. On that limit the
    // function returns the elapsed time like any other result.
    guard.start(50);
    while (!first.painted && since.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return double(since.nsecsElapsed()) * 1e-6;
}

// Times the way from before QApplication to the first paint. It creates the application object
// itself, since that construction is part of the figure.
int startup(int argc, char **argv, bool minimal, int devices)
{
    Scratch scratch;
    if (!minimal) {
        QList<QString> ips;
        for (int i = 0; i < devices; ++i)
            ips << deviceIp(i);
        // Written before the clock starts, so preparing the list is not counted. The empty port
        // list makes writeIni() use its default port for the devices, which is enough here as no
        // device sends anything.
        scratch.writeIni(freePort(), ips, {});
    }
    QElapsedTimer since;
    since.start();
    QApplication app(argc, argv);
    const double appMs = double(since.nsecsElapsed()) * 1e-6;
    double ms = 0;
    if (minimal) {
        MinimalWindow window;
        ms = showAndWait(&window.window, since);
    } else {
        Doorlinx window;
        ms = showAndWait(&window, since);
    }
    report({{QStringLiteral("ms"), ms}, {QStringLiteral("app_ms"), appMs}});
    return 0;
}

// ---- (4) display tick --------------------------------------------------------------------------

int tick(const QString &mode, int devices, int ms)
{
    // Measures a window at rest over `ms`. "baseline" is the plain window with a 100 ms timer that
    // just counts; the other modes run the client and count the ticks of its own display timer.
    Scratch scratch;
    int ticks = 0;
    std::unique_ptr<Blaster> blaster;
    std::unique_ptr<MinimalWindow> minimal;
    std::unique_ptr<Doorlinx> window;
    QTimer baselineTimer;
    if (mode == QLatin1String("baseline")) {
        minimal = std::make_unique<MinimalWindow>();
        minimal->window.show();
        QObject::connect(&baselineTimer, &QTimer::timeout, &baselineTimer, [&] { ++ticks; });
        baselineTimer.start(100);
    } else {
        blaster = std::make_unique<Blaster>(devices);
        const quint16 port = freePort();
        blaster->setTarget(port);
        scratch.writeIni(port, blaster->ips(), blaster->ports());
        window = std::make_unique<Doorlinx>();
        window->show();
        // "alerts": the Device Overview shown as well (the tray icon is there in every mode).
        if (mode == QLatin1String("alerts"))
            window->showDeviceOverview();
        QObject::connect(displayTimer(window.get()), &QTimer::timeout, window.get(), [&] { ++ticks; });
        // With an empty list there is no socket to send from, so the frames that bring device 0 to
        // life are sent only when there are devices.
        if (devices > 0) {
            // The selected device has been heard: online, registered, with a firmware text.
            blaster->sendOne(0, "0A", "v1.0");
            blaster->sendOne(0, "4C", "1");
        }
    }
    // Start-up work and the first repaints take place in this second, outside the measured
    // interval.
    runFor(1000);

    if (mode == QLatin1String("changing")) {
        // Every tick finds the call state, the relay LED, the call number and the firmware changed.
        blaster->periodic(100, ms + 1000, [](Blaster &b) {
            // The counter lives across calls and makes successive frames differ. k = 1 sends
            // firmware "v1.1" and the relay frame with 101; k = 2 sends "v1.2", the call frame
            // "202" and the relay frame with 100.
            static int k = 0;
            ++k;
            b.sendOne(0, "0A", "v1." + QByteArray::number(k));
            if (k % 2 == 0)
                b.sendOne(0, "01", "20" + QByteArray::number(k));
            // The acknowledgement of a relay frame: the frame without passcode and checksum.
            const QString relayFrame = remoteFrame(u"7F000001", 2, k % 2 ? u"101" : u"100", u"").chopped(2);
            b.sendOne(0, "1E", relayFrame.toLatin1());
        });
    }
    // Drops the ticks counted while settling, so ticks, CPU time and wall time all start together.
    ticks = 0;
    const double cpu0 = threadCpu();
    QElapsedTimer wall;
    wall.start();
    runFor(ms);
    // 20 s with 200 ticks and 0.02 s of CPU give 0.1 % of a core and 100 us per tick. The division
    // by at least 1 keeps a run without ticks from dividing by zero.
    const double seconds = double(wall.nsecsElapsed()) * 1e-9;
    const double cpu = threadCpu() - cpu0;
    report({{QStringLiteral("core_percent"), cpu / seconds * 100},
            {QStringLiteral("us_per_tick"), cpu / std::max(1, ticks) * 1e6},
            {QStringLiteral("ticks_per_s"), ticks / seconds}});
    return 0;
}

// ---- (4b) log writer ----------------------------------------------------------------------------

// The cost of one logged message on the GUI thread, `devices` devices taking turns.
int logWriter(int devices, int lines)
{
    // Only the calling thread's CPU time is read, so work done on other threads would not show in
    // the figure. `devices` and `lines` must be at least 1, as both are used as divisors; child()
    // raises smaller values to 1.
    Scratch scratch;
    cLogger logger;
    QList<QString> ips;
    // The addresses are built before the clock starts, so the loop below holds little besides the
    // calls to logMessage().
    for (int i = 0; i < devices; ++i)
        ips.append(deviceIp(i));
    const QString status = QStringLiteral("Login to SIP-server successful");
    const double cpu0 = threadCpu();
    for (int i = 0; i < lines; ++i)
        logger.logMessage(QStringLiteral("Load"), ips.at(i % devices), quint16(i % 256), status, QString());
    const double cpu = threadCpu() - cpu0;
    report({{QStringLiteral("us_per_line"), cpu / lines * 1e6}});
    return 0;
}

// A logged device floods at `rate` while a second, genuine device sends one frame every 10 ms:
// how many of each reach their device.
int logFlood(int rate, int ms, bool logged)
{
    Scratch scratch;
    Blaster blaster(2);
    const quint16 port = freePort();
    blaster.setTarget(port);
    scratch.writeIni(port, blaster.ips(), blaster.ports());
    Doorlinx window;
    long long flooded = 0;
    long long genuine = 0;
    QObject context;
    // Device 0 is the one that floods, device 1 the genuine one, and each gets its own counter.
    // The lambda reaches for both entries, which the blaster's two addresses in the ini file
    // provide for.
    QObject::connect(&window, &Doorlinx::deviceListUpdated, &context, [&](QList<SIP_Device *> list) {
        list.at(0)->setLogEnabled(logged);
        QObject::connect(list.at(0), &SIP_Device::statusUpdate, &context, [&flooded] { ++flooded; });
        QObject::connect(list.at(1), &SIP_Device::statusUpdate, &context, [&genuine] { ++genuine; });
    });
    QMetaObject::invokeMethod(&window, "updateDeviceList", Qt::DirectConnection);
    // Another list announced later would connect the counters a second time and count every
    // message twice, so the lambda is cut off after the first update. The connections to the two
    // devices stay.
    QObject::disconnect(&window, &Doorlinx::deviceListUpdated, &context, nullptr);
    runFor(300);
    // The round robin is narrowed to device 0. What device 1 sends comes from the timer below
    // alone, through sendOne().
    blaster.setActive(1);
    long long genuineSent = 0;
    QTimer genuineTimer;
    // The parameter alternates, starting with "0", so successive genuine frames carry a changed
    // value.
    QObject::connect(&genuineTimer, &QTimer::timeout, &context,
                     [&] { blaster.sendOne(1, "4C", genuineSent++ % 2 ? "1" : "0"); });
    const long long sent0 = blaster.sent();
    genuineTimer.start(10);
    blaster.paced(rate, ms);
    runFor(ms);
    genuineTimer.stop();
    // A last second without new frames lets what is still queued reach the devices before the
    // counts are compared.
    runFor(1000);
    // The genuine frames are taken off the sender's total, which leaves those of the flood.
    const double floodSent = double(blaster.sent() - sent0 - genuineSent);
    report({{QStringLiteral("flood_offered_per_s"), floodSent / (ms / 1000.0)},
            {QStringLiteral("flood_received_per_s"), double(flooded) / (ms / 1000.0)},
            {QStringLiteral("genuine_sent"), double(genuineSent)},
            {QStringLiteral("genuine_received_ratio"), double(genuine) / double(std::max(1LL, genuineSent))}});
    return 0;
}

// ---- (5) peak memory ---------------------------------------------------------------------------

int memory(bool minimal, int devices)
{
    // The high-water mark of a process does not fall again, so each variant has to run in a child
    // of its own. It covers the whole process, the blaster included. The minimal variant returns
    // before any of the client's objects are made.
    Scratch scratch;
    if (minimal) {
        MinimalWindow window;
        window.window.show();
        runFor(300);
        report({{QStringLiteral("hwm_kib"), double(peakRssKiB())}});
        return 0;
    }
    Blaster blaster(devices);
    const quint16 port = freePort();
    blaster.setTarget(port);
    scratch.writeIni(port, blaster.ips(), blaster.ports());
    Doorlinx window;
    window.show();
    MessageCounter counter;
    counter.window()->show();
    runFor(300);
    // With an empty list nobody can send, so there is nothing to warm up. Otherwise the table is
    // filled to its limit, which is the state whose memory is wanted.
    if (devices > 0)
        warmUp(blaster, [&] { return counter.count(); });
    runFor(300);
    report({{QStringLiteral("hwm_kib"), double(peakRssKiB())},
            {QStringLiteral("rows"), double(counter.window()->findChild<QTableView *>()->model()->rowCount())}});
    return 0;
}

// Maps the words after "child" to one measurement; its return value becomes the exit status. arg()
// falls back to a default for a missing number, but the variant names in argv[3] and argv[4] are
// read directly and must be given.
int child(int argc, char **argv)
{
    const QString what = QString::fromLatin1(argv[2]);
    const auto arg = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
    // Handled before any application object exists in this process, because startup() creates and
    // times its own and a Qt process can hold just one at a time.
    if (what == QLatin1String("startup"))
        return startup(argc, argv, std::strcmp(argv[3], "minimal") == 0, arg(4, 0));
    if (what == QLatin1String("ingest") || what == QLatin1String("trickle")) {
        // The engine alone needs no Gui: only the overview variant shows a window.
        const bool overview = what == QLatin1String("ingest") && argc > 7 && std::strcmp(argv[7], "overview") == 0;
        // Both paths in this block return, so the QApplication further down is constructed only
        // when the overview is wanted or another measurement was asked for.
        if (!overview) {
            QCoreApplication app(argc, argv);
            // The number of sending devices defaults to the number of devices: "ingest client
            // 1000" has all 1000 sending, "ingest client 1000 10" holds 1000 and lets 10 send.
            if (what == QLatin1String("ingest"))
                return ingest(std::strcmp(argv[3], "bare") == 0, arg(4, 10), arg(5, arg(4, 10)), arg(6, 0));
            return ingest(std::strcmp(argv[3], "bare") == 0, arg(4, 10), arg(4, 10), 0, false, arg(5, 10000),
                          arg(6, 1));
        }
    }
    QApplication app(argc, argv);
    if (what == QLatin1String("ingest"))
        return ingest(std::strcmp(argv[3], "bare") == 0, arg(4, 10), arg(5, arg(4, 10)), arg(6, 0),
                      argc > 7 && std::strcmp(argv[7], "overview") == 0);
    if (what == QLatin1String("trickle"))
        return ingest(std::strcmp(argv[3], "bare") == 0, arg(4, 10), arg(4, 10), 0, false, arg(5, 10000), arg(6, 1));
    if (what == QLatin1String("insert"))
        return insertion(arg(3, 10), std::strcmp(argv[4], "visible") == 0);
    if (what == QLatin1String("latency"))
        return latency(arg(3, 1000), arg(4, 100), arg(5, 5000));
    if (what == QLatin1String("sustained"))
        return sustained(arg(3, 1000), arg(4, 5000), arg(5, 10000));
    if (what == QLatin1String("tick"))
        return tick(QString::fromLatin1(argv[3]), arg(4, 0), arg(5, 20000));
    // Raised to at least 1, since logWriter() divides by both numbers.
    if (what == QLatin1String("log"))
        return logWriter(std::max(1, arg(3, 1)), std::max(1, arg(4, 100000)));
    if (what == QLatin1String("logflood"))
        return logFlood(arg(3, 100000), arg(4, 5000), arg(5, 1) != 0);
    if (what == QLatin1String("memory"))
        return memory(std::strcmp(argv[3], "minimal") == 0, arg(4, 0));
    std::fprintf(stderr, "unknown measurement %s\n", argv[2]);
    return 2;
}

// ---- driver --------------------------------------------------------------------------------------

using Result = QMap<QString, double>;

// The path this program was started with, set once in main() before a driver runs. run() uses it
// to start children, from several threads at once in places, and they merely read it.
std::string self;

// Starts this program again as a child and returns the figures it printed, blocking until it ends.
// The path is put in single quotes so that spaces in it survive the shell. A child that could not
// be started gives an empty result.
Result run(const std::string &args)
{
    const std::string command = "'" + self + "' child " + args;
    FILE *pipe = popen(command.c_str(), "r");
    Result result;
    if (!pipe)
        return result;
    char line[4096];
    QByteArray last;
    // Keeps overwriting, so the last line is what counts: report() prints right at the end, and
    // other output before it on stdout is ignored.
    while (std::fgets(line, sizeof line, pipe))
        last = QByteArray(line).trimmed();
    const int status = pclose(pipe);
    for (const QByteArray &pair : last.split(' ')) {
        const int eq = pair.indexOf('=');
        // Skips pieces without '=' or with an empty key. "us_per_frame=2.5" becomes the key
        // us_per_frame with the value 2.5.
        if (eq > 0)
            result.insert(QString::fromLatin1(pair.left(eq)), pair.mid(eq + 1).toDouble());
    }
    // A failure is noted on stderr, but the result is returned all the same, and the drivers carry
    // on with the next row. A key that is not in it reads as 0 through operator[].
    if (status != 0 || result.isEmpty())
        std::fprintf(stderr, "child %s failed (%d)\n", args.c_str(), status);
    return result;
}

// The run with the lowest `key` of two: load from elsewhere on the machine only ever adds.
Result best(const QString &key, const std::string &args)
{
    // `key` has to be a cost, where lower is better. The default of 1e18 makes a run that lacks
    // the key lose against one that has it; on a tie the first is kept.
    Result first = run(args);
    Result second = run(args);
    return second.value(key, 1e18) < first.value(key, 1e18) ? second : first;
}

// Takes its argument by value because it sorts it. With an even count the upper of the two middle
// values is returned: 1, 2, 3, 4 gives 3.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Prints one line of the Markdown table whose header the caller has printed. `met` affects the
// last column alone, not the exit status of the program. Flushing shows each row as soon as its
// measurement is done.
void row(const char *benchmark, const QString &figure, const QString &ratio, const QString &target, bool met)
{
    std::printf("| %s | %s | %s | %s | %s |\n", benchmark, qPrintable(figure), qPrintable(ratio), qPrintable(target),
                met ? "met" : "NOT MET");
    std::fflush(stdout);
}

QString num(double v, int decimals = 2)
{
    return QString::number(v, 'f', decimals);
}

// Candidate against baseline in ABAB pairs; the median ratio and its spread over the pairs.
struct Pairs
{
    // The three lists grow together, and the same index means the same pair. The ratio is formed
    // within a pair, as its two runs see similar load: candidates 2, 6, 4 over baselines 1, 4, 1
    // give ratios 2, 1.5, 4 with median 2, while the medians alone would give 4.
    std::vector<double> ratios, candidate, baseline;
    // Needs at least one pair, because the iterators to the smallest and largest ratio are
    // dereferenced.
    QString summary(int decimals = 2) const
    {
        const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
        return QStringLiteral("%1x (%2..%3, %4 pairs)")
            .arg(num(median(ratios), decimals), num(*lo, decimals), num(*hi, decimals))
            .arg(ratios.size());
    }
};

void alertsDriver(bool quick)
{
    const int pairs = quick ? 5 : 7;
    const std::string tickMs = std::to_string(quick ? 5000 : 10000);

    Pairs ingest;
    for (int i = 0; i < pairs; ++i) {
        // Without the word "overview" the child runs cSite with no window at all, so the ratio
        // also holds what the client's window and status table add to receiving.
        const Result hidden = run("ingest client 1000 1000 0");
        const Result shown = run("ingest client 1000 1000 0 overview");
        ingest.baseline.push_back(hidden[QStringLiteral("us_per_frame")]);
        ingest.candidate.push_back(shown[QStringLiteral("us_per_frame")]);
        ingest.ratios.push_back(ingest.candidate.back() / ingest.baseline.back());
    }
    row("ingest, 1000 devices, Device Overview shown vs hidden",
        QStringLiteral("%1 us CPU/frame shown, %2 hidden (medians)")
            .arg(num(median(ingest.candidate)), num(median(ingest.baseline))),
        ingest.summary(), QStringLiteral("<= 1.2x hidden"), median(ingest.ratios) <= 1.2);

    // Both children of a pair at once: they are nearly idle and see the same machine.
    Pairs idle;
    for (int i = 0; i < pairs; ++i) {
        Result plain, alerts;
        // run() blocks until its child ends, so running two at once takes two threads. Each writes
        // a Result of its own, which is read after both have been joined.
        std::thread a([&] { plain = run("tick idle 1000 " + tickMs); });
        std::thread b([&] { alerts = run("tick alerts 1000 " + tickMs); });
        a.join();
        b.join();
        idle.baseline.push_back(plain[QStringLiteral("core_percent")]);
        idle.candidate.push_back(alerts[QStringLiteral("core_percent")]);
        idle.ratios.push_back(idle.candidate.back() / idle.baseline.back());
    }
    // The spread is that of the share of a core itself, since this target is an absolute limit.
    // The ratio to the plain client is printed beside it for information.
    const auto [lo, hi] = std::minmax_element(idle.candidate.begin(), idle.candidate.end());
    row("idle, 1000 devices, tray and Device Overview shown",
        QStringLiteral("%1% of a core (%2..%3); without the overview %4%")
            .arg(num(median(idle.candidate), 3), num(*lo, 3), num(*hi, 3), num(median(idle.baseline), 3)),
        idle.summary() + QStringLiteral(" without"), QStringLiteral("<= 0.2% of a core"),
        median(idle.candidate) <= 0.2);
}

int driver(bool quick)
{
    const int tickMs = quick ? 5000 : 20000;
    const int sustainMs = quick ? 3000 : 10000;
    const int startupRuns = quick ? 3 : 9;
    std::printf("| Benchmark | Figure | Ratio | Target | |\n|---|---|---|---|---|\n");

    // (1) ingest
    Result bare[3], client[3];
    const int sizes[] = {10, 100, 1000};
    for (int i = 0; i < 3; ++i) {
        // Each figure is the lower of two child runs, and within an ingest child it is already the
        // best of several repetitions.
        bare[i] = best(QStringLiteral("us_per_frame"), "ingest bare " + std::to_string(sizes[i]));
        client[i] = best(QStringLiteral("us_per_frame"), "ingest client " + std::to_string(sizes[i]));
    }
    for (int i = 0; i < 3; ++i) {
        // 3 us for the client against 2 us for the bare loop is a ratio of 1.5. Besides the ratio,
        // a single lost datagram is enough to miss the target.
        const double ratio = client[i][QStringLiteral("us_per_frame")] / bare[i][QStringLiteral("us_per_frame")];
        const QString name = QStringLiteral("ingest, %1 devices").arg(sizes[i]);
        row(qPrintable(name),
            QStringLiteral("%1 us CPU/frame (bare Qt loop %2 us), lost %3")
                .arg(num(client[i][QStringLiteral("us_per_frame")]), num(bare[i][QStringLiteral("us_per_frame")]))
                .arg(client[i][QStringLiteral("lost")]),
            QStringLiteral("%1x bare").arg(num(ratio)), QStringLiteral("<= 2x bare (at 1000)"),
            ratio <= 2.0 && client[i][QStringLiteral("lost")] == 0);
    }
    // Index 2 is the run with 1000 devices, index 0 the one with 10. The cost per frame should
    // hardly depend on the length of the list, so the ratio ought to stay near 1.
    const double growth = client[2][QStringLiteral("us_per_frame")] / client[0][QStringLiteral("us_per_frame")];
    row("ingest, 1000 vs 10 devices", QString(), QStringLiteral("%1x").arg(num(growth)), QStringLiteral("<= 1.3x"),
        growth <= 1.3);
    // Told apart: the number of devices and rows held, and the number of devices sending.
    const Result quiet = best(QStringLiteral("us_per_frame"), "ingest client 1000 10");
    const double quietRatio = quiet[QStringLiteral("us_per_frame")] / client[0][QStringLiteral("us_per_frame")];
    row("ingest, 1000 devices x 50 rows held, 10 of them sending",
        QStringLiteral("%1 us CPU/frame").arg(num(quiet[QStringLiteral("us_per_frame")])),
        QStringLiteral("%1x the 10-device figure").arg(num(quietRatio)), QStringLiteral("(diagnostic)"), true);

    // (1b) paced ingest, client and bare loop alternating (ABAB), ratio per pair
    for (const auto &[devices, rate, perWake] :
         {std::tuple{10, 10000, 1}, std::tuple{1000, 10000, 1}, std::tuple{1000, 100000, 2}}) {
        std::vector<double> ratios, clientUs, bareUs;
        const std::string args = std::to_string(devices) + " " + std::to_string(rate) + " " + std::to_string(perWake);
        for (int pair = 0; pair < (quick ? 3 : 5); ++pair) {
            const double c = run("trickle client " + args)[QStringLiteral("us_per_frame")];
            const double b = run("trickle bare " + args)[QStringLiteral("us_per_frame")];
            clientUs.push_back(c);
            bareUs.push_back(b);
            // A baseline of 0 means that its child delivered no figure. The ratio is then set to 0
            // instead of dividing by zero.
            ratios.push_back(b > 0 ? c / b : 0);
        }
        const auto spread = [](const std::vector<double> &v, int decimals) {
            return QStringLiteral("%1 (%2-%3)")
                .arg(num(median(v), decimals), num(*std::min_element(v.begin(), v.end()), decimals),
                     num(*std::max_element(v.begin(), v.end()), decimals));
        };
        // At rates above 10000 a second the row is for information and counts as met whatever the
        // ratio; the limit of 1.5 is applied to the slower ones.
        row(qPrintable(QStringLiteral("paced ingest, %1 devices, %2k frames/s, %3 per wake-up")
                           .arg(devices)
                           .arg(rate / 1000)
                           .arg(perWake)),
            QStringLiteral("%1 us CPU/frame (bare Qt loop %2 us)").arg(spread(clientUs, 2), spread(bareUs, 2)),
            QStringLiteral("%1x bare").arg(spread(ratios, 2)), QStringLiteral("<= 1.5x bare (at 10k/s)"),
            rate > 10000 || median(ratios) <= 1.5);
    }

    // (2) insertion
    Result hidden[3], visible[3];
    for (int i = 0; i < 3; ++i) {
        // The hidden figure is a pure CPU cost, so the better of two runs is taken. The visible
        // one is a single run with a fixed length of two seconds.
        hidden[i] = best(QStringLiteral("us_cpu"), "insert " + std::to_string(sizes[i]) + " hidden");
        visible[i] = run("insert " + std::to_string(sizes[i]) + " visible");
    }
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("status window insertion, %1 devices x 50 rows").arg(sizes[i]);
        // The run with 10 devices is the reference, so the first row shows 1.00x by construction,
        // and the limit says something about 100 and 1000 devices.
        const double costRatio = hidden[i][QStringLiteral("us_cpu")] / hidden[0][QStringLiteral("us_cpu")];
        row(qPrintable(name + QStringLiteral(", hidden")),
            QStringLiteral("%1 /s (%2 us CPU each)")
                .arg(num(hidden[i][QStringLiteral("per_s")], 0), num(hidden[i][QStringLiteral("us_cpu")])),
            QStringLiteral("%1x the cost at 10").arg(num(costRatio)), QStringLiteral("<= 1.5x, >= 100k/s"),
            costRatio <= 1.5 && hidden[i][QStringLiteral("per_s")] >= 100000);
        const double visibleRatio = visible[i][QStringLiteral("us_cpu")] / visible[0][QStringLiteral("us_cpu")];
        row(qPrintable(name + QStringLiteral(", visible, one per event-loop turn")),
            QStringLiteral("%1 /s (%2 us CPU each), %3 repaints/s")
                .arg(num(visible[i][QStringLiteral("per_s")], 0), num(visible[i][QStringLiteral("us_cpu")]),
                     num(visible[i][QStringLiteral("paints_per_s")], 1)),
            QStringLiteral("%1x the cost at 10").arg(num(visibleRatio)), QStringLiteral("<= 1.5x, <= ~30 repaints/s"),
            visibleRatio <= 1.5 && visible[i][QStringLiteral("paints_per_s")] <= 35);
    }
    // 100 messages a second over 10 s are about 1000 samples, over the 3 s of a quick run about
    // 300. The target is held against the slowest of them and not the median.
    const Result shown = run("latency 1000 100 " + std::to_string(sustainMs));
    row("status window shown, 1000 devices x 50 rows, 100 messages/s one at a time",
        QStringLiteral("%1 messages: row shown after %2 ms median, %3 ms at most; GUI thread %4% of a core")
            .arg(shown[QStringLiteral("messages")])
            .arg(num(shown[QStringLiteral("median_ms")], 1), num(shown[QStringLiteral("max_ms")], 1),
                 num(shown[QStringLiteral("core_percent")], 2)),
        QString(), QStringLiteral("rows within 100 ms"), shown[QStringLiteral("max_ms")] <= 100);
    Result load = run("sustained 1000 5000 " + std::to_string(sustainMs));
    // arg() fills the lowest-numbered marker still open, so the calls have to stay in the order of
    // %1 to %10. A value inserted out of turn would end up under the wrong label.
    row("5,000 messages/s, table visible, 1000 devices",
        QStringLiteral("%1 s: %2 /s offered, received %3, max backlog %4 frames, tick %5..%6 ms (%7 of %8 outside), "
                       "%9 repaints/s, GUI thread %10% busy")
            .arg(sustainMs / 1000)
            .arg(num(load[QStringLiteral("offered_per_s")], 0))
            .arg(num(load[QStringLiteral("received_ratio")] * 100, 1) + QLatin1Char('%'))
            .arg(load[QStringLiteral("max_backlog")])
            .arg(num(load[QStringLiteral("tick_min_ms")], 1), num(load[QStringLiteral("tick_max_ms")], 1))
            .arg(load[QStringLiteral("ticks_outside")])
            .arg(load[QStringLiteral("ticks")])
            .arg(num(load[QStringLiteral("paints_per_s")], 1), num(load[QStringLiteral("cpu_share")] * 100, 1)),
        QStringLiteral("%1 received/offered").arg(num(load[QStringLiteral("received_ratio")], 3)),
        QStringLiteral("all received, tick 100 +-20 ms"),
        load[QStringLiteral("complete")] == 1 && load[QStringLiteral("received_ratio")] >= 0.9999 &&
            load[QStringLiteral("ticks_outside")] == 0);

    // (3) start-up, children in turn so they do not compete
    std::vector<double> minimalMs, emptyMs, fullMs, appMs;
    // Each round measures all three variants once, so a slow phase of the machine affects them
    // alike. Three or nine rounds are an odd number, which makes the median a value that was
    // really measured.
    for (int r = 0; r < startupRuns; ++r) {
        minimalMs.push_back(run("startup minimal")[QStringLiteral("ms")]);
        const Result empty = run("startup client 0");
        emptyMs.push_back(empty[QStringLiteral("ms")]);
        appMs.push_back(empty[QStringLiteral("app_ms")]);
        fullMs.push_back(run("startup client 1000")[QStringLiteral("ms")]);
    }
    const double minimalStart = median(minimalMs), emptyStart = median(emptyMs), fullStart = median(fullMs);
    row("start-up to first frame, empty list",
        QStringLiteral("%1 ms (minimal window %2 ms; QApplication alone %3 ms)")
            .arg(num(emptyStart, 1), num(minimalStart, 1), num(median(appMs), 1)),
        QStringLiteral("%1x minimal").arg(num(emptyStart / minimalStart)), QStringLiteral("<= 1.3x minimal"),
        emptyStart / minimalStart <= 1.3);
    row("start-up to first frame, 1000 devices", QStringLiteral("%1 ms").arg(num(fullStart, 1)),
        QStringLiteral("%1x empty list").arg(num(fullStart / emptyStart)), QStringLiteral("<= 2x empty list"),
        fullStart / emptyStart <= 2.0);

    // (4) display tick: four children at once, they are nearly idle
    std::vector<std::thread> threads;
    // One Result per thread, so the four need no lock. They are read after the join below.
    Result tickBase, tickEmpty, tickIdle, tickChanging;
    const std::string ms = std::to_string(tickMs);
    threads.emplace_back([&] { tickBase = run("tick baseline 0 " + ms); });
    threads.emplace_back([&] { tickEmpty = run("tick idle 0 " + ms); });
    threads.emplace_back([&] { tickIdle = run("tick idle 1000 " + ms); });
    threads.emplace_back([&] { tickChanging = run("tick changing 1000 " + ms); });
    for (std::thread &t : threads)
        t.join();
    // `idle` chooses between a row with a limit and one that is just reported and counts as met.
    // Rows are compared with the plain window's timer, so the baseline run must have finished.
    const auto tickRow = [&](const char *name, Result &r, bool idle) {
        const double pct = r[QStringLiteral("core_percent")];
        row(name,
            QStringLiteral("%1% of a core, %2 us/tick, %3 ticks/s")
                .arg(num(pct, 3), num(r[QStringLiteral("us_per_tick")], 1), num(r[QStringLiteral("ticks_per_s")], 1)),
            QStringLiteral("%1x bare 100 ms timer (%2%)")
                .arg(num(pct / tickBase[QStringLiteral("core_percent")], 1),
                     num(tickBase[QStringLiteral("core_percent")], 3)),
            idle ? QStringLiteral("<= 0.2% of a core") : QStringLiteral("(reported)"), !idle || pct <= 0.2);
    };
    tickRow("display tick, nothing changing, empty list", tickEmpty, true);
    tickRow("display tick, nothing changing, 1000 devices", tickIdle, true);
    tickRow("display tick, state changing every tick", tickChanging, false);

    // (5) memory
    const double memMinimal = run("memory minimal")[QStringLiteral("hwm_kib")] / 1024;
    const double memEmpty = run("memory client 0")[QStringLiteral("hwm_kib")] / 1024;
    const Result full = run("memory client 1000");
    const double memFull = full[QStringLiteral("hwm_kib")] / 1024;
    row("peak memory, 1000 devices x 50 rows, both windows shown",
        QStringLiteral("%1 MB (empty client %2 MB, minimal window %3 MB, %4 rows)")
            .arg(num(memFull, 1), num(memEmpty, 1), num(memMinimal, 1))
            .arg(full[QStringLiteral("rows")]),
        QStringLiteral("+%1 MB over empty").arg(num(memFull - memEmpty, 1)), QStringLiteral("<= +30 MB"),
        memFull - memEmpty <= 30);

    // Adds its rows to the table begun above, which is why alertsDriver() does not print a header
    // itself.
    alertsDriver(quick);
    return 0;
}

} // namespace

// The engine's ingest (cSite, no window) against the bare Qt loop, alternating candidate and baseline
// (ABAB...), the median ratio of the pairs with its min-max spread.
void engineDriver(bool quick)
{
    const auto spread = [](const std::vector<double> &v, int decimals) {
        return QStringLiteral("%1 (%2-%3)")
            .arg(num(median(v), decimals), num(*std::min_element(v.begin(), v.end()), decimals),
                 num(*std::max_element(v.begin(), v.end()), decimals));
    };
    const int pairs = quick ? 3 : 7;
    // Keeps the engine's cost at 10, 100 and 1000 devices under index 0, 1 and 2 for the growth
    // figure below. Each list holds one value per pair, which the later indexing relies on.
    std::vector<double> engineAt[3];
    for (const int devices : {10, 100, 1000}) {
        std::vector<double> ratios, engineUs, bareUs;
        for (int pair = 0; pair < pairs; ++pair) {
            const double e = run("ingest client " + std::to_string(devices))[QStringLiteral("us_per_frame")];
            const double b = run("ingest bare " + std::to_string(devices))[QStringLiteral("us_per_frame")];
            engineUs.push_back(e);
            bareUs.push_back(b);
            ratios.push_back(b > 0 ? e / b : 0);
        }
        engineAt[devices == 10 ? 0 : devices == 100 ? 1 : 2] = engineUs;
        // Sizes below 1000 are shown for comparison and count as met; the limit of 2x decides at
        // 1000 devices.
        row(qPrintable(QStringLiteral("engine ingest, %1 devices, bursts").arg(devices)),
            QStringLiteral("%1 us CPU/frame (bare Qt loop %2 us)").arg(spread(engineUs, 2), spread(bareUs, 2)),
            QStringLiteral("%1x bare").arg(spread(ratios, 2)), QStringLiteral("<= 2x bare (at 1000)"),
            devices < 1000 || median(ratios) <= 2.0);
    }
    std::vector<double> growth;
    growth.reserve(size_t(pairs));
    // Divides the n-th run at 1000 devices by the n-th at 10, which gives a spread as well as a
    // median. A missing figure at 10 devices yields 0 instead of a division by zero.
    for (int pair = 0; pair < pairs; ++pair)
        growth.push_back(engineAt[0][size_t(pair)] > 0 ? engineAt[2][size_t(pair)] / engineAt[0][size_t(pair)] : 0);
    row("engine ingest, 1000 vs 10 devices", QString(), QStringLiteral("%1x").arg(spread(growth, 2)),
        QStringLiteral("<= 1.3x"), median(growth) <= 1.3);
    for (const auto &[devices, rate, perWake] : {std::tuple{1000, 10000, 1}, std::tuple{1000, 100000, 2}}) {
        std::vector<double> ratios, engineUs, bareUs;
        const std::string args = std::to_string(devices) + " " + std::to_string(rate) + " " + std::to_string(perWake);
        for (int pair = 0; pair < (quick ? 3 : 5); ++pair) {
            const double e = run("trickle client " + args)[QStringLiteral("us_per_frame")];
            const double b = run("trickle bare " + args)[QStringLiteral("us_per_frame")];
            engineUs.push_back(e);
            bareUs.push_back(b);
            ratios.push_back(b > 0 ? e / b : 0);
        }
        // As in the full run, the limit applies at 10000 frames a second, and the row at 100000 is
        // reported without deciding anything.
        row(qPrintable(QStringLiteral("engine paced ingest, %1 devices, %2k frames/s, %3 per wake-up")
                           .arg(devices)
                           .arg(rate / 1000)
                           .arg(perWake)),
            QStringLiteral("%1 us CPU/frame (bare Qt loop %2 us)").arg(spread(engineUs, 2), spread(bareUs, 2)),
            QStringLiteral("%1x bare").arg(spread(ratios, 2)), QStringLiteral("<= 1.5x bare (at 10k/s)"),
            rate > 10000 || median(ratios) <= 1.5);
    }
}

int main(int argc, char **argv)
{
    // Checked before the options, since a child's words are not options. Requiring a third word
    // guarantees that child() can read argv[2].
    if (argc > 2 && std::strcmp(argv[1], "child") == 0)
        return child(argc, argv);
    // Must be set before a driver starts, as run() builds its command from it. The parent creates
    // no application object; windows and sockets exist in the children alone.
    self = argv[0];
    bool quick = false, alertsOnly = false, engineOnly = false;
    for (int i = 1; i < argc; ++i) {
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
        alertsOnly = alertsOnly || std::strcmp(argv[i], "--alerts") == 0;
        engineOnly = engineOnly || std::strcmp(argv[i], "--engine") == 0;
    }
    // With both --engine and --alerts given, this branch comes first and the alerts are left out.
    // The header is printed here and in the next branch because those two drivers print rows only,
    // while driver() prints its own. Unknown options are ignored.
    if (engineOnly) {
        std::printf("| Benchmark | Figure | Ratio | Target | |\n|---|---|---|---|---|\n");
        engineDriver(quick);
        return 0;
    }
    if (alertsOnly) {
        std::printf("| Benchmark | Figure | Ratio | Target | |\n|---|---|---|---|---|\n");
        alertsDriver(quick);
        return 0;
    }
    return driver(quick);
}
