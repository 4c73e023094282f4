// Start-up as a real process: the single-instance guard and the state stored on a normal exit.
#include "GuiTestSupport.h"

#include "base/cSingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The tests and the client binary have to use the same key. guardAnswers() works out the server
// name from this one and would otherwise poll a name the client never opens.
const QString key = QStringLiteral("Veltrona Doorlinx");

// Sets an environment variable for the lifetime of the object (unset when `value` is null).
class ScopedEnv
{
public:
    // The old value is read in the initializer list, before the body changes anything. qgetenv()
    // gives an empty array both for an unset variable and for one set to nothing, so `had` is kept
    // to tell the two apart on restore.
    ScopedEnv(const char *name, const QString &value)
        : name(name), old(qgetenv(name)), had(qEnvironmentVariableIsSet(name))
    {
        // The test is for null, not for empty: QString() removes the variable, while an empty but
        // non-null string would leave it set to nothing.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    ~ScopedEnv()
    {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }

private:
    // Only the pointer is kept, so the name has to outlive the object; the callers pass string
    // literals.
    const char *name;
    QByteArray old;
    bool had;
};

// A listener run by user `uid` on each of `paths`, in a process of its own; ended by the destructor.
class ForeignListener
{
public:
    // Two pipes tie the processes together. The child reports on `ready` once it listens on every
    // path, and stays alive until the parent closes its end of `hold`. The constructor blocks
    // until the report comes or the child ends, so `up` is final when it returns.
    ForeignListener(uid_t uid, const QStringList &paths)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0)
            return;
        // The names are encoded before the fork because encoding allocates memory, which the child
        // of a possibly multi-threaded program must not do.
        std::vector<QByteArray> names;
        for (const QString &path : paths)
            names.push_back(QFile::encodeName(path));
        pid = ::fork();
        if (pid == 0) {
            // Only system calls from here on: this is a forked copy of a Qt program.
            ::close(ready[0]);
            ::close(hold[1]);
            // The group goes first: once the user id is no longer root, the process may not change
            // its group. Both happen before bind(), so the socket files belong to `uid`.
            if (::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(1);
            for (const QByteArray &name : names) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address = {};
                address.sun_family = AF_UNIX;
                // The structure was zeroed and one byte is held back from the copy, so the path
                // always ends in a zero byte.
                std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
                // Nothing ever calls accept(). The backlog of 8 is enough for a connecting client
                // to succeed, which makes the name look taken.
                if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
                    ::listen(fd, 8) != 0)
                    ::_exit(2);
            }
            // The byte is sent only after the loop, so a parent that receives it knows that all
            // the names are bound and listening.
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &byte, 1);
            ::alarm(120);
            char ignored;
            // Blocks until the write end of `hold` is closed, when read() returns 0. The alarm set
            // above ends the child after 120 seconds if that never happens.
            [[maybe_unused]] const ssize_t got = ::read(hold[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        char byte = 0;
        // If the child exits early, its end of the pipe closes and read() returns 0 instead of 1,
        // so `up` stays false. A failed fork gives pid -1 and is not read from at all.
        up = pid > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~ForeignListener()
    {
        ::close(hold[1]);
        // Closing `hold` first is what lets the child end; waiting before that would last until
        // its alarm. The check on pid matters because waitpid(-1) would wait for any child,
        // including a client started by QProcess.
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }
    // False after a failed pipe or fork, and after a child that could not switch user, bind or
    // listen. Callers check it before relying on the listener.
    bool up = false;

private:
    pid_t pid = -1;
    // The -1 values keep the destructor's close() from hitting a real descriptor when the
    // constructor returned early.
    int hold[2] = {-1, -1};
};

} // namespace

// The tests share one runtime folder and so one server name. Each test therefore has to end its
// clients before it returns, or the next client started would count as a second copy. Clients are
// held in unique_ptr, and the QProcess destructor kills one still running after a failed check.
class tst_SingleInstance : public QObject
{
    Q_OBJECT

private:
    // Each test run gets its own private folder for the local server name, so it never meets a
    // client the developer is running.
    QTemporaryDir runtimeDir;

