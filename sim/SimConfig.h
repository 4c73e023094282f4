#pragma once

#include "sim/SimDevice.h"

#include <QList>
#include <QString>
#include <QStringList>

// Where the simulated devices send their status frames, and which devices there are.
struct SimSetup
{
    QList<SimDeviceConfig> devices;
    QString clientIp = QStringLiteral("127.0.0.1");
    quint16 clientPort = 8112;
    QStringList warnings;
};

namespace SimConfig {

// A passcode as the client's device dialogs store it: up to 4 of 0-9, * and #, padded with F.
// Empty when the text cannot be one.
QString normalisedPasscode(const QString &text);

// "IP:PORT[:PASSCODE[:NAME]]"; false with a reason when the text is not one.
bool parseDeviceOption(const QString &text, SimDeviceConfig *device, QString *error);

// "IP:PORT"; false when the text is not one.
bool parseEndpoint(const QString &text, QString *ip, quint16 *port);

// The devices of a client's Doorlinx.ini (passcodes unscrambled with the installation's key) and
// its own address and port, read the way the client reads them.
SimSetup readClientIni(const QString &path);

// Fills in what a device from the command line or the INI file leaves open (name, id).
void completeDevice(SimDeviceConfig *device, int number);

// Writes DIR/Doorlinx.ini for a demo: three simulated devices and the client on `clientIp`:`clientPort`.
// An existing file is left as it is (the client keeps its own changes there). False with a reason
// when the file cannot be written.
bool writeDemoIni(const QString &dir, const QString &clientIp, quint16 clientPort, QString *message);

// The demo's devices, shared by the INI writer and the tests.
QList<SimDeviceConfig> demoDevices();

} // namespace SimConfig
