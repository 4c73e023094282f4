#include "app/Doorlinx.h"

#include "app/ui_Doorlinx.h"
#include "protocol/SIP_Device.h"
#include "widgets/DialogPlacement.h"

#include <QMessageBox>

namespace {
// Position in the phone book counted from 0, so the seventeenth entry.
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
    windowButton(cCallButton::Call, index);
}

void Doorlinx::windowButton(cCallButton button, uint callIndex)
{
    // The state check the other views get as well: a button the display tick has not hidden yet
    // sends nothing the device's state no longer offers.
    if (SIP_Device *device = selectedDevice())
        site->perform(device->ip(), button, QLatin1String(cSite::windowOrigin), callIndex);
}

void Doorlinx::acceptCall()
{
    windowButton(cCallButton::Accept);
}

void Doorlinx::refuseCall()
{
    windowButton(cCallButton::Refuse);
}

void Doorlinx::hangUp()
{
    windowButton(cCallButton::HangUp);
}

void Doorlinx::openDoor()
{
    windowButton(cCallButton::OpenDoor);
}

void Doorlinx::resetPhoneBook()
{
    // If another entry was selected, this change also runs phoneBookUpdate(), which clears and
    // locks a typed index.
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
