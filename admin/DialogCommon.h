#pragma once

#include <QList>
#include <QString>

class QDialog;
class QWidget;
class SIP_Device;

namespace Dialogs {

// Fixes the dialog to its size hint, so it cannot be resized.
void fixSize(QDialog *dialog);

// An input error: critical icon, OK button, parented to the dialog that reports it.
void showError(QWidget *parent, const QString &title, const QString &text, const QString &informative = QString());

// Places `device` before the first device whose name compares greater (case-insensitive, by
// character code), so equal names keep their insertion order.
void insertByName(QList<SIP_Device *> *list, SIP_Device *device);

// A device passcode: digits, '*' and '#' only (empty passes).
bool isValidPasscode(const QString &passcode);
// Pads a passcode with 'F' to its stored length of four characters.
QString paddedPasscode(const QString &passcode);
// Four decimal parts from 0 to 255 joined by dots, none with a leading zero.
bool isDottedIPv4(const QString &text);
// A port of a device or of the client: a decimal number from 1025 to 65534.
bool isValidPort(const QString &text, quint16 *port = nullptr);

} // namespace Dialogs
