/*
 * Turns the raw bytes of standard input into whole lines, with a socket notifier on Unix and a
 * blocking reader thread elsewhere. Both routes end in consume(), which runs in the event loop,
 * keeps the unfinished tail in m_pending and emits the signals. Termination requests are passed on
 * from cShutdownSignals.
 */
#include "sim/ConsoleIo.h"

#include "base/cShutdownSignals.h"

#include <QByteArray>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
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

struct ConsoleIo::Platform
{
    std::unique_ptr<QSocketNotifier> input;
};

ConsoleIo::ConsoleIo(QObject *parent) : QObject(parent), m_platform(std::make_unique<Platform>())
{}

ConsoleIo::~ConsoleIo() = default;

void ConsoleIo::readStandardInput()
{
    m_platform->input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_platform->input.get(), &QSocketNotifier::activated, this, [this]() {
        char buffer[4096];
        // One read per activation is enough, as the notifier fires again while bytes remain. A
        // read may stop in mid-line; consume() allows for that.
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count > 0) {
            consume(QByteArray(buffer, qsizetype(count)), false);
            return;
        }
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        // Zero bytes mean the end, and a lasting error is treated alike. At the end the descriptor
        // stays readable, so an enabled notifier would fire without pause.
        m_platform->input->setEnabled(false);
        consume(QByteArray(), true);
    });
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
            // getline() drops the newline, which consume() needs to see that the line is complete.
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

#endif

void ConsoleIo::watchTerminationSignals()
{
    m_shutdown = std::make_unique<cShutdownSignals>();
    connect(m_shutdown.get(), &cShutdownSignals::shutdownRequested, this, &ConsoleIo::terminationRequested);
}

// Given "li" and then "st\nhe", the second call emits "list" and keeps "he".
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
        // Decoded only once the line is complete, so a multibyte character split between two reads
        // stays whole.
        emit lineRead(QString::fromLocal8Bit(line));
    }
    if (m_pending.size() > maxLine) {
        emit lineRead(QString::fromLocal8Bit(m_pending.left(maxLine)));
        m_pending.clear();
    }
    // A last line without a newline still counts, and goes out before endOfInput.
    if (atEnd) {
        if (!m_pending.isEmpty())
            emit lineRead(QString::fromLocal8Bit(m_pending));
        m_pending.clear();
        emit endOfInput();
    }
}
