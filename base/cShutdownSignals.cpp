#include "base/cShutdownSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// At file scope because a signal handler receives no object pointer. End 0 is written, end 1 read.
int signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    // Only async-signal-safe work here: hand the number to the event loop.
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}
} // namespace
#endif

#ifdef Q_OS_WIN
#include <QPointer>

#include <csignal>
#include <windows.h>

namespace {
QPointer<cShutdownSignals> consoleReceiver;

// Called on a thread of its own by the console: Ctrl+C and Ctrl+Break stand for SIGINT, closing the
// console, logging off and shutting down for SIGTERM. The event loop does the work; for the last
// three Windows ends the process once this returns, so it waits a moment for the loop to finish.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    const int number = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
    if (!consoleReceiver)
        return FALSE;
    QMetaObject::invokeMethod(consoleReceiver.data(), "shutdownRequested", Qt::QueuedConnection, Q_ARG(int, number));
    if (number == SIGTERM)
        Sleep(4000);
    return TRUE;
}
} // namespace
#endif

cShutdownSignals::cShutdownSignals(QObject *parent) : QObject(parent)
{
#ifdef Q_OS_WIN
    consoleReceiver = this;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#endif
#ifdef Q_OS_UNIX
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    for (int fd : signalPipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // A burst of signals must never block the handler; a byte that does not fit is one too many anyway.
    ::fcntl(signalPipe[0], F_SETFL, O_NONBLOCK);
    notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &cShutdownSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
#endif
}

cShutdownSignals::~cShutdownSignals()
{
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    consoleReceiver = nullptr;
#endif
#ifdef Q_OS_UNIX
    if (!notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
    for (int &fd : signalPipe) {
        ::close(fd);
        fd = -1;
    }
#endif
}

void cShutdownSignals::readSignal()
{
#ifdef Q_OS_UNIX
    unsigned char byte = 0;
    // One byte per activation is enough: while more wait, the notifier fires again.
    if (::read(signalPipe[1], &byte, 1) == 1)
        emit shutdownRequested(byte);
#endif
}
