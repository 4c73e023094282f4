#pragma once

#include <QList>

class QLocale;
class QTranslator;

// Installs on the application the translators for `locale`: Qt's own texts, when the system has
// them, and the client's captions. They are children of the application; the list lets a caller
// remove them again. A locale without a translation installs nothing and leaves the English captions.
QList<QTranslator *> installTranslations(const QLocale &locale);
