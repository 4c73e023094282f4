#pragma once

#include <QtGlobal>

class QDialog;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;

// The four fields shared by the Add Device and Edit Device dialogs.
struct DeviceFields
{
    QLineEdit *name = nullptr;
    QLineEdit *ip = nullptr;
    QLineEdit *port = nullptr;
    QLineEdit *passcode = nullptr;
};

// Builds the fields and lays them out on `dialog` with `buttons` below.
DeviceFields buildDeviceForm(QDialog *dialog, QDialogButtonBox *buttons);

// The name check of both dialogs (what a name may not hold), with its message and the focus.
bool checkName(QDialog *dialog, QLineEdit *name);

// The port and passcode checks with their messages; on a failure the field at fault gets the focus.
bool checkPortAndPasscode(QDialog *dialog, const DeviceFields &fields, quint16 *port);

// Holds back `confirm` while the port field is empty, saying why in both tool tips.
void requirePort(QLineEdit *port, QPushButton *confirm);
