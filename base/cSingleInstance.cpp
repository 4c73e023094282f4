#include "base/cSingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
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
#endif

} // namespace

cSingleInstance::cSingleInstance(const QString &key, QObject *parent) : QObject(parent), name(serverName(key))
{}

cSingleInstance::~cSingleInstance()
{
    // The server goes before the socket, as the copy ends.
    server.reset();
    socket.reset();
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
    socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(name, QIODevice::ReadWrite);
    if (!socket->waitForConnected(500))
        return false;
    // Any listener can answer under a name it was able to create; only a copy of this user counts.
    if (peerIsSameUser(socket->socketDescriptor()))
        return true;
    socket->abort();
    return false;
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
    return server->listen(name);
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
