#pragma once

#include <QString>

// Start at login through an XDG autostart entry (~/.config/autostart/doorlinx.desktop).
namespace Autostart {

QString entryPath();
bool isEnabled();
// The entry that starts `program` (an absolute path) in `workDir` (empty: the program's own choice).
QString entry(const QString &program, const QString &workDir);
// Writes the entry for this very program, or removes it; false when the file could not be changed.
bool setEnabled(bool enabled);

} // namespace Autostart
