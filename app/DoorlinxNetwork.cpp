#include "app/Doorlinx.h"

#include "base/IniSettings.h"
#include "net/cUdpHandler.h"

#include <QHostAddress>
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
        statusBar()->clearMessage();
        return;
    }
    statusBar()->showMessage(
        QStringLiteral("Cannot use %1 port %2: the address is not available or the port is taken")
            .arg(udpHandler->localIp().isEmpty() ? QStringLiteral("(no address)") : udpHandler->localIp())
            .arg(udpHandler->localPort()));
}
