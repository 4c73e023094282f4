#include "sim/ConsoleIo.h"

#include <QByteArray>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#else
#include <QPointer>
#include <iostream>
#include <string>
#include <thread>
#endif

namespace {
// A line longer than this is not a command; it is cut so input cannot grow memory without end.
constexpr qsizetype maxLine = 4096;
} // namespace

#ifdef Q_OS_UNIX

namespace {
int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop reads the pipe.
extern "C" void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}
} // namespace

struct ConsoleIo::Platform
{
    std::unique_ptr<QSocketNotifier> input;
    std::unique_ptr<QSocketNotifier> signal;
};

ConsoleIo::ConsoleIo(QObject *parent) : QObject(parent), m_platform(std::make_unique<Platform>())
{}

ConsoleIo::~ConsoleIo()
{
    if (m_platform->signal) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
    }
}

void ConsoleIo::readStandardInput()
{
    m_platform->input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_platform->input.get(), &QSocketNotifier::activated, this, [this]() {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count > 0) {
            consume(QByteArray(buffer, qsizetype(count)), false);
            return;
        }
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        m_platform->input->setEnabled(false);
        consume(QByteArray(), true);
    });
}

void ConsoleIo::watchTerminationSignals()
{
    if (signalPipe[0] < 0) {
        if (::pipe(signalPipe) != 0)
            return;
        for (const int fd : signalPipe)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    }
    m_platform->signal = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(m_platform->signal.get(), &QSocketNotifier::activated, this, [this]() {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
        emit terminationRequested();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

#else

struct ConsoleIo::Platform
{
};

ConsoleIo::ConsoleIo(QObject *parent) : QObject(parent), m_platform(std::make_unique<Platform>())
{}

ConsoleIo::~ConsoleIo() = default;

void ConsoleIo::readStandardInput()
{
    // No notifier for a console handle here: a reader thread hands each line to the event loop.
    QPointer<ConsoleIo> self(this);
    std::thread([self]() {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QByteArray bytes = QByteArray::fromStdString(line) + '\n';
            QMetaObject::invokeMethod(
                self.data(),
                [self, bytes]() {
                    if (self)
                        self->consume(bytes, false);
                },
                Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self]() {
                if (self)
                    self->consume(QByteArray(), true);
            },
            Qt::QueuedConnection);
    }).detach();
}

void ConsoleIo::watchTerminationSignals()
{}

#endif

void ConsoleIo::consume(const QByteArray &bytes, bool atEnd)
{
    m_pending += bytes;
    for (;;) {
        const qsizetype end = m_pending.indexOf('\n');
        if (end < 0)
            break;
        QByteArray line = m_pending.left(qMin(end, maxLine));
        m_pending.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        emit lineRead(QString::fromLocal8Bit(line));
    }
    if (m_pending.size() > maxLine) {
        emit lineRead(QString::fromLocal8Bit(m_pending.left(maxLine)));
        m_pending.clear();
    }
    if (atEnd) {
        if (!m_pending.isEmpty())
            emit lineRead(QString::fromLocal8Bit(m_pending));
        m_pending.clear();
        emit endOfInput();
    }
}
