#pragma once

#include <QString>

// Two-digit upper-case hex checksum: the sum of the Latin-1 codes of `text`, modulo 256.
QString checksum(const QString &text);

// Eight upper-case hex digits of a dotted IPv4 text, first octet first.
QString ipToHex(const QString &address);
