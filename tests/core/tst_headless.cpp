// `doorlinx --headless` as a process of its own over the simulator, with no display at all.
#include "TestSupport.h"

#include "DoorlinxConfig.h"
#include "base/DeviceListStore.h"
#include "base/cSingleInstance.h"
#include "events/CommandLine.h"
#include "history/cHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <cstdio>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#endif

using namespace TestSupport;

namespace {

// Path of a built program. The name may hold a subfolder, as sim/doorlinx-sim does, and the folder
// falls back to the current one when the variable is unset or empty.
QString binary(const char *name)
{
    const QString dir = qEnvironmentVariable("DOORLINX_BINARY_DIR");
#ifdef Q_OS_WIN
    const QString file = QLatin1String(name) + QStringLiteral(".exe");
#else
    const QString file = QLatin1String(name);
#endif
    return QDir(dir.isEmpty() ? QStringLiteral(".") : dir).filePath(file);
}

#ifdef Q_OS_UNIX
// What the process has mapped of the Qt libraries, by file name.
QStringList qtLibrariesOf(qint64 pid)
{
    // Linux lists one line per mapped segment, so the same library turns up several times; the
    // contains() check below keeps one entry of each.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    // An unreadable list gives an empty result. The caller therefore has to look for a library
    // that must be there before it trusts that another one is absent.
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf("libQt6");
        if (at < 0)
            continue;
        // Cuts at the first dot, so a file name like libQt6Core.so.6 becomes libQt6Core whatever
        // its version.
        const QString name = QString::fromLatin1(line.mid(at)).section(QLatin1Char('.'), 0, 0);
        if (!found.contains(name))
            found << name;
    }
    return found;
}

// Whether the process has become doorlinx-headless (the window's program hands over by exec).
bool runsHeadlessProgram(qint64 pid)
{
    // exec keeps the process id, so the id QProcess knows stays valid and just the target of this
    // link changes. Until the handover it still names the first program, which is why callers
    // poll.
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid))
        .symLinkTarget()
        .endsWith(QLatin1String("/doorlinx-headless"));
}

#else

bool runsHeadlessProgram(qint64 pid)
{
    // Here the headless program has an id of its own, looked up from that of the started process;
    // 0 means that there is none yet.
    return headlessProcessOf(pid) != 0;
}

// The Qt DLLs the headless program has loaded, by name without "6.dll" ("Qt6Core" and so on), in
// the form the Linux list has them ("libQt6Core").
QStringList qtLibrariesOf(qint64 pid)
{
    // Listing the modules of another process needs both rights, the query and the memory read.
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, DWORD(headlessProcessOf(pid)));
    if (!process)
        return {};
    HMODULE modules[512];
    DWORD bytes = 0;
    QStringList found;
    if (EnumProcessModules(process, modules, sizeof modules, &bytes)) {
        // bytes is the size the whole list needs, which can be more than the array holds: with 600
        // modules the quotient is 600, and the second condition stops at the 512 entries that were
        // filled.
        for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 512; ++i) {
            wchar_t name[MAX_PATH] = {};
            if (GetModuleBaseNameW(process, modules[i], name, MAX_PATH) == 0)
                continue;
            const QString file = QString::fromWCharArray(name);
            // Qt6Core.dll becomes libQt6Core, so the callers compare the same names on both
            // systems.
            if (file.startsWith(QLatin1String("Qt6"), Qt::CaseInsensitive))
                found << QStringLiteral("lib") + file.section(QLatin1Char('.'), 0, 0);
        }
    }
    // Reached also when the module list could not be read, so the handle is released either way.
    CloseHandle(process);
    return found;
}

#endif

#ifdef Q_OS_WIN
// Whether the headless run's single-instance server takes connections: a named pipe per user, of
// which nothing shows in a folder.
bool headlessListens()
{
    QLocalSocket probe;
    probe.connectToServer(cSingleInstance::serverName(CommandLine::headlessInstanceKey()));
    // Waits 200 ms at most, since callers repeat the question. The probe leaves scope on return,
    // which drops the connection again.
    return probe.waitForConnected(200);
}
#endif

} // namespace

