// Baselines and set-up for tools/perf-e2e.sh, which measures them and the real doorlinx binary from
// outside with a paced sender:
//   doorlinx_perf ini <devices> <port>   writes Doorlinx.ini in the working directory
//   doorlinx_perf qudp <port>            a bare QUdpSocket receive loop in a Qt event loop
//   doorlinx_perf recvmmsg <port>        a raw poll + recvmmsg loop, senders' addresses included
//   doorlinx_perf minimal                a main window with the client's widget tree and style sheet
//                                        and nothing behind it, the start-up baseline (the harness's
//                                        plugin times its first paint)
//   doorlinx_perf table <port>           the bare QUdpSocket loop showing every datagram as a row on
//                                        top of a stock QTableView over a plain model, laid out like
//                                        the status window, 50 rows a device, repaints held as long
//                                        as the status window holds them: what Qt's own table costs
//   doorlinx_perf painter <port>         the bare QUdpSocket loop showing the same rows in a view of its
//                                        own, written for this measurement: one scroll area with the
//                                        table's geometry, new rows moving the painted pixels and
//                                        only their strip painted, texts prepared once, 1-px grid
//                                        fills, repaints at most every 80 ms and none while the
//                                        window is not exposed: the floor a row painter can reach
//   doorlinx_perf parse                  opens Doorlinx.ini of the working directory with QSettings,
//                                        lists its keys and top-level groups and prints the time it
//                                        took: the floor of reading the device list at start-up
#include "BenchSupport.h"

#include "app/ui_Doorlinx.h"
#include "monitor/cStatusWindow.h"
#include "widgets/StyleSheets.h"
#include "widgets/cFormScale.h"

#include <QAbstractScrollArea>
#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QHostAddress>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QStaticText>
#include <QTableView>
#include <QTimer>
#include <QUdpSocket>
#include <QWindow>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

constexpr int receiveBufferBytes = 4 * 1024 * 1024;

// The client's socket: the same address and receive buffer.
bool bindReceiver(QUdpSocket &socket, quint16 port)
{
    if (!socket.bind(QHostAddress(QHostAddress::LocalHost), port))
        return false;
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBufferBytes);
    return true;
}

// The status window's size, group box and style sheet around `view`, scaled to the screen as it is.
cFormScale frameAsStatusWindow(QWidget &window, QWidget *view, QGroupBox *box)
{
    window.setFixedSize(1001, 570);
    box->setGeometry(10, 40, 981, 521);
    view->setGeometry(10, 20, 961, 491);
    const cFormScale scale = cFormScale::fitted(&window);
    scale.apply(&window);
    window.setStyleSheet(StyleSheets::readOnlyLineEdit());
    return scale;
}

