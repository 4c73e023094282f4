#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFileDevice;
class QIODevice;

// Files the operator names for an export or an import. They may lie in a folder other users can
// write, so whatever is found under the name is not trusted: a link there is never written through
// and only a regular file is ever read.
namespace NoFollowFile {

enum class ReadResult : quint8 { Read, Unreadable, NotRegular, TooLarge };

// The whole of the regular file at `path` (a link to one is read through), if it holds at most
// `largest` bytes. A fifo, a device or a folder is refused without waiting for it, and never more
// than `largest` + 1 bytes are read, whatever `path` turns out to be.
ReadResult readRegular(const QString &path, qint64 largest, QByteArray *data);

// A file written in full or not at all under `path`. The data go into a new file made beside the
// name (exclusively: a name someone planted meanwhile is not taken over), which then takes the
// name. A link found there is replaced, never followed, so the file it leads to stays as it was.
class Writer final
{
public:
    enum class Mode : quint8 {
        OwnerOnly,   // 0600, for a file holding secrets
        LikeExisting // the mode of the file it replaces, or what the umask gives a new file
    };

    Writer(const QString &path, Mode mode);
    ~Writer(); // a file not committed is removed
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    bool open();
    QIODevice &device();
    // Gives the file its name; false (and nothing changed under the name) when anything failed.
    bool commit();
    QString errorString() const { return m_error; }

private:
    void discard();

    QString m_path;
    QString m_tempPath;
    Mode m_mode;
    std::unique_ptr<QFileDevice> m_file;
    QString m_error;
};

} // namespace NoFollowFile
