/*
 * Chooses the hint that tells an operator how to log in and add the first device. find takes the
 * roots from manualRoots and the path from sourceReadme and fills a Place; hintText turns that
 * Place into text. Nothing is kept between calls.
 */
#include "app/FirstStartHelp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>

#include <algorithm>

namespace FirstStartHelp {

// The order is the search order: the installation the program sits in comes before the system
// folders.
QStringList manualRoots(const QString &programDir)
{
    return {QDir(programDir).absoluteFilePath(QStringLiteral("../share/man")), QStringLiteral("/usr/local/share/man"),
            QStringLiteral("/usr/share/man")};
}

// Empty when the build does not define the path; find then skips this candidate.
QString sourceReadme()
{
#ifdef DOORLINX_SOURCE_README
    return QStringLiteral(DOORLINX_SOURCE_README);
#else
    return QString();
#endif
}

// A manual page ends the search at once, so readme is filled only when manualPage is false.
Place find(const QString &programDir, const QStringList &roots, const QString &sourceReadme)
{
    Place place;
    for (const QString &root : roots) {
        for (const char *name : {"man1/doorlinx.1.gz", "man1/doorlinx.1"}) {
            if (QFileInfo(QDir(root).filePath(QLatin1String(name))).isFile()) {
                place.manualPage = true;
                return place;
            }
        }
    }
    const QDir dir(programDir);
    QStringList candidates;
    for (const char *relative : {"../README.md", "../../README.md", "../share/doc/doorlinx/README.md"})
        candidates << dir.filePath(QLatin1String(relative));
    // A build folder outside the source tree finds it only by the path it was built from.
    if (!sourceReadme.isEmpty())
        candidates << sourceReadme;
    for (const QString &candidate : candidates) {
        const QFileInfo readme(candidate);
        if (readme.isFile()) {
            // The canonical path has no ".." or symbolic links left, so the operator can read it
            // as it stands.
            place.readme = QDir::toNativeSeparators(readme.canonicalFilePath());
            return place;
        }
    }
    return place;
}

// The cases go from most to least specific, and login overrides them all. Without metrics the path
// is inserted uncut.
QString hintText(const Place &place, const QFontMetrics *metrics, int room, bool loggedIn)
{
    if (loggedIn)
        return QCoreApplication::translate("Doorlinx", "Add the first device: Settings > Manage Devices");
    if (place.manualPage)
        return QCoreApplication::translate("Doorlinx", "Log in (default password: see 'man doorlinx'),\n"
                                                       "then Settings > Manage Devices");
    // Neither a manual page nor a README here: only the documentation in general can be named.
    if (place.readme.isEmpty())
        return QCoreApplication::translate("Doorlinx", "Log in (default password: see the documentation),\n"
                                                       "then Settings > Manage Devices");
    const QString text = QCoreApplication::translate("Doorlinx", "Log in (default password: see %1),\n"
                                                                 "then Settings > Manage Devices");
    QString path = place.readme;
    if (metrics) {
        // Only the folders give way, from their start: the file name stays whole, and as much of its
        // folder as fits.
        const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
        // Measured on the translated line without its placeholder, so each language gets its own
        // room.
        const int rest = metrics->horizontalAdvance(QString(firstLine).remove(QStringLiteral("%1")));
        // For /src/doorlinx/README.md the last separator is at 13, so cut is 14 and the name is
        // README.md. Without a separator cut is 0 and the whole path counts as the name.
        const int cut = int(path.lastIndexOf(QDir::separator())) + 1;
        const QString name = path.mid(cut);
        // With room 300, rest 200 and a name 60 wide, the folders get 40 pixels; a negative result
        // becomes 0.
        const int folderRoom = std::max(0, room - rest - metrics->horizontalAdvance(name));
        path = metrics->elidedText(path.left(cut), Qt::ElideLeft, folderRoom) + name;
    }
    return text.arg(path);
}

} // namespace FirstStartHelp
