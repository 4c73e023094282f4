/*
 * Loads two translation catalogues and registers them with the running application, keeping only
 * those that were both found and accepted.
 */
#include "base/Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The name is tried from specific to general, for instance doorlinx_de_AT before doorlinx_de.
// Returns null on failure, after deleting the unused translator.
QTranslator *load(const QLocale &locale, const QString &name, const QString &folder)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, name, QStringLiteral("_"), folder) && QCoreApplication::installTranslator(translator))
        return translator;
    delete translator;
    return nullptr;
}

} // namespace

QList<QTranslator *> installTranslations(const QLocale &locale)
{
    QList<QTranslator *> installed;
    // Qt's texts first: translators installed later are asked first, so the client's own win.
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // A braced list is evaluated left to right, which fixes the installation order.
    for (QTranslator *translator : {load(locale, QStringLiteral("qtbase"), qtFolder),
                                    load(locale, QStringLiteral("doorlinx"), QStringLiteral(":/i18n"))}) {
        if (translator)
            installed.append(translator);
    }
    return installed;
}
