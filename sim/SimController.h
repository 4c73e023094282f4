#pragma once

#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>

class QTimer;
class SimDevice;

// The operator's side of the simulator: runs command lines against the simulated devices, in
// order, one at a time, so that "wait" in a script paces what follows it.
class SimController final : public QObject
{
    Q_OBJECT

public:
    explicit SimController(QObject *parent = nullptr);

    // Takes the device as a child and passes its trace lines on, time-stamped.
    void addDevice(SimDevice *device);
    // Drops and deletes a device that could not start.
    void removeDevice(SimDevice *device);
    QList<SimDevice *> devices() const { return m_devices; }

    // Queues a command line; it runs once the commands before it (and their waits) are done.
    void enqueue(const QString &line);
    // No more lines will come: quit once the queue has run.
    void endOfInput();
    bool isWaiting() const;

    static QString helpText();

signals:
    // One line for the operator.
    void output(const QString &line);
    // After "quit", or at the end of the input.
    void quitRequested();

private:
    void runQueue();
    // Runs one line; returns the milliseconds to wait before the next one, or -1 after "quit".
    int execute(const QString &line);
    void stamped(const QString &line);
    QList<SimDevice *> resolve(const QString &which);

    QList<SimDevice *> m_devices;
    QQueue<QString> m_queue;
    QTimer *m_waitTimer;
    bool m_inputEnded = false;
    bool m_quitting = false;
};
