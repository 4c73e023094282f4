/*
 * Draws the selected device into the main window and carries a block or unblock back to it. On a
 * tick, updateGUI() has shownDevice() take a snapshot of the device and the widgets; if it equals
 * lastShown the tick ends there, otherwise texts, relay LEDs and call buttons are brought up to
 * date. DeviceRules decides from the device's status which buttons show, and callGuard holds a
 * button that has just appeared, so guardCallButtons() has to run before the first tick that shows
 * one.
 */
#include "app/Doorlinx.h"

#include "app/ui_Doorlinx.h"
#include "base/DeviceRules.h"
#include "protocol/DisplayTexts.h"
#include "protocol/SIP_Device.h"
#include "widgets/cPressGuard.h"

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
    // Relay numbers other than 1 and 2 have no LED in this window and are ignored, which also lets
    // the caption below treat "not 1" as 2.
    QPushButton *led = relay == 1 ? ui->pb_relay1 : relay == 2 ? ui->pb_relay2 : nullptr;
    if (!led)
        return;
    const QString &style = on ? ledOnStyle : ledOffStyle;
    // The widget's own style sheet serves as the record of the state shown. Setting one makes Qt
    // parse it and restyle the widget, so an unchanged LED is left alone.
    if (led->styleSheet() != style)
        led->setStyleSheet(style);
    // A screen reader hears the state the colour shows, with the relay's caption.
    const QLabel *caption = relay == 1 ? ui->lbl_relay1 : ui->lbl_relay2;
    const QString name = on ? tr("%1: on").arg(caption->text()) : tr("%1: off").arg(caption->text());
    if (led->accessibleName() != name)
        led->setAccessibleName(name);
}

SIP_Device *Doorlinx::selectedDevice() const
{
    const int index = ui->cb_device->currentIndex();
    // The row in the box is used directly as the index into the site's list, so both must keep the
    // same order. With nothing selected the row is -1, and a list shorter than the box is caught
    // too; both give null, which callers have to check.
    return index >= 0 && index < site->devices().size() ? site->devices().at(index) : nullptr;
}

QWidget *Doorlinx::callFocusTarget() const
{
    // Where a repeated key press does nothing: the field that tells what the press did.
    if (ui->le_deviceStatus->isEnabled() && ui->le_deviceStatus->isVisibleTo(this))
        return ui->le_deviceStatus;
    return ui->cb_device;
}

void Doorlinx::guardCallButtons()
{
    callGuard = new cPressGuard(callButtonHoldMs, this);
    callGuard->setObjectName(QStringLiteral("callButtonGuard"));
    for (QPushButton *button :
         {ui->pb_call, ui->pb_hangUp, ui->pb_accept, ui->pb_refuse, ui->pb_openDoor, ui->pb_hangUp2})
        callGuard->watch(button);
}

void Doorlinx::selectDevice(const QString &ip)
{
    if (ip.isEmpty())
        return;
    // An address the box doesn't hold gives -1 and leaves the selection as it is.
    const int index = ui->cb_device->findData(ip);
    if (index >= 0 && index != ui->cb_device->currentIndex())
        ui->cb_device->setCurrentIndex(index);
}

