#pragma once

#include <QList>
#include <QString>

class QComboBox;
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
// The same for every one of `devices` in turn, with the order insertByName() would give them, but
// sorted once: an import of thousands of rows is not thousands of scans of the list.
void insertAllByName(QList<SIP_Device *> *list, const QList<SIP_Device *> &devices);

// Appends an item per device, its name with its address as the item's data, as addItem() would, but
// in one insertion: a thousand devices are not a thousand insertions the box reacts to each time.
void addDevices(QComboBox *box, const QList<SIP_Device *> &devices);

} // namespace Dialogs
