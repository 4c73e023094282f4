#pragma once

#include <QDialog>
#include <QList>

class QLineEdit;
class QPushButton;
class SIP_Device;

// Adds one device, checked and in name order, to the main window's device list.
class cAddDeviceDialog final : public QDialog
{
    Q_OBJECT

public:
    cAddDeviceDialog(QList<SIP_Device *> *deviceList, QWidget *parent = nullptr);

public slots:
    void addDevice();

private:
    QList<SIP_Device *> *deviceList;
    QLineEdit *le_name = nullptr;
    QLineEdit *le_ip = nullptr;
    QLineEdit *le_port = nullptr;
    QLineEdit *le_passcode = nullptr;
    QPushButton *pb_add = nullptr;
    QPushButton *pb_cancel = nullptr;
};