// Each test row gets its own working folder, runtime folder and ports from init(), starts the real
// programs through start() and judges them by exit code, output and the files they leave.
class tst_Headless : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandLine_data();
    void commandLine();
    void runsOverSimulator_data();
    void runsOverSimulator();
    void secondCopyRefused();
    void simultaneousStarts();
    void unguardedRunSaysSo();
    void configThatIsNoFile();
    void configReplacedDuringRun_data();
    void configReplacedDuringRun();
    void unusableAddressEndsTheRun_data();
    void unusableAddressEndsTheRun();
    void windowWhileHeadlessRuns();

private:
    // Returns without waiting for the process to come up. The caller owns it, and destroying a
    // QProcess kills its process, so a check that fails halfway leaves no child behind.
    std::unique_ptr<QProcess> start(const QString &program, const QStringList &arguments);

    // The working folder with Doorlinx.ini, where the programs also put History.db.
    std::unique_ptr<WorkDir> dir;
    // Stands in for the user's runtime and temporary folders, so that a copy the user really runs
    // and the copies of a test do not meet.
    std::unique_ptr<QTemporaryDir> runtime;
#ifdef Q_OS_WIN
    // Under Wine the simulator sends from 127.0.0.1 whatever it binds.
    const QString deviceIp = deviceAddress().toString();
#else
    const QString deviceIp = QStringLiteral("127.0.0.42");
#endif
    // Both are chosen anew by init(); 0 means not chosen yet.
    quint16 devicePort = 0;
    quint16 clientPort = 0;
};

void tst_Headless::init()
{
    dir = std::make_unique<WorkDir>();
    runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(runtime->isValid());
    // Owner access alone: the single-instance guard does not accept a runtime folder that others
    // can enter, as unguardedRunSaysSo() shows.
    QFile::setPermissions(runtime->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    devicePort = freePort(QHostAddress(deviceIp));
    clientPort = freePort();
    // The client's own address and one device with passcode 1234. Programs started later read this
    // file, so a test that wants other settings must rewrite it before start().
    dir->writeIni(
        "[Client]\nip=127.0.0.1\nport=" + QByteArray::number(clientPort) + "\n" +
        deviceListIni({{QStringLiteral("Front Door"), deviceIp, QString::number(devicePort), QStringLiteral("1234")}}));
}

// Runs after a failed test too. The test's processes are gone by then, as they are locals of the
// test function.
void tst_Headless::cleanup()
{
    dir.reset();
    runtime.reset();
}

// Environment, folder and console are set before start(), because QProcess applies them at the
// launch; later changes would not reach the child.
std::unique_ptr<QProcess> tst_Headless::start(const QString &program, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display of any kind, and no platform chosen for it.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    // Both variables point to the test's own folder, so copies started by one test find each other
    // there.
    env.insert(QStringLiteral("TMPDIR"), runtime->path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime->path());
    // The checks look for English message texts, which a translated run would not print.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process->setProcessEnvironment(env);
    // The programs are given Doorlinx.ini and sequence.txt by relative name, so they must run in
    // the folder the test writes to.
    process->setWorkingDirectory(dir->path());
    onOwnConsole(*process);
    process->start(program, arguments);
    return process;
}

void tst_Headless::commandLine_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // a text standard output or error must hold

    // The version comes from a macro the build must define for this test.
    QTest::addRow("version") << "doorlinx" << QStringList{"--version"} << 0
                             << QStringLiteral("doorlinx %1").arg(QStringLiteral(DOORLINX_TEST_VERSION));
    QTest::addRow("help names the headless mode") << "doorlinx" << QStringList{"--help"} << 0 << "--headless";
    QTest::addRow("help names quiet") << "doorlinx" << QStringList{"-h"} << 0 << "--quiet";
    QTest::addRow("unknown option") << "doorlinx" << QStringList{"--headless", "--bogus"} << 1 << "bogus";
    // Started directly and without the option, the headless program refuses with 2, distinct from
    // the 1 of a bad option.
    QTest::addRow("headless program alone") << "doorlinx-headless" << QStringList{} << 2 << "--headless";
}

