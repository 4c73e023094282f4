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

    // Whether another copy of the same user runs or is starting: it holds the lock beside the name
    // (an exclusive flock, taken here and kept while this copy runs, so of two copies started at the
    // same instant only one gets past), or an older copy's server answers within 500 ms. A copy that
    // holds the lock is told of this start once its server answers.
    bool anotherCopyRuns();
    // Claims the name; a name left behind by a crashed copy of this user is cleared first. On
    // failure the copy runs without the guard, and unguardedReason() says so.
    bool listen();
    // Empty while the guard holds; otherwise why another copy of this user could run beside this one,
    // for the caller to tell the operator.
    QString unguardedReason() const { return unguarded; }
    // From now on a later start of the same user shows `window` and brings it to the front (in
    // doorlinx_gui: app/cSingleInstanceWindow.cpp).
    void bringForwardOnNextStart(QWidget *window);

signals:
    void anotherStartSeen();

private:
    void acceptStarts();

    // Locks `name` + ".lock"; false when another copy holds it.
    bool lock();

    QString name;
    QString unguarded;
    int lockFile = -1;
    std::unique_ptr<QLocalServer> server;
    std::unique_ptr<QLocalSocket> socket;
};
