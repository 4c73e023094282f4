#include "net/cUdpHandler.h"

#include "protocol/FrameCodec.h"

#include <QHostAddress>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>

#include <cstring>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace {
// Large enough for a burst of ten thousand status frames while the GUI thread is busy.
constexpr int receiveBufferBytes = 4 * 1024 * 1024;
// Above the largest UDP payload over IPv4 (65507) and IPv6 without jumbograms (65527).
constexpr qsizetype maxDatagramBytes = 65536;
constexpr qsizetype maxCachedSenders = 4096;
// Device addresses are typed by operators, who mean "192.168.1.010" as .10; Qt would read a part
// with a leading zero as octal and send the frame, passcode included, to .8.
QHostAddress deviceAddress(const QString &text)
{
    return QHostAddress(replyAddress(text));
}

} // namespace

QHostAddress preferredLocalAddress(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &address : addresses) {
        if (!address.isLoopback())
            return address;
    }
    return addresses.isEmpty() ? QHostAddress(QHostAddress::LocalHost) : addresses.first();
}

cUdpHandler::cUdpHandler(const QString &ip, quint16 port, QObject * /*parent*/) : socket(std::make_unique<QUdpSocket>())
{
    bindSocket(ip, port);
    connect(socket.get(), &QUdpSocket::readyRead, this, &cUdpHandler::getDatagram);
    // A timer, not a posted call: timers that are due (the display tick) fire with it, while a
    // chain of posted calls would keep the event loop busy and hold them back for a whole burst.
    // A posted call also runs before a readyRead already due; it drained the socket, the readyRead
    // found nothing, and Qt's UDP socket then kept its read notifier off: the client went deaf.
    resumeTimer = new QTimer(this);
    resumeTimer->setSingleShot(true);
    resumeTimer->setInterval(0);
    connect(resumeTimer, &QTimer::timeout, this, &cUdpHandler::getDatagram);
}

cUdpHandler::~cUdpHandler()
{
    socket->close();
}

bool cUdpHandler::isBound() const
{
    // Bound, and on the configured port: a socket Qt bound by itself to an ephemeral one does not count.
    return socket->state() == QAbstractSocket::BoundState && (m_port == 0 || socket->localPort() == m_port);
}

void cUdpHandler::bindSocket(const QString &ip, quint16 port)
{
    m_ip = ip;
    m_port = port;
    if (socket->bind(QHostAddress(ip), port))
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(receiveBufferBytes));
}

void cUdpHandler::rebind(const QString &ip, quint16 port)
{
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::BoundState)
        socket->waitForDisconnected(2000);
    bindSocket(ip, port);
}

void cUdpHandler::sendDatagram(QString deviceIp, quint16 devicePort, QString datagram)
{
    const QHostAddress address = deviceAddress(deviceIp);
    // Unbound, Qt would bind the socket to any address and an ephemeral port for the send: replies
    // would go where the client does not listen, and the bind failure would look mended.
    if (address.isNull() || !isBound())
        return;
    if (socket->writeDatagram(datagram.toLatin1(), address, devicePort) >= 0) {
        if (sendError != QAbstractSocket::UnknownSocketError) {
            sendError = QAbstractSocket::UnknownSocketError;
            emit sendResumed();
        }
        return;
    }
    // Once per cause: a device repeating its frames does not repeat the report.
    if (socket->error() != sendError) {
        sendError = socket->error();
        emit sendFailed(deviceIp, devicePort, socket->errorString());
    }
}

void cUdpHandler::getDatagram()
{
    // Paused: the rest of a burst waits for resume(), so the event loop runs dry in between.
    if (resumeTimer->isActive())
        return;
    for (int handled = 0; socket->hasPendingDatagrams(); ++handled) {
        if (handled == maxDatagramsPerBatch) {
            resumeTimer->start();
            return;
        }
        if (!readOne())
            continue;
#ifdef Q_OS_LINUX
        // The rest of what is queued in a few calls, without asking for each datagram whether
        // there is another (Qt peeks at the queue for that). Qt's read above re-armed its notifier.
        // One datagram per wake-up is what a quiet site sends: asked once, the queue is found empty
        // without a batch call set up for nothing.
        if (!socket->hasPendingDatagrams())
            return;
        const int room = maxDatagramsPerBatch - handled - 1;
        const int more = readQueued(room);
        if (more < 0)
            return; // this handler went away while its signal was being handled
        if (more < room)
            return; // the queue ran dry
        resumeTimer->start();
        return;
#endif
    }
}

