// doorlinx-headless: the site without a window, linked to doorlinx_core only, so neither Qt Gui nor
// Qt Widgets is ever loaded. `doorlinx --headless` (and --help, --version) hands over to it.
#include "automation/cHomeAutomationBridge.h"
#include "base/Ini.h"
#include "base/Translation.h"
#include "base/cShutdownSignals.h"
#include "base/cSingleInstance.h"
#include "events/CommandLine.h"
#include "events/cEvent.h"
#include "site/cDeskGateway.h"
#include "site/cDeskLink.h"
#include "site/cSite.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("doorlinx"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DOORLINX_VERSION));
    installTranslations(QLocale::system());

    QCommandLineParser parser;
    CommandLine::addOptions(&parser);
#ifdef Q_OS_WIN
    // Without a console window of its own (a pipe, a service, Wine) Qt would answer these two in a
    // message box; a console program prints them.
    if (parser.parse(QCoreApplication::arguments())) {
        if (parser.isSet(QStringLiteral("help"))) {
            QTextStream(stdout) << parser.helpText();
            return 0;
        }
        if (parser.isSet(QStringLiteral("version"))) {
            QTextStream(stdout) << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion()
                                << '\n';
            return 0;
        }
    }
#endif
    parser.process(app);
    const CommandLine::Options options = CommandLine::optionsOf(parser);
    QTextStream err(stderr);
    if (!options.headless) {
        err << CommandLine::onlyHeadlessText() << Qt::endl;
        return 2;
    }

    // Reading a fifo or a device would never end; a window runs on without it, a service must not.
    if (Ini::kindOf(QString::fromLatin1(Ini::fileName)) == Ini::FileKind::Special) {
        err << QCoreApplication::translate("Doorlinx", "Doorlinx.ini is not a regular file: not started") << Qt::endl;
        return 1;
    }

    // Installed first: a signal that arrives during start-up waits for the event loop.
    cShutdownSignals shutdown;
    cSingleInstance guard(QStringLiteral("Veltrona Doorlinx"));
    if (guard.anotherCopyRuns()) {
        err << CommandLine::alreadyRunsText() << Qt::endl;
        return 1;
    }
    // Claimed before the common name, so a window that finds this run also learns that it is one.
    cSingleInstance headlessMark(CommandLine::headlessInstanceKey());
    headlessMark.listen();
    guard.listen();
    if (!guard.unguardedReason().isEmpty())
        err << guard.unguardedReason() << Qt::endl;

    cSite site;
    // The bind result is told once, below, as the reason to stop.
    QObject::connect(&site, &cSite::noticeChanged, &app, [&err](cSite::Notice cause, const QString &text) {
        if (cause != cSite::Bind && !text.isEmpty())
            err << text << Qt::endl;
    });
    QObject::connect(&site, &cSite::problem, &app, [&err](const QString &message) { err << message << Qt::endl; });
    // The bridge's connection, as the window's status bar shows it.
    QObject::connect(site.homeAutomation(), &cHomeAutomationBridge::statusChanged, &app, [&err](const QString &text) {
        if (!text.isEmpty())
            err << text << Qt::endl;
    });
    QObject::connect(site.gateway(), &cDeskGateway::statusChanged, &app, [&err](const QString &text) {
        if (!text.isEmpty())
            err << text << Qt::endl;
    });
    // Two gateways on one base topic would answer every desk twice: the later one gives up.
    QObject::connect(site.gateway(), &cDeskGateway::refused, &app, [] { QCoreApplication::exit(1); });
    QTextStream out(stdout);
    if (!options.quiet) {
        // Flushed per line: a service's journal or a pipe shows each event as it happens.
        QObject::connect(&site, &cSite::eventOccurred, &app,
                         [&out](const cEvent &event) { out << CommandLine::eventLine(event) << Qt::endl; });
    }
    site.keepStoredAddress();
    site.start();
    // Without its UDP port the run could hear no device and would only report every door offline:
    // stop, so the operator (or the service manager's Restart=on-failure) sees why.
    if (const QString bind = site.notice(cSite::Bind); !bind.isEmpty()) {
        err << CommandLine::notStartedText(bind) << Qt::endl;
        return 3;
    }
    site.updateDeviceList();
    site.save();
    QObject::connect(&shutdown, &cShutdownSignals::shutdownRequested, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}
