/*
 * Finds where the default password is documented and words the first-start hint for it. find
 * checks the manual roots first and README files second, and hintText turns the resulting Place
 * into text, shortening a README path when metrics are given.
 */
#include "app/FirstStartHelp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>

#include <algorithm>

namespace FirstStartHelp {

QStringList manualRoots(const QString &programDir)
{
    return {QDir(programDir).absoluteFilePath(QStringLiteral("../share/man")), QStringLiteral("/usr/local/share/man"),
            QStringLiteral("/usr/share/man")};
}

Place find(const QString &programDir, const QStringList &roots)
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
    // Relative to the program's folder: from /src/build the first entry is /src/README.md, from
    // /src/build/bin the second one is.
    for (const char *relative : {"../README.md", "../../README.md", "../share/doc/doorlinx/README.md"}) {
        const QFileInfo readme(dir.filePath(QLatin1String(relative)));
        if (readme.isFile()) {
            // The canonical path has no ".." or symbolic links left, so the operator sees the
            // file's real place.
            place.readme = QDir::toNativeSeparators(readme.canonicalFilePath());
            return place;
        }
    }
    // With nothing found the place stays empty, and hintText then names the manual page.
    return place;
}

QString hintText(const Place &place, const QFontMetrics *metrics, int room)
{
    if (place.manualPage || place.readme.isEmpty())
        return QCoreApplication::translate("Doorlinx", "Log in (default password: see 'man doorlinx'),\n"
                                                       "then Settings > Manage Devices");
    const QString text = QCoreApplication::translate("Doorlinx", "Log in (default password: see %1),\n"
                                                                 "then Settings > Manage Devices");
    QString path = place.readme;
    if (metrics) {
        // Only the path gives way, from its start: its end names the file and its folder.
        const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
        const int rest = metrics->horizontalAdvance(QString(firstLine).remove(QStringLiteral("%1")));
        // With a room of 300 pixels and 220 taken by the fixed words, the path gets 80; max
        // prevents a negative width.
        path = metrics->elidedText(path, Qt::ElideLeft, std::max(0, room - rest));
    }
    return text.arg(path);
}

} // namespace FirstStartHelp