// One datagram through Qt, which also tells Qt's socket that the queue was read.
bool cUdpHandler::readOne()
{
    // A buffer larger than any UDP payload, so no call is spent asking each datagram's size.
    if (buffer.size() < maxDatagramBytes)
        buffer.resize(maxDatagramBytes);
    QHostAddress sender(QHostAddress::AnyIPv4);
    quint16 senderPort = 0;
    const qint64 read = socket->readDatagram(buffer.data(), buffer.size(), &sender, &senderPort);
    if (read < 0)
        return false;
    emit statusUpdate(senderText(sender), senderPort, textOf(buffer.constData(), read));
    return true;
}

// The bytes before the first zero byte, as Latin-1 text.
QString cUdpHandler::textOf(const char *data, qint64 size)
{
    const auto *zero = static_cast<const char *>(std::memchr(data, '\0', size_t(size)));
    return QString::fromLatin1(data, zero ? zero - data : size);
}

#ifdef Q_OS_LINUX
// Reads up to `limit` datagrams that are already queued, `queuedBatch` per system call, and reports
// each. Returns how many, or -1 when the handler was deleted by a receiver of statusUpdate.
int cUdpHandler::readQueued(int limit)
{
    if (!queued)
        queued = std::make_unique<QueuedBuffers>();
    QueuedBuffers &q = *queued;
    const QPointer<cUdpHandler> alive(this);
    int total = 0;
    while (total < limit) {
        const int fd = int(socket->socketDescriptor());
        if (fd < 0)
            break;
        const int want = qMin(queuedBatch, limit - total);
        for (int i = 0; i < want; ++i) {
            q.iov[i] = {q.data.get() + qsizetype(i) * maxDatagramBytes, size_t(maxDatagramBytes)};
            q.headers[i] = {};
            q.headers[i].msg_hdr.msg_iov = &q.iov[i];
            q.headers[i].msg_hdr.msg_iovlen = 1;
            q.headers[i].msg_hdr.msg_name = &q.senders[i];
            q.headers[i].msg_hdr.msg_namelen = sizeof q.senders[i];
        }
        const int got = recvmmsg(fd, q.headers.data(), uint(want), MSG_DONTWAIT, nullptr);
        if (got <= 0)
            break;
        for (int i = 0; i < got; ++i) {
            const msghdr &header = q.headers[i].msg_hdr;
            quint16 senderPort = 0;
            const QString from = senderText(reinterpret_cast<const sockaddr *>(header.msg_name), senderPort);
            emit statusUpdate(
                from, senderPort,
                textOf(static_cast<const char *>(header.msg_iov->iov_base), qint64(q.headers[i].msg_len)));
            if (!alive)
                return -1;
        }
        total += got;
        if (got < want)
            break;
    }
    return total;
}

QString cUdpHandler::senderText(const sockaddr *address, quint16 &port)
{
    if (address->sa_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(address);
        port = ntohs(v4->sin_port);
        return senderText(ntohl(v4->sin_addr.s_addr));
    }
    if (address->sa_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(address);
        port = ntohs(v6->sin6_port);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
            quint32 v4 = 0;
            std::memcpy(&v4, v6->sin6_addr.s6_addr + 12, sizeof v4);
            return senderText(ntohl(v4));
        }
    }
    return senderText(QHostAddress(address));
}
#endif

void cUdpHandler::useSenderTexts(const QList<QString> &texts)
{
    knownSenders.clear();
    for (const QString &text : texts) {
        bool isV4 = false;
        const quint32 v4 = QHostAddress(text).toIPv4Address(&isV4);
        if (isV4 && QHostAddress(v4).toString() == text)
            knownSenders.insert(v4, text);
    }
    senderTexts = knownSenders;
}

QString cUdpHandler::senderText(const QHostAddress &sender)
{
    // A dual-stack socket (bound to no address) reports IPv4 peers in mapped form.
    bool isV4 = false;
    const quint32 v4 = sender.toIPv4Address(&isV4);
    if (!isV4)
        return sender.toString();
    return senderText(v4);
}

QString cUdpHandler::senderText(quint32 v4)
{
    // The same few devices send again and again; their address texts are made once. A flood of
    // spoofed senders only empties the cache now and then.
    auto known = senderTexts.constFind(v4);
    if (known != senderTexts.cend())
        return *known;
    if (senderTexts.size() >= knownSenders.size() + maxCachedSenders)
        senderTexts = knownSenders;
    return *senderTexts.insert(v4, QHostAddress(v4).toString());
}
