#include "monitor/cLogger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString logFolder = QStringLiteral("Logs");
// More open files than this means many devices logged over days: start afresh.
constexpr int maxOpenLogs = 64;
#ifdef Q_OS_UNIX
constexpr bool keepOpen = true;
#else
// Elsewhere an open file cannot be moved or deleted by other programs: one line, one open.
constexpr bool keepOpen = false;
#endif

// A device must not be able to forge or break lines: control characters become "?".
QString printable(QString text)
{
    for (QChar &ch : text) {
        if (ch.category() == QChar::Other_Control)
            ch = QLatin1Char('?');
    }
    return text;
}

// The file identity that tells a moved or deleted file from the one still at its path.
struct FileId
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileId &other) const { return device == other.device && inode == other.inode; }
};

struct Opened
{
    bool ok = false;
    QString refusal; // set when something planted or foreign was found: said to the operator
};

// Log files hold visitors' names: created for the owner only, and never through a planted link
// (which would make the program append device text to a file of the attacker's choice), nor into a
// folder or file another user owns or may write (who could read the lines or plant them).
Opened openForAppend(QFile &file, const QString &path, FileId *id)
{
#ifdef Q_OS_UNIX
    // The folder is opened first, without following a link, and the file below that very folder.
    const int dir = ::open(QFile::encodeName(logFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        struct stat info = {};
        const bool link = ::lstat(QFile::encodeName(logFolder).constData(), &info) == 0 && S_ISLNK(info.st_mode);
        return {false, link ? logFolder + QStringLiteral(" is a symbolic link: no log file is written") : QString()};
    }
    struct stat folder = {};
    if (::fstat(dir, &folder) != 0 || folder.st_uid != ::geteuid()) {
        ::close(dir);
        return {false, logFolder + QStringLiteral(" belongs to another user: no log file is written")};
    }
    // The user's own folder, opened to others by hand or by an older version: closed again.
    if ((folder.st_mode & 077) != 0)
        ::fchmod(dir, 0700);
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    const int fd =
        ::openat(dir, name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    const int error = errno;
    ::close(dir);
    // A link is refused by O_NOFOLLOW; a fifo nobody reads, by O_NONBLOCK.
    if (fd < 0 && error == ELOOP)
        return {false, path + QStringLiteral(" is a symbolic link: not written")};
    if (fd < 0 && error == ENXIO)
        return {false, path + QStringLiteral(" is not a regular file: not written")};
    if (fd < 0)
        return {};
    struct stat info = {};
    // A fifo or device in its place would block or swallow the lines.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {false, path + QStringLiteral(" is not a regular file: not written")};
    }
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        return {false, path + (info.st_uid != ::geteuid() ? QStringLiteral(" belongs to another user: not written")
                                                          : QStringLiteral(" can be written by others: not written"))};
    }
    *id = {quint64(info.st_dev), quint64(info.st_ino)};
    return {file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered,
                      QFileDevice::AutoCloseHandle),
            QString()};
#else
    *id = {};
    file.setFileName(path);
    return {file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered), QString()};
#endif
}

// Whether `path` still names the file that was opened as `id`.
bool stillAt(const QString &path, const FileId &id)
{
#ifdef Q_OS_UNIX
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 &&
           FileId{quint64(info.st_dev), quint64(info.st_ino)} == id;
#else
    Q_UNUSED(id);
    return QFileInfo::exists(path);
#endif
}

} // namespace

struct cLogger::OpenLog
{
    QString path;
    QDate date;
    QFile file;
    FileId id;
    qint64 size = 0; // written and waiting
    QByteArray pending;
    bool full = false;
};

