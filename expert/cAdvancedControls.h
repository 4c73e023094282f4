#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "protocol/SIP_Device.h"

#include <memory>

class QCloseEvent;
class QSettings;
class QShortcut;

// Sends hand-made relay, I/O, remote and command frames to one device.
class cAdvancedControls : public QWidget
{
    Q_OBJECT

public:
    explicit cAdvancedControls(QWidget *parent = nullptr);
    ~cAdvancedControls() override;

signals:
    void closed();
    void sendDatagram(QString deviceIp, quint16 devicePort, QString datagram);

public slots:
    void deviceListUpdated(QList<SIP_Device *> deviceList);
    void expertMode(bool expert);
    void settingsChanged();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QList<SIP_Device *> deviceList;
    std::unique_ptr<QSettings> settings;
    QShortcut *shortcut = nullptr;
};
