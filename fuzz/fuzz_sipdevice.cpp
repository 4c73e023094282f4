// Any datagram from a device's address (or another), fed to a SIP_Device in a state chosen by the
// first input bytes: identification step, call state, pending frames, blocked, timed out, flags.
//
// Input: flags, preset, commands, then chunks of [header][length][bytes].
//   flags   bit 0 blocked, 1 offline, 2 log, 3 timed out after the preset
//   preset  low 3 bits: state reached through valid frames (see presets below)
//   commands bit 0 remote frame "102", 1 "r2000", 2 "r1000", 3 five command bytes from the input
//   header  bit 0 append the right checksum to the first 30 bytes, 1 force the "#" and "@"
//           separators, 2 sent from another address, 3 fire timer (header >> 4) of the device
//           afterwards, then bit 7 toggles blocked
#include "FuzzSupport.h"

#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QString deviceIp = QStringLiteral("192.168.1.30");
const QString otherIp = QStringLiteral("192.168.1.31");
const QString passcode = QStringLiteral("1234");

QString statusFrame(int seq, const char *code, const QString &param)
{
    return ::statusFrame(quint8(seq), QLatin1String(code), param);
}

struct Step
{
    const char *code;
    const char *param;
};

// Each preset is a series of valid frames; the first one also starts identification.
const QList<QList<Step>> presets = {
    {},
    {{"0A", ""}},                                                                    // identification step 1
    {{"0A", ""}, {"32", "00000000b01"}},                                             // step 2
    {{"0A", ""}, {"32", "00000000b01"}, {"32", "00000000b13"}},                      // identification done
    {{"0A", "V2.10"}, {"4C", "1"}},                                                  // idle and registered
    {{"4C", "1"}, {"01", "101"}},                                                    // ringing
    {{"4C", "1"}, {"01", "101"}, {"05", "101"}},                                     // connected
    {{"07", "102"}, {"46", "0000000007q11020000000"}, {"1E", "000000000000000105"}}, // calling, relays on
};

class Observer final : public QObject
{
public:
    explicit Observer(SIP_Device &device)
    {
        connect(&device, &SIP_Device::sendDatagram, this, [](QString ip, quint16, QString frame) {
            Fuzz::check(ip == deviceIp, "frames go to the device only");
            Fuzz::check(frame.size() >= 2, "a frame carries its checksum");
            Fuzz::check(checksumMatches(QStringView(frame).chopped(2), QStringView(frame).last(2)),
                        "every frame sent carries its right checksum");
        });
        const auto message = [](QString, QString ip, quint16 seqNr, QString, QString) {
            Fuzz::check(ip == deviceIp, "messages name the device");
            Fuzz::check(seqNr <= 256, "sequence number in range");
        };
        connect(&device, &SIP_Device::statusUpdate, this, message);
        connect(&device, &SIP_Device::logMessage, this, message);
    }
};

void checkState(const SIP_Device &device)
{
    Fuzz::check(device.devStat() >= SIP_Device::SipUnregistered && device.devStat() <= SIP_Device::Connected,
                "device status 0..4");
    Fuzz::check(device.remCon() >= SIP_Device::RemoteOffline && device.remCon() <= SIP_Device::RemoteReconnected,
                "connection state 0..3");
    Fuzz::check(device.sendSeqNr() <= 255, "send sequence number 0..255");
    Fuzz::check(device.seqNr() <= 256, "received sequence number 0..256");
}

void fireTimer(SIP_Device &device, int which)
{
    const QList<QTimer *> timers = device.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    if (timers.isEmpty())
        return;
    QTimer *timer = timers.at(which % timers.size());
    // As if it expired now; a repetition timer may delete itself (deferred) while handling it.
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

QTemporaryDir *workDir = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Never deleted: Qt's own statics would outlive it at exit.
    new QCoreApplication(*argc, *argv);
    workDir = new QTemporaryDir;
    QFile ini(workDir->filePath(QStringLiteral("Doorlinx.ini")));
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[Client]\nip=192.168.1.10\n[MainWindow]\nrelay1=Door\nrelay2=Light\n"
                  "[HardwareID]\n01=Door station\nA7=Keypad unit\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input in(data, size);
    const uint8_t flags = in.byte();
    const uint8_t preset = in.byte();
    const uint8_t commands = in.byte();

    // The device opens Doorlinx.ini in the working directory; libFuzzer needs its own back.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(workDir->path());
    {
        SIP_Device device(QStringLiteral("Door"), deviceIp, 5060, passcode, QStringLiteral("V1.0"), QString(),
                          QString());
        Observer observer(device);

        int seq = 1;
        for (const Step &step : presets.at(preset & 7))
            device.getDatagram(deviceIp, 5060, statusFrame(seq++, step.code, QString::fromLatin1(step.param)));
        if (flags & 8)
            QMetaObject::invokeMethod(&device, "timedOut", Qt::DirectConnection);
        if (commands & 1)
            device.sendCommand(Command::openDoor());
        if (commands & 2)
            device.sendCommand(Command::acceptCall());
        if (commands & 4)
            device.sendCommand(QStringLiteral("r1000"));
        if (commands & 8)
            device.sendCommand(QString::fromLatin1(in.take(5)));
        device.setBlocked(flags & 1);
        device.setOffline(flags & 2);
        device.setLogEnabled(flags & 4);
        checkState(device);

        while (!in.atEnd()) {
            const uint8_t header = in.byte();
            QByteArray bytes = in.take(in.byte());
            if ((header & 2) && bytes.size() >= 6) {
                bytes[2] = '#';
                bytes[5] = '@';
            }
            if ((header & 1) && bytes.size() >= 30) {
                bytes.truncate(30);
                bytes += checksum(QString::fromLatin1(bytes)).toLatin1();
            }
            const QString text = Fuzz::datagramText(bytes);
            const StatusFrameFields fields = parseStatusFrame(text);
            Fuzz::check(fields.check != StatusFrameFields::Valid ||
                            (fields.parameter.size() == 24 && fields.seqNr <= 255 && fields.code <= 255),
                        "a valid status frame has a 24-character parameter and byte fields");
            device.getDatagram(header & 4 ? otherIp : deviceIp, 5060, text);
            checkState(device);
            if (header & 8) {
                fireTimer(device, header >> 4);
                checkState(device);
            }
            if (header & 0x80)
                device.setBlocked(!device.isBlocked());
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDir::setCurrent(previous);
    return 0;
}
