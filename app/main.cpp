#include "app/Doorlinx.h"
#include "app/SingleInstance.h"
#include "app/Translation.h"
#include "base/ShutdownSignals.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/Icons/AppLogo/Logo.ico")));
    installTranslations(QLocale::system());
    // Installed first: a signal that arrives during start-up waits for the event loop.
    ShutdownSignals shutdown;

    SingleInstance guard(QStringLiteral("Veltrona Doorlinx"));
    if (guard.anotherCopyRuns())
        return 0;
    guard.listen();

    auto window = std::make_unique<Doorlinx>();
    QObject::connect(&shutdown, &ShutdownSignals::shutdownRequested, window.get(), &Doorlinx::shutDown);
    guard.bringForwardOnNextStart(window.get());
    window->show();
    const int code = app.exec();
    window.reset();
    return code;
}