int qudp(int argc, char **argv, quint16 port)
{
    QApplication app(argc, argv);
    QUdpSocket socket;
    if (!bindReceiver(socket, port))
        return 2;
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

// Rows newest first, at most cStatusWindow::rowsPerDevice of each sender; what arrives in one read
// goes in as one insertion.
class PlainRows final : public QAbstractTableModel
{
public:
    struct Row
    {
        QString name, ip, status, param;
        int seqNr = 0;
    };

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(rows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const Row &row = rows[size_t(index.row())];
        if (role == Qt::TextAlignmentRole)
            return int(index.column() == 1 || index.column() == 2 ? Qt::AlignHCenter | Qt::AlignVCenter
                                                                  : Qt::AlignLeft | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return row.name;
        case 1:
            return row.ip;
        case 2:
            return row.seqNr;
        case 3:
            return row.status;
        default:
            return row.param;
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char *const names[] = {"Name", "IP", "Seq#", "Status Message", "Parameter"};
        return QString::fromLatin1(names[section]);
    }

    // `incoming` oldest first; emptied.
    void add(std::vector<Row> &incoming)
    {
        if (incoming.empty())
            return;
        beginInsertRows({}, 0, int(incoming.size()) - 1);
        for (const Row &row : incoming) {
            ++perIp[row.ip];
            rows.push_front(row);
        }
        endInsertRows();
        // The oldest rows are at the bottom: cut there what is over the limit of its sender.
        size_t cut = rows.size();
        for (; cut > 0; --cut) {
            int &count = perIp[rows[cut - 1].ip];
            if (count <= cStatusWindow::rowsPerDevice)
                break;
            --count;
        }
        if (cut < rows.size()) {
            beginRemoveRows({}, int(cut), int(rows.size()) - 1);
            rows.erase(rows.begin() + std::ptrdiff_t(cut), rows.end());
            endRemoveRows();
        }
        // Any sender still over its limit: its oldest row, searched from the bottom.
        for (const Row &row : incoming) {
            int &count = perIp[row.ip];
            for (int r = int(rows.size()) - 1; count > cStatusWindow::rowsPerDevice && r >= 0; --r) {
                if (rows[size_t(r)].ip != row.ip)
                    continue;
                beginRemoveRows({}, r, r);
                rows.erase(rows.begin() + r);
                endRemoveRows();
                --count;
            }
        }
        incoming.clear();
    }

private:
    std::deque<Row> rows;
    QHash<QString, int> perIp;
};

int table(int argc, char **argv, quint16 port)
{
    QApplication app(argc, argv);
    QUdpSocket socket;
    if (!bindReceiver(socket, port))
        return 2;

    QWidget window;
    auto *box = new QGroupBox(QStringLiteral("Status"), &window);
    auto *view = new QTableView(box);
    const cFormScale scale = frameAsStatusWindow(window, view, box);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setAlternatingRowColors(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->horizontalHeader()->setStretchLastSection(true);
    view->verticalHeader()->setDefaultSectionSize(scale.y(18));
    PlainRows model;
    view->setModel(&model);
    const int widths[] = {200, 120, 60, 200, 200};
    for (int column = 0; column < 5; ++column)
        view->setColumnWidth(column, scale.x(widths[column]));
    window.show();

    // What a datagram changes is held from the first of a quiet spell until the timer lets it go.
    QWidget *const held[] = {view->viewport(), view->verticalHeader()->viewport(), view->verticalScrollBar()};
    QTimer release;
    release.setSingleShot(true);
    QObject::connect(&release, &QTimer::timeout, &window, [&] {
        for (QWidget *part : held)
            part->setUpdatesEnabled(true);
    });

    QHash<quint32, QString> names;
    std::vector<PlainRows::Row> incoming;
    QByteArray buffer;
    QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [&] {
        while (socket.hasPendingDatagrams()) {
            buffer.resize(socket.pendingDatagramSize());
            QHostAddress sender;
            quint16 senderPort = 0;
            const qint64 read = socket.readDatagram(buffer.data(), buffer.size(), &sender, &senderPort);
            // "SS#CC@param...": sequence number, message code, parameter.
            if (read < 8 || buffer[2] != '#')
                continue;
            const quint32 address = sender.toIPv4Address();
            QString &name = names[address];
            if (name.isEmpty())
                name = QStringLiteral("Door %1").arg((address >> 8 & 0xFF) * 250 + (address & 0xFF) - 1);
            const QByteArray code = buffer.mid(3, 2);
            const QString status = code == "0A"   ? QStringLiteral("System idle")
                                   : code == "4C" ? QStringLiteral("Login to SIP-server successful")
                                   : code == "08" ? QStringLiteral("Call ringing")
                                                  : QString::fromLatin1(code);
            incoming.push_back({name, sender.toString(), status,
                                code == "4C" ? QString() : QString::fromLatin1(buffer.mid(6, read - 8).trimmed()),
                                buffer.left(2).toInt(nullptr, 16)});
        }
        if (incoming.empty())
            return;
        if (!release.isActive() && window.windowHandle() && window.windowHandle()->isExposed()) {
            for (QWidget *part : held)
                part->setUpdatesEnabled(false);
            release.start(cStatusWindow::repaintIntervalMs);
        }
        model.add(incoming);
    });
    return app.exec();
}

// Rows newest first, 50 a device, painted as the status table shows them.
class RowPainter final : public QAbstractScrollArea
{
public:
    struct Row
    {
        quint32 address = 0;
        quint8 seqNr = 0;
        quint8 kind = 0;
        quint32 serial = 0;
    };

    explicit RowPainter(QWidget *parent) : QAbstractScrollArea(parent)
    {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(true);
        viewport()->setBackgroundRole(QPalette::Base);
        release.setSingleShot(true);
        QObject::connect(&release, &QTimer::timeout, this, [this] { show(); });
    }
    void setLayout(int height, const int (&columnWidths)[5])
    {
        rowHeight = height;
        for (int c = 0; c < 5; ++c)
            widths[c] = columnWidths[c];
    }

    void add(std::vector<Row> &incoming)
    {
        for (Row &row : incoming) {
            row.serial = serial++;
            rows.push_front(row);
            int &count = perAddress[row.address];
            if (++count > cStatusWindow::rowsPerDevice) {
                // The oldest of this address: searched from the bottom, where it is.
                for (size_t r = rows.size(); r-- > 0;) {
                    if (rows[r].address == row.address) {
                        rows.erase(rows.begin() + std::ptrdiff_t(r));
                        --count;
                        break;
                    }
                }
            }
        }
        arrived += int(incoming.size());
        incoming.clear();
        if (!release.isActive())
            release.start(cStatusWindow::repaintIntervalMs);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(viewport());
        const QPalette &colours = palette();
        const QColor grid(0xd0, 0xd0, 0xd0);
        const int first = verticalScrollBar()->value();
        for (const QRect &dirty : event->region()) {
            const int top = first + dirty.top() / rowHeight;
            const int bottom = std::min(int(rows.size()) - 1, first + dirty.bottom() / rowHeight);
            for (int r = top; r <= bottom; ++r) {
                const Row &row = rows[size_t(r)];
                const int y = (r - first) * rowHeight;
                painter.fillRect(QRect(0, y, viewport()->width(), rowHeight - 1),
                                 (row.serial & 1U) ? colours.alternateBase() : colours.base());
                int x = 0;
                const QStaticText *cells[5] = {
                    &text(names, row.address, [&] { return nameOf(row.address); }),
                    &text(ips, row.address, [&] { return QHostAddress(row.address).toString(); }),
                    &text(seqs, row.seqNr, [&] { return QString::number(row.seqNr); }),
                    &text(statuses, row.kind, [&] { return statusOf(row.kind); }),
                    &text(params, row.kind, [&] { return paramOf(row.kind); })};
                for (int c = 0; c < 5; ++c) {
                    painter.drawStaticText(QPointF(x + 4, y + 1), *cells[c]);
                    x += widths[c];
                    painter.fillRect(QRect(x - 1, y, 1, rowHeight), grid);
                }
                painter.fillRect(QRect(0, y + rowHeight - 1, viewport()->width(), 1), grid);
            }
        }
    }

private:
    template<typename Key, typename Make> const QStaticText &text(QHash<Key, QStaticText> &store, Key key, Make make)
    {
        auto found = store.find(key);
        if (found == store.end()) {
            found = store.insert(key, QStaticText(make()));
            found->prepare(QTransform(), font());
        }
        return *found;
    }
    static QString nameOf(quint32 address)
    {
        return QStringLiteral("Door %1").arg((address >> 8 & 0xFF) * 250 + (address & 0xFF) - 1);
    }
    static QString statusOf(quint8 kind)
    {
        static const char *const texts[] = {"System idle", "Login to SIP-server successful", "Call ringing"};
        return QString::fromLatin1(texts[kind % 3]);
    }
    static QString paramOf(quint8 kind) { return kind == 2 ? QStringLiteral("1001") : QString(); }

    // Nothing while the window is not exposed; rows that arrived on top move the painted rows down
    // and only their strip is painted, unless they fill the viewport.
    void show()
    {
        const int moved = arrived;
        arrived = 0;
        const int range = std::max(0, int(rows.size()) - viewport()->height() / rowHeight);
        if (range != verticalScrollBar()->maximum())
            verticalScrollBar()->setRange(0, range);
        const QWindow *shown = window()->windowHandle();
        if (!shown || !shown->isExposed() || moved == 0)
            return;
        if (moved * rowHeight < viewport()->height())
            viewport()->scroll(0, moved * rowHeight);
        else
            viewport()->update();
    }

    std::deque<Row> rows;
    QHash<quint32, int> perAddress;
    quint32 serial = 0;
    int arrived = 0;
    int rowHeight = 18;
    int widths[5] = {};
    QTimer release;
    QHash<quint32, QStaticText> names, ips;
    QHash<quint8, QStaticText> seqs, statuses, params;
};

int painter(int argc, char **argv, quint16 port)
{
    QApplication app(argc, argv);
    QUdpSocket socket;
    if (!bindReceiver(socket, port))
        return 2;
    QWidget window;
    auto *box = new QGroupBox(QStringLiteral("Status"), &window);
    auto *view = new RowPainter(box);
    const cFormScale scale = frameAsStatusWindow(window, view, box);
    const int widths[] = {scale.x(200), scale.x(120), scale.x(60), scale.x(200), scale.x(200)};
    view->setLayout(scale.y(18), widths);
    window.show();

    std::vector<RowPainter::Row> incoming;
    QByteArray buffer;
    QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [&] {
        while (socket.hasPendingDatagrams()) {
            buffer.resize(socket.pendingDatagramSize());
            QHostAddress sender;
            quint16 senderPort = 0;
            const qint64 read = socket.readDatagram(buffer.data(), buffer.size(), &sender, &senderPort);
            if (read < 8 || buffer[2] != '#')
                continue;
            const QByteArray code = buffer.mid(3, 2);
            incoming.push_back({sender.toIPv4Address(), quint8(buffer.left(2).toInt(nullptr, 16)),
                                quint8(code == "0A"   ? 0
                                       : code == "4C" ? 1
                                                      : 2)});
        }
        if (!incoming.empty())
            view->add(incoming);
    });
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
    if (argc >= 2 && std::strcmp(argv[1], "parse") == 0) {
        QCoreApplication app(argc, argv);
        QElapsedTimer timer;
        timer.start();
        QSettings settings(QStringLiteral("Doorlinx.ini"), QSettings::IniFormat);
        const qsizetype keys = settings.allKeys().size();
        const qsizetype groups = settings.childGroups().size();
        std::printf("%lld keys, %lld groups: %.2f ms\n", static_cast<long long>(keys), static_cast<long long>(groups),
                    double(timer.nsecsElapsed()) / 1e6);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "qudp") == 0)
        return qudp(argc, argv, quint16(std::atoi(argv[2])));
    if (argc >= 2 && std::strcmp(argv[1], "minimal") == 0)
        return minimal(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "table") == 0)
        return table(argc, argv, quint16(std::atoi(argv[2])));
    if (argc >= 3 && std::strcmp(argv[1], "painter") == 0)
        return painter(argc, argv, quint16(std::atoi(argv[2])));
    if (argc >= 3 && std::strcmp(argv[1], "recvmmsg") == 0)
        return raw(quint16(std::atoi(argv[2])));
    std::fprintf(
        stderr,
        "usage: doorlinx_perf ini <devices> <port> | parse | qudp <port> | table <port> | painter <port> | recvmmsg "
        "<port> | minimal\n");
    return 2;
}
