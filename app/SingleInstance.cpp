#include "app/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>

SingleInstance::SingleInstance(const QString &key) : key(key)
{}

SingleInstance::~SingleInstance()
{
    // The server goes before the socket, as the copy ends.
    server.reset();
    socket.reset();
}

bool SingleInstance::anotherCopyRuns()
{
    socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(key, QIODevice::ReadWrite);
    return socket->waitForConnected(500);
}

bool SingleInstance::listen()
{
    server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Only reached when no copy answered, so a leftover name is stale.
    QLocalServer::removeServer(key);
    return server->listen(key);
}
