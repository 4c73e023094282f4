/*
 * Runs the simulator as a console program: it checks the options, gathers the devices from the INI
 * file and the command line, starts them under one controller and then hands over to the event
 * loop. Operator commands come from a script, then from standard input, and all go through the
 * controller's queue. The exit code is 2 for bad arguments and 1 when the demo file, the script or
 * every device fails. The order of the set-up matters: signals are connected before the objects
 * that emit them are put to work.
 */
#include "sim/ConsoleIo.h"
#include "sim/SimConfig.h"
#include "sim/SimController.h"
#include "sim/SimDevice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout); // one line at a time, also into a pipe
}

void complain(const QString &line)
{
    // Goes to stderr, so problems stay apart from the trace when standard output is piped
    // elsewhere.
    std::fputs(("doorlinx-sim: " + line).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

// Zero is accepted, as it switches the timed action off. On failure *ms is left alone.
bool positiveSeconds(const QString &text, int *ms)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // Written as !(seconds >= 0) so that NaN is refused as well, since every comparison with it is
    // false. The upper limit gives 86400000 ms, which fits an int; "0.5" gives 500.
    if (!ok || !(seconds >= 0) || seconds > 86400)
        return false;
    *ms = int(seconds * 1000);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to exist before the timers and sockets of the devices, and before arguments() is read.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("doorlinx-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays door intercoms on loopback addresses for the Doorlinx client. Type \"help\" at the\n"
                       "prompt for the operator commands."));
    parser.addHelpOption();
    const QCommandLineOption iniOption(QStringLiteral("ini"),
                                       QStringLiteral("Devices and client address from this Doorlinx.ini "
                                                      "(default: ./Doorlinx.ini when no --device is given)."),
                                       QStringLiteral("file"));
    const QCommandLineOption deviceOption(QStringLiteral("device"),
                                          QStringLiteral("Simulate a device (repeatable); PASSCODE defaults to 0000."),
                                          QStringLiteral("IP:PORT[:PASSCODE[:NAME]]"));
    const QCommandLineOption clientOption(QStringLiteral("client"),
                                          QStringLiteral("Where status frames go (default: Client/ip and "
                                                         "Client/port of the INI file, else 127.0.0.1:8112)."),
                                          QStringLiteral("IP:PORT"));
    const QCommandLineOption scriptOption(QStringLiteral("script"),
                                          QStringLiteral("Run the commands of this file first, then those of "
                                                         "standard input."),
                                          QStringLiteral("file"));
    const QCommandLineOption noConsoleOption(QStringLiteral("no-console"),
                                             QStringLiteral("Do not read standard input; run until \"quit\" in "
                                                            "the script, SIGTERM or SIGINT."));
    const QCommandLineOption keepAliveOption(QStringLiteral("keepalive"),
                                             QStringLiteral("Seconds between keep-alive frames (default 10; 0: none)."),
                                             QStringLiteral("seconds"));
    const QCommandLineOption answerOption(QStringLiteral("answer-after"),
                                          QStringLiteral("Seconds until an outgoing call is answered (default 3; "
                                                         "0: only by \"answer\")."),
                                          QStringLiteral("seconds"));
    const QCommandLineOption demoOption(QStringLiteral("write-demo-ini"),
                                        QStringLiteral("Write DIR/Doorlinx.ini with three simulated devices (unless "
                                                       "it exists) and exit."),
                                        QStringLiteral("dir"));
    parser.addOptions({iniOption, deviceOption, clientOption, scriptOption, noConsoleOption, keepAliveOption,
                       answerOption, demoOption});
    // parse() only reports errors, where process() would print and exit by itself; that leaves the
    // exit code and the longer help text to the code below.
    if (!parser.parse(QCoreApplication::arguments())) {
        complain(parser.errorText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        say(parser.helpText());
        say(SimController::helpText());
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        complain(QStringLiteral("unexpected argument \"%1\"; see --help").arg(parser.positionalArguments().first()));
        return 2;
    }

    // Stay empty and 0 without --client, which is how the code below tells that the option was not
    // given.
    QString clientIp;
    quint16 clientPort = 0;
    // Checked ahead of --write-demo-ini, because the demo file takes this address too.
    if (parser.isSet(clientOption) && !SimConfig::parseEndpoint(parser.value(clientOption), &clientIp, &clientPort)) {
        complain(QStringLiteral("--client: \"%1\" is not IP:PORT").arg(parser.value(clientOption)));
        return 2;
    }

    if (parser.isSet(demoOption)) {
        QString message;
        const bool written = SimConfig::writeDemoIni(parser.value(demoOption),
                                                     clientIp.isEmpty() ? QStringLiteral("127.0.0.1") : clientIp,
                                                     clientPort == 0 ? quint16(8112) : clientPort, &message);
        (written ? say : complain)(message);
        // The message went to standard output on success and to stderr on failure; no device is
        // started either way.
        return written ? 0 : 1;
    }

    // Holds the defaults; an option that is not given leaves its field untouched.
    SimTiming timing;
    if (parser.isSet(keepAliveOption) && !positiveSeconds(parser.value(keepAliveOption), &timing.keepAliveMs)) {
        complain(QStringLiteral("--keepalive: seconds from 0 to 86400"));
        return 2;
    }
    if (parser.isSet(answerOption) && !positiveSeconds(parser.value(answerOption), &timing.answerAfterMs)) {
        complain(QStringLiteral("--answer-after: seconds from 0 to 86400"));
        return 2;
    }

    SimSetup setup;
    const QStringList deviceArgs = parser.values(deviceOption);
    // --device alone reads no INI file. With both options the INI devices come first and the
    // --device ones are added behind them.
    if (parser.isSet(iniOption) || deviceArgs.isEmpty()) {
        setup = SimConfig::readClientIni(parser.isSet(iniOption) ? parser.value(iniOption)
                                                                 : QStringLiteral("Doorlinx.ini"));
        // as_const keeps the loop from detaching the list, which would copy it if it were shared.
        for (const QString &warning : std::as_const(setup.warnings))
            complain(warning);
    }
    for (const QString &deviceArg : deviceArgs) {
        SimDeviceConfig device;
        QString error;
        // One bad --device stops the program, whereas trouble in the INI file is only reported as
        // warnings.
        if (!SimConfig::parseDeviceOption(deviceArg, &device, &error)) {
            complain(QStringLiteral("--device \"%1\": %2").arg(deviceArg, error));
            return 2;
        }
        setup.devices << device;
    }
    // Applied after the INI file has been read, so that --client wins over its address.
    if (!clientIp.isEmpty()) {
        setup.clientIp = clientIp;
        setup.clientPort = clientPort;
    }

    // Declared after app, so it is destroyed first, along with the devices it has taken as
    // children.
    SimController controller;
    QObject::connect(&controller, &SimController::output, &app, &say);
    // Queued, because quit() has no effect before exec() runs: a request made while the script is
    // being queued is then delivered once the loop starts.
    QObject::connect(&controller, &SimController::quitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    say(QStringLiteral("doorlinx-sim: status frames go to %1:%2").arg(setup.clientIp).arg(setup.clientPort));
    for (int i = 0; i < setup.devices.size(); ++i) {
        SimDeviceConfig config = setup.devices.at(i);
        // Works on a copy. The number counts from 1 across INI and command-line devices alike.
        SimConfig::completeDevice(&config, i + 1);
        auto *device = new SimDevice(config, QHostAddress(setup.clientIp), setup.clientPort, timing);
        // Added before start(), so that the trace lines of the start-up frames already reach the
        // operator.
        controller.addDevice(device);
        // A device that cannot bind is reported and removed while the others carry on. The message
        // is built first, since removeDevice deletes the device that holds the error text.
        if (!device->start()) {
            complain(QStringLiteral("%1 (%2:%3): %4")
                         .arg(config.name, config.address.toString())
                         .arg(config.port)
                         .arg(device->errorString()));
            controller.removeDevice(device);
        }
    }
    // Covers both an empty configuration and one where no device could start.
    if (controller.devices().isEmpty()) {
        complain(QStringLiteral("no device to simulate; give --device or --ini (see --help)"));
        return 1;
    }

    ConsoleIo console;
    console.watchTerminationSignals();
    QObject::connect(&console, &ConsoleIo::terminationRequested, &app, &QCoreApplication::quit);

    // The whole script is queued before standard input is read, so its commands run ahead of typed
    // ones.
    if (parser.isSet(scriptOption)) {
        QFile script(parser.value(scriptOption));
        if (!script.open(QIODevice::ReadOnly | QIODevice::Text)) {
            complain(QStringLiteral("cannot read the script %1").arg(script.fileName()));
            return 1;
        }
        QTextStream in(&script);
        QString line;
        while (in.readLineInto(&line))
            controller.enqueue(line);
    }
    // endOfInput is not connected in this case, so the end of the script does not stop the
    // program.
    if (parser.isSet(noConsoleOption)) {
        say(QStringLiteral("doorlinx-sim: running; stop it with SIGTERM or Ctrl+C"));
    } else {
        // Connected before reading starts, so that no line and no end of input is missed. Once the
        // input ends, the controller quits after the queue has run.
        QObject::connect(&console, &ConsoleIo::lineRead, &controller, &SimController::enqueue);
        QObject::connect(&console, &ConsoleIo::endOfInput, &controller, &SimController::endOfInput);
        console.readStandardInput();
        say(QStringLiteral("doorlinx-sim: type \"help\" for the commands"));
    }

    // Sockets, timers and queued signals are served only from here on; quit() makes exec() return
    // 0.
    const int code = app.exec();
    say(QStringLiteral("doorlinx-sim: stopped"));
    return code;
}
