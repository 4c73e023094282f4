/*
 * Asks for a new password twice and for the old one, and passes on a salted digest of the new one.
 * The constructor builds three masked fields and connects Ok to changePassword, which runs the
 * checks and either shows one error or emits passwordChanged and closes. The dialog saves nothing
 * itself, so the receiver of the signal has to keep both digest and salt.
 */
#include "admin/cChangePasswordDialog.h"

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

#include <algorithm>

namespace {

// Accepts codes 32 to 126, so a space passes and ä (228) does not. An empty text passes too; the
// length check in changePassword comes before it.
bool printableAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 32 && c.unicode() <= 126; });
}

} // namespace

cChangePasswordDialog::cChangePasswordDialog(const QString &defaultPassword, const QString &storedDigest,
                                             const QString &storedSalt, QWidget *parent)
    : QDialog(parent), defaultPassword(defaultPassword), storedDigest(storedDigest), storedSalt(storedSalt)
{
    setModal(true);
    setWindowTitle(tr("Change Password"));
    setStyleSheet(StyleSheets::readOnlyLineEdit());

    // Eight characters is the upper limit for all three fields, so a new password has 4 to 8. The
    // limit on the old field also applies when the default password is typed there.
    const auto passwordField = [this](const char *name) {
        auto *field = new QLineEdit(this);
        field->setObjectName(QLatin1String(name));
        field->setEchoMode(QLineEdit::Password);
        field->setMaxLength(8);
        field->setAlignment(Qt::AlignCenter);
        field->setFixedWidth(80);
        return field;
    };
    le_newPassword = passwordField("le_newPassword");
    le_repeatPassword = passwordField("le_repeatPassword");
    le_oldPassword = passwordField("le_oldPassword");

    auto *buttons = new QDialogButtonBox(Qt::Horizontal, this);
    pb_ok = buttons->addButton(tr("Ok"), QDialogButtonBox::AcceptRole);
    pb_cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Accessibility::labelFor(tr("Enter new Password:"), le_newPassword, this), 0, 0, 1, 1,
                    Qt::AlignLeft);
    grid->addWidget(le_newPassword, 0, 1, 1, 1, Qt::AlignCenter);
    grid->addWidget(Accessibility::labelFor(tr("Repeat new Password:"), le_repeatPassword, this), 1, 0, 1, 1,
                    Qt::AlignLeft);
    grid->addWidget(le_repeatPassword, 1, 1, 1, 1, Qt::AlignCenter);
    grid->addWidget(Accessibility::labelFor(tr("Enter old password:"), le_oldPassword, this), 2, 0, 1, 1,
                    Qt::AlignLeft);
    grid->addWidget(le_oldPassword, 2, 1, 1, 1, Qt::AlignCenter);
    grid->addWidget(new QLabel(this), 3, 0, 1, 1);
    grid->addWidget(buttons, 4, 0, 1, 2, Qt::AlignCenter);
    setLayout(grid);

    le_newPassword->setFocus();
    Dialogs::fixSize(this);
    placeDialog(this, parent, Placement::CentredUpperQuarter);

    // The button's click is connected, not the box's accepted signal, so a failed check leaves the
    // dialog open.
    connect(pb_ok, &QPushButton::clicked, this, &cChangePasswordDialog::changePassword);
    connect(pb_cancel, &QPushButton::clicked, this, &QDialog::close);
}

void cChangePasswordDialog::changePassword()
{
    const QString newPassword = le_newPassword->text();
    QString failure;
    // The chain stops at the first failure: three characters are refused here, four go on to the
    // next test. The old password is tested last, once the new one is acceptable and repeated
    // correctly.
    if (newPassword.size() < 4)
        failure = tr("The new password must be at least 4 characters long.");
    else if (!printableAscii(newPassword))
        failure = tr("The new password entered is invalid.");
    else if (le_repeatPassword->text() != newPassword)
        failure = tr("The repeated password does not match.");
    else if (!cPasswordHash::accepts(le_oldPassword->text(), defaultPassword, storedDigest, storedSalt))
        failure = tr("The old password entered is invalid.");
    if (!failure.isEmpty()) {
        // The fields keep their text, so the user can correct one entry and press Ok again.
        Dialogs::showError(this, tr("Password Error"), failure);
        return;
    }

    // A new salt is made for each change. The digest can be checked only with this same salt, so
    // the two travel in one signal and must be stored together.
    const QString salt = cPasswordHash::generateSalt();
    emit passwordChanged(cPasswordHash::hashPassword(newPassword, salt), salt);
    close();
}
