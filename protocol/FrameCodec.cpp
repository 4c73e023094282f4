#include "protocol/FrameCodec.h"

#include "base/DeviceRules.h"

#include <algorithm>

#include <QStringList>

namespace {
constexpr char upperHex[] = "0123456789ABCDEF";
constexpr char lowerHex[] = "0123456789abcdef";
} // namespace

QString hexField(uint value, int digits, bool upperCase)
{
    const char *table = upperCase ? upperHex : lowerHex;
    // The clamp keeps the loop inside text[8]: 0 digits become 1, and 12 become 8.
    digits = qBound(1, digits, 8);
    QChar text[8];
    // Filled from the right, four bits at a time: 0x1A5 in two digits writes 5, then A, and the 1
    // is dropped.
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
    // The size test must stay first, as it guards both indexes. A sum of 0x83 needs "8" and then
    // "3".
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

QString replyAddress(const QString &address)
{
    // Nearly every address is written so already: it is shared, not built again.
    if (DeviceRules::isDottedIPv4(address))
        return address;
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return address;
    QStringList octets;
    for (const QString &part : parts) {
        const bool digits = !part.isEmpty() && part.size() <= 3 &&
                            std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        const uint octet = digits ? part.toUInt(nullptr, 10) : 256;
        if (octet > 255)
            return address;
        octets << QString::number(octet);
    }
    return octets.join(QLatin1Char('.'));
}

QString statusFrame(quint8 seqNr, const QString &code, const QString &param)
{
    // With a two-character code the body is 2 + 1 + 2 + 1 + 24 = 30 characters; the checksum makes
    // it the 32 that parseStatusFrame demands.
    const QString body =
        hexField(seqNr) + QLatin1Char('#') + code + QLatin1Char('@') + param.leftJustified(24, QLatin1Char(' '), true);
    return body + checksum(body);
}

namespace {

constexpr char commandPrefix[] = "KSRCMD";
constexpr char remotePrefix[] = "KSREM";
constexpr qsizetype addressDigits = 8;
// "r2000" and "a0FFC" have this length; "102" does not and travels as a remote frame.
constexpr qsizetype commandLength = 5;

// Returns -1 for a bad digit so that hexByteAt can tell it from a real 0. Both letter cases are
// read, although hexField writes upper case by default.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

bool isClientFrame(QStringView text)
{
    return text.startsWith(QLatin1String(commandPrefix)) || text.startsWith(QLatin1String(remotePrefix));
}

int hexByteAt(QStringView text, qsizetype pos)
{
    if (pos < 0 || pos + 2 > text.size())
        return 0;
    const int high = hexDigit(text[pos]);
    const int low = hexDigit(text[pos + 1]);
    // One bad digit voids the whole byte: "4G" reads as 0, not 4 or 64. A caller therefore can't
    // tell "00" from unreadable text.
    return high < 0 || low < 0 ? 0 : high * 16 + low;
}

StatusFrameFields parseStatusFrame(QStringView frame)
{
    StatusFrameFields fields;
    // The length is tested first because the short circuit protects the indexes 2 and 5.
    if (frame.size() != statusFrameLength || frame[2] != QLatin1Char('#') || frame[5] != QLatin1Char('@'))
        return fields;
    if (!checksumMatches(frame.first(30), frame.sliced(30))) {
        fields.check = StatusFrameFields::ChecksumError;
        return fields;
    }
    fields.check = StatusFrameFields::Valid;
    fields.seqNr = hexByteAt(frame, 0);
    // Code characters that are no hex digits read as 0 while the frame stays valid; codeText still
    // shows them as sent.
    fields.code = hexByteAt(frame, 3);
    fields.codeText = frame.sliced(3, 2);
    fields.parameter = frame.sliced(6, 24);
    return fields;
}

QString commandFrame(QStringView addressHex, uint seqNr, QStringView passcode, QStringView command, bool upperCaseSeqNr)
{
    QString frame = QLatin1String(commandPrefix) % addressHex % hexField(seqNr, 2, upperCaseSeqNr) % passcode % command;
    frame += checksum(frame);
    return frame;
}

QString remoteFrame(QStringView addressHex, uint seqNr, QStringView payload, QStringView passcode)
{
    QString frame = QLatin1String(remotePrefix) % addressHex % hexField(seqNr) % payload % passcode;
    frame += checksum(frame);
    return frame;
}

ClientFrameFields parseClientFrame(QStringView frame, int passcodeLength)
{
    ClientFrameFields fields;
    const qsizetype commandPrefixLength = qsizetype(sizeof(commandPrefix)) - 1;
    const qsizetype remotePrefixLength = qsizetype(sizeof(remotePrefix)) - 1;
    // With a four-character passcode a command frame has 6 + 8 + 2 + 4 + 5 + 2 = 27 characters,
    // and a remote frame has 21 around its payload.
    const qsizetype commandSize = commandPrefixLength + addressDigits + 2 + passcodeLength + commandLength + 2;
    const qsizetype remoteOverhead = remotePrefixLength + addressDigits + 2 + passcodeLength + 2;
    if (frame.startsWith(QLatin1String(commandPrefix)) && frame.size() == commandSize) {
        fields.kind = ClientFrameFields::Command;
        fields.address = frame.sliced(commandPrefixLength, addressDigits);
        fields.passcode = frame.sliced(commandPrefixLength + addressDigits + 2, passcodeLength);
        fields.body = frame.sliced(commandSize - 2 - commandLength, commandLength);
    } else if (frame.startsWith(QLatin1String(remotePrefix)) && frame.size() > remoteOverhead) {
        fields.kind = ClientFrameFields::Remote;
        fields.address = frame.sliced(remotePrefixLength, addressDigits);
        fields.passcode = frame.sliced(frame.size() - 2 - passcodeLength, passcodeLength);
        fields.body = frame.sliced(remotePrefixLength + addressDigits + 2, frame.size() - remoteOverhead);
    } else {
        return fields;
    }
    // A wrong checksum does not clear the fields; the caller has to look at checksumOk as well as
    // at kind.
    fields.checksumOk = frame.last(2) == checksum(frame.chopped(2).toString());
    return fields;
}

namespace Command {

QString acceptCall()
{
    return QStringLiteral("r2000");
}

QString endCall()
{
    return QStringLiteral("r3000");
}

QString openDoor()
{
    return QStringLiteral("102");
}

QString callIndex(uint index)
{
    // Index 10 gives "r10a0". The width of 2 is a minimum, so an index above 255 would make the
    // command longer than five characters.
    return QStringLiteral("r1") % QStringLiteral("%1").arg(index, 2, 16, QLatin1Char('0')) % QLatin1Char('0');
}

QString identifyType()
{
    return QStringLiteral("a0FFC");
}

QString identifyPcb()
{
    return QStringLiteral("a0FFB");
}

bool isRemote(QStringView command)
{
    return command == QLatin1String("102");
}

QString forButton(cCallButton button, uint index)
{
    switch (button) {
    case cCallButton::Call:
        return callIndex(index == 0 ? centralCall : index);
    case cCallButton::Accept:
        return acceptCall();
    case cCallButton::Refuse:
    case cCallButton::HangUp:
        return endCall();
    case cCallButton::OpenDoor:
        return openDoor();
    }
    return QString();
}

} // namespace Command
