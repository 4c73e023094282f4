/*
 * Builds a small form for one chosen device and turns each button click into a relay, I/O, remote
 * or command payload. A click locks the buttons for a moment, finds the device by its address, and
 * then either asks the gateway for the frame or builds it here and emits it as a datagram. The
 * form is laid out in fixed drawing units first and scaled afterwards, and the expert mode
 * switches between two heights of that drawing. The settings object opened in the constructor
 * supplies the position, relay captions and client address until the destructor writes the
 * position back.
 */
#include "expert/cAdvancedControls.h"

#include "base/Ini.h"
#include "expert/cAlphabetSpinBox.h"
#include "expert/cHexSpinBox.h"
#include "protocol/FrameCodec.h"
#include "protocol/SIP_Device.h"
#include "widgets/Accessibility.h"
#include "widgets/Dialogs.h"
#include "widgets/StyleSheets.h"
#include "widgets/cFormScale.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>

namespace {

// Drawing units, before scaling. The window is the device box plus a margin of 10 on each side:
// 191 + 20 = 211 in normal mode, 341 + 20 = 361 in expert mode. Change a box height and its window
// height together.
constexpr int windowWidth = 301;
constexpr int normalHeight = 211;
constexpr int expertHeight = 361;
constexpr int deviceBoxNormalHeight = 191;
constexpr int deviceBoxExpertHeight = 341;
constexpr int buttonLockMs = 500;

QPushButton *relayButton(const QString &name, const QString &text, int x, int y, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(x, y, 115, 23);
    button->setFixedSize(115, 23);
    return button;
}

// Returns the concrete box type, so callers need no cast. The range is left to the caller or to
// the box's own constructor.
template<typename Box> Box *digitBox(const QString &name, int x, QWidget *parent)
{
    auto *box = new Box(parent);
    box->setObjectName(name);
    box->setGeometry(x, 20, 49, 20);
    box->setWrapping(true);
    return box;
}

} // namespace

// The order matters: the form must exist before it is measured and scaled, the scale must be known
// before expertMode sets heights, and the settings must be open before the captions are read.
cAdvancedControls::cAdvancedControls(QWidget *parent) : QWidget(parent)
{
    setupForm();
    // Shrunk with its font where the screen is smaller than the drawing.
    scale = cFormScale::fitted(this);
    scale.apply(this);
    setStyleSheet(StyleSheets::readOnlyLineEdit());

    settings = Ini::open();
    move(Ini::position(*settings, Settings::advancedControlsPosition));

    lockTimer = new QTimer(this);
    lockTimer->setObjectName(QStringLiteral("buttonLockTimer"));
    lockTimer->setSingleShot(true);
    lockTimer->setInterval(buttonLockMs);
    // A coarse timer may end the lock 25 ms early.
    lockTimer->setTimerType(Qt::PreciseTimer);
    connect(lockTimer, &QTimer::timeout, this, &cAdvancedControls::enableButtons);

    // setupForm draws the form at its expert height; this folds it to the normal one.
    expertMode(false);
    readRelayCaptions();

    connect(sb_duration, &QSpinBox::valueChanged, this, &cAdvancedControls::spinBoxUpdate);
    // All six buttons share one slot, which tells them apart by sender().
    for (QPushButton *button : {pb_relay1, pb_relay2, pb_io1, pb_io2, pb_remSend, pb_cmdSend})
        connect(button, &QPushButton::clicked, this, &cAdvancedControls::buttonPressed);

    shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &QWidget::close);
}

// Reads the position and writes it back through the caller's settings; syncing them is left to the
// caller.
void cAdvancedControls::storeUnmade(QSettings &settings)
{
    Ini::setPosition(settings, Settings::advancedControlsPosition,
                     Ini::position(settings, Settings::advancedControlsPosition));
}

cAdvancedControls::~cAdvancedControls()
{
    // Saved here and not in closeEvent, so a window that is still open when it is destroyed keeps
    // its place too.
    Ini::setPosition(*settings, Settings::advancedControlsPosition, pos());
    Ini::sync(*settings);
}