bool Doorlinx::ShownDevice::operator==(const ShownDevice &other) const
{
    // Whatever updateGUI() draws from has to be compared here and filled in shownDevice(). A value
    // left out could change without a redraw, and the window would go on showing the old one.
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
    // The values are taken by position. Swapping two neighbours of the same type, such as the two
    // relays, would still compile and show the wrong state. The final 0 is widgetFlags, filled in
    // below.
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
    // Two bits per widget, visible then enabled, so the eight widgets use 16 of the 32 bits.
    // pb_hangUp is second and has bits 2 and 3: shown and enabled, it adds 4 + 8 = 12. A change
    // made to these widgets elsewhere thus causes a redraw as well.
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
        // Forgetting the last snapshot makes the next selected device draw in full. Otherwise the
        // same device coming back unchanged could match it and leave the fields empty.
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

    showToolTip(ui->cb_device, DeviceRules::shownName(d->name()));
    setText(ui->le_ip, d->ip());
    setText(ui->le_sw, d->software());
    setText(ui->le_hw, DisplayTexts::hardware(d->hardware()));
    if (ui->check_blockRemote->isChecked() != d->isBlocked())
        ui->check_blockRemote->setChecked(d->isBlocked());

    // A block takes precedence over the connection state. A connection value outside the known
    // range leaves the previous text standing.
    if (d->isBlocked())
        setText(ui->le_remoteConnection, DisplayTexts::blocked());
    else if (d->remCon() >= SIP_Device::RemoteOffline && d->remCon() <= SIP_Device::RemoteReconnected)
        setText(ui->le_remoteConnection, DisplayTexts::connection(d->remCon(), d->id(), d->timeouts(), d->resets()));

    // A status without a row in DeviceRules gives no value here; the status text and the buttons
    // then stay as they were.
    if (const std::optional<DeviceRules::StateButtons> shown = DeviceRules::buttonsFor(d->devStat())) {
        const DeviceRules::StateButtons &row = *shown;
        setText(ui->le_deviceStatus, DisplayTexts::deviceStatus(d->devStat()));
        // Hide first, so two overlapping buttons are never shown together.
        const std::pair<QPushButton *, bool> buttons[] = {
            {ui->pb_call, row.call},     {ui->pb_hangUp, row.hangUp},     {ui->pb_accept, row.accept},
            {ui->pb_refuse, row.refuse}, {ui->pb_openDoor, row.openDoor}, {ui->pb_hangUp2, row.hangUp2}};
        // Qt hands the focus of a hidden button to the next in the chain, which can be another call
        // button or the block check box: a second Space would then end the call or cut the door off.
        QWidget *focused = focusWidget();
        // Remembered during the loop and acted on after both loops, when the buttons have reached
        // their final state. The focused widget is read beforehand because hiding it already moves
        // the focus.
        bool focusHides = false;
        for (const auto &[button, visible] : buttons) {
            if (!visible && !button->isHidden()) {
                focusHides = focusHides || button == focused;
                button->setVisible(false);
            }
        }
        // A button taking the place of another would take the second click of a double-click too.
        for (const auto &[button, visible] : buttons) {
            // isHidden() asks for the button's own flag, not whether it can be seen. With
            // isVisible(), a hidden main window would make a shown button look new on a redraw and
            // hold it again.
            if (visible && button->isHidden()) {
                button->setVisible(true);
                callGuard->hold(button);
            }
        }
        if (focusHides)
            callFocusTarget()->setFocus(Qt::OtherFocusReason);
    }

    setText(ui->le_callNumber, d->callInfo());
    setText(ui->le_ioCallIndex, d->ioInfo());
    setRelayLed(1, d->relay1());
    setRelayLed(2, d->relay2());

    // The check box was matched to the device's block state above, so a blocked device greys out
    // both frames and the call button.
    const bool enabled = !ui->check_blockRemote->isChecked();
    ui->fr_deviceStatus->setEnabled(enabled);
    ui->fr_phoneBook->setEnabled(enabled);
    ui->pb_call->setEnabled(enabled);
    // Taken afresh rather than stored from `now`: the drawing above may have changed the check
    // box, the focus and the widget flags, and the older snapshot would differ at the next tick
    // and cause a needless second redraw.
    lastShown = shownDevice();
}

void Doorlinx::blockDevice(bool block)
{
    SIP_Device *d = selectedDevice();
    if (!d)
        return;
    // A desk asks through the site, naming the device by address and the window as origin; with
    // local devices the object is set directly. The next redraw sets the check box from
    // isBlocked(), so the device's state has the last word.
    if (site->isDesk())
        site->setBlocked(d->ip(), block, QLatin1String(cSite::windowOrigin));
    else
        d->setBlocked(block);
}
