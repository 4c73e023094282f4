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
// tree above `programDir` (the build folder sits in it), in an installation's documentation, or at
// `sourceReadme` (the source tree this program was built from, wherever its build folder is).
Place find(const QString &programDir, const QStringList &manualRoots, const QString &sourceReadme = QString());
// The README of the source tree this program was built from.
QString sourceReadme();
// The roots a manual page of this program would be installed under.
QStringList manualRoots(const QString &programDir);

// The hint's text for that place, in the operator's language; with `metrics`, the folders of a
// README path are shortened so that the first line fits `room` pixels (the file name stays whole).
// Once logged in, only the way to the first device is left to say.
QString hintText(const Place &place, const QFontMetrics *metrics = nullptr, int room = 0, bool loggedIn = false);

} // namespace FirstStartHelp
