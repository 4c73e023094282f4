/*
 * Runs the main window's administrative dialogs: device list, global settings, login, password
 * change and about box. Each opens modally with exec(), so the calling method waits while a nested
 * event loop keeps timers and signals running. The settings and password dialogs are filled from
 * the stored settings and report back through signals, whose slots here write the new values. The
 * device list is edited in place instead, so manageDevices() has to pause its other users first.
 */
#include "app/Doorlinx.h"

#include "admin/AboutDialog.h"
#include "admin/cChangePasswordDialog.h"
#include "admin/cGlobalSettingsDialog.h"
#include "admin/cLoginDialog.h"
#include "admin/cManageDevicesDialog.h"
#include "alerts/cAlertSettingsBox.h"
#include "app/ui_Doorlinx.h"
#include "base/Ini.h"
#include "expert/cAdvancedControls.h"
#include "history/cRetention.h"
#include "protocol/SIP_Device.h"
#include "site/cDeskGateway.h"
#include "widgets/DialogPlacement.h"

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <memory>

namespace {

// The values handed to both the login and the password dialog; newPassword() replaces the digest
// and salt but leaves the default password as it is.
struct StoredPassword
{
    QString defaultPassword;
    QString digest;
    QString salt;
};

// Read afresh each time, so a change takes effect at the next login or change.
StoredPassword storedPassword(QSettings &settings)
{
    return {Ini::value(settings, Settings::defaultPassword).toString(),
            Ini::value(settings, Settings::userPassword).toString(),
            Ini::value(settings, Settings::userSalt).toString()};
}

} // namespace

void Doorlinx::manageDevices()
{
    if (site->isDesk()) {
        manageDeskDevices();
        return;
    }
    // The display tick would otherwise still fire inside exec() and read the list while it is
    // being edited.
    displayTimer->stop();
    // A copy of the pointers, since the dialog changes the list itself. With A, B, C before and A,
    // C, D after, the loop below deletes only B; D was never in the copy.
    const QList<SIP_Device *> before = site->devices();
    {
        // The dialogs edit the list in place: a desk's request must wait until they are closed.
        site->gateway()->setListBusy(true);
        cManageDevicesDialog dialog(site->editableDevices(), this);
        dialog.exec();
        site->gateway()->setListBusy(false);
    }
    updateDeviceList();
    saveSettings();
    // Windows that got the previous list may hold a removed device until the new list reached them.
    for (SIP_Device *device : before) {
        if (!site->devices().contains(device))
            device->deleteLater();
    }
    displayTimer->start(100);
}

void Doorlinx::globalSettings()
{
    const auto text = [this](const Settings::Key &key) { return Ini::value(settings(), key).toString(); };
    cGlobalSettingsDialog dialog(text(Settings::clientIp), text(Settings::clientPort), text(Settings::relay1),
                                 text(Settings::relay2), expertModeOn, this);
    // Slots run in the order they are connected, so applySettings() has finished before the
    // advanced controls and the alert section get the same signal. The connections end with the
    // dialog, so reopening it doesn't double them.
    connect(&dialog, &cGlobalSettingsDialog::settingsChanged, this, &Doorlinx::applySettings);
    // Null until the advanced controls have been made.
    if (advancedControls) {
        connect(&dialog, &cGlobalSettingsDialog::settingsChanged, advancedControls.get(),
                &cAdvancedControls::settingsChanged);
    }
    // A desk keeps neither: the days are the gateway's.
    if (const cRetention *retention = site->retention()) {
        dialog.setHistoryDays(retention->days());
        connect(&dialog, &cGlobalSettingsDialog::historyDaysChanged, this, &Doorlinx::applyHistoryDays);
        dialog.setLogDays(retention->logDays());
        connect(&dialog, &cGlobalSettingsDialog::logDaysChanged, this, &Doorlinx::applyLogDays);
    }
    auto *alertSettings = new cAlertSettingsBox(&dialog);
    dialog.addSection(alertSettings);
    connect(&dialog, &cGlobalSettingsDialog::settingsChanged, alertSettings, &cAlertSettingsBox::save);
    dialog.exec();
}

void Doorlinx::applySettings(QString ip, QString port, QString relay1, QString relay2, bool expert)
{
    // The captions must be in the settings before setClientAddress() stores them along with the
    // address.
    Ini::setValue(settings(), Settings::relay1, relay1);
    Ini::setValue(settings(), Settings::relay2, relay2);
    // Stores the address with the captions and binds to it.
    site->setClientAddress(ip, port);

    ui->lbl_relay1->setText(relay1);
    ui->lbl_relay2->setText(relay2);

    expertModeOn = expert;
    emit expertMode(expert);
}

void Doorlinx::login()
{
    const StoredPassword stored = storedPassword(settings());
    cLoginDialog dialog(stored.defaultPassword, stored.digest, stored.salt, this);
    connect(&dialog, &cLoginDialog::loginAccepted, this, &Doorlinx::loggedIn);
    dialog.exec();
    if (dialog.usedDefaultPassword())
        offerPasswordChange();
}

void Doorlinx::offerPasswordChange()
{
    // Asked once for the installation: "Later" keeps the default password and the question away.
    if (Ini::value(settings(), Settings::passwordChangeOffered).toBool())
        return;
    // Recorded before the question appears, so it isn't repeated even if the program ends while
    // the box is open.
    Ini::setValue(settings(), Settings::passwordChangeOffered, true);
    saveSettings();
    QMessageBox offer(QMessageBox::Question, tr("Change Password"),
                      tr("You are logged in with the installation's default password. Set a password of your own now?"),
                      QMessageBox::NoButton, this);
    QPushButton *change = offer.addButton(tr("Change Password..."), QMessageBox::AcceptRole);
    QPushButton *later = offer.addButton(tr("Later"), QMessageBox::RejectRole);
    offer.setDefaultButton(change);
    // Escape or closing the box counts as "Later".
    offer.setEscapeButton(later);
    // Shown ahead of exec() so that the box has its real size when it is placed.
    offer.show();
    placeDialog(&offer, this, Placement::CentredUpperQuarter);
    offer.exec();
    // With custom buttons the result of exec() is opaque, so the clicked button itself is
    // compared.
    if (offer.clickedButton() == change)
        changePassword();
}

void Doorlinx::changePassword()
{
    const StoredPassword stored = storedPassword(settings());
    cChangePasswordDialog dialog(stored.defaultPassword, stored.digest, stored.salt, this);
    connect(&dialog, &cChangePasswordDialog::passwordChanged, this, &Doorlinx::newPassword);
    dialog.exec();
}

void Doorlinx::newPassword(QString password, QString salt)
{
    // Stored under the key that storedPassword() reads as the digest. Digest and salt belong
    // together, so both are set before the one save.
    Ini::setValue(settings(), Settings::userPassword, password);
    Ini::setValue(settings(), Settings::userSalt, salt);
    saveSettings();
}

void Doorlinx::about()
{
    // The parent alone would keep each closed dialog until the main window goes; the pointer
    // deletes it on return.
    const std::unique_ptr<QDialog> dialog(createAboutDialog(this));
    dialog->exec();
}
