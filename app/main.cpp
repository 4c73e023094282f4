#include "app/Doorlinx.h"
#include "base/Translation.h"
#include "base/cShutdownSignals.h"
#include "base/cSingleInstance.h"
#include "site/CommandLine.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>

#include <cstdio>

#ifdef Q_OS_WIN
#include <QDir>
#include <QStandardPaths>

#include <string>
#include <windows.h>
#endif

#ifdef Q_OS_UNIX
#include <climits>
#include <string>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
// doorlinx.exe is a window program: started from a console it has none of its own, so it takes the
// console it was started from (if any) for doorlinx-headless.exe beside it, which gets this very
// command line, and waits for it, so the console's prompt and exit code follow the headless run.
int runHeadlessBeside()
{
    AttachConsole(ATTACH_PARENT_PROCESS);
    wchar_t self[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program(self, length);
    program = program.substr(0, program.find_last_of(L"\\/") + 1) + L"doorlinx-headless.exe";
    // The arguments exactly as given: everything after the first (program) token of the command line.
    const wchar_t *line = GetCommandLineW();
    bool quoted = false;
    for (; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line) {
        if (*line == L'"')
            quoted = !quoted;
    }
    std::wstring command = L"\"" + program + L"\"" + line;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // This program's standard handles (the console taken above, or the pipes it was started with).
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "doorlinx: doorlinx-headless.exe is not installed next to doorlinx.exe\n");
        return 127;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}

// Started from the Start menu or Explorer the working folder is the installation's, which may be
// read-only and goes with an uninstall: the user's data folder takes its place, as the Linux
// launcher does, so Doorlinx.ini, History.db and Logs\ are the user's own.
void leaveInstallationFolder()
{
    if (QDir::current() != QDir(QCoreApplication::applicationDirPath()))
        return;
    const QString data =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Doorlinx");
    if (QDir().mkpath(data))
        QDir::setCurrent(data);
}
#endif

// Runs doorlinx-headless in this process's place, before any window or Gui library is touched: from
// the folder of this program (a build), else from the installation's libexec folder.
int handOverToHeadless(char *argv[])
{
#ifdef Q_OS_UNIX
    std::string sibling;
    char self[PATH_MAX] = {};
    if (const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1); length > 0) {
        sibling.assign(self, size_t(length));
        sibling = sibling.substr(0, sibling.rfind('/') + 1) + "doorlinx-headless";
    }
    for (const std::string &path : {sibling, std::string(DOORLINX_LIBEXEC_DIR "/doorlinx-headless")}) {
        if (!path.empty() && access(path.c_str(), X_OK) == 0)
            execv(path.c_str(), argv);
    }
    std::fprintf(stderr, "doorlinx: doorlinx-headless is not installed next to doorlinx or in %s\n",
                 DOORLINX_LIBEXEC_DIR);
#elif defined(Q_OS_WIN)
    Q_UNUSED(argv);
    return runHeadlessBeside();
#else
    Q_UNUSED(argv);
    std::fprintf(stderr, "doorlinx: the command-line options need doorlinx-headless\n");
#endif
    return 127;
}

} // namespace

int main(int argc, char *argv[])
{
    if (CommandLine::wantsHeadlessProgram(argc, argv))
        return handOverToHeadless(argv);

    QApplication app(argc, argv);
#ifdef Q_OS_WIN
    leaveInstallationFolder();
#endif
    app.setWindowIcon(QIcon(QStringLiteral(":/Icons/AppLogo/Logo.ico")));
    installTranslations(QLocale::system());
    // Installed first: a signal that arrives during start-up waits for the event loop.
    cShutdownSignals shutdown;

    cSingleInstance guard(QStringLiteral("Veltrona Doorlinx"));
    if (guard.anotherCopyRuns())
        return 0;
    guard.listen();

    auto window = std::make_unique<Doorlinx>();
    QObject::connect(&shutdown, &cShutdownSignals::shutdownRequested, window.get(), &Doorlinx::shutDown);
    guard.bringForwardOnNextStart(window.get());
    window->show();
    const int code = app.exec();
    window.reset();
    return code;
}
