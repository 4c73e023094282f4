#include "base/DeviceRules.h"

#include <QRegularExpression>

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
    // Scanned by hand, not by a pattern: every device address is checked at start-up.
    int parts = 0;
    qsizetype at = 0;
    const qsizetype size = text.size();
    while (parts < 4) {
        qsizetype end = at;
        uint octet = 0;
        while (end < size && end - at < 4 && text.at(end) >= u'0' && text.at(end) <= u'9')
            octet = octet * 10 + uint(text.at(end++).unicode() - u'0');
        const qsizetype digits = end - at;
        if (digits == 0 || digits > 3 || octet > 255 || (digits > 1 && text.at(at) == u'0'))
            return false;
        ++parts;
        if (end == size)
            return parts == 4;
        if (text.at(end) != u'.')
            return false;
        at = end + 1;
    }
    return false;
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

QList<cCallButton> callButtonsFor(int devStat, bool blocked)
{
    const std::optional<StateButtons> shown = buttonsFor(devStat);
    if (!shown)
        return {};
    QList<cCallButton> buttons;
    if (shown->call && !blocked)
        buttons << cCallButton::Call;
    if (shown->hangUp)
        buttons << cCallButton::HangUp;
    if (shown->accept)
        buttons << cCallButton::Accept;
    if (shown->refuse)
        buttons << cCallButton::Refuse;
    if (shown->openDoor)
        buttons << cCallButton::OpenDoor;
    // The second Hang Up of a connected call is the same button.
    if (shown->hangUp2 && !shown->hangUp)
        buttons << cCallButton::HangUp;
    return buttons;
}

QString commandRefusal(cCallButton button, int devStat, bool online, bool blocked, CommandScope scope)
{
    // A blocked device's frames change nothing: whatever it seems to do is no longer so.
    if (blocked)
        return QStringLiteral("device blocked");
    if (scope == CommandScope::Automation) {
        if (!online)
            return QStringLiteral("device offline");
        if (button == cCallButton::OpenDoor)
            return QString();
    }
    if (callButtonsFor(devStat, false).contains(button))
        return QString();
    switch (button) {
    case cCallButton::Accept:
    case cCallButton::Refuse:
        return QStringLiteral("device not ringing");
    case cCallButton::Call:
        return QStringLiteral("call in progress");
    case cCallButton::HangUp:
    case cCallButton::OpenDoor:
        break;
    }
    return QStringLiteral("no call");
}

} // namespace DeviceRules
