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

} // namespace Dialogs
