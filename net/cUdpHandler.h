#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

#ifdef Q_OS_LINUX
#include <array>
#include <sys/socket.h>
#endif

#include <QHostAddress>
#include <QList>

class QTimer;
class QUdpSocket;

// The local address to take when none is stored: the first that is not loopback, since Linux lists
// loopback first and no device can be reached from it; loopback only when there is nothing else.
QHostAddress preferredLocalAddress(const QList<QHostAddress> &addresses);

// The one UDP endpoint of the client: sends frames to devices and reports every datagram received.
class cUdpHandler : public QObject
{
    Q_OBJECT

public:
    cUdpHandler(const QString &ip, quint16 port, QObject *parent = nullptr);
    ~cUdpHandler() override;

    void rebind(const QString &ip, quint16 port);

    bool isBound() const;
    QString localIp() const { return m_ip; }
    quint16 localPort() const { return m_port; }

    // Names the senders of these IPv4 addresses with these very texts, so the texts statusUpdate
    // carries share their data with the caller's copies and compare equal without reading them.
    // Texts in another spelling than received datagrams get (decimal, no leading zeros) are passed over.
    void useSenderTexts(const QList<QString> &texts);

    // Datagrams handled per readyRead before the event loop gets a turn again.
    static constexpr int maxDatagramsPerBatch = 256;

signals:
    void statusUpdate(QString ip, quint16 port, QString datagram);
    // A frame could not be sent, for a reason other than the last one reported.
    void sendFailed(QString deviceIp, quint16 devicePort, QString reason);
    // A frame went out again after a failure.
    void sendResumed();

public slots:
    void sendDatagram(QString deviceIp, quint16 devicePort, QString datagram);

private slots:
    void getDatagram();

private:
    void bindSocket(const QString &ip, quint16 port);
    bool readOne();
    static QString textOf(const char *data, qint64 size);
    QString senderText(const QHostAddress &sender);
    QString senderText(quint32 v4);
#ifdef Q_OS_LINUX
    // Datagrams read per recvmmsg call, each into a buffer larger than any UDP payload. The buffers
    // are allocated once and untouched beyond what arrives, so they cost address space, not memory.
    static constexpr int queuedBatch = 32;
    struct QueuedBuffers
    {
        std::unique_ptr<char[]> data{new char[size_t(queuedBatch) * 65536]};
        std::array<iovec, queuedBatch> iov{};
        std::array<mmsghdr, queuedBatch> headers{};
        std::array<sockaddr_storage, queuedBatch> senders{};
    };
    int readQueued(int limit);
    QString senderText(const sockaddr *address, quint16 &port);
    std::unique_ptr<QueuedBuffers> queued;
#endif

    std::unique_ptr<QUdpSocket> socket;
    QByteArray buffer;
    QHash<quint32, QString> senderTexts;
    QHash<quint32, QString> knownSenders; // by useSenderTexts(), kept when a flood empties the cache
    QString m_ip;
    quint16 m_port = 0;
    QTimer *resumeTimer = nullptr;
    QAbstractSocket::SocketError sendError = QAbstractSocket::UnknownSocketError; // none reported
};
