#include "base/PasscodeScrambler.h"

#include <QStringList>

QString scramblePasscode(QString text, const QString &ip, const QString &key, bool decode)
{
    // The fourth octet varies the key per device; an address of fewer than four parts uses 0.
    const QStringList parts = ip.split(QLatin1Char('.'));
    bool ok = false;
    const int octet = parts.size() > 3 ? parts.at(3).toInt(&ok, 10) : 0;
    const qint64 o = ok ? octet : 0;
    for (int i = 0; i < 4; ++i) {
        const int k = (i < key.size() ? key.at(i).unicode() : 0);
        const int t = i < text.size() ? text.at(i).unicode() : 0;
        if (text.size() < i + 1)
            text = text.leftJustified(i + 1, QLatin1Char(' '));
        // Kept within 0..93 so a negative octet cannot push characters below the printable range.
        const int s = int(((k + o) % 94 + 94) % 94);
        const int v = decode ? (94 - s) + (t - 32) : (t - 32) + s;
        text[i] = QChar(v % 94 + 32);
    }
    return text;
}
