#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The call buttons of the main window, as every view and the automation ask for them.
enum class cCallButton : quint8 { Call, Accept, Refuse, OpenDoor, HangUp };

// The rules a device entry and the client's own endpoint follow, wherever they are entered or read:
// the dialogs, the site, the simulator.
namespace DeviceRules {

// The client's port when Doorlinx.ini names none that can be used.
constexpr quint16 defaultClientPort = 8112;

// "Client/port" as stored: a decimal number from 1024 to 65535 (surrounding blanks allowed);
// nothing when it is absent or not one, and the default applies.
std::optional<quint16> clientPort(const QString &text);

// A device address as the device dialogs take it: dotted IPv4, each part 0..255 without leading zeros.
bool isDottedIPv4(const QString &text);
// The longest device name the dialogs and the import take.
constexpr int maxNameLength = 256;
// Why `name` cannot be a device name, for the operator to read; empty when it can. Refused: control
// characters (a line break, a tab, ESC), the characters that reorder the text around them (bidi
// embeddings, overrides and isolates), and more than maxNameLength characters. An empty name is the
// caller's own rule.
QString nameProblem(const QString &name);
// A stored name as the windows show it: every character nameProblem refuses is shown as U+FFFD, so a
// name read from a file can neither break a line nor turn the text beside it around.
QString shownName(const QString &name);

// A port of a device or of the client as the dialogs take it: a decimal number from 1025 to 65534.
bool isValidPort(const QString &text, quint16 *port = nullptr);
// A device passcode: digits, '*' and '#' only (empty passes).
bool isValidPasscode(const QString &passcode);
// Pads a passcode with 'F' to its stored length of four characters.
QString paddedPasscode(const QString &passcode);
// Where a device named `name` goes in a list whose names are `names`, in list order: before the
// first name greater than its own (case-insensitive, by character code), else at the end.
qsizetype placeByName(const QStringList &names, const QString &name);

// The call buttons of the main window a device state shows; one row per call state (devStat 0..4).
// The form has two Hang Up buttons, one where Call sits and one beside Open Door.
struct StateButtons
{
    bool call, hangUp, accept, refuse, openDoor, hangUp2;
};
// Nothing for a state outside the table.
std::optional<StateButtons> buttonsFor(int devStat);

// Who asks for a button. The operator's views (the window, the notifications, the tray, the
// overview, a desk) get what the window offers; the building's automation may also open the door
// without a call (its own setting switches that on) and needs the device online.
enum class CommandScope : quint8 { Views, Automation };

// The same table as a list, in the window's order; Call is left out while the device is blocked, as
// the main window disables it then.
QList<cCallButton> callButtonsFor(int devStat, bool blocked);
// Why the button is not carried out on a device in this state ("device blocked", "device offline",
// "device not ringing", "no call", "call in progress"); empty when it is. `online`: heard and not
// timed out since.
QString commandRefusal(cCallButton button, int devStat, bool online, bool blocked, CommandScope scope);

} // namespace DeviceRules
