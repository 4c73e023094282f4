#include "app/Doorlinx.h"
#include "base/Translation.h"
#include "base/cShutdownSignals.h"
#include "base/cSingleInstance.h"
#include "events/CommandLine.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <climits>
#include <string>
#include <unistd.h>
#endif

namespace {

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
