/*
 * Shows the form for one new device and puts the checked device into a list that belongs to the
 * caller. The constructor builds the shared form and wires the buttons; addDevice then tests name,
 * address, port, passcode and duplicates in that order. The first failure shows a message and
 * leaves the dialog open with its input. The dialog sends no signal of its own on success: the new
 * entry in the list is the result.
 */
#include "admin/cAddDeviceDialog.h"

#include "admin/DeviceForm.h"
#include "base/DeviceRules.h"
#include "protocol/SIP_Device.h"
#include "widgets/DialogPlacement.h"
#include "widgets/Dialogs.h"
#include "widgets/StyleSheets.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

// The list is used through the caller's pointer, so it must outlive the dialog.
cAddDeviceDialog::cAddDeviceDialog(QList<SIP_Device *> *deviceList, QWidget *parent)
    : QDialog(parent), deviceList(deviceList)
{
    setModal(true);
    setWindowTitle(tr("Add Device"));
    setStyleSheet(StyleSheets::readOnlyLineEdit());

    auto *buttons = new QDialogButtonBox(Qt::Horizontal, this);
    pb_add = buttons->addButton(tr("Add"), QDialogButtonBox::ActionRole);
    pb_cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    const DeviceFields form = buildDeviceForm(this, buttons);
    le_name = form.name;
    le_ip = form.ip;
    le_port = form.port;
    le_passcode = form.passcode;
    // The devices' usual port; emptied, it holds back "Add" at once instead of failing after it.
    le_port->setText(QStringLiteral("8111"));
    requirePort(le_port, pb_add);

    le_name->setFocus();
    // The size is fixed before placing, because the position is worked out from the dialog's size.
    Dialogs::fixSize(this);
    placeDialog(this, parent, Placement::LeftVerticallyCentred);

    connect(pb_add, &QPushButton::clicked, this, &cAddDeviceDialog::addDevice);
    connect(pb_cancel, &QPushButton::clicked, this, &QDialog::close);
}

void cAddDeviceDialog::addDevice()
{
    if (le_name->text().isEmpty()) {
        Dialogs::showError(this, tr("Invalid Name"), tr("A name is required to add the device."));
        le_name->setFocus();
        return;
    }
    if (!checkName(this, le_name))
        return;
    if (!DeviceRules::isDottedIPv4(le_ip->text())) {
        Dialogs::showError(this, tr("IP error"), tr("The IP entered is not a valid IPv4 address."));
        le_ip->setFocus();
        return;
    }
    quint16 port = 0;
    // The braces fill DeviceFields by position, so they must follow its order of declaration.
    if (!checkPortAndPasscode(this, {le_name, le_ip, le_port, le_passcode}, &port))
        return;

    const QString ip = le_ip->text();
    const bool known = std::any_of(deviceList->cbegin(), deviceList->cend(),
                                   [&ip](const SIP_Device *device) { return device->ip() == ip; });
    if (known) {
        Dialogs::showError(this, tr("Duplicate Device"),
                           tr("Couldn't add device. A device with this IP address already exists."));
        le_ip->setFocus();
        return;
    }
    // A passcode typed as 12 is stored as 12FF. The list takes the pointer; the dialog keeps none.
    Dialogs::insertByName(deviceList,
                          new SIP_Device(le_name->text(), ip, port, DeviceRules::paddedPasscode(le_passcode->text()),
                                         QString(), QString(), QString()));
    // close() leaves the dialog result at Rejected, even after a device was added.
    close();
}