void cAdvancedControls::setupForm()
{
    setObjectName(QStringLiteral("cAdvancedControls"));
    setWindowTitle(tr("Advanced Controls"));
    resize(windowWidth, expertHeight);

    gb_device = new QGroupBox(tr("Device"), this);
    gb_device->setObjectName(QStringLiteral("gb_device"));
    gb_device->setGeometry(10, 10, 281, 341);

    cb_device = new QComboBox(gb_device);
    cb_device->setObjectName(QStringLiteral("cb_device"));
    cb_device->setGeometry(10, 20, 261, 20);
    Accessibility::name(cb_device, tr("Selected device"));

    gb_relays = new QGroupBox(tr("Relays / IOs"), gb_device);
    gb_relays->setObjectName(QStringLiteral("gb_relays"));
    gb_relays->setGeometry(10, 50, 261, 131);

    pb_relay1 = relayButton(QStringLiteral("pb_relay1"), tr("Relay 1"), 10, 19, gb_relays);
    pb_relay2 = relayButton(QStringLiteral("pb_relay2"), tr("Relay 2"), 136, 19, gb_relays);
    pb_io1 = relayButton(QStringLiteral("pb_io1"), tr("I/O 1"), 10, 50, gb_relays);
    pb_io2 = relayButton(QStringLiteral("pb_io2"), tr("I/O 2"), 136, 50, gb_relays);

    sb_duration = new QSpinBox(gb_relays);
    sb_duration->setObjectName(QStringLiteral("sb_duration"));
    sb_duration->setGeometry(80, 90, 100, 22);
    // The upper limit is what two hex digits can hold, since payloadFor writes the duration into a
    // field of that width.
    sb_duration->setRange(0, 255);
    sb_duration->setValue(0);
    sb_duration->setWrapping(true);
    sb_duration->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    sb_duration->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Set by hand because spinBoxUpdate is connected only after the form is built; it must match
    // the text for value 0 there.
    sb_duration->setSuffix(QStringLiteral("  OFF"));
    Accessibility::name(sb_duration, tr("Relay duration in seconds"));

    fr_expertMode = new QFrame(gb_device);
    fr_expertMode->setObjectName(QStringLiteral("fr_expertMode"));
    fr_expertMode->setGeometry(0, 180, 281, 161);
    fr_expertMode->setFrameShape(QFrame::NoFrame);
    fr_expertMode->setFrameShadow(QFrame::Plain);

    gb_remote = new QGroupBox(tr("Remote"), fr_expertMode);
    gb_remote->setObjectName(QStringLiteral("gb_remote"));
    gb_remote->setGeometry(10, 10, 261, 51);

    sb_remSel = digitBox<cHexSpinBox>(QStringLiteral("sb_remSel"), 10, gb_remote);
    sb_remSel->setRange(1, 15);
    // A wrapping box narrowed from 0 would land on F; selector 1 is the natural start.
    sb_remSel->setValue(1);
    sb_remParam1 = digitBox<cHexSpinBox>(QStringLiteral("sb_remParam1"), 58, gb_remote);
    sb_remParam1->setRange(0, 15);
    sb_remParam2 = digitBox<cHexSpinBox>(QStringLiteral("sb_remParam2"), 106, gb_remote);
    sb_remParam2->setRange(0, 15);
    Accessibility::name(sb_remSel, tr("Remote key"));
    Accessibility::name(sb_remParam1, tr("Remote parameter %1").arg(1));
    Accessibility::name(sb_remParam2, tr("Remote parameter %1").arg(2));

    pb_remSend = new QPushButton(tr("Send"), gb_remote);
    pb_remSend->setObjectName(QStringLiteral("pb_remSend"));
    pb_remSend->setGeometry(172, 20, 80, 23);

    gb_command = new QGroupBox(tr("Command"), fr_expertMode);
    gb_command->setObjectName(QStringLiteral("gb_command"));
    gb_command->setGeometry(10, 70, 261, 81);

    sb_cmdCmd = digitBox<cAlphabetSpinBox>(QStringLiteral("sb_cmdCmd"), 10, gb_command);
    sb_cmdCmd->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // The boxes are 49 wide but stand 48 apart, so neighbouring borders overlap by one unit.
    const int paramX[4] = {58, 106, 154, 202};
    for (int i = 0; i < 4; ++i) {
        // Object names count from 1 and the array from 0. The array order is also the order of the
        // digits in the command payload.
        sb_cmdParam[i] = digitBox<cHexSpinBox>(QStringLiteral("sb_cmdParam%1").arg(i + 1), paramX[i], gb_command);
        sb_cmdParam[i]->setRange(0, 15);
        Accessibility::name(sb_cmdParam[i], tr("Command parameter %1").arg(i + 1));
    }
    Accessibility::name(sb_cmdCmd, tr("Command letter"));

    pb_cmdSend = new QPushButton(tr("Send"), gb_command);
    pb_cmdSend->setObjectName(QStringLiteral("pb_cmdSend"));
    pb_cmdSend->setGeometry(9, 50, 243, 23);
}

void cAdvancedControls::readRelayCaptions()
{
    pb_relay1->setText(Ini::value(*settings, Settings::relay1).toString());
    pb_relay2->setText(Ini::value(*settings, Settings::relay2).toString());
}

void cAdvancedControls::closeEvent(QCloseEvent *event)
{
    // Reached by Escape as well, as the shortcut calls close(). Closing by itself only hides the
    // widget, so its values remain for the next time it is shown.
    emit closed();
    event->accept();
}

