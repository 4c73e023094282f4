/*
 * Asks for the expert password and accepts the dialog only when the entry matches the one from the
 * settings file. The constructor reads that password once and checkPass() compares against this
 * copy, so a value stored while the dialog is open goes unnoticed. Cancel rejects, and
 * cGlobalSettingsDialog then takes back the tick that opened the dialog.
 */
#include "admin/cExpertPassDialog.h"

#include "base/Ini.h"
#include "widgets/Accessibility.h"
#include "widgets/DialogPlacement.h"
#include "widgets/Dialogs.h"
#include "widgets/StyleSheets.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

cExpertPassDialog::cExpertPassDialog(QWidget *parent) : QDialog(parent)
{
    setModal(true);
    setWindowTitle(tr("Global Settings"));
    setStyleSheet(StyleSheets::readOnlyLineEdit());

    {
        // The block ends the life of the settings file object as soon as the value is copied, so
        // it is not held while the dialog waits. settings refers into file and must not outlive
        // it.
        const Ini::SettingsFile file = Ini::open();
        QSettings &settings = *file;
        expertPassword = Ini::value(settings, Settings::expertPassword).toString();
    }

    le_password = new QLineEdit(this);
    le_password->setObjectName(QStringLiteral("le_password"));
    le_password->setFixedWidth(80);
    le_password->setMaxLength(8);
    le_password->setAlignment(Qt::AlignCenter);
    le_password->setEchoMode(QLineEdit::Password);

    auto *buttons = new QDialogButtonBox(Qt::Horizontal, this);
    pb_ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    pb_cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Accessibility::labelFor(tr("Please enter Expert Mode password:"), le_password, this), 0, 0,
                    Qt::AlignCenter);
    grid->addWidget(le_password, 1, 0, Qt::AlignCenter);
    grid->addWidget(new QLabel(this), 2, 0, Qt::AlignCenter);
    grid->addWidget(buttons, 3, 0, Qt::AlignCenter);
    setLayout(grid);

    le_password->setFocus();
    Dialogs::fixSize(this);
    placeDialog(this, parent, Placement::CentredUpperQuarter);

    connect(pb_ok, &QPushButton::clicked, this, &cExpertPassDialog::checkPass);
    connect(pb_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void cExpertPassDialog::checkPass()
{
    // The comparison is exact, upper and lower case differ; a wrong entry leaves the dialog open
    // for another try.
    if (le_password->text() == expertPassword) {
        accept();
        return;
    }
    Dialogs::showError(this, tr("Password Error"), tr("The password entered is invalid."));
}
