#include "protocol/FrameCodec.h"

#include <QStringList>

namespace {

constexpr char upperHex[] = "0123456789ABCDEF";

QString hexByte(uint value)
{
    const QChar digits[2] = {QLatin1Char(upperHex[(value >> 4) & 0xF]), QLatin1Char(upperHex[value & 0xF])};
    return QString(digits, 2);
}

} // namespace

quint8 checksumValue(QStringView text)
{
    uint sum = 0;
    for (const QChar c : text)
        sum += c.unicode() <= 0xFF ? c.unicode() : 0;
    return quint8(sum & 0xFF);
}

QString checksum(const QString &text)
{
    return hexByte(checksumValue(text));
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
        hex += hexByte(ok ? value : 0);
    }
    return hex;
}

QString statusFrame(quint8 seqNr, const QString &code, const QString &param)
{
    const QString body = QStringLiteral("%1").arg(seqNr, 2, 16, QLatin1Char('0')).toUpper() + QLatin1Char('#') + code +
                         QLatin1Char('@') + param.leftJustified(24, QLatin1Char(' '), true);
    return body + checksum(body);
}
