#pragma once

#include <QDialog>
#include <QList>

class QComboBox;
class QLineEdit;
class QPushButton;
class SIP_Device;

// Browses the main window's device list and adds, edits and removes devices in place.
class cManageDevicesDialog final : public QDialog
{
    Q_OBJECT

public:
    cManageDevicesDialog(QList<SIP_Device *> *deviceList, QWidget *parent = nullptr);

public slots:
    void addDevice();
    void editDevice();
    void removeDevice();
    void updateLineEdits(int i);
    // Asks for a CSV file of devices and shows what it would add; adds only when confirmed.
    void importDevices();
    void importFile(const QString &path);
    // Writes the device list to a CSV file chosen in a save dialog.
    void exportDevices();
    bool exportFile(const QString &path);

private:
    void refillSelector();
    void enableDeviceButtons();

    QList<SIP_Device *> *deviceList = nullptr;
    QComboBox *cb_device = nullptr;
    QLineEdit *le_ip = nullptr;
    QLineEdit *le_port = nullptr;
    QPushButton *pb_add = nullptr;
    QPushButton *pb_edit = nullptr;
    QPushButton *pb_remove = nullptr;
    QPushButton *pb_import = nullptr;
    QPushButton *pb_export = nullptr;
    QPushButton *pb_close = nullptr;
};
