#pragma once

#include <QObject>
#include <QString>

// Appends status messages to one plain-text file per device and day below Logs/.
class cLogger : public QObject
{
    Q_OBJECT

public:
    explicit cLogger(QObject *parent = nullptr);

public slots:
    void logMessage(QString name, QString ip, quint16 seqNr, QString status, QString param);
};
