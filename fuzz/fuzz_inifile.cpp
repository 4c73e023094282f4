// Any text as Doorlinx.ini, loaded by a real main window and stored again by its destructor: the
// duplicate rule, the scrambling, case-insensitive keys, the settling of "Client/ip" and "Client/port".
// The stored file must then read back as a well-formed device list that a second start keeps as it is.
#include "FuzzSupport.h"

#include "app/Doorlinx.h"
#include "base/Ini.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

struct Entry
{
    QString name, ip, port, authentication, software, hardware, id;
    bool operator==(const Entry &o) const
    {
        return name == o.name && ip == o.ip && port == o.port && authentication == o.authentication &&
               software == o.software && hardware == o.hardware && id == o.id;
    }
};

// Reads the file as stored by the program itself, which writes every key in one spelling.
QList<Entry> storedList(const QString &path)
{
    QSettings ini(path, QSettings::IniFormat);
    QList<Entry> list;
    const int size = ini.beginReadArray(QStringLiteral("DeviceList/device"));
    for (int i = 0; i < size; ++i) {
        ini.setArrayIndex(i);
        const auto text = [&ini](const char *key) { return ini.value(QLatin1String(key)).toString(); };
        list << Entry{text("name"),     text("ip"),       text("port"), text("authentication"),
                      text("software"), text("hardware"), text("id")};
    }
    ini.endArray();

    // A valid value the program kept may still stand in another spelling.
    const QString ip = Ini::value(ini, Settings::clientIp).toString();
    bool local = false;
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        local = local || (address.protocol() == QAbstractSocket::IPv4Protocol && address == QHostAddress(ip));
    Fuzz::check(local || ip == QLatin1String("127.0.0.1"), "Client/ip settles to an address of this machine");
    bool number = false;
    const uint port = Ini::value(ini, Settings::clientPort).toString().trimmed().toUInt(&number);
    Fuzz::check(number && port >= 1024 && port <= 65535, "Client/port settles to 1024..65535");
    return list;
}

void runClient()
{
    auto window = std::make_unique<Doorlinx>();
    QCoreApplication::processEvents();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never deleted: Qt's own statics would outlive it at exit.
    new QApplication(*argc, *argv);
    // One start first, so process-wide caches (fonts, styles) exist before the first input.
    LLVMFuzzerTestOneInput(nullptr, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A fresh folder per input: QSettings caches files by path.
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    const QString path = work.filePath(QStringLiteral("Doorlinx.ini"));
    {
        QFile ini(path);
        Fuzz::check(ini.open(QIODevice::WriteOnly), "writable work folder");
        if (size > 0)
            ini.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    runClient();
    const QList<Entry> first = storedList(path);
    QSet<QString> ips;
    for (const Entry &entry : first)
        ips.insert(entry.ip);
    Fuzz::check(ips.size() == first.size(), "no address stored twice");
    Fuzz::check(QFile::permissions(path) ==
                    (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
                "the stored file is owner-only");

    // The program's own file must survive another start unchanged.
    runClient();
    Fuzz::check(storedList(path) == first, "a stored list loads and stores again unchanged");

    QDir::setCurrent(previous);
    return 0;
}
