/*
 * Decides what counts as a usable port, address, name or passcode, and which call buttons a device
 * state offers. The checks work on the text or numbers passed in and keep no device state, so the
 * caller supplies the current state with each call. Name checking and name display share one
 * character classification, so what one refuses the other replaces. The button functions build on
 * each other: a state picks a table row, the row becomes a list, and a command is refused when its
 * button is not in that list, apart from the automation's exceptions.
 */
#include "base/DeviceRules.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace DeviceRules {

std::optional<quint16> clientPort(const QString &text)
{
    bool ok = false;
    const uint port = text.trimmed().toUInt(&ok);
    // The range is checked before narrowing: 65536 cast to quint16 would become 0.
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
        // Up to four digits are read, one more than allowed, so that "1234" is refused by its
        // length while octet stays at 9999 at most and cannot overflow.
        while (end < size && end - at < 4 && text.at(end) >= u'0' && text.at(end) <= u'9')
            octet = octet * 10 + uint(text.at(end++).unicode() - u'0');
        const qsizetype digits = end - at;
        // No digits means an empty part, as in "1..2.3" or after the last dot of "1.2.3.". A
        // single "0" passes, "01" does not.
        if (digits == 0 || digits > 3 || octet > 255 || (digits > 1 && text.at(at) == u'0'))
            return false;
        ++parts;
        if (end == size)
            return parts == 4;
        if (text.at(end) != u'.')
            return false;
        at = end + 1;
    }
    // Reached when a dot follows the fourth part, as in "1.2.3.4.5" or "1.2.3.4.".
    return false;
}

namespace {

enum class NameChar { Fine, Control, Direction };

NameChar kindOf(char16_t c)
{
    // C0 and C1 controls, and the line and paragraph separators, which break a line as "\n" does.
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029)
        return NameChar::Control;
    // LRE, RLE, PDF, LRO, RLO and LRI, RLI, FSI, PDI.
    if ((c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069))
        return NameChar::Direction;
    return NameChar::Fine;
}

} // namespace

QString nameProblem(const QString &name)
{
    // The length counts UTF-16 units, so a character outside the basic plane takes two of the 256.
    if (name.size() > maxNameLength)
        return QCoreApplication::translate("DeviceRules", "The name is longer than %1 characters.").arg(maxNameLength);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        // Four hex digits at least, zero-padded: a tab reads "U+0009". Only the first refused
        // character is reported, its position counted from 1.
        const QString code = QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        switch (kindOf(c)) {
        case NameChar::Fine:
            break;
        case NameChar::Control:
            return QCoreApplication::translate("DeviceRules",
                                               "The name holds the control character %1 at position %2. A name "
                                               "cannot hold line breaks, tabs or other control characters.")
                .arg(code)
                .arg(i + 1);
        case NameChar::Direction:
            return QCoreApplication::translate("DeviceRules",
                                               "The name holds the text direction character %1 at position %2, "
                                               "which makes it read differently on screen.")
                .arg(code)
                .arg(i + 1);
        }
    }
    return QString();
}

QString shownName(const QString &name)
{
    const auto harmful = [](QChar c) { return kindOf(c.unicode()) != NameChar::Fine; };
    if (std::none_of(name.cbegin(), name.cend(), harmful))
        return name;
    QString shown = name;
    // Replaced one for one, so the shown name keeps its length and positions.
    for (QChar &c : shown) {
        if (harmful(c))
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

bool isValidPort(const QString &text, quint16 *port)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < 1025 || value > 65534)
        return false;
    // Written only on success; after a refusal the caller's value is unchanged.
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
    // "12" becomes "12FF", and four or more characters come back unchanged. isValidPasscode does
    // not accept 'F', so check the passcode before padding it.
    return passcode.leftJustified(4, QLatin1Char('F'));
}

qsizetype placeByName(const QStringList &names, const QString &name)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Strictly greater, so a name goes behind its equals: "door" into "Door", "Gate" gets
        // place 1.
        if (QString::compare(names.at(i), name, Qt::CaseInsensitive) > 0)
            return i;
    }
    return names.size();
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
    // devStat indexes the table directly, so the bounds check must come first, and a new state
    // needs its row at the matching place.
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
    // Blocking takes away Call only; the other buttons of the row stay in the list.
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
        // Passes without consulting the table, so the door opens in any call state, even one
        // outside it.
        if (button == cCallButton::OpenDoor)
            return QString();
    }
    // Blocked devices have already returned above, hence false here. Views get no online check.
    if (callButtonsFor(devStat, false).contains(button))
        return QString();
    // Only the wording is chosen here, as the command is already refused. Call during ringing (3)
    // gives "call in progress", HangUp while registered (1) gives "no call".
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