cLogger::cLogger(QObject *parent) : QObject(parent), flushTimer(new QTimer(this))
{
    QDir().mkdir(logFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Zero: the lines of one turn of the event loop (a batch of datagrams) go out together.
    flushTimer->setSingleShot(true);
    flushTimer->setInterval(0);
    connect(flushTimer, &QTimer::timeout, this, &cLogger::flush);
    checkOpenLogs();
    sinceCheck.start();
}

cLogger::~cLogger()
{
    flush();
}

void cLogger::report(const QString &message)
{
    if (reported.contains(message))
        return;
    reported.insert(message);
    emit problem(message);
}

bool cLogger::writePending(OpenLog *log)
{
    if (log->pending.isEmpty())
        return true;
    const qint64 written = log->file.write(log->pending);
    const bool complete = written == log->pending.size();
    log->pending.clear();
    // Disk full or the like: the lines are dropped and the next one opens the file again.
    return complete && keepOpen;
}

void cLogger::flush()
{
    flushTimer->stop();
    for (auto it = logs.begin(); it != logs.end();) {
        if (writePending(it->get()))
            ++it;
        else
            it = logs.erase(it);
    }
}

QString cLogger::logFileName(const QDate &date, const QString &ip)
{
    // Dotted IPv4 text goes into the name as it is. Anything else (IPv6, a host name, or a hostile
    // text) is percent-encoded, dots included, so no separator and no ".." can reach the path and
    // the name stays unique per address.
    static const QRegularExpression dottedIpv4(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,3}(\\.[0-9]{1,3}){3}")));
    const QString part = dottedIpv4.match(ip).hasMatch()
                             ? ip
                             : QString::fromLatin1(QUrl::toPercentEncoding(ip, QByteArray(), QByteArrayLiteral(".~")));
    return logFolder + QStringLiteral("/RemoteLog_") + date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') +
           part + QStringLiteral(".txt");
}

QString cLogger::logLine(const QTime &time, const QString &name, const QString &ip, quint16 seqNr,
                         const QString &status, const QString &param)
{
    return QStringLiteral("%1     Device: %2     Ip: %3     SeqNr: %4     Status: %5     Parameter: %6\n")
        .arg(time.toString(QStringLiteral("[HH:mm:ss]")), printable(name), printable(ip),
             QString::number(seqNr).rightJustified(3, QLatin1Char(' ')),
             printable(status).leftJustified(40, QLatin1Char(' ')), printable(param));
}

void cLogger::checkOpenLogs()
{
    // What waits belongs to the files as they were opened.
    flush();
    refused.clear();
    const QDateTime local = QDateTime::currentDateTime();
    utcOffset = local.offsetFromUtc();
    const QDate today = local.date();
    for (auto it = logs.begin(); it != logs.end();) {
        // A file the operator moved or deleted is started afresh at its path by the next line.
        if ((*it)->date != today || !stillAt((*it)->path, (*it)->id))
            it = logs.erase(it);
        else
            ++it;
    }
}

cLogger::OpenLog *cLogger::logFor(const QString &path, const QDate &date)
{
    const auto known = logs.constFind(path);
    if (known != logs.cend())
        return known->get();
    if (refused.contains(path))
        return nullptr;
    if (logs.size() >= maxOpenLogs) {
        flush();
        logs.clear();
    }
    auto log = std::make_shared<OpenLog>();
    // Not kept when it fails (folder removed, no right to write): a later message tries again.
    const Opened opened = openForAppend(log->file, path, &log->id);
    if (!opened.ok) {
        if (!opened.refusal.isEmpty()) {
            refused.insert(path);
            report(opened.refusal);
        }
        return nullptr;
    }
    log->path = path;
    log->date = date;
    log->size = log->file.size();
    log->full = log->size >= dailyLimit;
    return logs.insert(path, log)->get();
}

void cLogger::logMessage(QString name, QString ip, quint16 seqNr, QString status, QString param)
{
    if (sinceCheck.hasExpired(checkIntervalMs)) {
        checkOpenLogs();
        sinceCheck.restart();
    }
    // Local time costs a look at the time zone file on every call; its offset from UTC is taken
    // once per check instead. Date and time come from the one reading, so they always agree.
    const QDateTime local = QDateTime::currentDateTimeUtc().addSecs(utcOffset);
    const QString path = logFileName(local.date(), ip);
    OpenLog *log = logFor(path, local.date());
    if (!log || log->full)
        return;
    const QTime now = local.time();
    QByteArray line = logLine(now, name, ip, seqNr, status, param).toLatin1();
    if (log->size + line.size() > dailyLimit) {
        // The one line that says why the file ends here; the rest of the day is not written.
        log->full = true;
        line = logLine(now, name, ip, seqNr, QStringLiteral("Log file limit reached"),
                       QStringLiteral("the rest of this day's messages are dropped"))
                   .toLatin1();
    }
    log->size += line.size();
    log->pending += line;
    if (log->pending.size() < pendingLimit) {
        if (!flushTimer->isActive())
            flushTimer->start();
        return;
    }
    if (!writePending(log))
        logs.remove(path);
}
