/*
 * Changes the caller's device list in place: devices are added, edited, removed, imported and
 * exported from here. The selector shows the list in the same order, and its index is used
 * directly as index into the list, so a change to the list must be followed by refillSelector().
 * Refilling also brings the address and port fields up to date, since the selector's signal leads
 * to updateLineEdits(). The list is borrowed and must outlive the dialog.
 */
#include "admin/cManageDevicesDialog.h"

#include "admin/DeviceCsv.h"
#include "admin/cAddDeviceDialog.h"
#include "admin/cDeviceImportDialog.h"
#include "admin/cEditDeviceDialog.h"
#include "base/DeviceRules.h"
#include "base/NoFollowFile.h"
#include "protocol/SIP_Device.h"
#include "widgets/Accessibility.h"
#include "widgets/DialogPlacement.h"
#include "widgets/Dialogs.h"
#include "widgets/StyleSheets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

cManageDevicesDialog::cManageDevicesDialog(QList<SIP_Device *> *deviceList, QWidget *parent) : QDialog(parent)
{
    setModal(true);
    setWindowTitle(tr("Manage Devices"));
    setStyleSheet(StyleSheets::readOnlyLineEdit());

    cb_device = new QComboBox(this);
    cb_device->setObjectName(QStringLiteral("cb_device"));
    cb_device->setFixedWidth(300);
    le_ip = new QLineEdit(this);
    le_ip->setObjectName(QStringLiteral("le_ip"));
    le_ip->setFixedWidth(100);
    le_ip->setReadOnly(true);
    le_port = new QLineEdit(this);
    le_port->setObjectName(QStringLiteral("le_port"));
    le_port->setFixedWidth(60);
    le_port->setReadOnly(true);
    le_port->setAlignment(Qt::AlignCenter);

    auto *buttons = new QDialogButtonBox(Qt::Horizontal, this);
    pb_add = buttons->addButton(tr("&Add Device"), QDialogButtonBox::ActionRole);
    pb_add->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    pb_edit = buttons->addButton(tr("&Edit Device"), QDialogButtonBox::ActionRole);
    pb_edit->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    pb_remove = buttons->addButton(tr("&Remove Device"), QDialogButtonBox::ActionRole);
    pb_remove->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    pb_import = buttons->addButton(tr("&Import..."), QDialogButtonBox::ActionRole);
    pb_import->setObjectName(QStringLiteral("pb_import"));
    pb_export = buttons->addButton(tr("E&xport..."), QDialogButtonBox::ActionRole);
    pb_export->setObjectName(QStringLiteral("pb_export"));
    pb_close = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    pb_remove->setEnabled(false);
    pb_edit->setEnabled(false);
    // A button's own shortcut replaces the one of its underlined letter, so that one is added back.
    for (QPushButton *button : {pb_add, pb_edit, pb_remove}) {
        // The letter comes from the button's text and so follows the translation: "&Add Device"
        // gives Alt+A beside Ctrl+A. The shortcut belongs to the dialog, not to the button, and
        // would fire for a disabled button too, hence the test.
        auto *mnemonic = new QShortcut(QKeySequence::mnemonic(button->text()), this);
        connect(mnemonic, &QShortcut::activated, button, [button] {
            if (button->isEnabled())
                button->animateClick();
        });
    }

    auto *grid = new QGridLayout(this);
    grid->addWidget(Accessibility::labelFor(tr("Device:"), cb_device, this), 0, 0, 1, 1, Qt::AlignLeft);
    grid->addWidget(cb_device, 0, 1, 1, 3, Qt::AlignLeft);
    grid->addWidget(Accessibility::labelFor(tr("IP address:"), le_ip, this), 1, 0, 1, 1, Qt::AlignLeft);
    grid->addWidget(le_ip, 1, 1, 1, 1, Qt::AlignLeft);
    grid->addWidget(Accessibility::labelFor(tr("Port:"), le_port, this), 1, 2, 1, 1, Qt::AlignRight);
    grid->addWidget(le_port, 1, 3, 1, 1, Qt::AlignRight);
    grid->addWidget(new QLabel(this), 2, 0, 1, 4, Qt::AlignCenter);
    grid->addWidget(buttons, 3, 0, 1, 4, Qt::AlignCenter);
    setLayout(grid);

    cb_device->setFocus();
    Dialogs::fixSize(this);
    placeDialog(this, parent, Placement::CentredUpperQuarter);

    // The member must be set before enableDeviceButtons() and updateLineEdits(), which read it.
    // Inside the constructor the parameter of the same name hides it.
    this->deviceList = deviceList;
    enableDeviceButtons();
    for (const SIP_Device *device : *deviceList)
        cb_device->addItem(DeviceRules::shownName(device->name()), device->ip());
    // Called by hand once, because the selector is connected further down; that order keeps the
    // slot from running while the selector is being filled.
    updateLineEdits(cb_device->currentIndex());

    connect(pb_add, &QPushButton::clicked, this, &cManageDevicesDialog::addDevice);
    connect(pb_edit, &QPushButton::clicked, this, &cManageDevicesDialog::editDevice);
    connect(pb_remove, &QPushButton::clicked, this, &cManageDevicesDialog::removeDevice);
    connect(pb_import, &QPushButton::clicked, this, &cManageDevicesDialog::importDevices);
    connect(pb_export, &QPushButton::clicked, this, &cManageDevicesDialog::exportDevices);
    connect(pb_close, &QPushButton::clicked, this, &QDialog::close);
    connect(cb_device, &QComboBox::currentIndexChanged, this, &cManageDevicesDialog::updateLineEdits);
}

