// Baselines and set-up for tools/perf-e2e.sh, which measures them and the real doorlinx binary from
// outside with a paced sender:
//   doorlinx_perf ini <devices> <port>   writes Doorlinx.ini in the working directory
//   doorlinx_perf qudp <port>            a bare QUdpSocket receive loop in a Qt event loop
//   doorlinx_perf recvmmsg <port>        a raw poll + recvmmsg loop, senders' addresses included
//   doorlinx_perf minimal                a main window with the client's widget tree and style sheet
//                                        and nothing behind it, the start-up baseline (the harness's
//                                        plugin times its first paint)
#include "BenchSupport.h"

#include "app/ui_Doorlinx.h"
#include "widgets/StyleSheets.h"

#include <QApplication>
#include <QHostAddress>
#include <QMainWindow>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int receiveBufferBytes = 4 * 1024 * 1024;

int qudp(int argc, char **argv, quint16 port)
{
    QApplication app(argc, argv);
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::LocalHost), port))
        return 2;
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBufferBytes);
    QByteArray buffer;
    long long count = 0;
    QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [&] {
        while (socket.hasPendingDatagrams()) {
            buffer.resize(socket.pendingDatagramSize());
            QHostAddress sender;
            quint16 senderPort = 0;
            socket.readDatagram(buffer.data(), buffer.size(), &sender, &senderPort);
            ++count;
        }
    });
    return app.exec();
}

int minimal(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    Ui_Doorlinx ui;
    ui.setupUi(&window);
    window.setStyleSheet(StyleSheets::readOnlyLineEdit());
    window.show();
    return app.exec();
}

int raw(quint16 port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return 2;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    constexpr int batch = 64;
    static char buffers[batch][2048];
    sockaddr_in senders[batch];
    iovec iov[batch];
    mmsghdr messages[batch];
    long long count = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0)
            continue;
        for (;;) {
            for (int i = 0; i < batch; ++i) {
                iov[i] = {buffers[i], sizeof buffers[i]};
                messages[i] = {};
                messages[i].msg_hdr.msg_iov = &iov[i];
                messages[i].msg_hdr.msg_iovlen = 1;
                messages[i].msg_hdr.msg_name = &senders[i];
                messages[i].msg_hdr.msg_namelen = sizeof senders[i];
            }
            const int n = recvmmsg(fd, messages, batch, 0, nullptr);
            if (n <= 0)
                break;
            count += n;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "ini") == 0) {
        QCoreApplication app(argc, argv);
        QList<QString> ips;
        for (int i = 0; i < std::atoi(argv[2]); ++i)
            ips << Bench::deviceIp(i);
        Bench::writeIni(quint16(std::atoi(argv[3])), ips, {});
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "qudp") == 0)
        return qudp(argc, argv, quint16(std::atoi(argv[2])));
    if (argc >= 2 && std::strcmp(argv[1], "minimal") == 0)
        return minimal(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "recvmmsg") == 0)
        return raw(quint16(std::atoi(argv[2])));
    std::fprintf(stderr, "usage: doorlinx_perf ini <devices> <port> | qudp <port> | recvmmsg <port> | minimal\n");
    return 2;
}