// The list holds plain pointers that buttonPressed follows, so it must be renewed before a removed
// device is deleted. Each update rebuilds the combo box and selects the first device again, or
// none when the list is empty.
void cAdvancedControls::deviceListUpdated(QList<SIP_Device *> list)
{
    deviceList = list;
    cb_device->clear();
    Dialogs::addDevices(cb_device, deviceList);
    setButtonsEnabled(cb_device->count() > 0);
    cb_device->setCurrentIndex(cb_device->count() > 0 ? 0 : -1);
}

void cAdvancedControls::expertMode(bool expert)
{
    // Disabled as well as hidden, and the box and window get fixed heights, so the user cannot
    // drag the hidden part open.
    fr_expertMode->setEnabled(expert);
    fr_expertMode->setVisible(expert);
    gb_device->setFixedHeight(scale.y(expert ? deviceBoxExpertHeight : deviceBoxNormalHeight));
    setFixedSize(scale.size({windowWidth, expert ? expertHeight : normalHeight}));
}

void cAdvancedControls::settingsChanged()
{
    readRelayCaptions();
}

// Changes only the text after the number. The payload carries the number itself: 5 reads "5
// seconds" and is sent as "05".
void cAdvancedControls::spinBoxUpdate(int value)
{
    if (value == 0)
        sb_duration->setSuffix(QStringLiteral("  OFF"));
    else if (value == 1)
        sb_duration->setSuffix(QStringLiteral("  ON"));
    else
        sb_duration->setSuffix(QStringLiteral("  seconds"));
}

void cAdvancedControls::setButtonsEnabled(bool enabled)
{
    for (QPushButton *button : {pb_relay1, pb_relay2, pb_io1, pb_io2, pb_remSend, pb_cmdSend})
        button->setEnabled(enabled);
}

void cAdvancedControls::enableButtons()
{
    setButtonsEnabled(true);
}

void cAdvancedControls::buttonPressed()
{
    const QString deviceIp = cb_device->currentData(Qt::UserRole).toString();
    const QString localHex = ipToHex(Ini::value(*settings, Settings::clientIp).toString());

    // The lock starts before the device is looked up, so a click that finds no device also locks
    // the buttons for 500 ms.
    setButtonsEnabled(false);
    lockTimer->start();

    // sender() is null when the slot is called directly and not by a signal, hence the check
    // below.
    const auto *button = qobject_cast<const QPushButton *>(sender());
    SIP_Device *device = nullptr;
    for (SIP_Device *candidate : std::as_const(deviceList)) {
        if (candidate->ip() == deviceIp) {
            device = candidate;
            break;
        }
    }
    if (!device || !button)
        return;

    // Leaves before the sequence number is touched: no frame is built here, so none of the
    // device's numbers is used up.
    if (framesAtGateway) {
        const auto [command, payload] = payloadFor(button);
        emit frameRequested(device->ip(), command ? QStringLiteral("command") : QStringLiteral("remote"), payload);
        return;
    }
    // The frame must be built before the number is raised, because frameFor reads the current one
    // from the device.
    const QString frame = frameFor(button, localHex, *device);
    // Raw frames are sent once and never awaited, but they still use up the device's number.
    device->incSendSeqNr();
    emit sendDatagram(device->ip(), device->port(), frame);
}

QString cAdvancedControls::frameFor(const QPushButton *button, const QString &localHex, const SIP_Device &device) const
{
    const uint seq = device.sendSeqNr();
    const auto [command, payload] = payloadFor(button);
    // The two builders take their last arguments in opposite order: passcode then payload for a
    // command, payload then passcode for a remote frame.
    return command ? commandFrame(localHex, seq, device.passcode(), payload)
                   : remoteFrame(localHex, seq, payload, device.passcode());
}

std::pair<bool, QString> cAdvancedControls::payloadFor(const QPushButton *button) const
{
    if (button == pb_cmdSend) {
        // The letter comes from the value, which keeps its case and never is an empty half-typed text.
        QString command(QChar(char16_t(sb_cmdCmd->value())));
        for (const cHexSpinBox *param : sb_cmdParam)
            command += hexField(param->value(), 1);
        return {true, command};
    }
    if (button == pb_remSend) {
        return {false, hexField(sb_remSel->value(), 1) + hexField(sb_remParam1->value(), 1) +
                           hexField(sb_remParam2->value(), 1)};
    }
    // The last case catches every button not named before it, so a new button needs its own branch
    // or it acts as I/O 2. Relay 2 with a duration of 16 gives "2" and "10", together "210".
    const QString selector = button == pb_relay1   ? QStringLiteral("1")
                             : button == pb_relay2 ? QStringLiteral("2")
                             : button == pb_io1    ? QStringLiteral("3")
                                                   : QStringLiteral("4");
    return {false, selector + hexField(sb_duration->value(), 2)};
}