void cManageDevicesDialog::updateLineEdits(int i)
{
    // i is -1 when the selector is empty. The test against the list's size covers moments when the
    // two differ, such as after a removal and before the refill.
    if (cb_device->count() == 0 || i < 0 || i >= deviceList->size()) {
        cb_device->setToolTip(QString());
        le_ip->clear();
        le_port->clear();
        return;
    }
    const SIP_Device *device = deviceList->at(i);
    cb_device->setToolTip(DeviceRules::shownName(device->name()));
    le_ip->setText(device->ip());
    le_port->setText(QString::number(device->port()));
}

// clear() reports index -1, which blanks the fields; the first item added becomes the current one
// and reports 0, which shows the first device. The earlier choice is therefore lost, and with an
// empty list the fields stay blank.
void cManageDevicesDialog::refillSelector()
{
    cb_device->clear();
    for (const SIP_Device *device : *deviceList)
        cb_device->addItem(DeviceRules::shownName(device->name()), device->ip());
}

// Only switches the buttons on; removeDevice() switches them off when the last device goes.
void cManageDevicesDialog::enableDeviceButtons()
{
    if (deviceList->isEmpty())
        return;
    pb_remove->setEnabled(true);
    pb_edit->setEnabled(true);
}

void cManageDevicesDialog::addDevice()
{
    {
        // cAddDeviceDialog gets the list itself, and its result is not asked for: the refill shows
        // whatever the list holds now, after a cancel too.
        cAddDeviceDialog dialog(deviceList, this);
        dialog.exec();
    }
    refillSelector();
    enableDeviceButtons();
    cb_device->setFocus();
}

void cManageDevicesDialog::editDevice()
{
    const int i = cb_device->currentIndex();
    if (i >= 0 && i < deviceList->size()) {
        SIP_Device *device = deviceList->at(i);
        cEditDeviceDialog dialog(device, this);
        if (dialog.exec() == QDialog::Accepted) {
            // The new name may belong elsewhere in the order, so the device is taken out and put
            // in again by name. The same object goes back, so pointers to it held elsewhere stay
            // valid. After a cancel, list and selection stay as they are.
            deviceList->removeAt(i);
            Dialogs::insertByName(deviceList, device);
            refillSelector();
        }
    }
    cb_device->setFocus();
}

void cManageDevicesDialog::removeDevice()
{
    QMessageBox question(QMessageBox::NoIcon, tr("Remove Device"), tr("Do you really want to remove the device?"),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setDefaultButton(QMessageBox::Yes);
    // Qt's own button texts are translated only where the system has Qt's translations.
    question.button(QMessageBox::Yes)->setText(tr("&Yes"));
    question.button(QMessageBox::No)->setText(tr("&No"));
    // Escape counts as No here, so only a Yes goes on.
    if (question.exec() != QMessageBox::Yes)
        return;

    // The address kept with the selected item is the key. The loop ends at the first device that
    // has it, so one device at most is removed.
    const QString ip = cb_device->currentData().toString();
    for (qsizetype i = 0; i < deviceList->size(); ++i) {
        SIP_Device *device = deviceList->at(i);
        if (device->ip() == ip) {
            // The object itself lives on until the main window has announced the new list.
            QObject::disconnect(device, nullptr, nullptr, nullptr);
            deviceList->removeAt(i);
            break;
        }
    }
    if (deviceList->isEmpty()) {
        pb_remove->setEnabled(false);
        pb_edit->setEnabled(false);
    }
    refillSelector();
    cb_device->setCurrentIndex(0);
}

void cManageDevicesDialog::importDevices()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Import Devices"), QDir::currentPath(),
                                                      tr("CSV files (*.csv);;All files (*)"));
    // The path is empty when the operator cancels the file dialog. importFile() does the rest and
    // needs only a path.
    if (!path.isEmpty())
        importFile(path);
}

