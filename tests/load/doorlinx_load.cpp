// Load driver: the real main window, status window and log writer in this process, doorlinx-sim
// playing many intercoms that each send status frames at a fixed rate. Reports whether the client
// keeps up (socket backlog and drops, lost log lines, rows per device, memory, display tick) and
// exits with 1 when a check fails. Usage: see tools/load-test.sh.
#include "DoorlinxConfig.h"
#include "app/Doorlinx.h"
#include "base/PasscodeScrambler.h"
#include "monitor/cStatusMessageModel.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// Run settings. main overwrites them with bounded command line values, so the defaults that take
// effect are those given to the parser, which match these.
struct Options
{
    int devices = 200;
    double rate = 10;
    int seconds = 60;
    int logged = 10;
    int warmup = 5;
};

// One reading per second of the run. messages is a running total, so a rate comes from the
// difference of two samples; rssKb, rxQueue and drops are -1 when /proc gave no figure.
struct Sample
{
    double at = 0;
    qint64 rssKb = 0;
    qint64 rxQueue = 0;
    qint64 drops = 0;
    qint64 messages = 0;
    int maxRows = 0;
    int tableRows = 0;
};

// Resident memory of this process in kB, or -1 when the kernel's status file cannot be read or has
// no such line.
qint64 rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line looks like "VmRSS:   123456 kB": the label is 6 characters, and after trimming
        // the number is the first word.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Receive queue (bytes) and drop count of the UDP socket on 127.0.0.1:port, from the kernel's table.
std::pair<qint64, qint64> socketQueue(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return {-1, -1};
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Field 4 is "tx:rx" in hex and field 12, the last one, the drop count in decimal. The
        // length check skips the header's short or partial lines before field 12 is read.
        if (fields.size() > 12 && fields.at(1) == local) {
            bool ok = false;
            const qint64 rx = fields.at(4).split(':').value(1).toLongLong(&ok, 16);
            return {ok ? rx : -1, fields.at(12).toLongLong()};
        }
    }
    return {-1, -1};
}

// Binding to port 0 lets the system choose a free port. The probe closes on return, which releases
// the port for the client to bind.
quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

QString deviceIp(int i)
{
    return QStringLiteral("127.0.%1.%2").arg(1 + i / 250).arg(1 + i % 250);
}

// Builds the settings in the array form of QSettings: entries count from 1 and "size" at the end
// says how many there are.
QByteArray iniFile(quint16 clientPort, int devices)
{
    QByteArray ini = "[Client]\nip=127.0.0.1\nport=" + QByteArray::number(clientPort) + "\n[DeviceList]\n";
    const QString key = QString::fromLatin1(DoorlinxConfig::passcodeKey);
    for (int i = 0; i < devices; ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        // The device's address goes into the scrambling, so it has to be the same one that is
        // written as its ip below.
        const QString passcode = scramblePasscode(QStringLiteral("1234"), deviceIp(i), key, false);
        ini += "device\\" + n + "\\name=Load " + n + "\n";
        ini += "device\\" + n + "\\ip=" + deviceIp(i).toLatin1() + "\n";
        ini += "device\\" + n + "\\port=5060\n";
        // Backslashes are doubled before quotes are escaped; the other way round, the backslashes
        // added for the quotes would be doubled too.
        ini += "device\\" + n + "\\authentication=\"" +
               passcode.toLatin1().replace("\\", "\\\\").replace("\"", "\\\"") + "\"\n";
        ini += "device\\" + n + "\\id=SIM-" + n + "\n";
    }
    return ini + "device\\size=" + QByteArray::number(devices) + "\n";
}

// Fetches the device list by having the window announce it. The direct call emits the signal
// before invokeMethod returns, so the list is filled by then; without a signal it stays empty.
QList<SIP_Device *> devicesOf(Doorlinx &window)
{
    QList<SIP_Device *> list;
    // Destroyed on return, before list, which ends the connection; a later signal would otherwise
    // write to a list that is gone.
    QObject context;
    QObject::connect(&window, &Doorlinx::deviceListUpdated, &context,
                     [&list](QList<SIP_Device *> devices) { list = devices; });
    QMetaObject::invokeMethod(&window, "updateDeviceList", Qt::DirectConnection);
    return list;
}

// Counts line ends over all log files of one device, in the Logs folder below the current
// directory.
qint64 logLines(const QString &ip)
{
    qint64 lines = 0;
    const QDir logs(QStringLiteral("Logs"));
    for (const QString &name : logs.entryList({QStringLiteral("*_") + ip + QStringLiteral(".txt")}, QDir::Files)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            lines += file.readAll().count('\n');
    }
    return lines;
}

// The value at rank p, rounded down, with p from 0 to 1: of 101 values, 0.99 takes index 99 and
// 1.0 the largest. The vector is a copy, so sorting leaves the caller's order alone. Empty input
// gives 0.
double percentile(std::vector<qint64> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return double(values[size_t(p * double(values.size() - 1))]);
}

