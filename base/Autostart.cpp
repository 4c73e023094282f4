#include "base/Autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>
#endif

namespace {

// A path as one argument of an Exec line: quoted, with the characters the quoting reserves escaped,
// so a folder name can never add arguments or field codes.
QString execArgument(const QString &path)
{
    QString quoted;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += QLatin1Char('\\');
        if (c == u'%')
            quoted += QLatin1Char('%');
        quoted += c;
    }
    // The desktop entry format reads backslashes once more when it reads the value itself.
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString singleLine(QString text)
{
    // A value that spans lines would start keys of its own.
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

#ifdef Q_OS_WIN
// A shortcut in the user's Startup folder: unlike the Run key it keeps the working folder, where the
// client's Doorlinx.ini is.
bool writeShortcut(const QString &path, const QString &program, const QString &workDir)
{
    const bool initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    IShellLinkW *link = nullptr;
    bool done = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void **>(&link)))) {
        link->SetPath(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(program).utf16()));
        link->SetWorkingDirectory(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(workDir).utf16()));
        link->SetDescription(L"Watch and control the SIP door intercoms on the local network");
        IPersistFile *file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
            done =
                SUCCEEDED(file->Save(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), TRUE));
            file->Release();
        }
        link->Release();
    }
    if (initialised)
        CoUninitialize();
    return done;
}
#endif

} // namespace

namespace Autostart {

QString entryPath()
{
#ifdef Q_OS_WIN
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) +
           QStringLiteral("/Startup/Doorlinx.lnk");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/doorlinx.desktop");
#endif
}

bool isEnabled()
{
    return QFileInfo::exists(entryPath());
}

QString entry(const QString &program, const QString &workDir)
{
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Doorlinx\n"
                                  "Comment=Watch and control the SIP door intercoms on the local network\n"
                                  "Icon=com.veltrona.doorlinx\nTerminal=false\n"
                                  "X-GNOME-Autostart-enabled=true\n");
    text += QStringLiteral("Exec=") + singleLine(execArgument(program)) + QLatin1Char('\n');
    if (!workDir.isEmpty())
        text += QStringLiteral("Path=") + singleLine(workDir) + QLatin1Char('\n');
    return text;
}

bool setEnabled(bool enabled)
{
    const QString path = entryPath();
    if (!enabled)
        return !QFileInfo::exists(path) || QFile::remove(path);

#ifdef Q_OS_WIN
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // A link or junction in its place is not written through: it goes first.
    if ((QFileInfo(path).isSymLink() || QFileInfo(path).isJunction()) && !QFile::remove(path))
        return false;
    return writeShortcut(path, QCoreApplication::applicationFilePath(), QDir::currentPath());
#endif
    // Installed, the launcher beside the binary picks the data folder; otherwise the binary starts in
    // the folder it runs in now, where its Doorlinx.ini is.
    const QString binary = QCoreApplication::applicationFilePath();
    const QString launcher = QFileInfo(binary).absolutePath() + QStringLiteral("/doorlinx-launch");
    const bool installed = QFileInfo(launcher).isExecutable();
    const QString text = entry(installed ? launcher : binary, installed ? QString() : QDir::currentPath());

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile would write the file a link leads to: the link goes and a file of our own takes its
    // place, as for every file the program writes.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

} // namespace Autostart
