/*
 * Shows the site's device list in the window's device box and routes the status updates of its
 * devices to the status window, or to this window as long as there is no status window.
 */
#include "app/Doorlinx.h"

#include "app/ui_Doorlinx.h"
#include "monitor/cStatusWindow.h"
#include "protocol/SIP_Device.h"
#include "widgets/Dialogs.h"

void Doorlinx::updateDeviceList()
{
    // The site stores the list and routes to it; the window shows it and feeds its status window.
    site->updateDeviceList();
    showDeviceList();
}

void Doorlinx::showDeviceList()
{
    const QList<SIP_Device *> &deviceList = site->devices();
    ui->cb_device->clear();
    Dialogs::addDevices(ui->cb_device, deviceList);
    for (SIP_Device *device : deviceList) {
        if (statusWindow) {
            // Disconnecting first keeps one connection per device: the list is shown again after
            // edits, and a second connect would deliver an update twice.
            disconnect(device, &SIP_Device::statusUpdate, statusWindow.get(), &cStatusWindow::statusUpdate);
            connect(device, &SIP_Device::statusUpdate, statusWindow.get(), &cStatusWindow::statusUpdate);
        } else {
            disconnect(device, &SIP_Device::statusUpdate, this, &Doorlinx::keepEarlyRow);
            connect(device, &SIP_Device::statusUpdate, this, &Doorlinx::keepEarlyRow);
        }
    }
    updateFirstStartHint();
    emit deviceListUpdated(deviceList);
}
