#pragma once

#include <QString>

// What the main window shows of a device's state and of the login, in the operator's language. The
// English texts are the client's own; the status messages, log lines and history keep theirs.
namespace DisplayTexts {

// The connection field: `remCon` 0 nothing heard, 1 online, 2 timed out, 3 online again (with the
// device's timeout and reset counts once it has had either); `id` is appended when known.
QString connection(int remCon, const QString &id, int timeouts, int resets);
// The connection field of a device the operator blocked: it hears nothing, whatever it said last.
QString blocked();
// The device status field for `devStat` 0 to 4; empty for any other value.
QString deviceStatus(int devStat);
// The hardware field: the device's hardware text, with the note of an unknown hardware type in the
// operator's language (the status messages and logs keep the English one).
QString hardware(const QString &stored);
// The login state label of the status bar.
QString loginState(bool loggedIn);

} // namespace DisplayTexts
