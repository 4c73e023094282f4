#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class SIP_Device;

// Changes the name, port and passcode of one device; its address stays.
class cEditDeviceDialog final : public QDialog
{
    Q_OBJECT

public:
    cEditDeviceDialog(SIP_Device *device, QWidget *parent = nullptr);

public slots:
    void editDevice();

private:
    SIP_Device *device;
    QLineEdit *le_name = nullptr;
    QLineEdit *le_ip = nullptr;
    QLineEdit *le_port = nullptr;
    QLineEdit *le_passcode = nullptr;
    QPushButton *pb_apply = nullptr;
    QPushButton *pb_cancel = nullptr;
};
