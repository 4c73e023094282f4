#pragma once

#include <QString>

#include <optional>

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

// The call buttons of the main window a device state shows; one row per call state (devStat 0..4).
struct StateButtons
{
    bool call, hangUp, accept, refuse, openDoor, hangUp2;
};
// Nothing for a state outside the table.
std::optional<StateButtons> buttonsFor(int devStat);

} // namespace DeviceRules