    // Copies started here share the runtime folder, so they find each other, but can have
    // different working folders, so a configuration file shows which copy wrote it.
    std::unique_ptr<QProcess> start(const QString &workDir)
    {
        return TestSupport::startClient(workDir, runtimeDir.path());
    }

    // The guard is up once the server name answers.
    bool guardAnswers()
    {
        // serverName() depends on the environment of the calling process, so this process needs
        // the same runtime folder as the client to arrive at the same name.
        ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDir.path());
        QLocalSocket socket;
        socket.connectToServer(cSingleInstance::serverName(key));
        // One short attempt; callers repeat it with QTRY_VERIFY_WITH_TIMEOUT until the client has
        // started listening.
        return socket.waitForConnected(200);
    }

    // A failed check returns from this helper only. The calling test runs on, already marked as
    // failed.
    void expectQuickQuietExit(const QString &workDir)
    {
        QElapsedTimer clock;
        clock.start();
        auto second = start(workDir);
        // This wait is longer than the 3000 ms allowed below, so a copy that ends in, say, 4
        // seconds is reported with its measured time instead of as a plain timeout.
        QVERIFY(second->waitForFinished(5000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // About half a second for the connection attempt, plus process start-up.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }

    // Sends SIGTERM and expects exit code 0, so the client has to turn the signal into a normal
    // quit. QProcess::kill() would give it no chance to store its state.
    static void stop(QProcess *client)
    {
        ::kill(pid_t(client->processId()), SIGTERM);
        QVERIFY(client->waitForFinished(10000));
        QCOMPARE(client->exitCode(), 0);
    }

    // A client without a private runtime folder, `temp` as its temporary folder.
    static std::unique_ptr<QProcess> startWithoutRuntimeDir(const QString &workDir, const QString &temp,
                                                            const QString &cacheHome)
    {
        // Two copies meet only if both get the same `cacheHome`, since the server name falls back
        // to a folder there when no runtime folder is set.
        auto client = std::make_unique<QProcess>();
        // This is a copy of the environment, so the changes reach the client and not the test
        // process.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), temp);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        client->setProcessEnvironment(env);
        client->setWorkingDirectory(workDir);
        client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client->start(TestSupport::clientBinary(), {});
        return client;
    }

    // A folder every user may write into, as /tmp is. The test's own temporary folder may be private
    // (a TMPDIR of mode 0700), which another user's process could not reach.
    static std::unique_ptr<QTemporaryDir> sharedFolder()
    {
        // Walks from the folder up to the root and asks for search permission for others at each
        // level. With /home/x at mode 0700, /home/x/tmp fails on the second step even if tmp
        // itself is open.
        const auto reachable = [](QString path) {
            for (; !path.isEmpty() && path != QLatin1String("/"); path = QFileInfo(path).absolutePath()) {
                struct stat info = {};
                if (::stat(QFile::encodeName(path).constData(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
                    return false;
            }
            return true;
        };
        const QString base = reachable(QDir::tempPath()) ? QDir::tempPath() : QStringLiteral("/tmp");
        auto folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/doorlinx-shared-XXXXXX"));
        // QTemporaryDir creates its folder with mode 0700. The leading 1 in 01777 is the sticky
        // bit, which stops users from removing each other's entries.
        if (folder->isValid())
            ::chmod(QFile::encodeName(folder->path()).constData(), 01777);
        return folder;
    }

private slots:
    // When initTestCase() fails, Qt Test runs none of the tests, so a missing binary is reported
    // once.
    void initTestCase() { QVERIFY(QFile::exists(TestSupport::clientBinary())); }

    // The rows walk down the order of preference: a private runtime folder, then the cache folder,
    // then a per-user folder in the temporary one, then no name. Each row spoils the earlier
    // choices to reach the one it expects.
    void serverName_data()
    {
        QTest::addColumn<QString>("runtime"); // "private", "open", "missing" or "unset"
        QTest::addColumn<QString>("cache");   // the cache's "doorlinx": "none", "open", "link" or "foreign"
        QTest::addColumn<QString>("where");   // "runtime", "cache", "temp" or "" (no name at all)
        QTest::addRow("private runtime folder") << "private"
                                                << "none"
                                                << "runtime";
        QTest::addRow("no runtime folder") << "unset"
                                           << "none"
                                           << "cache";
        QTest::addRow("runtime folder open to others") << "open"
                                                       << "none"
                                                       << "cache";
        QTest::addRow("runtime folder missing") << "missing"
                                                << "none"
                                                << "cache";
        QTest::addRow("own cache folder open to others is closed") << "unset"
                                                                   << "open"
                                                                   << "cache";
        // The link leads to a folder that is private and belongs to this user, so it is turned
        // down for being a link and nothing else.
        QTest::addRow("cache folder is a link") << "unset"
                                                << "link"
                                                << "temp";
        QTest::addRow("cache folder of another user") << "unset"
                                                      << "foreign"
                                                      << "temp";
        // The cache is ruled out by the link, and the empty `where` makes serverName() plant a
        // second link at the place in the temporary folder.
        QTest::addRow("no private folder anywhere") << "unset"
                                                    << "link"
                                                    << "";
    }

    void serverName()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, cache);
        QFETCH(QString, where);
        if (cache == QLatin1String("foreign") && ::getuid() != 0)
            QSKIP("a folder of another user needs root");
        // QTemporaryDir makes folders of mode 0700, so `folder` already counts as private. All
        // four are created before TMPDIR is changed below, which would otherwise decide where they
        // go.
        QTemporaryDir folder;
        QTemporaryDir temp;
        QTemporaryDir cacheHome;
        QTemporaryDir elsewhere;
        // Others get no write permission here; being able to read and enter the folder is enough
        // for it to be passed over.
        if (runtime == QLatin1String("open"))
            QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0755) == 0);
        const QString own = cacheHome.filePath(QStringLiteral("doorlinx"));
        const QString inTemp = temp.filePath(QStringLiteral("doorlinx-") + QString::number(::getuid()));
        if (cache == QLatin1String("open")) {
            QVERIFY(QDir().mkdir(own));
            // The mode given by mkdir() is cut down by the umask, so the open mode is set
            // explicitly.
            QVERIFY(::chmod(QFile::encodeName(own).constData(), 0777) == 0);
        } else if (cache == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere.path(), own));
        } else if (cache == QLatin1String("foreign")) {
            QVERIFY(QDir().mkdir(own));
            // With mode 0700 the owner is the only thing wrong with this folder, so the row tests
            // the owner check alone.
            QVERIFY(::chmod(QFile::encodeName(own).constData(), 0700) == 0);
            QVERIFY(::chown(QFile::encodeName(own).constData(), 65534, 65534) == 0);
        }
        if (where.isEmpty())
            QVERIFY(QFile::link(elsewhere.path(), inTemp));
        // A null string makes ScopedEnv unset the variable. "gone" is never created, so "missing"
        // is a path that leads nowhere.
        const QString value = runtime == QLatin1String("unset")     ? QString()
                              : runtime == QLatin1String("missing") ? folder.filePath(QStringLiteral("gone"))
                                                                    : folder.path();
        ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", value);
        ScopedEnv tempEnv("TMPDIR", temp.path());
        ScopedEnv cacheEnv("XDG_CACHE_HOME", cacheHome.path());
        const QString expected = where == QLatin1String("runtime") ? folder.filePath(key)
                                 : where == QLatin1String("cache") ? QDir(own).filePath(key)
                                 : where == QLatin1String("temp")  ? QDir(inTemp).filePath(key)
                                                                   : QString();
        // The call also has side effects: it creates the chosen folder if needed and narrows its
        // mode, which the checks below look at.
        QCOMPARE(cSingleInstance::serverName(key), expected);
        if (where == QLatin1String("cache") || where == QLatin1String("temp")) {
            const QString made = QFileInfo(expected).absolutePath();
            struct stat info = {};
            // lstat() describes the entry itself, so a link to a directory would fail the S_ISDIR
            // check instead of passing as its target.
            QVERIFY(::lstat(QFile::encodeName(made).constData(), &info) == 0);
            QVERIFY(S_ISDIR(info.st_mode));
            QCOMPARE(info.st_uid, ::getuid());
            QCOMPARE(info.st_mode & 0777, mode_t(0700));
        }
        // A link is never followed into the folder it names, nor another user's folder changed.
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        if (cache == QLatin1String("foreign")) {
            struct stat info = {};
            QVERIFY(::lstat(QFile::encodeName(own).constData(), &info) == 0);
            QCOMPARE(info.st_uid, uid_t(65534));
        }
    }

    void secondCopyEndsAndFirstRunsOn()
    {
        QTemporaryDir work;
        auto first = start(work.path());
        QVERIFY(first->waitForStarted());
        // Without this wait the second copy might start before the first one listens, and would
        // then become the first itself.
        QTRY_VERIFY_WITH_TIMEOUT(guardAnswers(), 10000);

        QTemporaryDir otherWork;
        expectQuickQuietExit(otherWork.path());
        // The second copy created nothing: it never got as far as the main window.
        QVERIFY(!QFile::exists(otherWork.filePath(QStringLiteral("Doorlinx.ini"))));
        QCOMPARE(first->state(), QProcess::Running);
        stop(first.get());
    }

    // The first copy in this process, wired as the program wires it; the second is the real binary.
    void secondStartRaisesFirstWindow()
    {
        // Has to be set before the guard is created, so that the guard and the client started
        // below use the same name.
        ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDir.path());
        cSingleInstance guard(key);
        // Also shows that no client from an earlier test is still listening on the shared name.
        QVERIFY(!guard.anotherCopyRuns());
        QVERIFY(guard.listen());
        QWidget window;
        window.setWindowTitle(QStringLiteral("first copy"));
        guard.bringForwardOnNextStart(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Another window takes the focus and the first is minimized, so the checks at the end can
        // pass only if something brought `window` back.
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        window.showMinimized();
        QVERIFY(window.isMinimized());
        QVERIFY(!window.isActiveWindow());

        // The spy is connected before the second copy starts, so the signal cannot slip by unseen.
        QSignalSpy seen(&guard, &cSingleInstance::anotherStartSeen);
        QTemporaryDir otherWork;
        // waitForFinished() would block the event loop this process needs to answer the
        // connection, so the state is polled below while events are handled.
        auto second = start(otherWork.path());
        // The first copy is serviced while the second one runs.
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 5000);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QTRY_COMPARE(seen.size(), 1);
        QTRY_VERIFY(window.isVisible() && !window.isMinimized());
        QTRY_VERIFY(window.isActiveWindow());
    }

    // Another user's listener cannot keep this user from starting: neither on a name shared by all
    // users, nor on this user's own name, planted in a shared temporary folder. And the
    // guard still works there: a second copy ends.
    void foreignListenerDoesNotCount_data()
    {
        QTest::addColumn<bool>("otherUser");
        QTest::addColumn<bool>("folder"); // a folder planted under this user's name, not a listener
        // Needs no root: the listener is a QLocalServer in the test process itself.
        QTest::addRow("old shared name, same user") << false << false;
        QTest::addRow("this user's name, other user") << true << false;
        QTest::addRow("this user's name, other user's folder") << true << true;
    }

    void foreignListenerDoesNotCount()
    {
        QFETCH(bool, otherUser);
        QFETCH(bool, folder);
        if (otherUser && ::getuid() != 0)
            QSKIP("playing another user needs root");
        const auto shared = sharedFolder();
        QVERIFY(shared->isValid());
        const QString oldName = shared->filePath(key);
        // The user id is appended to the key, so for user 1000 the name ends in "-1000".
        const QString ownName = shared->filePath(key + QLatin1Char('-') + QString::number(::getuid()));

        // Declared outside the branches and ahead of the clients, so the listener stays up for the
        // whole test and goes only after the clients are destroyed.
        std::unique_ptr<QLocalServer> sameUser;
        std::unique_ptr<ForeignListener> foreign;
        if (folder) {
            QVERIFY(QDir().mkdir(ownName));
            QVERIFY(::chown(QFile::encodeName(ownName).constData(), 65534, 65534) == 0);
        } else if (otherUser) {
            foreign = std::make_unique<ForeignListener>(65534, QStringList{oldName, ownName});
            QVERIFY(foreign->up);
        } else {
            sameUser = std::make_unique<QLocalServer>();
            QVERIFY(sameUser->listen(oldName));
        }

        // Both copies get this same folder, in which they can agree on a name away from the shared
        // one. Their working folders differ, so a missing configuration file shows that the second
        // copy stopped early.
        QTemporaryDir cacheHome;
        QTemporaryDir work;
        auto client = startWithoutRuntimeDir(work.path(), shared->path(), cacheHome.path());
        QVERIFY(client->waitForStarted());
        // It gets as far as its main window, which writes the configuration file.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(work.filePath(QStringLiteral("Doorlinx.ini"))), 10000);
        QCOMPARE(client->state(), QProcess::Running);

        QTemporaryDir otherWork;
        auto second = startWithoutRuntimeDir(otherWork.path(), shared->path(), cacheHome.path());
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(!QFile::exists(otherWork.filePath(QStringLiteral("Doorlinx.ini"))));
        QCOMPARE(client->state(), QProcess::Running);
        stop(client.get());
    }

    void normalExitStoresStateAndNextStartRuns()
    {
        QTemporaryDir work;
        {
            // The block ends the QSettings object, whose destructor writes the file, before the
            // client is started on it.
            QSettings ini(work.filePath(QStringLiteral("Doorlinx.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("MainWindow/xpos"), 123);
            ini.setValue(QStringLiteral("MainWindow/ypos"), 45);
        }
        // The second round starts from the file the first client wrote on exit, and needs the
        // server name to be free again.
        for (int round = 0; round < 2; ++round) {
            auto copy = start(work.path());
            QVERIFY(copy->waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(guardAnswers(), 10000);
            stop(copy.get());

            QSettings ini(work.filePath(QStringLiteral("Doorlinx.ini")), QSettings::IniFormat);
            QCOMPARE(ini.value(QStringLiteral("MainWindow/xpos")).toInt(), 123);
            QCOMPARE(ini.value(QStringLiteral("MainWindow/ypos")).toInt(), 45);
            QCOMPARE(ini.value(QStringLiteral("DeviceList/device/size")).toInt(), 0);
        }
    }

    void staleNameOfKilledCopyIsCleared()
    {
        QTemporaryDir work;
        auto crashed = start(work.path());
        QVERIFY(crashed->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(guardAnswers(), 10000);
        // kill() sends SIGKILL, which cannot be handled, so the client gets no chance to remove
        // its socket file.
        crashed->kill();
        QVERIFY(crashed->waitForFinished(5000));
        // A socket file left behind has no listener, so connecting to it is refused.
        QVERIFY(!guardAnswers());

        auto next = start(work.path());
        QVERIFY(next->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(guardAnswers(), 10000);
        QCOMPARE(next->state(), QProcess::Running);
        QTemporaryDir otherWork;
        // Shows that the new client really took over the name and is not merely running without a
        // guard.
        expectQuickQuietExit(otherWork.path());
        stop(next.get());
    }
};

QTEST_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