// Prints one row of the check table and hands the result back, so the caller can combine it.
bool verdict(bool ok, const char *what)
{
    std::printf("| %s | %s |\n", what, ok ? "ok" : "FAILED");
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption devicesOption(QStringLiteral("devices"), QStringLiteral("Simulated devices."),
                                           QStringLiteral("n"), QStringLiteral("200"));
    const QCommandLineOption rateOption(QStringLiteral("rate"), QStringLiteral("Status frames per second per device."),
                                        QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of the run."),
                                           QStringLiteral("n"), QStringLiteral("60"));
    const QCommandLineOption loggedOption(QStringLiteral("logged"), QStringLiteral("Devices with the log file on."),
                                          QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption warmupOption(QStringLiteral("warmup"), QStringLiteral("Seconds before memory counts."),
                                          QStringLiteral("n"), QStringLiteral("5"));
    parser.addOptions({devicesOption, rateOption, secondsOption, loggedOption, warmupOption});
    parser.process(app);
    Options opt;
    opt.devices = qBound(1, parser.value(devicesOption).toInt(), 1000);
    opt.rate = qBound(0.1, parser.value(rateOption).toDouble(), 100.0);
    opt.seconds = qBound(1, parser.value(secondsOption).toInt(), 3600);
    opt.logged = qBound(0, parser.value(loggedOption).toInt(), opt.devices);
    opt.warmup = qBound(0, parser.value(warmupOption).toInt(), opt.seconds - 1);

    QTemporaryDir work;
    QDir::setCurrent(work.path());
    const quint16 port = freePort();
    {
        QFile ini(QStringLiteral("Doorlinx.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return 2;
        ini.write(iniFile(port, opt.devices));
    }

    auto window = std::make_unique<Doorlinx>();
    window->show();
    // Made after the first paint.
    QWidget *statusWindow = nullptr;
    for (int tries = 0; !statusWindow && tries < 500; ++tries) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("cStatusWindow"))
                statusWindow = top;
        }
    }
    if (!statusWindow)
        return 2;
    statusWindow->show();
    auto *combo = statusWindow->findChild<QComboBox *>(QStringLiteral("cb_device"));
    auto *logBox = statusWindow->findChild<QCheckBox *>(QStringLiteral("check_log"));
    for (int i = 1; i <= opt.logged; ++i) {
        combo->setCurrentIndex(i);
        logBox->click();
    }
    combo->setCurrentIndex(0);
    auto *proxy = qobject_cast<QAbstractProxyModel *>(
        statusWindow->findChild<QTableView *>(QStringLiteral("tv_status"))->model());
    auto *model = proxy ? dynamic_cast<cStatusMessageModel *>(proxy->sourceModel()) : nullptr;
    if (!model)
        return 2;

    const QList<SIP_Device *> devices = devicesOf(*window);
    std::vector<qint64> messages(size_t(devices.size()), 0);
    std::vector<qint64> logMessages(size_t(devices.size()), 0);
    qint64 totalMessages = 0;
    for (int i = 0; i < devices.size(); ++i) {
        QObject::connect(devices.at(i), &SIP_Device::statusUpdate, &app, [&, i] {
            ++messages[size_t(i)];
            ++totalMessages;
        });
        QObject::connect(devices.at(i), &SIP_Device::logMessage, &app, [&, i] { ++logMessages[size_t(i)]; });
    }
    int loggedDevices = 0;
    for (SIP_Device *device : devices)
        loggedDevices += device->logEnabled() ? 1 : 0;

    // The display timer is the window's 100 ms timer; its gaps are the GUI tick.
    std::vector<qint64> tickGaps;
    QElapsedTimer tickClock;
    for (QTimer *timer : window->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (timer->interval() == 100)
            QObject::connect(timer, &QTimer::timeout, &app, [&] {
                if (tickClock.isValid())
                    tickGaps.push_back(tickClock.restart());
                else
                    tickClock.start();
            });
    }

    QProcess sim;
    sim.setStandardOutputFile(QProcess::nullDevice());
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(DOORLINX_SIM_PATH),
              {QStringLiteral("--ini"), work.filePath(QStringLiteral("Doorlinx.ini")), QStringLiteral("--no-console"),
               QStringLiteral("--keepalive"), QString::number(1.0 / opt.rate, 'f', 3)});
    if (!sim.waitForStarted(5000)) {
        std::fprintf(stderr, "cannot start %s\n", DOORLINX_SIM_PATH);
        return 2;
    }

    std::vector<Sample> samples;
    QElapsedTimer clock;
    clock.start();
    bool rowsBounded = true;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &app, [&] {
        Sample s;
        s.at = double(clock.elapsed()) / 1000.0;
        s.rssKb = rssKb();
        std::tie(s.rxQueue, s.drops) = socketQueue(port);
        s.messages = totalMessages;
        for (SIP_Device *device : devices)
            s.maxRows = std::max(s.maxRows, model->messageCount(device->ip()));
        s.tableRows = model->rowCount();
        rowsBounded = rowsBounded && s.maxRows <= 50;
        samples.push_back(s);
    });
    sampler.start(1000);
    QTimer::singleShot(opt.seconds * 1000, &app, [&] {
        sampler.stop();
        app.quit();
    });
    app.exec();

    // Stop sending, then see how long the rest takes to be handled.
    sim.terminate();
    sim.waitForFinished(5000);
    QElapsedTimer drain;
    drain.start();
    qint64 settled = -1;
    for (const QDeadlineTimer deadline(10000); !deadline.hasExpired();) {
        const qint64 before = totalMessages;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (socketQueue(port).first == 0 && totalMessages == before) {
            settled = drain.elapsed();
            break;
        }
    }
    const qint64 drops = socketQueue(port).second;
    tickGaps.erase(tickGaps.begin(), tickGaps.begin() + std::min<size_t>(tickGaps.size(), 10));

    bool logsWhole = true;
    qint64 loggedLines = 0;
    qint64 unloggedFiles = 0;
    for (int i = 0; i < devices.size(); ++i) {
        const qint64 lines = logLines(devices.at(i)->ip());
        if (devices.at(i)->logEnabled()) {
            logsWhole = logsWhole && lines == logMessages[size_t(i)] && lines > 0;
            loggedLines += lines;
        } else if (lines > 0) {
            ++unloggedFiles;
        }
    }
    window.reset();

    const Sample *warm = nullptr;
    qint64 rssMax = 0;
    qint64 rxMax = 0;
    for (const Sample &s : samples) {
        if (!warm && s.at >= opt.warmup)
            warm = &s;
        if (warm) {
            rssMax = std::max(rssMax, s.rssKb);
            rxMax = std::max(rxMax, s.rxQueue);
        }
    }
    const Sample &last = samples.empty() ? Sample() : samples.back();
    const Sample &first = warm ? *warm : last;
    const double span = last.at - first.at;
    const double received = span > 0 ? double(last.messages - first.messages) / span : 0;
    const qint64 rssGrowthKb = last.rssKb - first.rssKb;

    std::printf("| Figure | Value |\n|---|---|\n");
    std::printf("| devices, frames per second each, seconds | %d, %.1f, %d |\n", opt.devices, opt.rate, opt.seconds);
    std::printf("| devices with the log file on | %d |\n", loggedDevices);
    std::printf("| status messages handled per second (after warm-up) | %.0f (sent: %.0f) |\n", received,
                opt.devices * opt.rate);
    std::printf("| socket receive queue, largest after warm-up | %lld bytes |\n", static_cast<long long>(rxMax));
    std::printf("| datagrams dropped by the socket | %lld |\n", static_cast<long long>(drops));
    std::printf("| backlog handled after the simulator stopped | %lld ms |\n", static_cast<long long>(settled));
    std::printf("| log lines written for the logged devices | %lld |\n", static_cast<long long>(loggedLines));
    std::printf("| rows of the busiest device, largest seen | %d (table: %d rows) |\n",
                samples.empty() ? 0
                                : std::max_element(samples.begin(), samples.end(),
                                                   [](auto &a, auto &b) { return a.maxRows < b.maxRows; })
                                      ->maxRows,
                last.tableRows);
    std::printf("| resident memory at %ds, largest after, at the end | %lld kB, %lld kB, %lld kB |\n", opt.warmup,
                static_cast<long long>(first.rssKb), static_cast<long long>(rssMax),
                static_cast<long long>(last.rssKb));
    QStringList trend;
    for (const Sample &s : samples) {
        const long second = std::lround(s.at);
        if (second % 10 == 0)
            trend << QStringLiteral("%1 s: %2").arg(second).arg(s.rssKb);
    }
    std::printf("| resident memory every 10 s (kB) | %s |\n", qPrintable(trend.join(QStringLiteral(", "))));
    std::printf("| display tick: count, median, 99th percentile, largest gap | %zu, %.0f ms, %.0f ms, %.0f ms |\n",
                tickGaps.size(), percentile(tickGaps, 0.5), percentile(tickGaps, 0.99), percentile(tickGaps, 1.0));

    std::printf("\n| Check | Result |\n|---|---|\n");
    bool ok = true;
    ok &= verdict(drops == 0, "no datagram dropped by the socket");
    ok &= verdict(settled >= 0 && settled < 1000, "no backlog: the rest is handled within a second of the stop");
    ok &= verdict(received >= 0.95 * opt.devices * opt.rate, "messages handled keep pace with frames sent");
    ok &= verdict(logsWhole && unloggedFiles == 0 && loggedDevices == opt.logged,
                  "every log message of the logged devices is a line in their file, no other files");
    ok &= verdict(rowsBounded, "every device's rows stay at 50 or fewer");
    ok &= verdict(rssGrowthKb < std::max<qint64>(first.rssKb / 10, 10240), "memory flat after warm-up (< 10 %)");
    ok &= verdict(!tickGaps.empty() && percentile(tickGaps, 0.99) <= 150 && percentile(tickGaps, 1.0) <= 500,
                  "display tick every 100 ms (99 % within 150 ms, none above 500 ms)");
    return ok ? 0 : 1;
}
