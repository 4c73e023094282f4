/*
 * Turns numeric device states into translated texts for display. The functions keep no state and
 * share one translation context; the literals are marked with QT_TRANSLATE_NOOP because the
 * extraction tool cannot see through translated.
 */
#include "app/DisplayTexts.h"

#include <QCoreApplication>

#include <iterator>

namespace DisplayTexts {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("Doorlinx", text);
}

} // namespace

QString connection(int remCon, const QString &id, int timeouts, int resets)
{
    QString online = translated(QT_TRANSLATE_NOOP("Doorlinx", "Online")) +
                     (id.isEmpty() ? QString() : QStringLiteral(" (") + id + QLatin1Char(')'));
    switch (remCon) {
    case 0:
        return translated(QT_TRANSLATE_NOOP("Doorlinx", "Offline"));
    case 1:
        return online;
    case 2:
        return translated(QT_TRANSLATE_NOOP("Doorlinx", "Timeout"));
    case 3:
        // A single reset without timeouts is not worth showing. Timeouts 2 and resets 3 append "
        // 2-3"; 0 and 2 append " 0-2".
        if (timeouts == 0 && resets <= 1)
            return online;
        return online + QStringLiteral(" %1-%2").arg(timeouts).arg(resets);
    default:
        return QString();
    }
}

QString deviceStatus(int devStat)
{
    static const char *const texts[] = {
        QT_TRANSLATE_NOOP("Doorlinx", "SIP unregistered"), QT_TRANSLATE_NOOP("Doorlinx", "SIP registered"),
        QT_TRANSLATE_NOOP("Doorlinx", "Calling"),          QT_TRANSLATE_NOOP("Doorlinx", "Ringing"),
        QT_TRANSLATE_NOOP("Doorlinx", "Connected"),
    };
    // devStat is the index, so the order of the texts matters: 3 is "Ringing". Values such as -1
    // or 5 give an empty text.
    return devStat >= 0 && devStat < int(std::size(texts)) ? translated(texts[devStat]) : QString();
}

QString loginState(bool loggedIn)
{
    // The trailing blank keeps the label off the window's edge.
    return loggedIn ? translated(QT_TRANSLATE_NOOP("Doorlinx", "Logged In "))
                    : translated(QT_TRANSLATE_NOOP("Doorlinx", "Logged Out "));
}

} // namespace DisplayTexts
