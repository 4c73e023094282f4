/*
 * Asks for the login password and reports success through loginAccepted(). login() lets
 * cPasswordHash::accepts() decide, from the default password and the stored digest and salt handed
 * to the constructor. A wrong entry shows an error and leaves the dialog open.
 */
#include "admin/cLoginDialog.h"

#include "base/cPasswordHash.h"
#include "widgets/Accessibility.h"
#include "widgets/DialogPlacement.h"
#include "widgets/Dialogs.h"
#include "widgets/StyleSheets.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

cLoginDialog::cLoginDialog(const QString &defaultPassword, const QString &storedDigest, const QString &storedSalt,
                           QWidget *parent)
    : QDialog(parent), defaultPassword(defaultPassword), storedDigest(storedDigest), storedSalt(storedSalt)
{
    setModal(true);
    setWindowTitle(tr("Login"));
    setStyleSheet(StyleSheets::readOnlyLineEdit());

    auto *label = new QLabel(tr("Enter password:"), this);
    le_password = new QLineEdit(this);
    le_password->setObjectName(QStringLiteral("le_password"));
    le_password->setEchoMode(QLineEdit::Password);
    le_password->setMaxLength(8);
    le_password->setAlignment(Qt::AlignCenter);
    le_password->setFixedWidth(80);

    auto *buttons = new QDialogButtonBox(Qt::Horizontal, this);
    pb_ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    pb_cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);

    auto *grid = new QGridLayout(this);
    Accessibility::label(label, le_password);
    grid->addWidget(label, 0, 0, 1, 1, Qt::AlignLeft);
    grid->addWidget(le_password, 0, 1, 1, 1, Qt::AlignRight);
    grid->addWidget(new QLabel(this), 1, 0, 1, 1);
    grid->addWidget(buttons, 2, 0, 1, 2, Qt::AlignCenter);
    setLayout(grid);

    le_password->setFocus();
    Dialogs::fixSize(this);
    placeDialog(this, parent, Placement::CentredUpperQuarter);

    connect(pb_ok, &QPushButton::clicked, this, &cLoginDialog::login);
    connect(pb_cancel, &QPushButton::clicked, this, &QDialog::close);
}

void cLoginDialog::login()
{
    if (!cPasswordHash::accepts(le_password->text(), defaultPassword, storedDigest, storedSalt)) {
        Dialogs::showError(this, tr("Password Error"), tr("The password entered is invalid."));
        return;
    }
    // Set before the signal, so a slot on loginAccepted() can already ask usedDefaultPassword().
    // The text itself is compared, so this is also true when the stored password happens to equal
    // the default one.
    defaultUsed = le_password->text() == defaultPassword;
    emit loginAccepted();
    // close() ends the visible dialog through reject(), as Cancel does, so the result of exec()
    // does not tell the two apart; the signal does.
    close();
}
