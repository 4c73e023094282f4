#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// Sets a new user password, after the old one (or the default password) has been given.
class cChangePasswordDialog final : public QDialog
{
    Q_OBJECT

public:
    cChangePasswordDialog(const QString &defaultPassword, const QString &storedDigest, const QString &storedSalt,
                          QWidget *parent = nullptr);

signals:
    // Carries the digest of the new password, never the password itself.
    void passwordChanged(QString newPassword, QString salt);

public slots:
    void changePassword();

private:
    QString defaultPassword;
    QString storedDigest;
    QString storedSalt;
    QLineEdit *le_newPassword = nullptr;
    QLineEdit *le_repeatPassword = nullptr;
    QLineEdit *le_oldPassword = nullptr;
    QPushButton *pb_ok = nullptr;
    QPushButton *pb_cancel = nullptr;
};
