#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Standard input as command lines, and the termination signals, delivered in the event loop.
// The platform-specific parts live in ConsoleIo.cpp alone.
class cShutdownSignals;

class ConsoleIo final : public QObject
{
    Q_OBJECT

public:
    explicit ConsoleIo(QObject *parent = nullptr);
    ~ConsoleIo() override;

    // Starts reading standard input; lines arrive as lineRead, the end as endOfInput.
    void readStandardInput();
    // Turns SIGTERM, SIGINT and SIGHUP into terminationRequested (Unix; elsewhere Qt's default).
    void watchTerminationSignals();

signals:
    void lineRead(const QString &line);
    void endOfInput();
    void terminationRequested();

private:
    void consume(const QByteArray &bytes, bool atEnd);

    struct Platform;
    std::unique_ptr<Platform> m_platform;
    std::unique_ptr<cShutdownSignals> m_shutdown;
    QByteArray m_pending;
};
