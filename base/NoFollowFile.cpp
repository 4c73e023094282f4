#include "base/NoFollowFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace NoFollowFile {

namespace {

ReadResult readAtMost(QFile &file, qint64 largest, QByteArray *data)
{
    // One byte more than allowed tells a file over the cap without reading the rest of it.
    *data = file.read(largest + 1);
    if (file.error() != QFileDevice::NoError)
        return ReadResult::Unreadable;
    if (data->size() > largest) {
        data->clear();
        return ReadResult::TooLarge;
    }
    return ReadResult::Read;
}

#ifdef Q_OS_UNIX
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
#endif

} // namespace

#ifdef Q_OS_UNIX
ReadResult readRegular(const QString &path, qint64 largest, QByteArray *data)
{
    data->clear();
    // Non-blocking, so a fifo with no writer cannot hold the open; what was opened is then checked,
    // not the name, which may have been changed in between.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == EISDIR ? ReadResult::NotRegular : ReadResult::Unreadable;
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return ReadResult::NotRegular;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return ReadResult::Unreadable;
    }
    return readAtMost(file, largest, data);
}
#else
ReadResult readRegular(const QString &path, qint64 largest, QByteArray *data)
{
    data->clear();
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return ReadResult::NotRegular;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Unreadable;
    return readAtMost(file, largest, data);
}
#endif

Writer::Writer(const QString &path, Mode mode) : m_path(path), m_mode(mode)
{}

Writer::~Writer()
{
    discard();
}

QIODevice &Writer::device()
{
    return *m_file;
}

#ifdef Q_OS_UNIX
bool Writer::open()
{
    const QByteArray name = QFile::encodeName(m_path);
    mode_t mode = m_mode == Mode::OwnerOnly ? 0600 : 0666;
    bool keepMode = false;
    struct stat found = {};
    if (::lstat(name.constData(), &found) == 0) {
        if (S_ISDIR(found.st_mode)) {
            m_error = QString::fromLocal8Bit(std::strerror(EISDIR));
            return false;
        }
        // Only a file's own mode is taken over: a link's says nothing, and it is replaced.
        if (m_mode == Mode::LikeExisting && S_ISREG(found.st_mode)) {
            mode = found.st_mode & 0777;
            keepMode = true;
        }
    }
    const QFileInfo info(m_path);
    const QString stem = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.');
    for (int attempt = 0; attempt < 32; ++attempt) {
        const QString candidate = stem + QString::number(QRandomGenerator::system()->generate64(), 36);
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            m_error = systemError();
            return false;
        }
        m_tempPath = candidate;
        // The umask narrows a new file's mode; a file that is replaced keeps its own.
        if (keepMode && ::fchmod(fd, mode) != 0) {
            m_error = systemError();
            ::close(fd);
            discard();
            return false;
        }
        auto file = std::make_unique<QFile>();
        if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            m_error = file->errorString();
            ::close(fd);
            discard();
            return false;
        }
        m_file = std::move(file);
        return true;
    }
    m_error = QString::fromLocal8Bit(std::strerror(EEXIST));
    return false;
}

bool Writer::commit()
{
    if (!m_file || m_tempPath.isEmpty())
        return false;
    bool ok = m_file->flush() && m_file->error() == QFileDevice::NoError && ::fsync(m_file->handle()) == 0;
    if (!ok)
        m_error = m_file->error() != QFileDevice::NoError ? m_file->errorString() : systemError();
    m_file->close();
    // rename() replaces whatever has the name, a link included, and never writes where it leads.
    if (ok && std::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_path).constData()) != 0) {
        m_error = systemError();
        ok = false;
    }
    if (ok)
        m_tempPath.clear();
    discard();
    return ok;
}

void Writer::discard()
{
    if (m_file)
        m_file->close();
    m_file.reset();
    if (!m_tempPath.isEmpty())
        ::unlink(QFile::encodeName(m_tempPath).constData());
    m_tempPath.clear();
}
#else
bool Writer::open()
{
    auto file = std::make_unique<QSaveFile>(m_path);
    if (!file->open(QIODevice::WriteOnly) ||
        (m_mode == Mode::OwnerOnly && !file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))) {
        m_error = file->errorString();
        file->cancelWriting();
        return false;
    }
    m_file = std::move(file);
    return true;
}

bool Writer::commit()
{
    auto *file = static_cast<QSaveFile *>(m_file.get());
    const bool ok = file && file->commit();
    if (!ok && file)
        m_error = file->errorString();
    m_file.reset();
    return ok;
}

void Writer::discard()
{
    if (auto *file = static_cast<QSaveFile *>(m_file.get()))
        file->cancelWriting();
    m_file.reset();
}
#endif

} // namespace NoFollowFile
