#include "protocol/DisplayTexts.h"

#include "protocol/SIP_Device.h"

#include <QCoreApplication>

#include <iterator>

namespace DisplayTexts {

namespace {

QString translated(const char *text)
{
    // The context must match the one in the QT_TRANSLATE_NOOP marks, which translate nothing
    // themselves; without a match the English source comes back.
    return QCoreApplication::translate("Doorlinx", text);
}

} // namespace

QString connection(int remCon, const QString &id, int timeouts, int resets)
{
    QString online = translated(QT_TRANSLATE_NOOP("Doorlinx", "Online")) +
                     (id.isEmpty() ? QString() : QStringLiteral(" (") + id + QLatin1Char(')'));
    switch (remCon) {
    case SIP_Device::RemoteOffline:
        return translated(QT_TRANSLATE_NOOP("Doorlinx", "Offline"));
    case SIP_Device::RemoteOnline:
        return online;
    case SIP_Device::RemoteTimedOut:
        return translated(QT_TRANSLATE_NOOP("Doorlinx", "Timeout"));
    case SIP_Device::RemoteReconnected:
        // One reset without timeouts still reads as plain online; 0 timeouts and 2 resets append "
        // 0-2".
        if (timeouts == 0 && resets <= 1)
            return online;
        // The arg calls bind to the literal alone, so a "%1" inside the id stays untouched.
        return online + QStringLiteral(" %1-%2").arg(timeouts).arg(resets);
    default:
        return QString();
    }
}

QString blocked()
{
    return translated(QT_TRANSLATE_NOOP("Doorlinx", "Blocked"));
}

QString deviceStatus(int devStat)
{
    // One per SIP_Device::DeviceStatus, in its order.
    static const char *const texts[] = {
        QT_TRANSLATE_NOOP("Doorlinx", "SIP unregistered"), QT_TRANSLATE_NOOP("Doorlinx", "SIP registered"),
        QT_TRANSLATE_NOOP("Doorlinx", "Calling"),          QT_TRANSLATE_NOOP("Doorlinx", "Ringing"),
        QT_TRANSLATE_NOOP("Doorlinx", "Connected"),
    };
    // Codes outside 0 to 4 give an empty text instead of reading past the table.
    return devStat >= 0 && devStat < int(std::size(texts)) ? translated(texts[devStat]) : QString();
}

QString hardware(const QString &stored)
{
    static const QLatin1String unknown("Unknown hardware ID: ");
    // The stored prefix is matched in English, whatever the display language; only the ID after it
    // is carried over.
    if (!stored.startsWith(unknown))
        return stored;
    return translated(QT_TRANSLATE_NOOP("Doorlinx", "Unknown hardware ID: %1")).arg(stored.mid(unknown.size()));
}

QString loginState(bool loggedIn)
{
    // The trailing blank keeps the label off the window's edge.
    return loggedIn ? translated(QT_TRANSLATE_NOOP("Doorlinx", "Logged In "))
                    : translated(QT_TRANSLATE_NOOP("Doorlinx", "Logged Out "));
}

} // namespace DisplayTexts
