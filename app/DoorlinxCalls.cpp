#include "app/Doorlinx.h"

#include "app/ui_Doorlinx.h"
#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"
#include "site/cSite.h"
#include "widgets/DialogPlacement.h"

#include <QMessageBox>

namespace {
constexpr int enterIndexEntry = 16;
} // namespace

void Doorlinx::call()
{
    SIP_Device *device = selectedDevice();
    if (!device)
        return;
    uint index = 0;
    if (ui->cb_phoneBook->currentIndex() == enterIndexEntry) {
        bool ok = false;
        index = ui->le_callIndex->text().toUShort(&ok, 10);
        if (!ok || index == 0 || index > 116) {
            QMessageBox box(QMessageBox::Critical, tr("Index error"),
                            tr("The Call Index must be a number from 1 to 116."), QMessageBox::Ok, this);
            box.resize(box.sizeHint());
            // A message box settles its final size only once shown, so it is placed after that.
            box.show();
            placeDialog(&box, this, Placement::CentredUpperQuarter, -4);
            box.exec();
            ui->le_callIndex->setFocus(Qt::OtherFocusReason);
            return;
        }
    } else {
        index = ui->cb_phoneBook->currentData().toUInt();
    }
    if (site->isDesk())
        site->performCall(device->ip(), int(index), QLatin1String(cSite::windowOrigin));
    else
        device->sendCommand(Command::callIndex(index));
}

void Doorlinx::acceptCall()
{
    if (SIP_Device *device = selectedDevice())
        sendCall(device, cCallButton::Accept, Command::acceptCall());
}

void Doorlinx::refuseCall()
{
    if (SIP_Device *device = selectedDevice())
        sendCall(device, cCallButton::Refuse, Command::endCall());
}

void Doorlinx::hangUp()
{
    if (SIP_Device *device = selectedDevice())
        sendCall(device, cCallButton::HangUp, Command::endCall());
}

void Doorlinx::openDoor()
{
    if (SIP_Device *device = selectedDevice())
        sendCall(device, cCallButton::OpenDoor, Command::openDoor());
}

void Doorlinx::sendCall(SIP_Device *device, cCallButton button, const QString &command)
{
    // On a desk the gateway owns the device and decides; its refusal comes back to the status bar.
    if (site->isDesk())
        site->perform(device->ip(), button, QLatin1String(cSite::windowOrigin));
    else
        device->sendCommand(command);
}

void Doorlinx::resetPhoneBook()
{
    ui->cb_phoneBook->setCurrentIndex(0);
}

void Doorlinx::phoneBookUpdate(QString name)
{
    if (name == ui->cb_phoneBook->itemText(enterIndexEntry)) {
        ui->le_callIndex->setEnabled(true);
    } else {
        ui->le_callIndex->setText(QString());
        ui->le_callIndex->setEnabled(false);
    }
}
