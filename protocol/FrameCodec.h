#pragma once

#include "base/DeviceRules.h"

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

// A device address as replies name it: a dotted-decimal IPv4 text with its parts read as decimal and
// written without leading zeros ("192.168.001.010" gives "192.168.1.10"); any other text unchanged.
QString replyAddress(const QString &address);

// A device's status frame: the sequence number in two upper-case hex digits, "#", the two code
// characters as given, "@", the parameter padded with blanks (or cut) to 24 characters, the checksum.
QString statusFrame(quint8 seqNr, const QString &code, const QString &param);

// The two characters at `pos` as a hex byte; anything that is not two hex digits (or lies outside
// the text) reads as 0, as the devices' own firmware does.
int hexByteAt(QStringView text, qsizetype pos);

// A status frame as received: 32 characters, "#" at 2, "@" at 5, the checksum of the first 30 last.
struct StatusFrameFields
{
    enum Check { Valid, Malformed, ChecksumError };
    Check check = Malformed;
    int seqNr = 0; // fields below are set only when the frame is valid
    int code = 0;
    QStringView codeText;  // the two code characters as sent
    QStringView parameter; // all 24 characters, blanks kept
};
inline constexpr int statusFrameLength = 32;
// The fields view into `frame`, which must outlive them.
StatusFrameFields parseStatusFrame(QStringView frame);

// Frames the client sends. A command frame: "KSRCMD", the client's address in eight hex digits, the
// sequence number in two, the passcode, the command, the checksum. A remote frame: "KSREM", address,
// sequence number, payload, passcode, checksum.
QString commandFrame(QStringView addressHex, uint seqNr, QStringView passcode, QStringView command,
                     bool upperCaseSeqNr = true);
QString remoteFrame(QStringView addressHex, uint seqNr, QStringView payload, QStringView passcode);

// True when `text` begins as a command or remote frame does (it may be cut short): a device's echo of
// one of the client's frames, which carries the passcode.
bool isClientFrame(QStringView text);

// A client frame as a device takes it apart; `passcodeLength` characters of passcode.
struct ClientFrameFields
{
    enum Kind { None, Command, Remote };
    Kind kind = None;
    bool checksumOk = false;
    QStringView address;
    QStringView passcode;
    QStringView body; // the command, or the remote payload
};
// A command frame has exactly a five-character command; a remote frame any payload of one or more.
ClientFrameFields parseClientFrame(QStringView frame, int passcodeLength = 4);

// The command texts the main window sends.
namespace Command {
QString acceptCall();          // "r2000"
QString endCall();             // "r3000": refuses a ringing call, ends a running one
QString openDoor();            // "102", the one sent as a remote frame
QString callIndex(uint index); // "r1" + index in two lower-case hex digits + "0"
QString identifyType();        // "a0FFC"
QString identifyPcb();         // "a0FFB"
// True for the command that travels as a remote frame.
bool isRemote(QStringView command);
// The phone book's "Central Call", the entry a freshly selected device starts from.
constexpr uint centralCall = 116;
// The command a call button hands to the device; Call dials `index` (0: the Central Call).
QString forButton(cCallButton button, uint index = 0);
} // namespace Command
