/*
 * Builds the main window's controls, actions and menus, and switches them between the logged-out
 * and the logged-in state. createActions() leaves the window logged out, with the View and
 * Settings menus disabled; loggedIn() enables them and hands out their shortcuts, and logout()
 * takes both back and closes the two extra windows. The enabled state of logoutAct doubles as the
 * login flag that other methods of the window read, so it must change together with the menus.
 */
#include "app/Doorlinx.h"

#include "app/ui_Doorlinx.h"
#include "base/Ini.h"
#include "expert/cAdvancedControls.h"
#include "monitor/cStatusWindow.h"
#include "protocol/DisplayTexts.h"
#include "widgets/DialogPlacement.h"

#include "app/cCallIndexValidator.h"
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>

namespace {

QString relayCaption(QSettings &settings, const Settings::Key &key, const QString &fallback)
{
    QString caption = Ini::value(settings, key).toString();
    if (!caption.isEmpty())
        return caption;
    // The fallback is written back, so the key exists in the settings to be edited. A caption
    // emptied there returns to the fallback at the next start.
    Ini::setValue(settings, key, fallback);
    return fallback;
}

} // namespace

// Has to run before setupAutomation() and setupDesk(): they add to settingsMenu, and the latter
// also uses the manage and advanced actions made here.
void Doorlinx::createActions()
{
    const QPoint position = Ini::position(settings(), Settings::mainWindowPosition);
    const QString relay1 = relayCaption(settings(), Settings::relay1, QStringLiteral("Relay 1"));
    const QString relay2 = relayCaption(settings(), Settings::relay2, QStringLiteral("Relay 2"));
    move(position);
    keepOnScreen(this);
    ui->lbl_relay1->setText(relay1);
    ui->lbl_relay2->setText(relay2);

    // This limits typing only; call() checks the text again and refuses 0 and an empty field with
    // a message.
    ui->le_callIndex->setValidator(new cCallIndexValidator(0, 116, this));

    // The starting state until a device's status is known. updateGUI() later changes a button only
    // where its hidden flag differs from what the status asks for.
    ui->pb_accept->hide();
    ui->pb_call->show();
    ui->pb_hangUp->hide();
    ui->pb_hangUp2->hide();
    ui->pb_openDoor->hide();
    ui->pb_refuse->hide();
    setRelayLed(1, false);
    setRelayLed(2, false);
    setupCallShortcuts();
    guardCallButtons();

    // Shown in the operator's language; the call index in each entry's data is what is sent.
    ui->cb_phoneBook->addItem(tr("Central Call"), 116);
    // Button 1 gets index 101 and button 15 gets 115, so "Call Button 3" sends 103. The width of 2
    // pads single digits with a space.
    for (int button = 1; button <= 15; ++button)
        ui->cb_phoneBook->addItem(tr("Call Button %1").arg(button, 2), 100 + button);
    // This entry must stay at row 16, after the central call at 0 and the buttons at 1 to 15:
    // call() and phoneBookUpdate() recognise it by that row. It carries no data, as the index
    // comes from the text field.
    ui->cb_phoneBook->addItem(tr("Enter Index"));
    ui->cb_phoneBook->setCurrentIndex(0);
    ui->le_callIndex->setEnabled(false);

    const auto makeAction = [this](const QString &text, const QString &shortcut, const QString &tip) {
        auto *action = new QAction(text, this);
        if (!shortcut.isEmpty())
            action->setShortcut(QKeySequence(shortcut));
        action->setStatusTip(tip);
        return action;
    };
    closeAct = makeAction(tr("&Close"), QStringLiteral("Ctrl+C"), tr("Closes the application"));
    connect(closeAct, &QAction::triggered, this, &QWidget::close);
    // No shortcut yet for this and the other View and Settings actions; loggedIn() sets them.
    statusWindowAct = makeAction(tr("&Status Window"), QString(), tr("Show/Hide the Status Data window"));
    statusWindowAct->setCheckable(true);
    connect(statusWindowAct, &QAction::triggered, this, &Doorlinx::showStatusWindow);
    advancedControlsAct = makeAction(tr("&Advanced Controls"), QString(), tr("Show/Hide the Advanced Controls window"));
    advancedControlsAct->setCheckable(true);
    connect(advancedControlsAct, &QAction::triggered, this, &Doorlinx::showAdvancedControls);
    manageDevicesAct = makeAction(tr("&Manage Devices"), QString(), tr("Opens the Manage Devices window"));
    connect(manageDevicesAct, &QAction::triggered, this, &Doorlinx::manageDevices);
    globalSettingsAct = makeAction(tr("&Global Settings"), QString(), tr("Opens the Global Settings window"));
    connect(globalSettingsAct, &QAction::triggered, this, &Doorlinx::globalSettings);
    loginAct = makeAction(tr("&Login"), QStringLiteral("Ctrl+L"), tr("Login to gain access to View and Settings menu"));
    connect(loginAct, &QAction::triggered, this, &Doorlinx::login);
    logoutAct = makeAction(tr("Log&out"), QStringLiteral("Ctrl+O"), tr("Logout"));
    logoutAct->setEnabled(false);
    connect(logoutAct, &QAction::triggered, this, &Doorlinx::logout);
    changePasswordAct = makeAction(tr("Change &Password"), QStringLiteral("Ctrl+P"), tr("Change the User Password"));
    connect(changePasswordAct, &QAction::triggered, this, &Doorlinx::changePassword);
    aboutAct = makeAction(tr("About"), QString(), QString());
    connect(aboutAct, &QAction::triggered, this, &Doorlinx::about);

    fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(closeAct);
    viewMenu = menuBar()->addMenu(tr("&View"));
    viewMenu->addAction(statusWindowAct);
    viewMenu->addAction(advancedControlsAct);
    settingsMenu = menuBar()->addMenu(tr("&Settings"));
    settingsMenu->addAction(manageDevicesAct);
    settingsMenu->addAction(globalSettingsAct);
    loginMenu = menuBar()->addMenu(tr("&Login"));
    loginMenu->addAction(loginAct);
    loginMenu->addAction(logoutAct);
    loginMenu->addAction(changePasswordAct);
    infoMenu = menuBar()->addMenu(tr("&Info"));
    infoMenu->addAction(aboutAct);
    viewMenu->setEnabled(false);
    settingsMenu->setEnabled(false);

    loginStateLabel = new QLabel(DisplayTexts::loginState(false));
    loginStateLabel->setAlignment(Qt::AlignRight);
    // Keeps the label from being squeezed below the width of the logged-out text when the status
    // bar is short of room.
    loginStateLabel->setMinimumSize(loginStateLabel->sizeHint());
    statusBar()->addPermanentWidget(loginStateLabel, 0);
    statusBar()->setSizeGripEnabled(false);
}

