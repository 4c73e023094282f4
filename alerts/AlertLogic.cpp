#include "alerts/AlertLogic.h"

#include "base/DeviceRules.h"
#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"

#include <QCoreApplication>

QList<cCallButton> callButtonsFor(int devStat, bool blocked)
{
    const std::optional<DeviceRules::StateButtons> shown = DeviceRules::buttonsFor(devStat);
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

QString callButtonCommand(cCallButton button)
{
    // Call index 116 is the phone book's "Central Call".
    constexpr uint centralCall = 116;
    switch (button) {
    case cCallButton::Call:
        return Command::callIndex(centralCall);
    case cCallButton::Accept:
        return Command::acceptCall();
    case cCallButton::Refuse:
    case cCallButton::HangUp:
        return Command::endCall();
    case cCallButton::OpenDoor:
        return Command::openDoor();
    }
    return QString();
}

QString callButtonText(cCallButton button)
{
    // The main window's own captions, so both read the same in every language.
    switch (button) {
    case cCallButton::Call:
        return QCoreApplication::translate("Doorlinx", "Call");
    case cCallButton::Accept:
        return QCoreApplication::translate("Doorlinx", "Accept");
    case cCallButton::Refuse:
        return QCoreApplication::translate("Doorlinx", "Refuse");
    case cCallButton::OpenDoor:
        return QCoreApplication::translate("Doorlinx", "Open Door");
    case cCallButton::HangUp:
        return QCoreApplication::translate("Doorlinx", "Hang Up");
    }
    return QString();
}

namespace {
constexpr const char *buttonKeys[] = {"call", "accept", "refuse", "open-door", "hang-up"};
} // namespace

QString callButtonKey(cCallButton button)
{
    return QLatin1String(buttonKeys[int(button)]);
}

bool callButtonFromKey(const QString &key, cCallButton *button)
{
    for (int i = 0; i < int(std::size(buttonKeys)); ++i) {
        if (key == QLatin1String(buttonKeys[i])) {
            *button = cCallButton(i);
            return true;
        }
    }
    return false;
}

cRingAlert nextRingAlert(cRingAlert current, cEventKind kind)
{
    switch (kind) {
    case cEventKind::Ring:
        return cRingAlert::Ringing;
    case cEventKind::Connected:
        // An outgoing call that connects was never offered: nothing to show.
        return current == cRingAlert::None ? cRingAlert::None : cRingAlert::Connected;
    case cEventKind::Missed:
    case cEventKind::Ended:
    case cEventKind::Offline:
        return cRingAlert::None;
    default:
        // Answered and Refused change nothing until the device reports the outcome.
        return current;
    }
}

cTrayState trayState(const cTraySummary &summary)
{
    if (!summary.ringing.isEmpty())
        return cTrayState::Ringing;
    if (summary.offline > 0)
        return cTrayState::Offline;
    if (summary.missed > 0)
        return cTrayState::Missed;
    return cTrayState::Normal;
}

QString trayToolTip(const cTraySummary &summary)
{
    QStringList lines{QStringLiteral("Doorlinx")};
    if (!summary.ringing.isEmpty())
        lines
            << QCoreApplication::translate("cTrayIcon", "Ringing: %1").arg(summary.ringing.join(QStringLiteral(", ")));
    if (summary.offline > 0)
        lines << QCoreApplication::translate("cTrayIcon", "%n device(s) offline", nullptr, summary.offline);
    if (summary.missed > 0)
        lines << QCoreApplication::translate("cTrayIcon", "%n missed ring(s)", nullptr, summary.missed);
    return lines.join(QLatin1Char('\n'));
}

QString mainWindowTitle(const QString &plain, int ringing)
{
    if (ringing <= 0)
        return plain;
    return plain + QStringLiteral(" - ") + QCoreApplication::translate("Doorlinx", "%n ringing", nullptr, ringing);
}
