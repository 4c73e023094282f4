// Benchmarks of the history: what it adds to the datagram path, how soon a burst of events is on
// disk, and how fast the History window opens on a large file. Candidate and baseline run in
// turns (ABAB), each in a child process of its own; the table gives the median ratio and its spread.
//
//   doorlinx_history_bench [--quick]          run everything, print the rows
//   doorlinx_history_bench child <what> ...   one measurement, printed as key=value pairs
#include "BenchSupport.h"

#include "history/cHistoryStore.h"
#include "history/cHistoryWindow.h"
#include "site/cSite.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Bench;

namespace {

// Prints one line of space-separated key=value pairs, which run() in the parent process splits
// again, so a key must hold neither a space nor an equals sign. Values keep eight significant
// digits: 1000000 comes out whole.
void report(const QMap<QString, double> &values)
{
    QString line;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        line += it.key() + QLatin1Char('=') + QString::number(it.value(), 'g', 8) + QLatin1Char(' ');
    std::printf("%s\n", qPrintable(line.trimmed()));
    std::fflush(stdout);
}

// The number i decides all but the time, so two runs write the same rows. For i = 1234 the device
// is "Door 234", the kind is kinds[2], a Ring, and the detail is "caller 1234".
cEvent sampleEvent(int i)
{
    static const cEventKind kinds[] = {cEventKind::Ring,     cEventKind::Missed,    cEventKind::Ring,
                                       cEventKind::Answered, cEventKind::Connected, cEventKind::Ended,
                                       cEventKind::Door};
    return cEvent{QDateTime::currentDateTimeUtc(), QStringLiteral("Door %1").arg(i % 1000), deviceIp(i % 1000),
                  kinds[i % 7], QStringLiteral("caller %1").arg(i)};
}

// ---- ingest with the history on and off -------------------------------------------------------

// The client's ingest path as doorlinx_bench measures it, keep-alive frames only (idle, SIP login,
// call ringing): they make no events, so the history may cost no more than its checks.
int ingest(bool history, int devices)
{
    // Declared first and so destroyed last, after the site and the blaster that work with it.
    Scratch scratch;
    Blaster blaster(devices);
    const quint16 port = freePort();
    blaster.setTarget(port);
    scratch.writeIni(port, blaster.ips(), blaster.ports());
    // Off: a folder where the file would be, so the client runs without history.
    if (!history)
        QDir().mkdir(QStringLiteral("History.db"));
    cSite site;
    site.start();
    site.updateDeviceList();
    SiteCounter counter(&site);
    const auto count = [&] { return counter.count(); };
    warmUp(blaster, count);
    const BurstCost cost = burstCost(blaster, count, 3);
    // The map holds doubles, hence open as 1 or 0. The driver wants open = 1 and events = 0 from
    // the runs with history on, so a site that ran without its history cannot pass as a cheap one.
    report({{QStringLiteral("us_per_frame"), cost.usPerFrame},
            {QStringLiteral("lost"), double(cost.lost)},
            {QStringLiteral("open"), site.history()->isOpen() ? 1.0 : 0.0},
            {QStringLiteral("events"), double(site.history()->lastId())}});
    return 0;
}

// ---- a burst of events to disk ------------------------------------------------------------------

// From the arrival of the first of `n` events until the transaction holding the last is committed.
int write(int n)
{
    Scratch scratch;
    cHistoryStore store;
    // Leaving before report() gives the parent a non-zero status and no values.
    if (!store.open())
        return 1;
    int written = 0;
    QElapsedTimer since;
    QObject::connect(&store, &cHistoryStore::written, &store, [&](int count) { written += count; });
    since.start();
    for (int i = 0; i < n; ++i)
        store.append(sampleEvent(i));
    // Taken before the event loop runs, this is the time the caller spends handing the events
    // over; "ms" below also covers the wait for the commit.
    const double appendMs = double(since.nsecsElapsed()) * 1e-6;
    // The written signal raises the count while events are processed. After a time-out the smaller
    // count is still reported, and the driver then refuses the row because it asks for 10000.
    while (written < n && since.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    report({{QStringLiteral("ms"), double(since.nsecsElapsed()) * 1e-6},
            {QStringLiteral("append_ms"), appendMs},
            {QStringLiteral("written"), double(written)}});
    return 0;
}

// Baseline: the same rows in one prepared transaction straight through Qt SQL, no queue, no timer.
int writeBare(int n)
{
    Scratch scratch;
    // The rows are built before the clock starts, so the figure covers the database work and the
    // conversion of the fields to text.
    std::vector<cEvent> events;
    events.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        events.push_back(sampleEvent(i));
    QElapsedTimer since;
    since.start();
    {
        // The inner block ends the life of db and q before removeDatabase() below, since Qt warns
        // about a connection that is still in use when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
        db.setDatabaseName(QStringLiteral("bare.db"));
        db.open();
        QSqlQuery q(db);
        // The journal mode has to be set outside a transaction. With WAL and synchronous=NORMAL,
        // SQLite does not sync the log at each commit.
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        q.exec(QStringLiteral("CREATE TABLE events(id INTEGER PRIMARY KEY, time TEXT NOT NULL, device_name TEXT NOT "
                              "NULL, device_ip TEXT NOT NULL, kind TEXT NOT NULL, detail TEXT NOT NULL)"));
        // Both indexes exist before the rows go in, so their upkeep is part of the time of each
        // INSERT.
        q.exec(QStringLiteral("CREATE INDEX events_time ON events(time)"));
        q.exec(QStringLiteral("CREATE INDEX events_device_ip ON events(device_ip)"));
        // Without the explicit transaction SQLite would commit after each INSERT.
        db.transaction();
        q.prepare(QStringLiteral("INSERT INTO events(time, device_name, device_ip, kind, detail) VALUES(?,?,?,?,?)"));
        for (const cEvent &e : events) {
            q.bindValue(0, e.isoTime());
            q.bindValue(1, e.deviceName);
            q.bindValue(2, e.deviceIp);
            q.bindValue(3, QString(e.kindText()));
            q.bindValue(4, e.detail);
            q.exec();
        }
        db.commit();
    }
    const double ms = double(since.nsecsElapsed()) * 1e-6;
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    report({{QStringLiteral("ms"), ms}});
    return 0;
}

// ---- the History window on a large file ---------------------------------------------------------

int prepare(const QString &path, int rows)
{
    cHistoryStore store(path);
    if (!store.open())
        return 1;
    // Row i gets the time start + i seconds, so the rows lie one second apart and the last is one
    // second before now. 1,000,000 rows cover about eleven and a half days.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-rows);
    for (int i = 0; i < rows; ++i) {
        cEvent e = sampleEvent(i);
        e.time = start.addSecs(i);
        store.append(e);
        // No event loop runs here, so a timer cannot empty the queue; flushing at i = 99999,
        // 199999 and so on keeps it from growing to the full row count. The flush after the loop
        // takes the remainder.
        if (i % 100000 == 99999)
            store.flush();
    }
    store.flush();
    report({{QStringLiteral("rows"), double(store.lastId())}});
    return 0;
}

// From opening the file until the table of a shown History window has painted its first page.
int window(const QString &path)
{
    // Notes the first paint event and returns false, so that the table still handles it. The
    // filter runs ahead of the painting, but the loop below looks at the flag after
    // processEvents() returns, when that paint has been handled.
    struct FirstPaint : QObject
    {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted = true;
            return false;
        }
        bool painted = false;
    } first;
    QElapsedTimer since;
    since.start();
    // The store is declared before the window that points to it, so it outlives the window.
    cHistoryStore store(path);
    store.open();
    cHistoryWindow window(&store);
    auto *table = window.findChild<QTableView *>(QStringLiteral("tv_history"));
    // An item view draws its rows on the viewport, so the filter sits there and not on the table.
    // It is installed before show() so that the first paint cannot slip by.
    table->viewport()->installEventFilter(&first);
    window.show();
    while (!first.painted && since.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    report({{QStringLiteral("ms"), double(since.nsecsElapsed()) * 1e-6},
            {QStringLiteral("rows_shown"), double(table->model()->rowCount())}});
    return 0;
}

// Runs the one measurement named in argv[2] and returns its exit code. main() has already checked
// that argv[2] exists.
int child(int argc, char **argv)
{
    const QString what = QString::fromLatin1(argv[2]);
    // Takes a number from the command line or the fallback when it is missing: "child write" alone
    // writes 10000 events.
    const auto arg = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
    // Must exist before any widget is made, and the waiting loops in write() and window() need its
    // event handling.
    QApplication app(argc, argv);
    if (what == QLatin1String("ingest"))
        return ingest(std::strcmp(argv[3], "on") == 0, arg(4, 1000));
    if (what == QLatin1String("write"))
        return write(arg(3, 10000));
    if (what == QLatin1String("write-bare"))
        return writeBare(arg(3, 10000));
    if (what == QLatin1String("prepare"))
        return prepare(QString::fromLocal8Bit(argv[3]), arg(4, 0));
    if (what == QLatin1String("window"))
        return window(QString::fromLocal8Bit(argv[3]));
    std::fprintf(stderr, "unknown measurement %s\n", argv[2]);
    return 2;
}

// ---- driver --------------------------------------------------------------------------------------

using Result = QMap<QString, double>;
// The program's own path, set by main() before driver() starts; run() builds its commands from it.
std::string self;

// Starts this program again as a child, waits for it to end and returns the pairs from its last
// output line. A failure is told on stderr and the caller goes on; keys that are missing then read
// as 0.
Result run(const std::string &args)
{
    const std::string command = self + " child " + args;
    FILE *pipe = popen(command.c_str(), "r");
    QByteArray last;
    char line[4096];
    // Each line replaces the one before, so anything the child prints ahead of its report is
    // dropped.
    while (pipe && std::fgets(line, sizeof line, pipe))
        last = QByteArray(line).trimmed();
    // pclose() returns a wait status and not the plain exit code, so a child that returned 1 shows
    // up as 256 on POSIX systems. -1 also stands for a pipe that could not be opened.
    const int status = pipe ? pclose(pipe) : -1;
    Result result;
    // For "lost=0" eq is 4, giving the key "lost" and the value 0. Empty output splits into one
    // empty piece, where eq is -1 and nothing is inserted.
    for (const QByteArray &pair : last.split(' ')) {
        const int eq = pair.indexOf('=');
        if (eq > 0)
            result.insert(QString::fromLatin1(pair.left(eq)), pair.mid(eq + 1).toDouble());
    }
    if (status != 0 || result.isEmpty())
        std::fprintf(stderr, "child %s failed (%d)\n", args.c_str(), status);
    return result;
}

// The three lists run in step: entry i of each comes from the same round. The ratio is formed
// within a round and the median taken afterwards, so a slow spell that hits both runs of a round
// largely cancels out.
struct Pairs
{
    std::vector<double> candidate, baseline, ratio;
    // Works on a copy, so sorting leaves the order of the rounds alone. Seven values give the
    // fourth smallest; an even number gives the upper of the two middle ones.
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    // Needs at least one round, because lo and hi are dereferenced. Ratios of 1.02, 0.98 and 1.05
    // read "1.02x (0.98-1.05, 3 pairs)".
    QString spread() const
    {
        const auto [lo, hi] = std::minmax_element(ratio.begin(), ratio.end());
        return QStringLiteral("%1x (%2-%3, %4 pairs)")
            .arg(median(ratio), 0, 'f', 2)
            .arg(*lo, 0, 'f', 2)
            .arg(*hi, 0, 'f', 2)
            .arg(ratio.size());
    }
};

// Candidate and baseline in turns, so drifting load on the machine reaches both alike.
Pairs abab(int pairs, const std::string &candidate, const std::string &baseline, const QString &key,
           std::vector<Result> *candidates = nullptr)
{
    Pairs p;
    for (int i = 0; i < pairs; ++i) {
        const Result c = run(candidate);
        const Result b = run(baseline);
        // Keeps the candidate's full result for callers that check more keys than the one
        // compared.
        if (candidates)
            candidates->push_back(c);
        p.candidate.push_back(c.value(key));
        p.baseline.push_back(b.value(key));
        // A baseline that is zero or missing gives the ratio 0 instead of a division by zero.
        p.ratio.push_back(b.value(key) > 0 ? c.value(key) / b.value(key) : 0);
    }
    return p;
}

// Prints one Markdown table row and flushes it, so it appears before the next long series of runs.
// The verdict is text and does not change the exit code.
void row(const char *benchmark, const QString &figure, const QString &ratio, const char *target, bool met)
{
    std::printf("| %s | %s | %s | %s | %s |\n", benchmark, qPrintable(figure), qPrintable(ratio), target,
                met ? "met" : "NOT MET");
    std::fflush(stdout);
}

int driver(bool quick)
{
    // Odd numbers, so the median is the true middle round.
    const int pairs = quick ? 5 : 7;
    std::printf("| Benchmark | Figure | Ratio (median, min-max) | Target | |\n|---|---|---|---|---|\n");

    std::vector<Result> on;
    const Pairs ingest = abab(pairs, "ingest on 1000", "ingest off 1000", QStringLiteral("us_per_frame"), &on);
    // Events and losses are summed over the runs, while open keeps the minimum: one run without
    // its history is enough to make it 0.
    double events = 0, lost = 0, open = 1;
    for (const Result &r : on) {
        events += r.value(QStringLiteral("events"));
        lost += r.value(QStringLiteral("lost"));
        open = std::min(open, r.value(QStringLiteral("open")));
    }
    row("ingest, 1000 devices, keep-alives, history on vs off",
        QStringLiteral("%1 us CPU/frame on, %2 off (medians); events written %3, lost %4")
            .arg(Pairs::median(ingest.candidate), 0, 'f', 2)
            .arg(Pairs::median(ingest.baseline), 0, 'f', 2)
            .arg(events)
            .arg(lost),
        ingest.spread(), "<= 1.1x off", Pairs::median(ingest.ratio) <= 1.1 && events == 0 && open == 1);

    std::vector<Result> writes;
    const Pairs write = abab(pairs, "write 10000", "write-bare 10000", QStringLiteral("ms"), &writes);
    // Starts far above any real count, so the result is the smallest count of all runs; a failed
    // child counts as 0 and the row is not met.
    double written = 1e18;
    for (const Result &r : writes)
        written = std::min(written, r.value(QStringLiteral("written")));
    const double writeMs = Pairs::median(write.candidate);
    // The verdict rests on the absolute time and the full count; the ratio to the bare transaction
    // is there for information.
    row("10,000 events, arrival to committed",
        QStringLiteral("%1 ms (one bare SQLite transaction of the same rows %2 ms; flush timer %3 ms)")
            .arg(writeMs, 0, 'f', 1)
            .arg(Pairs::median(write.baseline), 0, 'f', 1)
            .arg(cHistoryStore::flushIntervalMs),
        write.spread() + QStringLiteral(" of bare"), "<= 1000 ms", writeMs <= 1000 && written >= 10000);

    // Deletes both files when driver() returns, so it has to live through all the window runs.
    QTemporaryDir files;
    const std::string big = files.filePath(QStringLiteral("big.db")).toStdString();
    const std::string empty = files.filePath(QStringLiteral("empty.db")).toStdString();
    const int rows = 1000000;
    // Both files are made once, outside the timed part, and each window run opens them again.
    run("prepare " + big + " " + std::to_string(rows));
    run("prepare " + empty + " 0");
    std::vector<Result> shown;
    const Pairs window = abab(pairs, "window " + big, "window " + empty, QStringLiteral("ms"), &shown);
    double rowsShown = 1e18;
    for (const Result &r : shown)
        rowsShown = std::min(rowsShown, r.value(QStringLiteral("rows_shown")));
    // Asking for at least one row keeps a window that painted an empty table from passing as fast.
    row("History window first page, 1,000,000 rows vs empty file",
        QStringLiteral("%1 ms vs %2 ms (medians), %3 rows on the first page")
            .arg(Pairs::median(window.candidate), 0, 'f', 1)
            .arg(Pairs::median(window.baseline), 0, 'f', 1)
            .arg(rowsShown),
        window.spread(), "<= 2x empty", Pairs::median(window.ratio) <= 2.0 && rowsShown > 0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The check for argc > 2 is what lets child() read argv[2] freely.
    if (argc > 2 && std::strcmp(argv[1], "child") == 0)
        return child(argc, argv);
    self = argv[0];
    return driver(argc > 1 && std::strcmp(argv[1], "--quick") == 0);
}
