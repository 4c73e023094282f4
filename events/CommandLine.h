#pragma once

#include <QString>

class QCommandLineParser;
class QCoreApplication;
struct cEvent;

// The command line both entry points share: the window (`doorlinx`) and the headless run.
namespace CommandLine {

struct Options
{
    bool headless = false;
    bool quiet = false;
};

// Adds --help, --version, --headless and --quiet, with translated descriptions.
void addOptions(QCommandLineParser *parser);
// What the parser found (after process()).
Options optionsOf(const QCommandLineParser &parser);

// Whether these arguments ask for something only the headless program does (help, version or the
// headless run itself), so the window's program hands them over before it creates any window.
bool wantsHeadlessProgram(int argc, const char *const *argv);

// What the headless program says when started without --headless, and when a copy of the same user
// (window or headless) already runs.
QString onlyHeadlessText();
QString alreadyRunsText();
// Why the headless run stopped at start: the reason its UDP port could not be used.
QString notStartedText(const QString &reason);
// What the window says (in a message box and on standard error) when it finds a headless run of the
// same user holding the single-instance name.
QString headlessRunsText();
// The single-instance key a headless run holds besides the common one, so a window that finds a
// copy running can tell a headless run from another window.
QString headlessInstanceKey();

// One line per event on standard output: time, kind, device name and address, detail, tab-separated,
// control and format characters (bidirectional overrides among them) and line separators shown as "?".
QString eventLine(const cEvent &event);

} // namespace CommandLine
