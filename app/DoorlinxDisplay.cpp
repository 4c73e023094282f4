#include "app/Doorlinx.h"

#include "app/ui_Doorlinx.h"
#include "base/DeviceRules.h"
#include "protocol/DisplayTexts.h"
#include "protocol/SIP_Device.h"

namespace {

const QString ledOnStyle = QStringLiteral(
    "background-color: qradialgradient(spread:pad, cx:0.5, cy:0.5,radius:0.5, fx:0.2, fy:0.2, stop:0 rgba(191, "
    "255, 187, 255),stop:0.443182 rgba(109, 255, 104, 255), stop:1 rgba(0, 214, 0, 255));border: 1px solid "
    "black;border-radius: 8px;");
const QString ledOffStyle = QStringLiteral(
    "background-color: qradialgradient(spread:pad, cx:0.5, cy:0.5,radius:0.5, fx:0.2, fy:0.2, stop:0 rgba(255, "
    "193, 187, 255),stop:0.426136 rgba(255, 86, 86, 255), stop:1 rgba(237, 0, 0, 255));border: 1px solid "
    "black;border-radius: 8px;");

// The tick runs ten times a second; touching a widget only on a change keeps it nearly free.
void setText(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

void showToolTip(QWidget *widget, const QString &tip)
{
    if (widget->toolTip() != tip)
        widget->setToolTip(tip);
}

} // namespace

void Doorlinx::setRelayLed(quint16 relay, bool on)
{
    QPushButton *led = relay == 1 ? ui->pb_relay1 : relay == 2 ? ui->pb_relay2 : nullptr;
    if (!led)
        return;
    const QString &style = on ? ledOnStyle : ledOffStyle;
    if (led->styleSheet() != style)
        led->setStyleSheet(style);
}

SIP_Device *Doorlinx::selectedDevice() const
{
    const int index = ui->cb_device->currentIndex();
    return index >= 0 && index < site->devices().size() ? site->devices().at(index) : nullptr;
}

QWidget *Doorlinx::callFocusTarget(int devStat) const
{
    // The button that took the place of the one pressed; after a call, the device selector.
    switch (devStat) {
    case SIP_Device::Calling:
        return ui->pb_hangUp;
    case SIP_Device::Ringing:
        return ui->pb_accept;
    case SIP_Device::Connected:
        return ui->pb_hangUp2;
    default:
        return ui->cb_device;
    }
}

void Doorlinx::selectDevice(const QString &ip)
{
    if (ip.isEmpty())
        return;
    const int index = ui->cb_device->findData(ip);
    if (index >= 0 && index != ui->cb_device->currentIndex())
        ui->cb_device->setCurrentIndex(index);
}

bool Doorlinx::ShownDevice::operator==(const ShownDevice &other) const
{
    return device == other.device && remCon == other.remCon && devStat == other.devStat && timeouts == other.timeouts &&
           resets == other.resets && blocked == other.blocked && relay1 == other.relay1 && relay2 == other.relay2 &&
           blockChecked == other.blockChecked && focused == other.focused && widgetFlags == other.widgetFlags &&
           name == other.name && ip == other.ip && software == other.software && hardware == other.hardware &&
           id == other.id && callInfo == other.callInfo && ioInfo == other.ioInfo;
}

Doorlinx::ShownDevice Doorlinx::shownDevice() const
{
    ShownDevice shown;
    const SIP_Device *d = ui->cb_device->count() > 0 ? selectedDevice() : nullptr;
    if (!d)
        return shown;
    shown = {d,
             d->name(),
             d->ip(),
             d->software(),
             d->hardware(),
             d->id(),
             d->callInfo(),
             d->ioInfo(),
             d->remCon(),
             d->devStat(),
             d->timeouts(),
             d->resets(),
             d->isBlocked(),
             d->relay1(),
             d->relay2(),
             ui->check_blockRemote->isChecked(),
             focusWidget(),
             0};
    int bit = 0;
    for (const QWidget *widget :
         {static_cast<const QWidget *>(ui->pb_call), static_cast<const QWidget *>(ui->pb_hangUp),
          static_cast<const QWidget *>(ui->pb_accept), static_cast<const QWidget *>(ui->pb_refuse),
          static_cast<const QWidget *>(ui->pb_openDoor), static_cast<const QWidget *>(ui->pb_hangUp2),
          static_cast<const QWidget *>(ui->fr_deviceStatus), static_cast<const QWidget *>(ui->fr_phoneBook)}) {
        shown.widgetFlags |= quint32(widget->isVisibleTo(this)) << bit++;
        shown.widgetFlags |= quint32(widget->isEnabled()) << bit++;
    }
    return shown;
}

void Doorlinx::updateGUI()
{
    // Ten times a second: most ticks find the selected device as they left it.
    const ShownDevice now = shownDevice();
    if (now.device && lastShown && *lastShown == now)
        return;
    const SIP_Device *d = now.device;
    if (!d) {
        lastShown.reset();
        showToolTip(ui->cb_device, QString());
        for (QLineEdit *edit : {ui->le_ip, ui->le_sw, ui->le_hw, ui->le_remoteConnection, ui->le_deviceStatus})
            setText(edit, QString());
        setRelayLed(1, false);
        setRelayLed(2, false);
        ui->check_blockRemote->setChecked(false);
        if (ui->cb_phoneBook->currentIndex() != 0)
            ui->cb_phoneBook->setCurrentIndex(0);
        setText(ui->le_callIndex, QString());
        ui->pb_call->setEnabled(false);
        return;
    }

    showToolTip(ui->cb_device, d->name());
    setText(ui->le_ip, d->ip());
    setText(ui->le_sw, d->software());
    setText(ui->le_hw, DisplayTexts::hardware(d->hardware()));
    if (ui->check_blockRemote->isChecked() != d->isBlocked())
        ui->check_blockRemote->setChecked(d->isBlocked());

    if (d->remCon() >= SIP_Device::RemoteOffline && d->remCon() <= SIP_Device::RemoteReconnected)
        setText(ui->le_remoteConnection, DisplayTexts::connection(d->remCon(), d->id(), d->timeouts(), d->resets()));

    if (const std::optional<DeviceRules::StateButtons> shown = DeviceRules::buttonsFor(d->devStat())) {
        const DeviceRules::StateButtons &row = *shown;
        setText(ui->le_deviceStatus, DisplayTexts::deviceStatus(d->devStat()));
        // Hide first, so two overlapping buttons are never shown together.
        const std::pair<QPushButton *, bool> buttons[] = {
            {ui->pb_call, row.call},     {ui->pb_hangUp, row.hangUp},     {ui->pb_accept, row.accept},
            {ui->pb_refuse, row.refuse}, {ui->pb_openDoor, row.openDoor}, {ui->pb_hangUp2, row.hangUp2}};
        // Qt hands the focus of a hidden button to the next in the chain, which can be the block
        // check box: a second Space would then cut the door off.
        QWidget *focused = focusWidget();
        bool focusHides = false;
        for (const auto &[button, visible] : buttons) {
            if (!visible && button->isVisible()) {
                focusHides = focusHides || button == focused;
                button->setVisible(false);
            }
        }
        for (const auto &[button, visible] : buttons) {
            if (visible)
                button->setVisible(true);
        }
        if (focusHides)
            callFocusTarget(d->devStat())->setFocus(Qt::OtherFocusReason);
    }

    setText(ui->le_callNumber, d->callInfo());
    setText(ui->le_ioCallIndex, d->ioInfo());
    setRelayLed(1, d->relay1());
    setRelayLed(2, d->relay2());

    const bool enabled = !ui->check_blockRemote->isChecked();
    ui->fr_deviceStatus->setEnabled(enabled);
    ui->fr_phoneBook->setEnabled(enabled);
    ui->pb_call->setEnabled(enabled);
    lastShown = shownDevice();
}

void Doorlinx::blockDevice(bool block)
{
    if (SIP_Device *d = selectedDevice())
        d->setBlocked(block);
}
