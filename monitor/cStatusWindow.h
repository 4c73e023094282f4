#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "protocol/SIP_Device.h"

#include <memory>

class QCloseEvent;
class QSettings;
class QShortcut;

// Lists every status message of every device, newest first, filterable by device.
class cStatusWindow : public QWidget
{
    Q_OBJECT

public:
    explicit cStatusWindow(QWidget *parent = nullptr);
    ~cStatusWindow() override;

signals:
    void closed();

public slots:
    void deviceListUpdated(QList<SIP_Device *> deviceList);
    void statusUpdate(QString name, QString ip, quint16 seqNr, QString status, QString param);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QList<SIP_Device *> deviceList;
    std::unique_ptr<QSettings> settings;
    QShortcut *shortcut = nullptr;
};
