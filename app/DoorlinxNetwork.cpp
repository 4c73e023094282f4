/*
 * Picks the local address and UDP port, stores corrected values in the settings, opens the UDP
 * handler on them and reports its failures as status notices. setupNetwork runs these steps in
 * that order and ends with showBindResult; notices and settings must exist before it is called.
 */
#include "app/Doorlinx.h"

#include "app/StatusNotices.h"

#include "base/IniSettings.h"
#include "net/cUdpHandler.h"

#include <QFontMetrics>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkInterface>
#include <QSettings>
#include <QStatusBar>

namespace {

// Must equal the number in Settings::defaultPort: that text is stored while this value is used
// now, so a difference would change the port at the next start.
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
    // A stored address is kept only if this machine still has it; after a change of network
    // another local one is chosen.
    const bool known = !storedIp.isEmpty() && addresses.contains(QHostAddress(storedIp));
    if (!known) {
        Ini::setValue(*settings, ipKey, preferredLocalAddress(addresses).toString());
    }
    // The cast may wrap, 70000 becoming 4464, but the test below looks at the uncut number and
    // then replaces the port with the default.
    quint16 port = quint16(storedPort);
    if (!portIsNumber || storedPort < 1024 || storedPort > 65535) {
        Ini::setValue(*settings, portKey, QString::fromLatin1(Settings::defaultPort));
        port = defaultPort;
    }
    // Read back: a read-only file keeps what it holds, so use what was chosen.
    const QString ip = known ? storedIp : preferredLocalAddress(addresses).toString();
    saveSettings();

    // The handler has both a parent and a unique_ptr. Deleting it removes it from the parent's
    // children, so it is not deleted twice.
    udpHandler = std::make_unique<cUdpHandler>(ip, port, this);
    connect(udpHandler.get(), &cUdpHandler::sendFailed, this,
            [this](const QString &deviceIp, quint16 devicePort, const QString &reason) {
                notices->set(StatusNotices::Send,
                             tr("Cannot send to %1 port %2: %3").arg(deviceIp).arg(devicePort).arg(reason));
            });
    connect(udpHandler.get(), &cUdpHandler::sendResumed, this,
            [this] { notices->set(StatusNotices::Send, QString()); });
    showBindResult();
}

void Doorlinx::showBindResult()
{
    if (udpHandler->isBound()) {
        // An empty text clears the notice, so an earlier bind failure disappears once the socket
        // is bound.
        notices->set(StatusNotices::Bind, QString());
        return;
    }
    const QString address = udpHandler->localIp().isEmpty() ? tr("(no address)") : udpHandler->localIp();
    notices->set(StatusNotices::Bind, tr("Cannot use %1 port %2: the address is not available or the port is taken")
                                          .arg(address, QString::number(udpHandler->localPort())));
}
