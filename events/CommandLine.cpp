/*
 * Defines the command-line options, decides from the raw arguments whether the headless program is
 * wanted, and makes the texts and event lines the programs print. One context name ties the marked
 * strings to their translation, and one pair of option names serves both adding and reading the
 * options. An event becomes a single tab-separated line, with the fields a device can influence
 * cleaned first.
 */
#include "events/CommandLine.h"

#include "events/cEvent.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstring>

namespace CommandLine {

namespace {

const QString headlessName = QStringLiteral("headless");
const QString quietName = QStringLiteral("quiet");

// The context here must equal the one in each QT_TRANSLATE_NOOP mark, or the lookup falls back to
// the English text. The lookup happens at each call, so a translator has to be installed before
// the text is asked for.
QString translated(const char *text)
{
    return QCoreApplication::translate("CommandLine", text);
}

// A device names itself; what it sends must not start a line of its own, move the cursor or turn
// the text after it around (bidirectional overrides and isolates are format characters).
QString printable(QString text)
{
    // Each character is replaced one for one, so the length stays the same: "Gate\n2" becomes
    // "Gate?2". A tab is a control character too, so a device name cannot add a column to
    // eventLine.
    for (QChar &c : text) {
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            c = QLatin1Char('?');
            break;
        default:
            break;
        }
    }
    return text;
}

} // namespace

void addOptions(QCommandLineParser *parser)
{
    parser->setApplicationDescription(
        translated(QT_TRANSLATE_NOOP("CommandLine", "Doorlinx, the client for SIP door intercoms. Without options it "
                                                    "opens the main window.")));
    parser->addHelpOption();
    parser->addVersionOption();
    parser->addOption(QCommandLineOption(
        headlessName, translated(QT_TRANSLATE_NOOP("CommandLine", "Runs the devices of Doorlinx.ini in the current "
                                                                  "folder without a window: talks to them, writes "
                                                                  "Logs/ and History.db, prints one line per event; "
                                                                  "ends on SIGTERM or SIGINT."))));
    parser->addOption(QCommandLineOption(
        quietName, translated(QT_TRANSLATE_NOOP("CommandLine", "With --headless: prints no event lines."))));
}

Options optionsOf(const QCommandLineParser &parser)
{
    // The order must follow the fields of Options: headless first, then quiet.
    return {parser.isSet(headlessName), parser.isSet(quietName)};
}

// Works on plain argv, so it can run before any application object exists. The spellings repeat
// what addOptions registers and must be changed together with it. Only whole arguments match:
// "--quiet" alone gives false.
bool wantsHeadlessProgram(int argc, const char *const *argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        for (const char *option : {"--headless", "--help", "-h", "--help-all", "-?", "--version", "-v"}) {
            if (std::strcmp(arg, option) == 0)
                return true;
        }
    }
    return false;
}

QString onlyHeadlessText()
{
    return translated(QT_TRANSLATE_NOOP(
        "CommandLine", "This program runs only with --headless; the window is doorlinx without options."));
}

QString alreadyRunsText()
{
    return translated(QT_TRANSLATE_NOOP("CommandLine", "Doorlinx already runs for this user: not started"));
}

QString notStartedText(const QString &reason)
{
    return translated(QT_TRANSLATE_NOOP("CommandLine", "%1: not started")).arg(reason);
}

QString headlessRunsText()
{
#ifdef Q_OS_WIN
    // No systemd there: the run ends from its console or the Task Manager.
    return translated(QT_TRANSLATE_NOOP(
        "CommandLine", "Doorlinx already runs for this user without a window (doorlinx --headless), and only one copy "
                       "can talk to the intercoms. To use the window, stop that run first: press Ctrl+C in the console "
                       "where doorlinx --headless was started, or end doorlinx-headless.exe in the Task Manager, then "
                       "start Doorlinx again."));
#else
    return translated(QT_TRANSLATE_NOOP(
        "CommandLine",
        "Doorlinx already runs as a service for this user, without a window (doorlinx --headless), and "
        "only one copy can talk to the intercoms. To use the window, stop the service first:\n"
        "systemctl --user stop doorlinx-headless\n"
        "(or press Ctrl+C in the terminal where doorlinx --headless was started), then start Doorlinx again."));
#endif
}

QString headlessInstanceKey()
{
    // Not translated, unlike the texts above: two processes running in different languages must
    // still arrive at the same key.
    return QStringLiteral("Veltrona Doorlinx headless");
}

QString eventLine(const cEvent &event)
{
    // There are always five fields and four tabs, so an empty detail leaves a trailing tab and
    // columns keep their place. The line end is left to the caller.
    return QStringList{event.isoTime(), QString(event.kindText()), printable(event.deviceName),
                       printable(event.deviceIp), printable(event.detail)}
        .join(QLatin1Char('\t'));
}

} // namespace CommandLine
