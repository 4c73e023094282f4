#include "protocol/FrameCodec.h"

#include <QStringList>

QString checksum(const QString &text)
{
    unsigned sum = 0;
    for (const QChar c : text)
        sum += c.unicode() <= 0xFF ? c.unicode() : 0;
    return QStringLiteral("%1").arg(sum % 256, 2, 16, QLatin1Char('0')).toUpper();
}

QString ipToHex(const QString &address)
{
    // Exactly four octets; missing parts and parts that are no decimal number count as 0.
    const QStringList parts = address.split(QLatin1Char('.'));
    QString hex;
    hex.reserve(8);
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint value = i < parts.size() ? parts.at(i).toUInt(&ok, 10) : 0;
        hex += QStringLiteral("%1").arg(ok ? value & 0xFF : 0, 2, 16, QLatin1Char('0')).toUpper();
    }
    return hex;
}
