#include "base/DeviceRules.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace DeviceRules {

std::optional<quint16> clientPort(const QString &text)
{
    bool ok = false;
    const uint port = text.trimmed().toUInt(&ok);
    if (!ok || port < 1024 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

bool isDottedIPv4(const QString &text)
{
    // Four decimal parts joined by dots: QHostAddress alone would also take "192.168.1" or "0x1.2.3.4".
    // No part with a leading zero: replies name the device without them, so it would never come online.
    // Anchored to the whole text: "$" alone also matches before a final line end.
    static const QRegularExpression dotted(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}")));
    if (!dotted.match(text).hasMatch())
        return false;
    const QStringList parts = text.split(QLatin1Char('.'));
    return std::all_of(parts.cbegin(), parts.cend(),
                       [](const QString &part) {
                           return part.toInt() <= 255 && (part.size() == 1 || part.at(0) != QLatin1Char('0'));
                       }) &&
           QHostAddress(text).protocol() == QAbstractSocket::IPv4Protocol;
}

bool isValidPort(const QString &text, quint16 *port)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < 1025 || value > 65534)
        return false;
    if (port)
        *port = quint16(value);
    return true;
}

bool isValidPasscode(const QString &passcode)
{
    static const QRegularExpression allowed(QRegularExpression::anchoredPattern(QStringLiteral("[0-9*#]*")));
    return allowed.match(passcode).hasMatch();
}

QString paddedPasscode(const QString &passcode)
{
    return passcode.leftJustified(4, QLatin1Char('F'));
}

std::optional<StateButtons> buttonsFor(int devStat)
{
    // In the order of SIP_Device::DeviceStatus.
    static constexpr StateButtons rows[] = {
        {true, false, false, false, false, false}, // SIP unregistered
        {true, false, false, false, false, false}, // SIP registered
        {false, true, false, false, false, false}, // calling
        {false, false, true, true, false, false},  // ringing
        {false, false, false, false, true, true},  // connected
    };
    if (devStat < 0 || devStat >= int(std::size(rows)))
        return std::nullopt;
    return rows[devStat];
}

} // namespace DeviceRules
