#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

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
    QString senderText(const QHostAddress &sender);

    std::unique_ptr<QUdpSocket> socket;
    QByteArray buffer;
    QHash<quint32, QString> senderTexts;
    QString m_ip;
    quint16 m_port = 0;
    QTimer *resumeTimer = nullptr;
    QAbstractSocket::SocketError sendError = QAbstractSocket::UnknownSocketError; // none reported
};
