#pragma once

#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

// Lets one copy of the program run per user: a later copy finds the first one's local server.
class SingleInstance
{
public:
    explicit SingleInstance(const QString &key);
    ~SingleInstance();

    // Tries to reach a running copy for at most 500 ms.
    bool anotherCopyRuns();
    // Claims the key; a name left behind by a crashed copy is cleared first. Failure is ignored.
    bool listen();

private:
    QString key;
    std::unique_ptr<QLocalServer> server;
    std::unique_ptr<QLocalSocket> socket;
};
