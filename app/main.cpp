#include "app/Doorlinx.h"
#include "app/ShutdownSignals.h"
#include "app/SingleInstance.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/Icons/AppLogo/Logo.ico")));

    SingleInstance guard(QStringLiteral("Veltrona Doorlinx"));
    if (guard.anotherCopyRuns())
        return 0;
    guard.listen();

    auto window = std::make_unique<Doorlinx>();
    ShutdownSignals shutdown;
    QObject::connect(&shutdown, &ShutdownSignals::shutdownRequested, window.get(), &QWidget::close);
    window->show();
    const int code = app.exec();
    window.reset();
    return code;
}
