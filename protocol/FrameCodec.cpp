#include "protocol/FrameCodec.h"

#include <QStringList>

namespace {
constexpr char upperHex[] = "0123456789ABCDEF";
constexpr char lowerHex[] = "0123456789abcdef";
} // namespace

QString hexField(uint value, int digits, bool upperCase)
{
    const char *table = upperCase ? upperHex : lowerHex;
    digits = qBound(1, digits, 8);
    QChar text[8];
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[i] = QLatin1Char(table[value & 0xF]);
    return QString(text, digits);
}

quint8 checksumValue(QStringView text)
{
    uint sum = 0;
    for (const QChar c : text)
        sum += c.unicode() <= 0xFF ? c.unicode() : 0;
    return quint8(sum & 0xFF);
}

QString checksum(const QString &text)
{
    return hexField(checksumValue(text));
}

bool checksumMatches(QStringView text, QStringView digits)
{
    const quint8 sum = checksumValue(text);
    return digits.size() == 2 && digits[0] == QLatin1Char(upperHex[sum >> 4]) &&
           digits[1] == QLatin1Char(upperHex[sum & 0xF]);
}

QString ipToHex(const QString &address)
{
    // Exactly four octets; missing parts and parts that are no decimal number count as 0, and a
    // value above 255 keeps its low byte, so the field is always eight digits.
    const QStringList parts = address.split(QLatin1Char('.'));
    QString hex;
    hex.reserve(8);
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint value = i < parts.size() ? parts.at(i).toUInt(&ok, 10) : 0;
        hex += hexField(ok ? value : 0);
    }
    return hex;
}

QString statusFrame(quint8 seqNr, const QString &code, const QString &param)
{
    const QString body =
        hexField(seqNr) + QLatin1Char('#') + code + QLatin1Char('@') + param.leftJustified(24, QLatin1Char(' '), true);
    return body + checksum(body);
}
