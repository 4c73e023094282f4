// The UDP handler's receive path with arbitrary datagrams: a real cUdpHandler on 127.0.0.1 and
// sender sockets on 127.0.0.2 to 127.0.0.5. Every datagram must come out once, in order, as the
// text of its bytes before the first zero byte, with its sender's address and port.
//
// Input: chunks of [header][length high][length low][bytes]; header bits 0-1 pick the sender.
#include "FuzzSupport.h"

#include "net/cUdpHandler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QUdpSocket>

#include <memory>

namespace {

struct Received
{
    QString ip;
    quint16 port;
    QString text;
};

struct Rig
{
    std::unique_ptr<cUdpHandler> handler;
    quint16 port = 0;
    std::unique_ptr<QUdpSocket> senders[4];
    QList<Received> received;
};

Rig *rig = nullptr;

// More than one batch of the handler, so the deferred rest of a burst is exercised too.
constexpr int maxDatagrams = cUdpHandler::maxDatagramsPerBatch * 2 + 8;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Never deleted: Qt's own statics would outlive them at exit.
    new QCoreApplication(*argc, *argv);
    rig = new Rig;
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    rig->port = probe.localPort();
    probe.close();
    rig->handler = std::make_unique<cUdpHandler>(QStringLiteral("127.0.0.1"), rig->port);
    Fuzz::check(rig->handler->isBound(), "handler bound on loopback");
    QObject::connect(rig->handler.get(), &cUdpHandler::statusUpdate, rig->handler.get(),
                     [](QString ip, quint16 port, QString text) {
                         rig->received.append(Received{ip, port, text});
                     });
    for (int i = 0; i < 4; ++i) {
        rig->senders[i] = std::make_unique<QUdpSocket>();
        Fuzz::check(rig->senders[i]->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(i + 2)), 0),
                    "sender bound on loopback");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input in(data, size);
    QList<Received> expected;
    while (!in.atEnd() && expected.size() < maxDatagrams) {
        QUdpSocket &sender = *rig->senders[in.byte() & 3];
        const QByteArray bytes = in.take(in.word());
        if (sender.writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), rig->port) != bytes.size())
            continue; // the sender's buffer was full: nothing went out
        expected.append(Received{sender.localAddress().toString(), sender.localPort(), Fuzz::datagramText(bytes)});
    }

    const QDeadlineTimer deadline(5000);
    while (rig->received.size() < expected.size() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (rig->received.size() != expected.size())
        std::fprintf(stderr, "received %lld of %lld\n", (long long)rig->received.size(), (long long)expected.size());
    Fuzz::check(rig->received.size() == expected.size(), "every datagram is reported once");
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Received &got = rig->received.at(i);
        const Received &want = expected.at(i);
        Fuzz::check(got.ip == want.ip && got.port == want.port, "sender address and port as sent");
        Fuzz::check(got.text == want.text, "the text is the bytes before the first zero byte");
    }
    rig->received.clear();
    return 0;
}
