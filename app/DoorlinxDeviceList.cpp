#include "app/Doorlinx.h"

#include "app/ui_Doorlinx.h"
#include "monitor/cStatusWindow.h"
#include "protocol/SIP_Device.h"

void Doorlinx::updateDeviceList()
{
    // The site stores the list and routes to it; the window shows it and feeds its status window.
    site->updateDeviceList();
    const QList<SIP_Device *> &deviceList = site->devices();
    ui->cb_device->clear();
    for (SIP_Device *device : deviceList) {
        ui->cb_device->addItem(device->name(), device->ip());
        disconnect(device, &SIP_Device::statusUpdate, statusWindow.get(), &cStatusWindow::statusUpdate);
        connect(device, &SIP_Device::statusUpdate, statusWindow.get(), &cStatusWindow::statusUpdate);
    }
    updateFirstStartHint();
    emit deviceListUpdated(deviceList);
}