// Reads the file, checks it, shows the preview and only then creates devices, so leaving at an
// earlier step keeps the list unchanged.
void cManageDevicesDialog::importFile(const QString &path)
{
    // A device list is a few kilobytes; anything far larger is no device list.
    constexpr qint64 largest = qint64(4) * 1024 * 1024;
    QByteArray csv;
    QString problem;
    // The three refusals set problem, and a non-empty problem is what ends the import below.
    switch (NoFollowFile::readRegular(path, largest, &csv)) {
    case NoFollowFile::ReadResult::Read:
        break;
    case NoFollowFile::ReadResult::Unreadable:
        problem = tr("The file could not be read.");
        break;
    case NoFollowFile::ReadResult::NotRegular:
        problem = tr("Only a regular file can be imported.");
        break;
    case NoFollowFile::ReadResult::TooLarge:
        problem = tr("The file is larger than 4 MB, too large for a device list.");
        break;
    }
    if (!problem.isEmpty()) {
        Dialogs::showError(this, tr("Import error"), problem, QDir::toNativeSeparators(path));
        return;
    }
    QString error;
    qsizetype rowCount = 0;
    const QList<DeviceCsv::ImportRow> rows = DeviceCsv::check(csv, *deviceList, &error, &rowCount);
    // Tested before the general error, because here the error text is the message itself; further
    // down it would appear as the detail of "not a CSV file".
    if (rowCount > DeviceCsv::maxRows) {
        Dialogs::showError(this, tr("Import error"), error, QDir::toNativeSeparators(path));
        return;
    }
    if (!error.isEmpty()) {
        Dialogs::showError(this, tr("Import error"), tr("The file is not a CSV file."), error);
        return;
    }
    cDeviceImportDialog preview(rows, this);
    if (preview.exec() != QDialog::Accepted)
        return;
    QList<SIP_Device *> added;
    added.reserve(preview.acceptedCount());
    for (const DeviceCsv::ImportRow &row : rows) {
        // These are the rows the preview showed, so what is added is what was confirmed. The cast
        // keeps 16 bits, 65536 would turn into 0, so it relies on accepted rows having a port in
        // range.
        if (row.accepted())
            added << new SIP_Device(row.name, row.ip, quint16(row.port.toUInt()), row.passcode, QString(), QString(),
                                    QString());
    }
    // The new devices go in together and by name, which keeps the order that editDevice() keeps
    // too; the raw pointers are handed over to the list.
    Dialogs::insertAllByName(deviceList, added);
    refillSelector();
    enableDeviceButtons();
    cb_device->setFocus();
}

void cManageDevicesDialog::exportDevices()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Export Devices"),
                                                      QDir::current().filePath(QStringLiteral("devices.csv")),
                                                      tr("CSV files (*.csv);;All files (*)"));
    if (!path.isEmpty())
        exportFile(path);
}

bool cManageDevicesDialog::exportFile(const QString &path)
{
    // The file holds the passcodes: readable by its owner only, as Doorlinx.ini is.
    NoFollowFile::Writer file(path, NoFollowFile::Writer::Mode::OwnerOnly);
    // A step runs only if the one before it succeeded: write() returns -1 on failure, and commit()
    // is then not reached. The operator is told of a failure here, so exportDevices() can ignore
    // the result.
    const bool written = file.open() && file.device().write(DeviceCsv::write(*deviceList)) >= 0 && file.commit();
    if (!written)
        Dialogs::showError(this, tr("Export error"), tr("The device list could not be written."),
                           QDir::toNativeSeparators(path) + QLatin1Char('\n') + file.errorString());
    return written;
}
