#pragma once

#include <QString>
#include <QStringView>

// The text form of a numeric field: `value` in `digits` hex digits (1 to 8), zero-filled, upper case
// unless asked otherwise; higher digits of the value are dropped.
QString hexField(uint value, int digits = 2, bool upperCase = true);

// Sum of the Latin-1 codes of `text`, modulo 256; a character outside Latin-1 counts as 0.
quint8 checksumValue(QStringView text);

// Two-digit upper-case hex checksum of `text`.
QString checksum(const QString &text);

// True when `digits` are exactly the two upper-case checksum digits of `text`; compared as text, so a
// lower-case checksum fails. Allocates nothing, for the receive path.
bool checksumMatches(QStringView text, QStringView digits);

// Eight upper-case hex digits of a dotted IPv4 text, first octet first.
QString ipToHex(const QString &address);

// A device's status frame: the sequence number in two upper-case hex digits, "#", the two code
// characters as given, "@", the parameter padded with blanks (or cut) to 24 characters, the checksum.
QString statusFrame(quint8 seqNr, const QString &code, const QString &param);
