#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QWidget;

// Lets one copy of the program run per user: a later copy finds the first one's local server, and
// its connection alone (no data) asks the first copy to bring its window forward.
class cSingleInstance final : public QObject
{
    Q_OBJECT

public:
    explicit cSingleInstance(const QString &key, QObject *parent = nullptr);
    ~cSingleInstance() override;

    // The server's full name: in XDG_RUNTIME_DIR when that is the user's own folder, otherwise in a
    // folder the program keeps for the user alone (~/.cache/doorlinx, or else doorlinx-<uid> in the
    // temporary folder), so no other user can take it. Empty when there is no such folder.
    static QString serverName(const QString &key);

    // Tries to reach a running copy of the same user for at most 500 ms.
    bool anotherCopyRuns();
    // Claims the name; a name left behind by a crashed copy of this user is cleared first. Failure
    // is ignored: the copy runs without the guard.
    bool listen();
    // From now on a later start of the same user shows `window` and brings it to the front (in
    // doorlinx_gui: app/cSingleInstanceWindow.cpp).
    void bringForwardOnNextStart(QWidget *window);

signals:
    void anotherStartSeen();

private:
    void acceptStarts();

    QString name;
    std::unique_ptr<QLocalServer> server;
    std::unique_ptr<QLocalSocket> socket;
};
