#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (on Windows the console's Ctrl+C, Ctrl+Break and close events)
// into a Qt signal on the GUI thread, so the program can close its main window the normal way and
// store its state.
class cShutdownSignals final : public QObject
{
    Q_OBJECT

public:
    explicit cShutdownSignals(QObject *parent = nullptr);
    ~cShutdownSignals() override;

signals:
    void shutdownRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *notifier = nullptr;
};
