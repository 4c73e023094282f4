/*
 * Lets the operator change the name, port and passcode of an existing device. The constructor
 * fills the form from the device; editDevice() writes the fields back when Apply is clicked and
 * then accepts the dialog. The device is only borrowed, so it must outlive the dialog, and
 * cManageDevicesDialog puts it back into its list by name after an accepted edit.
 */
#include "admin/cEditDeviceDialog.h"

#include "admin/DeviceForm.h"
#include "base/DeviceRules.h"
#include "protocol/SIP_Device.h"
#include "widgets/DialogPlacement.h"
#include "widgets/Dialogs.h"
#include "widgets/StyleSheets.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

cEditDeviceDialog::cEditDeviceDialog(SIP_Device *device, QWidget *parent) : QDialog(parent), device(device)
{
    setModal(true);
    setWindowTitle(tr("Edit Device"));
    setStyleSheet(StyleSheets::readOnlyLineEdit());

    auto *buttons = new QDialogButtonBox(Qt::Horizontal, this);
    // ActionRole closes nothing by itself: the dialog ends through accept() in editDevice(), once
    // the input has passed.
    pb_apply = buttons->addButton(tr("Apply"), QDialogButtonBox::ActionRole);
    pb_cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    const DeviceFields form = buildDeviceForm(this, buttons);
    le_name = form.name;
    le_ip = form.ip;
    le_port = form.port;
    le_passcode = form.passcode;

    le_name->setToolTip(DeviceRules::shownName(device->name()));
    le_name->setText(device->name());
    le_ip->setReadOnly(true);
    le_ip->setText(device->ip());
    le_port->setText(QString::number(device->port()));
    le_passcode->setText(device->passcode());
    requirePort(le_port, pb_apply);

    le_name->setFocus();
    Dialogs::fixSize(this);
    placeDialog(this, parent, Placement::TopLeft);

    connect(pb_apply, &QPushButton::clicked, this, &cEditDeviceDialog::editDevice);
    connect(pb_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Both checks come before the first setter, so refused input leaves the device untouched and the
// dialog open.
void cEditDeviceDialog::editDevice()
{
    // A stored name that holds what a name may not is shown in the field as it is, to be mended here.
    if (!checkName(this, le_name))
        return;
    quint16 port = 0;
    if (!checkPortAndPasscode(this, {le_name, le_ip, le_port, le_passcode}, &port))
        return;
    device->setName(le_name->text());
    device->setPort(port);
    device->setPasscode(DeviceRules::paddedPasscode(le_passcode->text()));
    accept();
}
