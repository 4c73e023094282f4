#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <array>

class QTimer;
class QUdpSocket;

// What one simulated intercom is and how it introduces itself.
struct SimDeviceConfig
{
    QString name;
    QHostAddress address;
    quint16 port = 0;
    QString passcode = QStringLiteral("0000"); // one the client's Add Device dialog takes as typed
    QString id;
    QString firmware = QStringLiteral("V2.10");
    QString hardwareCode = QStringLiteral("A1");
    QChar pcbMajor = QLatin1Char('1');
    QChar pcbMinor = QLatin1Char('3');
};

// How fast a simulated intercom reacts; tests shorten these.
struct SimTiming
{
    int keepAliveMs = 10000;  // well inside the client's 30 s watchdog; 0 sends none
    int answerAfterMs = 3000; // an outgoing call is picked up after this long; 0 waits for answer()
    int stepMs = 300;         // between the frames of a call being set up
    int restartMs = 1000;     // from "Reset" to the start-up sequence
};

// One door intercom, played from the device side: it answers the client's command and remote
// frames and reports its state in status frames from its own socket.
class SimDevice final : public QObject
{
    Q_OBJECT

public:
    enum class Call { Idle, Dialing, Calling, RingingOut, RingingIn, Connected };

    SimDevice(const SimDeviceConfig &config, const QHostAddress &client, quint16 clientPort,
              const SimTiming &timing = {}, QObject *parent = nullptr);
    ~SimDevice() override;

    // Binds the socket and sends the start-up sequence; false (see errorString) when the address
    // or port cannot be used.
    bool start();
    QString errorString() const { return m_error; }
    // The bound port (the configured one, or the one chosen for port 0).
    quint16 localPort() const;

    const SimDeviceConfig &config() const { return m_config; }
    Call call() const { return m_call; }
    bool output(int number) const; // 1, 2 relays; 3, 4 I/O
    QString describe() const;
    QString lastSent() const { return m_lastSent; }

    // Operator actions at the door.
    void ring(const QString &caller);
    void answer();
    void hangUp();
    void ioEvent(int output, int value, int trigger, int index);
    void reset();
    void fallSilent(int ms);
    bool isSilent() const;
    void setDropPercent(int percent);
    int dropPercent() const { return m_dropPercent; }
    void sendDuplicate();
    void sendCorrupted();
    void sendStatus(const QString &code, const QString &param);

    // The device side of the I/O status shift: each character at i < 23 moves k = (seq + i) mod 94
    // places forward within the 94 characters from space to "}".
    static QString shiftIoParameter(const QString &text, quint8 seq);
    // "<seq>#<code>@<param padded to 24><checksum>", or the parameter cut at 24 characters.
    static QString statusFrame(quint8 seq, const QString &code, const QString &param);

signals:
    // One line for the operator: a frame received or sent, or what became of it.
    void trace(const QString &line);

private:
    enum class Step { None, Calling, RingingOut, Connect };

    void readPending();
    void handleFrame(const QString &frame);
    void handleCommand(const QString &address, const QString &command);
    void handleRemote(const QString &frame, const QString &payload);
    void executeCommand(const QString &command);
    void executeRemote(const QString &payload);
    void callOut(int index);
    void advanceCall();
    void endCall(const QString &code);
    void setOutput(int output, int value, int trigger, int index);
    void sendIoStatus(int output, int value, int trigger, int index);
    void sendStartup();
    void keepAlive();
    void transmit(const QString &frame, const QString &remark = {});
    quint8 nextSeq();
    bool dropThis();
    QString prefix() const;

    SimDeviceConfig m_config;
    QHostAddress m_client;
    quint16 m_clientPort;
    SimTiming m_timing;
    QUdpSocket *m_socket;
    QTimer *m_keepAliveTimer;
    QTimer *m_callTimer;
    QTimer *m_restartTimer;
    QTimer *m_silenceTimer;
    std::array<QTimer *, 4> m_outputTimers{};
    std::array<bool, 4> m_outputs{};
    std::array<int, 4> m_outputTrigger{};
    std::array<int, 4> m_outputIndex{};
    QString m_error;
    QString m_lastSent;
    QString m_callInfo;
    int m_callIndex = 0;
    Call m_call = Call::Idle;
    Step m_nextStep = Step::None;
    quint8 m_seq;
    int m_dropPercent = 0;
    int m_dropCredit = 0;
    int m_keepAliveTurn = 0;
};
