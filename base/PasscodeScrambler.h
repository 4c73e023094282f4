#pragma once

#include <QString>

// Reversible scrambling of a device passcode as stored in Doorlinx.ini, keyed by the installation's
// four-character key and the fourth octet of the device address (0 for an address of fewer parts).
QString scramblePasscode(QString text, const QString &ip, const QString &key, bool decode);
