#pragma once

#include <QString>
#include <QStringList>

class QFontMetrics;

// Where a new operator reads the default password: the manual page when one is installed, else the
// README (a source build installs no manual page).
namespace FirstStartHelp {

struct Place
{
    bool manualPage = false;
    QString readme; // a README.md found beside the program, when there is no manual page
};

// Looks for man1/doorlinx.1[.gz] under each of `manualRoots`, else for a README.md in the source
// tree above `programDir` (the build folder sits in it) or in an installation's documentation.
Place find(const QString &programDir, const QStringList &manualRoots);
// The roots a manual page of this program would be installed under.
QStringList manualRoots(const QString &programDir);

// The hint's text for that place, in the operator's language; with `metrics`, a README path is
// shortened so that the first line fits `room` pixels.
QString hintText(const Place &place, const QFontMetrics *metrics = nullptr, int room = 0);

} // namespace FirstStartHelp
