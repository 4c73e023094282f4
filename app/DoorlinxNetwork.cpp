#include "app/Doorlinx.h"

#include "base/IniSettings.h"
#include "net/cUdpHandler.h"

#include <QFontMetrics>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkInterface>
#include <QSettings>
#include <QStatusBar>

namespace {

constexpr quint16 defaultPort = 8112;

// Parsed and written back, so "192.168.001.5" style texts settle to one spelling.
QString normalisedAddress(const QString &text)
{
    const QHostAddress address(text);
    return address.isNull() ? QString() : address.toString();
}

QList<QHostAddress> localIPv4Addresses()
{
    QList<QHostAddress> found;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            found << address;
    }
    return found;
}

} // namespace

void Doorlinx::setupNetwork()
{
    const Settings::Key &ipKey = Settings::clientIp;
    const Settings::Key &portKey = Settings::clientPort;

    const QString storedIp = normalisedAddress(Ini::value(*settings, ipKey).toString());
    bool portIsNumber = false;
    const uint storedPort = Ini::value(*settings, portKey).toString().trimmed().toUInt(&portIsNumber);

    const QList<QHostAddress> addresses = localIPv4Addresses();
    const bool known = !storedIp.isEmpty() && addresses.contains(QHostAddress(storedIp));
    if (!known) {
        // With no IPv4 address at all (not even loopback), fall back to loopback rather than nothing.
        const QString first =
            addresses.isEmpty() ? QHostAddress(QHostAddress::LocalHost).toString() : addresses.first().toString();
        Ini::setValue(*settings, ipKey, first);
    }
    quint16 port = quint16(storedPort);
    if (!portIsNumber || storedPort < 1024 || storedPort > 65535) {
        Ini::setValue(*settings, portKey, QString::fromLatin1(Settings::defaultPort));
        port = defaultPort;
    }
    const QString ip = normalisedAddress(Ini::value(*settings, ipKey).toString());
    Ini::sync(*settings);

    udpHandler = std::make_unique<cUdpHandler>(ip, port, this);
    // A menu's status tip replaces the message and clears it on leaving; the bind failure comes back.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString &message) {
        if (message.isEmpty() && udpHandler && !udpHandler->isBound())
            showBindResult();
    });
    showBindResult();
}

void Doorlinx::showBindResult()
{
    if (udpHandler->isBound()) {
        statusBar()->setToolTip(QString());
        statusBar()->clearMessage();
        return;
    }
    const QString address = udpHandler->localIp().isEmpty() ? tr("(no address)") : udpHandler->localIp();
    const QString port = QString::number(udpHandler->localPort());
    const QString message =
        tr("Cannot use %1 port %2: the address is not available or the port is taken").arg(address, port);
    // The window is narrower than the sentence: the whole of it is the tool tip, and the bar keeps
    // everything up to the address and port whole, cutting the middle of the rest. The bar draws its
    // message from 6 pixels in to 2 before the login label; a few more stay free for its spacing.
    const QFontMetrics metrics(statusBar()->font());
    const int room = width() - loginStateLabel->sizeHint().width() - 24;
    const qsizetype addressEnd = message.indexOf(address) + address.size();
    const qsizetype portEnd = message.indexOf(port, addressEnd) >= 0 ? message.indexOf(port, addressEnd) + port.size()
                                                                     : message.indexOf(port) + port.size();
    const qsizetype cut = std::max(addressEnd, portEnd);
    const QString head = message.left(cut);
    const QString shown = metrics.horizontalAdvance(message) <= room
                              ? message
                              : head + metrics.elidedText(message.mid(cut), Qt::ElideMiddle,
                                                          std::max(0, room - metrics.horizontalAdvance(head)));
    statusBar()->setToolTip(message);
    statusBar()->showMessage(shown);
}
