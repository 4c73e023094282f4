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

// One line per event on standard output: time, kind, device name and address, detail, tab-separated,
// control characters shown as "?".
QString eventLine(const cEvent &event);

} // namespace CommandLine
