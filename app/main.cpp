#include "app/Doorlinx.h"
#include "base/Ini.h"
#include "base/SettingsKeys.h"
#include "base/Translation.h"
#include "base/cShutdownSignals.h"
#include "base/cSingleInstance.h"
#include "events/CommandLine.h"
#include "widgets/Accessibility.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QSysInfo>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <unistd.h>
#include <vector>
#endif

namespace {

// Runs doorlinx-headless in this process's place, before any window or Gui library is touched: from
// the folder of this program (a build), else from the libexec folder of the installation this
// program belongs to, found relative to it so any prefix (/usr, /usr/local, a scratch root) works.
int handOverToHeadless(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    // Copied first: the application object may take arguments of its own out of argv.
    std::vector<char *> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    QString dir;
    {
        const QCoreApplication app(argc, argv);
        dir = QCoreApplication::applicationDirPath();
    }
    const QStringList candidates{dir + QStringLiteral("/doorlinx-headless"),
                                 QDir::cleanPath(dir + QStringLiteral("/" DOORLINX_HELPER_DIR "/doorlinx-headless"))};
    for (const QString &path : candidates) {
        const QByteArray name = QFile::encodeName(path);
        if (access(name.constData(), X_OK) == 0)
            execv(name.constData(), arguments.data());
    }
    std::fprintf(stderr, "doorlinx: doorlinx-headless is not installed next to doorlinx or in %s\n",
                 QFile::encodeName(QFileInfo(candidates.last()).path()).constData());
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    std::fprintf(stderr, "doorlinx: the command-line options need doorlinx-headless\n");
#endif
    return 127;
}

// A desk owns no device: several may run for one user, one per desk name (the gateway's own
// window on the same machine among them).
QString instanceKey()
{
    QSettings settings(QString::fromLatin1(Ini::fileName), QSettings::IniFormat);
    if (Ini::value(settings, Settings::siteSource)
            .toString()
            .trimmed()
            .compare(QLatin1String("broker"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("Veltrona Doorlinx");
    QString desk = Ini::value(settings, Settings::siteDeskName).toString().trimmed();
    if (desk.isEmpty())
        desk = QSysInfo::machineHostName();
    return QStringLiteral("Veltrona Doorlinx desk ") +
           QString::fromLatin1(QCryptographicHash::hash(desk.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

} // namespace

int main(int argc, char *argv[])
{
    if (CommandLine::wantsHeadlessProgram(argc, argv))
        return handOverToHeadless(argc, argv);

    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/Icons/AppLogo/Logo.ico")));
    Accessibility::install();
    installTranslations(QLocale::system());
    // Installed first: a signal that arrives during start-up waits for the event loop.
    cShutdownSignals shutdown;

    cSingleInstance guard(instanceKey());
    if (guard.anotherCopyRuns()) {
        // Another window has been brought forward; a headless run has none, and a start from the
        // desktop menu that ends without a word would look broken.
        if (!cSingleInstance(CommandLine::headlessInstanceKey()).anotherCopyRuns())
            return 0;
        const QString text = CommandLine::headlessRunsText();
        std::fprintf(stderr, "doorlinx: %s\n", text.toLocal8Bit().constData());
        QMessageBox box(QMessageBox::Information, QStringLiteral("Doorlinx"), text, QMessageBox::Ok);
        QObject::connect(&shutdown, &cShutdownSignals::shutdownRequested, &box, &QMessageBox::reject);
        box.exec();
        return 1;
    }
    guard.listen();

    auto window = std::make_unique<Doorlinx>();
    QObject::connect(&shutdown, &cShutdownSignals::shutdownRequested, window.get(), &Doorlinx::shutDown);
    guard.bringForwardOnNextStart(window.get());
    if (const QString reason = guard.unguardedReason(); !reason.isEmpty()) {
        std::fprintf(stderr, "doorlinx: %s\n", qPrintable(reason));
        window->statusBar()->showMessage(reason);
    }
    window->show();
    const int code = app.exec();
    window.reset();
    return code;
}
