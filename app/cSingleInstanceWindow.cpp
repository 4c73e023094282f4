#include "base/cSingleInstance.h"

#include <QGuiApplication>
#include <QWidget>

#include <memory>

// The one part of the guard that knows windows; a headless run has none to bring forward.
void cSingleInstance::bringForwardOnNextStart(QWidget *window)
{
    // A start seen while the program closes must not bring the closed window back.
    auto closing = std::make_shared<bool>(false);
    connect(qGuiApp, &QGuiApplication::lastWindowClosed, window, [closing] { *closing = true; });
    connect(this, &cSingleInstance::anotherStartSeen, window, [window, closing] {
        if (*closing)
            return;
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
    });
}
