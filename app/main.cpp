#include "app/Doorlinx.h"
#include "base/Ini.h"
#include "base/SettingsKeys.h"
#include "base/Translation.h"
#include "base/cShutdownSignals.h"
#include "base/cSingleInstance.h"
#include "events/CommandLine.h"
#include "widgets/Accessibility.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QSysInfo>

#include <cstdio>
#include <optional>

#ifdef Q_OS_WIN
#include <QDir>
#include <QStandardPaths>

#include <string>
#include <windows.h>
#endif

#ifdef Q_OS_UNIX
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <unistd.h>
#include <vector>
#endif

namespace {

#ifdef Q_OS_WIN
HANDLE headlessRun = nullptr;

// Ctrl+C, Ctrl+Break and the console's close reach both programs: the headless one ends the run,
// and this one, which would otherwise end at once with the console's own code, waits for it.
BOOL WINAPI leaveConsoleEventToHeadless(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && headlessRun)
        WaitForSingleObject(headlessRun, 4500);
    return TRUE;
}

// doorlinx.exe is a window program: started from a console it has none of its own, so it takes the
// console it was started from (if any) for doorlinx-headless.exe beside it, which gets this very
// command line, and waits for it, so the console's prompt and exit code follow the headless run.
int runHeadlessBeside()
{
    AttachConsole(ATTACH_PARENT_PROCESS);
    SetConsoleCtrlHandler(leaveConsoleEventToHeadless, TRUE);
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
    // On Linux the run takes this very process over; here it is a child, which must not outlive this
    // program when it is ended from outside (Task Manager, a service manager's kill).
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job)
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "doorlinx: doorlinx-headless.exe is not installed next to doorlinx.exe\n");
        return 127;
    }
    if (job)
        AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    headlessRun = process.hProcess;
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
// the folder of this program (a build), else from the libexec folder of the installation this
// program belongs to, found relative to it so any prefix (/usr, /usr/local, a scratch root) works.
int handOverToHeadless(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    // Copied first: the application object may take arguments of its own out of argv.
    std::vector<char *> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    QString dir;
    {
        const QCoreApplication app(argc, argv);
        dir = QCoreApplication::applicationDirPath();
    }
    const QStringList candidates{dir + QStringLiteral("/doorlinx-headless"),
                                 QDir::cleanPath(dir + QStringLiteral("/" DOORLINX_HELPER_DIR "/doorlinx-headless"))};
    for (const QString &path : candidates) {
        const QByteArray name = QFile::encodeName(path);
        if (access(name.constData(), X_OK) == 0)
            execv(name.constData(), arguments.data());
    }
    std::fprintf(stderr, "doorlinx: doorlinx-headless is not installed next to doorlinx or in %s\n",
                 QFile::encodeName(QFileInfo(candidates.last()).path()).constData());
#elif defined(Q_OS_WIN)
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return runHeadlessBeside();
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    std::fprintf(stderr, "doorlinx: the command-line options need doorlinx-headless\n");
#endif
    return 127;
}

// A desk owns no device: several may run for one user, one per desk name (the gateway's own
// window on the same machine among them).
QString instanceKey()
{
    QSettings settings(QString::fromLatin1(Ini::fileName), QSettings::IniFormat);
    if (Ini::value(settings, Settings::siteSource)
            .toString()
            .trimmed()
            .compare(QLatin1String("broker"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("Veltrona Doorlinx");
    QString desk = Ini::value(settings, Settings::siteDeskName).toString().trimmed();
    if (desk.isEmpty())
        desk = QSysInfo::machineHostName();
    return QStringLiteral("Veltrona Doorlinx desk ") +
           QString::fromLatin1(QCryptographicHash::hash(desk.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

} // namespace

int main(int argc, char *argv[])
{
    if (CommandLine::wantsHeadlessProgram(argc, argv))
        return handOverToHeadless(argc, argv);

    QApplication app(argc, argv);
#ifdef Q_OS_WIN
    leaveInstallationFolder();
#endif
    Accessibility::install();
    installTranslations(QLocale::system());
    // Installed first: a signal that arrives during start-up waits for the event loop.
    cShutdownSignals shutdown;

    // Start-up reads many keys, most of them absent, before and while the window is made: the file's
    // top-level names are listed once for all of them (a long device list makes each listing slow).
    QSettings startupReads(QFileInfo(QString::fromLatin1(Ini::fileName)).absoluteFilePath(), QSettings::IniFormat);
    std::optional<Ini::ReadPass> readPass(std::in_place, startupReads);

    cSingleInstance guard(instanceKey());
    if (guard.anotherCopyRuns()) {
        // Another window has been brought forward; a headless run has none, and a start from the
        // desktop menu that ends without a word would look broken.
        if (!cSingleInstance(CommandLine::headlessInstanceKey()).anotherCopyRuns())
            return 0;
        const QString text = CommandLine::headlessRunsText();
        std::fprintf(stderr, "doorlinx: %s\n", text.toLocal8Bit().constData());
        QMessageBox box(QMessageBox::Information, QStringLiteral("Doorlinx"), text, QMessageBox::Ok);
        QObject::connect(&shutdown, &cShutdownSignals::shutdownRequested, &box, &QMessageBox::reject);
        box.exec();
        return 1;
    }
    guard.listen();

    auto window = std::make_unique<Doorlinx>();
    readPass.reset();
    QObject::connect(&shutdown, &cShutdownSignals::shutdownRequested, window.get(), &Doorlinx::shutDown);
    guard.bringForwardOnNextStart(window.get());
    if (const QString reason = guard.unguardedReason(); !reason.isEmpty()) {
        std::fprintf(stderr, "doorlinx: %s\n", qPrintable(reason));
        window->statusBar()->showMessage(reason);
    }
    window->show();
    const int code = app.exec();
    window.reset();
    return code;
}