void Doorlinx::setupCallShortcuts()
{
    // A button's shortcut acts only while the button shows, so each key does what the visible
    // button of the selected device does, and nothing in a state without that button.
    const std::pair<QPushButton *, const char *> keys[] = {
        {ui->pb_accept, "Ctrl+Shift+A"}, {ui->pb_refuse, "Ctrl+Shift+R"},  {ui->pb_openDoor, "Ctrl+Shift+O"},
        {ui->pb_hangUp, "Ctrl+Shift+H"}, {ui->pb_hangUp2, "Ctrl+Shift+H"},
    };
    // The two hang-up buttons share a key, which works while at most one of them is visible. With
    // both showing, Qt would treat the key as ambiguous and click neither.
    for (const auto &[button, key] : keys) {
        const QKeySequence sequence(QString::fromLatin1(key));
        // Set after the text, since QAbstractButton::setText() replaces the shortcut with the
        // text's own mnemonic or none. Code that renames one of these buttons later has to set the
        // shortcut again.
        button->setShortcut(sequence);
        button->setToolTip(QStringLiteral("%1 (%2)").arg(button->text(), sequence.toString(QKeySequence::NativeText)));
    }
}

void Doorlinx::loggedIn()
{
    makeAdvancedControls();
    makeStatusWindow();
    loginAct->setEnabled(false);
    logoutAct->setEnabled(true);
    viewMenu->setEnabled(true);
    settingsMenu->setEnabled(true);
    statusWindowAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    advancedControlsAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    manageDevicesAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
    globalSettingsAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
    // historyAct isn't made in createActions(), so it has to exist before the first login;
    // logout() uses it too.
    historyAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    loginStateLabel->setText(DisplayTexts::loginState(true));
    // Comes after logoutAct has been switched, because the hint's wording is chosen from that
    // action's enabled state.
    if (firstStartHint)
        setFirstStartHintText();
}

void Doorlinx::logout()
{
    loginAct->setEnabled(true);
    logoutAct->setEnabled(false);
    viewMenu->setEnabled(false);
    settingsMenu->setEnabled(false);
    // The same five actions that loggedIn() gives shortcuts; one added there belongs here too, or
    // its key would stay assigned after the logout.
    for (QAction *action : {statusWindowAct, advancedControlsAct, manageDevicesAct, globalSettingsAct, historyAct})
        action->setShortcut(QKeySequence());
    loginStateLabel->setText(DisplayTexts::loginState(false));
    if (firstStartHint)
        setFirstStartHintText();
    // Either window may not have been made yet, hence the checks.
    if (advancedControls)
        advancedControls->close();
    if (statusWindow)
        statusWindow->close();
}