void tst_Headless::commandLine()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    // The Latin-1 copy is a temporary that lives until the end of the whole expression, so the
    // pointer stays valid during binary().
    const std::unique_ptr<QProcess> process = start(binary(program.toLatin1().constData()), arguments);
    QVERIFY(process->waitForFinished(10000));
    // Both streams are joined because the rows do not say which one carries the text.
    const QString output =
        QString::fromUtf8(process->readAllStandardOutput()) + QString::fromUtf8(process->readAllStandardError());
    // Checked first, as the exit code means something only after a normal exit.
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), exitCode);
    QVERIFY2(output.contains(out), qPrintable(output));
    // Nothing ran: no history, no log folder.
    QVERIFY(!QFile::exists(QStringLiteral("History.db")));
}

void tst_Headless::runsOverSimulator_data()
{
    QTest::addColumn<bool>("quiet");
    QTest::addRow("printing") << false;
    QTest::addRow("quiet") << true;
}

void tst_Headless::runsOverSimulator()
{
    QFETCH(bool, quiet);
    const std::unique_ptr<QProcess> client =
        start(binary("doorlinx"), quiet ? QStringList{"--headless", "--quiet"} : QStringList{"--headless"});
    QVERIFY(client->waitForStarted(5000));
    // The program hands over to doorlinx-headless in the same process.
    QTRY_VERIFY_WITH_TIMEOUT(runsHeadlessProgram(client->processId()), 10000);

    QFile script(QStringLiteral("sequence.txt"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // One complete call on device 1, the single entry of the list: it rings with the name Anna, is
    // answered and hangs up. The client should see three events from it.
    script.write("wait 1\nring 1 Anna\nwait 1\nanswer 1\nwait 1\nhangup 1\nwait 1\nquit\n");
    script.close();
    // The simulator reads the same Doorlinx.ini as the client, which is how the two agree on
    // addresses and ports.
    const std::unique_ptr<QProcess> simulator =
        start(binary("sim/doorlinx-sim"),
              {"--ini", "Doorlinx.ini", "--no-console", "--script", "sequence.txt", "--keepalive", "0"});
    QVERIFY(simulator->waitForFinished(20000));
    QCOMPARE(simulator->exitCode(), 0);

    // The store gives the newest event first, so the call appears backwards here; the printed
    // lines further down run forwards.
    const QList<cEventKind> expected{cEventKind::Ended, cEventKind::Connected, cEventKind::Ring};
    // Opens the store afresh on every try, so each one sees what the client has written by then. A
    // store that cannot be opened yet gives an empty list, and the wait goes on.
    const auto storedKinds = [] {
        cHistoryStore store;
        QList<cEventKind> kinds;
        if (store.open()) {
            // The limit of 10 is above the three events expected, so surplus ones would show up
            // and fail the comparison.
            for (const cStoredEvent &stored : store.page({}, std::nullopt, 10))
                kinds << stored.event.kind;
        }
        return kinds;
    };
    // Written within the store's flush interval, while the client still runs.
    QTRY_COMPARE_WITH_TIMEOUT(storedKinds(), expected, 5000);

    // After all it did, nothing has loaded a GUI library either.
    const QStringList libraries = qtLibrariesOf(client->processId());
    // Core and Network must be found first: an empty list would otherwise pass the two checks for
    // absent libraries. The list also has to be taken before endRun(), while the process still
    // exists.
    QVERIFY2(libraries.contains(QLatin1String("libQt6Core")), qPrintable(libraries.join(u' ')));
    QVERIFY2(libraries.contains(QLatin1String("libQt6Network")), qPrintable(libraries.join(u' ')));
    QVERIFY2(!libraries.contains(QLatin1String("libQt6Gui")), qPrintable(libraries.join(u' ')));
    QVERIFY2(!libraries.contains(QLatin1String("libQt6Widgets")), qPrintable(libraries.join(u' ')));

    endRun(*client);
    QVERIFY(client->waitForFinished(2000));
    QCOMPARE(client->exitStatus(), QProcess::NormalExit);
    QCOMPARE(client->exitCode(), 0);

    QString printed = QString::fromUtf8(client->readAllStandardOutput());
#ifdef Q_OS_WIN
    // Standard output is text there: its lines end in CR LF.
    printed.replace(QLatin1String("\r\n"), QLatin1String("\n"));
#endif
    const QStringList lines = printed.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (quiet) {
        // Quiet silences the printing alone; the events were stored all the same, as checked
        // above.
        QCOMPARE(lines, QStringList());
    } else {
        QCOMPARE(lines.size(), 3);
        const char *kinds[] = {"ring", "connected", "ended"};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(lines.at(i).section(QLatin1Char('\t'), 1),
                     QStringLiteral("%1\tFront Door\t%2\tAnna").arg(QLatin1String(kinds[i]), deviceIp));
    }
    // The list is still there, passcode and all, and the device's log folder was made.
    QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    const DeviceListStore::Loaded loaded = DeviceListStore::load(ini, QString::fromLatin1(DoorlinxConfig::passcodeKey));
    QCOMPARE(loaded.devices.size(), 1);
    QCOMPARE(loaded.devices.at(0).passcode, QStringLiteral("1234"));
    QCOMPARE(loaded.devices.at(0).port, devicePort);
}

// The second copy runs in the same folders as the first, so it has to be turned away by the guard,
// and that must not disturb the first one.
void tst_Headless::secondCopyRefused()
{
    const std::unique_ptr<QProcess> first = start(binary("doorlinx"), {"--headless"});
    QVERIFY(first->waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(runsHeadlessProgram(first->processId()), 10000);
    // Once it listens: its server is in the runtime folder.
#ifdef Q_OS_WIN
    QTRY_VERIFY_WITH_TIMEOUT(headlessListens(), 5000);
#else
    // A local socket is neither a plain file nor a folder to QDir: without the System filter it
    // would not be listed and the wait would run out. Starting the second copy before the socket
    // exists would make the outcome a matter of timing.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(runtime->path()).entryList(QDir::System | QDir::NoDotAndDotDot).isEmpty(), 5000);
#endif
    const std::unique_ptr<QProcess> second = start(binary("doorlinx"), {"--headless"});
    QVERIFY(second->waitForFinished(5000));
    QCOMPARE(second->exitCode(), 1);
    QVERIFY(second->readAllStandardError().contains("already runs"));
    QCOMPARE(first->state(), QProcess::Running);
    endRun(*first);
    QVERIFY(first->waitForFinished(2000));
    QCOMPARE(first->exitCode(), 0);
}

// Copies started at the same instant: exactly one runs, every other ends at once saying so, round
// after round.
void tst_Headless::simultaneousStarts()
{
    // Which copy wins depends on timing, so one round would prove little.
    constexpr int rounds = 8;
    constexpr int copies = 3;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<QProcess>> started;
        started.reserve(copies);
        // Starts the headless program directly, without the handover from the window's program,
        // which brings the starts closer together.
        for (int i = 0; i < copies; ++i)
            started.push_back(start(binary("doorlinx-headless"), {"--headless"}));
        int refused = 0;
        QProcess *running = nullptr;
        for (const auto &process : started) {
            // A copy still alive after its wait is taken for the winner. With that one known the
            // others get 5 s, and a second survivor fails the round.
            if (process->waitForFinished(running ? 5000 : 3000)) {
                const QByteArray error = process->readAllStandardError();
                QVERIFY2(process->exitCode() == 1 && error.contains("already runs"),
                         qPrintable(QStringLiteral("round %1, exit code %2: %3")
                                        .arg(round)
                                        .arg(process->exitCode())
                                        .arg(QString::fromLocal8Bit(error))));
                ++refused;
            } else {
                QVERIFY2(!running, qPrintable(QStringLiteral("two copies run in round %1").arg(round)));
                running = process.get();
            }
        }
        // With three copies, two must have been refused.
        QCOMPARE(refused, copies - 1);
        QVERIFY(running);
        endRun(*running);
        // The winner must be gone before the next round, or it would refuse all three new copies.
        QVERIFY(running->waitForFinished(10000));
        QCOMPARE(running->exitCode(), 0);
    }
}

// With no private folder for the guard anywhere (the cache folder cannot be made, the temporary
// folder's is another user's link), the run goes on but says that it is unguarded.
void tst_Headless::unguardedRunSaysSo()
{
#ifdef Q_OS_WIN
    QSKIP("the guard's private runtime folder is the Linux form: Windows names its servers per user");
#else
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    // An ordinary file where the cache folder's parent should be: no folder can be made below it,
    // whatever rights the test runs with.
    QFile blocker(runtime->filePath(QStringLiteral("cache")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Takes the name the program would use in the temporary folder, with the user's id in it, and
    // leads it to a foreign folder. It has to be in place before the start.
    QVERIFY(QFile::link(elsewhere.path(), runtime->filePath(QStringLiteral("doorlinx-%1").arg(::getuid()))));
    // XDG_RUNTIME_DIR open to others does not count either.
    QVERIFY(QFile::setPermissions(runtime->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner | QFileDevice::ExeOther));
    // Set up by hand instead of through start(), which has no way to pass the cache folder.
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("TMPDIR"), runtime->path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime->path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), blocker.fileName() + QStringLiteral("/below"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(dir->path());
    process->start(binary("doorlinx-headless"), {"--headless"});
    QVERIFY(process->waitForStarted(5000));
    QByteArray error;
    // Up to 50 waits of 100 ms, 5 s in all. The text is collected because it may arrive in pieces,
    // and the loop ends as soon as the later phrase is there.
    for (int i = 0; i < 50 && !error.contains("another copy may run"); ++i) {
        process->waitForReadyRead(100);
        error += process->readAllStandardError();
    }
    QVERIFY2(error.contains("No private folder for the single-instance guard"), error.constData());
    process->terminate();
    QVERIFY(process->waitForFinished(10000));
    // The link was not followed: nothing was created in the folder it leads to.
    QVERIFY(QDir(elsewhere.path()).isEmpty());
#endif
}

// A fifo would hold the start forever: the run ends at once and says why.
void tst_Headless::configThatIsNoFile()
{
#ifdef Q_OS_WIN
    QSKIP("no fifos on Windows");
#else
    // The file from init() has to go first, since mkfifo() fails on a name that exists.
    QVERIFY(QFile::remove(QStringLiteral("Doorlinx.ini")));
    QCOMPARE(::mkfifo("Doorlinx.ini", 0600), 0);
    const std::unique_ptr<QProcess> process = start(binary("doorlinx"), {"--headless"});
    // Opening a fifo for reading blocks until someone writes to it, and nobody does here, so a
    // start that opened it would run into this limit.
    QVERIFY(process->waitForFinished(10000));
    QCOMPARE(process->exitCode(), 1);
    const QByteArray error = process->readAllStandardError();
    QVERIFY2(error.contains("Doorlinx.ini is not a regular file"), error.constData());
    // The run stopped before it opened the history.
    QVERIFY(!QFile::exists(QStringLiteral("History.db")));
#endif
}

// A device reports new firmware, then Doorlinx.ini is swapped for a link and the run is ended: the
// file the link leads to stays as it was, and a dangling link makes no file.
void tst_Headless::configReplacedDuringRun_data()
{
    QTest::addColumn<bool>("dangling");
    QTest::addRow("link to another file") << false;
    QTest::addRow("dangling link") << true;
}

void tst_Headless::configReplacedDuringRun()
{
    QFETCH(bool, dangling);
#ifdef Q_OS_WIN
    QSKIP("QFile::link makes a shortcut on Windows, an ordinary file");
#else
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    // For the dangling case the name is never created, so the link leads nowhere.
    const QString target = elsewhere.filePath(QStringLiteral("victim"));
    if (!dangling) {
        QFile victim(target);
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.write("not yours\n");
    }
    // Plays the device itself, on the address and port the list names, so that the test decides
    // when the report is sent.
    Peer device(QHostAddress(deviceIp), devicePort);
    const std::unique_ptr<QProcess> process = start(binary("doorlinx"), {"--headless"});
    QVERIFY(process->waitForStarted(5000));
    // The firmware report, a change to store at exit, is taken once the client answers it.
    bool answered = false;
    // The client may not be listening at first, and a datagram sent too early is lost, so the
    // report is repeated, with sequence numbers from 1 up to 50.
    for (int i = 0; i < 50 && !answered; ++i) {
        device.send(statusFrame(quint8(i + 1), QStringLiteral("0A"), QStringLiteral("V2.05")).toLatin1(),
                    QHostAddress(QHostAddress::LocalHost), clientPort);
        // a0FFC is the command Command::identifyType() gives; its arrival shows that the client
        // has taken the report.
        answered = device.receive(200).contains("a0FFC");
    }
    QVERIFY(answered);
    QVERIFY(QFile::link(target, QStringLiteral("placed")));
    // rename() puts the link over the existing file in one step, so there is no moment without a
    // Doorlinx.ini. QFile::link() could not do it directly, as it does not overwrite.
    QCOMPARE(::rename("placed", "Doorlinx.ini"), 0);
    process->terminate();
    QVERIFY(process->waitForFinished(10000));
    // A list that could not be stored does not turn the end of the run into a failure.
    QCOMPARE(process->exitCode(), 0);
    // The link itself must survive too: saving may not replace it with a new file.
    QVERIFY(QFileInfo(QStringLiteral("Doorlinx.ini")).isSymLink());
    if (dangling) {
        // exists() follows links, so this asks about the target and not about the link.
        QVERIFY(!QFileInfo::exists(target));
        return;
    }
    QFile victim(target);
    QVERIFY(victim.open(QIODevice::ReadOnly));
    QCOMPARE(victim.readAll(), QByteArray("not yours\n"));
#endif
}

void tst_Headless::unusableAddressEndsTheRun_data()
{
    QTest::addColumn<bool>("portTaken");
    QTest::addRow("port taken") << true;
    // As at boot, before the network is up: the address is kept for the next start, not replaced.
    QTest::addRow("address not here") << false;
}

void tst_Headless::unusableAddressEndsTheRun()
{
    QFETCH(bool, portTaken);
#ifdef Q_OS_WIN
    if (!portTaken)
        QSKIP("under Wine a bind to an address this machine lacks is not refused: the run goes on");
#endif
    QUdpSocket holder;
    // Port 0 lets the system pick a free one. The socket must stay open until the client has
    // ended, or the port would be free again.
    QVERIFY(holder.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    // The second address is from a block reserved for documentation, so no machine should have it
    // as its own.
    const QString ip = portTaken ? QStringLiteral("127.0.0.1") : QStringLiteral("192.0.2.1");
    const quint16 port = portTaken ? holder.localPort() : freePort();
    // Replaces the file from init(), this time without any device.
    dir->writeIni("[Client]\nip=" + ip.toLatin1() + "\nport=" + QByteArray::number(port) + "\n");
    const std::unique_ptr<QProcess> client = start(binary("doorlinx"), {"--headless"});
    QVERIFY(client->waitForFinished(10000));
    QCOMPARE(client->exitStatus(), QProcess::NormalExit);
    // 3 sets this apart from 1, a bad option or a refused copy, and 2, the headless program
    // without its option.
    QCOMPARE(client->exitCode(), 3);
    const QString err = QString::fromUtf8(client->readAllStandardError());
    // The reason once, naming the address and port.
    QCOMPARE(err.count(QStringLiteral("%1 port %2").arg(ip).arg(port)), 1);
    QVERIFY2(err.contains(QLatin1String("not started")), qPrintable(err));
    QSettings ini(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
    // Read back from the file: the address that could not be used is still the configured one.
    QCOMPARE(ini.value(QStringLiteral("Client/ip")).toString(), ip);
}

void tst_Headless::windowWhileHeadlessRuns()
{
    const std::unique_ptr<QProcess> headless = start(binary("doorlinx"), {"--headless"});
    QVERIFY(headless->waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(runsHeadlessProgram(headless->processId()), 10000);
#ifdef Q_OS_WIN
    QTRY_VERIFY_WITH_TIMEOUT(headlessListens(), 5000);
#else
    // Waits for exactly two entries, where secondCopyRefused() is content with the first one.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(runtime->path()).entryList(QDir::System | QDir::NoDotAndDotDot).size() == 2, 5000);
#endif

    // The window, on the offscreen platform; Qt says when it shows a top-level window.
    const std::unique_ptr<QProcess> window = [this] {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), runtime->path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime->path());
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Turns on the debug messages of Qt's drawing surface, the sign the test waits for below.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.backingstore.debug=true"));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(dir->path());
        process->start(binary("doorlinx"), {});
        return process;
    }();
    QVERIFY(window->waitForStarted(5000));
    QByteArray err;
    // The expression is evaluated on every try, so each one appends what has arrived since; a read
    // that replaced the text would lose earlier parts needed by the checks that follow.
    QTRY_VERIFY_WITH_TIMEOUT((err += window->readAllStandardError()).contains("qt.qpa.backingstore"), 10000);
#ifdef Q_OS_WIN
    QVERIFY2(err.contains("already runs for this user without a window"), err.constData());
    QVERIFY2(err.contains("end doorlinx-headless.exe in the Task Manager"), err.constData());
    QVERIFY2(!err.contains("systemctl"), err.constData());
#else
    // The hint differs by system: here it names the service command that stops the other run, on
    // Windows the Task Manager.
    QVERIFY2(err.contains("runs as a service for this user"), err.constData());
    QVERIFY2(err.contains("systemctl --user stop doorlinx-headless"), err.constData());
#endif
    // The message box waits for the user; a shutdown signal closes it.
    QCOMPARE(window->state(), QProcess::Running);
#ifdef Q_OS_WIN
    // A window program has no console, so no console event reaches it: ended from outside.
    window->kill();
    QVERIFY(window->waitForFinished(5000));
#else
    window->terminate();
    QVERIFY(window->waitForFinished(5000));
    QCOMPARE(window->exitStatus(), QProcess::NormalExit);
    // Ended in an orderly way, but with 1, as the window never got to run.
    QCOMPARE(window->exitCode(), 1);
#endif

    // Neither the refused window nor its end may have touched the headless run, which still ends
    // normally.
    QCOMPARE(headless->state(), QProcess::Running);
    endRun(*headless);
    QVERIFY(headless->waitForFinished(2000));
    QCOMPARE(headless->exitCode(), 0);
}

// The test itself needs no GUI; windows belong to the processes it starts.
QTEST_GUILESS_MAIN(tst_Headless)
#include "tst_headless.moc"
