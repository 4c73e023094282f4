#include "monitor/cLogger.h"

cLogger::cLogger(QObject * /*parent*/)
{}

void cLogger::logMessage(QString, QString, quint16, QString, QString)
{}
