#include "base/cSingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Everything the guard needs to know about users, in one place.
#ifdef Q_OS_UNIX
QString userTag()
{
    return QString::number(::getuid());
}

// The folder must be the user's own and closed to others, as XDG_RUNTIME_DIR promises.
bool isPrivateFolder(const QString &path)
{
    struct stat info = {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// A folder of the program's own for the name: made 0700, or an own folder (never a link) closed to
// others. Empty when that cannot be had; another user's folder is never used.
QString ownPrivateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return {};
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat info = {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return {};
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(name.constData(), 0700) != 0)
        return {};
    return path;
}

// Where the name goes when XDG_RUNTIME_DIR is no private folder: the user's cache, or else a folder
// of the user's own in the temporary folder. Never a name in a folder other users can write.
QString fallbackFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (QString folder = ownPrivateFolder(cache.isEmpty() ? QString() : cache + QStringLiteral("/doorlinx"));
        !folder.isEmpty())
        return folder;
    return ownPrivateFolder(QDir(QDir::tempPath()).filePath(QStringLiteral("doorlinx-") + userTag()));
}

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsSameUser(qintptr descriptor)
{
#ifdef Q_OS_LINUX
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(int(descriptor), &uid, &gid) == 0 && uid == ::getuid();
#endif
}

enum class LockResult { Taken, Held, Failed };

// An exclusive lock on a file of this user in the guard's folder, kept open (and so held) in `fd`
// until the copy ends; a crashed copy's lock goes with its process.
LockResult takeLock(const QString &path, int &fd)
{
    fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return LockResult::Failed;
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        ::close(fd);
        fd = -1;
        return LockResult::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return LockResult::Taken;
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    fd = -1;
    return held ? LockResult::Held : LockResult::Failed;
}

void releaseLock(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

// A name left behind is removed only when it is a socket of this user; anything else stays.
bool isOwnSocket(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
           info.st_uid == ::getuid();
}
#else
QString userTag()
{
    return qEnvironmentVariable("USERNAME");
}

bool isPrivateFolder(const QString &)
{
    return false;
}

bool peerIsSameUser(qintptr)
{
    // Named pipes made with UserAccessOption admit the user only.
    return true;
}

bool isOwnSocket(const QString &)
{
    return true;
}

enum class LockResult { Taken, Held, Failed };

// A named pipe takes more than one server under the same name, so a mutex of the user's session,
// named after the pipe, is the lock; Windows frees it with the copy that holds it. Its handle is
// kept in `fd` (handles have 32 significant bits).
LockResult takeLock(const QString &path, int &fd)
{
    QString name = path;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString mutexName = QStringLiteral("Local\\") + name;
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(mutexName.utf16()));
    if (!mutex)
        return LockResult::Failed;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return LockResult::Held;
    }
    fd = int(HandleToLong(mutex));
    return LockResult::Taken;
}

void releaseLock(int fd)
{
    if (fd != -1)
        CloseHandle(LongToHandle(fd));
}
#endif

} // namespace

cSingleInstance::cSingleInstance(const QString &key, QObject *parent) : QObject(parent), name(serverName(key))
{
    if (name.isEmpty())
        unguarded = tr("No private folder for the single-instance guard: another copy may run beside this one");
}

cSingleInstance::~cSingleInstance()
{
    // The server goes before the socket, and the lock last, as the copy ends.
    server.reset();
    socket.reset();
    releaseLock(lockFile);
}

bool cSingleInstance::lock()
{
    switch (takeLock(name + QStringLiteral(".lock"), lockFile)) {
    case LockResult::Taken:
        return true;
    case LockResult::Held:
        return false;
    case LockResult::Failed:
        break;
    }
    unguarded = tr("The single-instance guard cannot lock %1: another copy may run beside this one")
                    .arg(name + QStringLiteral(".lock"));
    return true;
}

QString cSingleInstance::serverName(const QString &key)
{
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtimeDir))
        return QDir(runtimeDir).filePath(key);
#ifdef Q_OS_UNIX
    const QString folder = fallbackFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(key);
#else
    return key + QLatin1Char('-') + userTag();
#endif
}

bool cSingleInstance::anotherCopyRuns()
{
    if (name.isEmpty())
        return false;
    const bool locked = lock();
    // The holder of the lock may still be starting: its server is given two seconds to answer, so
    // the start brings its window forward.
    const int attempts = locked ? 1 : 10;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(name, QIODevice::ReadWrite);
        const bool connected = socket->waitForConnected(locked ? 500 : 200);
        // Any listener can answer under a name it was able to create; only a copy of this user counts.
        if (connected && peerIsSameUser(socket->socketDescriptor()))
            return true;
        socket->abort();
        if (!connected && !locked)
            QThread::msleep(20);
    }
    return !locked;
}

bool cSingleInstance::listen()
{
    if (name.isEmpty())
        return false;
    server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server.get(), &QLocalServer::newConnection, this, &cSingleInstance::acceptStarts);
    // Only reached when no copy of this user answered, so a leftover socket of ours is stale.
    if (isOwnSocket(name))
        QLocalServer::removeServer(name);
    if (server->listen(name))
        return true;
    if (unguarded.isEmpty())
        unguarded = tr("The single-instance guard cannot listen at %1 (%2): another copy may run beside this one")
                        .arg(name, server->errorString());
    return false;
}

void cSingleInstance::acceptStarts()
{
    while (QLocalSocket *start = server->nextPendingConnection()) {
        // The connection is the whole message: nothing is read or written.
        const bool sameUser = peerIsSameUser(start->socketDescriptor());
        start->abort();
        start->deleteLater();
        if (sameUser)
            emit anotherStartSeen();
    }
}
